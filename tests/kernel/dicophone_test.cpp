// Acoustic dictionary descriptors, phone sets, crypto-polyphone lists,
// segmentation and signal files.
#include "kernel/dicophone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/handles.h"
#include "kernel/message.h"
#include "message_capture.h"
#include "test_support.h"

namespace {

using testsup::Cwd;
using testsup::Messages;

// The log is compared as one exact string, tabs and padding included, so this prefix has to stand
// before each expected warning. A case that expects two warnings writes it a second time inside
// its own text.
const std::string kWarn = "\tATTENTION      \t";

std::string data(const std::string& name) { return testsup::fixture("kernel/data/dicophone/" + name); }

// A phone section of n lines of five fields.
std::string phone_lines(int n) {
  std::string s;
  // The two letters of the code come from i % 26 and i / 26, so every line gets its own code: 0
  // gives "Aa", 25 "Za", 26 "Ab" and 128 "Ye". No code repeats in the longest list used here, 129
  // lines, so a refusal there comes from the count and not from a duplicate.
  for (int i = 0; i < n; ++i)
    s += std::string(1, static_cast<char>('A' + i % 26)) + std::string(1, static_cast<char>('a' + i / 26)) +
         " CO PS " + std::to_string(i) + " 0.5\n";
  return s;
}

// A versioned descriptor with its lines replaced where asked.
std::string versioned(const std::vector<std::pair<int, std::string>>& changes = {},
                      const std::string& phones = phone_lines(25)) {
  // The position in this list is the key that callers use in changes, so adding or moving a line
  // shifts every case. For instance 3 to 5 are the minimum, medium and maximum pitch, 10 is the
  // rate, 12 the byte order, 15 and 16 the one .seg and .ana pair, and 17 the PHONEMES line. The
  // index isn't checked: it must lie in 0 to 17.
  std::vector<std::string> lines = {"version Avril 92", "ru", "masculin", "60", "120", "250", "100",
                                    "1", "DIPHONE", "NON_COMPRESSE", "16000", "NON_CODE", "INTEL",
                                    "r.rgl", "r.axm", "p.seg", "p.ana", "PHONEMES"};
  // A replacement may hold line breaks and so stand for several lines. The sixth-pair case puts
  // eleven file names at 15 and the twelfth at 16, which makes six pairs before PHONEMES.
  for (auto& [at, text] : changes) lines[at] = text;
  std::string s;
  // "<drop>" leaves the line out altogether, where an empty replacement would still write an empty
  // line.
  for (auto& l : lines)
    if (l != "<drop>") s += l + "\n";
  return s + phones;
}

// Fixture for the readers, which take a SycStad as their target and leave a state and a data
// handle in it. stad is the target for the dictionary and binary files, phones the one for the
// phone set. Both are reused within a test, so they describe the last read only.
struct Dico : ::testing::Test {
  std::string dir = testsup::temp_dir();
  SycStad stad{};
  SycStad phones{};
  void SetUp() override {
    // If this fails, gtest skips the test body but still runs TearDown.
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    dico_reset();
  }
  void TearDown() override {
    dico_reset();
    SycStaticDataFreeExec();
  }
  std::string put(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    testsup::write_file(path, bytes);
    return path;
  }
  // Clearing the whole descriptor first keeps the state and handle of an earlier read from passing
  // for the result of the next one. That is what lets a test take data == 0 after a refusal as a
  // sign that no handle was stored.
  static void aim(SycStad* s, const std::string& path) {
    *s = SycStad{};
    // A path longer than the field is cut, still with its terminating zero. The message checks use
    // the full path, so they would then fail.
    snprintf(s->path, sizeof s->path, "%s", path.c_str());
    s->state = SYC_STAD_UNLOADED;
  }
  // Returns null when the reader refuses the file, and stad then still holds the failed state for
  // the caller to check. On success the handle in stad.data is resolved in SYC_DATA_INIT, the same
  // space that was given to the reader.
  const SycDicophone* read(const std::string& path) {
    aim(&stad, path);
    if (!dicophone_read(SYC_DATA_INIT, &stad, nullptr)) return nullptr;
    EXPECT_EQ(stad.state, SYC_STAD_LOADED);
    return SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, stad.data);
  }
  // The phone set is read out of the dictionary descriptor itself: phonemes_read gets stad as its
  // user argument and opens that path. The ".pho" path only names the target, and the tests write
  // no such file. dicophone_read isn't run first, so the phone section must be found from an
  // unloaded descriptor.
  const SycPhoneSet* read_phones(const std::string& path) {
    aim(&stad, path);
    aim(&phones, path + ".pho");
    if (!phonemes_read(SYC_DATA_EXEC, &phones, &stad)) return nullptr;
    return SycStaticDataRef<SycPhoneSet>(SYC_DATA_EXEC, phones.data);
  }
};

