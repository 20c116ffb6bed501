#include "russian/kalinor_transcribe.h"

void kalinor_transcribe(RusCan* c, int word) {
  (void)word;
  c->phone_count = 0;
}

void kalinor_allophones(RusCan* c) { (void)c; }
