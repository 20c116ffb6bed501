/*
 * Codes a whole voice in two passes, because its tables are trained on the same frames they later
 * encode. code_regions transforms every region into one long run of coefficients, then trains: RMS
 * indices and thresholds come first, since the symbol counts behind the magnitude codes depend on
 * them. Only then does encode_frame spend each frame's bits, reusing the tables and the stored RMS
 * indices. Training, encoding and the text written by write_decompression_set share one symbol
 * order, so a change to it has to be made in all three.
 */
#include "framecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>

#include "psola/tds_frames.h"

// Finest to coarsest: scalar quantisers for 0 to 2, pairs for 3 and 4,
// vectors of four for the noise-filled 5 and 6 (category 7 sends nothing).
const CategoryShape kCategoryShapes[CODER_CATEGORIES - 1] = {{16, 1}, {10, 1}, {6, 1}, {4, 2}, {3, 2}, {3, 4}, {2, 4}};

namespace {

constexpr int N = 2 * CODER_BLOCK;           // transform length
constexpr int RMS_DIFFS = 2 * CODER_RMS_LEVELS - 1;  // differences -31 .. 31
// One coefficient can hold the whole energy of its 16, so |X| is at most 4 times the true RMS.
// Rounding to a 3 dB level adds up to 1.5 dB, a factor of 1.19, which gives about 4.76.
constexpr double HIST_TOP = 6.0;             // |X| / r histogram range (r is the band's RMS: |X| / r <= 4.8)
constexpr int HIST_BINS = 3072;
constexpr int MAX_CODE = 40;                 // longest code kept (the decoder takes up to 62)

double rms_level(int index) { return std::pow(10.0, (CODER_RMS_LOW_DB + CODER_RMS_STEP_DB * index) * 0.05); }

// Nearest level in dB: an RMS of 1 is 0 dB, so (0 + 27) / 3 = 9, and rms_level(9) gives 1 back.
// Zero and NaN take index 0 before the logarithm; levels outside the table are clamped to its
// ends.
int rms_index(double r) {
  if (!(r > 0)) return 0;
  const double i = std::round((20.0 * std::log10(r) - CODER_RMS_LOW_DB) / CODER_RMS_STEP_DB);
  return int(std::clamp(i, 0.0, double(CODER_RMS_LEVELS - 1)));
}

int pow_int(int b, int e) {
  int r = 1;
  for (int i = 0; i < e; ++i) r *= b;
  return r;
}

// Magnitude index of u: the count of thresholds at or below it.
int quantise(const std::vector<double>& thresholds, double u) {
  return int(std::upper_bound(thresholds.begin(), thresholds.end(), u) - thresholds.begin());
}

// MSB-first bit writer of one frame.
struct BitWriter {
  uint8_t* out;
  int pos = 0;
  // Bits are only ORed in, so the frame must be zeroed beforehand, as code_regions does. At pos 0,
  // put(5, 3) writes 101 and leaves 0xA0. Bits past the frame's end are dropped, though pos keeps
  // counting.
  void put(int64_t value, int length) {
    for (int i = length - 1; i >= 0; --i, ++pos)
      if (pos < 8 * CODER_FRAME_BYTES && ((value >> i) & 1)) out[pos / 8] |= uint8_t(0x80 >> (pos % 8));
  }
};

// One band quantised with one category: magnitudes, bits and squared error.
struct BandCode {
  int bits;
  double error;
  int m[CODER_PER_BAND];
};

void code_band(const CoderTables& t, int c, const double* x, double r, BandCode* out) {
  if (c == CODER_CATEGORIES - 1) {
    out->bits = 0;
    double e = 0;
    for (int i = 0; i < CODER_PER_BAND; ++i) {
      out->m[i] = 0;
      e += x[i] * x[i];
    }
    // The noise is taken as independent of the signal, so the cross term averages out and the
    // expected error is the signal's energy plus the noise's.
    out->error = e + CODER_PER_BAND * (t.noise[c] * r) * (t.noise[c] * r);
    return;
  }
  const std::vector<double>& level = t.levels[c];
  const CategoryShape shape = kCategoryShapes[c];
  const double fill = c >= 5 ? t.noise[c] * r : 0.0;
  double e = 0;
  int bits = 0;
  for (int i = 0; i < CODER_PER_BAND; ++i) {
    // r comes from rms_level, which is above zero even at index 0, so a silent band does not
    // divide by zero.
    const int m = quantise(t.thresholds[c], std::fabs(x[i]) / r);
    out->m[i] = m;
    if (m == 0) {
      e += x[i] * x[i] + fill * fill;
    } else {
      const double d = std::fabs(x[i]) - level[size_t(m)] * r;
      e += d * d;
      ++bits;  // sign
    }
  }
  // The magnitudes of a vector are the digits of a number in base `levels`, first one highest: in
  // category 5, 1 0 2 1 becomes 27 + 0 + 6 + 1 = 34 of 81 symbols. Training and encode_frame build
  // the same number.
  for (int v = 0; v < CODER_PER_BAND; v += shape.dimension) {
    int sym = 0;
    for (int i = 0; i < shape.dimension; ++i) sym = sym * shape.levels + out->m[v + i];
    const int len = t.mlt[c].length.empty() ? 0 : t.mlt[c].length[size_t(sym)];
    if (len == 0) {  // a symbol the code does not have
      // A cost beyond any frame makes encode_frame's bit check reject the category, whatever gain
      // the error of 0 promises.
      out->bits = 1 << 20;
      out->error = 0;
      return;
    }
    bits += len;
  }
  out->bits = bits;
  out->error = e;
}

// The coefficients of every frame of a region (frame t from the padded
// samples 256 t .. 256 t + 511), through the decoder's basis.
void analyse(const std::vector<int16_t>& x, const std::vector<double>& basis, std::vector<double>* coefs) {
  const int frames = region_frames(int64_t(x.size()));
  // Frames overlap by half: frame t reads blocks t and t + 1, hence one block more than frames.
  // For 1000 samples there are 5 frames and 6 blocks, with the samples at 256 to 1255 and zeros
  // around them.
  std::vector<double> padded(size_t(CODER_BLOCK) * size_t(frames + 1), 0.0);
  for (size_t i = 0; i < x.size(); ++i) padded[CODER_BLOCK + i] = x[i];
  const size_t at = coefs->size();
  coefs->resize(at + size_t(frames) * CODER_COEFS);
  for (int t = 0; t < frames; ++t) {
    const double* w = padded.data() + size_t(t) * CODER_BLOCK;
    double* out = coefs->data() + at + size_t(t) * CODER_COEFS;
    for (int k = 0; k < CODER_COEFS; ++k) {
      const double* b = basis.data() + size_t(k) * N;
      // Eight partial sums joined in a fixed order settle the rounding, so vectorising the loop
      // need not alter the result. N must be a multiple of 8.
      double acc[8] = {};
      for (int i = 0; i < N; i += 8)
        for (int j = 0; j < 8; ++j) acc[j] += w[i + j] * b[i + j];
      out[k] = ((acc[0] + acc[1]) + (acc[2] + acc[3]) + ((acc[4] + acc[5]) + (acc[6] + acc[7]))) / 1024.0;
    }
  }
}

}  // namespace

