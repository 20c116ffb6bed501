// Intonation types and prosodic markers.
#pragma once
#include "russian/kalinor.h"

// Writes the intonation type of every word.
void kalinor_intonation(RusCan* c);
// Length, energy and tone fields of the letter records of all words.
void kalinor_markers(RusCan* c);
