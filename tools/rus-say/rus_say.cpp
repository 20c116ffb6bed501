// rus-say: runs Russian text through the kalinor task alone and prints what
// the task made of it, one line per sentence.
//   rus-say [-d DATADIR] [-w] [-j] [-p] [-i] [-o FILE] [TEXT]
// TEXT (UTF-8; standard input when absent) goes to kalinor as word and
// separator items split at blanks; a character CP866 lacks becomes a blank.
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "kernel/item_dump.h"
#include "kernel/item_file.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/ring_chain.h"
#include "kernel/static_data.h"
#include "russian/kalinor.h"
#include "russian/kalinor_intonation.h"
#include "russian/kalinor_output.h"
#include "russian/kalinor_transcribe.h"

// The kernel's module table: kalinor alone.
SycModule* syc_module_table[] = {&kalinor_module, &syc_null_module};
int syc_module_count = sizeof syc_module_table / sizeof syc_module_table[0];

namespace {

constexpr int kBatch = 1000;  // input items per run of the task (a ring holds 1800)

struct Options {
  const char* data = nullptr;
  bool words = false;  // -w
  bool junctions = false;  // -j
  bool phones = false;  // -p: one line per word, its allophone names
  bool items = false;   // -i: the items in plain item notation
  const char* file = nullptr;  // -o: the items as a binary item file
  int fd = -1;
  std::string text;
  bool have_text = false;
};

const char kUsage[] =
    "usage: rus-say [-d DATADIR] [-w] [-j] [-p] [-i] [-o FILE] [TEXT]\n"
    "Runs a UTF-8 text (TEXT, else standard input) through the Russian linguistic task\n"
    "and prints one line per sentence.\n"
    "  -d DATADIR  the Russian data folder (default: the task's own search)\n"
    "  -w          each word as the task holds it, with its separator (default)\n"
    "  -j          one line per word: its string, junction mark, phrase end and\n"
    "              intonation type, tab-separated\n"
    "  -p          one line per word: its string, a tab, its allophone names,\n"
    "              \"#\" when a pause follows\n"
    "  -i          the items the task puts, in plain item notation\n"
    "  -o FILE     the items as a binary item file\n"
    "  -h, --help  this text\n";

int usage(FILE* out, int status) {
  fputs(kUsage, out);
  return status;
}
int usage() { return usage(stderr, 2); }

// Converts one UTF-8 text to CP866; each character CP866 lacks becomes a
// blank and is named once on standard error.
std::string to_cp866(const std::string& utf8) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  std::string out;
  std::set<std::string> named;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) n = utf8.size() - i;
    std::string ch = utf8.substr(i, n);
    i += n;
    if (n == 1 && b < 0x80) {
      out += ch;
      continue;
    }
    char buf[8];
    char* in = ch.data();
    size_t inleft = ch.size(), outleft = sizeof buf;
    char* o = buf;
    if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &in, &inleft, &o, &outleft) != static_cast<size_t>(-1) &&
        inleft == 0) {
      out.append(buf, static_cast<size_t>(o - buf));
    } else {
      if (named.insert(ch).second) fprintf(stderr, "rus-say: no CP866 character for \"%s\"; read as a blank\n", ch.c_str());
      out += ' ';
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

std::string from_cp866(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out(bytes.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inleft = bytes.size(), outleft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inleft, &o, &outleft);
  iconv_close(cd);
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// -w: each word string as kalinor holds it, with its separator.
void view_words(const RusCan* c) {
  std::string line;
  for (int i = 1; i <= c->count; i++) {
    line += from_cp866(c->word[i]);
    std::string sep = c->words[i].separator;
    if (sep == " ") line += " ";
    else if (sep == "-") line += "-";
    else if (sep == "_") line += " - ";
    else line += from_cp866(sep) + " ";
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  printf("%s\n", line.c_str());
}

// -j: one line per word: its string, junction mark, phrase end and the
// intonation type (computed here on a copy: the observer runs before the
// intonation stage, which changes nothing the types depend on).
void view_junctions(const RusCan* c) {
  auto copy = std::make_unique<RusCan>(*c);
  kalinor_intonation(copy.get());
  for (int i = 1; i <= c->count; i++)
    printf("%s\t%c\t%s\t%d\n", from_cp866(c->word[i]).c_str(), c->junction[i], c->phrase_end[i],
           copy->intonation[i]);
}

void observe(const RusCan* c, void* user) {
  const Options* o = static_cast<const Options*>(user);
  if (o->words) view_words(c);
  if (o->junctions) view_junctions(c);
}

// -p: the word as kalinor holds it, a tab, its allophone names, "#" when a
// pause follows it.
void view_phones(const RusCan* c, int w, void*) {
  std::string line = from_cp866(c->word[w]) + "\t";
  bool first = true;
  for (int r = 0; r < c->phone_count; r++)
    for (int j = 0; j < static_cast<int>(strnlen(c->phone[r].phones, 2)); j++) {
      if (!first) line += ' ';
      first = false;
      line += c->phone[r].names[j][0];
      if (c->phone[r].names[j][1]) line += c->phone[r].names[j][1];
    }
  if (kalinor_has_phrase_end(c, w)) line += first ? "#" : " #";
  printf("%s\n", line.c_str());
}

const Options* drained_for = nullptr;

// The task after kalinor: takes whatever kalinor put, and writes it in the
// views asked for (-i plain lines, -o a binary item file).
int drain(SycTask* down) {
  const Options* o = drained_for;
  for (SycItem it = SycGet(down); it.type != SYC_NULL; it = SycGet(down)) {
    std::string bytes;
    if (it.length != 0) {
      bytes.resize(item_bytes(it));
      if (SycRead(down, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) continue;
      it.length = static_cast<int16_t>(-static_cast<int>(bytes.size()));
      it.data = reinterpret_cast<uintptr_t>(bytes.data());
    }
    if (o == nullptr) continue;
    if (o->items) printf("%s\n", item_dump(it, 1, 1));
    if (o->fd >= 0 && item_file_write(o->fd, it, 0) < 0) {
      fprintf(stderr, "rus-say: cannot write \"%s\"\n", o->file);
      return 1;
    }
  }
  return 0;
}

int speak(const Options& o) {
  RingChain chain;
  if (ring_chain_open(&chain, "rus-say", drain) != 1) return 1;
  SycTask& up = chain.up;
  SycTask& task = chain.task;
  SycTask& down = chain.down;
  task.name = "kalinor";
  int status = 0;
  if (kalinor_open(&task, nullptr, 0, nullptr) != 1) {
    status = 1;
  } else {
    const std::string text = to_cp866(o.text);
    int queued = 0;
    auto run = [&]() {
      task.go_calls = 0;
      kalinor_run(&task);
      drain(&down);
      queued = 0;
    };
    auto put = [&](uint16_t type, const std::string& bytes) {
      SycItem item{type, static_cast<int16_t>(bytes.size()), reinterpret_cast<uintptr_t>(bytes.data())};
      if (bytes.empty()) item = item_inline(type, 0);
      SycPut(&up, &item);
      if (++queued >= kBatch) run();
    };
    for (size_t i = 0; i < text.size();) {
      size_t j = text.find_first_of(" \t\r\n", i);
      if (j == std::string::npos) j = text.size();
      if (j > i) put(SYC_PTM_WORD, text.substr(i, j - i));
      if (j < text.size()) put(SYC_PTM_SEPR, " ");
      i = j + 1;
    }
    put(SYC_FLUSH, "");
    run();
    kalinor_close(&task);
  }
  ring_chain_close(&chain);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") return usage(stdout, 0);
    if (a == "-d") {
      if (++i >= argc) return usage();
      o.data = argv[i];
    } else if (a == "-w") {
      o.words = true;
    } else if (a == "-j") {
      o.junctions = true;
    } else if (a == "-p") {
      o.phones = true;
    } else if (a == "-i") {
      o.items = true;
    } else if (a == "-o") {
      if (++i >= argc) return usage();
      o.file = argv[i];
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else if (!o.have_text) {
      o.text = a;
      o.have_text = true;
    } else {
      return usage();
    }
  }
  if (!o.words && !o.junctions && !o.phones && !o.items && !o.file) o.words = true;  // the word view is the default
  if (o.file) {
    o.fd = open(o.file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o.fd < 0 || !item_file_mark(o.fd, 0)) {
      fprintf(stderr, "rus-say: cannot write \"%s\"\n", o.file);
      return 1;
    }
  }
  if (argc <= 1 && isatty(STDIN_FILENO)) return usage(stdout, 2);  // it would wait for typed text
  if (!o.have_text) o.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // The load messages are shown only when the data cannot be loaded.
  FILE* load_log = tmpfile();
  syc_msg.out = load_log;
  int status = 1;
  if (SycStaticDataOpen(nullptr, nullptr, 0, 0) == 1 && kalinor_start(o.data) == 1) {
    if (const char* file = kalinor_missing_table())
      SycMessage(MSG_INTERVENTION, "kalinor: the data lack the table of \"%s\".\n", file);
    else
      status = 0;
  }
  if (status != 0 && load_log != nullptr) {
    rewind(load_log);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, load_log)) > 0;) fwrite(buf, 1, n, stderr);
  }
  syc_msg.out = stderr;
  if (load_log != nullptr) fclose(load_log);
  if (status == 0) {
    kalinor_observer = observe;
    kalinor_observer_user = &o;
    if (o.phones) kalinor_word_observer = view_phones;
    drained_for = &o;
    status = speak(o);
  }
  syc_msg.out = nullptr;
  kalinor_term();
  SycStaticDataFreeExec();
  if (o.fd >= 0 && close(o.fd) != 0) status = 1;
  return status;
}
