// WAV files of the audio destination's file outputs. A file is written as
//   "RIFF" size "WAVE" "fmt " (18 + n) format "fact" 4 count "data" size audio
// (little-endian, n = the format's extra size, no chunk padding), the sizes
// left 0 until CloseWaveFile writes them. File handles are descriptors;
// kNoFile marks none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wave_format.h"

namespace lectorin {

constexpr int kNoFile = -1;

// What the writer knows of one open WAV file.
struct WavWriterState {
  char riff_id[4] = {0, 0, 0, 0};
  uint32_t riff_size = 0;
  char form_type[4] = {0, 0, 0, 0};
  uint32_t data_start = 0;  // file offset of the first audio byte
  uint32_t fact_count = 0;  // the fact chunk's sample count
  uint32_t fact_pos = 0;    // file offset of that count; 0 when the file has none
};

// Splits name at its last '/' or '\' into folder and file; a missing folder
// is the current one, a folder that does not exist is created. *name becomes
// folder + '/' + file. False (name unchanged) without a file part or when
// the folder cannot be made.
bool ResolveWaveFileName(std::string* name);

// Creates name anew (replacing a file there) and writes the header for
// format, which is followed in memory by its cbSize extra bytes; records the
// data start. False with *file = kNoFile when the file cannot be created or a
// write fails (the file is closed then).
bool CreateWaveFile(const std::string& name, int* file, const plat::WAVEFORMATEX* format,
                    WavWriterState* state);

// Opens an existing WAV file for reading and reads its header: "RIFF" size
// "WAVE", a "fmt " chunk (its bytes into *format), an optional 4-byte "fact"
// chunk, then a "data" chunk of non-zero size, whose first byte becomes the
// data start. False (file closed, *format emptied) for a file shorter than
// 42 bytes, another layout, or a format chunk beyond the file's end.
bool ReadWaveHeader(const std::string& name, int* file, std::vector<uint8_t>* format, WavWriterState* state);

// Appends to name when its header reads and its format equals format (18 +
// cbSize bytes; a format chunk shorter than 18 bytes counts as zero-filled):
// the file is opened for reading and writing at its end. Otherwise the file
// is made anew with CreateWaveFile. True when a file is open.
bool OpenWaveAppend(const std::string& name, int* file, plat::WAVEFORMATEX* format, WavWriterState* state);

// Writes the RIFF size (length - 8) and the data size (length - data start)
// when the file holds audio; with fact_align non-zero, also the fact count
// (data size / fact_align) where the file has one. Closes the file in every
// case (*file = kNoFile); true when the sizes were written.
bool CloseWaveFile(int* file, WavWriterState* state, uint16_t fact_align = 0);

// Writes all n bytes at the file's position; false on a failed write.
bool WriteWaveData(int file, const void* data, size_t n);

}  // namespace lectorin
