// File mappings: shared memory that several processes map, and read-only
// views of files.
//
// A shared-memory mapping is a file "map-XXXXXXXX" (the handle in hex) in
// the runtime folder (runtime_dir.h); its handle is therefore valid in every
// process of the same user for as long as the creating process keeps it
// open: a process that is given the handle maps the same memory with
// MapViewOfFile. Views stay valid after the handle is closed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base.h"

namespace plat {

enum : DWORD { PAGE_READONLY = 0x02, PAGE_READWRITE = 0x04 };
enum : DWORD { FILE_MAP_WRITE = 0x02, FILE_MAP_READ = 0x04, FILE_MAP_ALL_ACCESS = 0xF001F };

// fd -1: a new shared memory mapping of size bytes (zero-filled; protect must
// be PAGE_READWRITE). Otherwise a mapping of the open file fd (size 0: the
// file's size), usable in this process only. 0 and an error on failure.
HANDLE CreateFileMapping(int fd, DWORD protect, uint64_t size);
// Maps bytes of the mapping from offset (a multiple of the page size; bytes 0:
// to its end) with FILE_MAP_READ, FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS. The
// handle may come from another process (see above). Null and an error on failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, uint64_t offset, size_t bytes);
// Bytes of a view that MapViewOfFile answered; 0 for any other address.
size_t ViewSize(const void* view);
// Unmaps a view that MapViewOfFile answered; 0 for any other address.
BOOL UnmapViewOfFile(const void* view);

}  // namespace plat
