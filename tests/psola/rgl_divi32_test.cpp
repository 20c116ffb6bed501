// divi32 running the set "rgl" between binary item files on small synthetic
// voices: factors of the unit items, pauses, references, item order, voice
// changes, and the built voice through `rusvoice items`.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include "items.h"
#include "synth_voice.h"
#include "test_support.h"

namespace {

using testsup::ReadItem;
using testsup::SynthSpec;
using testsup::SynthVoice;

// A sounding phoneme with a duration in ms and one pitch for its whole length; pho() passes hz as
// both start and end, so the pitch is level.
struct Phone {
  std::string code;
  int ms;
  int hz;
};

StreamItem pho(const Phone& p) { return {SYC_PHO, 0, pho_item_payload(p.code, p.ms, p.hz, p.hz, false)}; }
StreamItem pause_pho() { return {SYC_PHO, 0, pho_item_payload("#", 0, 0, 0, true)}; }
StreamItem uac(const SynthVoice& v, const std::vector<std::string>& codes) {
  return {SYC_UAC_ID, 0, uac_item_payload(v.unit(codes))};
}

// One phrase: "#", the phonemes, "#", a diphone after each but the last.
void phrase(const SynthVoice& v, const std::vector<Phone>& phones, std::vector<StreamItem>* out) {
  std::vector<std::string> codes{"#"};
  for (const Phone& p : phones) codes.push_back(p.code);
  codes.push_back("#");
  out->push_back(pause_pho());
  // Each diphone goes ahead of the phoneme it leads into. For the single phone "a" the items are
  // "#", #-a, a, a-#, "#", so index 3 is the first place behind the items of the first unit and
  // the third item from the end is the last phone; tests below insert and patch at these places.
  for (size_t k = 0; k < phones.size(); ++k) {
    out->push_back(uac(v, {codes[k], codes[k + 1]}));
    out->push_back(pho(phones[k]));
  }
  out->push_back(uac(v, {codes[codes.size() - 2], "#"}));
  out->push_back(pause_pho());
}

// What one run left behind. The status starts at -1 so that a result no run has filled cannot pass
// for success; out stays empty when the run wrote no item file.
struct RglOut {
  int status = -1;
  std::vector<ReadItem> out;
  std::string err;
  std::vector<ReadItem> of(uint16_t type) const {
    std::vector<ReadItem> r;
    for (const ReadItem& it : out)
      if (it.type == type) r.push_back(it);
    return r;
  }
  // A pause may come out in several SYC_SIL items, so lengths are compared as the sum.
  int64_t silence_ms() const {
    int64_t sum = 0;
    for (const ReadItem& it : of(SYC_SIL)) sum += it.value;
    return sum;
  }
};

class RglRun : public ::testing::Test {
 protected:
  std::string dir = testsup::temp_dir();
  // A voice V1 of the synthetic descriptor, mapping and factors the identity.
  SynthVoice voice(const SynthSpec& spec, const std::string& name = "t") {
    SynthVoice v(dir, name, spec);
    testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", name + ".dsc", "80 130 200", "100 100"));
    return v;
  }
  RglOut run(const std::vector<StreamItem>& in, const std::string& options = "", const std::string& vox = "V1") {
    testsup::write_file(dir + "/canaux.dsc",
                        "IN\ni/o syc in.syc\nSYN\nmdl rgl\nvox " + vox + "\nOUT\ni/o syc out.syc\n");
    testsup::write_file(dir + "/in.syc", stream_bytes(in));
    // Without this a run that writes nothing would be judged by the output of the run before it.
    std::remove((dir + "/out.syc").c_str());
    RglOut r;
    r.status = testsup::run_in(dir, DIVI32_PATH,
                               "/v voix.dsc /c canaux.dsc /e err.txt /g 4" + (options.empty() ? "" : " /m " + options));
    if (std::filesystem::exists(dir + "/out.syc")) r.out = testsup::read_item_file(dir + "/out.syc");
    r.err = testsup::read_file(dir + "/err.txt");
    return r;
  }
};

// Frames a body with the unit code first and the end item last. 3 is the code the regulator
// accepts; UnitCodesAndPassThrough shows 4 being refused.
std::vector<StreamItem> with_ends(std::vector<StreamItem> body) {
  body.insert(body.begin(), {SYC_C_UAC, 3, {}});
  body.push_back({SYC_FIN, SYC_END_STREAM, {}});
  return body;
}

// Each voiced period of a sounding phoneme asked for twice its source length
// at 128 Hz: time 2.0 and pitch 100 / 125.
void expect_doubled(const RglOut& r) {
  const auto facs = r.of(SYC_UAC_FAC);
  ASSERT_EQ(facs.size(), 4u) << r.err;
  int voiced = 0;
  for (const ReadItem& it : facs) {
    const testsup::FacItem f = testsup::fac_of(it.payload);
    for (int k = 0; k + 1 < f.head.n; ++k) {
      if (!f.voiced[size_t(k)]) {
        EXPECT_FLOAT_EQ(f.time[size_t(k)], 1.0f);
        continue;
      }
      ++voiced;
      EXPECT_NEAR(f.time[size_t(k)], 2.0, 1e-3) << "period " << k;
      EXPECT_NEAR(f.pitch[size_t(k)], 0.8, 1e-3) << "period " << k;
    }
  }
  // Each of the three phonemes is cut in two by its neighbouring diphones, and each half holds
  // SYNTH_PERIODS voiced periods. The exact count keeps the checks above from passing merely
  // because no period was voiced.
  EXPECT_EQ(voiced, 3 * 2 * testsup::SYNTH_PERIODS);
}

std::vector<StreamItem> doubled_phrase(const SynthVoice& v) {
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}, {"m", 100, 128}, {"a", 100, 128}}, &in);
  // The last "a" with a pitch code that drops its first point: 100 Hz,
  // replaced by the second point (100 + 28).
  SycPhoData p{};
  // The phrase ends in a, a-#, "#", so the third item from the end is the last "a". It has to be
  // patched before with_ends() shifts the count by adding the end item.
  std::memcpy(&p, in[in.size() - 3].payload.data(), in[in.size() - 3].payload.size());
  p.pitch = 0x2064;
  p.seg[0].step = 28;
  in[in.size() - 3].payload.assign(reinterpret_cast<const char*>(&p), size_t(pho_length(p.n)));
  return with_ends(in);
}

