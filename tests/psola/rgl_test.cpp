// The regulator's parts in process: pitch mapping and conversion, the
// parameter commands and their notifications, and the segmentation lookup
// over a table of fixed and packed records, sound and damaged.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "kernel/dicophone.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "message_capture.h"
#include "psola/rgl_regulation.h"
#include "psola/rgl_segment.h"
#include "psola/rgl_task.h"
#include "test_support.h"

// Runs the regulator in process against a hand-built descriptor and voice, with a hook that
// records the notices its commands send. The fixture points the global module state at its own
// members, so each test must pass through SetUp and TearDown around its calls. The segmentation
// tests build records as byte strings, write them to files, load those through the static data
// layer and look diphones up by byte offset. The last test loads the real voice files and
// descriptors and is skipped when the voices are not built.
SycModule* syc_module_table[] = {&rgl_module, &syc_null_module};
int syc_module_count = 2;

namespace {

struct Notice {
  int code, value;
};
std::vector<Notice> notices;
// Keeps notification commands and drops other kinds. The value is the first four bytes of the
// payload, copied with memcpy so that no alignment of the payload is assumed.
void record_notice(SycTask*, SycMasterMsg* m) {
  if (m->kind != SYC_CMD_NOTIF) return;
  int32_t v;
  std::memcpy(&v, m->payload, 4);
  notices.push_back({m->value, v});
}

// Each case gives three dictionary pitches and three voice pitches, where 0 means not set. A
// threshold of 0 means one line serves all pitches, a positive one splits the range between two
// lines, and -1 means no mapping. In the two-pair case a1, b1 is the line through 130 to 150 and
// 200 to 300, while a2, b2 passes through 80 to 100 and 130 to 150, so both meet at the threshold
// 130.
TEST(RglPitchMap, CasesAndZeroDenominators) {
  struct Case {
    int32_t d[3], v[3];
    double a1, b1, a2, b2;
    int threshold, zero;
  };
  const Case cases[] = {
      {{80, 130, 200}, {0, 260, 0}, 2.0, 0, 1, 0, 0, 0},                      // medium only
      {{80, 0, 200}, {60, 0, 250}, 190.0 / 120, -8000.0 / 120, 1, 0, 0, 0},   // range only
      {{80, 130, 200}, {100, 150, 300}, 150.0 / 70, (200.0 * 150 - 130.0 * 300) / 70, 50.0 / 50,
       (130.0 * 100 - 80.0 * 150) / 50, 130, 0},                               // two pairs
      {{80, 130, 200}, {100, 0, 0}, 1, 0, 1, 0, -1, 0},                        // no mapping
      {{80, 0, 200}, {0, 150, 0}, 1, 0, 1, 0, -1, 1},                          // Dmed 0
      {{100, 130, 100}, {60, 0, 250}, 1, 0, 1, 0, -1, 1},                      // Dmax = Dmin
      {{80, 200, 200}, {60, 120, 250}, 1, 0, 1, 0, -1, 1},                     // Dmax = Dmed
      {{80, 80, 200}, {60, 120, 250}, 1, 0, 1, 0, -1, 1},                      // Dmed = Dmin
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that leaves the flag unwritten fails the
    // comparison.
    int zero = -1;
    const RglPitchMap m = rgl_pitch_map(c.d, c.v, &zero);
    EXPECT_EQ(m.threshold, c.threshold);
    EXPECT_EQ(zero, c.zero);
    if (m.threshold < 0) continue;
    EXPECT_NEAR(m.a1, c.a1, 1e-9);
    EXPECT_NEAR(m.b1, c.b1, 1e-9);
    // The second line is compared only when a threshold splits the range.
    if (m.threshold > 0) {
      EXPECT_NEAR(m.a2, c.a2, 1e-9);
      EXPECT_NEAR(m.b2, c.b2, 1e-9);
    }
  }
}

// One voice on a 16 kHz linear dictionary with factors of 1.0 and an identity pitch mapping, so
// that a changed factor can be traced to the command under test.
class RglParts : public ::testing::Test {
 protected:
  std::unique_ptr<RglData> d = std::make_unique<RglData>();
  RglDescriptor desc{};
  RglVoice voice{};
  // Also called again inside a test to start a new case, so it has to restore whatever a parameter
  // command changes.
  void SetUp() override {
    desc.format[0] = 16000;
    desc.format[5] = DICO_LINEAR;
    desc.ten_ms = 160;
    desc.hundred_ms = 1600;
    desc.parts = 1;
    voice.descriptor = &desc;
    voice.phoneme_base = voice.silence_base = 1.0;
    voice.pitch = {1.0, 0.0, 1.0, 0.0, 0};
    // The global state now borrows a fixture member. TearDown must clear it before the fixture is
    // destroyed, or it would keep a dangling pointer.
    rgl_mod.voices = &voice;
    rgl_mod.voice_count = 1;
    d->descriptor = &desc;
    d->voice.current = 0;
    d->voice.enabled = 1;
    d->voice_changes = 1;
    d->base_pitch = d->base_duration = 1.0;
    rgl_set_duration(d.get(), 0);
    rgl_set_pitch(d.get(), 0);
    // Cleared after the two set calls: on a repeated SetUp the hook is still installed and would
    // record any notice they send.
    notices.clear();
    syc_command_hook = record_notice;
  }
  void TearDown() override {
    syc_command_hook = nullptr;
    std::free(d->scratch);
    rgl_mod = RglModuleState{};
  }
  // Packs the subcommand and its value as two 16-bit words, the layout rgl_param reads, so values
  // must fit in 16 bits.
  int param(int sub, int value, int interrupt) {
    int16_t block[2] = {int16_t(sub), int16_t(value)};
    return rgl_param(d.get(), block, interrupt);
  }
};

// A period is the rate divided by the mapped pitch, held to 20..800 samples, which is 800 down to
// 20 Hz at 16 kHz. Through the mapping 42 Hz gives 66.5 - 66.7, just below zero, and must still
// yield the longest period. With threshold -1 the pitch is used as it is: 16000 / 128 = 125, while
// 16000 / 8000 = 2 is raised to 20.
TEST_F(RglParts, PeriodsStayInsideTheirBounds) {
  // 80..200 Hz against 60..250 Hz: b1 = -66.7, so 30 Hz maps below 0 Hz.
  const int32_t dico[3] = {80, 0, 200}, mine[3] = {60, 0, 250};
  int zero = 0;
  d->pitch = rgl_pitch_map(dico, mine, &zero);
  EXPECT_EQ(rgl_period(d.get(), 30), 800);
  EXPECT_EQ(rgl_period(d.get(), 42), 800);
  d->pitch.threshold = -1;
  EXPECT_EQ(rgl_period(d.get(), 128), 125);
  EXPECT_EQ(rgl_period(d.get(), 8000), 20);
  EXPECT_EQ(rgl_period(d.get(), 5), 800);
}

// 200000 ms at 16 samples per millisecond is 3,200,000 samples, but the product 200000 * 16000 is
// 3.2e9, above the 32-bit limit. Negative durations give no samples.
TEST_F(RglParts, SilenceArithmeticIn64Bits) {
  EXPECT_EQ(rgl_silence_samples(d.get(), 200000), 3200000);
  EXPECT_EQ(rgl_silence_samples(d.get(), 0), 0);
  EXPECT_EQ(rgl_silence_samples(d.get(), -5), 0);
}

// A text's output is held to ten times what it asks for, and a second; a
// text of which more than a quarter of the diphones gave no signal fails;
// either way the lost-channel message fails the run.
TEST_F(RglParts, TextOutputHeldToItsPlan) {
  testsup::Messages messages;
  d->planned = 16000;
  // The limit is 10 * 16000 plus one second of 16000, so 176000 samples. The first two calls reach
  // it exactly and pass; a single sample more fails.
  EXPECT_EQ(rgl_count_sent(d.get(), 10 * 16000), 0);
  EXPECT_EQ(rgl_count_sent(d.get(), 16000), 0);
  EXPECT_EQ(rgl_count_sent(d.get(), 1), RGL_ERROR);
  EXPECT_TRUE(messages.has("PERTE DE CANAL")) << messages.text();
  EXPECT_TRUE(messages.has("plus de 10 fois les 1.0 s prevues")) << messages.text();
  struct Case {
    int32_t diphones, silent;
    int result;
  };
  // A quarter exactly is still accepted: 2 of 8 passes, 3 of 8 fails. A text with no diphones at
  // all passes.
  for (const Case& c : {Case{8, 2, 0}, Case{8, 3, RGL_ERROR}, Case{1, 1, RGL_ERROR}, Case{0, 0, 0}}) {
    d->diphones = c.diphones, d->silent = c.silent;
    // Nonzero counters let the check below see that the end of a text clears them, on failure as
    // well as on success.
    d->planned = d->sent = 5;
    EXPECT_EQ(rgl_end_text(d.get()), c.result) << c.silent << " of " << c.diphones;
    EXPECT_EQ(d->diphones + d->silent + d->planned + d->sent, 0) << "the next text counts anew";
  }
  EXPECT_TRUE(messages.has("3 des 8 diphones du texte n'ont donne aucun signal")) << messages.text();
}

// Duration items accumulate: 1.1 * 1.1 = 1.21. The notice carries the resulting factor as a
// percentage, not the item's own value.
TEST_F(RglParts, DurationItemsMultiplyAndNotify) {
  EXPECT_EQ(param(MOD_DUREE, 10, 0), 1);
  EXPECT_EQ(param(MOD_DUREE, 10, 0), 1);
  EXPECT_NEAR(d->phoneme_factor, 1.21, 1e-12);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].code, 11);
  EXPECT_EQ(notices[1].value, 121);
}

