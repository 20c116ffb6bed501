// divi32 running "rgl tds" and "tds" alone between binary item files on
// small synthetic pulse-train voices: pulse spacing at the asked pitch,
// phoneme counts against the asked durations, the shell's items and
// references, inline against part references, damaged streams.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include "items.h"
#include "synth_voice.h"
#include "test_support.h"

namespace {

constexpr int TDS_ERROR_REASON = 1776;

using testsup::ReadItem;
using testsup::SynthSpec;
using testsup::SynthVoice;

struct Phone {
  std::string code;
  int ms;
  int hz_start, hz_end;
};

StreamItem pho(const Phone& p) { return {SYC_PHO, 0, pho_item_payload(p.code, p.ms, p.hz_start, p.hz_end, false)}; }
StreamItem pause_pho() { return {SYC_PHO, 0, pho_item_payload("#", 0, 0, 0, true)}; }

// One phrase for the regulator: "#", the phonemes, "#", a diphone after each.
std::vector<StreamItem> phrase(const SynthVoice& v, const std::vector<Phone>& phones, int pause_ms = 0) {
  std::vector<std::string> codes{"#"};
  for (const Phone& p : phones) codes.push_back(p.code);
  codes.push_back("#");
  std::vector<StreamItem> out{{SYC_C_UAC, 3, {}}, pause_pho()};
  for (size_t k = 0; k < phones.size(); ++k) {
    out.push_back({SYC_UAC_ID, 0, uac_item_payload(v.unit({codes[k], codes[k + 1]}))});
    out.push_back(pho(phones[k]));
  }
  out.push_back({SYC_UAC_ID, 0, uac_item_payload(v.unit({codes[codes.size() - 2], "#"}))});
  out.push_back(pause_pho());
  if (pause_ms > 0) out.push_back({SYC_SIL, uint32_t(pause_ms), {}});
  out.push_back({SYC_FIN, SYC_END_STREAM, {}});
  return out;
}

struct Sync {
  std::string code;
  int count;
  int64_t at;  // output samples (signal and silences) before the record
};

struct TdsOut {
  int status = -1;
  std::vector<ReadItem> out;
  std::string err;
  std::vector<int16_t> samples;   // SYC_SIG samples in order
  std::vector<Sync> sync;
  int64_t silence = 0;            // SYC_SIL samples at 16 kHz
  std::vector<ReadItem> of(uint16_t type) const {
    std::vector<ReadItem> r;
    for (const ReadItem& it : out)
      if (it.type == type) r.push_back(it);
    return r;
  }
};

TdsOut parse(TdsOut r, int rate) {
  for (const ReadItem& it : r.out) {
    if (it.type == SYC_SIG) {
      for (size_t k = 0; k + 1 < it.payload.size(); k += 2)
        r.samples.push_back(int16_t(uint8_t(it.payload[k]) | (uint8_t(it.payload[k + 1]) << 8)));
    } else if (it.type == SYC_SIL) {
      r.silence += int64_t(rate) * it.value / 1000;
    } else if (it.type == SYC_PHO_SYNC && it.payload.size() == 24) {
      SycPhoSyncData p;
      std::memcpy(&p, it.payload.data(), 24);
      std::string code(p.code, 2);
      while (!code.empty() && (code.back() == ' ' || code.back() == '\0')) code.pop_back();
      r.sync.push_back({code, p.count, int64_t(r.samples.size()) + r.silence});
    }
  }
  return r;
}

// Positions of the pulses (local maxima above 4000) of the samples.
std::vector<int> pulses(const std::vector<int16_t>& s) {
  std::vector<int> p;
  for (size_t k = 0; k < s.size(); ++k)
    if (s[k] > 4000 && (k == 0 || s[k] >= s[k - 1]) && (k + 1 == s.size() || s[k] > s[k + 1])) p.push_back(int(k));
  return p;
}

// Hand-built unit items for "tds" alone.
std::string ref_payload(int kind, int rate, int coding = 3, const std::string& tail = "") {
  SycUacRefData r{int16_t(kind), int16_t(coding), rate};
  return std::string(reinterpret_cast<const char*>(&r), sizeof r) + tail;
}

// A pulse train of `periods` periods of `T` samples, pulses of `height` at the marks.
std::string pulse_signal(int periods, int T, int height = 8192) {
  std::string s(size_t(periods * T + 1) * 2, '\0');
  for (int k = 0; k <= periods; ++k) {
    s[size_t(k * T) * 2] = char(height & 0xFF);
    s[size_t(k * T) * 2 + 1] = char((height >> 8) & 0xFF);
  }
  return s;
}

std::string fac_payload(int periods, int T, float tf, float pf, int boundary, const std::string& code, int position,
                        int kind = UAC_KIND_INLINE, int32_t reference = 0) {
  const int n = periods + 1, b = 1;
  SycUacFacData h{};
  h.reference = reference;
  h.kind = int8_t(kind);
  h.position = uint8_t(position);
  h.n = int16_t(n);
  h.b = b;
  std::string s(size_t(uac_fac_length(n, b)), '\0');
  std::memcpy(&s[0], &h, sizeof h);
  for (int k = 0; k + 1 < n; ++k) {
    std::memcpy(&s[size_t(uac_fac_time_at(n) + 4 * k)], &tf, 4);
    std::memcpy(&s[size_t(uac_fac_pitch_at(n) + 4 * k)], &pf, 4);
  }
  for (int k = 0; k < n; ++k) {
    const int32_t m = k * T;
    const int16_t voiced = 1;
    std::memcpy(&s[size_t(uac_fac_marks_at(n) + 4 * k)], &m, 4);
    std::memcpy(&s[size_t(uac_fac_voiced_at(n) + 2 * k)], &voiced, 2);
  }
  const int16_t bd = int16_t(boundary);
  std::memcpy(&s[size_t(uac_fac_boundary_at(n))], &bd, 2);
  const char c[2] = {code[0], code.size() > 1 ? code[1] : ' '};
  std::memcpy(&s[size_t(uac_fac_code_at(n, b))], c, 2);
  return s;
}

// An inline diphone: its SYC_UAC_REF and SYC_UAC_FAC.
void inline_unit(std::vector<StreamItem>* in, int periods, int T, float tf, float pf, const std::string& code,
                 int position, int rate = 16000) {
  in->push_back({SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, rate, 3, pulse_signal(periods, T))});
  in->push_back({SYC_UAC_FAC, 0, fac_payload(periods, T, tf, pf, periods / 2, code, position)});
}

