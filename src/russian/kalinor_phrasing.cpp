#include "russian/kalinor_phrasing.h"

void kalinor_junctions(RusCan* c) { (void)c; }

void kalinor_phrase_accents(RusCan* c) { (void)c; }
