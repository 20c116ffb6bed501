// predoc run by divi32 from a plain text file to a plain item file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {
const std::string kHello = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // "Привет" in UTF-8

struct PredocRun : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "canaux_raw.dsc"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("front/data/predoc/") + name)));
  }
  // Runs divi32 over the text; the item lines written, or "failed".
  std::string run(const std::string& text, const std::string& channels = "canaux.dsc",
                   const std::string& modules = "") {
    testsup::write_file(dir + "/in.txt", text);
    std::string command = "cd '" + dir + "' && '" DIVI32 "' /r rsrc.dsc /v voix.dsc /c " + channels +
                          " /e err.txt" + (modules.empty() ? "" : " /m " + modules) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "failed";
    return testsup::read_file(dir + "/out.txt");
  }
  std::string errors() { return testsup::read_file(dir + "/err.txt"); }
};

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST_F(PredocRun, CommandsCodePageAndParagraphMark) {
  std::string out = run(testsup::to_cp866("\\pitch{20} " + kHello + ".\n\n"));
  const size_t param = out.find("SYC_PARAM        MOD_PITCH # 20\n");
  const size_t text = out.find(testsup::to_cp1251(" " + kHello + "."));
  const size_t mark = out.find("SYC_SGM          PRG # 1\n");
  ASSERT_NE(param, std::string::npos) << out;
  ASSERT_NE(text, std::string::npos) << out;
  ASSERT_NE(mark, std::string::npos) << out;
  EXPECT_LT(param, text);
  EXPECT_LT(text, mark);
  // "/p" keeps Cyrillic text as it is.
  out = run(testsup::to_cp866(kHello + ".\n"), "canaux.dsc", "/p");
  EXPECT_NE(out.find(testsup::to_cp1251(kHello + ".")), std::string::npos) << out;
}

TEST_F(PredocRun, ProsodicEntries) {
  std::string out = run("\\proso{a0\" 80 120 10 90 130}\n");
  EXPECT_NE(out.find("SYC_PHO          a0 [ 80,120]  10 [ 90,130]\n"), std::string::npos) << out;
  out = run("\\proso{a0\" 80 120 10 208 130}\n");
  EXPECT_EQ(out.find("SYC_PHO"), std::string::npos) << out;
  EXPECT_NE(errors().find("syntax error on prosodic entry : a0\" 80 120 10 208 130..."), std::string::npos)
      << errors();
  std::string entry = "\\proso{";
  for (int i = 0; i < 400; ++i) entry += "a0\" 80 120 ";
  out = run(entry + "}\n");
  EXPECT_EQ(count(out, "SYC_PHO          a0\n"), 400u) << out.substr(0, 2000);
}

TEST_F(PredocRun, UnsafeCommandsPutNothing) {
  for (const char* channels : {"canaux.dsc", "canaux_raw.dsc"}) {
    SCOPED_TRACE(channels);
    std::string out = run("a \\raw{127,0,10} b \\raw{1,-4,41 42} c \\pause{-5} d.\n", channels);
    ASSERT_NE(out, "failed");
    EXPECT_LE(count(out, "SYC_FIN"), 1u) << out;
    EXPECT_EQ(out.find("SYC_SIL"), std::string::npos) << out;
    EXPECT_NE(out.find(" d."), std::string::npos) << out;
  }
  std::string out = run("\\raw{124,0,07}\n", "canaux_raw.dsc");
  EXPECT_NE(out.find("SYC_NOTIF"), std::string::npos) << out;
}

// A line longer than one read of the plain input reaches predoc in blocks:
// the text comes out exactly as the line held it, with no word split where a
// block ends, even when the next block begins like an item line.
TEST_F(PredocRun, ALongLineReadsWhole) {
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  std::string line = "First ";
  for (int i = 0; line.size() < 1400; ++i) line += std::string(words[i % 5]) + (i % 9 == 8 ? ". " : " ");
  line.insert(1022, "SYC_SIL 100 ");
  ASSERT_NE(line[510], ' ');
  ASSERT_NE(line[511], ' ');  // a block ends inside a word
  line += "end.";
  const std::string out = run(line + "\n");
  std::string text;
  const std::string head = "SYC_TXT          {";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at)) {
    at += head.size();
    const size_t end = out.find("}\n", at);
    ASSERT_NE(end, std::string::npos) << out;
    text += out.substr(at, end - at);
  }
  EXPECT_EQ(text, line) << out;
  EXPECT_EQ(out.find("\nSYC_SIL"), std::string::npos) << out;  // no item made of the text
}
}  // namespace
