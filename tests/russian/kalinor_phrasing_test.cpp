// Phrasing on hand-made sentences: junction marks, phrase ends, the breaks
// of long stretches, phrase accents and emphasis.
#include "russian/kalinor_phrasing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rus_sentence.h"
#include "test_support.h"

namespace {

using testsup::RusSentence;

std::vector<std::string> seps_of(size_t n, const char* last = ".") {
  std::vector<std::string> s(n, " ");
  s.back() = last;
  return s;
}

std::string junctions(RusSentence& s) { return std::string(s.can()->junction + 1, s.count()); }

TEST(KalinorJunctions, ACommaAfterAConjunctionEndsNoPhrase) {
  struct Case {
    const char* word;
    bool breaks;
  } cases[] = {{"и", false},     {"а", false},    {"но", false},   {"е<сли", false}, {"што", false},
               {"зато<", false}, {"где<", false}, {"Где<", false}, {"бу<дто", false}, {"сло<вно", false},
               {"мы<ла", true},  {"ра<му", true}};
  for (const Case& k : cases) {
    RusSentence s({k.word, "тут<"}, {",", "."});
    kalinor_junctions(s.can());
    EXPECT_EQ(s.junction(1) == ',', k.breaks) << k.word;
    EXPECT_EQ(s.phrase_end(1), k.breaks ? "//" : "") << k.word;
    EXPECT_EQ(s.phrase_end(2), "///");
    EXPECT_EQ(s.junction(2), ',');
  }
}

TEST(KalinorJunctions, PunctuationBreaksAndPrepositionsLeanOnTheNextWord) {
  RusSentence s({"в", "до<ме", "све<т", "Из-под", "сту<ла", "ви<дно", "бы", "о<н", "до<ма"},
                {" ", ":", " ", " ", "(", " ", " ", " ", "."});
  s.reading(2, 1, 7, 1);
  s.reading(5, 1, 2, 1);
  kalinor_junctions(s.can());
  // в '+' whatever the noun's readings; ':' and '(' break; бы binds the word
  // before it; он binds the word before and itself.
  EXPECT_EQ(junctions(s), "+, +,===,");
  EXPECT_EQ(s.phrase_end(2), "//");
  EXPECT_EQ(s.phrase_end(5), "//");
  EXPECT_EQ(s.phrase_end(9), "///");
}

TEST(KalinorJunctions, ReadingsLinkWords) {
  struct Case {
    int cls, type, next_cls, next_type;
    const char* next;
    char mark;
  } cases[] = {
      {1, 1, 1, 2, "стола<", '_'},     // noun and a genitive
      {1, 1, 1, 1, "сто<л", ' '},      // two nominatives
      {1, 2, 3, 21, "ста<рого", '_'},  // noun and its adjective
      {3, 20, 1, 1, "до<м", '_'},      // adjective and its noun
      {3, 20, 1, 2, "до<ма", ' '},
      {3, 20, 3, 20, "но<вый", '_'},
      {0, 87, 0, 82, "три<", '_'},
      {0, 82, 1, 2, "стола<", '_'},    // numeral and the noun it governs
      {0, 84, 1, 2, "стола<", ' '},
      {4, 46, 6, 60, "петь", '_'},
      {6, 63, 1, 5, "до<м", '='},      // verb and object
      {6, 63, 8, 0, "и", ' '},         // a verb before a conjunction
      {10, 100, 6, 61, "пою<", '_'},
  };
  for (const Case& k : cases) {
    RusSentence s({"сло<во", k.next}, {" ", "."});
    s.reading(1, k.cls, k.type);
    s.reading(2, k.next_cls, k.next_type);
    kalinor_junctions(s.can());
    EXPECT_EQ(s.junction(1), k.mark) << k.cls << " " << k.type << " " << k.next_type;
  }
}

TEST(KalinorJunctions, AVerbBeforeAPrepositionTakesItsPhrase) {
  struct Case {
    std::vector<int> classes;  // word 1's readings (class, type 63 or 1)
    const char* next;
    bool takes;
    bool verb_after = false;   // the word after the preposition reads as a verb
  } cases[] = {
      {{6}, "в", true},        // a verb and the phrase a preposition opens
      {{6}, "через", true},
      {{6, 9}, "с", true},     // ... also beside an uninflected reading
      {{6}, "в", false, true}, // a phrase with a verb of its own is a clause
      {{6, 1}, "в", false},    // a word also read as a noun
      {{3}, "в", false},       // an adjective
      {{6}, "и", false},       // a conjunction is no preposition
      {{6}, "не", false},      // nor a particle
      {{6}, "до<м", false},
      {{}, "в", false},        // no readings
  };
  for (const Case& k : cases) {
    RusSentence s({"сло<во", k.next, "до<м"}, {",", " ", "."});
    for (int cls : k.classes) s.reading(1, cls, cls == 6 ? 63 : 1);
    if (k.verb_after) s.reading(3, 6, 63);
    EXPECT_EQ(kalinor_verb_before_preposition(s.can(), 1), k.takes) << k.next << " " << k.classes.size();
    EXPECT_FALSE(kalinor_verb_before_preposition(s.can(), 3));  // the last word has no next
  }
  // An adverb after a verb of its phrase: the verb's phrase goes on.
  struct After {
    int first_cls;  // the first word's reading
    int end;        // the first word's phrase end
    bool takes;
  } after[] = {{6, 0, true}, {1, 0, false}, {6, 1, false}};  // not past a noun, nor past a break
  for (const After& k : after) {
    RusSentence s({"шё<л", "туда<", "в", "до<м"}, {k.end ? "," : " ", ",", " ", "."});
    s.reading(1, k.first_cls, k.first_cls == 6 ? 63 : 1);
    s.reading(2, 10, 100);
    if (k.end) std::strcpy(s.can()->phrase_end[1], "//");
    EXPECT_EQ(kalinor_verb_before_preposition(s.can(), 2), k.takes) << k.first_cls << " " << k.end;
  }
}

TEST(KalinorJunctions, AMarkOnceSetStays) {
  RusSentence s({"два<", "сто<ла"}, {" ", "."});
  s.can()->junction[1] = '_';  // as the numerals leave it
  s.reading(1, 6, 63);         // would give '='
  kalinor_junctions(s.can());
  EXPECT_EQ(s.junction(1), '_');
}

TEST(KalinorJunctions, LongStretchesBreakNearTheMiddle) {
  RusSentence s(std::vector<std::string>(10, "ма<ма"), seps_of(10));
  kalinor_junctions(s.can());
  for (int w = 1; w <= 10; w++)
    EXPECT_EQ(s.phrase_end(w), w == 5 || w == 7 ? "/" : w == 10 ? "///" : "") << w;
  // Words without '<' count only when they have no reading.
  RusSentence t(std::vector<std::string>(10, "ма<ма"), seps_of(10));
  for (int w = 2; w <= 9; w++) {
    std::strcpy(t.can()->word[w], testsup::to_cp866("ну").c_str());
    t.reading(w, 8, 0);
  }
  kalinor_junctions(t.can());
  for (int w = 1; w < 10; w++) EXPECT_EQ(t.phrase_end(w), "") << w;
}

TEST(KalinorJunctions, LinkedStretchesGetAWeakBreak) {
  RusSentence s(std::vector<std::string>(9, "ма<ма"), seps_of(9));
  for (int w = 1; w < 9; w++) s.can()->junction[w] = '_';
  kalinor_junctions(s.can());
  for (int w = 1; w < 9; w++) EXPECT_EQ(s.phrase_end(w), w == 5 ? "(/)" : "") << w;
  // Six linked words are too few.
  RusSentence t(std::vector<std::string>(7, "ма<ма"), seps_of(7));
  for (int w = 1; w < 7; w++) t.can()->junction[w] = '_';
  kalinor_junctions(t.can());
  for (int w = 1; w < 7; w++) EXPECT_EQ(t.phrase_end(w), "") << w;
}

TEST(KalinorRaiseStress, ReplacesTheMarkRun) {
  struct Case {
    const char* word;
    const char* marks;
    const char* result;
  } cases[] = {{"ма<ма", "<<", "ма<<ма"},       {"пя>ть", "<<", "пя<<ть"},
               {"ма<<<ма", "<<", "ма<<ма"},     {"пя>тиде<сят", "<<<", "пя>тиде<<<сят"},
               {"мама", "<<", "мама"}};
  for (const Case& k : cases) {
    RusSentence s({k.word}, {"."});
    kalinor_raise_stress(s.can(), 1, k.marks);
    EXPECT_EQ(s.word(1), k.result);
  }
}

struct AccentCase {
  std::vector<std::string> words;
  std::vector<std::string> seps;
  std::string result;
};

TEST(KalinorPhraseAccents, AccentsTheLastStressedWordAndEmphasisesAfterAFocusParticle) {
  const AccentCase cases[] = {
      {{"па<па", "мы<л", "ра<му"}, {" ", " ", "."}, "па<па мы<л ра<<му"},
      {{"па<па", "мы<л", "ра<му", "и", "ма<ма", "спа<ла"}, {" ", " ", ",", " ", " ", "."},
       "па<па мы<л ра<<му и ма<ма спа<<ла"},
      {{"о<н", "да<л", "мне<"}, {" ", " ", "."}, "о<н да<<л мне<"},
      {{"мне<"}, {"."}, "мне<<"},
      {{"да<же", "па<па", "пришё<л"}, {" ", " ", "."}, "да<же па<<<па пришё<<л"},
      {{"пришё<л", "да<же", "па<па"}, {" ", " ", "."}, "пришё<л да<же па<<па"},
      {{"пришё<л", "да<же", "мне<"}, {" ", " ", "."}, "пришё<л да<<же мне<<<"},
      {{"и<менно", "о<н", "и", "она<"}, {" ", " ", " ", "."}, "и<менно о<<<н и она<<"},
      {{"ну", "вот"}, {" ", "."}, "ну вот"},
  };
  for (const AccentCase& k : cases) {
    RusSentence s(k.words, k.seps);
    kalinor_junctions(s.can());
    kalinor_phrase_accents(s.can());
    EXPECT_EQ(s.text(), k.result);
  }
}

TEST(KalinorPhraseAccents, AWeakBreakEndsAPhraseForTheAccents) {
  RusSentence s(std::vector<std::string>(9, "ма<ма"), seps_of(9));
  for (int w = 1; w < 9; w++) s.can()->junction[w] = '_';
  kalinor_junctions(s.can());
  kalinor_phrase_accents(s.can());
  EXPECT_EQ(s.word(5), "ма<<ма");
  EXPECT_EQ(s.word(9), "ма<<ма");
  EXPECT_EQ(s.word(4), "ма<ма");
  EXPECT_TRUE(kalinor_ends_phrase(s.can(), 9));
  EXPECT_FALSE(kalinor_ends_phrase(s.can(), 5));
}

}  // namespace
