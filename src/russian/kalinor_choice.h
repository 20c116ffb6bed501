// Choice of readings by their context.
#pragma once
#include "russian/kalinor.h"

// Scores all words of the sentence, settles the stress homographs
// (kalinor_homographs), then places the stress (kalinor_stress).
void kalinor_choose_readings(RusCan* c);
