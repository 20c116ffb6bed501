// Numerals in words, on hand-made sentences: the case and gender from the
// noun after the number or a preposition before it, the scale words, the
// years and counts of years, the long strings and the insertion into the word table.
#include "russian/kalinor_numerals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message_capture.h"
#include "rus_sentence.h"
#include "test_support.h"

namespace {

using testsup::RusSentence;

// One reading to plant on the noun, in the argument order of RusSentence::reading. In the tables
// below type carries the case: 6 goes with участником, 10 with книг, 11 with столам. Extra steers
// the word for one: with type 5, 2 gives одну книгу and 4 gives одного кота.
struct Reading {
  int cls, type, extra, score;
};
struct Case {
  std::vector<std::string> words;
  // Words count from 1 here, so 3 points at участником in the first case. With 0 the readings must
  // stay empty, as there is no word to put them on.
  int noun;                       // word with the readings below, 0 none
  std::vector<Reading> readings;
  std::string expected;           // the words without their marks
};

// The Russian data is loaded once for the whole suite. The plain TEST cases further down do not go
// through this fixture and load it themselves.
class KalinorNumerals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsup::rus_load_data(); }
  // Builds the sentence, plants the readings and runs the numerals over it. The expected field is
  // not looked at, so a caller that compares the result itself may leave it empty.
  static std::string read(const Case& k) {
    std::vector<std::string> seps(k.words.size(), " ");
    // Needs at least one word: back() on an empty vector is undefined.
    seps.back() = ".";
    RusSentence s(k.words, seps);
    for (const Reading& r : k.readings) s.reading(k.noun, r.cls, r.type, r.extra, r.score);
    kalinor_numerals(s.can());
    return s.text(true);
  }
};

// The number takes its form from the noun's reading, or from the preposition when there is no
// noun: без alone turns 2000000 into двух миллионов. Leading zeros are spoken one by one before
// the rest is read as a number, so 000021 gives four times ноль and then двадцать одна.
TEST_F(KalinorNumerals, ReadsTheCaseAndGenderOfTheNounOrPreposition) {
  const Case cases[] = {
      {{"с", "21", "участником"}, 3, {{1, 6, 1, 0}}, "с двадцатью одним участником"},
      {{"5", "книг"}, 2, {{2, 10, 2, 0}}, "пять книг"},
      {{"1", "книгу"}, 2, {{1, 5, 2, 0}}, "одну книгу"},
      {{"1", "кота"}, 2, {{1, 5, 4, 0}}, "одного кота"},
      {{"21", "книгу"}, 2, {{1, 5, 2, 0}}, "двадцать одну книгу"},
      {{"2", "книги"}, 2, {{1, 2, 2, 0}, {2, 9, 2, 0}, {2, 12, 2, 0}}, "две книги"},
      {{"21", "книга"}, 2, {{1, 1, 2, 0}}, "двадцать одна книга"},
      {{"к", "2", "столам"}, 3, {{2, 11, 1, 0}}, "к двум столам"},
      {{"2000", "рублей"}, 2, {{2, 10, 1, 0}}, "две тысячи рублей"},
      {{"1000000"}, 0, {}, "один миллион"},
      {{"00"}, 0, {}, "ноль ноль"},
      {{"0"}, 0, {}, "ноль"},
      {{"000000000"}, 0, {}, "ноль ноль ноль ноль ноль ноль ноль ноль ноль"},
      {{"09"}, 0, {}, "ноль девять"},
      {{"0001"}, 0, {}, "ноль ноль ноль один"},
      {{"000021", "книга"}, 2, {{1, 1, 2, 0}}, "ноль ноль ноль ноль двадцать одна книга"},
      {{"1000"}, 0, {}, "одна тысяча"},
      {{"1001"}, 0, {}, "одна тысяча один"},
      {{"без", "2000000"}, 0, {}, "без двух миллионов"},
      {{"для", "12"}, 0, {}, "для двенадцати"},
      {{"около", "300"}, 0, {}, "около трёхсот"},
      {{"11000"}, 0, {}, "одиннадцать тысяч"},
      {{"12000000"}, 0, {}, "двенадцать миллионов"},
      {{"13"}, 0, {}, "тринадцать"},
      {{"14000000000"}, 0, {}, "четырнадцать миллиардов"},
      {{"1000000000000"}, 0, {}, "один триллион"},
      {{"5000001"}, 0, {}, "пять миллионов один"},
      // The preposition is compared without its own stress mark.
      {{"из-за<", "3"}, 0, {}, "из-за трёх"},
  };
  // The failure message shows the number, which stands just before the noun: noun 3 gives index 1.
  // A case with a noun therefore needs it at word 2 or later; without one the first word is shown.
  for (const Case& k : cases) EXPECT_EQ(read(k), k.expected) << k.words[k.noun ? k.noun - 2 : 0];
}

