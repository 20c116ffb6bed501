// rus-say: runs Russian text through the front chain the speech uses
// (predoc ini abrev except rppr kalinor) and prints what the Russian task
// made of it, one line per sentence.
//   rus-say [-d DATADIR] [-w] [-j] [-p] [-i] [-o FILE] [TEXT]
// TEXT (UTF-8; standard input when absent) is converted to CP1251 (a
// character CP1251 lacks becomes a blank) and run by the kernel in this
// process, from a configuration written in a temporary folder: the voice of
// data/conf/voix16.dsc, the Russian data of DATADIR, else of the source tree
// this program was built from, else of ../data/ru beside the program. The
// views come from kalinor's observers while the chain runs; the items it
// puts are read back from the chain's binary output at the end. The exit
// status is 1 when the chain did not read the text to its end.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../item-tools/item_tools.h"
#include "front/abrev.h"
#include "front/except_task.h"
#include "front/ini.h"
#include "front/predoc.h"
#include "kernel/code_pages.h"
#include "kernel/item_dump.h"
#include "kernel/item_file.h"
#include "kernel/kernel_main.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/plain_items.h"
#include "russian/kalinor.h"
#include "russian/kalinor_intonation.h"
#include "russian/kalinor_output.h"
#include "russian/kalinor_transcribe.h"
#include "russian/rppr.h"

// The kernel's module table: the front chain of the speech, up to kalinor.
SycModule* syc_module_table[] = {&predoc_module, &ini_module,   &abrev_module,    &except_module,
                                 &rppr_module,   &kalinor_module, &syc_null_module};
int syc_module_count = sizeof syc_module_table / sizeof syc_module_table[0];

namespace {

struct Options {
  std::string data;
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
    "Runs a UTF-8 text (TEXT, else standard input) through the front chain of the\n"
    "speech (predoc ini abrev except rppr kalinor) and prints one line per sentence.\n"
    "  -d DATADIR  the Russian data folder (default: data/ru of the source tree)\n"
    "  -w          each word as the task holds it, with its separator (default)\n"
    "  -j          one line per word: its string, junction mark, phrase end and\n"
    "              intonation type, tab-separated\n"
    "  -p          one line per word: its string, a tab, its allophone names,\n"
    "              \"#\" when a pause follows\n"
    "  -i          the items the task puts, in plain item notation\n"
    "  -o FILE     the items as a binary item file\n"
    "  -h, --help  this text\n"
    "Exits with 1 when the data cannot be loaded or the text was not read to its end.\n";

int usage(FILE* out, int status) {
  fputs(kUsage, out);
  return status;
}
int usage() { return usage(stderr, 2); }

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// The source tree: the one this program was built from, else the parent of
// the folder that holds the program (a build folder inside the tree).
std::string source_root() {
#ifdef SORELDA_SOURCE_DIR
  if (is_dir(SORELDA_SOURCE_DIR "/data/ru")) return SORELDA_SOURCE_DIR;
#endif
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    for (int up = 0; up < 3; up++) {
      dir = dir.substr(0, dir.rfind('/'));
      if (dir.empty()) break;
      if (is_dir(dir + "/data/ru")) return dir;
    }
  }
#ifdef SORELDA_SOURCE_DIR
  return SORELDA_SOURCE_DIR;
#else
  return ".";
#endif
}

// Reads standard input to its end. false on a read error (a folder on
// standard input among them), with a message.
bool read_input(std::string* text) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "rus-say: cannot read standard input: %s\n", strerror(errno));
      return false;
    }
    if (n == 0) return true;
    text->append(buf, static_cast<size_t>(n));
  }
}