TEST_F(RglRun, FactorsOfDoubledPhonemesAndAddressReferences) {
  const SynthVoice v = voice(SynthSpec{});
  const RglOut r = run(doubled_phrase(v));
  ASSERT_EQ(r.status, 0) << r.err;
  expect_doubled(r);
  // No signal parts: every unit by address, the only references those of
  // the selection and the open, ahead of the first unit.
  std::vector<int> kinds;
  bool unit_seen = false;
  for (const ReadItem& it : r.out) {
    if (it.type == SYC_UAC_FAC) {
      unit_seen = true;
      EXPECT_EQ(testsup::fac_of(it.payload).head.kind, -1);
    }
    if (it.type == SYC_UAC_REF) {
      EXPECT_FALSE(unit_seen);
      SycUacRefData ref;
      std::memcpy(&ref, it.payload.data(), sizeof ref);
      kinds.push_back(ref.kind);
      EXPECT_EQ(ref.rate, 16000);
      EXPECT_EQ(ref.coding, 3);
    }
  }
  EXPECT_EQ(kinds, (std::vector<int>{0, 0}));
  EXPECT_EQ(r.of(SYC_C_UAC).size(), 1u);
  // Positions: inside the chain 1 (end of unit), the last 0.
  const auto facs = r.of(SYC_UAC_FAC);
  EXPECT_EQ(testsup::fac_of(facs.back().payload).head.position, 0);
  EXPECT_EQ(testsup::fac_of(facs.front().payload).head.position, 1);
  EXPECT_EQ(testsup::fac_of(facs.front().payload).code, "# ");
  EXPECT_EQ(testsup::fac_of(facs[1].payload).code, "a ");
}