// 1000 samples give 1256 / 256 + 1 = 5 frames. An empty region still takes 2.
int region_frames(int64_t size) { return int((size + CODER_BLOCK) / CODER_BLOCK) + 1; }

HuffCode huffman_code(const std::vector<int64_t>& given) {
  const int n = int(given.size());
  std::vector<int64_t> counts = given;
  int used = 0;
  for (int64_t c : counts) used += c > 0;
  // A lone symbol would sit at the root with length 0, which means unused, so another one gets
  // count 1.
  for (int s = 0; s < n && used < 2; ++s)
    if (counts[size_t(s)] == 0) { counts[size_t(s)] = 1; ++used; }
  HuffCode code;
  code.value.assign(size_t(n), 0);
  code.length.assign(size_t(n), 0);
  for (;;) {
    // nodes 0 .. n - 1 are the symbols; parents follow; ties go to the lower id
    std::vector<int> parent(size_t(n), -1);
    using Entry = std::pair<int64_t, int>;
    // Smallest count on top. The id makes every entry distinct, so the same counts build the same
    // tree on each run.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int s = 0; s < n; ++s)
      if (counts[size_t(s)] > 0) queue.push({counts[size_t(s)], s});
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      const int id = int(parent.size());
      parent.push_back(-1);
      parent[size_t(a.second)] = parent[size_t(b.second)] = id;
      queue.push({a.first + b.first, id});
    }
    int longest = 0;
    for (int s = 0; s < n; ++s) {
      int len = 0;
      if (counts[size_t(s)] > 0)
        for (int p = parent[size_t(s)]; p >= 0; p = parent[size_t(p)]) ++len;
      code.length[size_t(s)] = len;
      longest = std::max(longest, len);
    }
    if (longest <= MAX_CODE) break;
    // Counts of 1 stay 1 and larger ones shrink towards 2, as in 100 to 51 to 26, so no symbol
    // loses its code and repeated rounds even out the tree.
    for (int64_t& c : counts)
      if (c > 0) c = c / 2 + 1;  // flatter counts, shorter longest code
  }
  // canonical values: by length, then symbol
  std::vector<int> order;
  for (int s = 0; s < n; ++s)
    if (code.length[size_t(s)] > 0) order.push_back(s);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return code.length[size_t(a)] < code.length[size_t(b)]; });
  // Lengths 1, 2, 2 give 0, 10 and 11: the value goes up by one after each code, then shifts left
  // by the growth in length, so no code begins another.
  int64_t value = 0;
  int prev = order.empty() ? 0 : code.length[size_t(order[0])];
  for (int s : order) {
    value <<= (code.length[size_t(s)] - prev);
    prev = code.length[size_t(s)];
    code.value[size_t(s)] = value++;
  }
  return code;
}

