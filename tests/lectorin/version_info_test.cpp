// Version texts packed and read as numbers, and the version section the
// build writes into the program, read back from the file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "lectorin/version_info.h"
#include "lectorin/version_section.h"
#include "test_support.h"

using namespace lectorin;

namespace {

// Checks how version texts become packed integers and floating-point numbers, and how the version
// section of the running program is read back. The first two tests are tables over free functions.
// The others go through TVersionInfo, which starts on the program's own file and loads at the
// first query, and then through the raw block, which is queried whole, cut short and damaged.
TEST(VersionInfo, FileVersionIntPacksTheFields) {
  struct Case {
    const char* text;
    uint32_t packed;
  } cases[] = {
      {"1.2.3.4", 0x01080C04}, {"2.1", 0x02040000},  {"1.64.0.0", 0x01000000}, {"", 0},
      {"3,0,5,1023", 0x030017FF}, {"1..2", 0x01000800}, {"v1.2b", 0x01080000}, {"7", 0x07000000},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(VersionInt(c.text)), c.packed) << c.text;
}

TEST(VersionInfo, VersionFloatReadsTheTextAsANumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5}, {"2,25", 2.25}, {"1.2.3.4", 1.234}, {"0.1.0.0", 0.1}, {"3.", 3.0},
      {"1.0 beta", 1.0}, {"x", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(VersionFloat(c.text), c.value) << c.text;
}

TEST(VersionInfo, ProgramFileGivesTheProjectVersion) {
  TVersionInfo v;
  // Has to precede the version queries, since the first of them loads the block.
  EXPECT_FALSE(v.InfoLoaded());
  EXPECT_FALSE(v.FileName().empty());
  EXPECT_EQ(v.FileVersion(), SORELDA_VERSION);
  EXPECT_TRUE(v.InfoLoaded());
  EXPECT_EQ(v.ProductVersion(), SORELDA_VERSION);
  EXPECT_EQ(v.ProductName(), "Sorelda");
  EXPECT_EQ(v.Comments(), "");
  EXPECT_EQ(v.LanguageCount(), 1);
  EXPECT_EQ(v.TranslationValue() & 0xFFFF, 0x0409);
  EXPECT_EQ(v.LanguageName(), "English (United States)");
  EXPECT_EQ(v.FileVersionInt(), VersionInt(SORELDA_VERSION));
  unsigned a, b, c, d;
  ASSERT_EQ(std::sscanf(SORELDA_VERSION, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
  EXPECT_EQ(static_cast<uint32_t>(v.FileMajorVersion()), a << 16 | b);
  EXPECT_EQ(static_cast<uint32_t>(v.FileMinorVersion()), c << 16 | d);
  EXPECT_EQ(static_cast<uint32_t>(v.FileType()), 1u);
}

TEST(VersionInfo, FileWithoutSectionAndMissingFile) {
  std::string dir = testsup::temp_dir();
  std::string plain = dir + "/plain.txt";
  testsup::write_file(plain, "no version here");
  TVersionInfo v;
  std::string own = v.FileName();
  v.SetFileName(dir + "/missing");
  EXPECT_EQ(v.FileName(), own);  // a missing file is ignored
  v.SetFileName(plain);
  EXPECT_EQ(v.FileName(), plain);
  EXPECT_EQ(v.FileVersion(), "");
  EXPECT_EQ(v.FileVersionInt(), 0);
  EXPECT_EQ(v.FileVersionFloat(), 0);
  // Still false after three queries, because the file has no section to load.
  EXPECT_FALSE(v.InfoLoaded());
}

TEST(VersionInfo, DamagedBlocksAreRefused) {
  std::vector<uint8_t> block;
  ASSERT_TRUE(ReadVersionSection("/proc/self/exe", &block));
  const uint8_t* data;
  size_t size;
  ASSERT_TRUE(QueryVersionValue(block, "\\StringFileInfo\\0409fde9\\FileVersion", &data, &size));
  EXPECT_STREQ(reinterpret_cast<const char*>(data), SORELDA_VERSION);
  EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\04090000\\FileVersion", &data, &size));
  EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\0409fde9\\Nothing", &data, &size));
  // A block cut anywhere within its texts answers no value past its end.
  for (size_t cut = 0; cut < block.size(); cut += 7) {
    std::vector<uint8_t> part(block.begin(), block.begin() + cut);
    if (QueryVersionValue(part, "\\StringFileInfo\\0409fde9\\ProductVersion", &data, &size)) {
      EXPECT_LE(data + size, part.data() + part.size());
      // The size of a text value counts its closing zero byte.
      EXPECT_EQ(data[size - 1], 0);
    }
  }
  std::vector<uint8_t> many = block;
  many[8 + 52] = 0xFF;  // more translations than the block holds
  // Even the root query fails, so the bad count spoils the block as a whole.
  EXPECT_FALSE(QueryVersionValue(many, "\\", &data, &size));
}

}  // namespace
