// Transform-coded voices in process: the data file parsers and their init
// checks, the code trees, the frame decoder and the inverse transform.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "message_capture.h"
#include "psola/tds_decomp.h"
#include "psola/tds_frames.h"
#include "psola/tds_huffman.h"
#include "psola/tds_signal.h"

SycModule* syc_module_table[] = {&tds_module, &syc_null_module};
int syc_module_count = 2;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A small consistent set: N 512, K 256, 16 bands of 16; categories 0 to 6
// with two levels {0, 1} coded by one bit each, category 7 pure noise; the
// RMS quantiser has 0 dB and 20 dB, and each band's RMS tree codes the
// differences 0 ("0") and 1 ("1"). `categories` holds B / 2 bytes per frame.
struct SmallSet {
  DecompSet s{};
  explicit SmallSet(const std::vector<uint8_t>& categories) {
    s.name = "small";
    s.desc.c1 = 16, s.desc.c2 = 16000, s.desc.t1 = 32, s.desc.t2 = 16000, s.desc.bands = 16, s.desc.per_band = 16;
    std::string seq = std::to_string(categories.size() / 8) + " 8 0 0 0";
    for (uint8_t b : categories) seq += " " + std::to_string(b);
    EXPECT_EQ(decomp_parse_sequences(&s, seq.c_str(), "seq"), 1);
    EXPECT_EQ(decomp_parse_qmlt(&s, ("7" + repeat(" 2 0 1 0.5", 7)).c_str(), "qmlt"), 1);
    EXPECT_EQ(decomp_parse_qvec(&s, ("7" + repeat(" 1", 7)).c_str(), "qvec1", 1), 1);
    EXPECT_EQ(decomp_parse_qvec(&s, ("7" + repeat(" 1 16", 7)).c_str(), "qvec2", 2), 1);
    EXPECT_EQ(decomp_parse_qrms(&s, "2 0 20 10", "qrms"), 1);
    EXPECT_EQ(decomp_parse_noise(&s, "8 0 0 0 0 0 0.5 0.5 0.5", "noise"), 1);
    EXPECT_EQ(decomp_parse_qnf(&s, "1 0", "qnf"), 1);
    s.huf_mlt = "8" + repeat(" 2 0 1 1 1", 7) + " 0";
    s.huf_rms = "16" + repeat(" 2 0 1 1 1 0 1", 16);
    s.loaded = DECOMP_FILES;
  }
  ~SmallSet() { s.loaded = 0; }
  int init() { return tds_init_decomp(&s); }
};

std::vector<uint8_t> frame_of(const std::string& bits) {
  std::vector<uint8_t> f(DECOMP_FRAME_BYTES, 0);
  for (size_t i = 0; i < bits.size() && i < 256; ++i)
    if (bits[i] == '1') f[i / 8] |= uint8_t(0x80 >> (i % 8));
  return f;
}

