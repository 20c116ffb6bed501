// The readers of the Russian data files: the committed data in heap mode and
// through a saved and mapped base, and the edge cases of each format.
#include "russian/kalinor_data.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/message.h"
#include "kernel/static_data.h"
#include "russian/kalinor_forms.h"
#include "message_capture.h"
#include "base_damage.h"
#include "test_support.h"

namespace {

const std::string kData = std::string(SORELDA_SOURCE_DIR) + "/data/ru";
// The byte that code page 866 gives the vertical line, the field mark of "duration.par".
const char kBar = '\xB3';  // │

// Each test starts in heap mode, with neither a base to map nor one to save. A test that wants
// another mode must close this one first and leave something open for TearDown to close.
struct KalinorData : ::testing::Test {
  void SetUp() override { ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1); }
  void TearDown() override {
    // The tables are given up before the static data that holds them is closed. The tests that
    // reopen by hand keep the same order.
    kalinor_data_term();
    SycStaticDataFreeExec();
  }
};

// Every table's bytes and the reader-set values, for comparing two loads.
std::vector<std::string> snapshot() {
  // The copies are whole strings, so a snapshot can still be compared after its tables are gone.
  const RusData& d = rus_data;
  // A null table becomes the word "absent", so one missing from a load shows up as a difference
  // and is not read.
  auto bytes = [](const void* p, size_t n) { return p ? std::string(static_cast<const char*>(p), n) : std::string("absent"); };
  const RusValues& v = *d.values;
  // Sizes are constants or come from the counts in the values record, so a wrong count shows as a
  // difference too. The block keys take one record more than their count, for the end record.
  return {bytes(d.endings, RUS_ENDING_TABLE),
          bytes(d.ending_index, sizeof(RusEndingIndex) * (RUS_ENDING_MAX_LEN + 1)),
          bytes(d.non_verb, RUS_NON_VERB_BYTES),
          bytes(d.non_verb_starts, sizeof(RusClassStarts)),
          bytes(d.verb, RUS_VERB_BYTES),
          bytes(d.verb_starts, sizeof(RusClassStarts)),
          bytes(d.types, sizeof(RusTypes)),
          bytes(d.allophones, sizeof(RusAllophone) * v.allophones),
          bytes(d.wordstr, sizeof(RusWordstr)),
          bytes(d.units, sizeof(RusUnits)),
          bytes(d.tens, sizeof(RusTens)),
          bytes(d.hundreds, sizeof(RusTens)),
          bytes(d.rounds, sizeof(RusRounds)),
          bytes(d.physical, sizeof(RusPhysRow) * RUS_PHYS_ROWS),
          bytes(d.transfers1, sizeof(RusTransfer) * v.transfers),
          bytes(d.transfers2, sizeof(RusTransfer) * v.transfers),
          bytes(d.keys, sizeof(RusBlockKey) * (v.keys + 1)),
          bytes(d.dictionary, v.dictionary_bytes),
          bytes(d.stressed, v.stressed_bytes),
          bytes(&v, sizeof v)};
}

