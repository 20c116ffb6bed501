// Durations, vowel energies and pitch targets of the phones of the current word.
#pragma once
#include "russian/kalinor.h"

// Durations and pitch targets of the phones of the current word.
void kalinor_durations(RusCan* c);
// The duration of an allophone from "duration.par"; a name the table lacks is
// reported (message level 2, with tag: "2" for a consonant, the word for a
// vowel) and gets 0.
int kalinor_allophone_duration(const char* name, const char* tag);
// From letter record `record` on, the first phone with a non-zero first tone:
// that tone as an absolute pitch, and in count the phones examined (that one
// included); the base pitch when there is none.
int kalinor_next_vowel_pitch(const RusCan* c, int record, int* count);
// A phone next to phone `phone` of record `record` (direction -1 before, +1
// after, 2 or -2 the one beyond), passing over empty records; a blank phone
// (phone 0) at the word's edges.
struct KalinorNeighbour {
  char phone;
  uint32_t flags;
  char name[2];
};
KalinorNeighbour kalinor_neighbour(const RusCan* c, int record, int phone, int direction);
