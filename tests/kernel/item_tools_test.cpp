// syc-pack and syc-dump: plain lines to binary item files of either byte
// order and back.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "item_files.h"
#include "test_support.h"

namespace {

std::string items_fixture() { return testsup::fixture("kernel/data/streams/items.txt"); }

// The string goes through the shell, which is what makes the < and > in the tests' commands work.
// The result is the raw status of std::system rather than an exit code, so the tests compare it
// only with zero.
int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

struct ToolsTest : ::testing::Test {
  std::string dir = testsup::temp_dir();
};

TEST_F(ToolsTest, PackThenDumpRoundTripsInBothByteOrders) {
  const std::string expected = testsup::read_file(items_fixture());
  // The flag carries its own trailing blank because it is joined straight to the input name. Only
  // the packer gets it: the dump must find the byte order from the file itself.
  for (const char* flag : {"", "-b "}) {
    SCOPED_TRACE(flag);
    std::string bin = dir + "/items.syc", text = dir + "/items.txt";
    ASSERT_EQ(run(std::string(SYC_PACK_PATH) + " " + flag + items_fixture() + " " + bin), 0);
    ASSERT_EQ(run(std::string(SYC_DUMP_PATH) + " " + bin + " > " + text), 0);
    EXPECT_EQ(testsup::read_file(text), expected);
  }
}

TEST_F(ToolsTest, PackWritesTheRecordsOfEitherOrder) {
  // A line that starts with no item name becomes a text item and keeps its newline, so "abc" is
  // expected as the four bytes "abc\n".
  std::vector<testsup::FileItem> items = {
      {SYC_SIL, 120, ""},
      {SYC_TXT, 0, "abc\n"},
      {SYC_PHO, 0, testsup::pho_payload()}};
  testsup::write_file(dir + "/in.txt",
                      "SYC_SIL 120\nabc\nSYC_PHO a 120 0 40 125 0 60 115 0\n");
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    std::string bin = dir + "/out.syc";
    // Standard input and output serve when no names are given.
    ASSERT_EQ(run(std::string(SYC_PACK_PATH) + (big ? " -b" : "") + " < " + dir +
                  "/in.txt > " + bin),
              0);
    EXPECT_EQ(testsup::read_file(bin), testsup::item_file(items, big));
  }
}

TEST_F(ToolsTest, ErrorsExitNonZero) {
  testsup::write_file(dir + "/bad.syc", testsup::hex_bytes("01 01 00 00 01 00 00 00 01 00 ff ff"));
  EXPECT_NE(run(std::string(SYC_DUMP_PATH) + " " + dir + "/bad.syc > /dev/null"), 0);
  EXPECT_NE(run(std::string(SYC_DUMP_PATH) + " " + dir + "/absent.syc > /dev/null"), 0);
  EXPECT_NE(run(std::string(SYC_PACK_PATH) + " " + dir + "/absent.txt " + dir + "/x.syc"), 0);
  // No file names and no redirection are given, so the option has to be refused before the tool
  // turns to standard input.
  EXPECT_NE(run(std::string(SYC_PACK_PATH) + " -x"), 0);
}

}  // namespace