// Just the last part of a year is an ordinal and inflects: in 2023 две тысячи двадцать stays as it
// is and третьем changes. A round 2000 becomes the single word двухтысячном, and a year from 1000
// to 1999 starts with тысяча, without одна.
TEST_F(KalinorNumerals, ReadsYearsAsOrdinals) {
  // году fits both types, so the preposition has to choose between them: the same two readings
  // give третьем after в and третьему after к.
  const std::vector<Reading> goda = {{1, 4, 1, 0}, {1, 8, 1, 0}};
  const Case cases[] = {
      {{"в", "2023", "году"}, 3, goda, "в две тысячи двадцать третьем году"},
      {{"к", "2023", "году"}, 3, goda, "к две тысячи двадцать третьему году"},
      {{"в", "1900", "году"}, 3, goda, "в тысяча девятисотом году"},
      {{"в", "2000", "году"}, 3, goda, "в двухтысячном году"},
      {{"с", "1999", "года"}, 3, {{1, 2, 1, 0}}, "с тысяча девятьсот девяносто девятого года"},
      {{"2023", "год"}, 2, {{1, 1, 1, 0}, {1, 5, 1, 0}}, "две тысячи двадцать третий год"},
      {{"в", "1941", "году"}, 3, goda, "в тысяча девятьсот сорок первом году"},
      {{"в", "1812", "году"}, 3, goda, "в тысяча восемьсот двенадцатом году"},
      {{"в", "1940", "году"}, 3, goda, "в тысяча девятьсот сороковом году"},
      {{"в", "1990-х", "годах"}, 0, {}, "в 1990-х годах"},
      {{"в", "1990", "годах"}, 3, {{2, 14, 1, 0}}, "в тысяча девятьсот девяностых годах"},
      // Without readings the form of the noun decides.
      {{"с", "2002", "годом"}, 0, {}, "с две тысячи вторым годом"},
      {{"в", "2023", "году"}, 0, {}, "в две тысячи двадцать третьем году"},
      {{"к", "2023", "году"}, 0, {}, "к две тысячи двадцать третьему году"},
      {{"0000", "год"}, 0, {}, "ноль ноль ноль ноль год"},
  };
  // The expected text labels a failure because several cases share the number 2023.
  for (const Case& k : cases) EXPECT_EQ(read(k), k.expected) << k.expected;
}

