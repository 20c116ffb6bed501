// Numerals: figure strings read as words.
#pragma once
#include <string>

#include "russian/kalinor.h"

// Every word made only of figures (or figures and an ordinal's ending) is
// replaced by the words of its number, in the case and gender that the noun
// after it or the word that governs it before asks for; the words are made
// from the sentence as written and put in from the last. A decimal fraction
// (figures, и, figures, десятых or сотых) is read first: feminine counts, in
// the genitive after a word that governs it, a sum with kopecks before the
// rouble's word.
void kalinor_numerals(RusCan* c);
// The class of the count a figure string ends in: 1 (1, 21; not 11), 2 (2),
// 3 (3, 4), 4 (0, 5 to 9, 11 to 19); 0 for a word that is not all figures.
int kalinor_count_class(const char* s);
// Before the dictionary lookup: figures joined by a hyphen to a word become
// one word (трёхкомнатная); a day before a month written with a capital (a
// holiday) gets the ordinal ending of its preposition's case; a unit that an
// abbreviation or a sign wrote in the genitive plural (килограммов,
// процентов) after figures takes the form their count asks for (1
// килограмм, 3 килограмма; after a fraction 7,4 процента; after a word
// governing the genitive 2 процентов stays).
void kalinor_units(RusCan* c);
// The words of one group of up to three figures (group 0 units, 1 thousands,
// 2 millions, 3 milliards, 4 trillions) in case cs and gender, with its scale
// word, into out (returned). A millions or higher group first drops from
// so_far the scale word of a lower group made of zeros.
std::string& kalinor_number_group(std::string& out, std::string& so_far, const char* group, int gender, int cs,
                                  int number);
// Replaces word w by the blank-separated words of text (empty words are
// left out); the words after it move up. Returns the number of words put in
// (0: text held no word, w unchanged). Words that would pass the word table
// are dropped and the sentence's overflow is set; its own words stay.
int kalinor_insert_words(RusCan* c, const char* text, int w);
