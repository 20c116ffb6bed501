/*
 * Decodes 32-byte frames into 16-bit samples, 256 for each frame. decode_frames unpacks the bits,
 * then rms_decode and mlt_decode read them one after the other through a shared position,
 * mlt_dequantise makes coefficients of the result, and imlt_frame transforms them and adds the
 * overlap of the frame before. The tables, the overlap and the noise generator live in the global
 * tds_frames, so build_transform_tables must come first, frames must be decoded in order, and two
 * signals cannot be interleaved.
 */
#include "psola/tds_frames.h"
#include <cfloat>
#include <cmath>
#include <cstring>

TdsFrameState tds_frames;

namespace {
// pi as a 32-bit float, the value the tables are defined with.
const double kPi = double(3.1415927f);
const double kSqrt2 = std::sqrt(2.0);
}  // namespace

// For n = 512 the window w has 256 entries and the other tables 128. c1 and s1 hold the FFT's
// roots of unity, c2 and s2 the rotation after it, a and b the one before it. The overlap z is set
// to zero, so the next frame starts a new signal.
void build_transform_tables(int n) {
  TdsFrameState& t = tds_frames;
  const int h = n / 2, m = n / 4;
  t.n = n;
  t.w.assign(size_t(h), 0.0f);
  for (int i = 0; i < h; ++i) t.w[size_t(i)] = float(kSqrt2 * std::sin(kPi * (i + 0.5) / n));
  for (auto* v : {&t.c1, &t.s1, &t.c2, &t.s2, &t.a, &t.b, &t.z}) v->assign(size_t(m), 0.0f);
  for (int k = 0; k < m; ++k) {
    t.c1[size_t(k)] = float(std::cos(8.0 * kPi * k / n));
    t.s1[size_t(k)] = float(std::sin(8.0 * kPi * k / n));
    t.c2[size_t(k)] = float(std::cos(2.0 * kPi * k / n));
    t.s2[size_t(k)] = float(std::sin(2.0 * kPi * k / n));
    const double tk = kPi * (4.0 * k + 1.0) / (2.0 * n);
    const double plus = kSqrt2 * (std::sin(tk) + std::cos(tk)), minus = kSqrt2 * (std::sin(tk) - std::cos(tk));
    t.a[size_t(k)] = float(k % 2 == 0 ? -plus : plus);
    t.b[size_t(k)] = float(k % 2 == 0 ? minus : -minus);
  }
}

void tds_noise_reset() { tds_frames.noise = 0; }

double noise_sign() {
  // Unsigned arithmetic wraps modulo 2^32, as the generator needs. After a reset the first state
  // is 12345, whose bit 30 is clear, so the first sign is -1.
  tds_frames.noise = tds_frames.noise * 1103515245u + 12345u;
  return (tds_frames.noise & (1u << 30)) != 0 ? 1.0 : -1.0;
}

int16_t saturate_sample(double y) {
  if (std::isnan(y)) return 0;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are tested before the
  // cast, which is undefined for values out of range.
  y = y >= 0 ? y + 0.5 : y - 0.5;
  if (y <= -32768.0) return -32768;
  if (y >= 32767.0) return 32767;
  return int16_t(y);
}

// Writes the most significant digit first: e = 11 with d = 2 and v = 4 gives 2, 3. v must not be
// 0, which read_quantiser ensures.
void split_base(int64_t e, int d, int v, int32_t* out) {
  int64_t p = 1;
  for (int i = 1; i < d; ++i) p *= v;
  for (int i = 0; i < d; ++i) {
    const int64_t digit = p > 0 ? e / p : 0;
    e -= digit * p;
    p /= v;
    out[i] = int32_t(digit);
  }
}

void byte_bits(uint8_t byte, int16_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = int16_t((byte >> (7 - i)) & 1);
}

// In-place radix-2 transform without scaling: a bit-reversal reordering, then butterflies of
// doubling span. m must be a power of two and the n / 4 of the last table build, since the roots
// come from c1 and s1.
void fft(float* re, float* im, int m, int dir) {
  const TdsFrameState& t = tds_frames;
  for (int i = 0, j = 0; i < m; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int bit = m >> 1;
    for (; bit > 0 && (j & bit) != 0; bit >>= 1) j ^= bit;
    j |= bit;
  }
  for (int l = 1; l < m; l *= 2) {
    for (int j = 0; j < l; ++j) {
      const int at = j * m / (2 * l);
      const float wr = t.c1[size_t(at)], wi = -float(dir) * t.s1[size_t(at)];
      for (int i = j; i < m; i += 2 * l) {
        const int p = i + l;
        const float tr = wr * re[p] - wi * im[p], ti = wr * im[p] + wi * re[p];
        re[p] = re[i] - tr;
        im[p] = im[i] - ti;
        re[i] = re[i] + tr;
        im[i] = im[i] + ti;
      }
    }
  }
}