TEST(TdsDecompFiles, QuantisersAndCounts) {
  DecompSet s{};
  ASSERT_EQ(decomp_parse_qrms(&s, "2 20 -6.0206 3", "qrms"), 1);
  EXPECT_NEAR(s.qrms.levels[0], 10.0, 1e-12);
  EXPECT_NEAR(s.qrms.levels[1], 0.5, 1e-5);
  testsup::Messages m;
  const std::string v33 = "1 33" + repeat(" 1", 33 + 32);
  EXPECT_EQ(decomp_parse_qmlt(&s, v33.c_str(), "qmlt"), 0);
  EXPECT_TRUE(m.has("impossible number centroid is more"));
  EXPECT_EQ(decomp_parse_qrms(&s, v33.c_str() + 2, "qrms"), 0);
  ASSERT_EQ(decomp_parse_qmlt(&s, "2 1 0 1 0", "qmlt"), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(decomp_parse_qvec(&s, "3 1 16 1 16 1 16", "q2.txt", 2), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Incoherence lecture NbQMlt dans <q2.txt>, ligne "),
            std::string::npos);
  EXPECT_EQ(decomp_parse_qvec(&s, "2 1 16 1", "q2.txt", 2), 0);  // truncated
  DecompDescriptor d{};
  EXPECT_EQ(decomp_parse_descriptor("a b c d e f g h i 16 16000 16000 32 0 0 0 0 16 16", &d), 1);
  EXPECT_STREQ(d.names[8], "i");
  EXPECT_EQ(d.c2_again, 16000);
  EXPECT_EQ(d.per_band, 16);
  EXPECT_EQ(decomp_parse_descriptor("a b c d e f g h i 16 16000", &d), 0);
}

// Values the decoder multiplies and sums are refused at load unless of
// magnitude at most 1e9 (a text that is no finite number never reads) (a noise of 1e300 made every sample a NaN),
// with a level-5 message naming the file; sane values still load.
TEST(TdsDecompFiles, ValuesTheDecoderCannotUseAreRefused) {
  using Parse = int (*)(DecompSet*, const char*, const char*);
  struct Case {
    const char* what;
    Parse parse;
    const char* text;
    int result;
  };
  const Parse qvec1 = [](DecompSet* s, const char* t, const char* p) { return decomp_parse_qvec(s, t, p, 1); };
  const std::vector<Case> cases = {
      {"huge noise", decomp_parse_noise, "8 0 0 0 0 0 1e300 0.5 0.5", 0},
      {"negative huge noise", decomp_parse_noise, "8 0 0 0 0 0 0.5 0.5 -2e9", 0},
      {"noise at the bound", decomp_parse_noise, "8 0 0 0 0 0 1e9 -1e9 0", 1},
      {"huge MLT level", decomp_parse_qmlt, "1 2 0 1e10 0.5", 0},
      {"huge MLT threshold", decomp_parse_qmlt, "1 2 0 1 1e12", 0},
      {"RMS level past 180 dB", decomp_parse_qrms, "2 0 200 10", 0},
      {"RMS levels of a voice", decomp_parse_qrms, "3 -27 0 66 -13.5 33", 1},
      {"huge exponent", qvec1, "1 1e20", 0},
      {"huge noise floor", decomp_parse_qnf, "2 0 5e9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecompSet s{};
    ASSERT_EQ(decomp_parse_qmlt(&s, "1 2 0 1 0.5", "qmlt"), 1);
    testsup::Messages m;
    EXPECT_EQ(c.parse(&s, c.text, "voice.file"), c.result) << m.text();
    EXPECT_EQ(m.has("Decompression file voice.file refused: "), c.result == 0) << m.text();
  }
}

TEST(TdsHuffman, TreesAndDecoding) {
  HuffTree t;
  const int64_t values[] = {0, 2, 3};
  const int32_t lengths[] = {1, 2, 2};
  ASSERT_EQ(huffman_build(&t, values, lengths, 3), 1);
  const int16_t bits[] = {1, 1, 0};
  int pos = 0;
  EXPECT_EQ(huffman_decode(t, bits, &pos, 3), 2);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(huffman_decode(t, bits, &pos, 3), 0);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(huffman_decode(t, bits, &pos, 3), -1);  // at the limit: nothing read
  EXPECT_EQ(pos, 3);
  pos = 0;
  EXPECT_EQ(huffman_decode(t, bits, &pos, 1), -1);  // the limit cuts a code
  ::testing::internal::CaptureStderr();
  const int64_t one[] = {0};
  const int32_t len1[] = {1};
  EXPECT_EQ(huffman_build(&t, one, len1, 1), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Pb traitement (0)"), std::string::npos);
  // RMS: unused entries have length 0; the all-zero code "00" is a real code.
  std::vector<HuffTree> rms;
  ASSERT_EQ(huffman_parse_rms("1 4  0 5 1 1  2 0 1 2  -3 9 4 7", 31, &rms), 1);
  ASSERT_EQ(rms[0].table, (std::vector<int32_t>{-3, 4, 7}));
  const int16_t zero_zero[] = {0, 0};
  pos = 0;
  EXPECT_EQ(rms[0].table[size_t(huffman_decode(rms[0], zero_zero, &pos, 2))], -3);
  std::vector<HuffTree> mlt;
  EXPECT_EQ(huffman_parse_mlt("2 3 0 2 3 1 2 2 0", 17, &mlt), 1);
  EXPECT_TRUE(mlt[1].nodes.empty());
  EXPECT_EQ(huffman_parse_mlt("2 3 0 2 3 1 2 2 0", 12, &mlt), 0);  // text cut inside the lengths
}

TEST(TdsFrames, Routines) {
  const struct { double y; int s; } cases[] = {{2.5, 3},        {-2.5, -3},     {40000.0, 32767}, {-40000.0, -32768},
                                              {0.49, 0},       {-0.49, 0},     {NAN, 0},         {-NAN, 0},
                                              {INFINITY, 32767}, {-INFINITY, -32768}};
  for (const auto& c : cases) EXPECT_EQ(saturate_sample(c.y), c.s) << c.y;
  int32_t places[2];
  split_base(7, 2, 3, places);
  EXPECT_EQ(places[0], 2);
  EXPECT_EQ(places[1], 1);
  int16_t bits[8];
  byte_bits(0xA1, bits);
  EXPECT_EQ(std::vector<int16_t>(bits, bits + 8), (std::vector<int16_t>{1, 0, 1, 0, 0, 0, 0, 1}));
  tds_noise_reset();
  EXPECT_EQ(noise_sign(), -1.0);
  EXPECT_EQ(tds_frames.noise, 12345u);
}

TEST(TdsDecompInit, EachCheckRefusesItsSet) {
  const std::vector<uint8_t> cats(16, 0x07);  // two frames: categories 0 and 7
  {
    SmallSet ok(cats);
    EXPECT_EQ(ok.init(), 1);
    EXPECT_EQ(ok.s.band[255], 15);
  }
  struct Case {
    const char* check;
    void (*damage)(DecompSet*);
  };
  const Case cases[] = {
      {"N / 2 = 256", [](DecompSet* s) { s->desc.t1 = 16; }},
      {"K = 256", [](DecompSet* s) { s->desc.c1 = 32; }},
      {"K >= B x P", [](DecompSet* s) { s->desc.bands = 17; }},
      {"W x D = P", [](DecompSet* s) { s->qmlt[3].vectors = 15; }},
      {"symboles MLT <= V^D", [](DecompSet* s) { s->huf_mlt = "8 3 0 2 3 1 2 2" + repeat(" 2 0 1 1 1", 6) + " 0"; }},
      {"categorie: quantificateur et arbre", [](DecompSet* s) { s->qmlt.resize(0); }},
      {"categorie: bruit", [](DecompSet* s) { s->noise.resize(7); }},
      {"categorie <= 7", [](DecompSet* s) { s->sequences[3] = 0x08; }},
      {"sequences = Ns x B / 2", [](DecompSet* s) { s->sequences.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    SmallSet set(cats);
    c.damage(&set.s);
    testsup::Messages m;
    EXPECT_EQ(set.init(), 0);
    EXPECT_TRUE(m.has(c.check)) << m.text();
  }
  SmallSet bad_tree(cats);
  bad_tree.s.huf_rms = "16 2 0 1";  // truncated
  EXPECT_EQ(bad_tree.init(), 0);
}

TEST(TdsTransform, BasisIsOrthogonalAndAnalysisRebuilds) {
  std::vector<double> b;
  imlt_basis(512, &b);
  double worst_diag = 0, worst_off = 0;
  for (int i = 0; i < 256; ++i)
    for (int j = i; j < 256; ++j) {
      double dot = 0;
      for (int n = 0; n < 512; ++n) dot += b[size_t(i) * 512 + size_t(n)] * b[size_t(j) * 512 + size_t(n)];
      if (i == j) worst_diag = std::max(worst_diag, std::fabs(dot - 1024.0));
      else worst_off = std::max(worst_off, std::fabs(dot));
    }
  EXPECT_LT(worst_diag, 1e-3);
  EXPECT_LT(worst_off, 1e-3);
  // Six blocks of a chirp; frame t covers blocks t and t + 1.
  std::vector<double> x(256 * 7, 0.0);
  for (size_t i = 0; i < 256 * 6; ++i) x[i] = 8000.0 * std::sin(0.0005 * double(i) * double(i) / 40.0);
  build_transform_tables(512);
  std::vector<double> coef(256);
  std::vector<int16_t> out(256);
  for (int t = 0; t < 6; ++t) {
    for (int k = 0; k < 256; ++k) {
      double dot = 0;
      for (int n = 0; n < 512; ++n) dot += x[size_t(256 * t + n)] * b[size_t(k) * 512 + size_t(n)];
      coef[size_t(k)] = dot / 1024.0;
    }
    imlt_frame(coef.data(), out.data(), 512);
    if (t == 0) continue;  // the first block lacks the frame before it
    for (int i = 0; i < 256; ++i) ASSERT_LE(std::fabs(out[size_t(i)] - x[size_t(256 * t + i)]), 1.0) << t << " " << i;
  }
}

TEST(TdsFrameDecode, HandPackedFrames) {
  std::vector<double> b;
  imlt_basis(512, &b);
  // Frame 0: categories 0 everywhere; RMS band 0 "1" (20 dB: r = 10), the
  // rest "0"; coefficient 0 magnitude 1 sign +; all other magnitudes 0.
  std::vector<uint8_t> cats(8, 0x00);
  cats.resize(24, 0x77);   // frame 1: all noise
  cats.resize(32, 0x00);   // frame 2: bands 0-7 category 0, 8-15 category 5
  for (int i = 28; i < 32; ++i) cats[size_t(i)] = 0x55;
  SmallSet set(cats);
  ASSERT_EQ(set.init(), 1);
  tds_noise_reset();
  std::vector<uint8_t> frames = frame_of("1" + std::string(15, '0') + "10");
  std::vector<int16_t> out(512, 99);
  ASSERT_EQ(decode_frames(&set.s, frames.data(), 32, out.data(), 1, 512, 0), 256);
  EXPECT_EQ(set.s.coef[0], 10.0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[size_t(i)], saturate_sample(float(10.0 * b[size_t(i)]))) << i;
  const int16_t golden[] = {0, 3, 4, 3, 0, -5, -10, -15};  // samples 0, 32, ... 224
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[size_t(32 * i)], golden[i]) << i;
  // Frame 1: all category 7: every coefficient is noise[7] x (+-1) x r.
  tds_noise_reset();
  std::vector<uint8_t> all7 = frame_of("1" + std::string(15, '0'));
  ASSERT_EQ(decode_frames(&set.s, all7.data(), 32, out.data(), 1, 256, 1), 256);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(std::fabs(set.s.coef[size_t(k)]), 5.0);
  tds_noise_reset();
  EXPECT_EQ(set.s.coef[0], 5.0 * noise_sign());
  // Frame 2: bits run out at coefficient 120 (magnitude 1, sign - each):
  // category 0 then stays silent, category 5 gets noise.
  std::vector<uint8_t> ones = frame_of("1" + std::string(15, '0') + std::string(240, '1'));
  ASSERT_EQ(decode_frames(&set.s, ones.data(), 32, out.data(), 1, 256, 3), 256);
  EXPECT_EQ(set.s.coef[119], -10.0);
  for (int k = 120; k < 128; ++k) EXPECT_EQ(set.s.coef[size_t(k)], 0.0) << k;
  for (int k = 128; k < 256; ++k) ASSERT_EQ(std::fabs(set.s.coef[size_t(k)]), 5.0) << k;
  // Wanted counts: a partial frame is not delivered; past the data gives silence.
  EXPECT_EQ(decode_frames(&set.s, ones.data(), 32, out.data(), 2, 300, 3), 256);
  std::fill(out.begin(), out.end(), 99);
  EXPECT_EQ(decode_frames(&set.s, ones.data(), 32, out.data(), 2, 512, 3), 512);
  for (int i = 256; i < 512; ++i) ASSERT_EQ(out[size_t(i)], 0) << i;
}

// Random frames of category 0 with the RMS of every band at 20 dB.
std::vector<uint8_t> random_frames(int count, uint32_t seed) {
  std::vector<uint8_t> out;
  for (int f = 0; f < count; ++f) {
    std::string bits = "1" + std::string(15, '0');
    for (int i = 16; i < 256; ++i) bits += char('0' + ((seed = seed * 69069u + 1u) >> 31));
    const std::vector<uint8_t> one = frame_of(bits);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

struct UnitFixture {
  SmallSet set{std::vector<uint8_t>(8 * 8, 0x00)};
  TdsDescriptor desc{};
  TdsData d{};
  TdsRef ref{};
  TdsUnit u{};
  std::vector<uint8_t> bytes;
  UnitFixture() {
    EXPECT_EQ(set.init(), 1);
    desc.decomp = &set.s;
    d.descriptor = &desc;
  }
  ~UnitFixture() { std::free(u.owned); }
  // The unit's samples from `frames` (inline bytes): frame offset, last mark, first frame.
  std::vector<int16_t> unit(const std::vector<uint8_t>& frames, int offset, int last, int first) {
    bytes = frames;
    ref = TdsRef{};
    ref.kind = UAC_REF_INLINE;
    ref.coding = DICO_FRAME;
    ref.bytes = bytes.data();
    ref.size = int32_t(bytes.size());
    u.ref = &ref;
    u.head.n = 1;
    u.marks[0] = last;
    u.head.frame_offset = int16_t(offset);
    u.head.first_frame = first;
    EXPECT_EQ(tds_unit_signal(&d, &u), 0);
    return std::vector<int16_t>(u.src.buf, u.src.buf + u.src.count);
  }
};

TEST(TdsFrameUnits, FrameOffsetAndOverlap) {
  UnitFixture fx;
  const std::vector<uint8_t> two = random_frames(2, 7);
  build_transform_tables(512);
  tds_noise_reset();
  std::vector<int16_t> full(512);
  ASSERT_EQ(decode_unit(&fx.set.s, two.data(), 64, full.data(), 512, 0), 512);
  build_transform_tables(512);
  tds_noise_reset();
  const std::vector<int16_t> got = fx.unit(two, 100, 399, 0);
  ASSERT_EQ(got.size(), 400u);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(got[size_t(i)], full[size_t(i + 100)]) << i;
  for (int i = 400; i < 412; ++i) ASSERT_EQ(fx.u.owned[i], full[size_t(i + 100)]) << i;
  EXPECT_EQ(decode_unit(&fx.set.s, two.data(), 64, full.data(), 600, 0), 0);  // only 512 delivered
  // The same unit after two different units: its first block carries the overlap.
  const std::vector<uint8_t> x = random_frames(3, 11);
  fx.unit(random_frames(2, 1), 0, 511, 0);
  const std::vector<int16_t> after_a = fx.unit(x, 0, 767, 0);
  fx.unit(random_frames(2, 2), 0, 511, 0);
  const std::vector<int16_t> after_b = fx.unit(x, 0, 767, 0);
  ASSERT_EQ(after_a.size(), 768u);
  EXPECT_NE(std::vector<int16_t>(after_a.begin(), after_a.begin() + 256),
            std::vector<int16_t>(after_b.begin(), after_b.begin() + 256));
  EXPECT_EQ(std::vector<int16_t>(after_a.begin() + 256, after_a.end()),
            std::vector<int16_t>(after_b.begin() + 256, after_b.end()));
  // Frames past the bytes decode as silence.
  const std::vector<int16_t> short_unit = fx.unit(random_frames(1, 3), 0, 511, 0);
  for (int i = 256; i < 512; ++i) ASSERT_EQ(short_unit[size_t(i)], 0) << i;
}

// Noise or quantiser values past the float range (set here after loading,
// as damaged data files would give them) make the frames' values infinite
// or NaN: the decoder refuses the frame and the unit's signal fails with a
// message, instead of turning them into samples.
TEST(TdsFrameUnits, NonFiniteValuesAreRefused) {
  for (double huge : {1e300, 1e39, double(INFINITY), double(NAN)}) {
    SCOPED_TRACE(huge);
    UnitFixture fx;
    fx.set.s.noise[7] = huge;
    std::vector<uint8_t> cats(8, 0x77);
    fx.set.s.sequences.assign(cats.begin(), cats.end());
    build_transform_tables(512);
    std::vector<int16_t> out(256, 99);
    const std::vector<uint8_t> frame = frame_of("1" + std::string(15, '0'));
    EXPECT_EQ(decode_frames(&fx.set.s, frame.data(), 32, out.data(), 1, 256, 0), -1);
    EXPECT_EQ(decode_unit(&fx.set.s, frame.data(), 32, out.data(), 256, 0), -1);
    testsup::Messages messages;
    fx.bytes = frame;
    fx.ref = TdsRef{};
    fx.ref.kind = UAC_REF_INLINE;
    fx.ref.coding = DICO_FRAME;
    fx.ref.bytes = fx.bytes.data();
    fx.ref.size = 32;
    fx.u.ref = &fx.ref;
    fx.u.head.n = 1;
    fx.u.marks[0] = 200;
    EXPECT_EQ(tds_unit_signal(&fx.d, &fx.u), TDS_ERROR);
    EXPECT_NE(messages.text().find("valeurs non finies"), std::string::npos) << messages.text();
  }
}

}  // namespace
