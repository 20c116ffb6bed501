// A PCM WAV file written to an output of out_file.h as its samples come:
// the 44-byte header first, its sizes at the maximum (0xFFFFFFFF, as
// streaming writers mark a length not known yet), then the samples. At the
// end the true sizes replace them where the output can seek back (a file,
// standard output on a file) and they fit 32 bits; a pipe, device or FIFO
// keeps the maximum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio_sink.h"
#include "platform/out_file.h"

namespace plat {

struct WavWriter {
  OutFile out;
  AudioFormat format{};
  uint64_t data_bytes = 0;  // sample bytes written
  bool begun = false;       // the header was written
  bool ok = true;           // every write so far succeeded
  int failure = 0;          // errno of the write that failed
};

// The 44-byte header of data_bytes of samples in format; data_bytes past
// what the 32-bit sizes count gives the maximum in both.
void wav_header(uint8_t header[44], const AudioFormat& format, uint64_t data_bytes);

// Opens name (out_open's rules). 0, or -1 with *error.
int wav_writer_open(WavWriter* w, const std::string& name, std::string* error);
// Writes the header of format (once, before the first samples). 0 or -1.
int wav_writer_begin(WavWriter* w, const AudioFormat& format);
// Appends n bytes of samples. 0 or -1 (w->ok false from then on).
int wav_writer_write(WavWriter* w, const void* bytes, size_t n);
// Ends the file: the true sizes, then out_close. A run is kept only when
// keep and every write succeeded. 0, or -1 with *error when it was not kept
// for a failed write or close.
int wav_writer_close(WavWriter* w, bool keep, std::string* error);

}  // namespace plat
