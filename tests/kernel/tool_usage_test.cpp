// The tools named in the README: "-h" and "--help" print their usage text on
// standard output with status 0; without arguments at a terminal, where a
// tool would otherwise wait for typed input, it prints the usage instead.
#include <gtest/gtest.h>
#include <string>
#include "test_support.h"

namespace {
struct Tool {
  const char* name;
  const char* path;
};
const Tool kTools[] = {
    {"divi32", DIVI32},       {"syc-dump", SYC_DUMP}, {"syc-pack", SYC_PACK},       {"dico-dump", DICO_DUMP},
    {"rusvoice", RUSVOICE}, {"sorelda-reg", SORELDA_REG}, {"rusdata", RUSDATA}, {"rus-say", RUS_SAY},
};

TEST(ToolUsage, HelpPrintsTheUsageOnStandardOutput) {
  const std::string dir = testsup::temp_dir();
  for (const Tool& t : kTools) {
    for (const char* ask : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(t.name) + " " + ask);
      const testsup::RunResult r = testsup::run_captured(dir, t.path, ask);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + t.name + " ", 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(ToolUsage, NoArgumentsAtATerminalPrintsTheUsage) {
  const std::string dir = testsup::temp_dir();
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    const testsup::RunResult r = testsup::run_at_terminal(dir, t.path);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(std::string("usage: ") + t.name + " "), std::string::npos) << r.out;
  }
}
}  // namespace
