// Static data segments, data-file descriptors and the ".dat" base file.
//
// Each segment owns a reservation of address space (kRegion bytes, no access)
// whose pages are made writable as blocks need them, so that every block lies
// at a small positive offset from the segment's base:
//   heap      base = reservation; blocks of power-of-two sizes from offset 4,
//             freed blocks kept in one list per size
//   generate  base = reservation; blocks carved in order up to the capacity
//   loaded    the base file mapped read-only at the start of the reservation,
//             base = mapping + the segment's file offset; new blocks are
//             carved after the mapping as in heap mode
#include "kernel/static_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdarg>
#include <cstring>
#include <unordered_map>

#include "kernel/handles.h"
#include "kernel/message.h"
#include "kernel/standard.h"

namespace {

constexpr const char* kPlace = "static_data.cpp";
constexpr size_t kRegion = size_t(1) << 31;    // reserved bytes per segment
constexpr size_t kCommitStep = size_t(1) << 20;
constexpr int kClasses = 32;                    // block sizes 2^3 .. 2^31
constexpr int kMinClass = 3;
constexpr int32_t kDecommitSize = 1 << 16;      // freed blocks this big give their pages back
// Written at the end of every saved base; never checked.
constexpr char kSignature[] = "Sorelda static data base, v1.00.\n";
static_assert(sizeof(kSignature) - 1 == 33, "the signature is 33 bytes");

// Where the blocks a reader allocated for one descriptor lie in a segment
// being generated: its table, whose size and checksum a saved base keeps.
struct TableExtent {
  int32_t stad_segment, stad;  // segment and offset of the descriptor
  int32_t segment;             // segment of the table (the reader's)
  int32_t start;               // first byte the reader allocated
  int32_t size;                // bytes it allocated
};

// The table checks after a saved base's signature: a magic word, the count,
// one entry per table and the checksum of the entries (little-endian).
constexpr char kTablesMagic[4] = {'S', 'T', 'C', '1'};
// Entry: the descriptor's segment and offset, the table's segment, the
// descriptor's data, the table's start and size (4 bytes each), its checksum (8).
constexpr size_t kTableEntry = 32;

struct Segment {
  char* region = nullptr;     // reservation, kRegion bytes
  size_t writable = 0;        // bytes of region made writable (or mapped)
  char* base = nullptr;
  int32_t used = 0;           // generate: next free offset
  int32_t capacity = 0;       // generate: fixed size; loaded: mapped size
  int32_t heap_start = 0;     // heap and loaded: first offset of the arena
  int32_t heap_top = 0;       // heap and loaded: next unused offset of the arena
  int32_t limit = 0;          // offsets stay below this
  int32_t count = 0;          // blocks held
  std::unordered_map<int32_t, int32_t> blocks;  // heap and loaded: offset -> size class
  std::vector<int32_t> free_list[kClasses];
  int32_t chain = 0;          // head of the descriptor chain
  int32_t base_chain = 0;     // loaded: head the base brought
  uint32_t generation = 0;
};

struct StaticData {
  SycDataMode mode = SYC_DATA_CLOSED;
  Segment seg[SYC_DATA_SEGMENTS];
  std::string loaded_path;
  std::string loaded_folder;
  std::vector<TableExtent> tables;  // generate: each loaded descriptor's table
};

StaticData sd;
uint32_t generation_clock = 0;  // keeps generations unique across runs

bool valid_segment(int s) { return s >= 0 && s < SYC_DATA_SEGMENTS; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

uint32_t get_le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t get_le64(const unsigned char* p) { return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32; }
void put_le64(unsigned char* p, uint64_t v) {
  put_le32(p, static_cast<uint32_t>(v));
  put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Checksum of bytes, continued from h: 8-byte words mixed by multiplication
// and rotation, the tail byte by byte. A changed, moved or lost byte changes it.
// Blocks of 32 bytes go to four lanes, each word to the next, so that the
// lanes' multiplications overlap (a base's 16 MB are summed at every load);
// the lanes are then mixed into h in order.
uint64_t checksum(uint64_t h, const unsigned char* p, size_t n) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  auto mix = [&](uint64_t x, uint64_t w) {
    x ^= w * k1;
    return ((x << 31) | (x >> 33)) * k2;
  };
  size_t i = 0;
  if (n >= 32) {
    uint64_t a = h, b = h ^ k1, c = h ^ k2, d = h + k1;
    for (; i + 32 <= n; i += 32) {
      uint64_t w[4];
      memcpy(w, p + i, 32);
      a = mix(a, w[0]);
      b = mix(b, w[1]);
      c = mix(c, w[2]);
      d = mix(d, w[3]);
    }
    h = mix(mix(mix(mix(h, a), b), c), d);
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    h = mix(h, w);
  }
  for (; i < n; ++i) h = (h ^ p[i]) * k1;
  return h ^ (h >> 29) ^ n;
}

// Checksum of one table: its descriptor's record, then its bytes.
uint64_t table_checksum(const unsigned char* stad, const unsigned char* table, uint32_t size) {
  return checksum(checksum(0, stad, sizeof(SycStad)), table, size);
}

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t round_up(size_t n, size_t step) { return (n + step - 1) / step * step; }

// Makes the region writable up to end bytes from its start.
bool commit(Segment& g, size_t end) {
  if (end <= g.writable) return true;
  size_t to = round_up(end, kCommitStep);
  if (to > kRegion) to = kRegion;
  if (mprotect(g.region + g.writable, to - g.writable, PROT_READ | PROT_WRITE) != 0) return false;
  g.writable = to;
  return true;
}

// Gives the pages of region [from, writable) back and makes them inaccessible.
void decommit(Segment& g, size_t from) {
  from = round_up(from, page_size());
  if (from >= g.writable) return;
  mmap(g.region + from, g.writable - from, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
       -1, 0);
  g.writable = from;
}

bool reserve(Segment& g) {
  void* p = mmap(nullptr, kRegion, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g.region = static_cast<char*>(p);
  g.writable = 0;
  return true;
}

void close_stad_file(SycStad* d) {
  if (d->state == SYC_STAD_OPEN) {
    if (d->data >= 0) close(d->data);
  } else if (d->state == SYC_STAD_STREAM) {
    if (FILE* f = static_cast<FILE*>(handle_get(d->data))) fclose(f);
    handle_free(d->data);
  }
}

// Inside the mapped part of a loaded base (read-only).
bool in_base(const void* p) {
  if (sd.mode != SYC_DATA_LOADED) return false;
  for (const Segment& g : sd.seg) {
    auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(g.base);
    if (g.base && a >= b && a < b + static_cast<uintptr_t>(g.capacity)) return true;
  }
  return false;
}

SycStad* stad_at(const Segment& g, int32_t off) {
  return off ? reinterpret_cast<SycStad*>(g.base + off) : nullptr;
}

// Closes the files of every descriptor a run left open, then drops all memory.
void drop_all() {
  for (Segment& g : sd.seg) {
    if (g.base)
      for (SycStad* d = stad_at(g, g.chain); d && !in_base(d); d = stad_at(g, d->next)) close_stad_file(d);
    if (g.region) munmap(g.region, kRegion);
    g = Segment{};
  }
  sd = StaticData{};
}

void reset_heap(Segment& g, int32_t start) {
  g.heap_start = g.heap_top = start;
  g.count = 0;
  g.blocks.clear();
  for (auto& l : g.free_list) l.clear();
}

int size_class(int64_t size) {
  int k = kMinClass;
  while (k < kClasses && (int64_t(1) << k) < size) ++k;
  return k;
}

// A block from the arena of a heap or loaded segment, 0 when full.
int32_t arena_alloc(Segment& g, int64_t size) {
  int k = size_class(size);
  if (k >= kClasses) return 0;
  int32_t off;
  if (!g.free_list[k].empty()) {
    off = g.free_list[k].back();
    g.free_list[k].pop_back();
  } else {
    int64_t end = int64_t(g.heap_top) + (int64_t(1) << k);
    if (end > g.limit) return 0;
    if (!commit(g, static_cast<size_t>(g.base - g.region) + static_cast<size_t>(end))) return 0;
    off = g.heap_top;
    g.heap_top = static_cast<int32_t>(end);
  }
  g.blocks.emplace(off, k);
  return off;
}

int32_t allocate(const char* who, int s, int64_t size, bool zero) {
  if (!valid_segment(s)) {
    SycMessage(MSG_FATALE, "%s: no static data segment #%d\n", who, s);
    return 0;
  }
  Segment& g = sd.seg[s];
  if (g.count >= SYC_DATA_NB) {
    SycMessage(MSG_FATALE, "%s, fichier %s, ligne %d: SYC_DATA_NB insuffisant (%d)\n", who, kPlace, __LINE__,
               SYC_DATA_NB);
    return 0;
  }
  if (sd.mode == SYC_DATA_CLOSED) {
    SycMessage(MSG_ATTENTION, "Tentative de %s sur base de donnees pre-chargee\n", who);
    return 0;
  }
  int32_t off;
  if (sd.mode == SYC_DATA_GENERATE) {
    int64_t end = size < 0 ? -1 : int64_t(g.used) + round_up(static_cast<size_t>(size), 4);
    if (end < 0 || end > g.capacity || !commit(g, static_cast<size_t>(end))) {
      SycMessage(MSG_FATALE, "%s, fichier %s, ligne %d: manque de place d'allocation en #%d\n", who, kPlace,
                 __LINE__, s);
      return 0;
    }
    off = g.used;
    g.used = static_cast<int32_t>(end);
  } else {
    off = size < 0 ? 0 : arena_alloc(g, size);
    if (!off) {
      SycMessage(MSG_FATALE, "%s, fichier %s, ligne %d: malloc impossible\n", who, kPlace, __LINE__);
      return 0;
    }
  }
  if (zero) memset(g.base + off, 0, static_cast<size_t>(size));
  ++g.count;
  return off;
}

bool ends_at_boundary(const char* path, const std::string& name) {
  size_t lp = strlen(path), ln = name.size();
  if (ln == 0 || ln > lp) return false;
  size_t at = lp - ln;
  for (size_t i = 0; i < ln; ++i) {
    char a = path[at + i], b = name[i];
    if (a != b && !(is_sep(a) && is_sep(b))) return false;
  }
  return at == 0 || is_sep(path[at - 1]) || is_sep(name[0]);
}

// Releases one segment: its own descriptors closed or unloaded, its blocks freed.
void release_segment(int s) {
  Segment& g = sd.seg[s];
  if (!g.base) return;
  for (SycStad* d = stad_at(g, g.chain); d && !in_base(d); d = stad_at(g, d->next)) {
    if (d->state == SYC_STAD_OPEN || d->state == SYC_STAD_STREAM || d->state == SYC_STAD_LOADED)
      d->references = 1;  // the segment goes: release whatever the count says
    SycUnloadStad(1, SycStadEmptyUnloader, s, d, nullptr);
  }
  g.chain = g.base_chain;
  g.generation = ++generation_clock;
  if (sd.mode == SYC_DATA_GENERATE) {
    decommit(g, kCommitStep);
    memset(g.base, 0, 4);
    g.used = 4;
    g.count = 0;
    std::erase_if(sd.tables, [&](const TableExtent& t) { return t.segment == s || t.stad_segment == s; });
  } else {
    decommit(g, static_cast<size_t>(g.base - g.region) + static_cast<size_t>(g.heap_start));
    reset_heap(g, g.heap_start);
  }
}

// Checks a mapped base; returns null when sound, else what is wrong.
const char* check_base(const unsigned char* view, uint64_t file_size, uint32_t size[2], uint32_t off[2]) {
  if (file_size < 16) return "header past the end of the file";
  for (int s = 0; s < 2; ++s) {
    size[s] = get_le32(view + 4 * s);
    off[s] = get_le32(view + 8 + 4 * s);
  }
  for (int s = 0; s < 2; ++s) {
    if (off[s] < 16 || off[s] % 4 || size[s] < 4 || uint64_t(off[s]) + size[s] > file_size)
      return "segment past the end of the file";
    if (uint64_t(off[s]) + size[s] + kCommitStep > kRegion) return "segment too large";
  }
  for (int s = 0; s < 2; ++s) {
    const unsigned char* base = view + off[s];
    uint32_t at = get_le32(base);
    for (uint32_t steps = 0; at; ++steps) {
      if (steps > size[s] / sizeof(SycStad) || at < 4 || at % 4 || uint64_t(at) + sizeof(SycStad) > size[s])
        return "descriptor chain leaves its segment";
      SycStad d;
      memcpy(&d, base + at, sizeof d);
      if (!memchr(d.path, 0, sizeof d.path)) return "descriptor path not terminated";
      // A saved base holds its descriptors loaded, never loaded or failed;
      // an open state would make its data a file of this process.
      if (d.state != SYC_STAD_LOADED && d.state != SYC_STAD_UNLOADED && d.state != SYC_STAD_FAILED)
        return "incorrect descriptor state";
      if (d.access < SYC_STAD_BINARY || d.access > SYC_STAD_AS_GIVEN) return "incorrect descriptor access";
      if (d.state == SYC_STAD_LOADED && (d.data < 0 || uint32_t(d.data) >= size[s]))
        return "descriptor data leave their segment";
      if (d.state == SYC_STAD_LOADED && d.data % 4) return "descriptor data not on a 4-byte boundary";
      at = static_cast<uint32_t>(d.next);
    }
  }
  return nullptr;
}

// Verifies the table checks a base keeps after its signature (at `at`):
// null when every table is the one saved or the base keeps none (saved
// before them: *checked 0), else what is wrong.
const char* check_tables(const unsigned char* view, uint64_t file_size, uint64_t at, const uint32_t size[2],
                         const uint32_t off[2], int* checked) {
  static char why[400];
  *checked = 0;
  if (file_size == at) return nullptr;
  if (file_size < at + 8 || memcmp(view + at, kTablesMagic, 4) != 0) return "table checks damaged";
  const uint64_t count = get_le32(view + at + 4);
  const uint64_t entries = at + 8, end = entries + count * kTableEntry;
  if (end + 8 != file_size) return "table checks damaged";
  if (checksum(0, view + entries, size_t(count * kTableEntry)) != get_le64(view + end)) return "table checks damaged";
  for (uint64_t k = 0; k < count; ++k) {
    const unsigned char* e = view + entries + k * kTableEntry;
    const uint32_t ss = get_le32(e), stad = get_le32(e + 4), s = get_le32(e + 8), data = get_le32(e + 12),
                   start = get_le32(e + 16), bytes = get_le32(e + 20);
    if (ss >= 2 || s >= 2 || stad < 4 || stad % 4 || uint64_t(stad) + sizeof(SycStad) > size[ss])
      return "table checks damaged";
    SycStad d;
    memcpy(&d, view + off[ss] + stad, sizeof d);
    if (!memchr(d.path, 0, sizeof d.path)) return "descriptor path not terminated";
    if (d.state != SYC_STAD_LOADED || uint32_t(d.data) != data) {
      snprintf(why, sizeof why, "the data of %s are not where they were saved", d.path);
      return why;
    }
    if (uint64_t(start) + bytes > size[s]) {
      snprintf(why, sizeof why, "the table of %s (%u bytes) passes its segment", d.path, bytes);
      return why;
    }
    if (table_checksum(view + off[ss] + stad, view + off[s] + start, bytes) != get_le64(e + 24)) {
      snprintf(why, sizeof why, "the table of %s (%u bytes) is not the one saved", d.path, bytes);
      return why;
    }
  }
  // Every loaded descriptor's table is checked.
  for (int s = 0; s < 2; ++s) {
    const unsigned char* base = view + off[s];
    for (uint32_t a = get_le32(base); a; a = get_le32(base + a + offsetof(SycStad, next))) {
      SycStad d;
      memcpy(&d, base + a, sizeof d);
      if (d.state != SYC_STAD_LOADED) continue;
      bool found = false;
      for (uint64_t k = 0; k < count && !found; ++k) {
        const unsigned char* e = view + entries + k * kTableEntry;
        found = get_le32(e) == uint32_t(s) && get_le32(e + 4) == a;
      }
      if (!found) {
        snprintf(why, sizeof why, "the table of %s has no check", d.path);
        return why;
      }
    }
  }
  *checked = static_cast<int>(count);
  return nullptr;
}

int open_loaded(const char* load) {
  std::string name = *load ? load : std::string(syc_msg.program) + ".dat";
  std::string found, folder;
  if (!find_file(&found, &folder, name.c_str(), "", SYC_DATA_SYSTEM_DIR, static_cast<const char*>(nullptr))) {
    SycMessage(MSG_FATALE, "Impossible to find static data file  %s\n", name.c_str());
    return 0;
  }
  int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SycMessage(MSG_FATALE, "Can't open static data file (CreateFile) %s\n", found.c_str());
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) > kRegion) {
    SycMessage(MSG_FATALE, "Static data file %s refused: %s\n", found.c_str(),
               st.st_size <= 0 ? "header past the end of the file" : "file too large");
    close(fd);
    return 0;
  }
  size_t file_size = static_cast<size_t>(st.st_size);
  size_t mapped = round_up(file_size, page_size());
  uint32_t size[2], off[2];
  for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
    Segment& g = sd.seg[s];
    if (!reserve(g)) {
      SycMessage(MSG_FATALE, "Can't create file mapping (%d) \n", errno);
      close(fd);
      return 0;
    }
    // The first view is read whole at once by the table checks: its pages
    // are mapped in one go rather than a fault at a time.
    const int populate = s == 0 ? MAP_POPULATE : 0;
    if (mmap(g.region, file_size, PROT_READ, MAP_SHARED | MAP_FIXED | populate, fd, 0) == MAP_FAILED) {
      SycMessage(MSG_FATALE, "Can't map view of file (%d) \n", errno);
      close(fd);
      return 0;
    }
    g.writable = mapped;
  }
  close(fd);
  auto* view = reinterpret_cast<const unsigned char*>(sd.seg[0].region);
  if (const char* why = check_base(view, file_size, size, off)) {
    SycMessage(MSG_FATALE, "Static data file %s refused: %s\n", found.c_str(), why);
    return 0;
  }
  // The table checks follow the signature after the second segment.
  int checked = 0;
  if (const char* why = check_tables(view, file_size, uint64_t(off[1]) + size[1] + 33, size, off, &checked)) {
    SycMessage(MSG_FATALE, "Static data file %s refused: %s\n", found.c_str(), why);
    return 0;
  }
  if (checked > 0)
    SycMessage(MSG_TRACE, "Static data file %s: %d tables checked\n", found.c_str(), checked);
  else
    SycMessage(MSG_TRACE, "Static data file %s holds no table checks (saved before them): its tables are unchecked\n",
               found.c_str());
  for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
    Segment& g = sd.seg[s];
    g.base = g.region + off[s];
    g.capacity = g.used = static_cast<int32_t>(size[s]);
    g.limit = static_cast<int32_t>(kRegion - off[s] - 1);
    reset_heap(g, static_cast<int32_t>(mapped - off[s]));
    g.chain = g.base_chain = static_cast<int32_t>(get_le32(view + off[s]));
    g.generation = ++generation_clock;
  }
  sd.loaded_path = found;
  size_t cut = found.find_last_of("/\\");
  sd.loaded_folder = cut == std::string::npos ? std::string("./") : found.substr(0, cut + 1);
  sd.mode = SYC_DATA_LOADED;
  return 1;
}

}  // namespace

