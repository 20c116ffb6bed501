// Tests of the voice builder's parts: pitch marks, cut points, phone map,
// substitution distance, resampling, the voice files and their check, and
// concatenation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "build.h"
#include "check.h"
#include "marks.h"
#include "phonemap.h"
#include "resample.h"
#include "test_support.h"
#include "voicefiles.h"

namespace {

const std::string kMap = std::string(SORELDA_SOURCE_DIR) + "/data/voices/src/phones.txt";

PhoneMap real_map() {
  PhoneMap m;
  std::string err;
  EXPECT_EQ(read_phone_map(kMap, &m, &err), 1) << err;
  return m;
}

// A voiced stretch: one sharp positive pulse per period, decaying.
void add_pulses(std::vector<int16_t>* x, int from, int to, int period) {
  for (int p = from; p < to; p += period)
    for (int k = 0; k < period && p + k < to; ++k)
      (*x)[size_t(p + k)] = int16_t(12000.0 * std::exp(-k / 12.0) * std::cos(2 * M_PI * k / 40.0));
}

}  // namespace

TEST(VoiceMarks, FollowPeriodsAndRespaceSilence) {
  // 0.2 s silence, then 0.5 s voiced at 125 Hz; the frames miss every third
  // period and sit a few samples off the pulses.
  Sentence s;
  s.rate = 16000;
  s.samples.assign(11200, 0);
  for (size_t k = 0; k < s.samples.size(); ++k) s.samples[k] = int16_t((k * 7919) % 41) - 20;  // faint noise
  const int period = 128, start = 3200;
  add_pulses(&s.samples, start, 11200, period);
  int j = 0;
  for (int p = start; p < 11200 - period; p += period, ++j)
    if (j % 3 != 2) s.frame_times.push_back((p + (j % 2 ? 3 : -2)) / 16000.0);
  s.frames.assign(s.frame_times.size(), Mcep{});
  std::vector<Mark> m = sentence_marks(s);
  ASSERT_GT(m.size(), 10u);
  int voiced_periods = 0;
  for (size_t k = 0; k + 1 < m.size(); ++k) {
    int d = m[k + 1].pos - m[k].pos;
    EXPECT_GE(d, mark_min_spacing(16000));
    EXPECT_LE(d, mark_max_spacing(16000));
    if (m[k].pos < start - 200) {
      EXPECT_EQ(m[k].voiced, 0) << "silence at " << m[k].pos;
      EXPECT_NEAR(d, 160, 40);
    }
    if (m[k].voiced) {
      ++voiced_periods;
      EXPECT_NEAR(d, period, 1) << "period at " << m[k].pos;
      EXPECT_EQ((m[k].pos - start) % period, 0) << "mark off its pulse";
    }
  }
  // every period of the voiced stretch but the edges is found
  EXPECT_GE(voiced_periods, (11200 - start) / period - 3);
}

TEST(VoiceCut, CutPointsByPhoneKind) {
  PhoneMap map = real_map();
  struct Case { const char* label; int start, end; bool second; int want; } cases[] = {
      {"aa", 1000, 2000, false, 1500},   // vowel: centre
      {"t", 1000, 2000, false, 1350},    // stop: in the closure
      {"c", 1000, 2000, true, 1250},     // affricate: early in the closure
      {"pau", 0, 8000, false, 8000 - 960},  // pause before a phone: near it
      {"pau", 0, 8000, true, 960},       // pause after a phone
      {"pau", 0, 1000, true, 500},       // a short pause: its centre
  };
  for (const Case& c : cases) {
    Segment g{map.by_label(c.label), c.label, c.start, c.end};
    EXPECT_EQ(cut_point(map, g, c.second, 16000), c.want) << c.label;
  }
  std::vector<Mark> marks = {{100, 0}, {260, 0}, {420, 1}, {560, 1}};
  EXPECT_EQ(nearest_mark(marks, 430, 0, 1000), 2);
  EXPECT_EQ(nearest_mark(marks, 430, 0, 420), 1);   // nearest lies outside the phone
  EXPECT_EQ(nearest_mark(marks, 50, 560, 900), -1);  // no mark inside
}

