// The resource file: line forms, lookups by key words, the resource folder.
#include "kernel/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kernel/message.h"
#include "message_capture.h"
#include "test_support.h"

namespace {

using testsup::Cwd;
using testsup::Messages;

// Each test starts with the static data opened anew and releases it at the end, so no loaded
// resource passes from one test to the next.
struct Resource : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override { ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1); }
  void TearDown() override { SycStaticDataFreeExec(); }
};

TEST_F(Resource, LineFormsOfTheFixture) {
  Messages log;
  std::string file = dir + "/rsrc.dsc";
  testsup::write_file(file, testsup::read_file(testsup::fixture("kernel/data/resource/rsrc.dsc")));
  {
    // The folder change lasts only for the load, which finds rsrc.dsc in the current folder. The
    // lookups below still answer with dir, so the folder was noted while loading.
    Cwd in(dir);
    ASSERT_EQ(rsrc_load(nullptr), 1);
  }
  EXPECT_TRUE(log.has("STANDARD: line too long:\n"));
  struct { const char* key; const char* value; } cases[] = {
      {"Syc.VoxDsc", "voix16.dsc"},         // colon between blanks; the first of two wins
      {"Syc.CanauxDsc", "canaux8.dsc"},     // tab
      {"Syc.Bare", ""},                     // key alone
      {"Syc.Empty", ""},                    // colon and blanks only
      {"Syc.Url", "http:"},                 // a value cannot hold "//"
      {"Syc.Joined", "first part second part"},
      {"Syc.Spaces", "a value  with blanks"},
      {"Syc.Synthe.DescDir", "/data/desc"},
      {"syc.voxdsc", nullptr},              // keys keep their case
      {"Syc", nullptr},
      {"Syc.Huge", nullptr},                // the over-long line ends the file
      {"Syc.After", nullptr},
  };
  // A null value in the table means the key must not be found, which differs from a key found with
  // an empty value.
  for (auto c : cases) {
    const char* got = rsrc_get(nullptr, c.key, nullptr);
    if (c.value)
      EXPECT_STREQ(got, c.value) << c.key;
    else
      EXPECT_EQ(got, nullptr) << c.key;
  }
  // Key words are joined with dots, so these three ask for "Syc.Synthe.DescDir". The closing null
  // ends the list.
  EXPECT_STREQ(rsrc_get(nullptr, "Syc", "Synthe", "DescDir", nullptr), "/data/desc");
  const char* folder = nullptr;
  EXPECT_EQ(std::string(rsrc_get(&folder, nullptr)), dir + "/") << "no key words: the resource folder";
  EXPECT_EQ(std::string(folder), dir + "/");
  // Compares addresses, not text: both calls must return the very same string.
  EXPECT_EQ(rsrc_get(nullptr, "", nullptr), rsrc_get(nullptr, nullptr)) << "the header answers the empty key";
}

TEST_F(Resource, KeysOfAtMost319Characters) {
  Messages log;
  testsup::write_file(dir + "/r.dsc", "a : b\n");
  ASSERT_EQ(rsrc_load((dir + "/r.dsc").c_str()), 1);
  // Joined with a dot, 159 + 1 + 159 gives 319 characters, the longest key looked up; one more
  // gives 320, which is refused with a message.
  std::string w159(159, 'k'), w160(160, 'k');
  EXPECT_EQ(rsrc_get(nullptr, w159.c_str(), w159.c_str(), nullptr), nullptr);  // 319: looked up
  EXPECT_FALSE(log.has("too much long"));
  EXPECT_EQ(rsrc_get(nullptr, w160.c_str(), w159.c_str(), nullptr), nullptr);  // 320
  EXPECT_TRUE(log.has("<RESOURCE, line 305>"));
  EXPECT_TRUE(log.has("Ressource request for too much long properties list\n"));
  // A refused key leaves the loaded data usable.
  EXPECT_STREQ(rsrc_get(nullptr, "a", nullptr), "b");
}