int SycStaticDataOpen(const char* load, const char* generate, int32_t exec_size, int32_t init_size) {
  drop_all();
  if (load && generate) {
    SycMessage(MSG_FATALE, "Saving already saved memory data base doesn't make great sense!\n");
    return 0;
  }
  if (load) {
    if (open_loaded(load)) return 1;
    drop_all();
    return 0;
  }
  int32_t sizes[2] = {exec_size ? exec_size : SYC_DATA_EXEC_SIZE, init_size ? init_size : SYC_DATA_INIT_SIZE};
  for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
    Segment& g = sd.seg[s];
    bool bad_size = generate && (sizes[s] < 4 || size_t(sizes[s]) >= kRegion);
    if (bad_size || !reserve(g) || !commit(g, 4)) {
      SycMessage(MSG_FATALE, "impossible malloc for static data #%d in %s, line %d\n", s, kPlace, __LINE__);
      drop_all();
      return 0;
    }
    g.base = g.region;
    memset(g.base, 0, 4);
    g.used = 4;
    g.limit = static_cast<int32_t>(kRegion - 1);
    if (generate) g.capacity = sizes[s];
    reset_heap(g, 4);
    g.generation = ++generation_clock;
  }
  sd.mode = generate ? SYC_DATA_GENERATE : SYC_DATA_HEAP;
  return 1;
}

