#include "server/sample_fifo.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint64_t kBytesPerMsWithoutFormat = 16;
constexpr uint64_t kSmallest = 4;  // what an item of no bytes still takes
constexpr uint8_t kSilence8 = 0x80;

bool eight_bit(const SampleFormat* format) {
  return format != nullptr && format->bits_per_sample == 8;
}

// The sample bytes an item holds: none for a silence or for a payload that
// was never read in.
const uint8_t* samples_of(const SycItem& item, size_t* bytes) {
  *bytes = item.length != 0 && item.data != 0 ? static_cast<size_t>(item_bytes(item)) : 0;
  return *bytes != 0 ? static_cast<const uint8_t*>(item_ptr(item)) : nullptr;
}

// Output byte k of the item: a 16-bit sample byte, or for 8-bit output the
// high byte of sample k minus 128; past the samples, silence.
uint8_t output_byte(const uint8_t* samples, size_t sample_bytes, bool eight, size_t k) {
  if (!eight) return k < sample_bytes ? samples[k] : 0;
  if (2 * k + 1 >= sample_bytes) return kSilence8;
  int16_t s;
  std::memcpy(&s, samples + 2 * k, 2);
  return static_cast<uint8_t>((s >> 8) - 128);
}
}  // namespace

SampleFifo::SampleFifo(const SycItem* first, size_t capacity, const SampleFormat* format)
    : format_(format) {
  if (capacity != 0) Grow(capacity);
  if (first != nullptr) Push(*first, false);
}

SampleFifo::~SampleFifo() { Release(); }

void SampleFifo::Release() {
  std::free(ring_);
  std::free(pop_);
  ring_ = pop_ = nullptr;
  capacity_ = count_ = read_ = write_ = 0;
}

uint64_t SampleFifo::ItemBytes(const SycItem& item) const {
  uint64_t n;
  if (item.length != 0) {
    n = static_cast<uint64_t>(item_bytes(item));
    if (eight_bit(format_)) n /= 2;
  } else if (format_ == nullptr) {
    n = item_value(item) * kBytesPerMsWithoutFormat;
  } else {
    uint64_t rate = format_->bytes_per_second > 0 ? static_cast<uint64_t>(format_->bytes_per_second) : 0;
    n = item_value(item) * rate / 1000;
    if (format_->block_size > 0) n += n % static_cast<uint64_t>(format_->block_size);
  }
  return n != 0 ? n : kSmallest;
}

bool SampleFifo::Grow(size_t capacity) {
  uint8_t* ring = static_cast<uint8_t*>(std::malloc(capacity));
  uint8_t* pop = static_cast<uint8_t*>(std::malloc(capacity));
  if (ring == nullptr || pop == nullptr) {
    std::free(ring);
    std::free(pop);
    return false;
  }
  // The held bytes go to the start of the new ring, in order.
  CopyOut(ring, count_);
  std::free(ring_);
  std::free(pop_);
  ring_ = ring;
  pop_ = pop;
  capacity_ = capacity;
  read_ = 0;
  write_ = count_ % capacity_;
  return true;
}

size_t SampleFifo::Push(const SycItem& item, bool grow) {
  uint64_t need = ItemBytes(item);
  if (capacity_ - count_ < need) {
    if (need <= capacity_ / 2 && !grow) return 0;
    if (need > SIZE_MAX / 2 - count_) return 0;
    // Asked to grow, it at least doubles: a FIFO filled by small pushes is
    // copied a few times, not at every push. A single large item makes room
    // for itself only.
    size_t want = count_ + static_cast<size_t>(need);
    if (grow) want = std::max(want, 2 * capacity_);
    if (!Grow(want)) return 0;
  }
  size_t n = static_cast<size_t>(need);
  Write(item, n);
  write_ = (write_ + n) % capacity_;
  count_ += n;
  total_ += n;
  return n;
}

void SampleFifo::Write(const SycItem& item, size_t bytes) {
  if (capacity_ == 0) return;
  bytes = std::min(bytes, capacity_);
  size_t sample_bytes;
  const uint8_t* samples = samples_of(item, &sample_bytes);
  bool eight = eight_bit(format_);
  size_t first = std::min(bytes, capacity_ - write_);
  if (!eight && sample_bytes >= bytes) {
    std::memcpy(ring_ + write_, samples, first);
    std::memcpy(ring_, samples + first, bytes - first);
    return;
  }
  for (size_t k = 0; k < bytes; ++k) {
    size_t at = k < first ? write_ + k : k - first;
    ring_[at] = output_byte(samples, sample_bytes, eight, k);
  }
}

void SampleFifo::CopyOut(uint8_t* to, size_t n) const {
  if (n == 0) return;
  size_t first = std::min(n, capacity_ - read_);
  std::memcpy(to, ring_ + read_, first);
  std::memcpy(to + first, ring_, n - first);
}

size_t SampleFifo::Peek(size_t n, const uint8_t** pointer, size_t minimum) {
  if (count_ < minimum) return 0;
  n = std::min(n, count_);
  if (n == 0) return 0;
  if (read_ + n > capacity_) {
    CopyOut(pop_, n);
    *pointer = pop_;
  } else {
    *pointer = ring_ + read_;
  }
  return n;
}

void SampleFifo::Consume(size_t n) {
  n = std::min(n, count_);
  if (n == 0) return;
  read_ = (read_ + n) % capacity_;
  count_ -= n;
  if (count_ == 0) read_ = write_ = 0;
}

size_t SampleFifo::Pop(void* destination, size_t n, const uint8_t** pointer, size_t minimum) {
  if (count_ < minimum) return 0;
  n = std::min(n, count_);
  if (n == 0) return 0;
  if (destination != nullptr) {
    CopyOut(static_cast<uint8_t*>(destination), n);
  } else if (pointer != nullptr) {
    Peek(n, pointer, 0);
  }
  Consume(n);
  return n;
}
