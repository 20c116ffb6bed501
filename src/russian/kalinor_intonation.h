// Intonation types and prosodic markers.
#pragma once
#include "russian/kalinor.h"

// Writes the intonation type of every word: 1..8 for the sentence end by its
// final punctuation, 9..13 for an inner phrase end by its separator, 0 for a
// word that ends no phrase.
void kalinor_intonation(RusCan* c);
// Fills the length, energy and tone fields of the letter records of all
// words from the intonation rows of "physical.int", phrase by phrase.
void kalinor_markers(RusCan* c);
// Reads the markers "[e%d]", "[l%d]" and "[t%d]" of a marked copy of word w
// into its letter records: a marker sets the field of the letter before it
// (the first "[t" the first tone, and so on); other characters are passed
// over. Letters beyond the word's records are ignored.
void kalinor_letter_marks(RusCan* c, int w, const char* marked);