TEST(VoicePhoneMap, RealTableAndItsCodes) {
  PhoneMap map = real_map();
  ASSERT_EQ(map.phones.size(), 51u);
  EXPECT_EQ(map.phones[0].code, "#");
  EXPECT_EQ(map.phones[0].cls, "SI");
  struct Case { const char* label; const char* code; const char* cls; } cases[] = {
      {"aa", "a0", "VO"}, {"a", "a1", "VO"}, {"ay", "a3", "VO"}, {"ae", "i4", "VO"}, {"ur", "u4", "VO"},
      {"tt", "t'", "CO"}, {"sch", "sc", "CO"}, {"h", "x", "CO"}, {"ch", "ch", "CO"}, {"zh", "zh", "CO"},
  };
  for (const Case& c : cases) {
    int i = map.by_label(c.label);
    ASSERT_GE(i, 0) << c.label;
    EXPECT_EQ(map.phones[size_t(i)].code, c.code);
    EXPECT_EQ(map.phones[size_t(i)].cls, c.cls);
  }
  for (size_t i = 1; i < map.phones.size(); ++i) EXPECT_NE(map.phones[i].cls, "SI");
}

TEST(VoicePhoneMap, BadTablesAreRefused) {
  const std::string head = "shape rest 0 0 0 0 0 0 0 0\n";
  const std::string pause = "pau # SI SI pause - - - - 0 rest\n";
  const std::string vowel = "aa a0 VO OR a - - - 0 61 rest\n";
  const char* bad[] = {
      "",                                            // no phone at all
      "aa a0 VO OR a - - - 0 61 rest\n",             // pause not first (added after head below)
      "aa a0 VO OR a - - - 0 61 rest\naa a9 VO OR a - - - 0 61 rest\n",  // label twice
      "aa abc VO OR a - - - 0 61 rest\n",            // three-character code
      "aa a0 XX OR a - - - 0 61 rest\n",             // unknown class
      "aa a0 VO OR a - - - 0 61 smile\n",            // unknown shape
      "aa a0 VO OR a - - - 0 61+62 rest\n",          // two parts, one shape
      "aa a0 VO OR a - -\n",                         // short line
  };
  std::string dir = testsup::temp_dir();
  for (size_t k = 0; k < sizeof bad / sizeof *bad; ++k) {
    std::string text = head + (k == 0 || k == 1 ? "" : pause) + bad[k];
    testsup::write_file(dir + "/map.txt", text);
    PhoneMap m;
    std::string err;
    EXPECT_EQ(read_phone_map(dir + "/map.txt", &m, &err), 0) << "case " << k;
    EXPECT_FALSE(err.empty());
  }
  testsup::write_file(dir + "/map.txt", head + pause + "// a comment\n" + vowel);
  PhoneMap m;
  std::string err;
  EXPECT_EQ(read_phone_map(dir + "/map.txt", &m, &err), 1) << err;
}

TEST(VoiceSubstitutes, DistanceOrdersFeatures) {
  PhoneMap map = real_map();
  auto d = [&](const char* a, const char* b) {
    return phone_distance(map.phones[size_t(map.by_label(a))], map.phones[size_t(map.by_label(b))]);
  };
  EXPECT_EQ(d("t", "t"), 0);
  EXPECT_LT(d("pau", "aa"), 0);
  EXPECT_LT(d("aa", "t"), 0);
  EXPECT_LT(d("t", "tt"), d("t", "d"));     // softness before voicing
  EXPECT_LT(d("t", "d"), d("t", "p"));      // voicing before place
  EXPECT_LT(d("t", "p"), d("t", "s"));      // place before manner
  EXPECT_LT(d("aa", "a"), d("aa", "ay"));   // one degree of reduction before two
  EXPECT_LT(d("a", "oo"), d("a", "ii"));    // reduction merges a and o
}

TEST(VoiceResample, PassBandKeptFoldingBandRemoved) {
  struct Case { double hz; double lo, hi; } cases[] = {
      {300, 0.99, 1.01}, {2000, 0.99, 1.01}, {3300, 0.98, 1.02}, {4200, 0, 1e-3}, {6000, 0, 1e-3}, {7500, 0, 1e-3},
  };
  for (const Case& c : cases) {
    std::vector<float> x(8000);
    for (size_t k = 0; k < x.size(); ++k) x[k] = float(10000 * std::sin(2 * M_PI * c.hz * double(k) / 16000));
    std::vector<float> y = decimate_by_two(x, 0, 4000);
    double ex = 0, ey = 0;
    for (int k = 1000; k < 3000; ++k) { ey += y[size_t(k)] * y[size_t(k)]; ex += x[size_t(2 * k)] * x[size_t(2 * k)]; }
    double gain = std::sqrt(ey / ex);
    EXPECT_GE(gain, c.lo) << c.hz << " Hz";
    EXPECT_LE(gain, c.hi) << c.hz << " Hz";
  }
}

