// Choice of readings: the scores the agreement rules give hand-made readings
// (common type codes) in small sentences.
#include "russian/kalinor_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalinor_records.h"

namespace {

// The first three fields are the word class, the type code within it and the vowel that bears the
// stress, counted from 1. They go to the can's reading call in this order.
struct R {
  int cls, type, stressed, extra;
};
// A case is one sentence. Readings may list fewer words than the sentence has, and an empty list
// leaves a word without readings. The scores in want follow the order in which the readings are
// listed, not their rank.
struct Case {
  const char* what;
  std::vector<std::string> words, seps;
  std::vector<std::vector<R>> readings;  // per word
  int scored;                            // the word whose scores are checked
  std::vector<int32_t> want;             // its readings' scores
};

// Two readings of a noun that put the stress apart: genitive and nominative.
const std::vector<R> kNoun = {{1, 2, 2, 1}, {1, 1, 1, 1}};

// Cases that look alike differ in one condition, so a failure points at one rule. With "без" right
// before "стола" the genitive gets 50. With "дома", itself a possible genitive, between them it
// gets 0, and with the nominative "дом" between them it gets 50 again.
TEST(KalinorChoice, ScoresByContext) {
  // Where several rules meet, their points add up. The plural imperative behind "вы" is written as
  // 20 + 20 - 20 to show the parts that leave it at 20. A want of zero counts as much as a
  // positive one, since it shows that a rule held back.
  const Case cases[] = {
      {"preposition", {"без", "стола"}, {}, {{}, kNoun}, 2, {50, 0}},
      {"noun between governed by the preposition", {"без", "дома", "стола"}, {}, {{}, {{1, 2, 1, 1}}, kNoun}, 3, {0, 0}},
      {"noun between not governed", {"без", "дом", "стола"}, {}, {{}, {{1, 1, 1, 1}}, kNoun}, 3, {50, 0}},
      {"preposition beyond five words", {"без", "а", "б", "в", "г", "д", "стола"}, {}, {{}, {}, {}, {}, {}, {}, kNoun}, 7, {0, 0}},
      {"adjective behind", {"большого", "стола"}, {}, {{{3, 21, 2, 0}}, kNoun}, 2, {20, 0}},
      {"predicate ahead", {"стол", "стоял"}, {}, {kNoun, {{6, 67, 2, 0}}}, 1, {0, 6}},
      {"short form ahead", {"стол", "цел"}, {}, {kNoun, {{4, 46, 1, 0}}}, 1, {0, 4}},
      {"nominative ends the predicate search", {"стол", "дом", "стоял"}, {}, {kNoun, {{1, 1, 1, 1}}, {{6, 67, 2, 0}}}, 1, {0, 0}},
      {"predicate behind", {"стоял", "стол"}, {}, {{{6, 67, 2, 0}}, kNoun}, 2, {0, 6}},
      {"numeral behind", {"два", "стола"}, {}, {{{0, 82, 1, 0}}, kNoun}, 2, {20, 0}},
      {"numeral right after", {"стола", "два"}, {}, {kNoun, {{0, 82, 1, 0}, {0, 83, 2, 0}}}, 1, {10, 0}},
      {"long adjective", {"большого", "стола"}, {}, {{{3, 21, 2, 0}, {3, 20, 1, 0}}, {{1, 2, 2, 1}}}, 1, {20, 0}},
      {"short form with its subject behind", {"рука", "цела"}, {}, {{{1, 1, 2, 2}}, {{4, 47, 2, 0}, {4, 48, 1, 0}}}, 2, {5, 0}},
      {"short form: a predicate between", {"рука", "была", "цела"}, {},
       {{{1, 1, 2, 2}}, {{6, 68, 2, 0}}, {{4, 47, 2, 0}, {4, 48, 1, 0}}}, 3, {0, 0}},
      {"comparative before чем", {"больше", "чем"}, {",", "."}, {{{5, 1, 1, 0}, {9, 0, 2, 0}}, {}}, 1, {100, 50}},
      {"comparative with a genitive", {"больше", "стола"}, {}, {{{5, 1, 1, 0}, {9, 0, 2, 0}}, kNoun}, 1, {20, 50}},
      {"comparative at the end", {"больше"}, {}, {{{5, 1, 1, 0}, {10, 0, 2, 0}}}, 1, {1, 0}},
      {"instrumental numeral before a nominative one", {"пятью", "два"}, {},
       {{{0, 87, 1, 0}, {0, 82, 2, 0}}, {{0, 82, 1, 0}}}, 1, {-100, 100}},
      {"pronoun once, however many", {"он", "ты", "сказал", "я"}, {},
       {{}, {}, {{6, 67, 2, 0}, {6, 60, 1, 0}}, {}}, 3, {50, 0}},
      {"subject after the verb", {"сказал", "мальчик"}, {}, {{{6, 67, 2, 0}, {6, 60, 1, 0}}, {{1, 1, 2, 1}}}, 1, {10, 0}},
      {"conflicting verb joined by a blank", {"идет", "иду"}, {}, {{{6, 63, 2, 0}, {6, 60, 1, 0}}, {{6, 61, 2, 0}}}, 1, {-50, 0}},
      {"conflicting verb behind a comma", {"иду", "идет"}, {",", "."}, {{{6, 61, 2, 0}}, {{6, 63, 2, 0}, {6, 60, 1, 0}}}, 2, {0, 5}},
      {"imperative at the end", {"иди"}, {}, {{{6, 71, 2, 0}, {6, 60, 1, 0}}}, 1, {20, 0}},
      {"plural imperative, subject behind", {"вы", "идите"}, {},
       {{{2, 9, 1, 0}}, {{6, 72, 2, 0}, {6, 60, 1, 0}}}, 2, {20 + 20 - 20, 0}},
      {"gerund first and after a blank", {"идя", "идя"}, {},
       {{{6, 73, 2, 0}, {6, 60, 1, 0}}, {{6, 73, 2, 0}, {6, 60, 1, 0}}}, 1, {1, 0}},
      {"gerund after a blank", {"он", "идя"}, {}, {{}, {{6, 73, 2, 0}, {6, 60, 1, 0}}}, 2, {-20, 0}},
      {"participle after a comma", {"дом", "стоящий"}, {",", "."}, {{}, {{7, 20, 2, 0}, {8, 0, 1, 0}}}, 2, {50, 1}},
      {"participle first", {"стоящий", "дом"}, {}, {{{7, 20, 2, 0}, {9, 0, 1, 0}}, {{1, 1, 1, 1}}}, 1, {20, 50}},
      {"adverb before an adjective", {"очень", "большой"}, {}, {{{10, 0, 1, 0}, {9, 0, 2, 0}}, {{3, 20, 2, 0}}}, 1, {100, 50}},
      {"adverb at the end", {"очень"}, {}, {{{10, 0, 1, 0}, {9, 0, 2, 0}}}, 1, {0, 50}},
      {"readings alike in stress and ё", {"стола"}, {}, {{{1, 2, 2, 1}, {1, 3, 2, 1}}}, 1, {1, 1}},
      {"a single reading", {"стола"}, {}, {{{1, 2, 2, 1}}}, 1, {1}},
  };
  for (const Case& k : cases) {
    // Each case gets its own can, so no reading or score carries over from the sentence before.
    TestCan can;
    can.words(k.words, k.seps);
    // Words are counted from 1 in the can but from 0 in the case, hence the + 1. The order of the
    // calls fixes the number of each reading.
    for (size_t w = 0; w < k.readings.size(); w++)
      for (const R& r : k.readings[w]) can.reading(static_cast<int>(w) + 1, r.cls, r.type, r.stressed, 0, r.extra);
    // The scores are left in the readings themselves, so the can is read back after this call.
    kalinor_choose_readings(can.c);
    // Both the word and its readings are taken from 1, and entry 0 is not looked at.
    const RusWord& x = can->words[k.scored];
    std::vector<int32_t> got;
    for (int i = 1; i <= x.count; i++) got.push_back(x.reading[i].score);
    // Comparing whole vectors also checks the number of readings, so one dropped or added on the
    // way fails the case even when the other scores are right.
    EXPECT_EQ(got, k.want) << k.what;
  }
}

// The nominative with stress on vowel 1 is added first and the genitive with stress on vowel 2
// second. After "без" the genitive wins by 50 to 0, so simply taking the first reading would fail
// here.
TEST(KalinorChoice, BestReadingIsWritten) {
  // The chosen reading's stress reaches the word string.
  TestCan can;
  // This must come before the readings, which are attached to word 2 by its number.
  can.words({"без", "стола"});
  can.reading(2, 1, 1, 1, 0, 1);
  can.reading(2, 1, 2, 2, 0, 1);
  kalinor_choose_readings(can.c);
  // The mark stands right after the stressed vowel, so stress on vowel 2 puts it at the end of the
  // word.
  EXPECT_EQ(can.text(2), "стола<");
}

}  // namespace
