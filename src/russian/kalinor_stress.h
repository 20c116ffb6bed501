// Stress placement: readings and transfers into word strings, phrase stress.
#pragma once
#include "russian/kalinor.h"

// Words 1..count; called at the end of kalinor_choose_readings.
void kalinor_stress(RusCan* c);
// Tries the transfer table on the current word; non-zero when it replaced it.
int kalinor_transfers(RusCan* c);
// Stress of whole phrases, once the phrase ends are known.
void kalinor_phrase_stress(RusCan* c);