TEST_F(RglRun, LowPitchNeverStretchesAPeriodPastItsPieces) {
  // Source periods of 100 samples (160 Hz): 128 Hz is lowered as asked
  // (factor 0.8), 40 Hz and 20 Hz only to 80 Hz (factor 0.5), so tds's two
  // pieces of a period, one source period each, still meet.
  const SynthVoice v = voice(SynthSpec{});
  // For the source at 160 Hz, 40 Hz would need a factor of 0.25 and 20 Hz one of 0.125; both have
  // to stop at 0.5.
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}, {"m", 100, 40}, {"a", 100, 20}}, &in);
  const RglOut r = run(with_ends(in));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<float> lowest;
  for (const ReadItem& it : r.of(SYC_UAC_FAC)) {
    const testsup::FacItem f = testsup::fac_of(it.payload);
    float low = 1.0f;
    for (int k = 0; k + 1 < f.head.n; ++k)
      if (f.voiced[size_t(k)]) low = std::min(low, f.pitch[size_t(k)]);
    lowest.push_back(low);
  }
  ASSERT_EQ(lowest.size(), 4u);
  // Unit 0 is #-a and holds only the 128 Hz half. Unit 1 is a-m: its first half is at 0.8 too, but
  // the minimum comes from the m at 40 Hz.
  EXPECT_NEAR(lowest[0], 0.8, 1e-3);
  for (size_t u = 1; u < lowest.size(); ++u) EXPECT_NEAR(lowest[u], 0.5, 1e-3) << "unit " << u;
}

TEST_F(RglRun, PackedRecordsGiveTheMarksAndFactorsOfFixedOnes) {
  SynthSpec packed;
  packed.packed = true;
  const SynthVoice fixed_voice = voice(SynthSpec{}, "f");
  // This run has to come before the next voice() call, which points voix.dsc at the packed voice.
  const RglOut fixed = run(doubled_phrase(fixed_voice));
  const SynthVoice packed_voice = voice(packed, "p");
  const RglOut other = run(doubled_phrase(packed_voice));
  ASSERT_EQ(other.status, 0) << other.err;
  expect_doubled(other);
  const auto a = fixed.of(SYC_UAC_FAC), b = other.of(SYC_UAC_FAC);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)  // all but the signal reference
    EXPECT_EQ(a[i].payload.substr(4), b[i].payload.substr(4)) << "unit " << i;
}

TEST_F(RglRun, SignalPartsGiveOffsetsAndPartReferences) {
  const SynthVoice v = voice(SynthSpec{});
  const RglOut r = run(doubled_phrase(v), "/C 1");
  ASSERT_EQ(r.status, 0) << r.err;
  // With /C 1 the units refer to a part of the signal, kind 0, where a run without the option
  // gives addresses, kind -1.
  for (const ReadItem& it : r.of(SYC_UAC_FAC)) EXPECT_EQ(testsup::fac_of(it.payload).head.kind, 0);
  const auto refs = r.of(SYC_UAC_REF);
  ASSERT_EQ(refs.size(), 2u);
  // The length is given because the literal holds a zero byte, which would otherwise end the
  // string after one character.
  for (const ReadItem& it : refs) EXPECT_EQ(it.payload.substr(0, 2), std::string("\2\0", 2));
  // The first unit's reference is the byte offset of its signal.
  EXPECT_EQ(testsup::fac_of(r.of(SYC_UAC_FAC)[1].payload).head.reference, v.signal_at("a", "m"));
}

// The two pause cases at 8 kHz: a silent half of 800 samples keeps its
// length (1600 pending, 100 ms put at once, 800 left), one of 3000 shrinks
// to 2338 with 62 samples pending.
TEST_F(RglRun, PausesAbsorbedBySilentHalves) {
  struct Case {
    int half;
    std::vector<uint32_t> silences;  // ms put after the pause and at the flush
    double shrink;                   // time factor of the last silent half
  };
  // 300 ms at 8 kHz are 2400 samples. Behind a half of 800, 1600 remain: 800 go out as 100 ms and
  // the flush gives the other 100 ms. A half of 3000 is longer than the pause, so it shrinks to
  // 2338 and the 62 samples left are 7.75 ms, put as 7.
  for (const Case& c : {Case{800, {100, 100}, 1.0}, Case{3000, {7}, 2338.0 / 3000}}) {
    SCOPED_TRACE(c.half);
    SynthSpec spec;
    spec.rate = 8000;
    spec.pause_half = c.half;
    const SynthVoice v = voice(spec);
    std::vector<StreamItem> in;
    phrase(v, {{"a", 100, 128}}, &in);
    in.push_back({SYC_SIL, 300, {}});
    in.push_back({SYC_FLUSH, 0, {}});
    const RglOut r = run(with_ends(in));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> silences;
    for (const ReadItem& it : r.of(SYC_SIL)) silences.push_back(it.value);
    EXPECT_EQ(silences, c.silences);
    const testsup::FacItem last = testsup::fac_of(r.of(SYC_UAC_FAC).back().payload);
    EXPECT_NEAR(last.time[size_t(last.boundary)], c.shrink, 1e-4);
  }
}

