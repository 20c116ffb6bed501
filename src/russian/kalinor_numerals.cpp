#include "russian/kalinor_numerals.h"

void kalinor_numerals(RusCan* c) { (void)c; }
