// The sentence pipeline: the sentence text cut into words with their marks,
// the stages in their order, and the letter tables.
#include "russian/kalinor.h"

#include "russian/kalinor_choice.h"
#include "russian/kalinor_intonation.h"
#include "russian/kalinor_numerals.h"
#include "russian/kalinor_output.h"
#include "russian/kalinor_phrasing.h"
#include "russian/kalinor_stress.h"

void kalinor_sentence(RusCan* c) { c->length = 0; }

void kalinor_normalise_readings(RusCan* c) { (void)c; }

int kalinor_spell_capitals(RusCan* c, int index) {
  (void)c;
  (void)index;
  return 0;
}

void kalinor_letters(RusCan* c) { (void)c; }

void kalinor_letters_free(RusCan* c) { (void)c; }