class TdsRun : public ::testing::Test {
 protected:
  std::string dir = testsup::temp_dir();
  SynthVoice voice(const SynthSpec& spec = SynthSpec{}, const std::string& name = "t") {
    SynthVoice v(dir, name, spec);
    // The phone table beside the descriptor.
    testsup::write_file(v.descriptor() + ".pho", testsup::read_file(v.descriptor()));
    testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", name + ".dsc", "80 130 200", "100 100"));
    return v;
  }
  TdsOut run(const std::vector<StreamItem>& in, const std::string& set = "rgl tds", const std::string& options = "",
             int rate = 16000) {
    // "tds V1 ; V2": the modules, then the voices of the set.
    const size_t cut = set.find(" V");
    const std::string mdl = set.substr(0, cut), vox = cut == std::string::npos ? "V1" : set.substr(cut + 1);
    testsup::write_file(dir + "/canaux.dsc",
                        "IN\ni/o syc in.syc\nSYN\nmdl " + mdl + "\nvox " + vox + "\nOUT\ni/o syc out.syc\n");
    testsup::write_file(dir + "/in.syc", stream_bytes(in));
    std::remove((dir + "/out.syc").c_str());
    TdsOut r;
    r.status = testsup::run_in(dir, DIVI32_PATH,
                               "/v voix.dsc /c canaux.dsc /e err.txt /g 4" + (options.empty() ? "" : " /m " + options));
    if (std::filesystem::exists(dir + "/out.syc")) r.out = testsup::read_item_file(dir + "/out.syc");
    r.err = testsup::read_file(dir + "/err.txt");
    return parse(r, rate);
  }
};