// Unlike duration items, pitch items do not accumulate: each one scales the voice's own mapping,
// so two items of 10 leave 1.1 and not 1.21.
TEST_F(RglParts, PitchItemsScaleTheVoicesMapping) {
  param(MOD_PITCH, 10, 0);
  param(MOD_PITCH, 10, 0);
  EXPECT_NEAR(d->pitch.a1, 1.1, 1e-12);
  EXPECT_EQ(notices.back().code, 10);
  EXPECT_EQ(notices.back().value, 110);
  // Subcommand 18 sets the base itself in percent and replaces the item's effect, giving 1.5
  // rather than 1.65. Value 0 returns to the voice's own base.
  param(18, 150, 1);
  EXPECT_NEAR(d->pitch.a1, 1.5, 1e-12);
  EXPECT_EQ(d->base_pitch, 1.5);
  param(18, 0, 1);
  EXPECT_EQ(d->pitch.a1, 1.0);
  EXPECT_EQ(d->base_pitch, 1.0);
}

// Factors are held to 0.1..5.0. For example 1000 percent would be 10 and stops at 5.0, and an item
// of -95 would leave 0.05 and stops at 0.1.
TEST_F(RglParts, FactorsStayWithinBounds) {
  struct Case {
    int sub, value;
    double phoneme, a1;
  };
  const Case cases[] = {
      {16, 1000, 5.0, 1.0}, {16, 5, 0.1, 1.0}, {11, -95, 0.1, 1.0}, {18, 900, 1.0, 5.0}, {18, 2, 1.0, 0.1},
  };
  for (const Case& c : cases) {
    SetUp();
    param(c.sub, c.value, 1);
    EXPECT_NEAR(d->phoneme_factor, c.phoneme, 1e-12) << c.sub << " " << c.value;
    EXPECT_NEAR(d->pitch.a1, c.a1, 1e-12) << c.sub << " " << c.value;
  }
  // Speed: (10000 / v) with the integer division, notified as 17.
  SetUp();
  // 10000 / 300 is cut to 33, hence exactly 0.33 and a notice of 3300; a floating-point division
  // would give 3333.
  param(17, 300, 1);
  EXPECT_NEAR(d->phoneme_factor, 0.33, 1e-12);
  EXPECT_EQ(notices.back().code, 17);
  EXPECT_EQ(notices.back().value, 3300);
  EXPECT_EQ(param(12, 10, 0), 0);
}