TEST_F(RglRun, LongPauseComesOutWhole) {
  const SynthVoice v = voice(SynthSpec{});
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}}, &in);
  // 200000 ms are 3200000 samples at 16 kHz, far beyond a 16-bit count; the pause may be split
  // over items, so only the sum is checked.
  in.push_back({SYC_SIL, 200000, {}});
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut r = run(with_ends(in));
  ASSERT_EQ(r.status, 0) << r.err;
  // Both silent halves (800 samples, 50 ms each) keep their length.
  EXPECT_EQ(r.silence_ms() + 50 + 50, 200000);
}

TEST_F(RglRun, NoProsodyKeepsRecordedUnitsAndWholePauses) {
  const SynthVoice v = voice(SynthSpec{});
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}}, &in);
  in.push_back({SYC_SIL, 300, {}});
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut r = run(with_ends(in), "/Q");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const ReadItem& it : r.of(SYC_UAC_FAC)) {
    const testsup::FacItem f = testsup::fac_of(it.payload);
    for (int k = 0; k + 1 < f.head.n; ++k) {
      EXPECT_FLOAT_EQ(f.time[size_t(k)], 1.0f);
      EXPECT_FLOAT_EQ(f.pitch[size_t(k)], 1.0f);
    }
  }
  EXPECT_EQ(r.silence_ms(), 300);
}

TEST_F(RglRun, PassedItemsWaitBehindTheUnitsTheyFollowed) {
  const SynthVoice v = voice(SynthSpec{});
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}}, &in);
  // Inside the chain, after the first unit's items: 25 tags, more than the
  // 19 the FIFO holds.
  std::vector<StreamItem> tags;
  for (uint32_t k = 0; k < 25; ++k) tags.push_back({SYC_TAG, k, {}});
  in.insert(in.begin() + 3, tags.begin(), tags.end());
  const RglOut r = run(with_ends(in));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> order;
  for (const ReadItem& it : r.out)
    if (it.type == SYC_TAG || it.type == SYC_UAC_FAC)
      order.push_back(it.type == SYC_TAG ? std::to_string(it.value) : "U");
  std::vector<std::string> expected;
  // Of the 25 tags 19 can wait behind the unit; the other 25 - 19 = 6 are pushed out ahead of it,
  // so 0 to 5 come before the first "U" and 6 to 24 between the two units. The order among the
  // tags is kept.
  for (int k = 0; k < 6; ++k) expected.push_back(std::to_string(k));
  expected.push_back("U");
  for (int k = 6; k < 25; ++k) expected.push_back(std::to_string(k));
  expected.push_back("U");
  EXPECT_EQ(order, expected);
}

TEST_F(RglRun, DurationItemsMultiplyAndAreTraced) {
  const SynthVoice v = voice(SynthSpec{});
  // Two steps of +10 % multiply: 1.1 * 1.1 = 1.21, not 1.20 as a sum would give. The stream needs
  // no phonemes, as the trace alone shows the product.
  std::vector<StreamItem> in{{SYC_PARAM, item_subcode_value(MOD_DUREE, 10), {}},
                             {SYC_PARAM, item_subcode_value(MOD_DUREE, 10), {}},
                             {SYC_PARAM, item_subcode_value(MOD_VOLUM, 10), {}}};
  const RglOut r = run(with_ends(in));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Duree Phoneme= 1.21*d"), std::string::npos) << r.err;
  // A parameter the regulator does not handle goes on.
  ASSERT_EQ(r.of(SYC_PARAM).size(), 1u);
  EXPECT_EQ(r.of(SYC_PARAM)[0].value, item_subcode_value(MOD_VOLUM, 10));
}