int32_t SycStaticDataMalloc(int segment, int32_t size) {
  return allocate("SycStaticDataMalloc", segment, size, false);
}

int32_t SycStaticDataCalloc(int segment, int32_t count, int32_t size) {
  int64_t total = count < 0 || size < 0 ? -1 : int64_t(count) * size;
  if (total > INT32_MAX) total = -1;
  return allocate("SycStaticDataCalloc", segment, total, true);
}

void SycStaticDataFree(int segment, int32_t offset) {
  if (!valid_segment(segment) || offset == 0) return;
  if (sd.mode != SYC_DATA_HEAP && sd.mode != SYC_DATA_LOADED) return;
  Segment& g = sd.seg[segment];
  auto it = g.blocks.find(offset);
  if (it == g.blocks.end()) return;
  int k = it->second;
  g.blocks.erase(it);
  --g.count;
  g.free_list[k].push_back(offset);
  int64_t size = int64_t(1) << k;
  if (size >= kDecommitSize) {
    size_t from = round_up(static_cast<size_t>(g.base - g.region) + static_cast<size_t>(offset), page_size());
    // Only the pages the block covers whole: madvise rounds its length up to
    // a page, which would zero the start of the next block.
    size_t to = (static_cast<size_t>(g.base - g.region) + static_cast<size_t>(offset + size)) / page_size() * page_size();
    if (to > from) madvise(g.region + from, to - from, MADV_DONTNEED);
  }
}

