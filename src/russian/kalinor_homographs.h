// Stress homographs chosen by the grammar of their neighbours.
#pragma once
#include "russian/kalinor.h"

// For every word of the sentence that is a listed homograph and carries no
// typed marks, the first rule of its form whose context holds picks the
// reading of its stress: the readings so stressed are raised above all the
// others, or, when none is, the best one takes that stress and ё. Run after
// the readings are scored, before the stress is placed.
void kalinor_homographs(RusCan* c);