namespace {

// A small voice of three made-up diphones in a temporary folder; every
// other pair of the real phone set is filled with the first record.
struct TinyVoice {
  std::string dir = testsup::temp_dir();
  PhoneMap map = real_map();
  std::vector<StoredDiphone> units;
  int n = 0;

  static StoredDiphone unit(int a, int b, int length, int period) {
    StoredDiphone u;
    u.first = a;
    u.second = b;
    for (int k = 0; k < length; ++k) u.samples.push_back(int16_t(1000 * std::sin(k * 0.05)));
    for (int p = 320; p + 320 < length; p += period) { u.marks.push_back(p); u.voiced.push_back(1); }
    u.boundary = int(u.marks.size()) / 2;
    return u;
  }

  explicit TinyVoice(int rate = 16000) {
    n = int(map.phones.size());
    int a0 = map.by_code("a0"), t = map.by_code("t"), pause = 0;
    units = {unit(pause, t, 2000, 160), unit(t, a0, 3001, 120), unit(a0, pause, 2600, 100)};
    write(rate);
  }
  void write(int rate) {
    std::vector<int> entry(size_t(n * n), 1);
    for (size_t k = 0; k < units.size(); ++k) entry[size_t(units[k].first * n + units[k].second)] = int(k) + 1;
    VoiceDescriptor d;
    d.pitch_min = 80; d.pitch_med = 110; d.pitch_max = 160; d.speed = 300; d.rate = rate;
    d.rules = "rus.rgl"; d.access = "v.axm"; d.segmentation = "v.seg"; d.signal = "v.ana";
    ASSERT_EQ(write_seg_ana(dir + "/v.seg", dir + "/v.ana", units), 1);
    ASSERT_EQ(write_axm(dir + "/v.axm", entry, n), 1);
    ASSERT_EQ(write_descriptor(dir, "v.dsc", d, map, std::vector<int>(size_t(n), 70)), 1);
  }
};

}  // namespace

TEST(VoiceFiles, DescriptorLayoutAndPhoneLines) {
  TinyVoice v;
  std::string text = testsup::read_file(v.dir + "/v.dsc");
  EXPECT_EQ(testsup::read_file(v.dir + "/v.dsc.pho"), text);
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(text.substr(a, b - a));
  const char* head[] = {"version Avril 92", "russe", "masculin", "80", "110", "160", "300", "1", "DIPHONE",
                        "NON_COMPRESSE", "16000", "LINEAIRE", "INTEL", "rus.rgl", "v.axm", "v.seg", "v.ana", "PHONEMES"};
  ASSERT_GT(lines.size(), 18u);
  for (size_t k = 0; k < 18; ++k) EXPECT_EQ(lines[k], head[k]) << "line " << k + 1;
  ASSERT_EQ(lines.size(), 18 + v.map.phones.size());
  for (size_t k = 18; k < lines.size(); ++k) {
    char code[8], cls[8], manner[8];
    int iv, x1, x2, s[16];
    float fv;
    int got = std::sscanf(lines[k].c_str(), "%7s %7s %7s %d %f %x %x %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                          code, cls, manner, &iv, &fv, &x1, &x2, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6],
                          &s[7], &s[8], &s[9], &s[10], &s[11], &s[12], &s[13], &s[14], &s[15]);
    EXPECT_EQ(got, 23) << lines[k];
    for (int b : s) { EXPECT_GE(b, 0); EXPECT_LE(b, 255); }
  }
  EXPECT_EQ(lines[18].substr(0, 8), "#  SI SI");
  // the affricate ts has two parts: t and s
  for (size_t k = 18; k < lines.size(); ++k)
    if (lines[k].rfind("c  CO", 0) == 0) {
      EXPECT_NE(lines[k].find(" 74 73 "), std::string::npos) << lines[k];
    }
}