void imlt_frame_raw(const double* x, float* out, int n) {
  TdsFrameState& t = tds_frames;
  const int h = n / 2, m = n / 4;
  float re[256], im[256];  // m <= 256: N = 512 is the only length a set accepts
  for (int k = 0; k < m; ++k) {
    const float u = float(x[h - 1 - 2 * k]), v = float(x[2 * k]);
    re[k] = -(u * t.a[size_t(k)] + v * t.b[size_t(k)]);
    im[k] = v * t.a[size_t(k)] - u * t.b[size_t(k)];
  }
  fft(re, im, m, 1);
  for (int k = 0; k < m; ++k) {
    const float r = re[k] * t.c2[size_t(k)] + im[k] * t.s2[size_t(k)];
    const float i = im[k] * t.c2[size_t(k)] - re[k] * t.s2[size_t(k)];
    re[k] = r;
    im[k] = i;
  }
  // Even outputs fill upwards and odd ones downwards: j = 0 writes out[0] and out[h - 1]. The real
  // part completes this frame with the stored overlap, and the imaginary part is kept for the next
  // one.
  for (int j = 0; j < m; ++j) {
    const float wa = t.w[size_t(h - 1 - 2 * j)], wb = t.w[size_t(2 * j)];
    out[2 * j] = wa * t.z[size_t(j)] + wb * re[j];
    out[h - 1 - 2 * j] = wb * t.z[size_t(j)] - wa * re[j];
    t.z[size_t(j)] = im[j];
  }
}

int imlt_frame(const double* x, int16_t* out, int n) {
  float raw[256];
  imlt_frame_raw(x, raw, n);
  bool finite = true;
  for (int i = 0; i < n / 2; ++i) {
    finite = finite && std::isfinite(raw[i]);
    out[i] = saturate_sample(raw[i]);
  }
  return finite ? 1 : 0;
}

void imlt_basis(int n, std::vector<double>* basis) {
  const int h = n / 2;
  build_transform_tables(n);
  basis->assign(size_t(h) * size_t(n), 0.0);
  std::vector<double> x(size_t(h), 0.0), zero(size_t(h), 0.0);
  float out[256];
  for (int k = 0; k < h; ++k) {
    x[size_t(k)] = 1.0;
    imlt_frame_raw(x.data(), out, n);
    for (int i = 0; i < h; ++i) (*basis)[size_t(k) * size_t(n) + size_t(i)] = out[i];
    // A frame of zeros flushes the overlap, which gives the second half of the response and leaves
    // nothing behind for the next coefficient.
    imlt_frame_raw(zero.data(), out, n);
    for (int i = 0; i < h; ++i) (*basis)[size_t(k) * size_t(n) + size_t(h + i)] = out[i];
    x[size_t(k)] = 0.0;
  }
  build_transform_tables(n);
}

namespace {
// Byte 0x35 gives category 3 to the even band and 5 to the odd one.
int category(const uint8_t* categories, int b) {
  const uint8_t byte = categories[b / 2];
  return b % 2 == 0 ? byte >> 4 : byte & 15;
}
}  // namespace

void rms_decode(DecompSet* s, int* position) {
  for (int b = 0; b < s->bands; ++b) {
    int diff = 0;
    if (size_t(b) < s->rms_trees.size()) {
      const HuffTree& tree = s->rms_trees[size_t(b)];
      const int at = huffman_decode(tree, s->bits.data(), position, s->limit);
      if (at >= 0 && size_t(at) < tree.table.size()) diff = tree.table[size_t(at)];
    }
    // Indices are coded as differences: 12, -2, 3 gives 12, 10, 13. A failed decode leaves diff at
    // 0, so the band repeats the one before.
    s->rms[size_t(b)] = b == 0 ? diff : s->rms[size_t(b - 1)] + diff;
  }
}