// One or two figures before the form a count of them takes are a count of
// years; the same figures before any other form, or three and four figures,
// are a year.
TEST_F(KalinorNumerals, ReadsCountsOfYearsAsCardinals) {
  const std::vector<Reading> god = {{1, 1, 1, 0}, {1, 5, 1, 0}};
  // Genitive singular, type 2; the list of the same name in the test above holds types 4 and 8 for
  // году.
  const std::vector<Reading> goda = {{1, 2, 1, 0}};
  // The last digits decide which form a count takes: 21 takes год, so 21 год is a count, while 95
  // would take лет, so 95 год is a year. The preposition matters too: за 2 года stays a count, but
  // с 2 года becomes a year and с itself turns into со.
  const Case cases[] = {
      {{"2", "года"}, 2, goda, "два года"},
      {{"3", "года"}, 2, goda, "три года"},
      {{"22", "года"}, 2, goda, "двадцать два года"},
      {{"за", "2", "года"}, 3, goda, "за два года"},
      {{"3", "года"}, 0, {}, "три года"},
      {{"1", "год"}, 2, god, "один год"},
      {{"21", "год"}, 2, god, "двадцать один год"},
      {{"5", "лет"}, 2, {{1, 10, 1, 0}}, "пять лет"},
      {{"к", "5", "годам"}, 3, {{1, 11, 1, 0}}, "к пяти годам"},
      {{"в", "2", "годах"}, 3, {{1, 14, 1, 0}}, "в двух годах"},
      // Years: a form no count of the number takes, a genitive preposition
      // before 2..4 года, a round ten before a plural, or more figures.
      {{"12", "года"}, 2, goda, "двенадцатого года"},
      {{"95", "год"}, 2, god, "девяносто пятый год"},
      {{"с", "2", "года"}, 3, goda, "со второго года"},
      {{"в", "95", "году"}, 3, {{1, 4, 1, 0}, {1, 8, 1, 0}}, "в девяносто пятом году"},
      {{"в", "90", "годах"}, 3, {{1, 14, 1, 0}}, "в девяностых годах"},
      {{"101", "год"}, 2, god, "сто первый год"},
      {{"2001", "года"}, 2, goda, "две тысячи первого года"},
      {{"в", "1995", "году"}, 0, {}, "в тысяча девятьсот девяносто пятом году"},
  };
  for (const Case& k : cases) EXPECT_EQ(read(k), k.expected) << k.expected;
}

TEST_F(KalinorNumerals, PutsStressMarksFromTheTables) {
  EXPECT_EQ(read({{"в", "2023", "году"}, 3, {{1, 8, 1, 0}}, ""}), "в две тысячи двадцать третьем году");
  // Built by hand because read() returns the text without its marks.
  RusSentence s({"в", "2023", "году"}, {" ", " ", "."});
  s.reading(3, 1, 8, 1);
  kalinor_numerals(s.can());
  // A mark stands right after the stressed vowel. The sentence's own words в and году come back as
  // they were given, with no mark added.
  EXPECT_EQ(s.text(), "в две< ты<сячи два<дцать тре<тьем году");
}

TEST_F(KalinorNumerals, ReadsLongStringsInGroupsOfThreeFromTheLeft) {
  // The groups are 123 456 789 012 345 678 90, read without scale words. The zero that opens 012
  // is spoken, and the last group holds the two digits left over.
  EXPECT_EQ(read({{"12345678901234567890"}, 0, {}, ""}),
            "сто двадцать три четыреста пятьдесят шесть семьсот восемьдесят девять ноль двенадцать триста сорок "
            "пять шестьсот семьдесят восемь девяносто");
  std::string zeros;
  for (int i = 0; i < 13; i++) zeros += " ноль";
  // The first group is 100, read as сто; each of the 13 zeros after it is spoken. Every ноль in
  // the string brings its own blank in front, so it can be appended directly.
  EXPECT_EQ(read({{"1000000000000000"}, 0, {}, ""}), "сто" + zeros);
  // A long string of zeros alone shrinks to one ноль, whereas the nine zeros in the first test are
  // spoken one by one.
  EXPECT_EQ(read({{"0000000000000000000"}, 0, {}, ""}), "ноль");
}

// The text of the lower groups comes in through so_far and is changed in place, while out is
// replaced by the new group. A scale word with no number before it belongs to a group of zeros and
// has to go, or 1000000 would end in a stray тысяч.
TEST(KalinorNumberGroup, DropsTheScaleWordOfAZeroGroup) {
  testsup::rus_load_data();
  std::string out, so_far = testsup::to_cp866("  ты<сяч   ");
  // After the digits come the gender, the case type and the scale, where 1 is thousands, 2
  // millions and 3 milliards.
  kalinor_number_group(out, so_far, "1", 1, 0, 2);
  EXPECT_EQ(testsup::from_cp866(out), "оди<н миллио<н");
  EXPECT_EQ(so_far, "   ");
  so_far = testsup::to_cp866("  миллио<нов x");
  kalinor_number_group(out, so_far, "3", 1, 11, 3);
  EXPECT_EQ(testsup::from_cp866(out), "трё<м миллиа<рдам");
  // Removal stops at the end of the scale word, so text that follows it survives.
  EXPECT_EQ(so_far, " x");
}

