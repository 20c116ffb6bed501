/*
 * Gives fuzz targets a temporary folder, file helpers and descriptor counts, and runs SycMain in
 * this process on a base file. save_base has to come before run_base: it fills in the paths, makes
 * the configuration folder current, and saves a base whose bytes stay in memory. run_base then
 * writes other bytes over that file and runs the same text through it. A failed check goes to
 * finding, which does not return.
 */
#include "fuzz_support.h"
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kernel/kernel_main.h"

namespace fuzzsup {

namespace {
// The work folder, removed when the process that made it exits.
struct WorkDir {
  // A forked child inherits this object. Comparing process ids keeps the child's exit from
  // deleting the folder its parent still uses.
  pid_t owner = getpid();
  std::string path;
  WorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorelda-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so path holds the real name afterwards.
    if (!mkdtemp(path.data())) finding("no work folder");
  }
  ~WorkDir() {
    std::error_code ec;
    if (getpid() == owner) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& work_dir() {
  static WorkDir dir;
  return dir.path;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) finding("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The count includes the entries "." and ".." and the descriptor opendir itself uses. These are
// the same at both counts, so only differences between counts mean something.
int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

void check_descriptors(int before) {
  const int now = open_descriptors();
  if (now > before) finding("a file was left open");
  if (now < before) finding("a file the run did not open was closed");
}

void finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::abort();
}

namespace {
int run_divi32(const std::vector<const char*>& words) {
  std::vector<const char*> args = words;
  // The closing null pointer is not part of argc, which is taken from words.
  args.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  if (SycMain(argc, args.data(), nullptr, SYC_MAIN_INIT, 0) != 0) return 1;
  return SycMain(argc, args.data(), nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0);
}
}  // namespace

void save_base(BaseFiles& files) {
  const std::string& dir = work_dir();
  files.base = dir + "/base.dat";
  files.input = dir + "/in.txt";
  files.output = dir + "/out.txt";
  files.errors = dir + "/err.txt";
  if (chdir(SORELDA_SOURCE_DIR "/data/conf") != 0) finding("no configuration folder");
  if (run_divi32({"DIVI32", "/s", files.base.c_str(), "/e", files.errors.c_str()}) != 0 || syc_kernel.lost)
    finding("the base could not be saved:\n" + read_file(files.errors));
  files.saved = read_file(files.base);
  if (files.saved.empty()) finding("empty saved base");
  static const char kText[] = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0. 12 \xf0\xf3\xe1.\n";  // CP1251
  write_file(files.input, reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1);
}

void run_base(const BaseFiles& files, const std::string& bytes) {
  write_file(files.base, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const int open_before = open_descriptors();
  // The result is ignored because a damaged base may well be refused; only the descriptor count is
  // checked here.
  run_divi32({"DIVI32", "/d", files.base.c_str(), "/i", files.input.c_str(), "/o", files.output.c_str(), "/e",
              files.errors.c_str()});
  check_descriptors(open_before);
}

}  // namespace fuzzsup