void SycStaticDataFreeInit() {
  if (sd.mode == SYC_DATA_CLOSED) return;
  SycMessage(MSG_TRACE, "Freeing init static datas\n");
  release_segment(SYC_DATA_INIT);
}

void SycStaticDataFreeExec() {
  if (sd.mode == SYC_DATA_CLOSED) return;
  SycMessage(MSG_TRACE, "Freeing exec static datas\n");
  release_segment(SYC_DATA_EXEC);
  release_segment(SYC_DATA_INIT);
  drop_all();
}

int SycStaticDataSave(const char* name) {
  if (sd.mode != SYC_DATA_GENERATE) {
    SycMessage(MSG_INTERVENTION,
               "Erreur interne, sauvegarde de base de donneesdemandee, mais non preparee, fichier %s, ligne %d\n",
               kPlace, __LINE__);
    return 0;
  }
  for (Segment& g : sd.seg) {
    for (SycStad* d = stad_at(g, g.chain); d; d = stad_at(g, d->next)) {
      if (d->state == SYC_STAD_OPEN || d->state == SYC_STAD_STREAM) {
        SycMessage(MSG_ATTENTION, "Fermeture du fichier %s\n", d->path);
        close_stad_file(d);
        d->state = SYC_STAD_UNLOADED;
        d->data = 0;
        d->references = 0;
      } else if (d->state == SYC_STAD_UNLOADED) {
        SycMessage(MSG_ATTENTION, "Donnees statiques %s non chargees.\n", d->path);
      } else if (d->state == SYC_STAD_FAILED) {
        SycMessage(MSG_INTERVENTION, "Les donnees statiques %s n'ont pas pu etre chargees.\n", d->path);
      }
    }
    put_le32(reinterpret_cast<unsigned char*>(g.base), static_cast<uint32_t>(g.chain));
  }
  std::string file = name && *name ? name : std::string(syc_msg.program) + ".dat";
  std::string temp = file + ".XXXXXX";
  int fd = mkstemp(temp.data());
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    if (fd >= 0) {
      close(fd);
      unlink(temp.c_str());
    }
    SycMessage(MSG_FATALE, "Impossible d'ouvrir en ecriture le fichier de donnees statiques %s\n", file.c_str());
    return 0;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  SycMessage(MSG_MESSAGE, "Sauvegarde des donnees statiques dans\t%s\n", file.c_str());
  auto fail = [&](const char* format) {
    SycMessage(MSG_FATALE, format, file.c_str());
    fclose(out);
    unlink(temp.c_str());
    return 0;
  };
  const Segment& g0 = sd.seg[0];
  const Segment& g1 = sd.seg[1];
  unsigned char header[16];
  put_le32(header, uint32_t(g0.used));
  put_le32(header + 4, uint32_t(g1.used));
  put_le32(header + 8, 16);
  put_le32(header + 12, 16 + uint32_t(g0.used));
  if (fwrite(header, 1, 16, out) != 16)
    return fail("Impossible d'ecrire dans le fichier de donnees statiques %s\n");
  const char* label[2] = {"d'execution     ", "d'initialisation"};
  long at = 16;
  for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
    const Segment& g = sd.seg[s];
    SycMessage(MSG_MESSAGE, "\tecriture des statiques %s:\toffset=%7ld, size=%7ld\n", label[s], at, long(g.used));
    if (fseek(out, at, SEEK_SET) != 0) return fail("erreur ou ecriture incomplete de %s\n");
    for (int32_t done = 0; done < g.used;) {
      size_t piece = static_cast<size_t>(std::min<int32_t>(4096, g.used - done));
      if (fwrite(g.base + done, 1, piece, out) != piece || fflush(out) != 0)
        return fail("erreur ou ecriture incomplete de %s\n");
      done += static_cast<int32_t>(piece);
    }
    at += g.used;
  }
  if (fwrite(kSignature, 1, 33, out) != 33) return fail("erreur ou ecriture incomplete de %s\n");
  // The table checks: each loaded descriptor's table, its size and checksum.
  std::vector<unsigned char> checks(8);
  memcpy(checks.data(), kTablesMagic, 4);
  uint32_t count = 0;
  for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
    const Segment& g = sd.seg[s];
    const auto* base = reinterpret_cast<const unsigned char*>(g.base);
    for (const TableExtent& t : sd.tables) {
      if (t.stad_segment != s) continue;
      const SycStad* d = stad_at(g, t.stad);
      if (d->state != SYC_STAD_LOADED) continue;
      unsigned char e[kTableEntry];
      put_le32(e, uint32_t(s));
      put_le32(e + 4, uint32_t(t.stad));
      put_le32(e + 8, uint32_t(t.segment));
      put_le32(e + 12, uint32_t(d->data));
      put_le32(e + 16, uint32_t(t.start));
      put_le32(e + 20, uint32_t(t.size));
      put_le64(e + 24, table_checksum(base + t.stad,
                                      reinterpret_cast<const unsigned char*>(sd.seg[t.segment].base) + t.start,
                                      uint32_t(t.size)));
      checks.insert(checks.end(), e, e + kTableEntry);
      ++count;
    }
  }
  put_le32(checks.data() + 4, count);
  unsigned char sum[8];
  put_le64(sum, checksum(0, checks.data() + 8, checks.size() - 8));
  checks.insert(checks.end(), sum, sum + 8);
  if (fwrite(checks.data(), 1, checks.size(), out) != checks.size() || fflush(out) != 0 || fsync(fd) != 0)
    return fail("erreur ou ecriture incomplete de %s\n");
  if (fclose(out) != 0 || rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    SycMessage(MSG_FATALE, "Impossible d'ecrire dans le fichier de donnees statiques %s\n", file.c_str());
    return 0;
  }
  return 1;
}

