/*
 * Turns a voice's decompression descriptor and its nine text files into the quantisers, code trees
 * and buffers that the frame decoder works on. The calls go in a fixed order: tds_read_decomp_set
 * locates the files, tds_load_decomp_files reads and parses them, tds_init_decomp builds the
 * trees, checks the whole and sizes the buffers, and tds_free_decomp_set gives it all back. Each
 * text passes through text_read into a static data block and is then taken token by token. The
 * decoder relies on the limits enforced here when it indexes these tables.
 */
#include "psola/tds_decomp.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include "kernel/message.h"
#include "psola/tds_frames.h"

namespace {
constexpr char kSource[] = "INIT";
constexpr char kModule[] = "tds";
constexpr int64_t kMaxTable = int64_t(1) << 28;  // bytes of the largest sequence table read

// Descriptor position of each file's name, in DecompFile order.
constexpr int kNameAt[DECOMP_FILES] = {8, 0, 2, 4, 3, 7, 5, 6, 1};
// Level-4 message of a file that cannot be loaded, in DecompFile order.
constexpr const char* kLoadFailure[DECOMP_FILES] = {
    "Impossible de lire le fichier sequence de decompression ",
    "Impossible de lire le fichier QMLT de decompression ",
    "Impossible de lire le fichier QRms de decompression ",
    "Impossible de lire le fichier Huffman RMS de decompression ",
    "Impossible de lire le fichier Huffman MLT de decompression ",
    "Impossible de lire le fichier noise de decompression ",
    "Impossible de lire le fichier QVec de decompression ",
    "Impossible de lire le fichier QVec de decompression ",
    "Impossible de lire le fichier QNF de decompression ",
};
// Level-2 line of a file that cannot be opened, in DecompFile order (none for QMLT, QRms).
constexpr const char* kOpenFailure[DECOMP_FILES] = {
    " sequence file open %s impossible\n", nullptr, nullptr, " HuffmanRMS file open %s impossible\n",
    " HuffmanMLT file open %s impossible\n", " NOISE file open %s impossible\n", " QEXP file open %s impossible\n",
    " QEXP file open %s impossible\n", " NOISE file open %s impossible\n",
};

void error_line(int line) { SycMessage(MSG_ATTENTION, "error in file %s line %d\n", kSource, line); }

// Reader of a whole text file into one zero-terminated block; user is the
// level-2 line for a file that cannot be opened (or null).
int text_read(int segment, SycStad* stad, void* user) {
  // Failed until the last step, so that each early return below leaves the stad marked as failed.
  stad->state = SYC_STAD_FAILED;
  FILE* f = std::fopen(stad->path, "rt");
  if (f == nullptr) {
    error_line(__LINE__);
    if (user != nullptr) SycMessage(MSG_ATTENTION, static_cast<const char*>(user), stad->path);
    return 0;
  }
  std::string text;
  char piece[1024];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;) text.append(piece, got);
  std::fclose(f);
  if (text.size() >= size_t(INT32_MAX - 8)) return 0;
  const int32_t off = SycStaticDataMalloc(segment, int32_t(text.size() + 1));
  if (off == 0) {
    error_line(__LINE__);
    return 0;
  }
  char* block = SycStaticDataRef<char>(segment, off);
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  stad->data = off;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

const char* text_of(int segment, const SycStad* stad) {
  return stad != nullptr && stad->state == SYC_STAD_LOADED ? SycStaticDataText(segment, stad->data) : nullptr;
}

// The range ends at the first zero byte, so a text with one inside it is read only up to there.
TextTokens tokens(const char* text) { return TextTokens{text, text + std::strlen(text)}; }

bool read_count(TextTokens* t, int64_t* n, int64_t max) { return t->integer(n) && *n >= 0 && *n <= max; }

// Largest magnitude of a value the decoder multiplies and sums: its
// products and sums over a frame then stay finite, so no sample is made of
// an infinity or a NaN.
constexpr double kMaxValue = 1e9;

// True for a value the decoder can use; else false after the level-5
// message naming the file.
bool usable(double v, const char* path) {
  if (std::isfinite(v) && std::fabs(v) <= kMaxValue) return true;
  SycMessage(MSG_FATALE, "Decompression file %s refused: %g is not a finite value of at most %g\n", path ? path : "",
             v, kMaxValue);
  return false;
}

// V levels then V - 1 thresholds (V > 1); in dB for the RMS quantiser.
bool read_quantiser(TextTokens* t, DecompQuant* q, bool decibels, const char* path) {
  int64_t v;
  if (!t->integer(&v)) return false;
  if (v > DECOMP_MAX_LEVELS) {
    error_line(__LINE__);
    SycMessage(MSG_ATTENTION, "impossible number centroid is more\n");
    return false;
  }
  if (v < 1) return false;  // the decoder splits symbols in base V
  *q = DecompQuant{};
  q->count = int16_t(v);
  for (int i = 0; i < v; ++i)
    if (!t->number(&q->levels[i])) return false;
  for (int i = 0; i + 1 < v; ++i)
    if (!t->number(&q->thresholds[i])) return false;
  if (decibels)
    for (int i = 0; i < v; ++i) {
      q->levels[i] = std::pow(10.0, q->levels[i] * 0.05);
      if (i + 1 < v) q->thresholds[i] = std::pow(10.0, q->thresholds[i] * 0.05);
    }
  // Checked after the conversion, because a modest figure in decibels can leave the range: 200 dB
  // becomes 1e10, above kMaxValue, and is refused.
  for (int i = 0; i < v; ++i)
    if (!usable(q->levels[i], path) || (i + 1 < v && !usable(q->thresholds[i], path))) return false;
  return true;
}

int64_t int_power_capped(int64_t b, int e) {
  int64_t r = 1;
  // Growth stops once r exceeds 2^40. With b at most 32 (DECOMP_MAX_LEVELS) the result stays
  // within 2^45, so int64_t cannot overflow however large e is.
  for (int i = 0; i < e; ++i) r = r > (int64_t(1) << 40) ? r : r * b;
  return r;
}

// The checks that the decoder's reads stay within what the set holds; the
// name of the first that fails, or null.
const char* failed_check(const DecompSet& s) {
  const int64_t n = int64_t(s.desc.t1) * s.desc.t2 / 1000, k = int64_t(s.desc.c1) * s.desc.c2 / 1000;
  const int64_t b = s.desc.bands, p = s.desc.per_band;
  // The first test alone would accept n = 513, since integer division drops the half; the second
  // refuses it.
  if (n / 2 != DECOMP_FRAME_BITS || n != 2 * DECOMP_FRAME_BITS) return "N / 2 = 256";
  if (k != DECOMP_FRAME_BITS) return "K = 256";
  if (b < 1 || p < 1 || k < b * p) return "K >= B x P";
  // mlt_decode moves on by W x D coefficients in a coded band, while mlt_dequantise takes the band
  // of a coefficient as k / P. If the two differed, levels would be scaled by the wrong band and
  // the index could pass the end of the buffers.
  for (const DecompQuant& q : s.qmlt)
    if (int64_t(q.vectors) * q.dimension != p) return "W x D = P";
  for (size_t c = 0; c < s.qmlt.size() && c < s.mlt_trees.size(); ++c) {
    const DecompQuant& q = s.qmlt[c];
    // split_base does not reduce its first digit, so a symbol of V^D or more would give a
    // magnitude outside the quantiser. With V = 4 and D = 2 a tree may have at most 16 leaves.
    if (int64_t(s.mlt_trees[c].leaf_symbols.size()) > int_power_capped(q.count, q.dimension))
      return "symboles MLT <= V^D";
  }
  if (int64_t(s.sequences.size()) != int64_t(s.seq_count) * b / 2) return "sequences = Ns x B / 2";
  bool seen[16] = {};
  for (const uint8_t byte : s.sequences) seen[byte >> 4] = seen[byte & 15] = true;
  for (int c = 0; c < 16; ++c) {
    if (!seen[c]) continue;
    if (c > 7) return "categorie <= 7";
    // Category 7 is exempt: mlt_decode reads no code for it and its coefficients are made from
    // noise alone.
    if (c < 7 && (size_t(c) >= s.qmlt.size() || size_t(c) >= s.mlt_trees.size() || s.mlt_trees[size_t(c)].nodes.empty()))
      return "categorie: quantificateur et arbre";
    // The noise table is indexed by the category itself, so a set that uses category 6 needs at
    // least seven values, though the first five are not read.
    if (c >= 5 && size_t(c) >= s.noise.size()) return "categorie: bruit";
  }
  return nullptr;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// quantisers, sequences and Huffman texts stay, so tds_init_decomp can build again without
// reloading.
void free_buffers(DecompSet* s) {
  s->mlt_trees.clear();
  s->rms_trees.clear();
  for (auto* v : {&s->band, &s->samples, &s->magnitude, &s->sign, &s->bits}) std::vector<int16_t>().swap(*v);
  std::vector<int32_t>().swap(s->rms);
  std::vector<double>().swap(s->coef);
  s->initialised = 0;
}
}  // namespace

int decomp_parse_descriptor(const char* text, DecompDescriptor* out) {
  TextTokens t = tokens(text);
  *out = DecompDescriptor{};
  for (auto& name : out->names)
    if (t.word(name, DECOMP_NAME) <= 0) return 0;
  int16_t* values[] = {&out->c1, &out->c2, &out->t2, &out->t1, &out->kept[0], &out->kept[1],
                       &out->kept[2], &out->kept[3], &out->bands, &out->per_band};
  for (int16_t* v : values) {
    int64_t x;
    if (!t.integer(&x) || x < INT16_MIN || x > INT16_MAX) return 0;
    *v = int16_t(x);
  }
  out->c1_again = out->c1;
  out->c2_again = out->c2;
  return 1;
}

int decomp_parse_sequences(DecompSet* s, const char* text, const char*) {
  TextTokens t = tokens(text);
  int64_t n, l, kept[3];
  // Each count is at most 2^28, so the product is at most 2^56 and cannot overflow before it is
  // compared.
  if (!read_count(&t, &n, kMaxTable) || !read_count(&t, &l, kMaxTable) || n * l > kMaxTable) return 0;
  for (auto& v : kept)
    if (!t.integer(&v)) return 0;
  std::vector<uint8_t> table(size_t(n * l));
  for (auto& b : table) {
    int64_t v;
    if (!t.integer(&v)) return 0;
    b = uint8_t(v);
  }
  s->seq_count = int32_t(n);
  s->seq_length = int32_t(l);
  for (int i = 0; i < 3; ++i) s->seq_kept[i] = int32_t(kept[i]);
  // The set changes only here, once the whole text has parsed; a failure above leaves the former
  // table in place.
  s->sequences.swap(table);
  return 1;
}

// The position of a quantiser in the file is its category. The records arrive with D, W and qexp
// at zero, so both QVec files have to be parsed after this one.
int decomp_parse_qmlt(DecompSet* s, const char* text, const char* path) {
  TextTokens t = tokens(text);
  int64_t q;
  if (!read_count(&t, &q, 64)) return 0;
  std::vector<DecompQuant> all(static_cast<size_t>(q));
  for (auto& one : all)
    if (!read_quantiser(&t, &one, false, path)) return 0;
  s->qmlt.swap(all);
  return 1;
}

int decomp_parse_qrms(DecompSet* s, const char* text, const char* path) {
  TextTokens t = tokens(text);
  return read_quantiser(&t, &s->qrms, true, path) ? 1 : 0;
}

int decomp_parse_qvec(DecompSet* s, const char* text, const char* path, int values) {
  TextTokens t = tokens(text);
  int64_t q;
  if (!t.integer(&q)) return 0;
  if (q != int64_t(s->qmlt.size())) {
    std::fprintf(stderr, "Incoherence lecture NbQMlt dans <%s>, ligne %d, fichier %s\n", path, __LINE__, kSource);
    return 0;
  }
  for (DecompQuant& one : s->qmlt) {
    if (values == 1) {
      if (!t.number(&one.qexp) || !usable(one.qexp, path)) return 0;
      continue;
    }
    int64_t d, w;
    // The text gives D before W. The limit of 256 on D matches the places array of mlt_decode,
    // which receives D digits at a time.
    if (!t.integer(&d) || !t.integer(&w) || d < 0 || d > 256 || w < 0 || w > 256) return 0;
    one.dimension = int16_t(d);
    one.vectors = int16_t(w);
  }
  return 1;
}

int decomp_parse_noise(DecompSet* s, const char* text, const char* path) {
  TextTokens t = tokens(text);
  int64_t n;
  if (!read_count(&t, &n, 4096)) return 0;
  std::vector<double> noise(static_cast<size_t>(n));
  for (double& v : noise)
    if (!t.number(&v) || !usable(v, path)) return 0;
  s->noise.swap(noise);
  return 1;
}

int decomp_parse_qnf(DecompSet* s, const char* text, const char* path) {
  TextTokens t = tokens(text);
  int64_t n;
  if (!read_count(&t, &n, 32767)) return 0;
  std::vector<float> qnf(static_cast<size_t>(n));
  for (float& v : qnf) {
    double x;
    if (!t.number(&x) || !usable(x, path)) return 0;
    v = float(x);
  }
  s->qnf.swap(qnf);
  return 1;
}

DecompSet* tds_read_decomp_set(const char* name, const char* folder) {
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, name, folder, "", static_cast<const char*>(nullptr));
  if (stad == nullptr) {
    SycMessage(MSG_INTERVENTION, "Impossible de localiser le descripteur de decompression %s," " module %s.\n", name,
               kModule);
    return nullptr;
  }
  // Kept from before the load, so that a descriptor which had already failed earlier does not
  // repeat the "open" message.
  const int32_t before = stad->state;
  if (!SycLoadStad(text_read, SYC_DATA_INIT, stad, nullptr) || text_of(SYC_DATA_INIT, stad) == nullptr) {
    if (before != SYC_STAD_FAILED) SycMessage(MSG_ATTENTION, "Impossible to open decompression descriptor %s\n", stad->path);
    SycMessage(MSG_PERTE, "Impossible de lire le descripteur de decompression %s, ", stad->path);
    return nullptr;
  }
  auto* s = new (std::nothrow) DecompSet{};
  if (s == nullptr) {
    SycMessage(MSG_PERTE, "Allocation memoire impossible pour le descripteur de decompression %s, ", stad->path);
    return nullptr;
  }
  s->name = stad->path;
  if (!decomp_parse_descriptor(text_of(SYC_DATA_INIT, stad), &s->desc)) {
    SycMessage(MSG_PERTE, "Impossible de lire le descripteur de decompression %s, ", stad->path);
    delete s;
    return nullptr;
  }
  // The data files are searched beside the descriptor: a path "voices/a/x" gives "voices/a", and a
  // path without a slash gives an empty folder.
  const std::string own = s->name.substr(0, s->name.find_last_of('/') == std::string::npos ? 0 : s->name.find_last_of('/'));
  for (int f = 0; f < DECOMP_FILES; ++f) {
    const char* file = s->desc.names[kNameAt[f]];
    s->file[f] = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, file, own.c_str(), "", static_cast<const char*>(nullptr));
    if (s->file[f] == nullptr) {
      SycMessage(MSG_PERTE, "Impossible de localiser les sequences de decompression %s, descripteur %s, ", file,
                 s->name.c_str());
      delete s;
      return nullptr;
    }
  }
  return s;
}

