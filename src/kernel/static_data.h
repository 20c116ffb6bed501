// The static data base: two segments in which modules keep the data they
// parse at start-up, the descriptors (SycStad) through which data files are
// opened or parsed by reader callbacks, and the ".dat" file that saves both
// segments so that a later process maps them back read-only.
//
// Every segment is an arena in reserved address space; a reference stored in
// parsed data is a non-negative 32-bit offset from its segment's base (turn it
// into an address with SycStaticDataPtr). Offset 0 is never a block: the first
// block of a segment is at offset 4. Blocks are aligned on 4 bytes.
//
// Modes (SycStaticDataOpen):
//   heap      no base to load or generate; each block can be freed one by one
//   generate  "/s": blocks are carved in order from a segment of fixed size,
//             which SycStaticDataSave writes to a ".dat" file
//   loaded    "/d": the segments are a read-only mapping of a ".dat" file;
//             new blocks go to writable memory after it, still by offset
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Segments.
enum : int { SYC_DATA_EXEC = 0, SYC_DATA_INIT = 1, SYC_DATA_SEGMENTS = 2 };

// Most blocks a segment holds at once.
constexpr int SYC_DATA_NB = 32768;
// Default sizes of the two segments of a base being generated.
constexpr int32_t SYC_DATA_EXEC_SIZE = 35000000;
constexpr int32_t SYC_DATA_INIT_SIZE = 750000;
// Built-in folder searched after the current one.
constexpr const char* SYC_DATA_SYSTEM_DIR = "/usr/local/lib/synth";

enum SycDataMode : int { SYC_DATA_CLOSED = 0, SYC_DATA_HEAP = 1, SYC_DATA_GENERATE = 2, SYC_DATA_LOADED = 3 };

// Access of a descriptor.
enum : int32_t {
  SYC_STAD_BINARY = 0,    // opened as a read-only binary file descriptor
  SYC_STAD_TEXT = 1,      // opened as a text stream
  SYC_STAD_SEARCH = 2,    // parsed by a reader, file found by a folder search
  SYC_STAD_AS_GIVEN = 3,  // parsed by a reader, name taken as given
};
// State of a descriptor.
enum : int32_t {
  SYC_STAD_OPEN = 0,      // data is the file descriptor
  SYC_STAD_STREAM = 1,    // data is a stream handle (SycStadStream)
  SYC_STAD_LOADED = 2,    // data is the offset of the parsed data
  SYC_STAD_UNLOADED = 3,
  SYC_STAD_FAILED = 4,    // every later load is refused
};

// Descriptor of one data file, allocated in the segment of its data, so it is
// part of a saved base. The byte layout is that of the ".dat" file.
struct SycStad {
  char path[260];      // found path (zero-terminated)
  int32_t access;      // SYC_STAD_BINARY .. SYC_STAD_AS_GIVEN
  int32_t state;       // SYC_STAD_OPEN .. SYC_STAD_FAILED
  int32_t data;        // descriptor or stream handle while open; offset of the data once loaded
  int32_t references;  // number of users
  int32_t next;        // offset of the next descriptor of the chain; 0 ends it
};
static_assert(sizeof(SycStad) == 280, "SycStad keeps the layout of the base file");

// Reader: opens stad->path itself, allocates its results in the segment,
// stores their offset in stad->data, sets stad->state to SYC_STAD_LOADED and
// returns non-zero; on failure frees what it allocated, sets SYC_STAD_FAILED
// and returns 0.
using SycStadReader = int (*)(int segment, SycStad* stad, void* user);
// Unloader: releases what a reader loaded for stad.
using SycStadUnloader = void (*)(int segment, SycStad* stad, void* user);

// Opens the static data for one kernel run, after releasing whatever a
// previous run left. load: base file to map ("/d"), generate: base file to be
// written ("/s"), null for none, "" for the default name (program name +
// ".dat"); sizes: the two segment sizes for generate mode, 0 for the default.
// Neither name: heap mode. Returns 1, or 0 (level-5 message).
int SycStaticDataOpen(const char* load, const char* generate, int32_t exec_size, int32_t init_size);
// Writes the base being generated to name (null or "": the default name),
// under a temporary name renamed when complete. Returns 1 or 0.
int SycStaticDataSave(const char* name);