SycDataMode SycStaticDataMode() { return sd.mode; }

char* SycStaticDataBase(int segment) { return valid_segment(segment) ? sd.seg[segment].base : nullptr; }

void* SycStaticDataPtr(int segment, int32_t offset) {
  if (!valid_segment(segment) || offset == 0 || !sd.seg[segment].base) return nullptr;
  return sd.seg[segment].base + offset;
}

int32_t SycStaticDataOffset(int segment, const void* address) {
  if (!valid_segment(segment) || !address || !sd.seg[segment].base) return 0;
  return static_cast<int32_t>(static_cast<const char*>(address) - sd.seg[segment].base);
}

int SycStaticDataHas(int segment, int32_t offset, int32_t size) {
  if (!valid_segment(segment) || offset < 0 || size < 0 || sd.mode == SYC_DATA_CLOSED) return 0;
  const Segment& g = sd.seg[segment];
  int64_t end = int64_t(offset) + size;
  int32_t top = sd.mode == SYC_DATA_GENERATE ? g.used : g.heap_top;
  if (sd.mode == SYC_DATA_LOADED && end <= g.capacity) return 1;
  return offset >= (sd.mode == SYC_DATA_LOADED ? g.heap_start : 0) && end <= top;
}

int SycStaticDataHasRecord(int segment, int32_t offset, int32_t size) {
  return offset > 0 && offset % 4 == 0 && SycStaticDataHas(segment, offset, size);
}

