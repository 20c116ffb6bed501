// The Russian abbreviation file of the project: its form, its load, and every
// expansion word checked by the spelling dictionary.
#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include "front/abrev_table.h"
#include "item_files.h"
#include "kernel/item.h"
#include "kernel/static_data.h"
#include "test_support.h"

namespace {

const std::string kFile = std::string(SORELDA_SOURCE_DIR) + "/data/ru/abb_rus.txt";

// Both fields hold UTF-8, since entries_of gets the text after from_cp1251.
struct Entry {
  std::string abbreviation, expansion;
};

// Splits each line at its first tab, so a further tab would stay in the expansion. Reading stops
// at the *** line; comment lines, the code page line among them, and lines without a tab give no
// entry. Nothing is trimmed.
std::vector<Entry> entries_of(const std::string& utf8) {
  std::vector<Entry> out;
  std::istringstream in(utf8);
  std::string line;
  while (std::getline(in, line) && line != "***") {
    if (line.rfind("//", 0) == 0) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

TEST(AbbRus, IsACp1251FileOfCommonAbbreviations) {
  const std::string bytes = testsup::read_file(kFile);
  ASSERT_EQ(bytes.rfind("// cp1251\n", 0), 0u);
  // Must come before the substr below: with fewer than 4 bytes, size() - 4 would wrap round and
  // substr would throw.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "***\n");
  const std::string utf8 = testsup::from_cp1251(bytes);
  std::vector<Entry> entries = entries_of(utf8);
  EXPECT_GE(entries.size(), 150u);
  EXPECT_LE(entries.size(), 400u);
  std::set<std::string> seen;
  for (const Entry& e : entries) {
    // insert gives false in second for an abbreviation already seen, so a duplicate is named in
    // the message.
    EXPECT_TRUE(seen.insert(e.abbreviation).second) << "twice: " << e.abbreviation;
    EXPECT_FALSE(e.expansion.empty()) << e.abbreviation;
  }
  for (const char* left_out : {"руб.", "коп.", "тел."}) EXPECT_EQ(seen.count(left_out), 0u) << left_out;
  for (const char* needed : {"км", "кг", "см", "мм", "ч", "мин", "т.е.", "т.д.", "т.п.", "др.", "см.", "рис.",
                             "тыс.", "млн", "ул.", "д.", "им.", "г-н", "км/ч"})
    EXPECT_EQ(seen.count(needed), 1u) << needed;

  // The engine reads it whole and without a warning.
  testsup::MessageCapture messages;
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  AbrevTable table;
  ASSERT_EQ(abrev_load(kFile.c_str(), LANG_RUSSIAN, &table), 1);
  // The loader's count is held against the entries found by entries_of, so a line that only one of
  // the two accepts shows here.
  EXPECT_EQ(table.count, static_cast<int>(entries.size()));
  EXPECT_EQ(messages.text().find("ABREV"), std::string::npos) << messages.text();
  SycStaticDataFreeExec();
}

TEST(AbbRus, EveryExpansionWordIsSpeltRight) {
  // A set, so a word used by many expansions goes to the speller once.
  std::set<std::string> words;
  for (const Entry& e : entries_of(testsup::from_cp1251(testsup::read_file(kFile)))) {
    // A respelling with its stress mark (ООН as оо<н) is no dictionary word.
    if (e.expansion.find('<') != std::string::npos) continue;
    std::istringstream in(e.expansion);
    for (std::string w; in >> w;) words.insert(w);
  }
  const std::string list = testsup::temp_dir() + "/words.txt";
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  testsup::write_file(list, text);
  // With -l hunspell prints only the words it does not know. Its error text joins the same pipe
  // and the exit status comes last, so the output is exactly "status 0" only if hunspell ran and
  // found nothing to list.
  std::string command = "hunspell -d ru_RU -i UTF-8 -l < '" + list + "' 2>&1; echo \"status $?\"";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  pclose(p);
  EXPECT_EQ(out, "status 0\n") << "misspelt or no spelling dictionary (hunspell, hunspell-ru)";
}

}  // namespace