TEST_F(RglRun, VoicesTheSetDoesNotHandlePassThrough) {
  const SynthVoice v = voice(SynthSpec{});
  // Has to come after voice(), which writes a voix.dsc with V1 alone.
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t.dsc", "80 130 200", "100 100") +
                                             testsup::synth_voice_line("V2", "t.dsc", "80 130 200", "100 100"));
  // SYC_VOX counts from 0, so 1 selects V2, which voix.dsc lists but the channel file's vox does
  // not name. The phrase then leaves as it came, three phonemes and two diphones.
  std::vector<StreamItem> in{{SYC_VOX, 1, {}}};
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut r = run(with_ends(in));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 0u);
  EXPECT_EQ(r.of(SYC_PHO).size(), 3u);
  EXPECT_EQ(r.of(SYC_UAC_ID).size(), 2u);
}

TEST_F(RglRun, OnDemandVoiceThatCannotLoadFallsBack) {
  const SynthVoice v = voice(SynthSpec{});
  SynthVoice(dir, "u", SynthSpec{});
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t.dsc", "80 130 200", "100 100") +
                                             testsup::synth_voice_line("V2", "u.dsc", "80 130 200", "100 100"));
  // Found at start-up, unreadable when it is selected.
  std::remove((dir + "/u.ana").c_str());
  // A directory of the same name still exists when divi32 looks for the file, but it cannot be
  // read as one.
  std::filesystem::create_directory(dir + "/u.ana");
  std::vector<StreamItem> in{{SYC_VOX, 1, {}}};
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut r = run(with_ends(in), "", "V1 ; V2");
  ASSERT_EQ(r.status, 0) << r.err;
  // Messages number the voices from 1 while SYC_VOX counts from 0, so "#2" is the value 1.
  EXPECT_NE(r.err.find("impossible d'utiliser la voix #2 (V2)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("on conserve la voix courante, voix #1 (V1)"), std::string::npos) << r.err;
  const auto vox = r.of(SYC_VOX);
  ASSERT_EQ(vox.size(), 2u);
  EXPECT_EQ(vox[0].value, 1u);
  // The requested change has gone out already, so a second SYC_VOX tells the receivers to return
  // to V1.
  EXPECT_EQ(vox[1].value, 0u);
  EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 2u);
}

TEST_F(RglRun, OnDemandVoiceLoadsWhenSelected) {
  const SynthVoice v = voice(SynthSpec{});
  SynthSpec eight;
  eight.rate = 8000;
  SynthVoice(dir, "e", eight);
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t.dsc", "80 130 200", "100 100") +
                                             testsup::synth_voice_line("V2", "e.dsc", "80 130 200", "100 100"));
  std::vector<StreamItem> in{{SYC_VOX, 1, {}}};
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut r = run(with_ends(in), "", "V1 ; V2");
  ASSERT_EQ(r.status, 0) << r.err;
  // The new voice's unit code and reference follow the SYC_VOX; the open's
  // pending reference is served by it.
  std::vector<uint16_t> head;
  // The bound on r.out.size() lets a short output fail the comparison of types instead of being
  // read past its end.
  for (size_t k = 0; k < 6 && k < r.out.size(); ++k) head.push_back(r.out[k].type);
  EXPECT_EQ(head, (std::vector<uint16_t>{SYC_C_UAC, SYC_UAC_REF, SYC_VOX, SYC_C_UAC, SYC_UAC_REF, SYC_UAC_FAC}));
  SycUacRefData ref;
  std::memcpy(&ref, r.out[4].payload.data(), sizeof ref);
  EXPECT_EQ(ref.rate, 8000);
  EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 2u);
}

