// Letter-to-sound on hand-made letter tables: the consonant and vowel rules,
// the position classes, softness, letters merged across words, the names.
#include "russian/kalinor_transcribe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalinor_words.h"

namespace {
using testsup::KalinorWords;

struct Case {
  std::vector<std::string> words;
  std::vector<std::string> ends;
  std::string names;  // every word's names, words joined by " | "
};

// Each row: a phrase and the names its words get.
const Case kCases[] = {
    // Voicing before a voiced consonant, softness before a softening vowel and ь.
    {{"сде<лать"}, {"///"}, "z d' E0 l a5 t'"},
    {{"сча<стье"}, {"///"}, "sc A0 s' t' j E4"},
    {{"что<"}, {"///"}, "sh t o0"},
    {{"его<"}, {"///"}, "i1 v o0"},
    {{"ше<ст"}, {"///"}, "sh e0 s t"},
    {{"щи"}, {"///"}, "sc i0"},
    // A word-final Д: t at a phrase end, before a vowel, a sonorant, a
    // voiceless consonant and В; d before another voiced consonant.
    {{"са<д"}, {"///"}, "s a0 t"},
    {{"са<д", "у<ли"}, {"", "///"}, "s a0 t | u0 l' i4"},
    {{"са<д", "ма<л"}, {"", "///"}, "s a0 t | m a0 l"},
    {{"са<д", "ко<т"}, {"", "///"}, "s a0 t | k o0 t"},
    {{"са<д", "во<т"}, {"", "///"}, "s a0 t | v o0 t"},
    {{"са<д", "бы<л"}, {"", "///"}, "s a0 d | b y0 l"},
    // в before a vowel; из before a voiceless consonant, a vowel, a phrase end.
    {{"в", "окне<"}, {"", "///"}, "v | a1 k n' E0"},
    {{"из", "ко<ра"}, {"", "///"}, "i1 s | k o0 r a4"},
    {{"из", "о<зера"}, {"", "///"}, "i1 z | o0 z' i4 r a4"},
    {{"вы<шел", "из"}, {"", "///"}, "v y0 sh y4 l | y0 z"},
    // Devoicing inside a word, and back over the phones already written.
    {{"ло<дка"}, {"///"}, "l o0 t k a4"},
    {{"гру<здь"}, {"///"}, "g r u0 s' t'"},
    // Merges: сж, тч, сщ, зч, жч, тся, тс, дс, дц, чт, чн, кого-, doubled letters, лнц, стл, стн, рдц.
    {{"сже<чь"}, {"///"}, "zh zh e0 ch"},
    {{"отчё<т"}, {"///"}, "a1 ch ch O0 t"},
    {{"исще<з"}, {"///"}, "i1 sc E0 s"},
    {{"изво<зчик"}, {"///"}, "i1 z v o0 sc i4 k"},
    {{"мужчи<на"}, {"///"}, "m u1 sc i0 n a4"},
    {{"у<чится"}, {"///"}, "u0 ch i4 c c a4"},
    {{"де<тский"}, {"///"}, "d' E0 c c k' i4 j"},
    {{"отсю<да"}, {"///"}, "a1 c s' U0 d a4"},
    {{"городско<й"}, {"///"}, "g a3 r a1 c k o0 j"},
    {{"двадца<ть"}, {"///"}, "d v a1 c c a0 t'"},
    {{"коне<чно"}, {"///"}, "k a1 n' E0 sh n a4"},
    {{"кого<-нибудь"}, {"///"}, "k a1 v o0 n' i4 b u1 t'"},
    {{"немно<го"}, {"///"}, "n' i1 m n o0 g a4"},
    {{"ка<сса"}, {"///"}, "k a0 s s a4"},
    {{"со<лнце"}, {"///"}, "s o0 n c y4"},
    {{"сча<стливый"}, {"///"}, "sc A0 s l' i4 v y4 j"},
    {{"ме<стный"}, {"///"}, "m' E0 s n y4 j"},
    {{"се<рдце"}, {"///"}, "s' E0 r c y4"},
    // Vowel reduction before and after the stress.
    {{"молоко<"}, {"///"}, "m a3 l a1 k o0"},
    {{"пята<к"}, {"///"}, "p' i1 t a0 k"},
    {{"часы<"}, {"///"}, "ch i1 s y0"},
    {{"шесто<й"}, {"///"}, "sh y1 s t o0 j"},
    {{"ма<ма"}, {"///"}, "m a0 m a4"},
    {{"ю<ность"}, {"///"}, "j U0 n a5 s' t'"},
    {{"поэ<т"}, {"///"}, "p a1 e0 t"},
    {{"о<блако"}, {"///"}, "o0 b l a5 k a4"},
    // Secondary stress, and a stressless word leaning on the word before.
    {{"ле>сопа<рк"}, {"///"}, "l' E0 s a1 p a0 r k"},
    {{"сказа<л", "же"}, {"", "///"}, "s k a1 z a0 l | zh y4"},
};

TEST(KalinorTranscribe, NamesEveryRuleOfTheTable) {
  for (const Case& c : kCases) {
    KalinorWords s(c.words, c.ends);
    EXPECT_EQ(s.sentence(), c.names) << c.words[0];
  }
}

TEST(KalinorTranscribe, FlagsMarkStressVowelsLongPhonesAndTheWordEnd) {
  KalinorWords s({"сча<стье"}, {"///"});
  kalinor_transcribe(s.can.get(), 1);
  const RusCan& c = *s.can;
  ASSERT_EQ(c.phone_count, 5);  // щ a с т йе
  EXPECT_NE(c.phone[0].flags[0] & RUS_PH_LONG, 0u);
  EXPECT_NE(c.phone[0].flags[0] & RUS_PH_SOFT, 0u);
  EXPECT_EQ(c.phone[1].flags[0] & (RUS_PH_VOWEL | 15), RUS_PH_VOWEL | 1);
  EXPECT_EQ(kalinor_position_class(c.phone[4].flags[1]), 4);
  EXPECT_NE(c.phone[4].flags[1] & RUS_PH_WORD_LAST, 0u);
  EXPECT_NE(c.phone[4].flags[1] & RUS_PH_PHRASE_LAST, 0u);
  EXPECT_EQ(c.phone[4].end & 1, 1);
}

TEST(KalinorTranscribe, BreaksCountThePhraseEndAndTheWeakBreakIsOne) {
  KalinorWords s({"а", "б", "в", "г"}, {"(/)", "//", "", "///"});
  EXPECT_EQ(kalinor_break(s.can.get(), 1, 2), 1);
  EXPECT_FALSE(kalinor_has_phrase_end(s.can.get(), 1));
  EXPECT_EQ(kalinor_break(s.can.get(), 2, 2), 2);
  EXPECT_TRUE(kalinor_has_phrase_end(s.can.get(), 2));
  EXPECT_EQ(kalinor_break(s.can.get(), 3, 2), 0);
  EXPECT_EQ(kalinor_break(s.can.get(), 3, 1), 2);
  EXPECT_EQ(kalinor_break(s.can.get(), 1, 1), 5);
  EXPECT_EQ(kalinor_break(s.can.get(), 5, 2), 5);
}

TEST(KalinorTranscribe, ContextCrossesWordsInsideAPhraseOnly) {
  KalinorWords s({"бо<ль", "о<н", "да<"}, {"", "/", "///"});
  const RusLetter *p, *c, *n;
  // The soft sign is passed over on both sides.
  EXPECT_EQ(kalinor_context(s.can.get(), &p, &c, &n, 2, 0), 2);
  EXPECT_EQ(p->letter, testsup::to_cp866("Л")[0]);
  EXPECT_EQ(n->letter, testsup::to_cp866("Н")[0]);
  EXPECT_EQ(kalinor_context(s.can.get(), &p, &c, &n, 1, 2), 2);
  EXPECT_EQ(n->letter, testsup::to_cp866("О")[0]);
  // A phrase end after "он": a blank letter.
  EXPECT_EQ(kalinor_context(s.can.get(), &p, &c, &n, 2, 1), 2);
  EXPECT_EQ(n->letter, ' ');
  EXPECT_EQ(kalinor_context(s.can.get(), &p, &c, &n, 1, 0), 1);
  EXPECT_EQ(p->letter, ' ');
}

TEST(KalinorTranscribe, VoicedAheadStaysInsideItsWindow) {
  KalinorWords s({"тсссссссссссссб"}, {"///"});
  const RusLetter* window[16];
  const RusLetter blank = {' ', 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0, 0};
  RusLetter* L = s.can->abz[1].W;
  for (int i = 0; i < 11; i++) window[i] = &L[i];
  window[11] = &blank;
  // The voiced Б lies beyond the window: it does not count.
  EXPECT_FALSE(kalinor_voiced_ahead(window, 12));
  // A blank letter ends the walk even when letters follow it in memory.
  RusLetter b = L[14];
  window[1] = &blank;
  window[2] = &b;
  EXPECT_FALSE(kalinor_voiced_ahead(window, 3));
  window[1] = &b;
  EXPECT_TRUE(kalinor_voiced_ahead(window, 2));
}

TEST(KalinorTranscribe, LettersMergedFromTheNextWordAreSpokenOnce) {
  // вот что: Т before Ч takes the first letter of the next word, whose
  // letters then start after it.
  KalinorWords s({"во<т", "что<"}, {"", "///"});
  EXPECT_EQ(s.sentence(), "v o0 ch ch | t o0");
}

TEST(KalinorTranscribe, EveryLetterOfALongWordSounds) {
  std::string word;
  for (int i = 0; i < 60; i++) word += "ма";
  word += "<";
  KalinorWords s({word}, {"///"});
  kalinor_transcribe(s.can.get(), 1);
  EXPECT_EQ(s.can->phone_count, 120);
  kalinor_allophones(s.can.get());
  const std::string names = s.current_names();
  EXPECT_EQ(names.substr(0, 9), "m a3 m a3");
  EXPECT_EQ(names.substr(names.size() - 5), " m a0");
}

}  // namespace
