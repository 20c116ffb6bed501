#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace plat {

// Makes the folder when missing and checks that it is the user's own real
// folder; a default folder must also be closed to other users.
static bool usable(const std::string& dir, bool must_be_private) {
  if (dir.empty()) return false;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  if (must_be_private && (st.st_mode & 077) != 0) return false;
  return true;
}

static std::string choose() {
  if (const char* dir = getenv("SORELDA_RUNTIME_DIR"); dir && *dir)
    return usable(dir, false) ? std::string(dir) : std::string();
  if (const char* xdg = getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    std::string dir = std::string(xdg) + "/sorelda";
    if (usable(dir, true)) return dir;
  }
  std::string dir = "/tmp/sorelda-" + std::to_string(geteuid());
  return usable(dir, true) ? dir : std::string();
}

const std::string& runtime_dir() {
  static const std::string* dir = new std::string(choose());
  return *dir;
}

}  // namespace plat