TEST_F(KalinorData, LoadsTheCommittedDataInHeapMode) {
  ASSERT_EQ(kalinor_data_load(kData.c_str()), 1);
  const RusData& d = rus_data;
  // The tables are checked for presence first, since the checks further down read through these
  // pointers.
  for (const void* t : {static_cast<const void*>(d.endings), static_cast<const void*>(d.ending_index),
                        static_cast<const void*>(d.non_verb), static_cast<const void*>(d.non_verb_starts),
                        static_cast<const void*>(d.verb), static_cast<const void*>(d.verb_starts),
                        static_cast<const void*>(d.types), static_cast<const void*>(d.allophones),
                        static_cast<const void*>(d.wordstr), static_cast<const void*>(d.units),
                        static_cast<const void*>(d.tens), static_cast<const void*>(d.hundreds),
                        static_cast<const void*>(d.rounds), static_cast<const void*>(d.physical),
                        static_cast<const void*>(d.transfers1), static_cast<const void*>(d.transfers2),
                        static_cast<const void*>(d.dictionary), static_cast<const void*>(d.keys),
                        static_cast<const void*>(d.stressed), static_cast<const void*>(d.key_copy)})
    EXPECT_NE(t, nullptr);
  const RusValues& v = *d.values;
  EXPECT_EQ(v.base_pitch, 126);
  EXPECT_GT(v.allophones, 60);
  EXPECT_GT(v.transfers, 5);
  EXPECT_GE(v.keys, 1);
  // The record after the last key is an end mark, which is why reading index v.keys is allowed.
  EXPECT_EQ(static_cast<unsigned char>(d.keys[v.keys].key[0]), 0xFF);
  // Every entry of the ending table is in the index, under its own length.
  int entries = 0;
  // An entry starts with a byte that counts the bytes after it, so the step is that count plus 1.
  // Two bytes of 0xFF end the table.
  for (int32_t pos = 0; !(d.endings[pos] == 0xFF && d.endings[pos + 1] == 0xFF); pos += 1 + d.endings[pos]) entries++;
  int indexed = 0;
  for (int len = 0; len <= RUS_ENDING_MAX_LEN; len++)
    for (int k = 0; k < d.ending_index[len].count; k++) {
      // A position points at the entry's count byte, and the byte after it is the length of the
      // ending. With the totals compared below, an entry left out of the index or listed under a
      // wrong length is noticed.
      EXPECT_EQ(d.endings[d.ending_index[len].pos[k] + 1], len);
      indexed++;
    }
  EXPECT_EQ(indexed, entries);
  // Class starts widen the file's 16-bit table; the first pattern of a noun class.
  EXPECT_EQ(d.non_verb_starts->start[1], d.non_verb[0] | d.non_verb[1] << 8);
  int forms = 0;
  // The callback ignores the pattern itself and only counts how often it is called.
  kalinor_class_patterns(d.non_verb, RUS_NON_VERB_BYTES, d.non_verb_starts, 3, 8, [&](int, const char*, int) { forms++; });
  EXPECT_EQ(forms, 8);
  // "wordstr.par": percentages become factors; the switches.
  EXPECT_FLOAT_EQ(d.wordstr->s[2], 0.85f);
  // Not every parameter is a percentage: this one has to stay 150 and must not turn into 1.5.
  EXPECT_FLOAT_EQ(d.wordstr->s[30], 150.0f);
  const uint8_t switches[RUS_SWITCHES] = {0, 1, 0, 0, 0, 1, 1};
  EXPECT_EQ(0, memcmp(v.switches, switches, sizeof switches));
  // Number words: one 373-line file serves all four tables.
  EXPECT_STREQ(d.units->w[1][2][2], testsup::to_cp866("одно<й").c_str());
  // The tables hold code page 866, so the expected words are converted before they are compared.
  // The "<" follows the stressed vowel.
  EXPECT_STREQ(d.units->w[0][14][8], testsup::to_cp866("но<ль").c_str());
  // A form without a word is an empty string, so it can be used as a string like the others.
  EXPECT_STREQ(d.units->w[1][5][0], "");
  EXPECT_STREQ(d.hundreds->w[2][4], testsup::to_cp866("двумста<м").c_str());
  EXPECT_STREQ(d.rounds->w[12][13], testsup::to_cp866("двена<дцатью").c_str());
  EXPECT_STREQ(d.tens->w[0][0], "");
  // Transfers: word and replacement from file 1, the second pair from file 2.
  EXPECT_STREQ(d.transfers1[0].word, testsup::to_cp866("что").c_str());
  EXPECT_STREQ(d.transfers1[0].replacement, testsup::to_cp866("што<").c_str());
  // A line without a second pair leaves this table's record empty but still in place, so both
  // tables keep the same numbering.
  EXPECT_STREQ(d.transfers2[0].word, "");
}

