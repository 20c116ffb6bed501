// Pitch marks of a recording: one mark per pitch period in voiced speech,
// marks every rate/100 samples elsewhere, each with a voiced flag.
#pragma once
#include <cstdint>
#include <vector>

#include "corpus.h"

struct Mark {
  int pos;      // sample
  int voiced;   // 1 voiced, 0 unvoiced
};

// Spacing the back end accepts between two marks, in samples at `rate`.
inline int mark_min_spacing(int rate) { return rate / 400; }
inline int mark_max_spacing(int rate) { return rate / 50; }

// Marks of a whole sentence, from its analysis frame times: voiced marks
// snapped to the waveform peak, voicing decided per mark, unvoiced stretches
// respaced, spacing kept within the accepted range. Ascending, first mark at
// or after 0, last before the end of the samples.
std::vector<Mark> sentence_marks(const Sentence& s);

// Normalised cross-correlation of the `len` samples before `pos` with the
// `len` samples from `pos`; 0 where the window leaves the signal.
double period_correlation(const std::vector<int16_t>& x, int pos, int len);
