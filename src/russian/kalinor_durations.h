// Durations and pitch targets of the phones of the current word.
#pragma once
#include "russian/kalinor.h"

void kalinor_durations(RusCan* c);