TEST_F(RglRun, UnitCodesAndPassThrough) {
  const SynthVoice v = voice(SynthSpec{});
  std::vector<StreamItem> in;
  phrase(v, {{"a", 100, 128}}, &in);
  const RglOut pass = run(with_ends(in), "/H");
  ASSERT_EQ(pass.status, 0) << pass.err;
  ASSERT_EQ(pass.out.size(), in.size() + 2);  // what came in, with its SYC_C_UAC and SYC_FIN
  EXPECT_EQ(pass.of(SYC_UAC_REF).size(), 0u);
  EXPECT_EQ(pass.of(SYC_C_UAC).size(), 1u);
  EXPECT_EQ(pass.of(SYC_PHO).size(), 3u);
  in.push_back({SYC_C_UAC, 4, {}});
  const RglOut bad = run(with_ends(in));
  EXPECT_NE(bad.err.find("Code d'UAC incorrect: desaccord Apparieur-Regulateur."), std::string::npos) << bad.err;
  ASSERT_FALSE(bad.out.empty());
  // A refused stream is still closed with SYC_FIN, but with 1760 in place of SYC_END_STREAM, so a
  // reader can tell the two ends apart.
  EXPECT_EQ(bad.out.back().type, SYC_FIN);
  EXPECT_EQ(bad.out.back().value, 1760u);
}

TEST_F(RglRun, SeventeenthPhonemeOfAUnitEndsTheRun) {
  const SynthVoice v = voice(SynthSpec{});
  // 16 phonemes are the most a unit may have, both pauses counted. The codes are "#", then a and m
  // in turn, then "#".
  for (int count : {16, 17}) {
    SCOPED_TRACE(count);
    std::vector<std::string> codes{"#"};
    for (int k = 1; k < count - 1; ++k) codes.push_back(k % 2 ? "a" : "m");
    codes.push_back("#");
    std::vector<StreamItem> in{pause_pho(), uac(v, codes)};
    for (size_t k = 1; k < codes.size(); ++k)
      in.push_back(k + 1 < codes.size() ? pho({codes[k], 100, 128}) : pause_pho());
    const RglOut r = run(with_ends(in));
    if (count == 16) {
      // A unit of 16 phonemes comes out as one SYC_UAC_FAC per neighbouring pair, 15 in all.
      EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 15u) << r.err;
      EXPECT_EQ(r.out.back().value, uint32_t(SYC_END_STREAM));
    } else {
      EXPECT_NE(r.err.find("Depassement de MAX_PHON_UAC. "), std::string::npos) << r.err;
      EXPECT_EQ(r.out.back().value, 1760u);
    }
  }
}

TEST(UnitStream, LongPhonemesSpreadOverSegmentsAndPausesSplitPhrases) {
  SycPhoData p{};
  // 600 ms do not fit one segment; they become three of 200 ms, and the rise from 100 to 160 Hz is
  // shared as 60 / 3 = 20 per segment.
  const std::string bytes = pho_item_payload("a0", 600, 100, 160, false);
  ASSERT_EQ(bytes.size(), size_t(pho_length(3)));
  std::memcpy(&p, bytes.data(), bytes.size());
  EXPECT_EQ(p.pitch, 100);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.seg[k].dur, 200);
    EXPECT_EQ(p.seg[k].step, 20);
  }
  // A duration byte holds at most 255 ms, so 4000 ms would take 16 segments; the count stops at
  // 10. The temporary payload lives until the end of this statement, long enough for the copy.
  std::memcpy(&p, pho_item_payload("a0", 4000, 100, 100, false).data(), pho_length(10));
  EXPECT_EQ(p.n, 10);
  // The list has no closing pause, and unit_stream() adds one: the last SYC_PHO stands for it. The
  // pause in the middle ends one phrase and starts the next, so it gives a "#" on either side of
  // its SYC_SIL, and each phrase has two diphones.
  std::vector<ItemPhone> phones{{"#", true, 200}, {"m", false, 80, 120, 120}, {"#", true, 300},
                                {"a0", false, 90, 120, 120}};
  int pairs = 0;
  // Accepts every pair and hands out a new id each time, so the order of items is tested without a
  // voice.
  const DiphoneLookup any = [&](const std::string&, const std::string&, SycUacIdData* u) {
    u->count = 2;
    u->ids[0] = 2112 * pairs++;
    return true;
  };
  std::vector<StreamItem> out;
  std::string err;
  ASSERT_EQ(unit_stream(phones, any, &out, &err), 1) << err;
  std::vector<uint16_t> types;
  for (const StreamItem& it : out) types.push_back(it.type);
  EXPECT_EQ(types, (std::vector<uint16_t>{SYC_C_UAC, SYC_SIL, SYC_PHO, SYC_UAC_ID, SYC_PHO, SYC_UAC_ID, SYC_PHO,
                                          SYC_SIL, SYC_PHO, SYC_UAC_ID, SYC_PHO, SYC_UAC_ID, SYC_PHO, SYC_FIN}));
  EXPECT_EQ(out[1].value, 200u);
  EXPECT_EQ(out[7].value, 300u);
}