// ---- segmentation ----

std::string le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Narrows to 16 bits and takes the bytes in host order, as the records are read back on the same
// machine.
std::string le16(int v) {
  int16_t s = int16_t(v);
  return std::string(reinterpret_cast<const char*>(&s), 2);
}

// A fixed record with marks at 10 j, voiced for odd j.
std::string fixed_record(int first, int boundary, int last) {
  // 528 words make 2112 bytes: 16 header words, then 256 pairs of position and voicing. Words 4
  // and 5 are the first and last signal block, both included.
  std::vector<int32_t> w(528, 0);
  w[4] = 2;
  w[5] = 3;
  w[9] = first;
  w[10] = boundary;
  w[11] = last;
  for (int j = 0; j < 256; ++j) {
    w[16 + 2 * j] = 10 * j;
    w[17 + 2 * j] = j % 2;
  }
  std::string s;
  for (int32_t x : w) s += le32(x);
  return s;
}

// A packed record: start, end, h (3: no extra header), m, boundary - 1, list.
std::string packed_record(int32_t start, int32_t end, int m, int boundary, const std::vector<int>& list) {
  // The header takes 16 bytes and each list entry two more, so the string's size is also the end
  // offset a lookup needs.
  std::string s = le32(start) + le32(end) + le16(3) + le16(m) + le16(boundary - 1) + le16(0);
  for (int v : list) s += le16(v);
  return s;
}