// Offset of a new block of size bytes (Calloc: count * size bytes, zeroed)
// from the segment's base, or 0 on failure (message).
int32_t SycStaticDataMalloc(int segment, int32_t size);
int32_t SycStaticDataCalloc(int segment, int32_t count, int32_t size);
// Frees one block of heap or loaded mode; blocks of a generated segment and
// offsets inside a mapped base are left alone.
void SycStaticDataFree(int segment, int32_t offset);
// Releases segment 1 (initialisation): closes and unloads the descriptors of
// its chain (not those a loaded base brought) and frees all its blocks.
void SycStaticDataFreeInit();
// Releases segment 0 (execution) the same way, then everything left: the
// mapping of a loaded base, segment 1 if still held; the static data is then
// closed until the next SycStaticDataOpen.
void SycStaticDataFreeExec();

// Current mode; SYC_DATA_CLOSED before SycStaticDataOpen and after SycStaticDataFreeExec.
SycDataMode SycStaticDataMode();
// Base address of a segment (null when closed). Blocks are at base + offset.
char* SycStaticDataBase(int segment);
// Address of the block at offset in the segment; null for offset 0 or a closed segment.
void* SycStaticDataPtr(int segment, int32_t offset);
// Offset of an address inside the segment (0 for null).
int32_t SycStaticDataOffset(int segment, const void* address);
// Typed form of SycStaticDataPtr.
template <class T>
inline T* SycStaticDataRef(int segment, int32_t offset) {
  return static_cast<T*>(SycStaticDataPtr(segment, offset));
}
// 1 when the size bytes at offset lie inside the segment's blocks (the
// mapped base or what was allocated since), else 0: a reader of a loaded base
// checks every offset it follows.
int SycStaticDataHas(int segment, int32_t offset, int32_t size);
// The same for a record the allocator gave: its offset must also be above 0
// and on a 4-byte boundary, as every block's is.
int SycStaticDataHasRecord(int segment, int32_t offset, int32_t size);
// Text at offset in the segment ("" for offset 0); null when it does not lie
// inside the segment with its terminating zero.
const char* SycStaticDataText(int segment, int32_t offset);
// Used size of a segment (bytes from its base, the 4-byte chain word included).
int32_t SycStaticDataUsed(int segment);
// Changes each time a segment is opened or released: a module that keeps a
// reference into a segment compares it to tell whether the data still exist.
uint32_t SycStaticDataGeneration(int segment);
// Full path of the loaded base file and its folder (with its trailing '/'),
// or null without a loaded base.
const char* SycStaticDataLoadedPath();
const char* SycStaticDataLoadedFolder();
// Refuses the loaded base for a fault a reader's check found in its records:
// the level-5 message "Static data file <path> refused: <why>". Returns 0.
int SycStaticDataRefuse(const char* why);

// Finds or creates the descriptor of a data file in the segment's chain.
// The name is searched in the folders in order ("" is the current folder;
// the list ends with a null), except with SYC_STAD_AS_GIVEN. With a loaded
// base a name is first matched against the base's paths (by path suffix at a
// separator). Returns the descriptor, or null (not found, path too long,
// not opened).
SycStad* SycGetStad(int segment, int access, const char* name, ...);
SycStad* SycGetStadIn(int segment, int access, const char* name, const std::vector<std::string>& folders);
// Opens the file or has the reader parse it. Returns the reader's non-zero
// result or 1 on success (one more reference), 0 on failure (the descriptor
// is then failed for good). A descriptor of a loaded base is never loaded
// again and counts no reference: 1, or 0 when the base left it unloaded.
int SycLoadStad(SycStadReader reader, int segment, SycStad* stad, void* user);
// Drops one reference; with none left and really set, closes the file or
// unloads the data (unloader, or SycStaticDataFree of the data offset when
// none), leaving the descriptor unloaded. Descriptors of a loaded base and,
// while generating, loaded data are kept.
void SycUnloadStad(int really, SycStadUnloader unloader, int segment, SycStad* stad, void* user);
// The kernel's empty unloader: unloads nothing (and writes no message).
void SycStadEmptyUnloader(int segment, SycStad* stad, void* user);

// Stream of a descriptor opened with SYC_STAD_TEXT (null otherwise).
FILE* SycStadStream(const SycStad* stad);
// File descriptor of a descriptor opened with SYC_STAD_BINARY (-1 otherwise).
int SycStadFd(const SycStad* stad);