TEST(VoiceFiles, SegmentationRecordsAndMatrix) {
  TinyVoice v;
  std::string seg = testsup::read_file(v.dir + "/v.seg");
  std::string ana = testsup::read_file(v.dir + "/v.ana");
  std::string axm = testsup::read_file(v.dir + "/v.axm");
  ASSERT_EQ(seg.size(), 3u * 2112);
  EXPECT_EQ(ana.size() % 512, 0u);
  EXPECT_EQ(axm.size(), size_t(v.n) * size_t(v.n) * 4);
  std::vector<uint8_t> sb(seg.begin(), seg.end());
  int block = 0;
  for (int k = 0; k < 3; ++k) {
    SegRecord r;
    ASSERT_TRUE(seg_record(sb, k, &r));
    const StoredDiphone& u = v.units[size_t(k)];
    int blocks = int((u.samples.size() * 2 + 511) / 512);
    EXPECT_EQ(r.w[SEG_START_BLOCK], block);
    EXPECT_EQ(r.w[SEG_END_BLOCK], block + blocks - 1);  // inclusive
    block += blocks;
    EXPECT_EQ(r.w[SEG_FIRST_MARK], 0);
    EXPECT_EQ(r.w[SEG_BOUNDARY_MARK], u.boundary);
    EXPECT_EQ(r.w[SEG_LAST_MARK], int(u.marks.size()) - 1);
    EXPECT_EQ(r.w[SEG_MARK_COUNT], int(u.marks.size()));
    EXPECT_EQ(r.w[SEG_BOUNDARY_POS], u.marks[size_t(u.boundary)]);
    EXPECT_EQ(r.w[SEG_LAST_SAMPLE], int(u.samples.size()) - 1);
    EXPECT_EQ(r.w[SEG_MARKS + 2], u.marks[1]);
    EXPECT_EQ(r.w[SEG_MARKS + 3], 1);
    EXPECT_EQ(r.w[SEG_FIRST_PHONE] * v.n + r.w[SEG_SECOND_PHONE], u.first * v.n + u.second);
  }
  // entry (t, a0): part 0, record 2
  std::vector<uint8_t> ab(axm.begin(), axm.end());
  int part, index;
  axm_entry(ab, v.n, v.map.by_code("t"), v.map.by_code("a0"), &part, &index);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(index, 2);
  // an empty entry is written as part -1
  ASSERT_EQ(write_axm(v.dir + "/e.axm", std::vector<int>(size_t(v.n * v.n), 0), v.n), 1);
  std::string e = testsup::read_file(v.dir + "/e.axm");
  EXPECT_EQ(std::memcmp(e.data(), "\xff\xff\x00\x00", 4), 0);
}

TEST(VoiceCheck, SoundVoiceCountsFoundAndSubstituted) {
  TinyVoice v;
  CheckResult r;
  std::string err;
  FILE* out = std::tmpfile();
  ASSERT_EQ(check_voice(v.dir + "/v.dsc", out, &r, &err), 1) << err;
  std::fclose(out);
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(r.refused, 0);
  EXPECT_EQ(r.empty, 0);
  EXPECT_EQ(r.found, 3);
  EXPECT_EQ(r.substituted, v.n * v.n - 3);
  EXPECT_EQ(r.bare_phones, 0);
}

TEST(VoiceCheck, FaultyRecordsAreRefused) {
  // each change of a word of record 2 makes it unusable
  struct Case { int word; int value; } cases[] = {
      {SEG_BOUNDARY_MARK, 0},      // boundary on the first mark
      {SEG_BOUNDARY_MARK, 99},     // boundary past the marks
      {SEG_LAST_MARK, 256},        // more marks than a record holds
      {SEG_FIRST_MARK, -1},
      {SEG_END_BLOCK, 100000},     // signal past the end of the file
      {SEG_MARKS, 10},             // no margin before the first mark
      {SEG_MARKS + 2, 321},        // marks too close
      {SEG_LAST_SAMPLE, 2700},     // no margin after the last mark
      {SEG_FIRST_MARK, INT32_MIN},  // extreme mark numbers: the differences overflow 32 bits
      {SEG_LAST_MARK, INT32_MAX},
      {SEG_BOUNDARY_MARK, INT32_MIN},
  };
  for (const Case& c : cases) {
    TinyVoice v;
    std::string seg = testsup::read_file(v.dir + "/v.seg");
    int32_t value = c.value;
    std::memcpy(&seg[2112 + 4 * size_t(c.word)], &value, 4);
    testsup::write_file(v.dir + "/v.seg", seg);
    CheckResult r;
    std::string err;
    FILE* out = std::tmpfile();
    ASSERT_EQ(check_voice(v.dir + "/v.dsc", out, &r, &err), 1) << err;
    std::fclose(out);
    EXPECT_EQ(r.refused, 1) << "word " << c.word << " = " << c.value;
  }
}

