// divi32 as users run it: a pass-through channel from a plain file to an
// item file, the same through a generated and loaded static data base; the
// failures a new user meets, the usage text and the UTF-8 warning.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include "test_support.h"

namespace {
int divi32(const std::string& dir, const std::string& args) { return testsup::run_in(dir, DIVI32_PROBE, args); }

struct Divi32 : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "in.txt"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("kernel/data/divi32/") + name)));
  }
  std::string file(const char* name) { return testsup::read_file(dir + "/" + name); }
};

TEST_F(Divi32, PassThroughRunWritesTheItemFile) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e err.txt"), 0);
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
  std::string err = file("err.txt");
  EXPECT_NE(err.find("MODULES INITIALISATION"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 : EXECUTION\n"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 terminated.\n"), std::string::npos) << err;
}

TEST_F(Divi32, GeneratedBaseGivesTheSameOutput) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e gen.txt /s base.dat"), 0);
  EXPECT_FALSE(file("base.dat").empty());
  EXPECT_NE(access((dir + "/out.syc").c_str(), F_OK), 0) << "a generating run writes no output";
  ASSERT_EQ(divi32(dir, "/d base.dat /e load.txt"), 0) << file("load.txt");
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
}

TEST_F(Divi32, LoadingRefusesChannelAndVoiceFiles) {
  EXPECT_EQ(divi32(dir, "/d base.dat /v voix.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("-p, -v or -c process options are uncompatible with -d\n"),
            std::string::npos);
}

// The real program over the predoc channel (a Russian voice reading CP866),
// without "/e": what it says must reach standard error.
struct Divi32User : ::testing::Test {
  std::string dir = testsup::temp_dir();
  const std::string earlier = "SYC_TXT          {earlier items}\n";
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("front/data/predoc/") + name)));
    testsup::write_file(dir + "/in.txt", testsup::to_cp866("Привет, мир.\n"));
    testsup::write_file(dir + "/utf8.txt", "Привет, мир. Меня зовут Юрий.\n");
    testsup::write_file(dir + "/items.txt", earlier);
    mkdir((dir + "/elsewhere").c_str(), 0700);
    testsup::write_file(dir + "/elsewhere/in.txt", "text\n");
    testsup::write_file(dir + "/elsewhere/items.txt", earlier);
  }
};

TEST_F(Divi32User, FailuresSayWhyAndKeepTheOutput) {
  const std::string conf = "/r rsrc.dsc /v voix.dsc /c canaux.dsc ";
  struct Case {
    const char* what;
    std::string folder, args;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"missing input", "", conf + "/i nothere.txt /o items.txt", 1,
       {"-> impossible d'ouvrir l'entree nothere.txt.\n", "-> nothere.txt: No such file or directory\n",
        "ERREUR FATALE  \tSykOpenIn() de nothere.txt impossible, DIVI32 aborte.\n"}},
      {"input is a folder", "", conf + "/i elsewhere /o items.txt", 1, {"-> elsewhere: Is a directory\n"}},
      {"missing output folder", "", conf + "/i in.txt /o nofolder/items.txt", 1,
       {"-> impossible d'ouvrir la sortie nofolder/items.txt.\n",
        "-> nofolder/items.txt: No such file or directory\n"}},
      {"no voix.dsc", "/elsewhere", "/i in.txt /o items.txt", 1,
       {"impossible to open voice definition file voix.dsc\n", "Incorrect voice description, DIVI32 aborted.\n"}},
      {"unknown option", "", conf + "/x /i in.txt /o items.txt", 1,
       {"Unrecognized process option: \"-x\"\n", "\nusage: divi32 "}},
      {"UTF-8 text", "", conf + "/i utf8.txt /o out.txt", 0,
       {"\tATTENTION      \tPREDOC: text looks like UTF-8; Russian voices read CP1251 or CP866 (convert it with "
        "iconv).\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsup::RunResult r = testsup::run_captured(dir + c.folder, DIVI32, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FONCTION"), std::string::npos) << "progress stays silent without /e:\n" << r.err;
    EXPECT_EQ(testsup::read_file(dir + c.folder + "/items.txt"), earlier);
  }
  EXPECT_NE(testsup::read_file(dir + "/out.txt").find("SYC_TXT"), std::string::npos) << "the UTF-8 text is read";
  // "/e null" silences everything, "/e FILE" takes everything.
  testsup::RunResult r = testsup::run_captured(dir, DIVI32, conf + "/i nothere.txt /o items.txt /e null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  r = testsup::run_captured(dir, DIVI32, conf + "/i nothere.txt /o items.txt /e err.txt");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(testsup::read_file(dir + "/err.txt").find("nothere.txt: No such file or directory"), std::string::npos);
  EXPECT_EQ(testsup::read_file(dir + "/items.txt"), earlier);
}

TEST_F(Divi32User, UsageText) {
  for (const char* ask : {"-h", "--help", "/e err.txt --help"}) {
    const testsup::RunResult r = testsup::run_captured(dir, DIVI32, ask);
    EXPECT_EQ(r.status, 0) << ask;
    EXPECT_EQ(r.err, "") << ask;
    EXPECT_EQ(r.out.rfind("usage: divi32 ", 0), 0u) << r.out;
    for (const char* word : {"/a", "/c", "/d", "/e", "/f", "/g", "/i", "/m", "/o", "/P", "/p", "/r", "/s", "/u",
                             "/v", "/w"})
      EXPECT_NE(r.out.find(std::string("\n  ") + word + " "), std::string::npos) << "a line for " << word;
    EXPECT_NE(r.out.find("run divi32 in data/conf"), std::string::npos);
    EXPECT_NE(r.out.find("\nExample:\n"), std::string::npos);
  }
  // "-h" as an option's argument is that argument.
  EXPECT_EQ(testsup::run_captured(dir, DIVI32, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /i -h /o out.txt").status, 1);
}
}  // namespace
