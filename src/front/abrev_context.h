// Russian abbreviations whose reading depends on the words around them:
// parts that the table knows joined ("т. е.", "ст. л."), a unit after a
// number ("5 г." граммов), "г." as a year in the case a preposition asks
// for, nouns of places in the case of the preposition before them, adjectives
// agreeing with the noun after them ("мед. сестра"), and abbreviations that
// are also words ("мед.") read as the word at the end of a sentence. All
// texts are CP1251.
#pragma once
#include <cstdint>
#include "front/abrev_table.h"

constexpr int ABREV_BEFORE = 16;  // bytes kept of each word before

// The two words last expanded, [0] the nearest; a length of ABREV_BEFORE or
// more means the word was longer than what is kept.
struct AbrevBefore {
  char word[2][ABREV_BEFORE];
  int32_t length[2];
};

// What follows the word being read.
enum : int32_t {
  ABREV_NEXT_UNKNOWN = 0,  // not looked at (the separator after it was not held)
  ABREV_NEXT_WORD = 1,     // the next word
  ABREV_NEXT_END = 2,      // no word follows: the text or a piece of it ends
};

// Forgets the words before.
void abrev_before_clear(AbrevBefore* b);
// Remembers w[0, n) as the nearest word before.
void abrev_before_add(AbrevBefore* b, const char* w, int n);

// 1 when the reading of w[0, n) may depend on the word after it: a one-letter
// part, a word that is also an abbreviation, or an abbreviation with its full
// stop that the table knows (or begins a longer entry of).
int abrev_waits_for_next(const char* w, int n, const AbrevTable* table);

// Reading of w[0, n) from the words before and what follows (next[0,
// next_n) for ABREV_NEXT_WORD): writes blank-separated words to out (at most
// size bytes with the string end) and returns their length, or -1 when the
// context decides nothing (the word is expanded as usual); 0 reads the word
// as nothing (a date in figures already says its year). *took_next is set
// to 1 when the reading includes the next word.
int abrev_context_reading(const AbrevBefore* b, const char* w, int n, int next_kind, const char* next,
                          int next_n, const AbrevTable* table, char* out, int size, int* took_next);
