#include "russian/kalinor_intonation.h"

void kalinor_intonation(RusCan* c) { (void)c; }

void kalinor_markers(RusCan* c) { (void)c; }
