#include "russian/kalinor_durations.h"

void kalinor_durations(RusCan* c) { (void)c; }
