// Cell library: key order, value types, replacement rules, misuse reports and
// a randomised comparison with std::map.
#include "russian/cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {
// Collects the messages the cell library sends through cell_diag, in the order they are sent.
// SetUp empties it, so the tests can compare by index or as a whole vector and see only their own
// messages.
std::vector<std::string> reports;
void quiet(const char*, ...) {}
void record(const char* format, ...) {
  // A message longer than 255 characters would be cut here, and a comparison with its full text
  // would then fail.
  char buf[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  reports.push_back(buf);
}

struct CellTest : ::testing::Test {
  // Created before SetUp runs, so anything reported during creation is not in the list a test
  // sees.
  Cell* c = cell_new();
  void SetUp() override {
    reports.clear();
    cell_diag = record;
  }
  void TearDown() override {
    cell_delete(c);
    // Switched only after the delete, so record still receives whatever cell_delete reports.
    cell_diag = quiet;
  }
  std::vector<CellKey> keys() {
    std::vector<CellKey> out;
    // Positions count from 1 and the last one equals the number of keys, hence the <= in the loop.
    for (int n = 1; n <= cell_get_num_keys(c); n++) out.push_back(cell_get_key(n, c));
    return out;
  }
};

using K = CellKey;

TEST_F(CellTest, KeysComeInKeyOrderWhateverTheOrderOfSetting) {
  cell_pset(K::Rus_HLP_comment, "_WORD_", c);
  cell_pset(K::Rus_HLP_word, "dom", c);
  cell_iset(K::type, 64, c);
  cell_pset_nocopy(K::Rus_HLP_eos, "yes", c);
  cell_iset(K::unknown, 3, c);
  EXPECT_EQ(cell_get_key(1, c), K::Rus_HLP_word);
  EXPECT_EQ(keys(), (std::vector<CellKey>{K::Rus_HLP_word, K::Rus_HLP_eos, K::Rus_HLP_comment,
                                           K::unknown, K::type}));
  // With five entries, the positions just outside 1 to 5 give none instead of a neighbouring key.
  EXPECT_EQ(cell_get_key(0, c), K::none);
  EXPECT_EQ(cell_get_key(6, c), K::none);
  EXPECT_STREQ(cell_key_text(cell_get_key(3, c)), "Rus_HLP_comment");
}

TEST_F(CellTest, CopiedTextReplacedKeepsOneEntry) {
  std::string first = "first";
  cell_pset(K::Rus_HLP_word, first.c_str(), c);
  first[0] = 'X';  // the cell holds its own copy
  EXPECT_STREQ(cell_pget(K::Rus_HLP_word, c), "first");
  cell_pset(K::Rus_HLP_word, "second", c);
  EXPECT_EQ(cell_get_num_keys(c), 1);
  EXPECT_STREQ(cell_pget(K::Rus_HLP_word, c), "second");
  EXPECT_EQ(cell_get_value_type(K::Rus_HLP_word, c), CELL_COPY);
}

TEST_F(CellTest, UncopiedAndCopiedTextsReplaceEachOther) {
  // Static because the cell keeps this very address, which must stay valid for as long as the
  // entry does.
  static const char kept[] = "kept";
  cell_pset(K::Rus_HLP_punct, "copy", c);
  cell_pset_nocopy(K::Rus_HLP_punct, kept, c);
  // Compares addresses, not characters: the cell must hand back the caller's own array. The
  // copying set below must give a different address with equal text.
  EXPECT_EQ(cell_pget(K::Rus_HLP_punct, c), kept);
  EXPECT_EQ(cell_get_value_type(K::Rus_HLP_punct, c), CELL_TEXT);
  cell_pset(K::Rus_HLP_punct, kept, c);
  EXPECT_NE(cell_pget(K::Rus_HLP_punct, c), kept);
  EXPECT_STREQ(cell_pget(K::Rus_HLP_punct, c), "kept");
  EXPECT_EQ(cell_get_value_type(K::Rus_HLP_punct, c), CELL_COPY);
  EXPECT_EQ(cell_get_num_keys(c), 1);
  // Swapping CELL_TEXT and CELL_COPY under one key is not a type conflict, so nothing is reported.
  EXPECT_TRUE(reports.empty());
}

TEST_F(CellTest, IncompatibleTypesChangeNothing) {
  cell_pset(K::Rus_HLP_word, "text", c);
  cell_iset(K::Rus_HLP_word, 7, c);
  EXPECT_STREQ(cell_pget(K::Rus_HLP_word, c), "text");
  EXPECT_EQ(cell_iget(K::Rus_HLP_word, c), 0);  // a text is not read as a number
  cell_iset(K::unknown, 5, c);
  cell_pset(K::unknown, "text", c);
  EXPECT_EQ(cell_iget(K::unknown, c), 5);
  EXPECT_EQ(cell_pget(K::unknown, c), nullptr);  // nor a number as a text
  // The first set raises no message, so index 0 belongs to the refused number 7.
  EXPECT_EQ(reports[0], "entry (entry_set): key type not same - value not changed\n");
  // One comes from reading the text as a number, the other from reading the number as a text.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "entry (entry_get): key type not same\n"), 2);
}

TEST_F(CellTest, AbsentKeysAndEmptyCells) {
  EXPECT_EQ(cell_iget(K::type, c), 0);
  EXPECT_EQ(cell_pget(K::Rus_HLP_word, c), nullptr);
  EXPECT_EQ(cell_get_value_type(K::type, c), 0);
  EXPECT_EQ(cell_get_num_keys(c), 0);
  cell_iset(K::type, 0, c);
  EXPECT_EQ(cell_iget(K::type, c), 0);  // same as absent: ask the type
  EXPECT_EQ(cell_get_value_type(K::type, c), CELL_INT);
  cell_reset(c);
  // Reset drops the entries but keeps the holder, which TearDown still has to delete.
  EXPECT_EQ(c->list, nullptr);
  EXPECT_EQ(cell_get_num_keys(c), 0);
  EXPECT_EQ(reports.front(), "entry (entry_get): No entry \"type\"!\n");
}

TEST_F(CellTest, EntryLevelTypesAndUnknownTypes) {
  // A null list starts a new one. No cell owns it, so the test frees it itself.
  CellList* list = entry_set(K::Rus_HLP_tag, CELL_PAIR, 11, 22, nullptr);
  intptr_t second = 0;
  EXPECT_EQ(entry_get(K::Rus_HLP_tag, CELL_PAIR, list, &second), 11);
  EXPECT_EQ(second, 22);
  // An unknown type adds nothing and returns the list it was given, so the count stays at 1.
  EXPECT_EQ(entry_set(K::Rus_HLP_xsc, 9, 1, 0, list), list);
  EXPECT_EQ(entry_get_num_keys(list), 1);
  EXPECT_EQ(new_keyval(K::type, 0, 0, 0), nullptr);
  EXPECT_EQ(entry_get(K::Rus_HLP_xsc, 5, list), 0);
  free_entry_list(list);
  // The refused entry_set and the direct new_keyval give one message each. The last entry_get
  // gives two, because its key is absent and its type 5 is unknown as well.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "entry (new_keyval): key type unknown\n",
                         "entry (new_keyval): key type unknown\n",
                         "entry (entry_get): No entry \"Rus_HLP_xsc\"!\n",
                         "entry (entry_get): key type unknown\n"}));
}

