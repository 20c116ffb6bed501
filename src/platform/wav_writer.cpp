/*
 * Writes a PCM WAV file in the order open, begin, writes, close. The header goes out before the
 * data length is known, and close writes it again with the real sizes when the output can seek.
 * The first failure sticks in the writer, and later writes are skipped.
 */
#include "platform/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

constexpr size_t kHeaderBytes = 44;
// The RIFF size field (36 + data) must fit 32 bits.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36;

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Keeps the outcome of a write: 0, or -1 with the first failure's errno kept.
int note(WavWriter* w, bool written) {
  // errno is read right after the failed call; once ok is false, later calls cannot replace it.
  if (!written && w->ok) w->failure = errno;
  w->ok = w->ok && written;
  return w->ok ? 0 : -1;
}

}  // namespace

void wav_header(uint8_t h[44], const AudioFormat& f, uint64_t data_bytes) {
  const uint32_t block = f.channels * (f.bits / 8);
  const bool fits = data_bytes <= kMaxData;
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, fits ? uint32_t(36 + data_bytes) : 0xFFFFFFFFu);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, f.channels);
  put32(h + 24, f.rate);
  put32(h + 28, f.rate * block);
  put16(h + 32, block);
  put16(h + 34, f.bits);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, fits ? uint32_t(data_bytes) : 0xFFFFFFFFu);
}

int wav_writer_open(WavWriter* w, const std::string& name, std::string* error) {
  *w = WavWriter{};
  return out_open(&w->out, name, error);
}

int wav_writer_begin(WavWriter* w, const AudioFormat& format) {
  w->format = format;
  w->begun = true;
  uint8_t h[kHeaderBytes];
  // The oversized length sets both size fields to 0xFFFFFFFF, which remain on an output that
  // cannot seek.
  wav_header(h, format, ~0ull);
  return note(w, w->ok && out_write(&w->out, h, sizeof h) == 0);
}

int wav_writer_write(WavWriter* w, const void* bytes, size_t n) {
  if (note(w, w->ok && out_write(&w->out, bytes, n) == 0) != 0) return -1;
  w->data_bytes += n;
  return 0;
}

int wav_writer_close(WavWriter* w, bool keep, std::string* error) {
  if (w->begun && w->ok && w->out.seekable) {
    uint8_t h[kHeaderBytes];
    wav_header(h, w->format, w->data_bytes);
    note(w, out_write_at(&w->out, h, sizeof h, 0) == 0);
  }
  // Taken after the header rewrite, which can fail too.
  const bool failed = !w->ok;
  if (failed && keep && error != nullptr) *error = "cannot write " + w->out.name + ": " + std::strerror(w->failure);
  // After a failure the output is closed as not kept, with a null error so the message above
  // survives. With keep false the result is 0 even then.
  if (out_close(&w->out, keep && !failed, failed ? nullptr : error) != 0 || failed) return keep ? -1 : 0;
  return 0;
}

}  // namespace plat
