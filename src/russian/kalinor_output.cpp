#include "russian/kalinor_output.h"

void kalinor_speak_words(RusCan* c) { (void)c; }

void kalinor_put_word(int w, RusCan* c) {
  (void)w;
  (void)c;
}

int kalinor_put_pho(RusCan* c, SycItem* item, SycPhoData* payload) {
  (void)c;
  (void)item;
  (void)payload;
  return 0;
}