void lloyd_max(const std::vector<double>& h, double bin, int levels, std::vector<double>* level,
               std::vector<double>* threshold) {
  const int bins = int(h.size());
  double total = 0;
  for (double v : h) total += v;
  level->assign(size_t(levels), 0.0);
  threshold->assign(size_t(levels - 1), 0.0);
  if (levels < 2) return;
  // start from equally likely cells
  double run = 0;
  // With 4 levels the first threshold starts where a quarter of the total is reached. One crowded
  // bin can take several thresholds.
  int next = 1;
  for (int j = 0; j < bins && next < levels; ++j) {
    run += h[size_t(j)];
    while (next < levels && run >= total * next / levels) (*threshold)[size_t(next++ - 1)] = (j + 1) * bin;
  }
  for (; next < levels; ++next) (*threshold)[size_t(next - 1)] = bins * bin * next / levels;
  for (int iter = 0; iter < 60; ++iter) {
    // centroids of the cells (cell 0 stays at 0), then midpoints
    for (int i = 1; i < levels; ++i) {
      const double lo = (*threshold)[size_t(i - 1)], hi = i + 1 < levels ? (*threshold)[size_t(i)] : bins * bin;
      double w = 0, s = 0;
      // A bin belongs to the cell that holds its middle, so neighbouring cells do not count it
      // twice. An empty cell takes its own midpoint as level.
      for (int j = std::max(0, int(lo / bin)); j < bins && (j + 0.5) * bin < hi; ++j) {
        if ((j + 0.5) * bin < lo) continue;
        w += h[size_t(j)];
        s += h[size_t(j)] * (j + 0.5) * bin;
      }
      (*level)[size_t(i)] = w > 0 ? s / w : 0.5 * (lo + hi);
    }
    // Coinciding cells would give equal levels; the small gap keeps levels and thresholds
    // ascending, which the binary search in quantise relies on.
    for (int i = 1; i < levels; ++i) (*level)[size_t(i)] = std::max((*level)[size_t(i)], (*level)[size_t(i - 1)] + 1e-6);
    for (int i = 0; i + 1 < levels; ++i) (*threshold)[size_t(i)] = 0.5 * ((*level)[size_t(i)] + (*level)[size_t(i + 1)]);
  }
}

