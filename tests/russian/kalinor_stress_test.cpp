// Stress placement on hand-made readings with the small compiled dictionary:
// transfers, the best reading, the stem's spelling, ё and the marks, and the
// stress of phrases without one.
#include "russian/kalinor_stress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalinor_records.h"

namespace {

struct KalinorStress : WithFixtureData {
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int w = 1; w <= can->count; w++) out.push_back(can.text(w));
    return out;
  }
};
using Texts = std::vector<std::string>;

TEST_F(KalinorStress, Transfers) {
  struct Case {
    Texts words, seps, want;
  } cases[] = {
      // A capitalised first word matches the lower-case record; the
      // replacement's own case is used.
      {{"Что", "это"}, {}, {"што<", "это"}},
      // The two-word record applies across a blank only.
      {{"не", "был"}, {}, {"не<", "бы>л"}},
      {{"не", "был"}, {",", "."}, {"не>", "был"}},
      // A one-word record followed by a two-word record for the same word:
      // the one-word record when the second word does not follow.
      {{"не", "знаю"}, {}, {"не>", "знаю"}},
      // A word with only a two-word record stays as it is without its partner.
      {{"по", "полю"}, {}, {"по<", "полю"}},
      {{"по", "дороге"}, {}, {"по", "дороге"}},
      // The transfer's second word must be the whole next word.
      {{"не", "была"}, {}, {"не>", "была"}},
  };
  for (const Case& k : cases) {
    can.words(k.words, k.seps);
    kalinor_stress(can.c);
    EXPECT_EQ(texts(), k.want) << k.words[0] << " " << k.words[1];
  }
}

TEST_F(KalinorStress, TypedMarksKeepTransfersAwayAndFiguresAreLeftAlone) {
  can.words({"что", "не", "был"});
  can->marks[1] = RusMarks{0, 1, 0};
  can->marks[3] = RusMarks{0, 1, 0};
  can.reading(1, 9, 0, 1);
  kalinor_stress(can.c);
  // Word 1 has marks; word 2 would pair with word 3, which has marks too.
  EXPECT_EQ(texts(), (Texts{"что<", "не>", "был"}));
  can.words({"1998", "не"});
  can.reading(1, 12, 0, 1);
  kalinor_stress(can.c);
  EXPECT_EQ(texts(), (Texts{"1998", "не>"}));
}

TEST_F(KalinorStress, BestReadingWritesSpellingYoAndMarks) {
  struct Case {
    const char* word;
    std::vector<int32_t> scores;   // per reading, stressed on vowel i + 1
    int block, entry, yo;          // of every reading
    const char* want;
  } cases[] = {
      // All scores 0: the first reading.
      {"замок", {0, 0}, 0, 4, 0, "за<мок"},
      {"замок", {0, 3}, 0, 4, 0, "замо<к"},
      {"замок", {-5, -2}, 0, 4, 0, "замо<к"},
      // The stem's ё is not copied: without a yo position е stays е.
      {"елка", {0}, 0, 3, 0, "е<лка"},
      {"елка", {0}, 0, 3, 1, "ё<лка"},
      // A capital that the stem's spelling does not cover stays.
      {"Елка", {0}, 0, 3, 1, "Ё<лка"},
      // The stem's spelling replaces the letters it covers; the ending keeps
      // its capitals, and the mark goes after the vowel, not after Й or Ь.
      {"ВОЙНА", {0, 0}, 0, 2, 0, "во<йнА"},
      {"ПЬЁТ", {0}, 1, 4, 0, "пЬЁ<Т"},
      // A stem text longer than the word is copied only as far as the word.
      {"за", {0}, 0, 4, 0, "за<"},
  };
  for (const Case& k : cases) {
    can.words({k.word});
    for (size_t i = 0; i < k.scores.size(); i++) {
      RusReading& r = can.reading(1, 9, 0, static_cast<int>(i) + 1, k.yo);
      r.score = k.scores[i];
      r.block = static_cast<uint8_t>(k.block);
      r.entry = k.entry;
    }
    kalinor_stress(can.c);
    EXPECT_EQ(can.text(1), k.want) << k.word;
  }
}

TEST_F(KalinorStress, CapitalsYAndSoftSignAreNoVowels) {
  // Readings without a stem spelling: every letter stays a capital.
  struct Case {
    const char* word;
    int stressed, secondary;
    const char* want;
  } cases[] = {{"ВОЙНА", 2, 0, "ВОЙНА<"}, {"ПЬЁТ", 1, 0, "ПЬЁ<Т"}, {"ВОЙНА", 1, 2, "ВО<ЙНА>"}, {"пст", 1, 0, "пст"}};
  for (const Case& k : cases) {
    can.words({k.word});
    can.reading(1, 9, 0, k.stressed).secondary = static_cast<uint8_t>(k.secondary);
    kalinor_stress(can.c);
    EXPECT_EQ(can.text(1), k.want) << k.word;
  }
}

TEST_F(KalinorStress, EveryPhraseGetsAStress) {
  struct Case {
    Texts words;
    std::vector<const char*> ends;  // phrase-end texts by word
    Texts want;
  } cases[] = {
      // A phrase without stress: '>' after the last vowel of its last word
      // that has one; "(/)" does not end a phrase.
      {{"кот", "пст", "кто<", "мяу"}, {"", "/", "(/)", "/"}, {"ко>т", "пст", "кто<", "мяу"}},
      {{"пст", "кот"}, {"", "/"}, {"пст", "ко>т"}},
      // Only vowel-less words: '>' at the end of the last one.
      {{"пст", "тсс"}, {"", "/"}, {"пст", "тсс>"}},
      // Words after the last phrase end form a phrase of their own.
      {{"кто<", "кот"}, {"/", ""}, {"кто<", "ко>т"}},
  };
  for (const Case& k : cases) {
    can.words(k.words);
    for (size_t w = 0; w < k.ends.size(); w++) strcpy(can->phrase_end[w + 1], k.ends[w]);
    kalinor_phrase_stress(can.c);
    EXPECT_EQ(texts(), k.want) << k.words[0];
  }
}

}  // namespace