const char* SycStaticDataText(int segment, int32_t offset) {
  if (offset == 0) return "";
  if (!SycStaticDataHas(segment, offset, 1)) return nullptr;
  const Segment& g = sd.seg[segment];
  int32_t top = sd.mode == SYC_DATA_LOADED && offset < g.capacity ? g.capacity
              : sd.mode == SYC_DATA_GENERATE                      ? g.used
                                                                  : g.heap_top;
  const char* p = g.base + offset;
  return memchr(p, 0, static_cast<size_t>(top - offset)) ? p : nullptr;
}

int32_t SycStaticDataUsed(int segment) {
  if (!valid_segment(segment) || sd.mode == SYC_DATA_CLOSED) return 0;
  const Segment& g = sd.seg[segment];
  return sd.mode == SYC_DATA_HEAP ? g.heap_top : g.used;
}

uint32_t SycStaticDataGeneration(int segment) {
  return valid_segment(segment) ? sd.seg[segment].generation : 0;
}

int SycStaticDataRefuse(const char* why) {
  SycMessage(MSG_FATALE, "Static data file %s refused: %s\n", sd.loaded_path.c_str(), why);
  return 0;
}

const char* SycStaticDataLoadedPath() {
  return sd.mode == SYC_DATA_LOADED ? sd.loaded_path.c_str() : nullptr;
}

