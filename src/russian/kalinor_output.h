// Phoneme and pause output of a sentence.
#pragma once
#include "kernel/item.h"
#include "russian/kalinor.h"

// The output loop of one sentence.
void kalinor_speak_words(RusCan* c);
// The items of word w.
void kalinor_put_word(int w, RusCan* c);
// Sets the item's length to 8 + 4 * n and puts it.
int kalinor_put_pho(RusCan* c, SycItem* item, SycPhoData* payload);
