// Intonation types and prosodic markers on hand-made sentences, over the
// committed "physical.int" and "wordstr.par".
#include "russian/kalinor_intonation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/module.h"
#include "russian/kalinor_data.h"
#include "russian/kalinor_phrasing.h"
#include "rus_sentence.h"
#include "test_support.h"

// The kernel linked in here runs no channel: only the null module.
SycModule* syc_module_table[] = {&syc_null_module};
int syc_module_count = 1;

namespace {

using testsup::RusSentence;

struct KalinorIntonation : ::testing::Test {
  static void SetUpTestSuite() { testsup::rus_load_data(); }
};

int sentence_type(std::vector<std::string> words, const char* punct, bool verb = false) {
  std::vector<std::string> seps(words.size(), " ");
  seps.back() = punct;
  RusSentence s(words, seps);
  if (verb) s.reading(2, 6, 63);
  s.reading(1, 10, 100);
  kalinor_junctions(s.can());
  kalinor_intonation(s.can());
  return s.can()->intonation[s.count()];
}

TEST_F(KalinorIntonation, SentenceEndsByTheirPunctuation) {
  EXPECT_EQ(sentence_type({"Где<", "о<н"}, "?"), 3);
  EXPECT_EQ(sentence_type({"Где<", "о<н"}, "!"), 5);
  EXPECT_EQ(sentence_type({"Где<"}, "?"), 8);  // the question word is the last word
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "?", true), 7);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "?!", true), 7);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "?"), 8);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "..."), 6);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "."), 1);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, ";"), 1);
  EXPECT_EQ(sentence_type({"о<н", "спи<<<т"}, "."), 2);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, ".."), 4);
  EXPECT_EQ(sentence_type({"о<н", "спи<т"}, "!"), 4);
  // A first word with a reading of class 8 is passed over.
  RusSentence s({"ну", "где<", "о<н"}, {" ", " ", "?"});
  s.reading(1, 8, 0);
  kalinor_junctions(s.can());
  kalinor_intonation(s.can());
  EXPECT_EQ(s.can()->intonation[3], 3);
}

