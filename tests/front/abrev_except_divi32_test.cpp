// divi32 with ini, abrev and except in the SYN set, the project's Russian
// abbreviation file and sample user dictionary: a plain CP1251 text into
// expanded words and exception items.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "test_support.h"

namespace {

int divi32(const std::string& dir, const std::string& args) { return testsup::run_in(dir, DIVI32_PATH, args); }

// One item line of the plain output: the item name filled with blanks to 17 columns, then the text
// in braces. kSepr and the SYC_EXCEPT line below keep the same width.
std::string word(const std::string& w) { return "SYC_PTM_WORD     {" + w + "}\n"; }
const std::string kSepr = "SYC_PTM_SEPR     { }\n";

TEST(AbrevExceptRun, AbbreviationsExpandedAndDictionaryWordsReplaced) {
  const std::string dir = testsup::temp_dir();
  const std::string data = std::string(SORELDA_SOURCE_DIR) + "/data/ru";
  testsup::write_file(dir + "/rsrc.dsc", "Syc.Russkij.Abrev.Abreviations : " + data + "/abb_rus.txt\n");
  // voix.dsc names the dictionary without a folder, so a copy is put beside it; the abbreviation
  // file is named by its full path in rsrc.dsc.
  testsup::write_file(dir + "/user_rus.txt", testsup::read_file(data + "/user_rus.txt"));
  testsup::write_file(dir + "/voix.dsc", "Anna ru.RUS.cp866 user_rus.txt f 80 120 200 100 100 0 dia - - -\n");
  testsup::write_file(dir + "/canaux.dsc",
                      "IN\ni/o plain in.txt\nSYN\nmdl ini abrev except\nvox Anna\nOUT\ni/o plain out.txt\n");
  testsup::write_file(dir + "/in.txt", testsup::to_cp1251("км/ч, т.е. что\n"));
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e err.txt"), 0)
      << testsup::read_file(dir + "/err.txt");
  // км/ч, gives three words, then the comma as a word with a separator of its own; the blank of
  // the text adds the second separator in a row. т.е. gives two words, and что becomes an
  // exception item with its respelling.
  const std::string expected = word("километров") + kSepr + word("в") + kSepr + word("час") + kSepr +
                               word(",") + kSepr + kSepr + word("то") + kSepr + word("есть") + kSepr +
                               "SYC_EXCEPT       {ortho[что]\n\t\t  phone[]\n\t\t  reglo[што]\n\t\t  gram[]\n"
                               "\t\t  pars[]}\n" + kSepr;
  const std::string out = testsup::from_cp1251(testsup::read_file(dir + "/out.txt"));
  // Only the start of the output is compared, as long as the expected text; what follows the item
  // of что and its separator is left open.
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

}  // namespace
