// Stress homographs on hand-made readings: the reading the neighbours call
// for is raised, the clause bounds the context, a stress no reading has is
// given to the best one, and typed marks keep a word as it is.
#include "russian/kalinor_homographs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalinor_records.h"

namespace {

struct R {
  int cls, type, stressed, extra;
};
struct Case {
  const char* what;
  std::vector<std::string> words, seps;
  std::vector<std::vector<R>> readings;  // per word
  int word;                              // the homograph
  int stressed;                          // the stress of its best reading after the choice
};

// The stress of the best reading of word w: the highest score, the first of equal ones.
int best_stress(const RusWord& x) {
  int best = 1;
  for (int i = 2; i <= x.count; i++)
    if (x.reading[i].score > x.reading[best].score) best = i;
  return x.reading[best].stressed;
}

void fill(TestCan& can, const Case& k) {
  can.words(k.words, k.seps);
  for (size_t w = 0; w < k.readings.size(); w++)
    for (const R& r : k.readings[w]) can.reading(static_cast<int>(w) + 1, r.cls, r.type, r.stressed, 0, r.extra);
}

// Verb readings of one person stressed on the first and on the second vowel.
const std::vector<R> kFirst = {{6, 63, 1, 0}, {6, 63, 2, 0}}, kSecond = {{6, 63, 2, 0}, {6, 63, 1, 0}};

TEST(KalinorHomographs, TheNeighboursChooseTheReading) {
  const Case cases[] = {
      {"a place phrase after стоит", {"дом", "стоит", "в", "саду"}, {}, {{{1, 1, 1, 1}}, kFirst}, 2, 2},
      {"an infinitive after стоит", {"стоит", "попробовать"}, {}, {kSecond, {{6, 60, 3, 0}}}, 1, 1},
      {"a price after стоит", {"стоит", "сто", "рублей"}, {}, {kSecond, {{0, 82, 1, 0}}}, 1, 1},
      {"a quantity word before стоит", {"сколько", "стоит"}, {}, {{}, kSecond}, 2, 1},
      {"a genitive past its adjective", {"стоит", "больших", "денег"}, {}, {kSecond, {{3, 40, 2, 0}}, {{1, 10, 1, 2}}}, 1, 1},
      {"a genitive that may be a nominative is no object", {"стоит", "машины"}, {}, {kSecond, {{1, 9, 2, 2}, {1, 2, 2, 2}}}, 1, 2},
      {"a comma ends the clause", {"стоит", "в", "саду"}, {",", " ", "."}, {kFirst}, 1, 1},
      {"a genitive noun after плачу", {"я", "плачу", "долгов"}, {}, {{}, {{6, 61, 1, 0}, {6, 61, 2, 0}}, {{1, 10, 2, 1}}}, 2, 2},
      {"a feminine subject before села", {"мама", "села"}, {}, {{{1, 1, 2, 2}}, {{1, 2, 2, 3}, {6, 68, 1, 0}}}, 2, 1},
      {"a noun after a preposition is no subject", {"в", "глубь", "села"}, {}, {{}, {{1, 1, 1, 2}}, {{6, 68, 1, 0}, {1, 2, 2, 3}}}, 3, 2},
  };
  for (const Case& k : cases) {
    TestCan can;
    fill(can, k);
    kalinor_homographs(can.c);
    EXPECT_EQ(best_stress(can->words[k.word]), k.stressed) << k.what;
  }
}

TEST(KalinorHomographs, AStressNoReadingHasGoesToTheBestReading) {
  TestCan can;
  can.words({"мне", "дорога"});
  can.reading(2, 1, 1, 2, 0, 2).score = 3;
  can.reading(2, 1, 5, 1, 0, 2);
  kalinor_homographs(can.c);
  const RusReading& best = can->words[2].reading[1];
  EXPECT_EQ(best.stressed, 3);
  EXPECT_EQ(best.yo, 0);
  EXPECT_GT(best.score, can->words[2].reading[2].score);
}

TEST(KalinorHomographs, TypedMarksKeepTheWord) {
  TestCan can;
  can.words({"дом", "стоит", "в", "саду"});
  for (const R& r : kFirst) can.reading(2, r.cls, r.type, r.stressed);
  can->marks[2] = RusMarks{0, 1, 0};
  kalinor_homographs(can.c);
  EXPECT_EQ(best_stress(can->words[2]), 1);
}

}  // namespace