namespace {

// Coefficients of all frames and the RMS index of every band of them.
struct Analysis {
  std::vector<double> coefs;   // CODER_COEFS a frame
  std::vector<uint8_t> index;  // CODER_BANDS a frame
  size_t frames = 0;
};

// RMS symbol of band b: the index for band 0, else the difference + 31.
int rms_symbol(const uint8_t* ix, int b) { return b == 0 ? ix[0] : ix[b] - ix[b - 1] + CODER_RMS_LEVELS - 1; }

// Band RMS indices, their codes, and the quantisers trained on the |X| / r
// of the sounding bands (index above 0).
void train_rms_and_quantisers(Analysis* a, CoderTables* t) {
  a->index.assign(a->frames * CODER_BANDS, 0);
  std::vector<double> hist(HIST_BINS, 0.0);
  const double bin = HIST_TOP / HIST_BINS;
  std::vector<int64_t> counts[CODER_BANDS];
  for (int b = 0; b < CODER_BANDS; ++b) counts[b].assign(b == 0 ? CODER_RMS_LEVELS : RMS_DIFFS, 0);
  for (size_t f = 0; f < a->frames; ++f) {
    uint8_t* ix = &a->index[f * CODER_BANDS];
    for (int b = 0; b < CODER_BANDS; ++b) {
      const double* x = a->coefs.data() + f * CODER_COEFS + b * CODER_PER_BAND;
      double e = 0;
      for (int i = 0; i < CODER_PER_BAND; ++i) e += x[i] * x[i];
      // Bands must run upwards: the symbol counted next is the difference from the index already
      // stored for the band below.
      ix[b] = uint8_t(rms_index(std::sqrt(e / CODER_PER_BAND)));
      ++counts[b][size_t(rms_symbol(ix, b))];
      if (ix[b] == 0) continue;
      const double r = rms_level(ix[b]);
      for (int i = 0; i < CODER_PER_BAND; ++i) hist[size_t(std::min(HIST_BINS - 1, int(std::fabs(x[i]) / r / bin)))] += 1;
    }
  }
  for (int b = 0; b < CODER_BANDS; ++b) t->rms[b] = huffman_code(counts[b]);
  // One histogram serves every category; only the number of levels differs. Categories 4 and 5
  // both have 3 and so share their thresholds, differing in vector size and noise fill.
  for (int c = 0; c < CODER_CATEGORIES - 1; ++c) lloyd_max(hist, bin, kCategoryShapes[c].levels, &t->levels[c], &t->thresholds[c]);
}

// Each category's code from every band quantised with it, and the noise
// levels: the mean |X| / r of what categories 5 and 6 zero, and of all for 7
// (sounding bands only).
void train_codes_and_noise(const Analysis& a, CoderTables* t) {
  double zero_sum[CODER_CATEGORIES] = {}, zero_n[CODER_CATEGORIES] = {};
  std::vector<int64_t> counts[CODER_CATEGORIES - 1];
  for (int c = 0; c < CODER_CATEGORIES - 1; ++c)
    counts[c].assign(size_t(pow_int(kCategoryShapes[c].levels, kCategoryShapes[c].dimension)), 0);
  for (size_t f = 0; f < a.frames; ++f) {
    for (int b = 0; b < CODER_BANDS; ++b) {
      const double* x = a.coefs.data() + f * CODER_COEFS + b * CODER_PER_BAND;
      const int ix = a.index[f * CODER_BANDS + size_t(b)];
      const double r = rms_level(ix);
      for (int c = 0; c < CODER_CATEGORIES - 1; ++c) {
        const CategoryShape shape = kCategoryShapes[c];
        for (int v = 0; v < CODER_PER_BAND; v += shape.dimension) {
          int sym = 0;
          for (int i = 0; i < shape.dimension; ++i) {
            const double u = std::fabs(x[v + i]) / r;
            const int m = quantise(t->thresholds[c], u);
            sym = sym * shape.levels + m;
            if (c >= 5 && m == 0 && ix > 0) { zero_sum[c] += u; zero_n[c] += 1; }
          }
          // Each band is counted under all seven codes, silent bands too, before any category is
          // chosen, so every symbol encode_frame tries has a code.
          ++counts[c][size_t(sym)];
        }
      }
      if (ix > 0)
        for (int i = 0; i < CODER_PER_BAND; ++i) { zero_sum[7] += std::fabs(x[i]) / r; zero_n[7] += 1; }
    }
  }
  for (int c = 0; c < CODER_CATEGORIES - 1; ++c) t->mlt[c] = huffman_code(counts[c]);
  for (int c = 5; c < CODER_CATEGORIES; ++c) t->noise[c] = zero_n[c] > 0 ? zero_sum[c] / zero_n[c] : 0.0;
}

// One frame: the RMS codes, then the categories chosen greedily for the
// largest error drop per added bit that still fits the frame's bits, then
// the bands' codes in the decoder's order.
void encode_frame(const CoderTables& t, const double* x, const uint8_t* ix, uint8_t* frame, uint8_t* categories) {
  BandCode band[CODER_BANDS][CODER_CATEGORIES];
  int cat[CODER_BANDS];
  int used = 0;
  for (int b = 0; b < CODER_BANDS; ++b) {
    used += t.rms[b].length[size_t(rms_symbol(ix, b))];
    cat[b] = CODER_CATEGORIES - 1;
    for (int c = 0; c < CODER_CATEGORIES; ++c) code_band(t, c, x + b * CODER_PER_BAND, rms_level(ix[b]), &band[b][c]);
  }
  // Each round moves one band to a finer category, possibly skipping some, so the loop ends after
  // at most 16 * 7 rounds. An error drop of 600 for 12 more bits scores 50 and beats 900 for 30,
  // which scores 30.
  for (;;) {
    int best_b = -1, best_c = -1;
    double best = 0;
    for (int b = 0; b < CODER_BANDS; ++b) {
      const BandCode& now = band[b][cat[b]];
      for (int c = 0; c < cat[b]; ++c) {
        const int more = band[b][c].bits - now.bits;
        const double gain = now.error - band[b][c].error;
        if (used + more > DECOMP_FRAME_BITS || gain <= 0) continue;
        // A finer category can cost no more bits than the present one; it is then a free gain and
        // goes first. On equal scores the lower band wins, then the finer category.
        const double score = more <= 0 ? 1e300 : gain / more;
        if (score > best) { best = score; best_b = b; best_c = c; }
      }
    }
    if (best_b < 0) break;
    used += band[best_b][best_c].bits - band[best_b][cat[best_b]].bits;
    cat[best_b] = best_c;
  }
  BitWriter w{frame};
  for (int b = 0; b < CODER_BANDS; ++b) {
    const int sym = rms_symbol(ix, b);
    w.put(t.rms[b].value[size_t(sym)], t.rms[b].length[size_t(sym)]);
  }
  for (int b = 0; b < CODER_BANDS; ++b) {
    // Categories cost no frame bits: they go beside the frame, two bands a byte, the even band in
    // the high half. Categories 3 and 7 make 0x37.
    categories[b / 2] |= uint8_t(b % 2 == 0 ? cat[b] << 4 : cat[b]);
    if (cat[b] == CODER_CATEGORIES - 1) continue;
    const CategoryShape shape = kCategoryShapes[cat[b]];
    const HuffCode& code = t.mlt[cat[b]];
    const int* m = band[b][cat[b]].m;
    const double* xb = x + b * CODER_PER_BAND;
    for (int v = 0; v < CODER_PER_BAND; v += shape.dimension) {
      int sym = 0;
      for (int i = 0; i < shape.dimension; ++i) sym = sym * shape.levels + m[v + i];
      w.put(code.value[size_t(sym)], code.length[size_t(sym)]);
      // Signs follow their vector's code, 1 for negative, and just for nonzero magnitudes, which
      // matches the bits counted in code_band.
      for (int i = 0; i < shape.dimension; ++i)
        if (m[v + i] != 0) w.put(xb[v + i] < 0 ? 1 : 0, 1);
    }
  }
}

}  // namespace