TEST_F(Dico, EachLayoutFillsItsFields) {
  struct Case {
    const char* file;
    int language, sex, pmin, pmed, pmax, speed, energy, kind, compression, rate, coding, bytes,
        bits, channels, parts;
    // seg0 is the first part's segmentation file and signal1 the second part's signal file, so
    // between them they check both arrays and two indexes. signal1 is therefore "" wherever parts
    // is 1. octobre94 has two parts but an empty seg0, as this polyphone descriptor gives no .seg
    // name.
    const char *rules, *access, *crypto, *seg0, *signal1;
  } cases[] = {
      {"old.dsc", 1, 0, 70, 150, 300, 100, 1, DICO_CRYPTO, 1, 8000, DICO_MULAW, 1, 8, 1, 2,
       "old.rgl", "old.axm", "voice.cry", "p1.seg", "p2.ana"},
      {"avril92.dsc", 9, 1, 60, 120, 250, 100, 1, DICO_DIPHONE, 0, 16000, DICO_LINEAR, 2, 16, 1, 3,
       "avril.rgl", "avril.axm", "", "a1.seg", "a2.ana"},
      {"septembre92.dsc", 2, 1, 50, 110, 220, 90, 2, DICO_CRYPTO, 1, 11025, DICO_ALAW, 1, 8, 1, 1,
       "sept.rgl", "sept.axm", "sept.cry", "s1.seg", ""},
      {"mars93.dsc", 3, 0, 80, 180, 400, 110, 3, DICO_CRYPTO, 0, 22050, DICO_CODE_MP, 0, 0, 0, 1,
       "mars.rgl", "mars.axm", "mars.cry", "m1.seg", ""},
      {"octobre94.dsc", 11, 1, 40, 100, 200, 120, 0, DICO_POLYPHONE, 0, 48000, DICO_LINEAR, 2, 16,
       1, 2, "oct.rgl", "", "", "", "o2.ana"},
      {"trame.dsc", 10, 0, 60, 120, 250, 100, 1, DICO_TRIPHONE, 1, 8000, DICO_FRAME, 2, 16, 1, 1,
       "trame.rgl", "trame.axm", "", "t.seg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const SycDicophone* d = read(data(c.file));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->language, c.language);
    EXPECT_EQ(d->sex, c.sex);
    EXPECT_EQ(d->pitch_min, c.pmin);
    EXPECT_EQ(d->pitch_med, c.pmed);
    EXPECT_EQ(d->pitch_max, c.pmax);
    EXPECT_EQ(d->speed, c.speed);
    EXPECT_EQ(d->energy, c.energy);
    EXPECT_EQ(d->unit_kind, c.kind);
    EXPECT_EQ(d->compression, c.compression);
    EXPECT_EQ(d->sampling, c.rate);
    EXPECT_EQ(d->coding, c.coding);
    EXPECT_EQ(d->bytes_per_sample, c.bytes);
    EXPECT_EQ(d->bits_per_sample, c.bits);
    EXPECT_EQ(d->channels, c.channels);
    // These two have no column in the table because all six layouts must give 1.
    EXPECT_EQ(d->byte_order, 1);
    EXPECT_EQ(d->format_one, 1);
    EXPECT_EQ(d->parts, c.parts);
    EXPECT_STREQ(d->rules, c.rules);
    EXPECT_STREQ(d->access, c.access);
    EXPECT_STREQ(d->crypto, c.crypto);
    EXPECT_STREQ(d->seg[0], c.seg0);
    EXPECT_STREQ(d->signal[1], c.signal1);
  }
  // What only one layout has.
  const SycDicophone* d = read(data("octobre94.dsc"));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->fourth, "oct.4th");
  EXPECT_STREQ(d->first[1], "o2.first");
  EXPECT_FLOAT_EQ(d->groups[0][0], 1.5f);
  EXPECT_FLOAT_EQ(d->groups[4][0], 5.5f);
  EXPECT_FLOAT_EQ(d->groups[2][2], 1.0f);
  EXPECT_FLOAT_EQ(d->groups[2][3], -3.0f);
  d = read(data("trame.dsc"));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->decompression, "t.dec");
  d = read(data("avril92.dsc"));
  ASSERT_NE(d, nullptr);
  // Slot 2 of this group is 1.0 here while slot 0 stays 0. The same slot is 0 after old.dsc, so
  // the 1.0 comes from the layout and isn't a default of the structure.
  EXPECT_FLOAT_EQ(d->groups[1][2], 1.0f);
  EXPECT_FLOAT_EQ(d->groups[1][0], 0.0f);
  d = read(data("old.dsc"));
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->groups[1][2], 0.0f);  // the old layout sets no float group
}