void mlt_decode(DecompSet* s, const uint8_t* categories, int* position) {
  std::fill(s->magnitude.begin(), s->magnitude.end(), 0);
  std::fill(s->sign.begin(), s->sign.end(), 0);
  int k = 0;
  int32_t places[256];
  for (int b = 0; b < s->bands; ++b) {
    const int c = category(categories, b);
    if (c == 7) {
      for (int i = 0; i < s->per_band; ++i, ++k) s->sign[size_t(k)] = 1;
      continue;
    }
    const DecompQuant& q = s->qmlt[size_t(c)];
    for (int v = 0; v < q.vectors; ++v) {
      const int e = huffman_decode(s->mlt_trees[size_t(c)], s->bits.data(), position, s->limit);
      if (e < 0) {
        // Bits ran out: the rest of the frame is silence, or noise in categories 5 to 7.
        for (; k < s->k; ++k) {
          s->magnitude[size_t(k)] = 0;
          s->sign[size_t(k)] = 1;
        }
        return;
      }
      split_base(e, q.dimension, q.count, places);
      for (int i = 0; i < q.dimension; ++i, ++k) {
        s->magnitude[size_t(k)] = int16_t(places[i]);
        // A zero magnitude has no sign bit in the stream; reading one here would shift every later
        // code.
        if (places[i] == 0) continue;
        // A sign bit past the frame's bits reads as 0.
        const int bit = *position < s->limit ? s->bits[size_t((*position)++)] : 0;
        s->sign[size_t(k)] = int16_t(bit == 1 ? -1 : 1);
      }
    }
  }
}

void mlt_dequantise(DecompSet* s, const uint8_t* categories) {
  for (int k = 0; k < s->k; ++k) {
    const int b = s->band[size_t(k)];
    const int r_index = b < 0 ? -1 : s->rms[size_t(b)];
    if (r_index < 0 || r_index >= s->qrms.count) {
      s->coef[size_t(k)] = 0.0;
      continue;
    }
    const int c = category(categories, b);
    const double r = s->qrms.levels[r_index];
    const int m = s->magnitude[size_t(k)];
    if (c >= 5 && m == 0) {
      const double sign = noise_sign();
      s->coef[size_t(k)] = sign * s->noise[size_t(c)] * r;
    } else {
      const DecompQuant& q = s->qmlt[size_t(c)];
      s->coef[size_t(k)] = m < q.count ? s->sign[size_t(k)] * q.levels[m] * r : 0.0;
    }
  }
}

int decode_frames(DecompSet* s, const uint8_t* frames, int64_t size, int16_t* out, int count, int wanted,
                  int32_t first) {
  const int h = s->n / 2;
  int delivered = 0;
  for (int t = 0; t < count && delivered < wanted; ++t) {
    const int64_t f = int64_t(first) + t;
    const int64_t cat_at = int64_t(s->bands) * f / 2;
    const bool present = f >= 0 && frames != nullptr && int64_t(DECOMP_FRAME_BYTES) * (t + 1) <= size &&
                         cat_at + (s->bands + 1) / 2 <= int64_t(s->sequences.size());
    if (present) {
      const uint8_t* categories = s->sequences.data() + cat_at;
      for (int i = 0; i < DECOMP_FRAME_BYTES; ++i) byte_bits(frames[DECOMP_FRAME_BYTES * t + i], &s->bits[size_t(8 * i)]);
      int position = 0;
      rms_decode(s, &position);
      mlt_decode(s, categories, &position);
      mlt_dequantise(s, categories);
      // Coefficients beyond the float range (damaged quantiser or noise
      // values) would turn the transform's output into infinities and NaN.
      for (int k = 0; k < s->k; ++k)
        if (!(std::fabs(s->coef[size_t(k)]) <= double(FLT_MAX))) return -1;
      if (!imlt_frame(s->coef.data(), s->samples.data(), s->n)) return -1;
    } else {
      std::fill(s->samples.begin(), s->samples.begin() + h, int16_t(0));
    }
    // Only whole blocks are delivered: with wanted = 600, two blocks make 512 samples. The third
    // frame has by then been decoded, so the overlap, and the noise state if it was used, have
    // already moved on.
    if (wanted - delivered < h) break;
    std::memcpy(out + delivered, s->samples.data(), size_t(h) * sizeof(int16_t));
    delivered += h;
  }
  return delivered;
}
