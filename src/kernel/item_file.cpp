/*
 * Turns items into file records and writes them to a descriptor, in this machine's byte order or
 * big-endian. item_file_write builds the header, converts a copy of the item through item_unswap
 * when the file is big-endian, and passes the bytes to item_file_bytes, which goes on after short
 * or interrupted writes. item_file_record lays out the same record in memory instead, with the
 * size that item_file_size gives.
 */
#include "kernel/item_file.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "kernel/standard.h"

int item_file_bytes(int fd, const void* bytes, int n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w == 0 ? 0 : -1;
    p += w;
    n -= static_cast<int>(w);
  }
  return 1;
}

namespace {
// Phoneme payloads: the segment count decides what follows, so it is read
// before it is converted.
int unswap_pho(uint8_t* p, int bytes) {
  if (bytes < 2) return 0;
  int16_t n;
  memcpy(&n, p, 2);
  // n is still in this machine's order here. A count that is negative, too large or too long for
  // the payload is refused before a byte is changed.
  if (n != 0 && (n < 0 || n > MAX_SEGMENT || pho_length(n) > bytes)) return 0;
  bswap16_n(p, 1);
  if (n == 0) return 1;
  bswap16_n(p + 4, 2);
  // Segment i starts at offset 8 + 4 * i and only its second half is swapped: for i = 2, bytes 18
  // and 19 trade places.
  for (int i = 0; i < n; ++i) bswap16_n(p + 8 + 4 * i + 2, 1);
  return 1;
}
}  // namespace

int item_unswap(SycItem& item) {
  if ((item.type == SYC_PHO || item.type == SYC_PHO_PROSO) && item.length != 0) {
    if (item.data == 0) return 1;
    return unswap_pho(static_cast<uint8_t*>(item_ptr(item)), item_bytes(item));
  }
  // Every other conversion reverses itself.
  return item_swap(item);
}

int item_file_mark(int fd, int big_endian) {
  const uint8_t mark[8] = {0x01, 0x01, 0, 0, static_cast<uint8_t>(big_endian ? 0 : 1), 0, 0, 0};
  if (item_file_bytes(fd, mark, 8) == 1) return 1;
  if (errno == 0) errno = EIO;
  return 0;
}

int item_file_size(const SycItem& item) {
  const int length = item_bytes(item);
  return length == 0 ? 8 : 4 + length;
}

int item_file_record(const SycItem& item, uint8_t* out) {
  const uint16_t type = item.type;
  const int16_t length = static_cast<int16_t>(item_bytes(item));
  memcpy(out, &type, 2);
  memcpy(out + 2, &length, 2);
  if (length == 0) {
    const uint32_t value = item_value(item);
    memcpy(out + 4, &value, 4);
    return 8;
  }
  memcpy(out + 4, item_ptr(item), length);
  return 4 + length;
}

int item_file_write(int fd, const SycItem& item, int big_endian) {
  uint8_t head[8];
  uint16_t type = item.type;
  int16_t length = static_cast<int16_t>(item_bytes(item));
  SycItem copy = item;
  void* block = nullptr;
  if (length == 0) {
    if (big_endian) item_unswap(copy);
  } else if (big_endian) {
    // The conversion works on a private copy, so the caller's payload keeps its order.
    block = malloc(length);
    if (block == nullptr) return -1;
    memcpy(block, item_ptr(item), length);
    copy.data = reinterpret_cast<uintptr_t>(block);
    if (!item_unswap(copy)) {
      free(block);
      errno = EINVAL;
      return -1;
    }
  }
  // length keeps this machine's order because it still counts the bytes to write below.
  int16_t out_length = length;
  if (big_endian) {
    bswap16_n(&type, 1);
    bswap16_n(&out_length, 1);
  }
  memcpy(head, &type, 2);
  memcpy(head + 2, &out_length, 2);
  int result;
  errno = 0;
  if (length == 0) {
    uint32_t value = item_value(copy);
    memcpy(head + 4, &value, 4);
    result = item_file_bytes(fd, head, 8) == 1 ? 8 : -1;
  } else {
    result = item_file_bytes(fd, head, 4) == 1 &&
                     item_file_bytes(fd, item_ptr(copy), length) == 1
                 ? 4 + length : -1;
  }
  if (result < 0 && errno == 0) errno = EIO;
  free(block);
  return result;
}