// Three loads are compared: from the files into the heap, from the files while a base is being
// built, and from the finished base.
TEST_F(KalinorData, SavedThenMappedBaseGivesTheSameTablesAndValues) {
  std::string dir = testsup::temp_dir();
  ASSERT_EQ(kalinor_data_load(kData.c_str()), 1);
  std::vector<std::string> heap = snapshot();
  kalinor_data_term();
  // The heap session opened by SetUp is closed here, before another mode is opened.
  SycStaticDataFreeExec();

  std::string base = dir + "/kalinor.dat";
  ASSERT_EQ(SycStaticDataOpen(nullptr, base.c_str(), 0, 0), 1);
  ASSERT_EQ(kalinor_data_load(kData.c_str()), 1);
  // Building a base must not change what the readers produce, so this is checked before anything
  // is saved.
  EXPECT_EQ(snapshot(), heap);
  // The save comes after the load and before the tables are given up, while they are all in place.
  ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  kalinor_data_term();
  SycStaticDataFreeExec();

  // Mapped from the base: no reader runs, the folder is not even looked at.
  testsup::Messages msgs;
  ASSERT_EQ(SycStaticDataOpen(base.c_str(), nullptr, 0, 0), 1) << msgs.text();
  // The folder does not exist, so a reader that ran after all would find no file and the load
  // could not give these tables.
  ASSERT_EQ(kalinor_data_load((dir + "/nowhere").c_str()), 1);
  // The snapshot ends with the values record, so the counts and the pitch set by the readers must
  // have been saved along with the tables.
  EXPECT_EQ(snapshot(), heap);
}

