// The voice definition file: voice lines, limits, lookups and the voice-file folder.
#include "kernel/voice_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/item_dump.h"
#include "kernel/message.h"
#include "kernel/resource.h"
#include "message_capture.h"
#include "test_support.h"

namespace {

using testsup::Cwd;
using testsup::Messages;

// A captured warning starts with a tab, the level word padded with blanks to 15 characters, and a
// second tab. The other level words in the expected messages of this test, such as "ERREUR FATALE
// ", are padded to the same width, so the blanks count in the comparison.
const std::string kWarn = "\tATTENTION      \t";

// A voice line whose columns are replaced where asked.
std::string line(const std::string& name = "Anna", const std::string& lang = "ru",
                 const std::string& sex = "f", const std::string& numbers = "80 120 200 100 90 0",
                 const std::string& prosody = "dia", const std::string& coding = "-") {
  // The columns stand in the order the loader reads them: name, language, dictionary, sex, six
  // numbers, prosody, rules and descriptor. The numbers argument is one string for six columns:
  // three pitches, two speeds and the energy.
  std::string s = name + " " + lang + " user.dic " + sex + " " + numbers + " " + prosody +
                  " rules.rgl desc.dsc";
  // An empty coding drops the column altogether instead of leaving a trailing blank. This gives
  // the 13-column form of a line, which is accepted just like one ending in "-".
  return coding.empty() ? s : s + " " + coding;
}

struct Voices : ::testing::Test {
  // The path is made canonical because vox_folder() is compared with it as text, also when the
  // file was named relative to the current folder. A symbolic link in the temporary path could
  // make the two texts differ.
  std::string dir = std::filesystem::canonical(testsup::temp_dir()).string();
  void SetUp() override {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    vox_reset();
  }
  // The voices are dropped before the static data is released, the same order as in one(). A test
  // that frees the static data itself has to open it again before it ends, so that this finds the
  // state SetUp() left.
  void TearDown() override {
    vox_reset();
    SycStaticDataFreeExec();
  }
  // A second call with the same name overwrites the file, so the cases of a loop can share
  // "voix.dsc". The name may contain a folder, which must already exist.
  std::string put(const std::string& text, const std::string& name = "voix.dsc") {
    std::string path = dir + "/" + name;
    testsup::write_file(path, text);
    return path;
  }
  // Loads a file of one line and returns its voice, or null.
  const SycVoice* one(const std::string& text) {
    // Everything is torn down and opened again because a test calls this once per case, and voice
    // 0 must come from the file just written. A pointer from an earlier call is not to be used
    // after this.
    vox_reset();
    SycStaticDataFreeExec();
    // ASSERT_EQ cannot be used here: it returns without a value, which a function returning a
    // pointer does not allow.
    EXPECT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    // The line end is added here, so callers pass the bare line. The error tests rely on this when
    // they look for the same text followed by one line end.
    if (!vox_load(put(text + "\n").c_str())) return nullptr;
    return vox_voice(0);
  }
};

// The column is a language with optional parts after dots. With no further part the country is 0
// and the code page 127; "ru.RUS.cp866" gives 9, 810 and 12. Parts that are not recognised are
// passed over without failing the line: "ru.XYZ" keeps both defaults and "ru.x.RUS" still finds
// country 810. Country names match in capitals only, so "ru.rus" leaves the country at 0.
TEST_F(Voices, LanguageCountryAndCodePage) {
  struct Case {
    const char* column;
    int language, country, codepage;
  } cases[] = {
      {"fr", 1, 0, 127},         {"FR", 1, 0, 127},        {"francais", 1, 0, 127},
      {"french", 1, 0, 127},     {"de", 2, 0, 127},        {"DE", 2, 0, 127},
      {"deutsch", 2, 0, 127},    {"allemand", 2, 0, 127},  {"german", 2, 0, 127},
      {"it", 3, 0, 127},         {"IT", 3, 0, 127},        {"italiano", 3, 0, 127},
      {"en", 4, 0, 127},         {"EN", 4, 0, 127},        {"english", 4, 0, 127},
      {"anglais", 4, 0, 127},    {"es", 5, 0, 127},        {"ES", 5, 0, 127},
      {"espanol", 5, 0, 127},    {"spanish", 5, 0, 127},   {"dn", 8, 0, 127},
      {"DN", 8, 0, 127},         {"danois", 8, 0, 127},    {"danish", 8, 0, 127},
      {"ru", 9, 0, 127},         {"RU", 9, 0, 127},        {"russian", 9, 0, 127},
      {"br", 10, 0, 127},        {"BR", 10, 0, 127},       {"bresilien", 10, 0, 127},
      {"brazilian", 10, 0, 127}, {"brasileiro", 10, 0, 127}, {"pl", 11, 0, 127},
      {"PL", 11, 0, 127},        {"polonais", 11, 0, 127}, {"unknown", 0, 0, 127},
      {"UNK", 0, 0, 127},        {"inconnu", 0, 0, 127},   {"INCO", 0, 0, 127},
      {"ru.RUS.cp866", 9, 810, 12}, {"ru.cp866", 9, 0, 12}, {"ru.RUS", 9, 810, 127},
      {"ru.XYZ", 9, 0, 127},     {"ru.RUS.XYZ", 9, 0, 127}, {"ru.CP866", 9, 0, 12},
      {"fr.FRA.iso", 1, 250, 11}, {"fr.ISO", 1, 0, 11},    {"ru.dos", 9, 0, 0},
      {"ru.DOS", 9, 0, 0},       {"ru.cp1251", 9, 0, 13},  {"ru.CP1251", 9, 0, 13},
      {"de.AUT", 2, 40, 127},    {"fr.BEL", 1, 56, 127},   {"br.BRA", 10, 76, 127},
      {"fr.CAN", 1, 124, 127},   {"dn.DNK", 8, 208, 127},  {"de.DEU", 2, 280, 127},
      {"en.IRL", 4, 372, 127},   {"it.ITA", 3, 380, 127},  {"br.PRT", 10, 620, 127},
      {"es.ESP", 5, 724, 127},   {"de.CHE", 2, 756, 127},  {"en.GBR", 4, 826, 127},
      {"en.USA", 4, 850, 127},   {"ru.rus", 9, 0, 127},    {"ru.x.RUS", 9, 810, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const SycVoice* v = one(line("Anna", c.column));
    // The checks below read through the pointer, so a refused line has to end the test here.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->language, c.language);
    EXPECT_EQ(v->country, c.country);
    EXPECT_EQ(v->codepage, c.codepage);
  }
}

// The first line gives each numeric column a different value, so that two swapped columns would
// show. The second line tests what "-" means in the columns that allow it.
TEST_F(Voices, ColumnsOfALine) {
  const SycVoice* v = one("Anna ru user.dic w 80 120 200 100 90 -7 hibride my.rgl my.dsc mu.8000.16.m");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(vox_get(0), "Anna");
  EXPECT_STREQ(v->dictionary, "user.dic");
  EXPECT_EQ(v->sex, 0);
  EXPECT_EQ(v->pitch[0], 80);
  EXPECT_EQ(v->pitch[1], 120);
  EXPECT_EQ(v->pitch[2], 200);
  EXPECT_EQ(v->speed[0], 100);
  EXPECT_EQ(v->speed[1], 90);
  EXPECT_EQ(v->energy, -7);
  EXPECT_EQ(v->prosody, 3);
  EXPECT_STREQ(v->rules, "my.rgl");
  EXPECT_STREQ(v->descriptor, "my.dsc");
  // The coding splits at its dots: "mu" gives code 1, "8000" the first value, "16" the second, and
  // "m" clears the flag, which is 1 when that part is left out.
  EXPECT_EQ(v->coding, 1);
  EXPECT_EQ(v->coding_value1, 8000);
  EXPECT_EQ(v->coding_value2, 16);
  EXPECT_EQ(v->coding_flag, 0);
  EXPECT_EQ(v->reserved[0], 0);

  // A "-" is treated differently by column: the dictionary becomes an empty string, the prosody
  // falls back to 2, the same as "dia", while the rules and descriptor names keep the "-" as it
  // stands.
  v = one("Ivan ru - M 1 2 3 4 5 6 - - - -");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->dictionary, "");
  EXPECT_EQ(v->sex, 1);
  EXPECT_EQ(v->prosody, 2);
  EXPECT_STREQ(v->rules, "-");
  EXPECT_STREQ(v->descriptor, "-");
}

// A coding without dotted parts gets the values 0 and -1 and the flag 1, and a "-" in a part keeps
// that default, as in "mu.-.-.-". Of the flag spellings tried, "0", "1", "I" and "ieee" leave it
// at 1, while "m" and "x" clear it. With "-" as the coding itself everything is 0 and the parts
// after it are ignored, as "-.8000.16.m" shows.
TEST_F(Voices, SexProsodyAndCoding) {
  struct Case {
    const char *sex, *prosody, *coding;
    int sex_code, kind, code, value1, value2, flag;
  } cases[] = {
      {"F", "-", "-", 0, 2, 0, 0, 0, 0},          {"W", "dia", "", 0, 2, 0, 0, 0, 0},
      {"f", "DIA", "l16", 0, 2, 3, 0, -1, 1},      {"w", "lu", "L", 0, 0, 3, 0, -1, 1},
      {"H", "LU", "fl", 1, 0, 100, 0, -1, 1},      {"M", "pub", "FLAT", 1, 1, 100, 0, -1, 1},
      {"h", "PUB", "A", 1, 1, 2, 0, -1, 1},        {"m", "rede", "mic", 1, 4, 2, 0, -1, 1},
      {"f", "REDE", "MIC", 0, 4, 2, 0, -1, 1},     {"f", "regr", "u", 0, 5, 1, 0, -1, 1},
      {"f", "REGR", "mu", 0, 5, 1, 0, -1, 1},      {"f", "conc", "MU", 0, 6, 1, 0, -1, 1},
      {"f", "CONC", "G721", 0, 6, 101, 0, -1, 1},  {"f", "HIBR", "g721", 0, 3, 101, 0, -1, 1},
      {"f", "dia", "G722", 0, 2, 102, 0, -1, 1},   {"f", "dia", "g722", 0, 2, 102, 0, -1, 1},
      {"f", "dia", "P40", 0, 2, 40, 0, -1, 1},     {"f", "dia", "p40", 0, 2, 40, 0, -1, 1},
      {"f", "dia", "P48", 0, 2, 48, 0, -1, 1},     {"f", "dia", "p48", 0, 2, 48, 0, -1, 1},
      {"f", "dia", "HDU", 0, 2, 31, 0, -1, 1},     {"f", "dia", "hdu", 0, 2, 31, 0, -1, 1},
      {"f", "dia", "HDL", 0, 2, 33, 0, -1, 1},     {"f", "dia", "hdl", 0, 2, 33, 0, -1, 1},
      {"f", "dia", "mu.8000.16.m", 0, 2, 1, 8000, 16, 0},
      {"f", "dia", "mu.-.-.-", 0, 2, 1, 0, -1, 1}, {"f", "dia", "A.8000", 0, 2, 2, 8000, -1, 1},
      {"f", "dia", "A.1.2.0", 0, 2, 2, 1, 2, 1},   {"f", "dia", "A.1.2.1", 0, 2, 2, 1, 2, 1},
      {"f", "dia", "A.1.2.I", 0, 2, 2, 1, 2, 1},   {"f", "dia", "A.1.2.ieee", 0, 2, 2, 1, 2, 1},
      {"f", "dia", "A.1.2.x", 0, 2, 2, 1, 2, 0},   {"f", "dia", "-.8000.16.m", 0, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sex) + " " + c.prosody + " " + c.coding);
    const SycVoice* v = one(line("Anna", "ru", c.sex, "80 120 200 100 90 0", c.prosody, c.coding));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sex, c.sex_code);
    EXPECT_EQ(v->prosody, c.kind);
    EXPECT_EQ(v->coding, c.code);
    EXPECT_EQ(v->coding_value1, c.value1);
    EXPECT_EQ(v->coding_value2, c.value2);
    EXPECT_EQ(v->coding_flag, c.flag);
  }
}