const char* SycStaticDataLoadedFolder() {
  return sd.mode == SYC_DATA_LOADED ? sd.loaded_folder.c_str() : nullptr;
}

SycStad* SycGetStadIn(int segment, int access, const char* name, const std::vector<std::string>& folders) {
  if (!valid_segment(segment) || !name || sd.mode == SYC_DATA_CLOSED) return nullptr;
  Segment& g = sd.seg[segment];
  bool loaded = sd.mode == SYC_DATA_LOADED;
  std::string path, folder;
  if (access == SYC_STAD_AS_GIVEN) {
    path = name;
  } else if (!loaded) {
    if (!find_file_in(&path, &folder, name, folders)) return nullptr;
  } else {
    const char* p = name;
    while (*p == '/' || *p == '.' || *p == '\\') ++p;
    path = p;
  }
  for (SycStad* d = stad_at(g, g.chain); d; d = stad_at(g, d->next)) {
    if (d->access != access || !ends_at_boundary(d->path, path)) continue;
    if (!in_base(d) || d->state != SYC_STAD_UNLOADED) return d;
    // The base is read-only: a descriptor it holds unloaded is copied out.
    int32_t off = SycStaticDataMalloc(segment, sizeof(SycStad));
    if (!off) return nullptr;
    auto* copy = stad_at(g, off);
    memcpy(copy, d, sizeof *copy);
    copy->data = 0;
    copy->references = 0;
    copy->next = g.chain;
    g.chain = off;
    return copy;
  }
  if (loaded && access != SYC_STAD_AS_GIVEN && !find_file_in(&path, &folder, name, folders)) return nullptr;
  if (path.size() >= 258) {
    SycMessage(MSG_FATALE, "SycGetStad, fichier %s, ligne %d: \nnom de fichier trop long pour stockage en acces:\n(%s)\n",
               kPlace, __LINE__, path.c_str());
    return nullptr;
  }
  int32_t off = SycStaticDataCalloc(segment, 1, sizeof(SycStad));
  if (!off) return nullptr;
  SycStad* d = stad_at(g, off);
  memcpy(d->path, path.c_str(), path.size() + 1);
  d->access = access;
  d->state = SYC_STAD_UNLOADED;
  d->next = g.chain;
  g.chain = off;
  return d;
}