// A saved base as bytes, changed in place: the descriptors of segment 0 by
// the name their path ends with, and the tables their data name.
struct SavedBase {
  std::string bytes;
  // The word at byte 8 of the file is where segment 0 starts. Offsets inside the segment are
  // counted from there, not from the start of the file.
  size_t segment() const { return u32(8); }
  uint32_t u32(size_t at) const {
    // Copying the bytes avoids reading a number through a pointer that may not be aligned for it.
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  // File position of the descriptor, 0 when the base has none.
  size_t descriptor(const std::string& name) const {
    // The first word of the segment is the offset of the first descriptor, and each descriptor
    // holds the offset of the next. Offset 0 ends the chain.
    for (uint32_t at = u32(segment()); at != 0;) {
      SycStad d;
      memcpy(&d, bytes.data() + segment() + at, sizeof d);
      const std::string path = d.path;
      // Only the end of the path is compared, since the base stores the folder with the name. The
      // length is tested first so that the subtraction cannot wrap below zero.
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
        return segment() + at;
      at = static_cast<uint32_t>(d.next);
    }
    return 0;
  }
  // The pointer leads into bytes and is good only while that string is not resized. A name that is
  // not found would give position 0, the head of the file, so the test checks several names before
  // it makes a change.
  SycStad* stad(const std::string& name) { return reinterpret_cast<SycStad*>(bytes.data() + descriptor(name)); }
  // The table of the file, as a T (bytes are copied in and out by the caller's change).
  template <class T>
  void edit(const std::string& name, size_t at, T value) {
    // The table's place is the segment start plus the descriptor's data offset, and at counts
    // bytes from there. An offset of 4 * 7 therefore reaches the 4-byte value with index 7.
    memcpy(bytes.data() + segment() + stad(name)->data + at, &value, sizeof value);
  }
};

// Bases damaged in one place each, as fuzzing found them: a table that runs
// past its segment or holds a count, position or value its reader never
// writes is refused with the level-5 message; a descriptor whose path no
// longer names its file has that file read anew, never written into the
// mapped tables; a descriptor in a state no saved base holds refuses the base.
TEST_F(KalinorData, DamagedMappedBasesAreRefusedOrReadAnew) {
  std::string dir = testsup::temp_dir();
  const std::string base = dir + "/kalinor.dat", bad = dir + "/bad.dat";
  // SetUp left a heap session open, and it has to be closed before a base can be built.
  SycStaticDataFreeExec();
  ASSERT_EQ(SycStaticDataOpen(nullptr, base.c_str(), 0, 0), 1);
  ASSERT_EQ(kalinor_data_load(kData.c_str()), 1);
  const std::vector<std::string> heap = snapshot();
  ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  kalinor_data_term();
  SycStaticDataFreeExec();
  // The file is read once, and each case damages its own copy of these bytes.
  const std::string saved = testsup::read_file(base);

  using Change = void (*)(SavedBase&);
  // The damage sits just where a reader's limits lie. The noun class start is one past
  // RUS_NON_VERB_BYTES, and the ending position is written 4 bytes into the record for length 2,
  // behind its count. In the two path cases the last letter becomes "x", so the descriptor no
  // longer matches the file asked for.
  const struct {
    const char* what;
    Change change;
    const char* refused;  // null: the load succeeds with the tables of a fresh load
  } cases[] = {
      {"types path", [](SavedBase& b) { b.stad("types.sub")->path[strlen(b.stad("types.sub")->path) - 1] = 'x'; }, nullptr},
      {"digits path", [](SavedBase& b) { b.stad("digit2.ini")->path[strlen(b.stad("digit2.ini")->path) - 1] = 'x'; }, nullptr},
      {"ending count", [](SavedBase& b) { b.edit("f2.dat", 3 * sizeof(RusEndingIndex), int32_t{68362}); },
       "refused: incorrect ending index\n"},
      {"ending position", [](SavedBase& b) { b.edit("f2.dat", 2 * sizeof(RusEndingIndex) + 4, int32_t{-9}); },
       "refused: incorrect ending index\n"},
      {"verb class start", [](SavedBase& b) { b.edit("vverb2.flx", 4 * 7, int32_t{-70000}); },
       "refused: incorrect flexion class start\n"},
      {"noun class start", [](SavedBase& b) { b.edit("non_verb2.flx", 4 * 255, int32_t{RUS_NON_VERB_BYTES + 1}); },
       "refused: incorrect flexion class start\n"},
      {"allophone duration", [](SavedBase& b) { b.edit("duration.par", 4, int32_t{-2065000000}); },
       "refused: incorrect allophone duration\n"},
      {"prosodic parameter", [](SavedBase& b) { b.edit("wordstr.par", 4 * 7, float{3e38f}); },
       "refused: incorrect prosodic parameter\n"},
      {"types row length", [](SavedBase& b) { b.edit("types.vrb", RUS_TYPE_CHARS + 1, uint8_t{200}); },
       "refused: incorrect types row\n"},
      {"number word", [](SavedBase& b) { memset(b.bytes.data() + b.segment() + b.stad("digit4.ini")->data, 'x', 40); },
       "refused: number word not terminated\n"},
      {"table at the segment end",
       [](SavedBase& b) { b.stad("d.dat")->data = static_cast<int32_t>(b.u32(0) - 16384); },
       "refused: table outside its segment\n"},
      {"ending table size", [](SavedBase& b) { b.edit("kalinor.values", offsetof(RusValues, ending_bytes), int32_t{-1}); },
       "refused: incorrect ending table size\n"},
      {"block key count", [](SavedBase& b) { b.edit("kalinor.values", offsetof(RusValues, keys), int32_t{80}); },
       "refused: incorrect block key count\n"},
      {"descriptor state", [](SavedBase& b) { b.stad("f1.dat")->state = 8; }, "refused: incorrect descriptor state\n"},
      {"open descriptor", [](SavedBase& b) { b.stad("f1.dat")->state = SYC_STAD_OPEN; },
       "refused: incorrect descriptor state\n"},
  };
  for (const auto& c : cases) {
    // Starting from the saved bytes keeps the cases independent, with exactly one change in each.
    SavedBase b{saved};
    for (const char* name : {"types.sub", "digit2.ini", "f2.dat", "vverb2.flx", "duration.par", "kalinor.values"})
      ASSERT_NE(b.descriptor(name), 0u) << name;
    c.change(b);
    testsup::write_file(bad, testsup::base_without_checks(b.bytes));
    testsup::Messages msgs;
    // The case names matter here. Those that contain "descriptor" are expected to fail when the
    // base is opened, and all others must open and are judged by the load.
    const bool descriptor_fault = std::string(c.what).find("descriptor") != std::string::npos;
    ASSERT_EQ(SycStaticDataOpen(bad.c_str(), nullptr, 0, 0), descriptor_fault ? 0 : 1) << c.what << "\n" << msgs.text();
    if (!descriptor_fault) {
      // The real data folder is passed, because in the two path cases the file has to be read
      // again from it.
      EXPECT_EQ(kalinor_data_load(kData.c_str()), c.refused ? 0 : 1) << c.what << "\n" << msgs.text();
      if (!c.refused) {
        // The table read anew must equal the first load, and so must its neighbours, which still
        // come from the base.
        EXPECT_EQ(snapshot(), heap) << c.what;
      }
    }
    if (c.refused) {
      EXPECT_TRUE(msgs.has(c.refused)) << c.what << "\n" << msgs.text();
    }
    // This runs after a refused base too, so the next case starts with nothing open.
    kalinor_data_term();
    SycStaticDataFreeExec();
  }
  // Puts back the heap session that TearDown expects to close.
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
}

// Fixture folder with the given files.
std::string folder(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string dir = testsup::temp_dir();
  // The contents are strings with their own length, so binary files with zero bytes are written in
  // full.
  for (auto& [name, bytes] : files) testsup::write_file(dir + "/" + name, bytes);
  return dir;
}

// A data file that is missing is named by its message, with the module.
TEST_F(KalinorData, EachMissingFileIsNamed) {
  // Only the pitch file is present, and it is not in the list of names below.
  const std::string dir = folder({{"pitch.par", "Pitch=120\n"}});
  testsup::Messages msgs;
  // The result is not looked at. What counts is that the load goes on after the first missing
  // file, since otherwise only that one would be named.
  kalinor_data_load(dir.c_str());
  for (const char* name : {"f1.dat", "f2.dat", "non_verb1.flx", "non_verb2.flx", "vverb1.flx", "vverb2.flx",
                           "types.num", "types.sub", "types.adj", "types.vrb", "duration.par", "wordstr.par",
                           "digit1.ini", "digit4.ini", "physical.int", "tr_file1.lst", "tr_file2.lst", "d.dat",
                           "d.ind", "s.dat"})
    EXPECT_TRUE(msgs.has("\"" + std::string(name) + "\", module kalinor.\n")) << name << "\n" << msgs.text();
}

TEST_F(KalinorData, TypesRowsAreCutFromTheLinesAsRead) {
  // Line 1 of types.sub has 10 characters and a line feed: class 2 (columns
  // 9 to 14) gets columns 9 and 10 and the line feed.
  std::string sub = "++++++++-+\n";
  // Together with the first line this makes 19 lines, the others with all 14 columns filled.
  for (int i = 1; i < 19; i++) sub += std::string(14, '-') + "\n";
  std::string dir = folder({{"types.num", "+++++++\n-------\n"}, {"types.sub", sub}, {"types.adj", "+-+-+-\n"},
                            {"types.vrb", std::string(22, '+') + "\n"}});
  // Each class is cut from its own columns of a file, so one file is loaded once for each class it
  // serves. The results collect in one table, which is why the single pointer taken below can show
  // all eight classes.
  for (int k = 0; k < RUS_TYPE_CLASSES; k++) {
    static const char* files[] = {"types.num", "types.sub", "types.sub", "types.adj", "types.adj", "types.adj", "types.vrb", "types.vrb"};
    ASSERT_NE(kalinor_load(dir.c_str(), files[k], "missing %s\n", nullptr, Init_Types, k), nullptr) << k;
  }
  const RusTypes* t = static_cast<const RusTypes*>(kalinor_load(dir.c_str(), "types.vrb", "missing %s\n", nullptr, Init_Types, 7));
  ASSERT_NE(t, nullptr);
  // The row is counted from 1, like the lines of the file.
  struct Case { int klass, row; std::string text; };
  const Case cases[] = {{1, 1, "++++++++"}, {2, 1, std::string("-+\n")}, {0, 2, "-------"}, {3, 1, "+"},
                        {4, 1, "-+-+"},      {5, 1, "-"},               {6, 1, std::string(14, '+')},
                        {7, 1, std::string(8, '+')}, {3, 2, ""}};
  for (const Case& c : cases) {
    // A row keeps its length in byte 0 and its text after it. The line "+-+-+-" is shared out as
    // "+" for class 3, "-+-+" for class 4 and "-" for class 5. A row whose line was not in the
    // file has length 0.
    const char* row = t->row[c.klass][c.row - 1];
    // The length is read as unsigned so that a large one cannot become negative.
    EXPECT_EQ(std::string(row + 1, static_cast<unsigned char>(row[0])), c.text) << c.klass << "/" << c.row;
  }
  // Row 1 of class 4 is "-+-+", so type 2 meets a plus and type 1, in the next check, a minus.
  EXPECT_TRUE(kalinor_keeps_stress(t, 4, 1, 2));
  EXPECT_FALSE(kalinor_keeps_stress(t, 4, 1, 1));
}

TEST_F(KalinorData, IndexFilesMustExistThoughTheyAreNotRead) {
  testsup::Messages msgs;
  syc_msg.kernel_trace = 0;
  // "ab" -> (0, 5), then the empty ending without pairs.
  const std::string f1 = {5, 2, 'a', 'b', 0, 5, 1, 0};
  // The first entry is the count 5, the ending length 2, "ab" and the pair 0, 5. The second is the
  // count 1 and the ending length 0. That makes 8 bytes without an end mark.
  std::string dir = folder({{"f1.dat", f1}});
  EXPECT_NE(kalinor_load(dir.c_str(), "f1.dat", "no %s (%s)\n", nullptr, kalinor_read_inflexion, 0), nullptr);
  // The index is built from the ending table already in memory, so the table must be stored here
  // before "f2.dat" is loaded.
  rus_data.endings = static_cast<unsigned char*>(kalinor_load(dir.c_str(), "f1.dat", "no %s (%s)\n", nullptr, kalinor_read_inflexion, 0));
  // The file is not there yet, and the load fails even though the index needs nothing from it.
  EXPECT_EQ(kalinor_load(dir.c_str(), "f2.dat", "no %s (%s)\n", nullptr, kalinor_read_inflexion, 1), nullptr);
  EXPECT_NE(msgs.text().find("no f2.dat (kalinor)"), std::string::npos);
  // An empty file is enough, which shows that the index is worked out and not read.
  testsup::write_file(dir + "/f2.dat", "");
  auto* index = static_cast<RusEndingIndex*>(kalinor_load(dir.c_str(), "f2.dat", "no %s (%s)\n", nullptr, kalinor_read_inflexion, 1));
  ASSERT_NE(index, nullptr);
  // The entry for "ab" starts at 0 and takes 1 + 5 bytes, so the empty ending is found at 6, under
  // length 0.
  EXPECT_EQ(index[2].count, 1);
  EXPECT_EQ(index[2].pos[0], 0);
  EXPECT_EQ(index[0].count, 1);
  EXPECT_EQ(index[0].pos[0], 6);
  // The file had 8 bytes, numbered 0 to 7. The reader itself adds the two 0xFF bytes that walks
  // over the table stop at.
  EXPECT_EQ(rus_data.endings[8], 0xFF);
  EXPECT_EQ(rus_data.endings[9], 0xFF);
}

TEST_F(KalinorData, DurationRecordsLeaveTheLastLineOut) {
  std::string b(1, kBar);
  struct Case { std::string body; int records; bool ok; };
  const Case cases[] = {
      {"a0" + b + "x" + b + " 100\n" + "r " + b + "x" + b + "60\n" + "end\n", 2, true},
      {"a0" + b + "x" + b + "100\n", 0, true},
      {"a0" + b + " 100\n" + "end\n", 0, false},  // no second mark
  };
  // Four heading lines come before the records. In the first case three lines follow and two
  // become records. In the second the only line is also the last, which leaves no record but is
  // still a good file.
  for (const Case& c : cases) {
    // Clears the counts of the case before, so a number left over cannot pass for a fresh one.
    kalinor_data_reset();
    std::string dir = folder({{"duration.par", "h\nh\nh\nh\n" + c.body}});
    auto* rec = static_cast<RusAllophone*>(kalinor_load(dir.c_str(), "duration.par", "no %s\n", nullptr, kalinor_read_durations, 0));
    EXPECT_EQ(rec != nullptr, c.ok) << c.body;
    // The refused case has no table to look into.
    if (!rec) continue;
    EXPECT_EQ(rus_data.values->allophones, c.records);
    if (c.records == 2) {
      EXPECT_EQ(std::string(rec[0].name, 2), "a0");
      // The blank before the number is skipped.
      EXPECT_EQ(rec[0].duration, 100);
      EXPECT_EQ(rec[1].name[0], 'r');
      // A name of one letter is stored with a zero in place of the blank that pads it in the file.
      EXPECT_EQ(rec[1].name[1], 0);
      EXPECT_EQ(rec[1].duration, 60);
    }
  }
}

TEST_F(KalinorData, TransfersAreReadNineteenCharactersAtATime) {
  // A 25-character line is two reads: the record count is half the reads.
  std::string long_line = "abcdefghijklmnopqrstuvwxy\n";
  // File 1 takes four reads: two short lines, then 19 characters of the long line and its
  // remaining 6. Half of that is two records. File 2 has four short lines and so comes to two as
  // well.
  std::string dir = folder({{"tr_file1.lst", "w1 w2\r\nr1 r2\n" + long_line}, {"tr_file2.lst", "w1 w2\nr1 r2\nx\ny\n"}});
  kalinor_data_reset();
  // The last argument picks the word taken from each line, 0 for the first and 1 for the second.
  auto* t1 = static_cast<RusTransfer*>(kalinor_load(dir.c_str(), "tr_file1.lst", "no %s\n", nullptr, kalinor_read_transfers, 0));
  auto* t2 = static_cast<RusTransfer*>(kalinor_load(dir.c_str(), "tr_file2.lst", "no %s\n", nullptr, kalinor_read_transfers, 1));
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(rus_data.values->transfers, 2);
  EXPECT_STREQ(t1[0].word, "w1");
  EXPECT_STREQ(t1[0].replacement, "r1");
  EXPECT_STREQ(t2[0].word, "w2");
  EXPECT_STREQ(t2[0].replacement, "r2");
  // The cut falls after the 19th letter, "s". The rest of the same line is taken as the next read
  // and so becomes the replacement.
  EXPECT_STREQ(t1[1].word, "abcdefghijklmnopqrs");
  EXPECT_STREQ(t1[1].replacement, "tuvwxy");
  // The line "x" has no second word, and the record stays empty.
  EXPECT_STREQ(t2[1].word, "");
}

TEST_F(KalinorData, BlockKeysEndWithTheLastBlocksCount) {
  // The bytes of ind are a key length, the key and a count of two bytes with the low one first,
  // repeated for each block. A last count without a key ends the file.
  struct Case { std::string ind; int keys; int last_count; bool ok; };
  std::string two = std::string("\x02", 1) + "ab" + std::string("\x05\x00", 2) + std::string("\x07\x00", 2);
  std::string many;
  // These are 85 keys, more than the table has records for. The surplus is dropped, but the end
  // record must still get the 9 that closes the file.
  for (int i = 0; i < 85; i++) many += std::string("\x01", 1) + static_cast<char>('a' + i % 26) + std::string("\x01\x00", 2);
  many += std::string("\x09\x00", 2);
  const Case cases[] = {{two, 1, 7, true},
                        {std::string("\x03\x00", 2), 0, 3, true},
                        {many, RUS_KEY_RECORDS, 9, true},
                        {std::string("\x29", 1) + std::string(41, 'k') + std::string("\x01\x00\x01\x00", 4), 0, 0, false}};
  // The limits are a file with nothing but the last count, which gives no keys and is accepted,
  // and a key of 41 characters, which is refused.
  for (const Case& c : cases) {
    kalinor_data_reset();
    std::string dir = folder({{"d.ind", c.ind}});
    auto* k = static_cast<RusBlockKey*>(kalinor_load(dir.c_str(), "d.ind", "no %s\n", nullptr, kalinor_read_dictionary, 1));
    EXPECT_EQ(k != nullptr, c.ok);
    if (!k) continue;
    EXPECT_EQ(rus_data.values->keys, c.keys);
    // The end record follows the last key kept, also when there are no keys or the table is full.
    // It carries the count of the last block.
    EXPECT_EQ(static_cast<unsigned char>(k[c.keys].key[0]), 0xFF);
    EXPECT_EQ(k[c.keys].count, c.last_count);
    if (c.keys == 1) {
      EXPECT_STREQ(k[0].key, "ab");
      EXPECT_EQ(k[0].count, 5);
    }
  }
}

TEST_F(KalinorData, PitchAndPhysicalFailures) {
  // The reader is part of the case because two file formats share the loop.
  struct Case { std::string file, text; SycStadReader reader; bool ok; };
  // A row is a two-letter name and 39 numbers from -5 to 33, so the number in column i must be i -
  // 5.
  std::string row = "dc";
  for (int i = 0; i < 39; i++) row += " " + std::to_string(i - 5);
  std::string rows;
  for (int r = 0; r < 13; r++) rows += row + "\n";
  const Case cases[] = {{"pitch.par", "Pitch=120\n", kalinor_read_pitch, true},
                        {"pitch.par", "Pitch 120\n", kalinor_read_pitch, false},
                        {"physical.int", rows, kalinor_read_physical, true},
                        {"physical.int", rows.substr(0, rows.size() - 4) + "\n", kalinor_read_physical, false}};
  // In the last case the final 4 characters, " 33" and the line feed, are cut off. Row 13 then has
  // 38 numbers, and one missing number is enough to refuse the whole file.
  for (const Case& c : cases) {
    kalinor_data_reset();
    std::string dir = folder({{c.file, c.text}});
    void* t = kalinor_load(dir.c_str(), c.file.c_str(), "no %s\n", nullptr, c.reader, 0);
    EXPECT_EQ(t != nullptr, c.ok) << c.file << ": " << c.text.substr(0, 12);
    if (t && c.file == "pitch.par") {
      EXPECT_EQ(rus_data.values->base_pitch, 120);
    }
    if (t && c.file == "physical.int") {
      const RusPhysRow* p = static_cast<const RusPhysRow*>(t);
      // Rows from the file start at index 1, and row 0 stays zero.
      EXPECT_EQ(p[0].c[0], 0);
      EXPECT_EQ(std::string(p[13].name, 2), "dc");
      EXPECT_EQ(p[13].c[0], -5);
      // Column 38 is the last one, 38 - 5 = 33, so the full width of the last row was read.
      EXPECT_EQ(p[13].c[38], 33);
    }
  }
}

}  // namespace
