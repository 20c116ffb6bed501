// Phoneme and pause output of a sentence: SYC_PHO items for the phones of
// every word, a pause phone and a SYC_SIL after each sentence end and each
// break at punctuation with a long stretch before it or a long phrase after
// it (inserted breaks make none), and the kept items right after the word
// they followed.
#pragma once
#include "kernel/item.h"
#include "russian/kalinor.h"

// The output loop of one sentence.
void kalinor_speak_words(RusCan* c);
// The items of word w.
void kalinor_put_word(int w, RusCan* c);
// Sets the item's length to 8 + 4 * n and puts it (the next task takes what
// is queued once the ring is at high water).
int kalinor_put_pho(RusCan* c, SycItem* item, SycPhoData* payload);
// p scaled around the base pitch by the pitch range factor (p when p is 0 or
// the factor is 1).
int kalinor_scale_pitch(int p);
// p / base pitch as a real, limited to s19 above and then s20 below; 1 when
// the base pitch is 0 or less.
double kalinor_pitch_ratio(int p);

// Called after the items of each word are put (null in the engine; the
// phone view of rus-say sets it).
typedef void (*KalinorWordObserver)(const RusCan* c, int w, void* user);
extern KalinorWordObserver kalinor_word_observer;
extern void* kalinor_word_observer_user;
