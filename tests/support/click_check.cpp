/*
 * Turns the signal into absolute steps between neighbouring samples, then keeps the step that
 * stands highest above the others near it.
 */
#include "click_check.h"
#include <algorithm>
#include <cstdlib>

namespace testsup {
Click worst_click(const std::vector<int16_t>& samples, int rate, int32_t floor) {
  Click worst;
  const int64_t n = int64_t(samples.size()) - 1;
  if (n <= 0) return worst;
  std::vector<int32_t> d(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) d[size_t(k)] = std::abs(int32_t(samples[size_t(k + 1)]) - samples[size_t(k)]);
  // 5 ms counted in samples: 80 at 16000 Hz.
  const int64_t span = std::max(1, rate / 200);
  for (int64_t k = 0; k < n; ++k) {
    if (d[size_t(k)] < floor) continue;
    // Starting at 1 avoids a division by zero in silence, where the ratio is then the step itself.
    int32_t around = 1;
    for (int64_t j = std::max<int64_t>(0, k - span); j <= std::min(n - 1, k + span); ++j)
      if (j < k - 1 || j > k + 1) around = std::max(around, d[size_t(j)]);
    const double ratio = double(d[size_t(k)]) / around;
    if (ratio > worst.ratio) worst = Click{k, d[size_t(k)], ratio};
  }
  return worst;
}
}  // namespace testsup
