// The language table and the small routines of the voice component.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "lectorin/all_languages.h"
#include "lectorin/various_utils.h"
#include "test_support.h"

using namespace lectorin;

namespace {

TEST(TLAnguage, LooksUpExactThenPrimaryLanguage) {
  struct Case {
    uint16_t id;
    int index;
    bool exact;
    const char* name;
  } cases[] = {
      {0x0C0C, 59, true, "French (Canadian)"},
      {0x0800, 0, false, "Language Neutral"},  // primary language 0
      {0x0009, -1, false, ""},                 // no row of English alone
      {0x042A, 144, true, "Vietnamese"},       // last row
      {0x0419, -1, true, "Russian"},
  };
  for (const Case& c : cases) {
    TLAnguage l;
    l.Lookup(c.id);
    if (c.index >= 0) {
      EXPECT_EQ(l.Index, c.index) << c.id;
    }
    if (c.name[0]) {
      EXPECT_EQ(l.Exact, c.exact) << c.id;
    }
    EXPECT_EQ(l.GetName(), c.name) << c.id;
  }
  TLAnguage fresh;
  EXPECT_EQ(fresh.Index, -1);
  EXPECT_EQ(fresh.GetName(), "");
  // Every id of the table finds its own first row.
  for (int i = 0; i < TLAnguage::kRows; i++) {
    TLAnguage l;
    l.Lookup(TLAnguage::RowId(i));
    EXPECT_EQ(l.Index, i) << TLAnguage::RowName(i);
  }
}

TEST(VariousUtils, PathEndsTakeBothSeparators) {
  struct Case {
    const char* path;
    const char* added;
    const char* stripped;
  } cases[] = {
      {"", "", ""},           {"a", "a/", "a"},         {"a/", "a/", "a"},
      {"a\\", "a\\", "a"},    {"/x/y//", "/x/y//", "/x/y/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.added) << c.path;
    EXPECT_EQ(StripBackslash(c.path), c.stripped) << c.path;
  }
}

TEST(VariousUtils, FoldsAccentsOfUtf8AndStrayBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xC3\x87\xC3\xA0\xC3\xB1\xC3\xBF", "CANY"},  // Ç à ñ ÿ
      {"abc Xyz 1", "ABC XYZ 1"},
      {"\xC3\x86\xC3\xA6\xC3\x98\xC3\x9D\xC3\xAB\xC3\xAF\xC3\xBC", "AEAEOYEIU"},
      {"\xC3\x97\xC3\xB7", "\xC3\x97\xC3\xB7"},    // × ÷ are no letters
      {"\xD0\xB4\xC3\x9F", "\xD0\xB4\xC3\x9F"},    // Cyrillic and ß kept
      {"\xE9t\xE9", "ETE"},                         // Windows-1252 bytes
      {"a\xC3", "AA"},  // a cut sequence is a Windows-1252 byte
  };
  for (const Case& c : cases) EXPECT_EQ(FoldAccents(c.in), c.out) << c.in;
}

TEST(VariousUtils, NumberedFileNameTakesTheFirstFreeNumber) {
  std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/AUDST000.WAV", "x");
  std::string name = dir + "/AUDST***.WAV";
  ASSERT_TRUE(NumberedFileName(&name));
  EXPECT_EQ(name, dir + "/AUDST001.WAV");

  // Without a folder: the current one.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  name = "T*.txt";
  EXPECT_TRUE(NumberedFileName(&name));
  EXPECT_EQ(name, dir + "/T0.txt");
  for (int i = 0; i < 10; i++) testsup::write_file(dir + "/T" + std::to_string(i) + ".txt", "");
  name = "T*.txt";
  EXPECT_FALSE(NumberedFileName(&name));  // all ten taken
  EXPECT_EQ(name, "");
  // A '*' at the end is no run: the name itself.
  name = "END*";
  EXPECT_TRUE(NumberedFileName(&name));
  EXPECT_EQ(name, dir + "/END*");
  ASSERT_EQ(chdir(cwd), 0);

  name = "";
  EXPECT_FALSE(NumberedFileName(&name));
}

TEST(VariousUtils, GuidTextsAndRanges) {
  plat::GUID g{0x0A1B2C3Du, 0x4E5F, 0x0607, {0x08, 0x09, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  EXPECT_EQ(GuidText(g), "{0A1B2C3D-4E5F-0607-0809-AABBCCDDEEFF}");
  EXPECT_EQ(GuidTextW(g), u"{0A1B2C3D-4E5F-0607-0809-AABBCCDDEEFF}");
  struct Case {
    int32_t v, lo, hi;
    bool in;
  } cases[] = {{0, 0, 3, true}, {2, 0, 3, true}, {3, 0, 3, false}, {-1, 0, 3, false}, {1, 2, 5, false}};
  for (const Case& c : cases) EXPECT_EQ(InRange(c.v, c.lo, c.hi), c.in) << c.v;
}

}  // namespace
