// Pitch marks of a recording: one mark per pitch period in voiced speech,
// marks every rate/100 samples elsewhere, each with a voiced flag.
#pragma once
#include <cstdint>
#include <vector>

#include "corpus.h"

struct Mark {
  int pos;      // sample
  int voiced;   // 1 when the period from this mark to the next is voiced
};

// Spacing the back end accepts between two marks, in samples at `rate`.
inline int mark_min_spacing(int rate) { return rate / 400; }
inline int mark_max_spacing(int rate) { return rate / 50; }

// Marks of a whole sentence, from its analysis frame times: each snapped to
// the waveform peak within a few samples, periods the frames skipped added,
// loud periodic stretches whose frames do not follow the period (10 ms
// apart, say) given marks at their own periods, marks aligned to the periods
// around their neighbours, voicing decided per mark (correlation at the
// local period, energy floor) and per period (the signal repeats at the
// period's own length), unvoiced stretches respaced every rate/100 samples,
// spacing kept within the accepted range. Ascending, the first mark at 0,
// the last at or near the last sample.
std::vector<Mark> sentence_marks(const Sentence& s);

// Normalised cross-correlation of the `len` samples before `pos` with the
// `len` samples from `pos`; 0 where the window leaves the signal.
double period_correlation(const std::vector<int16_t>& x, int pos, int len);