// The phrase "# a m a #" at flat pitches: pulses at the asked period, the
// phoneme counts at the asked durations, the counts summing to the output.
TEST_F(TdsRun, PulsesAtTheAskedPeriodAndCountsAtTheAskedDurations) {
  const SynthVoice v = voice();
  for (int hz : {80, 100, 160, 250}) {
    SCOPED_TRACE(hz);
    const std::vector<Phone> phones{{"a", 200, hz, hz}, {"m", 150, hz, hz}, {"a", 250, hz, hz}};
    const TdsOut r = run(phrase(v, phones, 250));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.of(SYC_C_SIG).size(), 2u);  // the selection's and the first reference's
    const std::vector<int> p = pulses(r.samples);
    ASSERT_GT(p.size(), 20u);
    const double target = 16000.0 / hz;
    for (size_t k = 1; k < p.size(); ++k) EXPECT_NEAR(p[k] - p[k - 1], target, 1.0) << "pulse " << k;
    // Codes in input order, "#" after the chain; counts within one period
    // (a source period, 160 samples in the pause halves, or a synthesis
    // period, the longer) of the durations, the running total never further.
    const double tolerance = std::max(160.0, target);
    std::vector<std::string> codes;
    int64_t sum = 0, asked = 0;
    const std::vector<int> want{800, 200 * 16, 150 * 16, 250 * 16};
    for (size_t k = 0; k < r.sync.size(); ++k) {
      codes.push_back(r.sync[k].code);
      sum += r.sync[k].count;
      if (k < want.size()) {
        asked += want[k];
        EXPECT_NEAR(r.sync[k].count, want[k], tolerance) << r.sync[k].code;
        EXPECT_NEAR(double(sum), double(asked), tolerance);
      }
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"#", "a", "m", "a", "#"}));
    EXPECT_GT(r.silence, 0);
    EXPECT_NEAR(double(r.sync.back().count), double(800 + r.silence), tolerance);  // pause half and silence
    EXPECT_EQ(sum, int64_t(r.samples.size()) + r.silence) << r.samples.size() << " " << r.silence;
    // The chain's last period falls to 0.
    EXPECT_LE(std::abs(r.samples.back()), 1);
  }
}