int tds_load_decomp_files(DecompSet* s) {
  using Parser = int (*)(DecompSet*, const char*, const char*);
  static const Parser kParse[DECOMP_FILES] = {
      decomp_parse_sequences, decomp_parse_qmlt, decomp_parse_qrms, nullptr, nullptr, decomp_parse_noise,
      [](DecompSet* x, const char* t, const char* p) { return decomp_parse_qvec(x, t, p, 1); },
      [](DecompSet* x, const char* t, const char* p) { return decomp_parse_qvec(x, t, p, 2); }, decomp_parse_qnf,
  };
  // The order of DecompFile matters: QMLT creates the quantisers that the two QVec files then
  // complete. The Huffman texts have no parser here, as tds_init_decomp builds their trees.
  for (int f = 0; f < DECOMP_FILES; ++f) {
    SycStad* stad = s->file[f];
    const char* text = nullptr;
    int ok = SycLoadStad(text_read, SYC_DATA_EXEC, stad, const_cast<char*>(kOpenFailure[f]));
    // Counted before the text is parsed, so that tds_free_decomp_set also unloads a file whose
    // content is then refused.
    if (ok) s->loaded = f + 1;
    ok = ok && (text = text_of(SYC_DATA_EXEC, stad)) != nullptr;
    if (ok && f == DECOMP_HUF_RMS) s->huf_rms = text;
    else if (ok && f == DECOMP_HUF_MLT) s->huf_mlt = text;
    else if (ok) ok = kParse[f](s, text, stad->path);
    if (!ok) {
      SycMessage(MSG_PERTE, "%s", kLoadFailure[f]);
      return 0;
    }
  }
  return 1;
}