// Each text has one fault in an otherwise valid start, and the whole log must equal one warning,
// so a reader that reports a second fault after the first fails too. The layout is chosen by the
// first line: without a lower-case "version" it is read as an old-layout language, which is why
// "Version Octobre 94" is reported as an unknown language. The spacing and wording of the messages
// differ between layouts and must be kept.
TEST_F(Dico, RefusedDescriptorsNameTheirFault) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty", "// nothing\n", "The dictionary descriptor  %s is empty\n"},
      {"capital Version", versioned({{0, "Version Octobre 94"}}),
       "dictionary descriptor  %s , unknown language : Version Octobre 94\n"},
      {"unknown language", versioned({{1, "klingon"}}),
       " dictionary descriptor  %s ,unknown language: klingon\n"},
      {"sex", versioned({{2, "neutre"}}),
       "Dictionary descriptor %s, incorrect sexe identification: neutre\n"},
      {"unit kind", versioned({{8, "MONOPHONE"}}),
       " dictionary descriptor  %s , incorrect type of phonetic unit : MONOPHONE\n"},
      {"compression", versioned({{9, "ZIP"}}),
       "dictionary descriptor  %s , incorrect compression code :ZIP\n"},
      {"zero rate", versioned({{10, "0"}}),
       "dictionary descriptor  %s ,incorrect sample frequency : 0\n"},
      {"negative rate", versioned({{10, "-8000"}}),
       "dictionary descriptor  %s ,incorrect sample frequency : -8000\n"},
      {"rate past any sound card", versioned({{10, "192001"}}),
       "dictionary descriptor  %s ,incorrect sample frequency : 192001\n"},
      {"coding", versioned({{11, "MP3"}}),
       "dictionary descriptor  %s , incorrect signal coding identification : MP3\n"},
      {"big-endian", versioned({{12, "MOTOROLA"}}),
       "dictionary descriptor  %s , incorrect byte order identification : MOTOROLA\n"},
      {"gros bout", versioned({{12, "GROS BOUT"}}),
       "dictionary descriptor  %s , incorrect byte order identification : GROS BOUT\n"},
      {"incomplete", "version Avril 92\nru\nmasc\n60\n", "The dictionary descriptor  %s is incomplete\n"},
      {"no pair", versioned({{15, "PHONEMES"}, {16, "<drop>"}, {17, "<drop>"}}),
       "The dictionary descriptor  %s is incorrect, definitions of .seg and .ana\n"},
      {"pair without its second line", versioned({{16, "PHONEMES"}, {17, "<drop>"}}),
       "The dictionary descriptor  %s is incorrect, definitions of .seg and .ana\n"},
      {"sixth pair",
       versioned({{15, "1.seg\n1.ana\n2.seg\n2.ana\n3.seg\n3.ana\n4.seg\n4.ana\n5.seg\n5.ana\n6.seg"},
                  {16, "6.ana"}}),
       "The dictionary descriptor  %s is incorrect, definitions of .seg and .ana\n"},
      {"old layout without POLYPHONE",
       "fr\nfem\nPOLYPHONE\n", "dictionary descriptor  %s , incorrect type of acoustic unit: POLYPHONE\n"},
      {"old layout without frame coding",
       "fr\nfem\nDIPHONE\nTRAME\n", "dictionary descriptor  %s , incorrect coding : TRAME\n"},
      {"old layout without Russian", "ru\n", "dictionary descriptor  %s , unknown language : ru\n"},
      {"old layout, six parts",
       "fr\nfem\nDIPHONE\nLOI A\nCOMPRESSE\nr.rgl\n8000\n70\n300\n150\n6\na.axm\n",
       "dictionary descriptor  %s ,incorrect number of audio parts : 6\n"},
      {"old layout compression", "fr\nfem\nDIPHONE\nLOI A\nPACKED\n",
       "dictionary descriptor  %s ,incorrect compression: PACKED\n"},
      {"old layout sex", "fr\nx\n", "dictionary descriptor  %s , incorrect sexe identification : x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so that the text compared holds this case's messages only.
    Messages log;
    std::string path = put("d.dsc", c.text);
    EXPECT_EQ(read(path), nullptr);
    EXPECT_EQ(stad.state, SYC_STAD_FAILED);
    // A refused descriptor must not keep a handle that a later user could resolve.
    EXPECT_EQ(stad.data, 0);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, path);
    EXPECT_EQ(log.text(), kWarn + message);
  }
}