// The built 16 kHz voice: `rusvoice items` writes the matcher's stream,
// rgl turns its five diphones into five units, and a saved base gives the
// same output.
TEST_F(RglRun, BuiltVoiceFromItemsAndFromASavedBase) {
  const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/ru16.dsc";
  if (!std::filesystem::exists(dsc)) GTEST_SKIP() << "ru16 not built: scripts/setup installs the voice corpus";
  ASSERT_EQ(testsup::run_in(dir, RUSVOICE_PATH,
                            "items " + dsc + " \"#:200 m:80 a0:150:120 m:70 a0:160:110 #:300\" -o in.syc"),
            0);
  EXPECT_EQ(testsup::run_in(dir, RUSVOICE_PATH, "items " + dsc + " \"m q9\" -o bad.syc"), 1);
  testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("Ivan", dsc, "99 143 195", "271 271"));
  testsup::write_file(dir + "/canaux.dsc", "IN\ni/o syc in.syc\nSYN\nmdl rgl\nvox Ivan\nOUT\ni/o syc out.syc\n");
  const std::string args = "/v voix.dsc /c canaux.dsc /e err.txt";
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, args), 0) << testsup::read_file(dir + "/err.txt");
  const std::string direct = testsup::read_file(dir + "/out.syc");
  RglOut r;
  r.out = testsup::read_item_file(dir + "/out.syc");
  EXPECT_EQ(r.of(SYC_UAC_FAC).size(), 5u);
  EXPECT_EQ(r.silence_ms() > 0, true);
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, args + " /s base.dat"), 0) << testsup::read_file(dir + "/err.txt");
  // Removed so that the file read next can only come from the run with /d.
  std::remove((dir + "/out.syc").c_str());
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, "/d base.dat /e err.txt"), 0) << testsup::read_file(dir + "/err.txt");
  const std::string saved = testsup::read_file(dir + "/out.syc");
  // The same items; an address reference is an offset in the execution
  // segment, which a generated base lays out otherwise than the heap.
  auto masked = [&](const std::string& path) {
    std::vector<StreamItem> items;
    for (const ReadItem& it : testsup::read_item_file(path)) {
      items.push_back({it.type, it.value, it.payload});
      // The reference fills the first four bytes of the payload; they are zeroed in both outputs
      // and all the rest is compared.
      if (it.type == SYC_UAC_FAC) items.back().payload.replace(0, 4, 4, '\0');
    }
    return stream_bytes(items);
  };
  testsup::write_file(dir + "/direct.syc", direct);
  EXPECT_EQ(masked(dir + "/out.syc"), masked(dir + "/direct.syc"));
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, "/d base.dat /e err.txt"), 0);
  // Two runs from the same base share one layout, so here the bytes must agree without masking.
  EXPECT_EQ(testsup::read_file(dir + "/out.syc"), saved);
}