TEST(KalinorNumberGroup, TheAccusativeOfOneAboveTheUnitsIsTheScaleWordAlone) {
  testsup::rus_load_data();
  std::string out, so_far;
  kalinor_number_group(out, so_far, "1", 2, 12, 1);
  // одну is left out, yet the blank before the scale word stays in out.
  EXPECT_EQ(testsup::from_cp866(out), " ты<сячу");
  // Scale 0 adds no scale word, and here the accusative of one is spoken. Gender 3 gives the
  // neuter form, gender 1 below the masculine.
  kalinor_number_group(out, so_far, "1", 3, 5, 0);
  EXPECT_EQ(testsup::from_cp866(out), "одно<");
  kalinor_number_group(out, so_far, "1", 1, 5, 0);
  EXPECT_EQ(testsup::from_cp866(out), "оди<н");
  // 21 thousand in the dative: the units word in the dative singular, the
  // scale word in the dative plural.
  kalinor_number_group(out, so_far, "21", 2, 11, 1);
  EXPECT_EQ(testsup::from_cp866(out), "двадцати< одно<й ты<сяче");
}

// 21 becomes two words, so книга moves from place 3 to 4 and тут from 4 to 5. Whatever was
// attached to the number must end up after its last word, and whatever belongs to a later word
// must travel with that word.
TEST(KalinorInsertWords, MovesTheLaterWordsAndKeepsSeparatorsAndKeptItems) {
  testsup::rus_load_data();
  RusSentence s({"и", "21", "книга", "тут"}, {" ", ",", " ", "!"});
  s.reading(3, 1, 1, 2);
  // Different kept counts on the number and on the last word show which of them landed where.
  s.can()->words[2].kept = 2;
  s.can()->words[4].kept = 1;
  kalinor_numerals(s.can());
  ASSERT_EQ(s.count(), 5);
  EXPECT_EQ(s.text(true), "и двадцать одна книга тут");
  RusCan* c = s.can();
  // The comma followed the whole number, so it goes to одна, and a plain blank separates the two
  // new words.
  EXPECT_STREQ(c->words[2].separator, " ");
  EXPECT_STREQ(c->words[3].separator, ",");
  EXPECT_EQ(c->words[2].kept, 0);
  EXPECT_EQ(c->words[3].kept, 2);
  EXPECT_EQ(c->words[5].kept, 1);
  EXPECT_STREQ(c->words[5].separator, "!");
  EXPECT_EQ(c->words[2].count, 0);
  EXPECT_EQ(c->words[4].count, 1);  // the noun's reading moved with it
  // Entry 0 is skipped because words count from 1; both words of the number carry the mark.
  EXPECT_EQ(std::string(c->junction + 1, 5), " __  ");
}

// The two zero groups of 2000000 add nothing to the table, so exactly two words remain.
TEST(KalinorInsertWords, ScaleWordsGetNoJunctionMarkAndEmptyWordsAreLeftOut) {
  testsup::rus_load_data();
  RusSentence s({"2000000"}, {"."});
  kalinor_numerals(s.can());
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.text(true), "два миллиона");
  EXPECT_EQ(s.junction(1), '_');
  EXPECT_EQ(s.junction(2), ' ');
  EXPECT_STREQ(s.can()->words[2].separator, ".");
}

// When the table runs out of room, words of the number are dropped rather than words of the
// sentence.
TEST(KalinorInsertWords, KeepsTheSentencesOwnWordsWhenTheTableIsFull) {
  testsup::rus_load_data();
  std::vector<std::string> words(RUS_WORDS - 1, "да");
  // This is word 6. Three words in place of one would make RUS_WORDS + 1, so три is left out and
  // the next да follows двадцать directly.
  words[5] = "123";  // сто двадцать три: one word more than the table holds
  RusSentence s(words, {});
  kalinor_numerals(s.can());
  EXPECT_EQ(s.count(), RUS_WORDS);
  EXPECT_EQ(s.word(6), "сто<");
  EXPECT_EQ(s.word(7), "два<дцать");
  EXPECT_EQ(s.word(8), "да");
  EXPECT_EQ(s.word(RUS_WORDS), "да");
  EXPECT_EQ(s.can()->overflow, 1);  // the sentence pipeline reads such a sentence in parts
}

}  // namespace