TEST(VoiceCheck, SegmentalSnrOfACodedVoice) {
  TinyVoice v;
  VoiceRead lin;
  std::string err;
  ASSERT_EQ(read_voice(v.dir + "/v.dsc", &lin, &err), 1) << err;
  // the same records over frames, each region decoded from its priming block
  // on as f(linear sample)
  auto coded_as = [&](double (*f)(double)) {
    VoiceRead c = lin;
    c.coding = 80;
    c.decoded.clear();
    int frame = 0;
    for (int k = 0; k < 3; ++k) {
      SegRecord r;
      seg_record(lin.seg, k, &r);
      const int n = r.w[SEG_LAST_SAMPLE] + 1, frames = n / 256 + 2;
      std::vector<int16_t> d(size_t(frames) * 256, 0);
      for (int i = 0; i < n; ++i) d[size_t(256 + i)] = int16_t(std::lround(f(record_sample(lin, k, r, i))));
      c.decoded.push_back(d);
      r.w[SEG_START_BLOCK] = frame;
      r.w[SEG_END_BLOCK] = frame + frames - 1;
      frame += frames;
      for (int w : {int(SEG_BOUNDARY_POS), int(SEG_LAST_SAMPLE)}) r.w[size_t(w)] += 256;
      for (int j = 0; j < r.w[SEG_MARK_COUNT]; ++j) r.w[size_t(SEG_MARKS + 2 * j)] += 256;
      std::memcpy(&c.seg[size_t(k) * SEG_RECORD_BYTES], r.w.data(), SEG_RECORD_BYTES);
    }
    c.ana.assign(size_t(frame) * 32, 0);
    return c;
  };
  struct Case { const char* what; double (*f)(double); double want; } cases[] = {
      {"same", [](double x) { return x; }, 35.0},           // clamped
      {"silence", [](double) { return 0.0; }, 0.0},
      {"half", [](double x) { return x / 2; }, 6.0206},
      {"inverted", [](double x) { return -x; }, -6.0206},
      {"five times", [](double x) { return 5 * x; }, -10.0},  // clamped
  };
  for (const Case& c : cases) {
    double snr = 99;
    int segments = 0;
    ASSERT_EQ(segmental_snr(coded_as(c.f), lin, &snr, &segments, &err), 1) << err;
    EXPECT_NEAR(snr, c.want, 0.05) << c.what;
    EXPECT_EQ(segments, 2000 / 256 + 3001 / 256 + 2600 / 256) << c.what;
  }
  VoiceRead shorter = coded_as(cases[0].f);
  shorter.seg.resize(2 * SEG_RECORD_BYTES);
  double snr;
  int segments;
  EXPECT_EQ(segmental_snr(shorter, lin, &snr, &segments, &err), 0);
  EXPECT_EQ(linear_voice_of("build/voices/ru16t.dsc"), "build/voices/ru16.dsc");
}

TEST(VoiceConcat, PausesTakeTheirLengths) {
  TinyVoice v;
  VoiceRead vr;
  std::string err;
  ASSERT_EQ(read_voice(v.dir + "/v.dsc", &vr, &err), 1) << err;
  std::vector<ConcatPhone> ph;
  ASSERT_EQ(parse_phones(vr, "#:100 t a0 #:200", &ph, &err), 1) << err;
  std::vector<int16_t> out;
  ASSERT_EQ(concat_voice(vr, ph, &out, &err), 1) << err;
  auto span = [&](int k) { const auto& u = v.units[size_t(k)]; return u.marks.back() - u.marks.front(); };
  auto half = [&](int k, int side) {
    const auto& u = v.units[size_t(k)];
    return side == 0 ? u.marks[size_t(u.boundary)] - u.marks.front() : u.marks.back() - u.marks[size_t(u.boundary)];
  };
  // pauses of 1600 and 3200 samples: silence added beyond the diphones' own silent halves
  size_t want = size_t(span(0) + span(1) + span(2) + (1600 - half(0, 0)) + (3200 - half(2, 1)));
  EXPECT_EQ(out.size(), want);
  // without lengths the pauses keep their recorded halves
  ASSERT_EQ(parse_phones(vr, "# t a0 #", &ph, &err), 1);
  ASSERT_EQ(concat_voice(vr, ph, &out, &err), 1);
  EXPECT_EQ(out.size(), size_t(span(0) + span(1) + span(2)));
  const char* bad[] = {"t", "# q0 #", "t:100 a0"};
  for (const char* b : bad) EXPECT_EQ(parse_phones(vr, b, &ph, &err), 0) << b;
}