// A glide from 100 to 200 Hz across one phoneme: the pulse spacing falls
// from 160 to 80 samples, one period at a time, and the phonemes keep their
// durations within a period.
TEST_F(TdsRun, GlideAcrossAPhoneme) {
  const SynthVoice v = voice();
  const TdsOut r = run(phrase(v, {{"a", 100, 100, 100}, {"m", 400, 100, 200}, {"a", 100, 200, 200}}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int> p = pulses(r.samples);
  ASSERT_GT(p.size(), 10u);
  EXPECT_NEAR(p[1] - p[0], 160, 1);
  EXPECT_NEAR(p.back() - p[p.size() - 2], 80, 1);
  for (size_t k = 2; k < p.size(); ++k) EXPECT_LE(p[k] - p[k - 1], p[k - 1] - p[k - 2] + 1) << "pulse " << k;
  ASSERT_EQ(r.sync.size(), 5u);
  const int want[] = {800, 1600, 6400, 1600, 800};
  for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(r.sync[k].count, want[k], 160) << r.sync[k].code;
}

// "tds" alone on inline units: time factors 0.5 (periods dropped, the carry
// spent later) and 2.0 (periods repeated) at the source pitch.
TEST_F(TdsRun, DurationFactorsDropAndRepeatPeriods) {
  voice();
  for (float tf : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(tf);
    std::vector<StreamItem> in;
    inline_unit(&in, 8, 100, tf, 1.0f, "a", UAC_POS_UNIT_END);
    inline_unit(&in, 8, 100, tf, 1.0f, "m", UAC_POS_UNIT_END);
    inline_unit(&in, 8, 100, tf, 1.0f, "a", UAC_POS_LAST);
    in.push_back({SYC_FIN, SYC_END_STREAM, {}});
    const TdsOut r = run(in, "tds");
    ASSERT_EQ(r.status, 0) << r.err;
    const double asked = 3 * 800 * tf;
    EXPECT_NEAR(double(r.samples.size()), asked, 200.0);
    int64_t sum = 0;
    for (const Sync& s : r.sync) sum += s.count;
    EXPECT_EQ(sum, int64_t(r.samples.size()));
    const std::vector<int> p = pulses(r.samples);
    for (size_t k = 1; k < p.size(); ++k) EXPECT_NEAR(p[k] - p[k - 1], 100, 1) << "pulse " << k;
  }
}

std::vector<uint32_t> words(const std::string& payload) {
  std::vector<uint32_t> w(payload.size() / 4);
  std::memcpy(w.data(), payload.data(), w.size() * 4);
  return w;
}

TEST_F(TdsRun, ShellItems) {
  voice();
  // The format; a re-selection puts exactly one more SYC_C_SIG; empty units give nothing.
  TdsOut r = run({{SYC_VOX, 0, {}}, {SYC_UAC_REF, 0, {}}, {SYC_UAC_FAC, 0, {}}, {SYC_FIN, SYC_END_STREAM, {}}}, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.of(SYC_C_SIG).size(), 2u);
  EXPECT_EQ(words(r.of(SYC_C_SIG)[0].payload), (std::vector<uint32_t>{16000, 2, 1, 16, 1, 3, 1}));
  EXPECT_TRUE(r.of(SYC_SIG).empty());
  EXPECT_TRUE(r.of(SYC_UAC_REF).empty());
  EXPECT_TRUE(r.of(SYC_UAC_FAC).empty());
  // 250 ms of silence at 16 kHz count 4000; a 3 s pause counts 48,000 in two records.
  r = run({{SYC_SIL, 250, {}}, {SYC_FLUSH, 0, {}}, {SYC_SIL, 3000, {}}, {SYC_FIN, SYC_END_STREAM, {}}}, "tds");
  ASSERT_EQ(r.sync.size(), 3u) << r.err;
  EXPECT_EQ(r.sync[0].count, 4000);
  EXPECT_EQ(r.sync[1].count + r.sync[2].count, 48000);
  EXPECT_EQ(r.sync[1].code, r.sync[2].code);
  EXPECT_EQ(r.of(SYC_SIL).size(), 2u);
  EXPECT_EQ(r.of(SYC_FLUSH).size(), 1u);
}

TEST_F(TdsRun, ReferencesAndRates) {
  voice();
  // Two references at one rate: one SYC_C_SIG; a change to 8000 Hz: the
  // 16 kHz samples leave before the 8000 Hz format.
  std::vector<StreamItem> in;
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "a", UAC_POS_UNIT_END);
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "m", UAC_POS_UNIT_END);
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "a", UAC_POS_UNIT_END, 8000);
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  TdsOut r = run(in, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> rates;
  bool signal_before_8k = false;
  for (const ReadItem& it : r.out) {
    if (it.type == SYC_C_SIG) rates.push_back(words(it.payload)[0]);
    if (it.type == SYC_SIG && rates.size() == 2) signal_before_8k = true;
  }
  EXPECT_EQ(rates, (std::vector<uint32_t>{16000, 16000, 8000}));
  EXPECT_TRUE(signal_before_8k);
  // Kind 2 to a part tds did not load.
  in = {{SYC_UAC_REF, 0, ref_payload(UAC_REF_PARTS, 16000)},
        {SYC_UAC_FAC, 0, fac_payload(8, 100, 1.0f, 1.0f, 4, "a", UAC_POS_LAST, 0, 0)},
        {SYC_FIN, SYC_END_STREAM, {}}};
  r = run(in, "tds");
  EXPECT_NE(r.err.find("reference a une partietds incorrecte (erreur interne)\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.back().value, uint32_t(TDS_ERROR_REASON));
  // A coding tds does not read.
  in = {{SYC_UAC_REF, 0, ref_payload(UAC_REF_ADDRESS, 16000, 7)}, {SYC_FIN, SYC_END_STREAM, {}}};
  r = run(in, "tds");
  EXPECT_NE(r.err.find("tds ne traite que du signal code lineairement, loi A ou loi u!\n"), std::string::npos);
}

// A unit read from the signal file its reference names (kind 3) and a
// mu-law unit sent inline give the pulses of the source (less the small
// mean of the pieces around them).
TEST_F(TdsRun, FileReferenceAndMuLaw) {
  voice();
  testsup::write_file(dir + "/sig.raw", std::string(64, '\0') + pulse_signal(8, 100));
  std::string mulaw(801, char(0xFF));  // byte 255: 0
  for (int k = 0; k <= 8; ++k) mulaw[size_t(k * 100)] = char(0x80);  // byte 128: 32256
  const std::vector<StreamItem> in{
      {SYC_UAC_REF, 0, ref_payload(UAC_REF_FILE, 16000, 3, dir + "/sig.raw")},
      {SYC_UAC_FAC, 0, fac_payload(8, 100, 1.0f, 1.0f, 4, "a", UAC_POS_LAST, 0, 64)},
      {SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, 16000, 1, mulaw)},
      {SYC_UAC_FAC, 0, fac_payload(8, 100, 1.0f, 1.0f, 4, "a", UAC_POS_LAST)},
      {SYC_FIN, SYC_END_STREAM, {}}};
  const TdsOut r = run(in, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  int file_pulses = 0, mulaw_pulses = 0;
  for (int16_t v : r.samples) {
    file_pulses += v > 8192 * 0.97 && v <= 8192;
    mulaw_pulses += v > 32256 * 0.97 && v <= 32256;
  }
  EXPECT_GE(file_pulses, 6);
  EXPECT_GE(mulaw_pulses, 6);
  // A file that cannot be opened ends the run.
  const TdsOut bad = run({{SYC_UAC_REF, 0, ref_payload(UAC_REF_FILE, 16000, 3, dir + "/none.raw")},
                          {SYC_FIN, SYC_END_STREAM, {}}},
                         "tds");
  EXPECT_NE(bad.err.find("Impossible d'ouvrir le fichier de signal d'analyse"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out.back().value, uint32_t(TDS_ERROR_REASON));
}

// A voice loaded on demand (after ";") is loaded at its selection, after
// the initialisation data are gone, and announces its own rate; under "/H"
// no voice is taken up and the items pass.
TEST_F(TdsRun, OnDemandVoiceAndPassThrough) {
  voice();
  SynthSpec slow;
  slow.rate = 8000;
  SynthVoice u(dir, "u", slow);
  testsup::write_file(u.descriptor() + ".pho", testsup::read_file(u.descriptor()));
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t.dsc", "80 130 200", "100 100") +
                                             testsup::synth_voice_line("V2", "u.dsc", "80 130 200", "100 100"));
  std::vector<StreamItem> in{{SYC_VOX, 1, {}}};
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "a", UAC_POS_LAST, 8000);
  in.push_back({SYC_VOX, 0, {}});
  in.push_back({SYC_VOX, 1, {}});
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  TdsOut r = run(in, "tds V1 ; V2");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> rates;
  for (const ReadItem& it : r.of(SYC_C_SIG)) rates.push_back(words(it.payload)[0]);
  // The selections, and the first reference (at the rate of V2).
  EXPECT_EQ(rates, (std::vector<uint32_t>{16000, 8000, 8000, 16000, 8000}));
  EXPECT_FALSE(r.samples.empty());
  EXPECT_EQ(r.err.find("Impossible"), std::string::npos) << r.err;
  r = run(in, "tds V1 ; V2", "/H");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.of(SYC_C_SIG).empty());
  EXPECT_TRUE(r.of(SYC_SIG).empty());
  EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 1u);
  EXPECT_EQ(r.of(SYC_UAC_REF).size(), 1u);
}

