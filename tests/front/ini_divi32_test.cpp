// divi32 with ini alone in the SYN set: a plain text into word and separator
// lines, and a binary input with voice changes and an exception item.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "item_files.h"
#include "kernel/except_data.h"
#include "test_support.h"

namespace {

int divi32(const std::string& dir, const std::string& args) { return testsup::run_in(dir, DIVI32_PATH, args); }

const char kArgs[] = "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e err.txt";

struct IniRun : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "in.txt"})
      copy(name);
  }
  void copy(const char* name) {
    testsup::write_file(dir + "/" + name,
                        testsup::read_file(testsup::fixture(std::string("front/data/ini/") + name)));
  }
  std::string file(const char* name) { return testsup::read_file(dir + "/" + name); }
  // A channel reading a binary item file, with the given voice line.
  void binary_channel(const std::string& voices) {
    testsup::write_file(dir + "/canaux.dsc", "IN\ni/o syc in.syc\nSYN\nmdl ini\nvox " + voices +
                                                 "\nOUT\ni/o plain out.txt\n");
  }
  // The plain output without the end-of-stream item, one item a line.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string text = file("out.txt"), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      // An exception item prints on several lines: keep them together.
      if (!out.empty() && line.rfind("\t\t  ", 0) == 0) out.back() += "\n" + line;
      else out.push_back(line);
      line.clear();
    }
    return out;
  }
};

std::string word(const std::string& w) { return "SYC_PTM_WORD     {" + w + "}"; }
const std::string kSepr = "SYC_PTM_SEPR     { }";

TEST_F(IniRun, PlainTextBecomesWordAndSeparatorLines) {
  ASSERT_EQ(divi32(dir, kArgs), 0) << file("err.txt");
  EXPECT_EQ(file("out.txt"), testsup::read_file(testsup::fixture("front/data/ini/out.txt")));
}

TEST_F(IniRun, ExceptionItemsAndVoicesFromABinaryInput) {
  const std::string w60(60, 'w');
  SycExceptData except{};
  strcpy(except.ortho, "zut");
  strcpy(except.phone, "z u");
  std::string payload(reinterpret_cast<const char*>(&except), sizeof except);
  std::vector<testsup::FileItem> items = {
      {SYC_TXT, 0, w60 + "\n"},  {SYC_TXT, 0, "x ab"}, {SYC_EXCEPT, 0, payload},
      {SYC_VOX, 1, ""},          {SYC_TXT, 0, "a b\n"}, {SYC_VOX, 0, ""},
      {SYC_TXT, 0, w60 + " c\n"},
  };
  testsup::write_file(dir + "/in.syc", testsup::item_file(items));
  const std::string except_line =
      "SYC_EXCEPT       {ortho[zut]\n\t\t  phone[z u]\n\t\t  reglo[]\n\t\t  gram[]\n\t\t  pars[]}";

  // A Russian channel: words up to 256 characters; the Danish voice is not worked.
  binary_channel("Anna Dana");
  ASSERT_EQ(divi32(dir, kArgs), 0) << file("err.txt");
  std::vector<std::string> ru = {word(w60), kSepr, word("x"), kSepr, word("ab"), kSepr,
                                 except_line, kSepr, "SYC_VOX          Dana",
                                 "SYC_TXT          {a b}", "SYC_VOX          Anna", word(w60), kSepr,
                                 word("c"), kSepr};
  std::vector<std::string> got = lines();
  ASSERT_FALSE(got.empty());
  got.pop_back();  // the end of the stream
  EXPECT_EQ(got, ru) << file("out.txt");

  // A Danish channel passes text until a voice item switches to Russian; the
  // word limit stays the channel voice's, 25.
  binary_channel("Dana Anna");
  ASSERT_EQ(divi32(dir, kArgs), 0) << file("err.txt");
  const std::string w25(25, 'w'), w10(10, 'w');
  std::vector<std::string> da = {"SYC_TXT          {" + w60 + "}", "SYC_TXT          {x ab}",
                                 except_line, "SYC_VOX          Dana", "SYC_TXT          {a b}",
                                 "SYC_VOX          Anna", word(w25), kSepr, word(w25), kSepr,
                                 word(w10), kSepr, word("c"), kSepr};
  got = lines();
  ASSERT_FALSE(got.empty());
  got.pop_back();
  EXPECT_EQ(got, da) << file("out.txt");
}

}  // namespace