TEST(VoiceBuild, HeldOutSentencesAreNeverRead) {
  PhoneMap map = real_map();
  Prepared p;
  std::string err;
  for (int number : {10, 20, 840}) {
    // the folder does not exist: the refusal comes before any reading
    EXPECT_EQ(prepare_sentence("/nonexistent", number, map, &p, &err), 0);
    EXPECT_NE(err.find("held out"), std::string::npos) << err;
  }
  EXPECT_EQ(prepare_sentence("/nonexistent", 11, map, &p, &err), 0);
  EXPECT_EQ(err.find("held out"), std::string::npos) << err;
}

namespace {

// One labelled phone of a made-up sentence: a voiced one may begin and end
// with some of the faint noise (a label that reaches into the silence), and
// may have its analysis frames every frame_step samples in place of one per
// period (the corpus's unvoiced spacing is 160).
struct MiniPhone {
  std::string label;
  int ms;
  int quiet_lead_ms = 0, quiet_tail_ms = 0;
  int frame_step = 0;
};

// A made-up corpus: recordings with vowels as pulse trains, stops as
// silences, pauses as faint noise; labels; analysis frames on the pulses.
struct MiniCorpus {
  std::string dir = testsup::temp_dir();

  // Sentences 1 and 2: every kind of pair (## #C CV VC CC VV V# C# #V)
  // occurs, so that every matrix entry has a substitute.
  void every_pair() {
    sentence(1, {{"pau", 200}, {"pau", 200}, {"t", 80}, {"aa", 150}, {"t", 80}, {"a", 120}, {"pau", 200}});
    sentence(2, {{"pau", 200}, {"aa", 150}, {"a", 120}, {"t", 80}, {"p", 80}, {"oo", 150}, {"t", 80}, {"pau", 200}});
  }

  // build_voices over this corpus with the test's phone map, into out.
  int build(const std::string& out, BuildResult* r, std::string* err) const {
    BuildOptions opt;
    opt.corpus = dir;
    opt.phone_map = kMap;
    opt.out = out;
    return build_voices(opt, r, err);
  }

  void sentence(int number, const std::vector<MiniPhone>& phones) {
    const int rate = 16000, period = 128;
    std::vector<int16_t> x;
    std::vector<double> frames;
    std::string lab = "#\n";
    for (const MiniPhone& ph : phones) {
      const std::string& label = ph.label;
      int start = int(x.size()), len = ph.ms * rate / 1000;
      x.resize(size_t(start + len), 0);
      bool vowel = label == "a" || label == "aa" || label == "oo" || label == "m";
      for (int k = 0; k < len; ++k) x[size_t(start + k)] = int16_t(int((start + k) * 7919 % 61) - 30);
      if (vowel) {
        int from = start + ph.quiet_lead_ms * rate / 1000, to = start + len - ph.quiet_tail_ms * rate / 1000;
        int first = (from + period - 1) / period * period;
        add_pulses(&x, first, to, period);
        for (int p = start; p < first; p += 160) frames.push_back(double(p) / rate);
        int p = first;
        int step = ph.frame_step > 0 ? ph.frame_step : period;
        for (; p < to; p += step) frames.push_back(double(p) / rate);
        for (p += 160; p < start + len; p += 160) frames.push_back(double(p) / rate);
      } else {
        for (int p = start; p < start + len; p += 160) frames.push_back(double(p) / rate);
      }
      char line[64];
      std::snprintf(line, sizeof line, "%.5f 125 %s\n", double(x.size()) / rate, label.c_str());
      lab += line;
    }
    std::string id = sentence_id(number);
    for (const char* sub : {"/wav", "/lab", "/mcep"}) (void)std::system(("mkdir -p " + dir + sub).c_str());
    ASSERT_EQ(write_wav(dir + "/wav/" + id + ".wav", x, rate), 1);
    testsup::write_file(dir + "/lab/" + id + ".lab", lab);
    std::string head = "EST_File Track\nDataType binary\nByteOrder 01\nNumFrames " + std::to_string(frames.size()) +
                       "\nNumChannels 12\nEqualSpace 0\nBreaksPresent true\nCommentChar ;\n\nEST_Header_End\n";
    std::string body;
    for (double t : frames) {
      float row[14] = {float(t), 1.0f};
      body.append(reinterpret_cast<const char*>(row), sizeof row);
    }
    testsup::write_file(dir + "/mcep/" + id + ".mcep", head + body);
  }
};

}  // namespace