// Damaged voice files are refused when the voice loads, with a message that
// names the file and why, and the run fails: a segmentation file none of
// whose records marks a diphone, a signal file that holds the signal of no
// diphone. A file with some records damaged still speaks with the others,
// unless more than a quarter of the text's diphones gave no signal.
TEST_F(RglRun, DamagedVoiceFilesRefusedAtLoad) {
  struct Case {
    const char* what;
    const char* file;
    std::string (*damage)(const std::string& bytes);
    const char* message;   // empty: the run speaks
  };
  const std::vector<Case> cases = {
      {"zeroed .seg", "t.seg", [](const std::string& b) { return std::string(b.size(), '\0'); },
       "Segmentation file %s refused: none of its 676 records marks a diphone"},
      {"0xFF .seg", "t.seg", [](const std::string& b) { return std::string(b.size(), '\xff'); },
       "Segmentation file %s refused: none of its 676 records marks a diphone"},
      {"empty .ana", "t.ana", [](const std::string&) { return std::string(); },
       "Signal file %s refused: the signal of no diphone lies inside its 0 bytes"},
      {"half the .ana", "t.ana", [](const std::string& b) { return b.substr(0, b.size() / 2); },
       ""},
      {"the first records of the .seg zeroed, one of the text's two diphones among them", "t.seg",
       [](const std::string& b) { return std::string(10 * 2112, '\0') + b.substr(10 * 2112); },
       "1 des 2 diphones du texte n'ont donne aucun signal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes the files afresh, so that damage from the case before does not remain.
    const SynthVoice v = voice(SynthSpec{});
    const std::string path = dir + "/" + c.file;
    testsup::write_file(path, c.damage(testsup::read_file(path)));
    std::vector<StreamItem> in;
    phrase(v, {{"a", 100, 128}}, &in);
    const RglOut r = run(with_ends(in));
    if (*c.message == '\0') {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    // One lost diphone of two is half the text, more than the quarter allowed, so that run fails
    // as well, though its voice has loaded.
    EXPECT_EQ(r.status, 1) << r.err;
    char want[512];
    std::snprintf(want, sizeof want, c.message, path.c_str());
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    // The two failures differ in kind: a refused file is a fatal error at load, while too many
    // silent diphones end the channel.
    EXPECT_NE(r.err.find(std::strstr(want, "refused") ? "ERREUR FATALE" : "PERTE DE CANAL"), std::string::npos)
        << r.err;
  }
}

// Damaged streams: random unit counts and identifiers, short and odd
// phoneme payloads, random parameters; every run ends (the sanitizer build
// reports any fault).
TEST_F(RglRun, DamagedStreamsEndEveryRun) {
  SynthSpec packed;
  packed.packed = true;
  for (const SynthSpec& spec : {SynthSpec{}, packed}) {
    const SynthVoice v = voice(spec);
    // A fixed seed repeats the same damage from run to run, so a failure can be reproduced.
    std::mt19937 rng(26);
    for (int round = 0; round < 12; ++round) {
      std::vector<StreamItem> in;
      for (int k = 0; k < 60; ++k) {
        switch (rng() % 6) {
          case 0: {
            SycUacIdData u = v.unit({"a", "m"});
            // Gives counts from -2 to 21: negative, zero, and above the 16 phonemes a unit may
            // have.
            u.count = int16_t(int(rng() % 24) - 2);
            u.part = int16_t(rng() % 8 == 0 ? rng() % 3 : 0);
            for (int32_t& id : u.ids)
              if (rng() % 3 == 0) id = int32_t(rng());
            std::string bytes = uac_item_payload(u);
            // About half the items are cut to between 1 byte and their full size, so the payload
            // is never empty but may end inside a field.
            bytes.resize(rng() % 2 ? bytes.size() : rng() % bytes.size() + 1);
            in.push_back({SYC_UAC_ID, 0, bytes});
            break;
          }
          case 1: {
            std::string bytes(size_t(rng() % 60 + 1), '\0');
            for (char& c : bytes) c = char(rng());
            // A known code replaces the random one, so that the random bytes around it are not
            // turned away for an unknown phoneme alone.
            if (bytes.size() >= 4) bytes[2] = 'a', bytes[3] = ' ';
            in.push_back({SYC_PHO, 0, bytes});
            break;
          }
          case 2:
            in.push_back({SYC_PARAM, item_subcode_value(int(rng() % 20), int(rng() % 400) - 200), {}});
            break;
          case 3:
            in.push_back({SYC_SIL, uint32_t(rng() % 3000), {}});
            break;
          default:
            // Two cases of six put a well-formed pair, so that units are also built amid the
            // damage; duration and pitch may still be 0.
            in.push_back(pho({"a", int(rng() % 400), int(rng() % 600)}));
            in.push_back(uac(v, {"a", rng() % 2 ? "m" : "#"}));
            break;
        }
      }
      const RglOut r = run(with_ends(in));
      // Only an orderly end is required: the status and the closing value may differ with the
      // damage, but the last item has to be SYC_FIN.
      ASSERT_FALSE(r.out.empty()) << r.err;
      EXPECT_EQ(r.out.back().type, SYC_FIN) << r.err;
    }
  }
}

}  // namespace
