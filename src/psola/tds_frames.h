// Frame decoder of the transform-coded voices: each 32-byte frame carries,
// Huffman coded, one RMS index per band and vector-quantised coefficient
// magnitudes with their signs; a per-frame category string picks each band's
// quantiser, and bands of categories 5 to 7 get noise where a magnitude is
// 0. An inverse modulated lapped transform (N = 512) turns the 256
// coefficients of a frame into 256 samples, overlapped with the frame before.
#pragma once
#include <cstdint>
#include <vector>
#include "psola/tds_decomp.h"

// Transform tables, overlap state and noise generator: one for the process.
// Tables are 32-bit floats computed in double precision.
struct TdsFrameState {
  int32_t n = 0;                         // transform length the tables were built for
  std::vector<float> w;                  // window, N / 2 entries
  std::vector<float> c1, s1, c2, s2, a, b;  // FFT factors, rotations: N / 4 entries
  std::vector<float> z;                  // overlap carried to the next frame
  uint32_t noise = 0;                    // noise generator state
};
extern TdsFrameState tds_frames;

// Builds the tables for transform length n (a multiple of 8) and clears the overlap.
void build_transform_tables(int n);
// Puts the noise generator back to its start state.
void tds_noise_reset();
// One noise draw: +1.0 when bit 30 of the new state is set, else -1.0.
double noise_sign();
// Rounds half away from zero and saturates to a 16-bit sample; NaN gives 0.
int16_t saturate_sample(double y);
// The d places of e in base v, most significant first, into out[0..d).
void split_base(int64_t e, int d, int v, int32_t* out);
// The 8 bits of a byte, most significant first, into out[0..8).
void byte_bits(uint8_t byte, int16_t* out);
// In place radix-2 complex FFT of m points (m = N / 4) with the built factors;
// dir +1 uses exp(-i 2 pi k / m).
void fft(float* re, float* im, int m, int dir);
// N / 2 coefficients to N / 2 samples, through and into the overlap state:
// 1, or 0 when a sample before rounding was not finite.
int imlt_frame(const double* x, int16_t* out, int n);
// The same before rounding and saturation.
void imlt_frame_raw(const double* x, float* out, int n);
// The N / 2 functions of N samples the inverse gives for unit coefficient
// vectors (function k at basis[k * N]); rebuilds the tables, so the overlap
// is cleared. Analysis through them, X_k = <x, b_k> / (2 N), is what the
// decoder inverts exactly.
void imlt_basis(int n, std::vector<double>* basis);

// Steps of one frame, on the set's buffers: RMS indices from the bit entries
// (an undecodable symbol counts as difference 0), magnitudes and signs by
// the categories, then the coefficients.
void rms_decode(DecompSet* set, int* position);
void mlt_decode(DecompSet* set, const uint8_t* categories, int* position);
void mlt_dequantise(DecompSet* set, const uint8_t* categories);

// Decodes frames first, first + 1, ... (count of them) of the unit whose
// `size` compressed bytes begin at `frames`, delivering N / 2 samples per
// frame while at least N / 2 of the `wanted` are still missing. A frame past
// the bytes or the category table gives silence. Samples delivered, or -1
// when a frame's coefficients or samples are not finite numbers (damaged
// decompression data): nothing of that frame is delivered.
int decode_frames(DecompSet* set, const uint8_t* frames, int64_t size, int16_t* out, int count, int wanted,
                  int32_t first);
