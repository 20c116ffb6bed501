// Clicks in a synthesised signal: a sample-to-sample step that stands far
// above the steps around it. A join built from the wrong source period
// shows as one such step (a full-scale swing cut to near silence, or the
// reverse); speech itself moves in runs of comparable steps, bursts and
// onsets included.
#pragma once
#include <cstdint>
#include <vector>

namespace testsup {
struct Click {
  int64_t at = -1;     // index of the step's first sample; -1 when none counts
  int32_t step = 0;    // |x[at + 1] - x[at]|
  double ratio = 0;    // step over the local envelope of steps
};
// The step of at least `floor` whose ratio to the largest other step within
// 5 ms on either side (the two steps next to it left out) is the largest.
Click worst_click(const std::vector<int16_t>& samples, int rate, int32_t floor = 500);
}  // namespace testsup