// Converts one UTF-8 text to CP1251; each character CP1251 lacks becomes a
// blank and is named once on standard error.
std::string to_cp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  std::set<std::string> named;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) n = utf8.size() - i;
    if (n == 1 && b < 0x80) {
      out += utf8[i++];
      continue;
    }
    std::string ch = utf8.substr(i, n);
    i += n;
    if (const char* sign = sign_spelling(ch.data(), ch.size())) {
      out += to_cp1251(sign);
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
      if (named.insert(ch).second) fprintf(stderr, "rus-say: no CP1251 character for \"%s\"; read as a blank\n", ch.c_str());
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
  if (c->paused) line += first ? "#" : " #";
  printf("%s\n", line.c_str());
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

// The configuration of one run in folder dir: the resource file, the voice
// of data/conf/voix16.dsc with its user dictionary in the data folder, and a
// channel of the front chain from in.txt (CP1251 text) to out.syc. 1, or 0
// (message written).
int write_configuration(const std::string& dir, const std::string& root, const std::string& data) {
  const std::string voices = read_file(root + "/data/conf/voix16.dsc");
  if (voices.empty()) {
    fprintf(stderr, "rus-say: cannot read \"%s/data/conf/voix16.dsc\"\n", root.c_str());
    return 0;
  }
  std::string voice;  // the voice lines, "../ru/" (the data folder seen from data/conf) replaced
  for (size_t at = 0; at < voices.size();) {
    size_t end = voices.find('\n', at);
    if (end == std::string::npos) end = voices.size();
    std::string line = voices.substr(at, end - at);
    at = end + 1;
    for (size_t p; (p = line.find("../ru/")) != std::string::npos;) line.replace(p, 6, data + "/");
    voice += line + "\n";
  }
  const std::string rsrc = "Syc.VoxDsc : " + dir + "/voix.dsc\nSyc.CanauxDsc : " + dir +
                           "/canaux.dsc\nSyc.Russkij.Abrev.Abreviations : " + data +
                           "/abb_rus.txt\nSyc.Russkij.DataDir : " + data + "\n";
  const std::string channel =
      "IN\ni/o plain\nSYN\nmdl predoc ini abrev except rppr kalinor\nvox Ivan\nOUT\ni/o syc\n";
  if (!write_file(dir + "/rsrc.dsc", rsrc) || !write_file(dir + "/voix.dsc", voice) ||
      !write_file(dir + "/canaux.dsc", channel)) {
    fprintf(stderr, "rus-say: cannot write in \"%s\"\n", dir.c_str());
    return 0;
  }
  return 1;
}

// Reads the chain's binary output: -i prints each item, -o copies them. 1, or
// 0 (message written).
int put_items(const Options& o, const std::string& path) {
  if (o.items) {
    SycTask task;
    item_tool_task(&task, "rus-say", SYC_ITF_SYC);
    if (SykOpenIn(&task, path.c_str()) != 1) return 0;
    int got;
    SycItem it;
    while ((got = item_tool_next(&task, &it)) > 0) {
      printf("%s\n", item_dump(it, 1, 1));
      SycSkip(&task, &it);
    }
    SykCloseIn(&task);
    if (got < 0) return 0;
  }
  if (o.fd >= 0) {
    const std::string bytes = read_file(path);
    if (item_file_bytes(o.fd, bytes.data(), static_cast<int>(bytes.size())) != 1) {
      fprintf(stderr, "rus-say: cannot write \"%s\"\n", o.file);
      return 0;
    }
  }
  return 1;
}

// Runs the kernel over the configuration in dir. 0 when the whole text went
// through, else 1 (message written).
int run_chain(const Options& o, const std::string& dir) {
  const std::string rsrc = dir + "/rsrc.dsc", in = dir + "/in.txt", out = dir + "/out.syc";
  const char* argv[] = {"RUS-SAY", "/r", rsrc.c_str(), "/i", in.c_str(), "/o", out.c_str()};
  const int argc = sizeof argv / sizeof argv[0];
  if (SycMain(argc, argv, nullptr, SYC_MAIN_INIT, 0) != 0) return 1;
  if (const char* file = kalinor_missing_table()) {
    fprintf(stderr, "rus-say: the data lack the table of \"%s\"\n", file);
    SycMain(argc, argv, nullptr, SYC_MAIN_CLOSE, 0);
    return 1;
  }
  kalinor_observer = observe;
  kalinor_observer_user = const_cast<Options*>(&o);
  if (o.phones) kalinor_word_observer = view_phones;
  const int failed = SycMain(argc, argv, nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0);
  kalinor_observer = nullptr;
  kalinor_word_observer = nullptr;
  fflush(stdout);
  if (failed != 0 || syc_kernel.lost || syc_msg.lost) {
    fprintf(stderr, "rus-say: the chain stopped before the end of the text\n");
    return 1;
  }
  return put_items(o, out) ? 0 : 1;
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
  if (argc <= 1 && isatty(STDIN_FILENO)) return usage(stdout, 2);  // it would wait for typed text
  if (!o.have_text && !read_input(&o.text)) return 1;
  if (!utf8_valid(o.text.data(), o.text.size())) {
    fprintf(stderr, "rus-say: %s is not UTF-8 text (convert it first, e.g. iconv -f CP1251 -t UTF-8)\n",
            o.have_text ? "the text" : "standard input");
    return 1;
  }
  if (o.file) {
    o.fd = open(o.file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o.fd < 0) {
      fprintf(stderr, "rus-say: cannot write \"%s\"\n", o.file);
      return 1;
    }
  }

  const std::string root = source_root();
  const std::string data = o.data.empty() ? root + "/data/ru" : absolute(o.data);
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/rus-say.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    fprintf(stderr, "rus-say: cannot make a temporary folder\n");
    return 1;
  }
  int status = 1;
  if (write_configuration(dir, root, data)) {
    if (!write_file(dir + "/in.txt", plain_text_lines(to_cp1251(o.text) + "\n")))
      fprintf(stderr, "rus-say: cannot write in \"%s\"\n", dir.c_str());
    else
      status = run_chain(o, dir);
  }
  for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "in.txt", "out.syc"}) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
  if (o.fd >= 0 && close(o.fd) != 0) status = 1;
  return status;
}