TEST(VoiceBuild, LoudVowelWithFramesAtTenMsGetsMarksAtItsPeriods) {
  // The vowel's frames are 10 ms (160 samples) apart, its period 128: a
  // spacing no multiple of the period, which the frames alone would leave
  // unvoiced and 10 ms apart.
  MiniCorpus c;
  c.sentence(5, {{"pau", 200}, {"t", 80}, {"aa", 300, 0, 0, 160}, {"pau", 200}});
  PhoneMap map = real_map();
  Prepared p;
  std::string err;
  ASSERT_EQ(prepare_sentence(c.dir, 5, map, &p, &err), 1) << err;
  const int from = (200 + 80) * 16, to = from + 300 * 16;
  int voiced = 0;
  for (size_t k = 0; k + 1 < p.marks.size(); ++k) {
    const Mark& m = p.marks[k];
    if (m.pos < from + 128 || p.marks[k + 1].pos > to - 128) continue;
    EXPECT_EQ(m.voiced, 1) << "period at " << m.pos;
    EXPECT_NEAR(p.marks[k + 1].pos - m.pos, 128, 1) << "period at " << m.pos;
    EXPECT_EQ(m.pos % 128, 0) << "mark off its pulse at " << m.pos;
    voiced += m.voiced;
  }
  EXPECT_GE(voiced, 300 * 16 / 128 - 3);
}

TEST(VoiceBuild, MiniCorpusFoundSubstitutedAndHeldOut) {
  MiniCorpus c;
  c.every_pair();
  // held out: its pair oo m and m pau must not be cut
  c.sentence(10, {{"pau", 200}, {"oo", 150}, {"m", 100}, {"pau", 200}});
  std::string out = testsup::temp_dir();
  BuildResult r;
  std::string err;
  ASSERT_EQ(c.build(out, &r, &err), 1) << err;
  EXPECT_EQ(r.sentences, 2);
  EXPECT_EQ(r.held_out, 1);
  // # #, # t, t a0, a0 t, t a1, a1 #, # a0, a0 a1, a1 t, t p, p o0, o0 t, t #
  EXPECT_EQ(r.found, 13);
  EXPECT_EQ(r.found + r.substituted, 51 * 51);
  for (const char* v : {"/ru16.dsc", "/ru08.dsc"}) {
    CheckResult cr;
    FILE* f = std::tmpfile();
    ASSERT_EQ(check_voice(out + v, f, &cr, &err), 1) << err;
    std::fclose(f);
    EXPECT_EQ(cr.refused, 0) << v;
    EXPECT_EQ(cr.empty, 0) << v;
    EXPECT_EQ(cr.found, 13) << v;
  }
  std::string log = testsup::read_file(out + "/ru16.sub");
  EXPECT_NE(log.find("o0 m  <- "), std::string::npos);  // the held-out pair is a substitute
  EXPECT_EQ(log.find("t  a0"), std::string::npos);        // a found pair is not
  // the 8 kHz voice has the same records with marks at half the positions
  VoiceRead v16, v08;
  ASSERT_EQ(read_voice(out + "/ru16.dsc", &v16, &err), 1) << err;
  ASSERT_EQ(read_voice(out + "/ru08.dsc", &v08, &err), 1) << err;
  EXPECT_EQ(v16.d.rate, 16000);
  EXPECT_EQ(v08.d.rate, 8000);
  ASSERT_EQ(v16.seg.size(), v08.seg.size());
  for (int k = 0; k < r.found; ++k) {
    SegRecord a, b;
    ASSERT_TRUE(seg_record(v16.seg, k, &a));
    ASSERT_TRUE(seg_record(v08.seg, k, &b));
    EXPECT_EQ(a.w[SEG_MARK_COUNT], b.w[SEG_MARK_COUNT]);
    EXPECT_EQ(a.w[SEG_BOUNDARY_MARK], b.w[SEG_BOUNDARY_MARK]);
    for (int j = 0; j < a.w[SEG_MARK_COUNT]; ++j)
      EXPECT_NEAR(b.w[size_t(SEG_MARKS + 2 * j)], a.w[size_t(SEG_MARKS + 2 * j)] / 2.0, 1.0);
  }
  // the coded voices decode close to the linear ones
  for (const char* v : {"/ru16t.dsc", "/ru08t.dsc"}) {
    CheckResult cr;
    FILE* f = std::tmpfile();
    ASSERT_EQ(check_voice(out + v, f, &cr, &err), 1) << err;
    std::fclose(f);
    EXPECT_TRUE(cr.coded) << v;
    EXPECT_EQ(cr.refused, 0) << v;
    EXPECT_EQ(cr.empty, 0) << v;
    EXPECT_EQ(cr.found, 13) << v;
    EXPECT_GT(cr.segments, 0) << v;
    EXPECT_GE(cr.snr, CODED_MIN_SNR) << v;
  }
  // their records hold the same units over frames that follow each other,
  // the marks moved past the priming block
  VoiceRead c16;
  ASSERT_EQ(read_voice(out + "/ru16t.dsc", &c16, &err), 1) << err;
  EXPECT_EQ(c16.coding, 80);
  EXPECT_EQ(c16.axm, v16.axm);
  ASSERT_EQ(c16.seg.size(), v16.seg.size());
  int next = 0;
  for (int k = 0; k < r.found; ++k) {
    SegRecord a, c;
    ASSERT_TRUE(seg_record(v16.seg, k, &a));
    ASSERT_TRUE(seg_record(c16.seg, k, &c));
    EXPECT_EQ(c.w[SEG_START_BLOCK], next);
    next = c.w[SEG_END_BLOCK] + 1;
    EXPECT_EQ(c.w[SEG_LAST_SAMPLE], a.w[SEG_LAST_SAMPLE] + 256);
    EXPECT_EQ(c.w[SEG_BOUNDARY_POS], a.w[SEG_BOUNDARY_POS] + 256);
    for (int j = 0; j < a.w[SEG_MARK_COUNT]; ++j)
      EXPECT_EQ(c.w[size_t(SEG_MARKS + 2 * j)], a.w[size_t(SEG_MARKS + 2 * j)] + 256);
  }
  EXPECT_EQ(int64_t(c16.ana.size()), int64_t(next) * 32);
}

