// Letter-to-sound: letter-phone records of a word from its letter records.
#pragma once
#include "russian/kalinor.h"

// Fills the letter-phone records of word (1-based).
void kalinor_transcribe(RusCan* c, int word);
// Names of all phones of the current word.
void kalinor_allophones(RusCan* c);