// These values are reported but the descriptor still loads. The unchanged lines give pitches 60,
// 120 and 250, so a maximum of 110 falls below the medium and brings two warnings, one for each of
// the pair. For the rate, 3999 and 192000 warn and 48000 passes silently, while 0, negative values
// and 192001 are refused in the test above. The old layout lists the maximum before the medium:
// 70, 1001, 150.
TEST_F(Dico, OutOfRangeValuesOnlyWarn) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // "" when no warning is due
  } cases[] = {
      {"pitch minimum 120 kept", versioned({{3, "120"}}),
       "Dictionary descriptor %s, incorrect minimum pitch : 120\n"},
      {"medium below minimum", versioned({{3, "90"}, {4, "80"}}),
       "Dictionary descriptor %s, incorrect medium pitch : 80\n"},
      {"maximum below medium", versioned({{5, "110"}}),
       "Dictionary descriptor %s, incorrect medium pitch : 120\n" + kWarn +
           "Dictionary descriptor %s, incorrect maximum pitch : 110\n"},
      {"speed", versioned({{6, "9"}}), "dictionary descriptor  %s , incorrect speed : 9\n"},
      {"energy", versioned({{7, "-1"}}), "dictionary descriptor  %s , incorrect energy dynamics \n"},
      {"low rate", versioned({{10, "3999"}}),
       "dictionary descriptor  %s ,incorrect sample frequency : 3999\n"},
      {"high rate", versioned({{10, "192000"}}),
       "dictionary descriptor  %s ,incorrect sample frequency : 192000\n"},
      {"petit bout", versioned({{12, "petit bout"}}), ""},
      {"limits", versioned({{3, "0"}, {4, "250"}, {5, "1000"}, {6, "500"}, {10, "48000"}}), ""},
      {"old layout maximum", "fr\nfem\nDIPHONE\nLOI A\nCOMPRESSE\nr.rgl\n8000\n70\n1001\n150\n1\na.axm\n1.seg\n1.ana\n",
       "dictionary descriptor  %s ,incorrect maximum pitch : 1001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Messages log;
    std::string path = put("d.dsc", c.text);
    EXPECT_NE(read(path), nullptr);
    std::string message = c.message.empty() ? "" : kWarn + c.message;
    // Every %s is replaced, not just the first, because the case with two warnings names the path
    // twice.
    for (size_t at; (at = message.find("%s")) != std::string::npos;) message.replace(at, 2, path);
    EXPECT_EQ(log.text(), message);
  }
  // The value that was warned about is stored as written, neither clamped nor replaced by a
  // default.
  const SycDicophone* d = read(put("d.dsc", versioned({{3, "120"}})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pitch_min, 120);
}

TEST_F(Dico, PhoneSetsOfEachLayout) {
  const SycPhoneSet* set = read_phones(data("avril92.dsc"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->zero, 0);
  EXPECT_EQ(set->count, 25);
  // A code is two bytes padded with a blank and has no terminating zero, so the length has to be
  // given.
  EXPECT_EQ(std::string(set->code[0], 2), "a ");
  EXPECT_EQ(std::string(set->code[14], 2), "S ");
  // The slot after the last phone starts with a zero byte; phone_index relies on such a slot to
  // end its search.
  EXPECT_EQ(set->code[25][0], 0);
  EXPECT_EQ(set->cls[0], 3);    // VO
  EXPECT_EQ(set->cls[6], 2);    // CO
  EXPECT_EQ(set->cls[24], 1);   // SI
  EXPECT_EQ(set->manner[11], 12);
  EXPECT_EQ(set->value[7], 7);
  EXPECT_FLOAT_EQ(set->fvalue[2], 0.5f);
  EXPECT_FLOAT_EQ(set->fmax, 6.0f);

  // Lines of 4, 5, 7 and 23 fields in turn; the float counts on 5-field lines only.
  for (const char* file : {"old.dsc", "octobre94.dsc"}) {
    SCOPED_TRACE(file);
    set = read_phones(data(file));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 25);
    EXPECT_EQ(std::string(set->code[0], 2), "a ");
    EXPECT_FLOAT_EQ(set->fvalue[0], 0.0f);   // 4 fields
    EXPECT_FLOAT_EQ(set->fvalue[1], 0.1f);   // 5 fields
    EXPECT_FLOAT_EQ(set->fvalue[2], 0.0f);   // 7 fields
    // The hex values come from lines of 7 and of 23 fields, the small ones from 23 only: 23 - 7 =
    // 16 more fields fill small[0] to small[15]. Phone 2 has 7 fields, so its small values stay 0.
    // The lengths repeat every four lines, so phone 7 again has 23 fields (7 % 4 = 3).
    EXPECT_EQ(set->hex[2][0], 2);
    EXPECT_EQ(set->hex[2][1], 0xff02);
    EXPECT_EQ(set->small[2][0], 0);
    EXPECT_EQ(set->hex[3][1], 0x13);         // 23 fields
    EXPECT_EQ(set->small[3][0], 0);
    EXPECT_EQ(set->small[3][15], 15);
    EXPECT_EQ(set->small[7][15], 16);
    EXPECT_FLOAT_EQ(set->fmax, 2.1f);
  }
}

TEST_F(Dico, PhoneSetLimitsAndLines) {
  // Builds a line with exactly the given number of fields: four fixed ones, then more[0] to
  // more[fields - 5]. With 6 it gives "x CO PS 1 0.5 1". The table has 20 entries, so 24 fields is
  // the most it can make.
  auto line_of = [](int fields) {
    std::string s = "x CO PS 1";
    const char* more[] = {" 0.5", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", " 10",
                          " 11", " 12", " 13", " 14", " 15", " 16", " 17", " 18", " 19"};
    for (int f = 4; f < fields; ++f) s += more[f - 4];
    return s + "\n";
  };
  struct Case {
    const char* what;
    std::string phones;
    bool ok;
    std::string message;
  } cases[] = {
      {"24 phones", phone_lines(24), false, "incorrect number of phonemes in %s : 24\n"},
      {"25 phones", phone_lines(25), true, ""},
      {"128 phones", phone_lines(128), true, ""},
      {"129 phones", phone_lines(129), false, "Too much phones in %s : 128 (max = 128)\n"},
      {"4 fields", phone_lines(24) + line_of(4), true, ""},
      {"5 fields", phone_lines(24) + line_of(5), true, ""},
      {"6 fields", phone_lines(24) + line_of(6), false,
       "incorrect definition line phonemes in %s : x CO PS 1 0.5 1\n"},
      {"7 fields", phone_lines(24) + line_of(7), true, ""},
      {"22 fields", phone_lines(24) + line_of(22), false,
       "incorrect definition line phonemes in %s : x CO PS 1 0.5 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"},
      {"23 fields", phone_lines(24) + line_of(23), true, ""},
      {"three-character code", phone_lines(24) + "abc CO PS 1\n", false,
       "incorrect definition line phonemes in %s : abc CO PS 1\n"},
      {"long text fields", phone_lines(24) + "a " + std::string(300, 'C') + " PS 1\n", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Messages log;
    std::string path = put("d.dsc", versioned({}, c.phones));
    const SycPhoneSet* set = read_phones(path);
    EXPECT_EQ(set != nullptr, c.ok);
    EXPECT_EQ(phones.state, c.ok ? SYC_STAD_LOADED : SYC_STAD_FAILED);
    std::string message = c.message.empty() ? "" : kWarn + c.message;
    // find gives npos in an empty string and replace would then throw, hence the test for a
    // message first.
    if (!message.empty()) message.replace(message.find("%s"), 2, path);
    EXPECT_EQ(log.text(), message);
  }
  // An unknown class gives 1 and an unknown manner 9.
  const SycPhoneSet* set = read_phones(put("d.dsc", versioned({}, phone_lines(24) + "q XX YY 3\n")));
  ASSERT_NE(set, nullptr);
  // The line under test is the 25th phone, so index 24. The fallback codes are also real ones, 1
  // for SI and 9 for LO, so an unknown word can't be told from these afterwards.
  EXPECT_EQ(set->cls[24], 1);
  EXPECT_EQ(set->manner[24], 9);
}

TEST_F(Dico, PhoneSectionNotFound) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"no PHONEMES line", versioned({{17, "q.seg"}}, "q.ana\n"), "No phone definition file in %s \n"},
      {"empty", "\n", "phone definition file  %s is empty\n"},
      {"old layout part count",
       "fr\nfem\nDIPHONE\nLOI A\nCOMPRESSE\nr.rgl\n8000\n70\n300\n150\n7\n8\na.axm\n",
       "Search for phone definition file in %s , incorrect number of parts : 8\n"},
  };
  // All these texts fail before any phone line is accepted. In the first, PHONEMES is replaced by
  // another file pair, so the search runs through the pairs to the end of the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Messages log;
    std::string path = put("d.dsc", c.text);
    EXPECT_EQ(read_phones(path), nullptr);
    std::string message = kWarn + c.message;
    message.replace(message.find("%s"), 2, path);
    EXPECT_EQ(log.text(), message);
  }
  Messages log;
  aim(&stad, dir + "/missing.dsc");
  // Called directly because the file doesn't exist. The message names the dictionary's path and
  // not the one in phones, since the dictionary is the file being opened.
  EXPECT_EQ(phonemes_read(SYC_DATA_EXEC, &phones, &stad), 0);
  EXPECT_EQ(log.text(), kWarn + "Impossible to open dictionary descriptor " + dir +
                            "/missing.dsc (for phonemes)\n");
}