// Decompression files of a small transform-coded set beside the descriptor:
// 16 bands of 16, categories 0 to 6 with levels {0, 1}, 7 pure noise.
void write_decomp_set(const std::string& dir, const std::string& qvec2, int c1) {
  auto rep = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  testsup::write_file(dir + "/t.dcp", "q.mlt q.nf q.rms h.mlt h.rms q1.vec q2.vec n.txt s.txt " +
                                          std::to_string(c1) + " 16000 16000 32 0 0 0 0 16 16\n");
  testsup::write_file(dir + "/q.mlt", "7" + rep(" 2 0 1 0.5", 7) + "\n");
  testsup::write_file(dir + "/q.nf", "1 0\n");
  testsup::write_file(dir + "/q.rms", "2 0 20 10\n");
  testsup::write_file(dir + "/h.mlt", "8" + rep(" 2 0 1 1 1", 7) + " 0\n");
  testsup::write_file(dir + "/h.rms", "16" + rep(" 2 0 1 1 1 0 1", 16) + "\n");
  testsup::write_file(dir + "/q1.vec", "7" + rep(" 1", 7) + "\n");
  testsup::write_file(dir + "/q2.vec", qvec2);
  testsup::write_file(dir + "/n.txt", "8 0 0 0 0 0 0.5 0.5 0.5\n");
  testsup::write_file(dir + "/s.txt", "4 8 0 0 0" + rep(" 0", 32) + "\n");
}

