/*
 * Keeps a queue of bytes in one block: Append adds at the end and grows the block when needed,
 * while Read takes from the front and moves the rest down, so unread bytes start at offset 0.
 */
#include "lectorin/big_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lectorin {

TBigBuffer::TBigBuffer(uint32_t capacity) : Capacity(capacity), block_(capacity, 0) {}

bool TBigBuffer::Append(const void* data, uint32_t n) {
  if (n == 0) return false;
  if (FreeSpace() < n) {
    uint64_t size = static_cast<uint64_t>(Held) + n;
    if (size > UINT32_MAX) return false;
    try {
      // The larger block is filled before the swap, so a failed allocation leaves the held bytes
      // untouched.
      std::vector<uint8_t> grown(static_cast<size_t>(size), 0);
      std::memcpy(grown.data(), block_.data(), Held);
      block_.swap(grown);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Capacity = static_cast<uint32_t>(size);
  }
  std::memcpy(block_.data() + Held, data, n);
  Held += n;
  return true;
}

bool TBigBuffer::Read(void* data, uint32_t* n) {
  if (Held == 0) {
    *n = 0;
    return false;
  }
  uint32_t asked = *n;
  uint32_t taken = std::min(asked, Held);
  std::memcpy(data, block_.data(), taken);
  std::memmove(block_.data(), block_.data() + taken, Held - taken);
  Held -= taken;
  TotalRead += taken;
  *n = taken;
  // False also means a short read, whose bytes were still delivered.
  return taken == asked;
}

void TBigBuffer::Clear() {
  Held = 0;
  TotalRead = 0;
}

}  // namespace lectorin