TEST_F(Resource, NoResourceFileAtAll) {
  // A resource file installed on the machine would be there for the load to find, so the case can
  // only be tested without one.
  if (std::filesystem::exists(std::string(SYC_DATA_SYSTEM_DIR) + "/rsrc.dsc")) GTEST_SKIP();
  Messages log;
  Cwd in(dir);
  // Having no file is not an error when none was named: both loads return 1, every lookup gives
  // null, and the folder falls back to a fixed default.
  ASSERT_EQ(rsrc_load(nullptr), 1);
  ASSERT_EQ(rsrc_load(""), 1);
  const char* folder = nullptr;
  for (const char* key : {"Syc.VoxDsc", "Syc.CanauxDsc", ""}) EXPECT_EQ(rsrc_get(&folder, key, nullptr), nullptr);
  EXPECT_EQ(rsrc_get(&folder, nullptr), nullptr);
  EXPECT_STREQ(folder, "/usr/local/lib/synth");
}

TEST_F(Resource, FolderOfABareNameAndLookupsAfterRelease) {
  testsup::write_file(dir + "/rsrc.dsc", "Syc.VoxDsc voix.dsc\n");
  Cwd in(dir);
  // Loaded through the descriptor calls so that the file name stays as given, without a folder in
  // front.
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, "rsrc.dsc", nullptr);
  ASSERT_EQ(SycLoadStad(rsrc_read, SYC_DATA_INIT, stad, nullptr), 1);
  const char* words[] = {nullptr};
  // With no folder in the name, the header answers with this fixed text.
  EXPECT_STREQ(rsrc_find(SYC_DATA_INIT, stad, words), ".\\");
  const char* voice[] = {"Syc.VoxDsc", nullptr};
  EXPECT_STREQ(rsrc_find(SYC_DATA_INIT, stad, voice), "voix.dsc");

  // Once segment 1 is released, nothing refers to its chain any more.
  ASSERT_EQ(rsrc_load(nullptr), 1);
  EXPECT_STREQ(rsrc_get(nullptr, "Syc", "VoxDsc", nullptr), "voix.dsc");
  // Releasing the segment must also make lookups forget it: the same key now gives null and the
  // default folder instead of reading freed memory.
  SycStaticDataFreeInit();
  const char* folder = nullptr;
  EXPECT_EQ(rsrc_get(&folder, "Syc", "VoxDsc", nullptr), nullptr);
  EXPECT_STREQ(folder, "/usr/local/lib/synth");
}

TEST_F(Resource, UnreadableFileOrNoMemoryFailsTheLoad) {
  Messages log;
  std::string missing = dir + "/missing.dsc";
  // Getting a descriptor does not need the file; the load is what fails. A file that is named but
  // missing is an error, unlike the unnamed case above.
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, missing.c_str(), nullptr);
  EXPECT_EQ(SycLoadStad(rsrc_read, SYC_DATA_INIT, stad, nullptr), 0);
  EXPECT_TRUE(log.has("Impossible to open ressource file " + missing + "\n"));

  std::string file = dir + "/rsrc.dsc", text;
  for (int i = 0; i < 20; ++i) text += "Syc.Key" + std::to_string(i) + " value\n";
  testsup::write_file(file, text);
  // Opened again with 400 as the last argument, where SetUp passes 0. The twenty lines are 310
  // characters of text, and with what is stored around them they no longer fit.
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 0, 400), 1);
  EXPECT_EQ(rsrc_load(file.c_str()), 0);
  EXPECT_TRUE(log.has("missing static memory for ressource file\n\t" + file + "\n"));
  EXPECT_TRUE(log.has("Impossible read of ressources file " + file + "\n"));
  // The first key was read before memory ran out, yet it must not be found: a failed load leaves
  // nothing behind to look up.
  EXPECT_EQ(rsrc_get(nullptr, "Syc.Key0", nullptr), nullptr);
  EXPECT_EQ(rsrc_load(file.c_str()), 0) << "the descriptor failed for good";
}

}  // namespace