int tds_init_decomp(DecompSet* s) {
  if (s->initialised) return 1;
  if (s->loaded != DECOMP_FILES) return 0;
  if (!huffman_parse_mlt(s->huf_mlt.data(), int64_t(s->huf_mlt.size()), &s->mlt_trees) ||
      !huffman_parse_rms(s->huf_rms.data(), int64_t(s->huf_rms.size()), &s->rms_trees)) {
    free_buffers(s);
    return 0;
  }
  // Runs after the trees are built, because it compares their leaves with the quantisers, and
  // before any buffer is sized from the descriptor.
  if (const char* check = failed_check(*s)) {
    SycMessage(MSG_ATTENTION, "Donnees de decompression %s incoherentes : %s\n", s->name.c_str(), check);
    free_buffers(s);
    return 0;
  }
  s->n = int32_t(s->desc.t1) * s->desc.t2 / 1000;
  s->k = s->limit = int32_t(s->desc.c1) * s->desc.c2 / 1000;
  s->bands = s->desc.bands;
  s->per_band = s->desc.per_band;
  s->frame_bytes = DECOMP_FRAME_BYTES;
  s->band.assign(size_t(s->k), -1);
  // With P = 20, coefficient 45 belongs to band 2. Those from B x P up to K keep -1, which
  // mlt_dequantise turns into 0.
  for (int k = 0; k < s->bands * s->per_band; ++k) s->band[size_t(k)] = int16_t(k / s->per_band);
  s->samples.assign(size_t(s->n), 0);
  s->rms.assign(size_t(s->bands), 0);
  s->magnitude.assign(size_t(s->k), 0);
  s->sign.assign(size_t(s->k), 0);
  s->coef.assign(size_t(s->k), 0.0);
  s->bits.assign(size_t(s->k), 0);
  // The tables lie in the single tds_frames shared by all sets, and building them also clears the
  // overlap of the last frame. Initialising a set therefore must not fall between two frames of a
  // signal being decoded.
  build_transform_tables(s->n);
  s->initialised = 1;
  return 1;
}

void tds_free_decomp_set(DecompSet* s, int final) {
  if (s == nullptr) return;
  // Only the first `loaded` entries were loaded; the rest are merely located and have nothing to
  // unload.
  for (int f = 0; f < s->loaded; ++f)
    if (s->file[f] != nullptr) SycUnloadStad(final, nullptr, SYC_DATA_EXEC, s->file[f], nullptr);
  s->loaded = 0;
  free_buffers(s);
  s->sequences.clear();
  s->qmlt.clear();
  s->noise.clear();
  s->qnf.clear();
  s->huf_rms.clear();
  s->huf_mlt.clear();
  // Without final the descriptor and the located files remain, so the same set can go through
  // tds_load_decomp_files and tds_init_decomp again.
  if (final) delete s;
}
