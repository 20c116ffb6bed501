// Phrasing: junction marks, phrase ends and phrase accents.
#pragma once
#include "russian/kalinor.h"

// Junction marks and phrase ends of the whole sentence.
void kalinor_junctions(RusCan* c);
// Phrase accents and emphasis.
void kalinor_phrase_accents(RusCan* c);