TEST_F(CellTest, NullHolderIsReportedPerOperation) {
  cell_iset(K::type, 1, nullptr);
  EXPECT_EQ(cell_pset(K::type, "x", nullptr), nullptr);
  cell_pset_nocopy(K::type, "x", nullptr);
  EXPECT_EQ(cell_iget(K::type, nullptr), 0);
  EXPECT_EQ(cell_pget(K::type, nullptr), nullptr);
  EXPECT_EQ(cell_get_key(1, nullptr), K::none);
  EXPECT_EQ(cell_get_num_keys(nullptr), 0);
  EXPECT_EQ(cell_get_value_type(K::type, nullptr), 0);
  cell_reset(nullptr);
  // Nine calls but eight messages: cell_reset accepts a null holder silently.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "cell (cell_iset): NULL cell\n", "cell (cell_pset): NULL cell\n",
                         "cell (cell_pset_nocopy): NULL cell\n", "cell (cell_iget): NULL cell\n",
                         "cell (cell_pget): NULL cell\n", "cell (cell_get_key): NULL cell\n",
                         "cell (cell_get_num_keys): NULL cell\n",
                         "cell (cell_get_value_type): NULL cell\n"}));
}

// Random sets, gets and key walks against a std::map model; the cursor
// wanders everywhere, so every link and index update is exercised.
TEST_F(CellTest, RandomOperationsAgreeWithMap) {
  // Refused sets are frequent here and would fill reports, which this test never reads.
  cell_diag = quiet;
  std::mt19937 rng(12345);
  struct Model { int type; int number; std::string text; };
  for (int round = 0; round < 200; round++) {
    std::map<int, Model> model;
    for (int op = 0; op < 60; op++) {
      CellKey key = static_cast<CellKey>(1 + rng() % 10);
      int k = static_cast<int>(key);
      int what = rng() % 6;
      std::string text = "t" + std::to_string(rng() % 1000);
      auto it = model.find(k);
      if (what == 0) {
        cell_iset(key, static_cast<int>(rng() % 100), c);
        // The model takes the number read back from the cell, so later reads must still agree with
        // it. Over a text the model stays as it is, since the cell must refuse the number.
        if (it == model.end()) model[k] = {CELL_INT, cell_iget(key, c), ""};
        else if (it->second.type == CELL_INT) it->second.number = cell_iget(key, c);
      } else if (what == 1 || what == 2) {
        cell_pset(key, text.c_str(), c);
        if (it == model.end() || it->second.type != CELL_INT) model[k] = {CELL_COPY, 0, text};
      } else if (what == 3) {
        // Ranges one past the end: with 3 entries n is 1 to 4, and 4 moves m to the end, where
        // none is expected. An empty model always gives n = 1 and none.
        int n = 1 + rng() % (model.size() + 1);
        auto m = model.begin();
        std::advance(m, std::min<size_t>(n - 1, model.size()));
        EXPECT_EQ(cell_get_key(n, c), m == model.end() ? K::none : static_cast<CellKey>(m->first));
      } else if (what == 4) {
        if (it == model.end()) {
          EXPECT_EQ(cell_get_value_type(key, c), 0);
        } else if (it->second.type == CELL_INT) {
          EXPECT_EQ(cell_get_value_type(key, c), CELL_INT);
        } else {
          // Stops the test on null, because the next line compares the pointer with a std::string,
          // which needs real text.
          ASSERT_NE(cell_pget(key, c), nullptr);
          EXPECT_EQ(it->second.text, cell_pget(key, c));
        }
      } else if (rng() % 8 == 0) {
        // Reached about once in 48 operations, so a round of 60 usually has time to build up
        // entries between resets.
        cell_reset(c);
        model.clear();
      }
      ASSERT_EQ(cell_get_num_keys(c), static_cast<int>(model.size()));
    }
    std::vector<CellKey> want;
    // std::map iterates in ascending key number, which is the order the cell's own walk must give.
    for (auto& m : model) want.push_back(static_cast<CellKey>(m.first));
    EXPECT_EQ(keys(), want);
    for (auto& m : model) {
      CellKey key = static_cast<CellKey>(m.first);
      if (m.second.type == CELL_INT) {
        EXPECT_EQ(cell_iget(key, c), m.second.number);
      }
    }
    // The cell outlives the round while the model starts empty, so leftover entries would break
    // the next round's counts.
    cell_reset(c);
  }
}
}  // namespace
