/*
 * Makes memory mappings over open files or over new files in the runtime folder, and keeps track
 * of the views mapped from them. CreateFileMapping puts a Mapping in the handle table;
 * MapViewOfFile finds it there, or opens the file named after the handle when another process made
 * it. Each view's address and length are recorded under a lock for ViewSize and UnmapViewOfFile. A
 * view does not depend on its handle, since mapped pages outlast both the descriptor and the
 * file's name.
 */
#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/object_table.h"
#include "platform/runtime_dir.h"

namespace plat {
namespace {

struct Mapping : detail::Object {
  Mapping() : Object(detail::Kind::mapping) {}
  ~Mapping() override {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
  int fd = -1;
  uint64_t size = 0;
  bool writable = false;
  std::string path;  // backing file of a shared mapping, removed with the mapping
};

// Live views: address -> length, for UnmapViewOfFile.
struct Views {
  std::mutex m;
  std::map<const void*, size_t> sizes;
};
Views& views() {
  static Views* v = new Views;
  return *v;
}

std::string shared_path(HANDLE h) {
  char name[32];
  // Handle 0x2a gives "/map-0000002a"; another process builds the same path from the handle alone.
  std::snprintf(name, sizeof name, "/map-%08x", h);
  return runtime_dir() + name;
}

DWORD errno_error() {
  switch (errno) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOMEM: case ENOSPC: case EFBIG: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
  }
}

}  // namespace

HANDLE CreateFileMapping(int fd, DWORD protect, uint64_t size) {
  auto m = std::make_shared<Mapping>();
  if (fd >= 0) {
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    uint64_t file_size = static_cast<uint64_t>(st.st_size);
    if (size == 0) size = file_size;
    // An empty file fails here even with size 0 given, as there is nothing to map.
    if (size == 0 || size > file_size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // The mapping has its own descriptor, so the caller may close fd afterwards.
    m->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m->fd < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    m->size = size;
    m->writable = protect == PAGE_READWRITE;
    HANDLE h = detail::table_add(m);
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
  }
  if (protect != PAGE_READWRITE || size == 0 || runtime_dir().empty()) {
    SetLastError(runtime_dir().empty() ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The handle comes first because its value names the file; each failure below must take it out
  // of the table again.
  HANDLE h = detail::table_add(m);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::string path = shared_path(h);
  unlink(path.c_str());  // left by an ended process whose handle had this value
  int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0 || ftruncate(file, static_cast<off_t>(size)) != 0) {
    // Read before close and unlink, which may change errno.
    DWORD err = errno_error();
    if (file >= 0) {
      close(file);
      unlink(path.c_str());
    }
    detail::table_remove(h);
    SetLastError(err);
    return 0;
  }
  m->fd = file;
  m->size = size;
  m->writable = true;
  // Set only on success, so the destructor does not unlink a file that the failure path has
  // already removed.
  m->path = path;
  return h;
}

void* MapViewOfFile(HANDLE h, DWORD access, uint64_t offset, size_t bytes) {
  // FILE_MAP_ALL_ACCESS contains the write bit (0xF001F & 0x02 = 0x02), so it asks for a writable
  // view.
  bool write = (access & FILE_MAP_WRITE) != 0;
  int fd = -1;
  bool own_fd = false;
  uint64_t size = 0;
  std::shared_ptr<detail::Object> o = detail::table_get(h);
  if (o && o->kind == detail::Kind::mapping) {
    auto& m = static_cast<Mapping&>(*o);
    if (write && !m.writable) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    fd = m.fd;
    size = m.size;
  } else if (!o && h != 0 && detail::owner_pid(h) != static_cast<DWORD>(getpid()) && !runtime_dir().empty()) {
    // A mapping handle of another process of this user.
    fd = open(shared_path(h).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
      if (fd >= 0) close(fd);
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    own_fd = true;
    size = static_cast<uint64_t>(st.st_size);
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  long page = sysconf(_SC_PAGESIZE);
  // offset is compared with size first, so size - offset cannot wrap. Example: size 10000, page
  // 4096, offset 4096 allows up to 5904 bytes, and bytes 0 maps those 5904.
  bool bad = offset % static_cast<uint64_t>(page) != 0 || offset >= size || bytes > size - offset;
  if (bytes == 0 && !bad) bytes = static_cast<size_t>(size - offset);
  void* view = bad ? MAP_FAILED
                   : mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                          static_cast<off_t>(offset));
  DWORD err = bad ? ERROR_INVALID_PARAMETER : errno_error();
  // The view keeps its own reference to the file, and err was taken before this call could change
  // errno.
  if (own_fd) close(fd);
  if (view == MAP_FAILED) {
    SetLastError(err);
    return nullptr;
  }
  Views& v = views();
  std::lock_guard<std::mutex> lock(v.m);
  v.sizes[view] = bytes;
  return view;
}

size_t ViewSize(const void* view) {
  Views& v = views();
  std::lock_guard<std::mutex> lock(v.m);
  auto it = v.sizes.find(view);
  return it == v.sizes.end() ? 0 : it->second;
}

BOOL UnmapViewOfFile(const void* view) {
  Views& v = views();
  std::lock_guard<std::mutex> lock(v.m);
  auto it = v.sizes.find(view);
  if (it == v.sizes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Unmapped and erased under one lock: the system may give the address to a new view at once, and
  // that view's entry must not be the one erased.
  munmap(const_cast<void*>(it->first), it->second);
  v.sizes.erase(it);
  return 1;
}

}  // namespace plat