// Adds a static data base and a temporary directory to the regulator fixture. The base is opened
// after the regulator's set-up and released before its tear-down.
class RglSegments : public RglParts {
 protected:
  std::string dir = testsup::temp_dir();
  testsup::Messages messages;
  void SetUp() override {
    RglParts::SetUp();
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  }
  void TearDown() override {
    SycStaticDataFreeExec();
    RglParts::TearDown();
  }
  // Loads bytes as the segmentation file of part 0.
  void load(const std::string& bytes, bool packed, int rate = 16000) {
    static int32_t fixed = 1;
    // A new number for each load gives each table its own path, so one test can load several.
    const std::string path = dir + "/s" + std::to_string(serial++) + ".seg";
    testsup::write_file(path, bytes);
    SycStad* stad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, path.c_str(), static_cast<const char*>(nullptr));
    ASSERT_NE(stad, nullptr);
    ASSERT_EQ(SycLoadStad(seg_read, SYC_DATA_EXEC, stad, packed ? nullptr : &fixed), 1);
    desc.seg[0] = stad;
    desc.seg_size[0] = int64_t(bytes.size());
    desc.compression = packed;
    desc.format[0] = rate;
  }
  // Asks for diphone i of a unit in part 0. The ids are byte offsets into the table; for a packed
  // record id1 is where it ends.
  int lookup(int count, int32_t id0, int32_t id1, DiphoneSeg* seg, int i = 0) {
    SycUacIdData u{};
    u.count = int16_t(count);
    u.ids[0] = id0;
    u.ids[1] = id1;
    return dic_reg_segment(d.get(), u, i, seg);
  }
  int serial = 0;
};

// The zero-filled record in front proves that the id is used as an offset. Pairs 3 to 40 give 40 -
// 3 + 1 = 38 marks, and the boundary becomes relative to the first: 10 - 3 = 7. Blocks 2 and 3 of
// 512 bytes give the offset and length.
TEST_F(RglSegments, FixedRecordMarksFromItsFirstToItsLastPair) {
  load(std::string(2112, '\0') + fixed_record(3, 10, 40), false);
  DiphoneSeg seg;
  ASSERT_EQ(lookup(2, 2112, 4224, &seg), 0) << messages.text();
  EXPECT_EQ(seg.count, 38);
  EXPECT_EQ(seg.boundary, 7);
  EXPECT_EQ(seg.marks[0], 30);
  EXPECT_EQ(seg.voiced[0], 1);
  EXPECT_EQ(seg.marks[37], 400);
  EXPECT_EQ(seg.offset, 2 * 512);
  EXPECT_EQ(seg.length, 2 * 512);
  // Coding 80 with fixed records: no frame offset there.
  desc.format[5] = DICO_FRAME;
  ASSERT_EQ(lookup(2, 2112, 4224, &seg), 0);
  EXPECT_EQ(seg.frame_offset, 0);
  EXPECT_EQ(seg.first_frame, 2);
}