SycStad* SycGetStad(int segment, int access, const char* name, ...) {
  std::vector<std::string> folders;
  va_list ap;
  va_start(ap, name);
  while (const char* f = va_arg(ap, const char*)) folders.emplace_back(f);
  va_end(ap);
  return SycGetStadIn(segment, access, name, folders);
}

int SycLoadStad(SycStadReader reader, int segment, SycStad* stad, void* user) {
  if (!stad || stad->state == SYC_STAD_FAILED) {
    SycMessage(MSG_ATTENTION, "Acces denie pour le chargement de %s\n", stad ? stad->path : "");
    return 0;
  }
  if (in_base(stad) || sd.mode == SYC_DATA_CLOSED) {
    if (stad->state != SYC_STAD_UNLOADED) return 1;
    SycWhereId(nullptr, 0, 0, 0, kPlace, __LINE__);
    SycMessage(MSG_ATTENTION, "Chargements complementaires impossibles (demande pour %s)\n", stad->path);
    return 0;
  }
  if (stad->state != SYC_STAD_UNLOADED) {
    ++stad->references;
    return 1;
  }
  int result = 0;
  switch (stad->access) {
    case SYC_STAD_BINARY: {
      SycMessage(MSG_TRACE, "\tOuverture de\t\t%s\n", stad->path);
      int fd = open(stad->path, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        stad->state = SYC_STAD_OPEN;
        stad->data = fd;
        result = 1;
      }
      break;
    }
    case SYC_STAD_TEXT: {
      SycMessage(MSG_TRACE, "\tOuverture(f) de\t\t%s\n", stad->path);
      FILE* f = fopen(stad->path, "r");
      int32_t h = f ? handle_new(f) : 0;
      if (h) {
        stad->state = SYC_STAD_STREAM;
        stad->data = h;
        result = 1;
      } else if (f) {
        fclose(f);
      }
      break;
    }
    case SYC_STAD_SEARCH:
    case SYC_STAD_AS_GIVEN: {
      SycMessage(MSG_TRACE, "\tChargement de\t\t%s\n", stad->path);
      const int32_t before = valid_segment(segment) ? sd.seg[segment].used : 0;
      result = reader ? reader(segment, stad, user) : 0;
      // A base being generated notes what the reader allocated: the table saved with its checksum.
      if (result && sd.mode == SYC_DATA_GENERATE && valid_segment(segment) && stad->state == SYC_STAD_LOADED) {
        const char* p = reinterpret_cast<const char*>(stad);
        for (int s = 0; s < SYC_DATA_SEGMENTS; ++s) {
          const Segment& g = sd.seg[s];
          if (p > g.base && p + sizeof(SycStad) <= g.base + g.used)
            sd.tables.push_back({s, static_cast<int32_t>(p - g.base), segment, before, sd.seg[segment].used - before});
        }
      }
      break;
    }
    default:
      break;
  }
  if (!result) {
    SycMessage(MSG_ATTENTION, "Echec du chargement de %s\n", stad->path);
    stad->state = SYC_STAD_FAILED;
    stad->references = 0;
    stad->data = 0;
    return 0;
  }
  stad->references = 1;
  return result;
}

void SycStadEmptyUnloader(int, SycStad*, void*) {}

void SycUnloadStad(int really, SycStadUnloader unloader, int segment, SycStad* stad, void* user) {
  if (sd.mode == SYC_DATA_CLOSED || !stad || in_base(stad)) return;
  if (stad->state == SYC_STAD_UNLOADED || stad->state == SYC_STAD_FAILED) return;
  if (--stad->references > 0) return;
  stad->references = 0;
  if (!really) return;
  switch (stad->state) {
    case SYC_STAD_OPEN:
    case SYC_STAD_STREAM:
      SycMessage(MSG_TRACE, "\tFermeture de\t\t%s\n", stad->path);
      close_stad_file(stad);
      break;
    case SYC_STAD_LOADED:
      if (sd.mode == SYC_DATA_GENERATE) return;
      if (unloader != SycStadEmptyUnloader) SycMessage(MSG_TRACE, "\tDechargement de\t\t%s\n", stad->path);
      if (unloader)
        unloader(segment, stad, user);
      else
        SycStaticDataFree(segment, stad->data);
      break;
    default:
      return;
  }
  stad->state = SYC_STAD_UNLOADED;
  stad->data = 0;
}

FILE* SycStadStream(const SycStad* stad) {
  if (!stad || stad->state != SYC_STAD_STREAM) return nullptr;
  return static_cast<FILE*>(handle_get(stad->data));
}

int SycStadFd(const SycStad* stad) {
  return stad && stad->state == SYC_STAD_OPEN ? stad->data : -1;
}
