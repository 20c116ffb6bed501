/*
 * Applies a list of small changes to the bytes of a saved base. The table checks are cut off
 * first; then each change is read from the input, the descriptor chains are walked to pick a
 * target, and one word, byte or the file length is altered. The walk starts again for each change,
 * because an earlier one may have relinked a chain or shortened the file. The caller's base is
 * left as it was, since the work is done on a copy.
 */
#include "base_damage.h"

#include <cstring>
#include <vector>

#include "kernel/static_data.h"

namespace testsup {
namespace {

// A word past the end reads as 0, which descriptors() takes for the end of a chain.
uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(std::string& b, size_t at, uint32_t v) {
  if (at + 4 <= b.size()) memcpy(b.data() + at, &v, 4);
}

struct Place {
  size_t stad;     // file position of the descriptor
  size_t segment;  // file position of its segment
};

// The descriptors of both chains as far as they stay inside the file.
std::vector<Place> descriptors(const std::string& b) {
  std::vector<Place> found;
  for (int s = 0; s < 2; ++s) {
    // The header words at bytes 8 and 12 give the file positions of the two segments.
    const size_t seg = get32(b, 8 + 4 * size_t(s));
    // Offsets count from the segment's start. The step limit ends a chain that damage to a next
    // field has turned into a loop.
    for (uint32_t at = get32(b, seg), steps = 0; at != 0 && steps < 4096; ++steps) {
      const size_t pos = seg + at;
      if (pos + sizeof(SycStad) > b.size() || at % 4) break;
      found.push_back({pos, seg});
      at = get32(b, pos + offsetof(SycStad, next));
    }
  }
  return found;
}

bool ends_with(const char* path, size_t room, const std::string& name) {
  // A damaged path may have no terminator, so the length is bounded by the field.
  const size_t n = strnlen(path, room);
  return !name.empty() && n >= name.size() && memcmp(path + n - name.size(), name.data(), name.size()) == 0;
}

}  // namespace

std::string base_without_checks(const std::string& base) {
  if (base.size() < 16) return base;
  uint32_t h[4];
  std::memcpy(h, base.data(), 16);
  // Added in 64 bits so that large header words cannot wrap: h[3] = 1000 and h[1] = 200 keep 1233
  // bytes. A base no longer than that is returned whole.
  const uint64_t end = uint64_t(h[3]) + h[1] + 33;  // the second segment, then the signature
  return end < base.size() ? base.substr(0, size_t(end)) : base;
}

std::string damage_base(const std::string& base, const uint8_t* in, size_t size) {
  std::string b = base_without_checks(base);
  // Fewer than 8 bytes left over at the end are ignored, while a name may run to the end of the
  // input without its zero.
  for (size_t at = 0; at + 8 <= size;) {
    const uint8_t selector = in[at], kind = in[at + 1] % 10;
    const uint16_t arg = uint16_t(in[at + 2] | in[at + 3] << 8);
    uint32_t value;
    memcpy(&value, in + at + 4, 4);
    at += 8;
    std::string name;
    while (at < size && in[at]) name += char(in[at++]);
    ++at;
    const std::vector<Place> all = descriptors(b);
    // Handled before the search, as a header word needs no descriptor.
    if (kind == 8) {
      put32(b, 4 * (arg % 4), value);
      continue;
    }
    if (all.empty()) continue;
    Place p = all[selector % all.size()];
    for (const Place& q : all)
      if (ends_with(b.data() + q.stad, sizeof(SycStad::path), name)) {
        p = q;
        break;
      }
    const size_t table = p.segment + int32_t(get32(b, p.stad + offsetof(SycStad, data)));
    switch (kind) {
      case 0: {  // counted from the path's end, where the name is matched
        const size_t n = strnlen(b.data() + p.stad, sizeof(SycStad::path));
        if (n) b[p.stad + n - 1 - arg % n] = char(value);
        break;
      }
      case 1:
        put32(b, p.stad + offsetof(SycStad, access), value);
        break;
      case 2:
        put32(b, p.stad + offsetof(SycStad, state), value);
        break;
      case 3:
        // The sum wraps at 32 bits, so a value of 0xFFFFFFFC moves the data back by 4.
        put32(b, p.stad + offsetof(SycStad, data), get32(b, p.stad + offsetof(SycStad, data)) + value);
        break;
      case 4:
        put32(b, p.stad + offsetof(SycStad, next), get32(b, p.stad + offsetof(SycStad, next)) + value);
        break;
      case 5:
        put32(b, table + 4 * size_t(arg), value);
        break;
      case 6:
        if (table + arg < b.size()) b[table + arg] = char(value);
        break;
      case 7:
        put32(b, table + 4 * size_t(arg), get32(b, table + 4 * size_t(arg)) + value);
        break;
      default:
        // Only kind 9 gets here, and the file is only ever shortened.
        if (table + 4 * size_t(arg) < b.size()) b.resize(table + 4 * size_t(arg));
        break;
    }
  }
  return b;
}

}  // namespace testsup
