// Unit choice of a fixed 2,000-phoneme input cut into phrases of at most
// 248 phonemes: on the 16 kHz voice's access table (when the voices are
// built) and on a synthetic CRYPTO table of all diphones and polyphones of
// 3 to 6 phones. The rate counter is phonemes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/dicophone.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/appr_voice.h"
#include "psola/axm_tree.h"
#include "psola/unit_choice.h"

namespace {

// Two benchmarks time choix_units through choose(), which takes an access table, a phone set and
// the phrases from input(). One loads its table from voice files; the other grows a tree for each
// pair of first phones, writes the trees into one byte block and frees them. Tables and phrases
// are ready before the timed loop, and the generator starts from a constant, so runs repeat the
// same search.
constexpr int kPhonemes = 2000;
constexpr int kPhrase = 248;

// Linear congruential generator whose state wraps modulo 2^32. Its low bits repeat with short
// periods, so next() drops eight of them. below(n) needs n above zero and yields 0 to n - 1.
struct Rng {
  uint32_t s = 12345;
  uint32_t next() { return s = s * 1103515245u + 12345u, s >> 8; }
  int below(int n) { return static_cast<int>(next() % uint32_t(n)); }
};

// Phrases of phones 1 .. n - 1 between pauses (phone 0); polyphones, when
// given, are laid in whole now and then so that the search meets them.
std::vector<std::vector<int>> input(int n, const std::vector<std::vector<uint8_t>>& polyphones) {
  Rng r;
  std::vector<std::vector<int>> phrases;
  for (int total = 0; total < kPhonemes;) {
    // The two pauses count in the length, so 2,000 phonemes give eight phrases of 248 and a last
    // one of 16.
    int len = std::min(kPhrase, kPhonemes - total);
    std::vector<int> p = {0};
    while (int(p.size()) < len - 1) {
      if (!polyphones.empty() && r.below(2) == 0) {
        const auto& u = polyphones[size_t(r.below(int(polyphones.size())))];
        // A polyphone that would run past the phrase is cut short to leave room for the closing
        // pause.
        for (size_t k = 0; k < u.size() && int(p.size()) < len - 1; ++k) p.push_back(u[k]);
      } else {
        p.push_back(1 + r.below(n - 1));
      }
    }
    p.push_back(0);
    total += int(p.size());
    phrases.push_back(p);
  }
  return phrases;
}

void choose(benchmark::State& state, const AxmBlock& t, const SycPhoneSet* set,
            const std::vector<std::vector<int>>& phrases) {
  int phonemes = 0;
  for (const auto& p : phrases) phonemes += int(p.size());
  std::vector<UnitNode> nodes(kPhrase);
  std::vector<PhraseEntry> entries(kPhrase);
  for (auto _ : state) {
    for (const auto& p : phrases) {
      for (size_t k = 0; k < p.size(); ++k) {
        // Fresh nodes keep one pass from seeing the state of the last; this reset is part of the
        // measured time.
        nodes[k] = UnitNode{};
        entries[k] = {p[k], &nodes[k]};
      }
      // The last argument is the index of the closing pause, 247 for a full phrase, not the count.
      if (!choix_units(t, set, entries.data(), int(p.size()) - 1)) {
        state.SkipWithError("no chain");
        return;
      }
      benchmark::DoNotOptimize(nodes.data());
    }
  }
  state.counters["phonemes/s"] = benchmark::Counter(phonemes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChoiceVoice16k(benchmark::State& state) {
  const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/ru16.dsc";
  SycMessageOpen("null");
  SycStaticDataOpen(nullptr, nullptr, 0, 0);
  ApprDescriptor desc;
  ApprVoiceEntry voice;
  voice.descriptor = &desc;
  desc.descriptor = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, dsc.c_str(), nullptr);
  // The descriptor goes first because the phone file's reader is handed it below.
  bool ok = desc.descriptor && SycLoadStad(dicophone_read, SYC_DATA_INIT, desc.descriptor, nullptr);
  if (ok) desc.phones = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, (dsc + ".pho").c_str(), nullptr);
  ok = ok && desc.phones && SycLoadStad(phonemes_read, SYC_DATA_EXEC, desc.phones, desc.descriptor);
  ok = ok && axm_load_table(&voice, nullptr);
  if (!ok) {
    state.SkipWithError("the voices are not built");
  } else {
    const AxmBlock t = axm_block(&voice);
    choose(state, t, appr_phone_set(&voice), input(t.n, {}));
  }
  SycStaticDataFreeExec();
  SycMessageClose();
}
BENCHMARK(BM_ChoiceVoice16k)->Unit(benchmark::kMillisecond);

void BM_ChoiceSyntheticCrypto(benchmark::State& state) {
  constexpr int n = 26;
  SycMessageOpen("null");
  SycPhoneSet set{};
  set.count = n;
  Rng r;
  for (int i = 0; i < n; ++i) set.fvalue[i] = float(r.below(100)) / 10.0f;
  AxmBuild b;
  b.n = n;
  b.kind = DICO_CRYPTO;
  b.compression = 1;
  // The head of the block takes four bytes per phone pair, 2,704 for 26 phones.
  b.size = 4 * n * n;
  std::vector<AxmNode*> slots(n * n, nullptr);
  b.slots = slots.data();
  AxmRecord rec;
  rec.part = 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      uint8_t ph[2] = {uint8_t(i), uint8_t(j)};
      rec.base = 1000 * (i * n + j);
      axm_insert(&b, &slots[size_t(i * n + j)], ph, 2, rec, 2);
    }
  std::vector<std::vector<uint8_t>> polyphones;
  for (int k = 0; k < 2000; ++k) {
    std::vector<uint8_t> u(size_t(3 + r.below(4)));
    for (auto& p : u) p = uint8_t(1 + r.below(n - 1));
    rec.base = 5000000 + k;
    // A unit belongs to the slot of its first two phones: one starting with 3, 7 goes to slot 3 *
    // 26 + 7 = 85.
    axm_insert(&b, &slots[size_t(u[0] * n + u[1])], u.data(), int(u.size()), rec, 2);
    polyphones.push_back(u);
  }
  // Allocated only after the last insert, when b.size is final.
  std::vector<uint8_t> block(size_t(b.size), 0);
  int64_t pos = b.size;
  for (int e = n * n - 1; e >= 0; --e) {
    if (!slots[size_t(e)]) continue;
    int32_t root = axm_write_node(block.data(), &pos, slots[size_t(e)], b.kind, b.compression);
    // The tree's root goes into the head in little-endian order: 0x1234 is stored as 34 12 00 00.
    for (int k = 0; k < 4; ++k) block[size_t(4 * e + k)] = uint8_t(uint32_t(root) >> (8 * k));
    axm_free_tree(slots[size_t(e)]);
  }
  AxmBlock t;
  t.base = block.data();
  t.size = b.size;
  t.n = n;
  t.kind = DICO_CRYPTO;
  t.compression = 1;
  choose(state, t, &set, input(n, polyphones));
  state.counters["units"] = b.units;
  SycMessageClose();
}
BENCHMARK(BM_ChoiceSyntheticCrypto)->Unit(benchmark::kMillisecond);

}  // namespace