// A voice of compressed frames loads with its decompression set, refuses
// missing or damaged data with the loading messages, and speaks inline frames.
TEST_F(TdsRun, CompressedVoiceLoadsItsSet) {
  const SynthVoice v = voice();
  const std::string dir = v.descriptor().substr(0, v.descriptor().rfind('/'));
  std::string text = testsup::read_file(v.descriptor());
  text.replace(text.find("LINEAIRE"), 8, "TRAME");
  text.replace(text.find("t.ana\nPHONEMES"), 5, "t.ana\nt.dcp");
  testsup::write_file(v.descriptor(), text);
  testsup::write_file(v.descriptor() + ".pho", text);
  TdsOut r = run({{SYC_FIN, SYC_END_STREAM, {}}}, "tds");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Impossible de localiser le descripteur de decompression t.dcp, module tds.\n"),
            std::string::npos)
      << r.err;
  std::string qvec2 = "7";
  for (int i = 0; i < 7; ++i) qvec2 += " 1 16";
  write_decomp_set(dir, "6 1 16\n", 16);
  r = run({{SYC_FIN, SYC_END_STREAM, {}}}, "tds");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Impossible de lire le fichier QVec de decompression "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Chargement des donnees de decompression  pour la voix 1 impossible (t.dcp).\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Chargement du dicophone impossible pour la voix #1 (V1), module tds.\n"), std::string::npos);
  write_decomp_set(dir, qvec2, 32);
  r = run({{SYC_FIN, SYC_END_STREAM, {}}}, "tds");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("K = 256"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Initialisation des donnees de decompression  pour la voix 1 impossible (t.dcp).\n"),
            std::string::npos)
      << r.err;
  write_decomp_set(dir, qvec2, 16);
  std::string frames(4 * 32, '\0');
  for (int f = 0; f < 4; ++f) {
    frames[size_t(32 * f)] = char(0x80);      // band 0 at 20 dB
    frames[size_t(32 * f + 2)] = char(0xA0);  // coefficient 0: magnitude 1, sign +
  }
  std::vector<StreamItem> in;
  in.push_back({SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, 16000, 80, frames)});
  in.push_back({SYC_UAC_FAC, 0, fac_payload(4, 100, 1.0f, 1.0f, 2, "a", UAC_POS_LAST)});
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  r = run(in, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Impossible"), std::string::npos) << r.err;
  EXPECT_FALSE(r.samples.empty());
  bool sound = false;
  for (int16_t s : r.samples) sound = sound || s != 0;
  EXPECT_TRUE(sound);
}

