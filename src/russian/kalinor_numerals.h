// Numerals: figure strings read as words.
#pragma once
#include "russian/kalinor.h"

// Processes the words of the sentence from the last to the first.
void kalinor_numerals(RusCan* c);
