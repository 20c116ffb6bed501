// Letter-to-sound: the letters of a word become phones with flag words, and
// every phone gets its two-character allophone name.
#pragma once
#include <cstddef>
#include "russian/kalinor.h"

// Class flags of a letter (RusLetter::cls).
enum : uint8_t {
  RUS_CLS_VOWEL = 1, RUS_CLS_CONSONANT = 2, RUS_CLS_STRESS = 4, RUS_CLS_SOFT = 8,
  RUS_CLS_VOICED = 0x10, RUS_CLS_VOICELESS = 0x20, RUS_CLS_SONORANT = 0x40, RUS_CLS_LAST = 0x80,
};
// Stress flags of a letter (RusLetter::stress): 1 a '>' follows; 2 the
// letter-to-sound rules softened the consonant (before ь or a softening vowel).
enum : uint8_t { RUS_STR_SECONDARY = 1, RUS_STR_SOFTENED = 2 };
// Kinds of a letter (RusLetter::kind).
enum : uint8_t { RUS_KIND_SOFT = 2, RUS_KIND_CAPITAL = 4, RUS_KIND_HARD = 8 };
// Phone flag word: bits 0-3 stress level (1..3 '<' marks, 16 - n for n '>'),
// bits 4-7 the vowel position class (4-bit signed), then these.
enum : uint32_t {
  RUS_PH_SOFT = 0x100, RUS_PH_PHRASE_LAST = 0x200, RUS_PH_VOWEL = 0x400, RUS_PH_LONG = 0x800,
  RUS_PH_WORD_LAST = 0x1000,
};
// Letters a rule looks at: the previous one, the letter and ten after it.
constexpr int RUS_WINDOW = 12;

// Stress level and position class of a phone flag word.
inline int kalinor_stress_level(uint32_t f) { return static_cast<int>(f & 15); }
inline int kalinor_position_class(uint32_t f) {
  int v = static_cast<int>((f >> 4) & 15);
  return v >= 8 ? v - 16 : v;
}

// Fills the letter-phone records of word (1-based) from its letter records.
void kalinor_transcribe(RusCan* c, int word);
// Names of all phones of the current word.
void kalinor_allophones(RusCan* c);
// The previous letter (passing over signs; at a word start the previous
// word's last letter; a blank letter before the first word), the letter and
// the next one (passing over signs; at a word end the next word's first
// letter when no phrase ends there, else a blank letter). Returns the word of
// the next letter.
int kalinor_context(RusCan* c, const RusLetter** prev, const RusLetter** current, const RusLetter** next,
                    int word, int letter);
// window[0] is the letter, window[1..n-1] the letters after it, a blank
// letter (letter ' ') closing them. Walks the consonants after the letter (at
// most 11, never past the window or its blank letter): a voiced consonant
// other than В and Й sets the result, a voiceless one clears it; a sonorant or
// a vowel ends the walk.
bool kalinor_voiced_ahead(const RusLetter* const* window, int n);
// Turns the letter into its voiced (voiceless) counterpart and sets its class
// flag; devoicing also devoices the phones already written back to the first
// vowel or the first phone that has no voiceless counterpart.
void kalinor_voice(RusCan* c, int word, int letter);
void kalinor_devoice(RusCan* c, int word, int letter);
// The length of the phrase end after the word (side 2) or before it (side 1):
// its characters, 1 for the weak break "(/)", 5 beyond the sentence.
int kalinor_break(const RusCan* c, int word, int side);
// The text of word w, lower case, without its stress marks ("" beyond the
// sentence), cut to fit size.
void kalinor_plain_word(const RusCan* c, int w, char* out, size_t size);
// True when a phrase ends after the word: a phrase end other than "(/)".
bool kalinor_has_phrase_end(const RusCan* c, int word);
