// Dictionary lookup and inflexion analysis of one word of the sentence.
#pragma once
#include "russian/kalinor.h"

// Analyses word for the current word of the sentence (its reading count set
// to 0 first). Non-zero when the word counts as known.
int kalinor_lookup(RusCan* c, const char* word);
// Puts a '<' after the middle vowel of word index.
void kalinor_unknown_word(RusCan* c, int index);
