// Dictionary lookup on a small compiled dictionary: endings and stems, every
// entry kind the test dictionary holds, both letter-case passes, ё from the
// stem and from the patterns, the mark filter and the unknown-word stress.
#include "russian/kalinor_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "kalinor_records.h"
#include "test_support.h"

namespace {

struct KalinorLookup : WithFixtureData {
  void SetUp() override {
    WithFixtureData::SetUp();
    can->current = 1;
  }
  // Looks the UTF-8 word up as word 1; the result of the lookup.
  int lookup(const std::string& word, RusMarks marks = {}) {
    can->marks[1] = marks;
    return kalinor_lookup(can.c, testsup::to_cp866(word).c_str());
  }
  const RusWord& word() { return can->words[1]; }
};

struct Want {
  int cls, type, stressed, yo;
};
void expect_readings(const RusWord& w, const std::vector<Want>& want, const std::string& what) {
  ASSERT_EQ(w.count, want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    const RusReading& r = w.reading[i + 1];
    EXPECT_EQ(r.cls, want[i].cls) << what << " reading " << i + 1;
    EXPECT_EQ(r.type, want[i].type) << what << " reading " << i + 1;
    EXPECT_EQ(r.stressed, want[i].stressed) << what << " reading " << i + 1;
    EXPECT_EQ(r.yo, want[i].yo) << what << " reading " << i + 1;
  }
}

TEST_F(KalinorLookup, ReadingsOfEachKindOfEntry) {
  struct Case {
    const char* word;
    std::vector<Want> want;
  } cases[] = {
      // Noun: forms 2 and 3 share the ending; the instrumental; the accusative
      // keeps the stem's vowel (an ending without one).
      {"стола", {{1, 2, 2, 0}, {1, 3, 2, 0}}},
      {"столом", {{1, 6, 2, 0}}},
      {"стол", {{1, 1, 1, 0}, {1, 5, 1, 0}}},
      // A plural form from the second flexion class.
      {"столами", {{2, 5, 2, 0}}},
      // The stem is stored with ё: typed with е, the form keeps the stem's
      // stress and its ё.
      {"елка", {{1, 1, 1, 1}}},
      // A complete word form (3 data bytes).
      {"я", {{9, 0, 1, 0}}},
      // A vowel-less verb stem: pattern stress on every form.
      {"мыла", {{6, 9, 1, 0}}},
      {"мою", {{6, 2, 1, 0}}},
      // Pattern-stressed е of a ё flexion class with a ё stress type.
      {"идет", {{6, 4, 2, 3}}},
      {"пьет", {{6, 4, 1, 3}}},
      // A reflexive form: the ending without its "ся".
      {"моется", {{6, 4, 1, 0}}},
      // A 15-letter reflexive participle: an ending of 10 characters, form 51
      // through the class-7 column map (column 2: pattern stress).
      {"зарисовавшимися", {{7, 51, 4, 0}}},
      // Form 1 of the participle class: column 1 keeps the entry's stress.
      {"зарисующий", {{7, 1, 2, 0}}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(lookup(k.word), 1) << k.word;
    expect_readings(word(), k.want, k.word);
  }
}

TEST_F(KalinorLookup, CapitalisedWordGetsTheReadingsOfBothPasses) {
  // As typed, the complete form "Стола"; in lower case the noun forms.
  EXPECT_EQ(lookup("Стола"), 1);
  expect_readings(word(), {{9, 0, 1, 0}, {1, 2, 2, 0}, {1, 3, 2, 0}}, "Стола");
  EXPECT_EQ(lookup("ЁЛКА"), 1);
  expect_readings(word(), {{1, 1, 1, 1}}, "ЁЛКА");
}

TEST_F(KalinorLookup, HomonymsOverABlockBoundaryAndTheMarkFilter) {
  // "замок" ends block 0 and begins block 1: both entries are found.
  EXPECT_EQ(lookup("замок"), 1);
  expect_readings(word(), {{9, 0, 1, 0}, {9, 0, 2, 0}}, "замок");
  EXPECT_EQ(word().reading[1].block, 0);
  EXPECT_EQ(word().reading[2].block, 1);
  // за<мок: only the reading stressed on vowel 1.
  EXPECT_EQ(lookup("замок", RusMarks{0, 1, 0}), 1);
  expect_readings(word(), {{9, 0, 1, 0}}, "за<мок");
  // A mark no reading agrees with leaves none: the word is not known.
  EXPECT_EQ(lookup("замок", RusMarks{0, 0, 2}), 0);
  EXPECT_EQ(word().count, 0);
  // A typed ё keeps the readings with ё there.
  EXPECT_EQ(lookup("елка", RusMarks{1, 0, 0}), 1);
  EXPECT_EQ(word().count, 1);
  EXPECT_EQ(lookup("идет", RusMarks{2, 0, 0}), 0);
}

TEST_F(KalinorLookup, OneLetterWordTriesOnlyTheEmptyEnding) {
  // The dictionary holds an empty stem of the class whose pattern is "<я":
  // splitting "я" into that stem and the ending "я" would add a noun reading.
  EXPECT_EQ(lookup("я"), 1);
  expect_readings(word(), {{9, 0, 1, 0}}, "я");
}

TEST_F(KalinorLookup, SpecialWordsAndUnknownWords) {
  EXPECT_EQ(lookup("-"), 1);
  EXPECT_EQ(word().count, 0);
  EXPECT_EQ(lookup("1998"), 1);
  expect_readings(word(), {{12, 0, 0, 0}}, "1998");
  EXPECT_EQ(lookup("1-й"), 0);
  EXPECT_EQ(word().count, 1);
  EXPECT_EQ(lookup("стулья"), 0);
  EXPECT_EQ(word().count, 0);
  // Readings of an earlier word do not carry over.
  EXPECT_EQ(lookup("стола"), 1);
  EXPECT_EQ(lookup("шкаф"), 0);
  EXPECT_EQ(word().count, 0);
}

TEST(KalinorUnknownWord, MarksTheMiddleVowel) {
  TestCan can;
  struct Case {
    const char* word;
    const char* want;
  } cases[] = {{"кот", "ко<т"},         {"окно", "о<кно"},         {"молоко", "моло<ко"},
               {"барабаны", "бара<баны"}, {"абракадабра", "абрака<дабра"}, {"пст", "пст"},
               {"ВОЙНА", "ВО<ЙНА"}};
  for (const Case& k : cases) {
    can.set(1, k.word);
    kalinor_unknown_word(can.c, 1);
    EXPECT_EQ(can.text(1), k.want) << k.word;
  }
}

}  // namespace