// A record unpacks to m + 2 marks: 0, the m listed ones and the last sample. A negative group
// length stands for that many unvoiced marks 10 ms apart, so -3 at 8 kHz gives 80, 160, 240, and
// 802 bytes end at sample 400. A positive length is followed by its steps, a negative step marking
// an unvoiced one. In the third case the steps past m = 2 give way to 399, and the negative end
// goes with an unvoiced last mark.
TEST_F(RglSegments, PackedRecordsUnpack) {
  struct Case {
    int rate;
    std::string record;
    std::vector<int> marks, voiced;
  };
  const Case cases[] = {
      // unvoiced group at 8 kHz: one mark every 80 samples
      {8000, packed_record(0, 802, 3, 1, {-3}), {0, 80, 160, 240, 400}, {1, 0, 0, 0, 1}},
      // 16-bit signal of 800 bytes: last sample 399
      {16000, packed_record(1000, 1800, 1, 1, {1, 100}), {0, 100, 399}, {1, 1, 1}},
      // a group running past m is read whole; its extra marks are replaced
      {16000, packed_record(0, -800, 2, 1, {4, 10, -10, 10, 10}), {0, 10, 20, 399}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    load(c.record, true, c.rate);
    DiphoneSeg seg;
    ASSERT_EQ(lookup(2, 0, int32_t(c.record.size()), &seg), 0) << messages.text();
    ASSERT_EQ(seg.count, int(c.marks.size()));
    EXPECT_EQ(std::vector<int>(seg.marks, seg.marks + seg.count), c.marks);
    EXPECT_EQ(std::vector<int>(seg.voiced, seg.voiced + seg.count), c.voiced);
    EXPECT_EQ(seg.boundary, 1);
  }
}

// A refused lookup must return RGL_ERROR, leave a count of 1 and name the reason. The fixed table
// holds a good record at 0, a bad one at 2112 and another at 4224, and ends at 6336. For packed
// data, m stops at 254 because the two outer marks bring the total to 256.
TEST_F(RglSegments, BadRequestsAndDamagedRecordsAreRefused) {
  const std::string fixed = fixed_record(0, 2, 5) + fixed_record(3, 2, 40) + fixed_record(0, 0, 256);
  struct Case {
    bool packed;
    std::string bytes;
    int count, i;
    int32_t id0, id1;
    const char* message;
  };
  const char* kMarks = "erreur interne: marquage de diphone incorrect (";
  const Case cases[] = {
      {false, fixed, 1, 0, 0, 0, "reception d'uac_id de longueur incorrecte (1)\n"},
      {false, fixed, 51, 0, 0, 0, "reception d'uac_id de longueur incorrecte (51)\n"},
      {false, fixed, 2, 1, 0, 0, "erreur interne: requete pour le diphone d'indice 1 dans une uac de longueur 2.\n"},
      {false, fixed, 2, 0, 2112, 0, kMarks},          // boundary before the first mark
      {false, fixed, 2, 0, 4224, 0, kMarks},          // last mark index 256
      {false, fixed, 2, 0, 6336, 0, kMarks},          // past the data
      {false, fixed, 2, 0, -4, 0, kMarks},
      {true, packed_record(0, 800, 1, 1, {1, 100}), 2, 0, 20, 0, kMarks},   // negative length
      {true, packed_record(0, 800, 1, 1, {1, 100}), 2, 0, 0, 10, kMarks},   // shorter than its header
      {true, packed_record(0, 800, 1, 1, {1, 100}), 2, 0, 0, 40, kMarks},   // past the data
      {true, packed_record(0, 800, 4, 1, {5, 10, 10}), 2, 0, 0, 22, kMarks},  // group past the record
      {true, packed_record(0, 800, 200, 1, {-300}), 2, 0, 0, 18, kMarks},     // past 256 marks
      {true, packed_record(0, 800, 255, 1, {-1}), 2, 0, 0, 18, kMarks},       // m above 254
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    load(c.bytes, c.packed);
    // Captured messages pile up over the cases, so only the text added by this lookup is searched.
    const std::string before = messages.text();
    DiphoneSeg seg;
    // A value the lookup must overwrite, which shows that the count of 1 below was really written.
    seg.count = 99;
    EXPECT_EQ(lookup(c.count, c.id0, c.id1, &seg, c.i), RGL_ERROR);
    EXPECT_EQ(seg.count, 1);
    EXPECT_NE(messages.text().substr(before.size()).find(c.message), std::string::npos)
        << messages.text().substr(before.size());
  }
  // A part the dictionary does not have.
  SycUacIdData u{};
  u.count = 2;
  u.part = 1;
  DiphoneSeg seg;
  EXPECT_EQ(dic_reg_segment(d.get(), u, 0, &seg), RGL_ERROR);
  EXPECT_TRUE(messages.has("dictionnaire incorrecte (1)"));
}

TEST_F(RglSegments, InlineSignalAboveTheItemLimitIsRefused) {
  // A record whose signal spans 70 blocks, sent inline (signal-part count 1
  // below a part count of 2, the diphone in part 1).
  std::string r = fixed_record(0, 2, 5);
  const int32_t start = 0, end = 69;
  // Bytes 16 and 20 are words 4 and 5, the signal blocks. Blocks 0 to 69 are 70 blocks, or 35,840
  // bytes.
  std::memcpy(&r[16], &start, 4);
  std::memcpy(&r[20], &end, 4);
  load(r, false);
  desc.parts = 2;
  desc.seg[1] = desc.seg[0];
  desc.seg_size[1] = desc.seg_size[0];
  rgl_mod.signal_parts = 1;
  SycUacIdData u{};
  u.count = 2;
  u.part = 1;
  u.ids[1] = 2112;
  DiphoneSeg seg;
  EXPECT_EQ(dic_reg_segment(d.get(), u, 0, &seg), RGL_ERROR);
  EXPECT_EQ(seg.count, 1);
  EXPECT_TRUE(messages.has("trop long pour un item"));
  // 63 blocks (32,256 bytes) still fit.
  const int32_t shorter = 62;
  std::memcpy(&r[20], &shorter, 4);
  load(r, false);
  // The reload replaces the table of part 0 alone, so part 1 must be pointed at it again. Its size
  // stays valid, since the record keeps its length.
  desc.seg[1] = desc.seg[0];
  EXPECT_EQ(dic_reg_segment(d.get(), u, 0, &seg), 0);
}

}  // namespace

