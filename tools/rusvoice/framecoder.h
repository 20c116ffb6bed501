// Transform coding of a voice's regions into 32-byte frames (signal coding
// 80): 256 coefficients per 256 samples through the decoder's own lapped
// transform basis, 16 bands of 16 coefficients, one RMS index per band and
// vector-quantised magnitudes with signs, Huffman coded in 256 bits a frame.
// The quantisers, code tables and noise levels are trained on the voice
// itself and written as its decompression set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int CODER_BANDS = 16;
constexpr int CODER_PER_BAND = 16;
constexpr int CODER_COEFS = CODER_BANDS * CODER_PER_BAND;  // K = 256
constexpr int CODER_BLOCK = 256;                           // samples a frame adds (N / 2)
constexpr int CODER_FRAME_BYTES = 32;
constexpr int CODER_CATEGORIES = 8;                        // 0 finest .. 7 noise only
constexpr int CODER_RMS_LEVELS = 32;
// Band RMS levels -27 to 66 dB, 3 dB apart: the voices' loudest bands reach
// 65 dB, and noise at level 0 stays below one step of a sample.
constexpr double CODER_RMS_LOW_DB = -27.0;
constexpr double CODER_RMS_STEP_DB = 3.0;

// A (value, length) code per symbol; length 0: the symbol is unused.
struct HuffCode {
  std::vector<int64_t> value;
  std::vector<int32_t> length;
};

// The shape of a category's quantiser: V levels, vectors of D magnitudes.
struct CategoryShape {
  int levels, dimension;
};
extern const CategoryShape kCategoryShapes[CODER_CATEGORIES - 1];

// What the trained coder holds, enough to write the decompression set.
struct CoderTables {
  std::vector<double> levels[CODER_CATEGORIES - 1];      // of |X| / r; levels[c][0] = 0
  std::vector<double> thresholds[CODER_CATEGORIES - 1];  // V - 1 decision thresholds
  double noise[CODER_CATEGORIES] = {};                   // noise[c], categories 5 to 7
  HuffCode mlt[CODER_CATEGORIES - 1];                    // symbol e of V^D
  HuffCode rms[CODER_BANDS];                             // band 0: index; others: difference + 31
};

// A coded voice: the frames of every region end to end, the category string
// of each frame (B / 2 bytes), and the first frame and frame count of each region.
struct CodedVoice {
  CoderTables tables;
  std::vector<uint8_t> frames;
  std::vector<uint8_t> categories;
  std::vector<int32_t> first, count;
};

// Complete prefix code over the symbols of `counts` (count 0: unused),
// canonical, at least two symbols (a second is added when one is used).
HuffCode huffman_code(const std::vector<int64_t>& counts);

// Lloyd-Max quantiser of `levels` levels over a histogram of |X| / r (bins
// of width `bin`), level 0 held at 0: levels and the V - 1 thresholds between them.
void lloyd_max(const std::vector<double>& histogram, double bin, int levels, std::vector<double>* level,
               std::vector<double>* threshold);

// Frames a region of `size` samples takes: one priming block, then blocks
// up to the last sample and the frame that completes it.
int region_frames(int64_t size);

// Codes the regions (16-bit samples each): each region starts on a frame with
// one priming block of silence, so its sample i is decoded sample 256 + i.
// Deterministic. Returns 1, or 0 with err set.
int code_regions(const std::vector<const std::vector<int16_t>*>& regions, CodedVoice* out, std::string* err);

// Writes the decompression descriptor "<base>.dcp" and its nine files
// "<base>.qml" (QMLT), ".qnf", ".qrm" (QRms), ".hml", ".hrm" (Huffman MLT,
// RMS), ".qv1", ".qv2" (QVec), ".noi" (noise), ".seq" (sequences) into dir,
// for the sampling rate (16000 or 8000). Returns 1 or 0.
int write_decompression_set(const std::string& dir, const std::string& base, int rate, const CodedVoice& v);