// A coded voice loaded on demand is loaded and initialised at each selection
// and renders its frames the same both times.
TEST_F(TdsRun, OnDemandCodedVoiceDecodesTheSameTwice) {
  voice();
  SynthVoice u(dir, "u", SynthSpec{});
  std::string text = testsup::read_file(u.descriptor());
  text.replace(text.find("LINEAIRE"), 8, "TRAME");
  text.replace(text.find("u.ana\nPHONEMES"), 5, "u.ana\nt.dcp");
  testsup::write_file(u.descriptor(), text);
  testsup::write_file(u.descriptor() + ".pho", text);
  std::string qvec2 = "7";
  for (int i = 0; i < 7; ++i) qvec2 += " 1 16";
  write_decomp_set(dir, qvec2, 16);
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t.dsc", "80 130 200", "100 100") +
                                             testsup::synth_voice_line("V2", "u.dsc", "80 130 200", "100 100"));
  std::string frames(4 * 32, '\0');
  for (int f = 0; f < 4; ++f) {
    frames[size_t(32 * f)] = char(0x80);
    frames[size_t(32 * f + 2)] = char(0xA0 | f);
  }
  std::vector<StreamItem> in{{SYC_VOX, 1, {}}};
  for (int k = 0; k < 2; ++k) {
    in.push_back({SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, 16000, 80, frames)});
    in.push_back({SYC_UAC_FAC, 0, fac_payload(4, 100, 1.0f, 1.0f, 2, "a", UAC_POS_LAST)});
    if (k == 0) {
      in.push_back({SYC_VOX, 0, {}});
      in.push_back({SYC_VOX, 1, {}});
    }
  }
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  const TdsOut r = run(in, "tds V1 ; V2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Impossible"), std::string::npos) << r.err;
  ASSERT_FALSE(r.samples.empty());
  ASSERT_EQ(r.samples.size() % 2, 0u);
  const size_t half = r.samples.size() / 2;
  EXPECT_EQ(std::vector<int16_t>(r.samples.begin(), r.samples.begin() + long(half)),
            std::vector<int16_t>(r.samples.begin() + long(half), r.samples.end()));
}

// A diphone whose last period is dropped gives back its last period made,
// and the unit join after it makes that period again: the join is built from
// the diphone's end, not from its silent first period, so no pulse is lost.
TEST_F(TdsRun, TakenBackPeriodIsJoinedFromTheDiphonesEnd) {
  voice();
  std::vector<StreamItem> in;
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "a", UAC_POS_UNIT_END);
  std::string silent_start = pulse_signal(8, 100);
  silent_start[0] = silent_start[1] = '\0';
  std::string fac = fac_payload(8, 100, 1.0f, 1.0f, 4, "m", UAC_POS_UNIT_END);
  const float dropped = 0.3f;
  std::memcpy(&fac[size_t(uac_fac_time_at(9) + 4 * 7)], &dropped, 4);
  in.push_back({SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, 16000, 3, silent_start)});
  in.push_back({SYC_UAC_FAC, 0, fac});
  inline_unit(&in, 8, 100, 1.0f, 1.0f, "a", UAC_POS_LAST);
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  const TdsOut r = run(in, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int> p = pulses(r.samples);
  ASSERT_GT(p.size(), 18u);
  for (size_t k = 1; k < p.size(); ++k) EXPECT_NEAR(p[k] - p[k - 1], 100, 1) << "pulse " << k << " at " << p[k];
}

// Full-scale pulses through the joins saturate instead of wrapping.
TEST_F(TdsRun, FullScaleSignalSaturates) {
  voice();
  std::vector<StreamItem> in;
  for (int k = 0; k < 3; ++k) {
    in.push_back({SYC_UAC_REF, 0, ref_payload(UAC_REF_INLINE, 16000, 3, pulse_signal(8, 100, 32767))});
    in.push_back({SYC_UAC_FAC, 0, fac_payload(8, 100, 1.0f, 0.5f, 4, "a", k == 2 ? UAC_POS_LAST : UAC_POS_UNIT_END)});
  }
  in.push_back({SYC_FIN, SYC_END_STREAM, {}});
  const TdsOut r = run(in, "tds");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(*std::min_element(r.samples.begin(), r.samples.end()), 0);
}