TEST_F(Dico, PhoneLookups) {
  SycPhoneSet set{};
  const char* codes[] = {"a ", "ts", "b "};
  for (int i = 0; i < 3; ++i) memcpy(set.code[i], codes[i], 2);
  // The search must go on to the first empty slot and not stop at count: "b" is expected at index
  // 2 although count is 2. A one-letter code matches its blank-padded form, so "a" finds "a ", but
  // "t" must not match "ts".
  set.count = 2;  // "b " was added after the set, as the rule compiler does
  struct Case {
    const char* code;
    int index;
  } cases[] = {{"a", 0}, {"a ", 0}, {"ts", 1}, {"t", -1}, {"b", 2}, {"c", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(phone_index(c.code, &set), c.index) << c.code;
  // A set without any empty slot is searched to its last slot and no further.
  for (int i = 0; i < DICO_PHONES; ++i) memcpy(set.code[i], "zz", 2);
  // The only "yy" is in the last slot, so a search that stopped one slot early would return -1.
  memcpy(set.code[DICO_PHONES - 1], "yy", 2);
  EXPECT_EQ(phone_index("yy", &set), DICO_PHONES - 1);
  EXPECT_EQ(phone_index("xx", &set), -1);

  // The words are matched with their case: "vo" and "ps" get the same fallback as an empty string,
  // 1 for a class and 9 for a manner.
  struct Word {
    const char* text;
    int code;
  } classes[] = {{"SI", 1}, {"CO", 2}, {"VO", 3}, {"vo", 1}, {"", 1}},
    manners[] = {{"PS", 1}, {"PV", 2}, {"FS", 3}, {"FV", 4}, {"NA", 5}, {"LI", 6}, {"SV", 7},
                 {"OR", 8}, {"LO", 9}, {"HI", 10}, {"PL", 11}, {"FR", 12}, {"ps", 9}, {"", 9}};
  for (const Word& w : classes) EXPECT_EQ(phone_class(w.text), w.code) << w.text;
  for (const Word& w : manners) EXPECT_EQ(phone_manner(w.text), w.code) << w.text;
}

// A crypto record of the given size whose list holds the values, then -1.
std::string cry_record(int size, const std::vector<int>& values, bool end = true) {
  std::string r(size, '\0');
  // The list starts at byte 4 in a small record and at byte 66 in the other size. Values are
  // 16-bit with the low byte first, so the closing -1 is stored as ff ff.
  size_t at = size == DICO_CRY_SMALL ? 4 : 66;
  std::vector<int> all = values;
  if (end) all.push_back(-1);
  for (int v : all) {
    // Values that no longer fit are dropped without notice. With end false and 40 values the
    // record is filled to its last byte and has no -1, which is the case the length scan must
    // survive.
    if (at + 2 > r.size()) break;
    r[at] = static_cast<char>(v & 0xff);
    r[at + 1] = static_cast<char>((v >> 8) & 0xff);
    at += 2;
  }
  return r;
}

TEST_F(Dico, CryptoListIsOrderedByLength) {
  // The reader's user argument is two integers, the unit kind and the compression flag; the flag
  // selects 68-byte records when 0 and 132-byte ones when 1.
  const int32_t plain[2] = {DICO_CRYPTO, 0};
  std::string file = cry_record(68, {3, 4}) + cry_record(68, {}) + cry_record(68, {5, 6}) + "xyz";
  aim(&stad, put("v.cry", file));
  ASSERT_EQ(cry_read(SYC_DATA_EXEC, &stad, const_cast<int32_t*>(plain)), 1);
  EXPECT_EQ(stad.state, SYC_STAD_LOADED);
  const auto* list = SycStaticDataRef<SycCryptoList>(SYC_DATA_EXEC, stad.data);
  ASSERT_EQ(list->count, 3);  // the 3-byte remainder is ignored
  // The lists hold 2, 0 and 2 values, so the shortest, record 1, comes first, and records 0 and 2,
  // of equal length, keep their order in the file.
  EXPECT_EQ(list->index[0], 1);
  EXPECT_EQ(list->index[1], 0);
  EXPECT_EQ(list->index[2], 2);
  const auto* records = SycStaticDataRef<uint8_t>(SYC_DATA_EXEC, list->records);
  // Only the index is sorted; the records themselves stay as they were in the file, so index
  // entries are record numbers.
  EXPECT_EQ(memcmp(records, file.data(), 3 * 68), 0);

  // 132-byte records when the descriptor is compressed.
  const int32_t packed[2] = {DICO_CRYPTO, 1};
  file = cry_record(132, {1, 2, 3}) + cry_record(132, {}) + cry_record(132, {7});
  aim(&stad, put("p.cry", file));
  ASSERT_EQ(cry_read(SYC_DATA_EXEC, &stad, const_cast<int32_t*>(packed)), 1);
  list = SycStaticDataRef<SycCryptoList>(SYC_DATA_EXEC, stad.data);
  ASSERT_EQ(list->count, 3);
  // Lengths 3, 0 and 1 give the order 1, 2, 0.
  EXPECT_EQ(list->index[0], 1);
  EXPECT_EQ(list->index[1], 2);
  EXPECT_EQ(list->index[2], 0);
}

TEST_F(Dico, CryptoListLengthStaysInItsRecord) {
  std::vector<int> many(40, 9);
  // Only -1 ends a list: 0 and 0x7fff count as values, so {1, 0, 2} has length 3. Without a -1 the
  // scan has to stop by the record size. A 132-byte record has room for (132 - 66) / 2 = 33 values
  // and gives 33; a 68-byte one has room for (68 - 4) / 2 = 32 but the length stops at 31.
  struct Case {
    int size;
    std::string record;
    int length;
  } cases[] = {
      {68, cry_record(68, {}), 0},
      {68, cry_record(68, {1, 0, 2}), 3},
      {68, cry_record(68, many, false), 31},
      {132, cry_record(132, {}), 0},
      {132, cry_record(132, many, false), 33},
      {132, cry_record(132, {0x7fff, 0}), 2},
  };
  for (const Case& c : cases) {
    // The record sits at the end of a block so that a scan past it would be seen.
    std::vector<uint8_t> block(c.record.begin(), c.record.end());
    EXPECT_EQ(cry_list_length(block.data(), c.size), c.length) << c.size;
  }
}

TEST_F(Dico, SegmentationAndSignalFiles) {
  std::string bytes;
  // Steps of 7 wrap round in a byte and repeat only after 256 bytes, so data that is shifted or
  // cut shows up in the comparison. The 5 extra bytes leave a partial record at the end.
  for (int i = 0; i < 2 * DICO_SEG_RECORD + 5; ++i) bytes += static_cast<char>(i * 7);
  // Passed by address to seg_read, a value of 1 makes it check for whole records; with a null
  // pointer the same file loads without a warning.
  const int records = 1;
  struct Case {
    const char* what;
    int (*reader)(int, SycStad*, void*);
    void* user;
    std::string message;
  } cases[] = {
      {"seg bytes", seg_read, nullptr, ""},
      {"seg records", seg_read, const_cast<int*>(&records),
       " .seg file %s ends with a partial record of 5 bytes\n"},
      {"ana", ana_read, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Messages log;
    std::string path = put("f.bin", bytes);
    aim(&stad, path);
    ASSERT_EQ(c.reader(SYC_DATA_EXEC, &stad, c.user), 1);
    EXPECT_EQ(stad.state, SYC_STAD_LOADED);
    // The comparison covers the 5 trailing bytes as well: the partial record is warned about but
    // still loaded.
    EXPECT_EQ(memcmp(SycStaticDataPtr(SYC_DATA_EXEC, stad.data), bytes.data(), bytes.size()), 0);
    std::string message = c.message.empty() ? "" : kWarn + c.message;
    if (!message.empty()) message.replace(message.find("%s"), 2, path);
    EXPECT_EQ(log.text(), message);
  }
}

TEST_F(Dico, LargeFilesStayOpenWhenAsked) {
  std::string big = dir + "/big.seg";
  testsup::write_file(big, "");
  // Sets the size to one byte past the limit without writing that much data; the added bytes read
  // as zeros.
  ASSERT_EQ(truncate(big.c_str(), DICO_KEEP_OPEN_SIZE + 1), 0);
  std::string small = put("small.ana", "abc");
  // With keep set, a .ana file stays open whatever its size, but a .seg file only when it is
  // larger than DICO_KEEP_OPEN_SIZE. Without keep the small .ana file is loaded into memory.
  struct Case {
    int keep;
    const std::string* path;
    int (*reader)(int, SycStad*, void*);
    int state;
  } cases[] = {
      {1, &big, seg_read, SYC_STAD_STREAM},
      {1, &small, ana_read, SYC_STAD_STREAM},
      {0, &small, ana_read, SYC_STAD_LOADED},
      {1, &small, seg_read, SYC_STAD_LOADED},
  };
  for (const Case& c : cases) {
    syc_dico.keep_open = c.keep;
    aim(&stad, *c.path);
    ASSERT_EQ(c.reader(SYC_DATA_EXEC, &stad, nullptr), 1);
    EXPECT_EQ(stad.state, c.state);
    if (c.state == SYC_STAD_STREAM) {
      // In the stream state stad.data is a handle to an open file, not static data. The test
      // closes the file and frees the handle itself, and it must fetch the FILE pointer while the
      // handle is still valid.
      FILE* f = SycStadStream(&stad);
      ASSERT_NE(f, nullptr);
      fclose(f);
      handle_free(stad.data);
    }
  }
}

TEST_F(Dico, MissingBinaryFiles) {
  const int32_t plain[2] = {DICO_CRYPTO, 0};
  struct Case {
    int (*reader)(int, SycStad*, void*);
    void* user;
    const char* message;
  } cases[] = {
      {cry_read, const_cast<int32_t*>(plain), "crypto-polyphone file open %s impossible"},
      {seg_read, nullptr, " .seg file open %s impossible\n"},
      {ana_read, nullptr, " .ana file open %s impossible\n"},
  };
  for (const Case& c : cases) {
    Messages log;
    std::string path = dir + "/none";
    aim(&stad, path);
    EXPECT_EQ(c.reader(SYC_DATA_EXEC, &stad, c.user), 0);
    EXPECT_EQ(stad.state, SYC_STAD_FAILED);
    std::string text = log.text();
    // The first warning carries a source line number, so only its start is compared. The message
    // proper is then looked for as a second warning after the line break, which keeps the test
    // independent of that number.
    EXPECT_EQ(text.rfind(kWarn + "error in file DICOPHON line ", 0), 0u) << text;
    std::string message = c.message;
    message.replace(message.find("%s"), 2, path);
    EXPECT_NE(text.find("\n" + kWarn + message), std::string::npos) << text;
  }
}

TEST_F(Dico, ThroughTheStaticDataBase) {
  Messages log;
  SycStad* d = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, data("avril92.dsc").c_str(), "", nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(SycLoadStad(dicophone_read, SYC_DATA_INIT, d, nullptr), 1);
  // The name is built from the path held in the descriptor that SycGetStad returned, so the phone
  // set is tied to the file actually chosen.
  std::string pho = std::string(d->path) + ".pho";
  SycStad* p = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, pho.c_str(), nullptr);
  ASSERT_NE(p, nullptr);
  // d is handed on as the user argument, since phonemes_read takes the phone lines from d's file.
  // The two results live in different spaces, so each handle below is resolved in the one it was
  // loaded into.
  ASSERT_EQ(SycLoadStad(phonemes_read, SYC_DATA_EXEC, p, d), 1);
  EXPECT_EQ(SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, d->data)->parts, 3);
  EXPECT_EQ(SycStaticDataRef<SycPhoneSet>(SYC_DATA_EXEC, p->data)->count, 25);
}

}  // namespace