int code_regions(const std::vector<const std::vector<int16_t>*>& regions, CodedVoice* out, std::string* err) {
  *out = CodedVoice{};
  std::vector<double> basis;
  imlt_basis(N, &basis);
  Analysis a;
  for (const std::vector<int16_t>* r : regions) {
    out->first.push_back(int32_t(a.coefs.size() / CODER_COEFS));
    analyse(*r, basis, &a.coefs);
    out->count.push_back(int32_t(a.coefs.size() / CODER_COEFS) - out->first.back());
  }
  a.frames = a.coefs.size() / CODER_COEFS;
  // Reached for an empty list only, as even an empty region takes frames.
  if (a.frames == 0) { *err = "no regions to code"; return 0; }
  train_rms_and_quantisers(&a, &out->tables);
  train_codes_and_noise(a, &out->tables);
  out->frames.assign(a.frames * CODER_FRAME_BYTES, 0);
  out->categories.assign(a.frames * CODER_BANDS / 2, 0);
  for (size_t f = 0; f < a.frames; ++f)
    encode_frame(out->tables, a.coefs.data() + f * CODER_COEFS, &a.index[f * CODER_BANDS],
                 &out->frames[f * CODER_FRAME_BYTES], &out->categories[f * CODER_BANDS / 2]);
  return 1;
}

namespace {

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even after a short write, and its result counts, since buffered text may fail to
  // be written until then.
  return std::fclose(f) == 0 && ok;
}

// Appends " <v>".
void add(std::string* s, int64_t v) {
  *s += ' ';
  *s += std::to_string(v);
}

std::string num(double v) {
  char s[40];
  // 17 significant digits let a double be read back exactly.
  std::snprintf(s, sizeof s, " %.17g", v);
  return s;
}

}  // namespace

