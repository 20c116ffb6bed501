// TBigBuffer: a growable byte queue. Bytes are appended behind those held
// and read from the front; the block grows only by what an append needs and
// never shrinks.
#pragma once
#include <cstdint>
#include <vector>

namespace lectorin {

class TBigBuffer {
 public:
  // A zero-filled block of capacity bytes.
  explicit TBigBuffer(uint32_t capacity);
  // Stores n bytes behind the held ones, growing the block to Held + n when
  // they do not fit. False for n = 0 or when the block cannot grow (nothing
  // changed then).
  bool Append(const void* data, uint32_t n);
  // Takes up to *n bytes from the front into data; *n becomes the number
  // taken. True when at least the asked count was held.
  bool Read(void* data, uint32_t* n);
  uint32_t FreeSpace() const { return Capacity - Held; }
  // Forgets the held bytes and the read total; the block stays.
  void Clear();

  uint32_t Capacity = 0;
  uint32_t Held = 0;
  uint64_t TotalRead = 0;  // bytes read since the last Clear

 private:
  std::vector<uint8_t> block_;
};

}  // namespace lectorin