// One bad line makes the whole load fail and leaves no voice behind. The cases also fix the
// limits: a name has at most 15 characters, the energy runs from -100 to 100 with both ends
// allowed, and a negative pitch or speed is refused.
TEST_F(Voices, ABadLineFailsTheFile) {
  struct Case {
    std::string text;
    std::string message;  // level 2; "" for none
  } cases[] = {
      {line("Abcdefghijklmno"), ""},  // 15 characters: accepted
      {line("Abcdefghijklmnop"), "Too long voice name: Abcdefghijklmnop\n"},
      {line("Anna", "xx"), "Unknown Language : xx\n"},
      {line("Anna", "fra"), "Unknown Language : fra\n"},
      {line("Anna", "Russian.RUS"), "Unknown Language : Russian\n"},
      {line("Anna", "ru", "x"), "incorrect sexe declaration  (h/f) : x\n"},
      {line("Anna", "ru", "f", "-1 120 200 100 90 0"), "incorrect pitch informations : -1, 120, 200\n"},
      {line("Anna", "ru", "f", "80 120 200 100 -90 0"), "incorrect speed informations : 100, -90\n"},
      {line("Anna", "ru", "f", "80 120 200 100 90 -100"), ""},
      {line("Anna", "ru", "f", "80 120 200 100 90 100"), ""},
      {line("Anna", "ru", "f", "80 120 200 100 90 101"), "incorrect energy information : 101\n"},
      {line("Anna", "ru", "f", "80 120 200 100 90 -101"), "incorrect energy information : -101\n"},
      {line("Anna", "ru", "f", "80 120 200 100 90 0", "xyz"), "Unknown Prosody : xyz\n"},
      {line("Anna", "ru", "f", "80 120 200 100 90 0", "dia", "Mic"), "Unknown Coding : Mic\n"},
      {line("Anna", "ru", "f", "80 120 200 100 90 0", "dia", "mp3"), "Unknown Coding : mp3\n"},
      {"Anna ru user.dic f 80 120 200 100 90 0 dia rules.rgl", "<none>"},
      {"Anna ru user.dic f 80 x 200 100 90 0 dia rules.rgl desc.dsc", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The capture is made anew for each case and before the load, so the text searched below
    // belongs to this line alone.
    Messages log;
    const SycVoice* v = one(c.text);
    if (c.message.empty()) {
      EXPECT_NE(v, nullptr);
      // An accepted line must also be silent: a warning beside a successful load would fail the
      // case.
      EXPECT_EQ(log.text().find("ATTENTION"), std::string::npos);
      continue;
    }
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(syc_vox.count, 0);
    std::string text = log.text();
    std::string tail = "Incorrect voice definition line:\n" + c.text + "\n";
    if (c.message == "<none>") {
      EXPECT_EQ(text.find("ATTENTION      \tIncorrect"), std::string::npos);
      EXPECT_NE(text.find("Voice description in \t" + dir + "/voix.dsc\n" + tail), std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find(kWarn + c.message + tail), std::string::npos) << text;
    }
    // Whatever the reason, the load ends with this fatal message, so it comes on top of the
    // warning about the line. The spelling is part of the expected text.
    EXPECT_TRUE(log.has("\tERREUR FATALE  \timpossible to red voice definition file " + dir + "/voix.dsc\n"));
  }
}

TEST_F(Voices, ThirtySixVoicesAtMost) {
  std::string text;
  for (int i = 0; i < 36; ++i) text += line("V" + std::to_string(i)) + "\n";
  ASSERT_EQ(vox_load(put(text).c_str()), 1);
  EXPECT_EQ(syc_vox.count, 36);
  EXPECT_STREQ(vox_get(35), "V35");
  // The 36 voices are dropped and the static data opened again, so that the second load starts
  // from an empty table.
  vox_reset();
  SycStaticDataFreeExec();
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  Messages log;
  // The 37th line is refused before it is scanned: it need not even be a voice line.
  std::string path = put(text + "not a voice line\n");
  EXPECT_EQ(vox_load(path.c_str()), 0);
  // The 36 good lines before the refused one are not kept: a file that is too long yields no
  // voices at all.
  EXPECT_EQ(syc_vox.count, 0);
  EXPECT_TRUE(log.has("\tINTERVENTION   \tToo much voices in " + path + "\n"
                      "Augmentez la valeur de MAX_SYC_VOX dans appl\n"));
  EXPECT_FALSE(log.has("Incorrect voice definition line"));
}

// Comment lines and blank lines are skipped, so this file is well formed but holds no voice.
// vox_read() accepts it and marks it loaded; vox_load() is the one that refuses a file without
// voices.
TEST_F(Voices, EmptyFileLoadsWithoutVoice) {
  Messages log;
  std::string path = put("// no voice here\n\n");
  SycStad stad{};
  snprintf(stad.path, sizeof stad.path, "%s", path.c_str());
  ASSERT_EQ(vox_read(SYC_DATA_INIT, &stad, nullptr), 1);
  EXPECT_EQ(stad.state, SYC_STAD_LOADED);
  EXPECT_EQ(vox_load(path.c_str()), 0);
  EXPECT_TRUE(log.has("\tINTERVENTION   \tno defined voice in " + path + "\n"));
  EXPECT_EQ(vox_voice(0), nullptr);
  EXPECT_STREQ(vox_get(0), "no_voice");
  // With no voice loaded a negative index has no first voice to fall back on, unlike in
  // LookupsAndLifetime, where -1 gives "Anna".
  EXPECT_STREQ(vox_get(-1), "no_voice");
}

TEST_F(Voices, MissingFile) {
  Messages log;
  EXPECT_EQ(vox_load((dir + "/none.dsc").c_str()), 0);
  EXPECT_TRUE(log.has("\tERREUR FATALE  \timpossible to open voice definition file " + dir +
                      "/none.dsc\n"));
}

// Names are compared whole and with case: "anna" is a different voice from "Anna", and "Bor" does
// not find "Boris". An empty or null name means the first voice, index 0, while an unknown name
// gives -1. In the other direction a negative index gives the first voice and one past the end
// gives "no_voice".
TEST_F(Voices, LookupsAndLifetime) {
  ASSERT_EQ(vox_load(put(line("Anna") + "\n" + line("Boris") + "\n" + line("anna") + "\n").c_str()), 1);
  struct {
    const char* name;
    int index;
  } names[] = {{"Anna", 0}, {"Boris", 1}, {"anna", 2}, {"BORIS", -1}, {"", 0}, {nullptr, 0}, {"Bor", -1}};
  // The null name is replaced by a word in the failure text, since streaming a null character
  // pointer is undefined.
  for (const auto& n : names) EXPECT_EQ(vox_index(n.name), n.index) << (n.name ? n.name : "null");
  struct {
    int index;
    const char* name;
  } indices[] = {{0, "Anna"}, {2, "anna"}, {3, "no_voice"}, {36, "no_voice"}, {-1, "Anna"}, {-7, "Anna"}};
  for (const auto& i : indices) EXPECT_STREQ(vox_get(i.index), i.name) << i.index;
  // SYC_VOX items name the voices through the same lookups.
  ASSERT_NE(syc_voice_lookup.name, nullptr);
  EXPECT_STREQ(syc_voice_lookup.name(1), "Boris");
  // Past the end this lookup returns null, where vox_get() returns the text "no_voice"; callers of
  // the two need different checks.
  EXPECT_EQ(syc_voice_lookup.name(3), nullptr);
  EXPECT_EQ(syc_voice_lookup.index("anna"), 2);

  EXPECT_EQ(vox_folder(), dir);
  ASSERT_NE(vox_voice(1), nullptr);
  // Segment 1 goes at the end of the start-up; the names stay for the run.
  SycStaticDataFreeInit();
  EXPECT_EQ(vox_voice(1), nullptr);
  EXPECT_EQ(vox_folder(), nullptr);
  EXPECT_STREQ(vox_get(1), "Boris");
  EXPECT_EQ(vox_index("anna"), 2);
  // Now the names go as well: vox_get() falls back to "no_voice" and vox_index() to -1.
  SycStaticDataFreeExec();
  EXPECT_STREQ(vox_get(1), "no_voice");
  EXPECT_EQ(vox_index("anna"), -1);
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
}

// Each file holds one voice with its own name, so the name of voice 0 tells which file was read.
// The folder is expected as a full path even where the file was named relative to the current
// folder.
TEST_F(Voices, WhereTheFileIsFound) {
  std::string sub = dir + "/sub";
  std::filesystem::create_directory(sub);
  put(line("Here") + "\n");
  put(line("Other") + "\n", "sub/other.dsc");
  // The resource file is there for all the cases but counts only where rsrc_load() is called: the
  // first case has it in the current folder and still reads "voix.dsc".
  put("Syc.VoxDsc : sub/other.dsc\n", "rsrc.dsc");
  struct Case {
    const char* name;
    bool resources;
    std::string voice, folder;
  } cases[] = {
      {nullptr, false, "Here", dir},                  // "voix.dsc" in the current folder
      {"voix.dsc", false, "Here", dir},
      {nullptr, true, "Other", sub},                  // the resource Syc.VoxDsc
      {"./sub/other.dsc", false, "Other", sub},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "default");
    vox_reset();
    SycStaticDataFreeExec();
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    // The current folder has to change before the two loads below, as both work from names
    // relative to it.
    Cwd in(dir);
    if (c.resources) {
      ASSERT_EQ(rsrc_load(nullptr), 1);
    }
    ASSERT_EQ(vox_load(c.name), 1);
    EXPECT_STREQ(vox_get(0), c.voice.c_str());
    EXPECT_EQ(vox_folder(), c.folder);
  }
}

}  // namespace