// The same phrase with units sent inline ("/@") and by part reference
// ("/C 1"), a diphone dropped whole between them: the same samples.
TEST_F(TdsRun, InlineUnitsMatchPartReferences) {
  const SynthVoice v = voice();
  const std::vector<Phone> phones{{"a", 200, 120, 120}, {"m", 2, 120, 120}, {"a", 2, 120, 120},
                                  {"m", 150, 120, 120}, {"a", 200, 120, 120}};
  const TdsOut parts = run(phrase(v, phones), "rgl tds", "/C 1");
  ASSERT_EQ(parts.status, 0) << parts.err;
  const TdsOut inl = run(phrase(v, phones), "rgl tds", "/@");
  ASSERT_EQ(inl.status, 0) << inl.err;
  ASSERT_GT(parts.samples.size(), 1000u);
  EXPECT_EQ(inl.samples, parts.samples);
  // The units really came inline.
  int inline_refs = 0;
  for (const ReadItem& it : run(phrase(v, phones), "rgl", "/@").of(SYC_UAC_REF))
    inline_refs += it.payload[0] == UAC_REF_INLINE;
  EXPECT_EQ(inline_refs, 6);
}

// Damaged references, units and unit identifications through "rgl tds" and
// "tds": every run ends (the sanitizer build reports any fault).
TEST_F(TdsRun, DamagedStreamsEndEveryRun) {
  // A sanitizer report in divi32 gives its own exit status.
  setenv("ASAN_OPTIONS", "exitcode=99", 1);
  setenv("UBSAN_OPTIONS", "exitcode=98", 1);
  const SynthVoice v = voice();
  std::mt19937 rng(28);
  for (int round = 0; round < 16; ++round) {
    std::vector<StreamItem> in{{SYC_C_UAC, 3, {}}, pause_pho()};
    for (int k = 0; k < 40; ++k) {
      switch (rng() % 5) {
        case 0: {
          SycUacIdData u = v.unit({"a", "m"});
          if (rng() % 3 == 0) u.ids[rng() % 2] = int32_t(rng());
          in.push_back({SYC_UAC_ID, 0, uac_item_payload(u)});
          in.push_back(pho({"m", int(rng() % 300), int(rng() % 400), int(rng() % 400)}));
          break;
        }
        case 1: {
          const int kinds[] = {0, 1, 2, 4, 5, -1, 3};
          std::string tail = pulse_signal(int(rng() % 10), int(rng() % 200) + 1);
          tail.resize(rng() % (tail.size() + 1));
          in.push_back({SYC_UAC_REF, 0, ref_payload(kinds[rng() % 6], int(rng() % 3) ? 16000 : 8000, int(rng() % 4),
                                                    tail)});
          break;
        }
        case 2: {
          std::string f = fac_payload(int(rng() % 12) + 1, int(rng() % 300) - 20, float(rng() % 500) / 100.0f,
                                      float(int(rng() % 600) - 50) / 100.0f, int(rng() % 14), "a", int(rng() % 3),
                                      int(rng() % 7) - 1, int32_t(rng() % 4 ? rng() % 100000 : rng()));
          for (int b = 0; b < 3; ++b)
            if (rng() % 2) f[rng() % f.size()] = char(rng());
          if (rng() % 4 == 0) f.resize(rng() % f.size() + 1);
          in.push_back({SYC_UAC_FAC, 0, f});
          break;
        }
        case 3:
          in.push_back({SYC_SIL, uint32_t(rng() % 5000), {}});
          break;
        default:
          in.push_back(pause_pho());
          break;
      }
    }
    in.push_back({SYC_FIN, SYC_END_STREAM, {}});
    for (const char* set : {"rgl tds", "tds"}) {
      const TdsOut r = run(in, set);
      ASSERT_FALSE(r.out.empty()) << r.err;
      EXPECT_EQ(r.out.back().type, SYC_FIN);
      EXPECT_TRUE(r.status != 99 && r.status != 98 && r.status != 23 && r.status >= 0) << r.status;
    }
  }
}

}  // namespace
