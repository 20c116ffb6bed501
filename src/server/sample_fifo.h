// The sample FIFO: the byte ring that holds output audio between the waveout
// task and the sends of the audio output. It turns signal and silence items
// into bytes of the output format, grows on request, and hands bytes out by
// copying them or by pointing into its own storage.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/item.h"

// Output format, owned by the audio output and read by the FIFO at every use.
struct SampleFormat {
  int block_size;        // bytes of one sample frame
  int bits_per_sample;   // 8 or 16
  int bytes_per_second;
};

class SampleFifo {
 public:
  // Allocates both buffers with capacity bytes (none on failure: capacity 0)
  // and pushes first when given. format may be null (silences then take 16
  // bytes a millisecond and signals are written as 16-bit samples).
  SampleFifo(const SycItem* first, size_t capacity, const SampleFormat* format);
  ~SampleFifo();
  SampleFifo(const SampleFifo&) = delete;
  SampleFifo& operator=(const SampleFifo&) = delete;

  // Frees both buffers; the FIFO is then empty with capacity 0.
  void Release();

  bool IsEmpty() const { return count_ == 0; }
  size_t Count() const { return count_; }
  size_t Capacity() const { return capacity_; }
  // Bytes pushed since creation.
  uint64_t Total() const { return total_; }
  // True when the capacity is 0 or less than half of it is held.
  bool BelowHalf() const { return capacity_ == 0 || count_ < capacity_ / 2; }

  // Bytes the item takes in the output format: a signal (length not 0) its
  // payload bytes, halved for 8-bit output; a silence (length 0) its value in
  // ms at the output rate, rounded by the block; never 0 (0 becomes 4).
  uint64_t ItemBytes(const SycItem& item) const;

  // Appends the item's bytes; when they do not fit, grows (to the larger of
  // count + need and twice the capacity with grow on, to count + need for an
  // item that needs more than half the capacity with grow off). Answers
  // the bytes taken, 0 when refused (then nothing changed).
  size_t Push(const SycItem& item, bool grow);

  // Takes at most n bytes, nothing when fewer than minimum are held. They are
  // copied to destination when given; otherwise *pointer gets their address:
  // into the ring itself, or into the pop buffer when they wrap (valid until
  // the next push or pop). With neither the bytes are dropped. Answers the
  // bytes taken.
  size_t Pop(void* destination, size_t n, const uint8_t** pointer, size_t minimum);

  // Points *pointer at up to n held bytes without taking them (as Pop does,
  // valid until the next push, pop, peek or consume); nothing when fewer than
  // minimum are held. Answers the bytes shown.
  size_t Peek(size_t n, const uint8_t** pointer, size_t minimum);
  // Takes the first n held bytes (at most all of them) and drops them.
  void Consume(size_t n);

  // Writes bytes bytes of the item at the write position (wrapping at the
  // capacity): 16-bit samples as they are or zero bytes for a silence; for
  // 8-bit output each sample's high byte minus 128, or 0x80 for a silence.
  // Positions and counts are not moved.
  void Write(const SycItem& item, size_t bytes);

 private:
  bool Grow(size_t capacity);
  void CopyOut(uint8_t* to, size_t n) const;

  size_t capacity_ = 0;
  size_t count_ = 0;
  size_t write_ = 0;
  size_t read_ = 0;
  uint64_t total_ = 0;
  uint8_t* ring_ = nullptr;
  uint8_t* pop_ = nullptr;  // linear copy of a pop that wraps
  const SampleFormat* format_;
};
