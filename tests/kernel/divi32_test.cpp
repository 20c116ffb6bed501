// divi32 as users run it: a pass-through channel from a plain file to an
// item file, the same through a generated and loaded static data base.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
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
// A channel lost during the run (a damaged binary input) fails the program.
TEST_F(Divi32, ALostChannelExitsNonZero) {
  testsup::write_file(dir + "/lose.dsc", "IN\ni/o syc bad.syc\nSYN\nmdl m1\nOUT\ni/o syc out.syc\n");
  testsup::write_file(dir + "/bad.syc", "no item file");
  EXPECT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c lose.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("PERTE DE CANAL \tPerte de flux sur erreur"), std::string::npos) << file("err.txt");
}
}  // namespace