namespace {
// Each voice of the shipped voice files has the pitch triple and speed of
// its built descriptor, so its base factors are 1.0 and its pitch mapping
// the identity.
TEST(RglVoiceFiles, VoicesMatchTheirBuiltDescriptors) {
  const std::string voices = std::string(SORELDA_BINARY_DIR) + "/voices";
  if (!std::filesystem::exists(voices + "/ru16.dsc"))
    GTEST_SKIP() << "voices not built: scripts/setup installs the voice corpus";
  testsup::Messages messages;
  for (const char* file : {"voix.dsc", "voix16.dsc"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(vox_load((std::string(SORELDA_SOURCE_DIR) + "/data/conf/" + file).c_str()), 1) << messages.text();
    // The comparison uses voice 0 of each file, whose descriptor name leads to the dictionary it
    // is checked against.
    const SycVoice* v = vox_voice(0);
    ASSERT_NE(v, nullptr);
    const std::string path = voices + "/" + v->descriptor;
    SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, path.c_str(), static_cast<const char*>(nullptr));
    ASSERT_NE(stad, nullptr);
    ASSERT_EQ(SycLoadStad(dicophone_read, SYC_DATA_INIT, stad, nullptr), 1) << messages.text();
    // the built descriptor loads without a warning (its pitches in range)
    EXPECT_EQ(messages.text().find("incorrect"), std::string::npos) << messages.text();
    const auto* dico = SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, stad->data);
    const int32_t triple[3] = {dico->pitch_min, dico->pitch_med, dico->pitch_max};
    EXPECT_EQ(std::vector<int32_t>(v->pitch, v->pitch + 3), std::vector<int32_t>(triple, triple + 3));
    double phoneme = 0, silence = 0;
    // Equal speeds must give exactly 1.0, hence the comparison without tolerance.
    rgl_base_factors(dico->speed, v->speed, &phoneme, &silence);
    EXPECT_EQ(phoneme, 1.0);
    EXPECT_EQ(silence, 1.0);
    int zero = 0;
    const RglPitchMap m = rgl_pitch_map(triple, v->pitch, &zero);
    EXPECT_NEAR(m.a1, 1.0, 1e-12);
    EXPECT_NEAR(m.b1, 0.0, 1e-9);
    EXPECT_NEAR(m.a2, 1.0, 1e-12);
    // Releases the base so that the next file starts with an empty one.
    SycStaticDataFreeExec();
  }
}
}  // namespace