int write_decompression_set(const std::string& dir, const std::string& base, int rate, const CodedVoice& v) {
  const CoderTables& t = v.tables;
  // The order here is the order of `texts` below; the two arrays are paired by position.
  const char* ext[9] = {".qml", ".qnf", ".qrm", ".hml", ".hrm", ".qv1", ".qv2", ".noi", ".seq"};
  std::string files[9];
  for (int i = 0; i < 9; ++i) files[i] = base + ext[i];
  // C1 ms of coefficients at C2 Hz, T1 ms of transform at T2 Hz: K = 256, N = 512
  const int ms = 256 * 1000 / rate;
  std::string dcp;
  for (const std::string& f : files) dcp += f + "\n";
  // At 16000 Hz, 256 samples are 16 ms, and the line reads 16 16000 16000 32.
  dcp += std::to_string(ms);
  for (int x : {rate, rate, 2 * ms}) add(&dcp, x);
  dcp += "\n0 0 0 0\n" + std::to_string(CODER_BANDS);
  add(&dcp, CODER_PER_BAND);
  dcp += "\n";

  std::string qml = std::to_string(CODER_CATEGORIES - 1) + "\n", qv1 = qml, qv2 = qml, hml = std::to_string(CODER_CATEGORIES) + "\n";
  for (int c = 0; c < CODER_CATEGORIES - 1; ++c) {
    qml += std::to_string(t.levels[c].size());
    for (double l : t.levels[c]) qml += num(l);
    for (double h : t.thresholds[c]) qml += num(h);
    qml += "\n";
    qv1 += "1\n";
    qv2 += std::to_string(kCategoryShapes[c].dimension);
    add(&qv2, CODER_PER_BAND / kCategoryShapes[c].dimension);
    qv2 += "\n";
    hml += std::to_string(t.mlt[c].value.size());
    for (int64_t x : t.mlt[c].value) add(&hml, x);
    for (int32_t l : t.mlt[c].length) add(&hml, l);
    hml += "\n";
  }
  hml += "0\n";  // category 7 reads no code
  std::string qrm = std::to_string(CODER_RMS_LEVELS);
  for (int i = 0; i < CODER_RMS_LEVELS; ++i) qrm += num(CODER_RMS_LOW_DB + CODER_RMS_STEP_DB * i);
  // Midpoints in dB, the first at -25.5, are where rms_index changes from one index to the next.
  for (int i = 0; i + 1 < CODER_RMS_LEVELS; ++i) qrm += num(CODER_RMS_LOW_DB + CODER_RMS_STEP_DB * (i + 0.5));
  qrm += "\n";
  std::string hrm = std::to_string(CODER_BANDS) + "\n";
  for (int b = 0; b < CODER_BANDS; ++b) {
    const HuffCode& h = t.rms[b];
    hrm += std::to_string(h.value.size());
    for (size_t s = 0; s < h.value.size(); ++s) add(&hrm, h.length[s] ? h.value[s] : 0);
    for (int32_t l : h.length) add(&hrm, l);
    // Third list: the number each symbol stands for. In bands above 0, symbol 33 means a rise of 2
    // levels.
    for (size_t s = 0; s < h.value.size(); ++s) add(&hrm, b == 0 ? int(s) : int(s) - (CODER_RMS_LEVELS - 1));
    hrm += "\n";
  }
  std::string noi = std::to_string(CODER_CATEGORIES);
  for (double n : t.noise) noi += num(n);
  noi += "\n";
  const size_t count = v.categories.size() / (CODER_BANDS / 2);
  std::string seq = std::to_string(count);
  add(&seq, CODER_BANDS / 2);
  seq += " 0 0 0\n";
  seq.reserve(seq.size() + v.categories.size() * 4);
  for (size_t f = 0; f < count; ++f) {
    for (int i = 0; i < CODER_BANDS / 2; ++i) {
      seq += std::to_string(v.categories[f * (CODER_BANDS / 2) + size_t(i)]);
      seq += i + 1 < CODER_BANDS / 2 ? ' ' : '\n';
    }
  }
  const std::string texts[9] = {qml, "1 0\n", qrm, hml, hrm, qv1, qv2, noi, seq};
  for (int i = 0; i < 9; ++i)
    if (!write_text(dir + "/" + files[i], texts[i])) return 0;
  // The descriptor names the other files, so it is written after all nine have succeeded.
  return write_text(dir + "/" + base + ".dcp", dcp) ? 1 : 0;
}
