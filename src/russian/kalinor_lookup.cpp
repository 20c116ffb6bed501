#include "russian/kalinor_lookup.h"

int kalinor_lookup(RusCan* c, const char* word) {
  (void)word;
  c->words[c->current].count = 0;
  return 0;
}

void kalinor_unknown_word(RusCan* c, int index) {
  (void)c;
  (void)index;
}
