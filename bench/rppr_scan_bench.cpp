// Russian scanner: one full join buffer of mixed text scanned into cells.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "russian/rppr.h"

namespace {
// CP1251 text: Russian words, numbers, punctuation, an address, Latin words.
std::string stretch() {
  const std::string piece =
      "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0. 1.000.000 \xf0\xf3\xe1. 3,14 http://www.x1.ru/a "
      "shop XIV -1,5E-3 \xd1\xd1\xd1\xd0 (\xe4\xe0) ";
  // Adds whole pieces only, so no word or number is cut, and leaves at least two bytes of the join
  // buffer free.
  std::string s;
  while (s.size() + piece.size() <= RPPR_JOIN_SIZE - 2) s += piece;
  return s;
}

void BM_ScanJoinBuffer(benchmark::State& state) {
  static RpprData d{};
  rppr_cells_create(&d);
  const std::string text = stretch();
  long tokens = 0;
  for (auto _ : state) {
    // Modes, scan position and text are set anew, so each iteration scans the same input from the
    // same state.
    rppr_reset_modes(&d);
    rppr_reset_scan(&d);
    memcpy(d.join, text.data(), text.size());
    d.join_length = static_cast<int>(text.size());
    d.cells_used = 0;
    int more = 1;
    // One call need not finish the buffer. The cells it filled are counted and reset before the
    // next call, which starts again from cell 0 until the scan returns 0.
    while (more) {
      more = rppr_scan(&d);
      tokens += d.cells_used;
      for (int i = 0; i < d.cells_used; i++) cell_reset(d.cells[i]);
      d.cells_used = 0;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  rppr_cells_delete(&d);
}
BENCHMARK(BM_ScanJoinBuffer);
}  // namespace
