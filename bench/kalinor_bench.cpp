// The Russian task alone, between two rings: the festvox-ru corpus sentences
// as word and separator items in, phoneme and pause items out. Reports words
// per second and the time per sentence. Needs the Debian package festvox-ru
// (scripts/packages.d/voice.txt); without it the benchmark is skipped.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/ring_chain.h"
#include "kernel/static_data.h"
#include "russian/kalinor.h"

// Sentences are read from the corpus and converted before timing starts. For each one the
// benchmark puts words and separators into the upper ring, runs the task once and empties the
// lower ring, so that output does not pile up from one sentence to the next. Static data and the
// Russian data must be loaded before the rings and the task are opened, and the end of the
// benchmark undoes this in reverse.
SycModule* syc_module_table[] = {&kalinor_module, &syc_null_module};
int syc_module_count = 2;

namespace {
const char kCorpus[] = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits/etc/txt.done.data";

// Converts as far as iconv gets. A Cyrillic letter takes two bytes in UTF-8 and one in CP866, so
// the result is normally shorter than the buffer and is cut to the bytes written.
std::string cp866(const std::string& utf8) {
  iconv_t cd = iconv_open("CP866//TRANSLIT", "UTF-8");
  std::string out(utf8.size() + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inleft = utf8.size(), outleft = out.size();
  char* o = out.data();
  // On an error iconv leaves the input pointer at the offending byte; that byte is skipped and the
  // conversion goes on behind it.
  while (inleft > 0 && iconv(cd, &in, &inleft, &o, &outleft) == static_cast<size_t>(-1)) {
    in++;
    inleft--;
  }
  iconv_close(cd);
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// The corpus sentences in CP866, without the corpus's '+' stress marks.
std::vector<std::string> sentences() {
  std::vector<std::string> out;
  std::ifstream f(kCorpus);
  for (std::string line; std::getline(f, line);) {
    size_t a = line.find('"'), b = line.rfind('"');
    // Skips lines without a quoted text; a single quote mark gives b == a.
    if (a == std::string::npos || b <= a) continue;
    std::string s;
    for (char c : line.substr(a + 1, b - a - 1))
      if (c != '+') s += c;
    out.push_back(cp866(s));
  }
  return out;
}

long drained = 0;
// Serves both as the callback of the ring chain and as a direct call after each sentence.
int drain(SycTask* down) {
  char buf[64];
  for (SycItem it = SycGet(down); it.type != SYC_NULL; it = SycGet(down)) {
    if (it.length != 0) SycRead(down, buf, item_bytes(it) < 64 ? item_bytes(it) : 64);
    drained++;
  }
  return 0;
}

void BM_KalinorCorpus(benchmark::State& state) {
  const std::vector<std::string> text = sentences();
  if (text.empty()) {
    state.SkipWithError("festvox-ru is not installed (apt-get install festvox-ru)");
    return;
  }
  syc_msg.out = nullptr;
  if (SycStaticDataOpen(nullptr, nullptr, 0, 0) != 1 || kalinor_start(SORELDA_SOURCE_DIR "/data/ru") != 1) {
    state.SkipWithError("the Russian data do not load");
    return;
  }
  RingChain chain;
  if (ring_chain_open(&chain, "kalinor", drain) != 1) {
    state.SkipWithError("the rings do not open");
    return;
  }
  SycTask& up = chain.up;
  SycTask& task = chain.task;
  SycTask& down = chain.down;
  kalinor_open(&task, nullptr, 0, nullptr);
  long words = 0;
  for (auto _ : state) {
    for (const std::string& s : text) {
      // Every stretch up to a blank is followed by a separator, the last one too, and an empty
      // stretch gives no word: "a", two blanks and "b" make two words and three separators.
      for (size_t i = 0; i < s.size();) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) {
          // The item points into the sentence, which stays alive in text for the whole run.
          SycItem w{SYC_PTM_WORD, static_cast<int16_t>(j - i), reinterpret_cast<uintptr_t>(s.data() + i)};
          SycPut(&up, &w);
          words++;
        }
        SycItem sep{SYC_PTM_SEPR, 1, reinterpret_cast<uintptr_t>(" ")};
        SycPut(&up, &sep);
        i = j + 1;
      }
      task.go_calls = 0;
      kalinor_run(&task);
      drain(&down);
    }
  }
  // The words are already summed over all iterations, so a plain rate is right here.
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  // Inverting sentences per second gives seconds per sentence.
  state.counters["s/sentence"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  kalinor_close(&task);
  ring_chain_close(&chain);
  kalinor_term();
  SycStaticDataFreeExec();
}
BENCHMARK(BM_KalinorCorpus)->Unit(benchmark::kMillisecond);
}  // namespace