TEST(VoiceBuild, SilenceLabelledAsAVowelAtAPauseGoesToThePauseHalf) {
  // The labels give the vowel of sentence 3 30 ms of the silence before it
  // and 40 ms after it. Left in the vowel's halves, that silence would be
  // stretched with the vowel into a gap inside it.
  MiniCorpus c;
  c.every_pair();
  c.sentence(3, {{"pau", 200}, {"oo", 250, 30, 40}, {"pau", 200}});
  std::string out = testsup::temp_dir();
  BuildResult r;
  std::string err;
  ASSERT_EQ(c.build(out, &r, &err), 1) << err;
  PhoneMap map = real_map();
  VoiceRead v;
  ASSERT_EQ(read_voice(out + "/ru16.dsc", &v, &err), 1) << err;
  const int n = int(map.phones.size());
  // # o0: the vowel's half starts where its sound does; o0 #: it ends there
  // (within the 10 ms between two marks of silence)
  for (bool onset : {true, false}) {
    int i = map.by_code(onset ? "#" : "o0"), j = map.by_code(onset ? "o0" : "#");
    int part = 0, index = 0;
    axm_entry(v.axm, n, i, j, &part, &index);
    SegRecord rec;
    ASSERT_TRUE(seg_record(v.seg, index - 1, &rec));
    ASSERT_EQ(rec.w[SEG_FIRST_PHONE], i);
    ASSERT_EQ(rec.w[SEG_SECOND_PHONE], j);
    int first_loud = -1, last_loud = -1;
    for (int k = 0; k <= rec.w[SEG_LAST_SAMPLE]; ++k)
      if (std::abs(record_sample(v, index - 1, rec, k)) > 1000) {
        if (first_loud < 0) first_loud = k;
        last_loud = k;
      }
    ASSERT_GE(first_loud, 0);
    EXPECT_LE(std::abs(rec.w[SEG_BOUNDARY_POS] - (onset ? first_loud : last_loud)), 160)
        << (onset ? "# o0" : "o0 #") << " boundary " << rec.w[SEG_BOUNDARY_POS] << ", sound " << first_loud
        << ".." << last_loud;
  }
}