TEST_F(KalinorIntonation, InnerPhraseEndsBySeparator) {
  struct Case {
    std::vector<std::string> seps;  // of words 1..n-1; every one ends a phrase
    std::vector<int> types;
  } cases[] = {
      {{":", ")", ",", "(", " "}, {10, 10, 12, 12, 13}},
      {{"_", " ", "_"}, {12, 0, 10}},
      {{"_"}, {11}},
      {{",", "_"}, {12, 11}},
      {{",_", " ", ",_"}, {11, 0, 9}},
      {{",_", ","}, {9, 12}},
      {{"),", "-"}, {12, 12}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> seps = k.seps;
    seps.push_back(".");
    RusSentence s(std::vector<std::string>(seps.size(), "да<"), seps);
    for (size_t w = 1; w < seps.size(); w++)
      std::strcpy(s.can()->phrase_end[w], seps[w - 1] == " " && k.types[w - 1] == 0 ? "" : "//");
    std::strcpy(s.can()->phrase_end[seps.size()], "///");
    kalinor_intonation(s.can());
    for (size_t w = 1; w < seps.size(); w++) EXPECT_EQ(s.can()->intonation[w], k.types[w - 1]) << seps[w - 1];
  }
}

// Every intonation row of the data keeps its tone sums in a signed byte.
TEST_F(KalinorIntonation, ToneSumsOfTheDataFitASignedByte) {
  ASSERT_NE(rus_data.physical, nullptr);
  int offset = static_cast<int>(std::trunc(-kalinor_param(33) / 2));
  for (int row = 1; row < RUS_PHYS_ROWS; row++) {
    const int8_t* c = rus_data.physical[row].c;
    for (int q : {c[15], c[16]}) {
      int start = offset + q;
      EXPECT_GE(start, -128);
      EXPECT_LE(start, 127);
      for (int col = 18; col <= 38; col++) {
        EXPECT_GE(start + c[col], -128) << row << " " << col;
        EXPECT_LE(start + c[col], 127) << row << " " << col;
        EXPECT_GE(q + c[col], -128);
        EXPECT_LE(q + c[col], 127);
        EXPECT_GE(c[17] + c[col], -128);
        EXPECT_LE(c[17] + c[col], 127);
      }
    }
  }
}

TEST_F(KalinorIntonation, LetterMarksFillTheLetterRecords) {
  RusSentence s({"ма<ма"}, {"."});
  s.letters();
  kalinor_letter_marks(s.can(), 1, testsup::to_cp866("ма<[l15][e100][t30][t25][t20][t7][x9]ма[t-5]").c_str());
  const RusLetter* l = s.can()->abz[1].W;
  EXPECT_EQ(l[1].length, 15);
  EXPECT_EQ(l[1].energy, 100);
  EXPECT_EQ(l[1].tone[0], 30);
  EXPECT_EQ(l[1].tone[1], 25);
  EXPECT_EQ(l[1].tone[2], 20);
  EXPECT_EQ(l[3].tone[0], -5);
  EXPECT_EQ(l[0].tone[0], 0);
  EXPECT_EQ(l[4].tone[0], 0);  // the closing record stays empty
}

struct Tones {
  int letter;
  std::vector<int> tones;  // empty: not checked
  int length, energy;
};

// Runs the sentence (marks as given, no phrasing beyond one phrase) and
// checks the letter values of word w.
void check(RusSentence& s, int type, int w, const std::vector<Tones>& expected) {
  for (int i = 1; i < s.count(); i++) std::strcpy(s.can()->phrase_end[i], "");
  std::strcpy(s.can()->phrase_end[s.count()], "///");
  s.letters();
  s.can()->intonation[s.count()] = static_cast<uint8_t>(type);
  kalinor_markers(s.can());
  const RusLetter* l = s.can()->abz[w].W;
  for (const Tones& t : expected) {
    for (size_t j = 0; j < 3 && !t.tones.empty(); j++)
      EXPECT_EQ(l[t.letter].tone[j], j < t.tones.size() ? t.tones[j] : 0) << "letter " << t.letter << " tone " << j;
    EXPECT_EQ(l[t.letter].length, t.length) << "letter " << t.letter;
    EXPECT_EQ(l[t.letter].energy, t.energy) << "letter " << t.letter;
  }
}

// Row 1 of the data: c0..c4 5 15 0 30 20, c5..c9 5 10 0 25 15, c10..c14 90
// 100 110 120 90, c15 20, c16 15, c17 -10, c19/c26/c33 15 10 5, c24/c31/c38
// -10 -20 -30; "wordstr.par": threshold 3, tone offset 0.
TEST_F(KalinorIntonation, AOneVowelPhraseTakesTheAccentTonesOnAConstantLine) {
  RusSentence s({"до<<м"}, {"."});
  check(s, 1, 1, {{1, {10, 0, -10}, 50, 110}, {0, {}, 0, 0}, {2, {}, 0, 0}});
}

TEST_F(KalinorIntonation, APhraseWithOnlySecondaryStressIsRaisedToTheAccent) {
  RusSentence s({"пя>ть"}, {"."});
  check(s, 1, 1, {{1, {10, 0, -10}, 50, 110}});
  EXPECT_EQ(s.word(1), "пя<<ть");
}

TEST_F(KalinorIntonation, TonesFollowTheLineAndEnergyFalls) {
  RusSentence s({"ма<ма", "па<<па"}, {" ", "."});
  // K = 4 vowels: the line 20, 10, 0, -10; an unstressed vowel goes on at
  // the last tone of the stressed one before it, moved along the line.
  check(s, 1, 1, {{1, {35, 30, 25}, 15, 100}, {3, {15}, 0, 0}});
  check(s, 1, 2, {{1, {-10, -20, -30}, 50, 99}, {3, {-40}, 0, 0}});
}

TEST_F(KalinorIntonation, ASingleStressedWordKeepsItsBaseEnergy) {
  RusSentence s({"ну", "ма<ма", "ну"}, {" ", " ", "."});
  check(s, 1, 2, {{1, {}, 15 + 20, 100}});
}

TEST_F(KalinorIntonation, ManyStressedWordsTakeTheOtherColumns) {
  RusSentence s({"ма<ма", "ма<ма", "ма<ма", "па<<па"}, {" ", " ", " ", "."});
  // Start level c16 = 15; energy 100 * (100 - 10 * (u - 1) / 3) %.
  check(s, 1, 1, {{1, {30, 25, 20}, 10, 100}});
  check(s, 1, 2, {{1, {}, 10, 97}});
  check(s, 1, 4, {{1, {}, 40, 99}});
}

// Row 3: c15 25, c17 -20, c19/c26/c33 30 10 -5, c24/c31/c38 30 10 -20.
TEST_F(KalinorIntonation, UnstressedVowelsContinueAtTheLevelOfTheAccent) {
  RusSentence s({"где<", "до<<ма"}, {" ", "?"});
  // Line 25, 2.5, -20; after each stressed vowel the unstressed ones follow
  // its third tone.
  check(s, 3, 1, {{2, {55, 35, 20}, 15, 100}});
  check(s, 3, 2, {{1, {32, 12, -17}, 50, 99}, {3, {-39}, 0, 0}});
  // A statement the same way (row 1, line 20, 5, -10): the final vowel goes
  // on at the accent's last tone, -30 on the line's 5, so -40 at -10.
  RusSentence t({"где<", "до<<ма"}, {" ", "."});
  check(t, 1, 2, {{1, {-5, -15, -25}, 50, 99}, {3, {-40}, 0, 0}});
}

// Row 12 (a comma): c15 15, c17 5, c19/c26/c33 28 20 10.
TEST_F(KalinorIntonation, TheFirstOfSeveralPhrasesStartsHigher) {
  RusSentence s({"ма<ма", "па<<па"}, {",", "."});
  std::strcpy(s.can()->phrase_end[1], "//");
  std::strcpy(s.can()->phrase_end[2], "///");
  s.letters();
  s.can()->intonation[1] = 12;
  s.can()->intonation[2] = 1;
  kalinor_markers(s.can());
  const RusLetter* a = s.can()->abz[1].W;
  // Line 15, 5, raised by 20 at the first vowel and by nothing at the last.
  EXPECT_EQ(a[1].tone[0], 63);
  EXPECT_EQ(a[1].tone[1], 55);
  EXPECT_EQ(a[1].tone[2], 45);
  EXPECT_EQ(a[3].tone[0], 15);
  // The last phrase is not raised: line 20, -10.
  const RusLetter* b = s.can()->abz[2].W;
  EXPECT_EQ(b[1].tone[0], 10);
  EXPECT_EQ(b[1].tone[2], -10);
  EXPECT_EQ(b[3].tone[0], -40);
}

TEST_F(KalinorIntonation, ASecondaryStressTakesItsOwnTones) {
  // Row 1: c18/c25/c32 5 5 5 added to the start level; c20/c27/c34 5 0 0 on
  // the line. Line of 3 vowels: 20, 5, -10.
  RusSentence s({"пя>ть", "пя>ть", "до<<м"}, {" ", " ", "."});
  check(s, 1, 1, {{1, {25, 25, 25}, 5, 90}});
  check(s, 1, 2, {{1, {10, 5, 5}, 5, 86}});
}

}  // namespace
