#include "russian/kalinor_stress.h"

void kalinor_stress(RusCan* c) { (void)c; }

int kalinor_transfers(RusCan* c) {
  (void)c;
  return 0;
}

void kalinor_phrase_stress(RusCan* c) { (void)c; }
