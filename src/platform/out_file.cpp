#include "platform/out_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

// The temporary files a signal removes: slots in blocks chained as they are
// needed, read by the handler without a lock (a slot's path is complete
// before its state says so).
enum : int { SLOT_FREE, SLOT_FILLING, SLOT_SET };
struct TempSlot {
  std::atomic<int> state{SLOT_FREE};
  char path[PATH_MAX];
};
constexpr int kSlotsPerBlock = 16;
struct TempBlock {
  TempSlot slots[kSlotsPerBlock];
  std::atomic<TempBlock*> next{nullptr};
};

// The module's record: the slots.
struct OutFiles {
  std::mutex mu;  // taking and chaining slots
  TempBlock first;
};
// Never destroyed: a signal may come while the process exits.
OutFiles& out_files = *new OutFiles;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int sig) {
  for (TempBlock* b = &out_files.first; b != nullptr; b = b->next.load())
    for (TempSlot& s : b->slots)
      if (s.state.load() == SLOT_SET) unlink(s.path);
  // SA_RESETHAND gave the default action back: the signal ends the process
  // as soon as the handler returns.
  raise(sig);
}

// The handler goes on every listed signal whose action is the default one
// (looked at each time: a program may have set it back since).
void install_handlers() {
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

// Takes a slot for path (absolute). The slot's number, or -1.
int take_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> guard(out_files.mu);
  install_handlers();
  int number = 0;
  for (TempBlock* b = &out_files.first;; b = b->next.load()) {
    for (TempSlot& s : b->slots) {
      if (s.state.load() == SLOT_FREE) {
        s.state.store(SLOT_FILLING);
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.state.store(SLOT_SET);
        return number;
      }
      ++number;
    }
    if (b->next.load() == nullptr) b->next.store(new TempBlock);
  }
}

void free_slot(int number) {
  if (number < 0) return;
  TempBlock* b = &out_files.first;
  for (; number >= kSlotsPerBlock; number -= kSlotsPerBlock) b = b->next.load();
  b->slots[number].state.store(SLOT_FREE);
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// The name a chain of links ends at (name itself when it is no link); ""
// with errno set when the chain cannot be followed.
std::string follow_links(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char to[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    if (n < 0) return "";
    to[n] = '\0';
    path = to[0] == '/' ? std::string(to) : folder_of(path) + "/" + to;
  }
  errno = ELOOP;
  return "";
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

int refuse(std::string* error, const std::string& name, const std::string& why) {
  if (error != nullptr) *error = "cannot open " + name + ": " + why;
  return -1;
}

// The temporary file beside f->target, its mode that of the file it
// replaces (old, null for a new name). Signals are held while it is made
// and listed, so none finds it unlisted.
int open_temp(OutFile* f, const struct stat* old, std::string* error) {
  const std::string target = absolute(f->target);
  const size_t cut = target.rfind('/');
  std::string temp = target.substr(0, cut + 1) + "." + target.substr(cut + 1) + ".XXXXXX";
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : kSignals) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  const int made = errno;
  if (fd >= 0) f->slot = take_slot(temp);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return refuse(error, f->name, "cannot make a file in " + folder_of(target) + " (" + strerror(made) + ")");
  if (f->slot < 0) {
    close(fd);
    unlink(temp.c_str());
    return refuse(error, f->name, "the name is too long");
  }
  if (old != nullptr) {
    fchmod(fd, old->st_mode & 07777);
    if (old->st_uid != geteuid() || old->st_gid != getegid()) {
      if (fchown(fd, old->st_uid, old->st_gid) != 0) { /* the run's own owner stays */ }
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  f->fd = fd;
  f->temp = temp;
  f->seekable = true;
  f->start = 0;
  return 0;
}

}  // namespace

int out_open(OutFile* f, const std::string& name, std::string* error) {
  *f = OutFile{};
  f->name = name;
  if (name == "-") {
    f->fd = STDOUT_FILENO;
    struct stat st;
    const int flags = fcntl(f->fd, F_GETFL);
    const off_t at = lseek(f->fd, 0, SEEK_CUR);
    f->seekable = fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && !(flags & O_APPEND) && at >= 0;
    f->start = f->seekable ? at : 0;
    return 0;
  }
  if (name.empty()) return refuse(error, "\"\"", "no name");
  f->target = follow_links(name);
  if (f->target.empty()) return refuse(error, name, strerror(errno));
  struct stat st;
  if (stat(f->target.c_str(), &st) != 0) {
    if (errno != ENOENT) return refuse(error, name, strerror(errno));
    return open_temp(f, nullptr, error);
  }
  if (S_ISDIR(st.st_mode)) return refuse(error, name, "it is a folder");
  if (S_ISREG(st.st_mode)) {
    if (faccessat(AT_FDCWD, f->target.c_str(), W_OK, AT_EACCESS) != 0) return refuse(error, name, strerror(errno));
    return open_temp(f, &st, error);
  }
  // A device, FIFO or socket: written as it is, never truncated or replaced.
  f->fd = open(f->target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (f->fd < 0) return refuse(error, name, strerror(errno));
  return 0;
}

int out_write(OutFile* f, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = write(f->fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return -1;
    }
    p += put;
    n -= size_t(put);
  }
  return 0;
}

int out_write_at(OutFile* f, const void* data, size_t n, int64_t at) {
  if (!f->seekable) {
    errno = ESPIPE;
    return -1;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  at += f->start;
  while (n > 0) {
    const ssize_t put = pwrite(f->fd, p, n, off_t(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return -1;
    }
    p += put;
    at += put;
    n -= size_t(put);
  }
  return 0;
}

int out_close(OutFile* f, bool keep, std::string* error) {
  const std::string& shown = f->name;
  if (f->fd < 0) {
    if (keep && error != nullptr) *error = "cannot write " + shown + ": it was not opened";
    return keep ? -1 : 0;
  }
  int result = 0;
  if (f->fd != STDOUT_FILENO && close(f->fd) != 0 && keep) {
    if (error != nullptr) *error = "cannot write " + shown + ": " + strerror(errno);
    result = -1;
  }
  f->fd = -1;
  if (!f->temp.empty()) {
    if (keep && result == 0 && rename(f->temp.c_str(), f->target.c_str()) != 0) {
      if (error != nullptr) *error = "cannot write " + shown + ": " + strerror(errno);
      result = -1;
    }
    if (!keep || result != 0) unlink(f->temp.c_str());
    free_slot(f->slot);
    f->slot = -1;
    f->temp.clear();
  }
  return result;
}

}  // namespace plat
