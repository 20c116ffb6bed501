#include "fuzz_support.h"
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fuzzsup {

namespace {
// The work folder, removed when the process that made it exits.
struct WorkDir {
  pid_t owner = getpid();
  std::string path;
  WorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorelda-fuzz-XXXXXX";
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

}  // namespace fuzzsup
