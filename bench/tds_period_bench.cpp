// Cost of making synthesis periods: nanoseconds per output sample (the items
// processed are samples) for periods of 80 to 320 samples from pieces of a
// linear and of an inline (byte) source, with the window table loaded.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "psola/tds_psola.h"

SycModule* syc_module_table[] = {&tds_module, &syc_null_module};
int syc_module_count = 2;

namespace {

void BM_MakePeriods(benchmark::State& state) {
  const bool bytes = state.range(0) != 0;
  std::vector<uint8_t> table(size_t(tds_window_table_size(TDS_MIN_WINDOW, TDS_MAX_WINDOW)), 0);
  tds_fill_windows(table.data(), TDS_MIN_WINDOW, TDS_MAX_WINDOW);
  tds_take_windows(table.data());
  std::vector<int16_t> src(8000);
  uint32_t seed = 3;
  for (int16_t& s : src) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 18);
  std::vector<uint8_t> raw(src.size() * 2);
  std::memcpy(raw.data(), src.data(), raw.size());
  const TdsView v = bytes ? TdsView{nullptr, raw.data(), 0, int32_t(src.size())}
                          : TdsView{src.data(), nullptr, 0, int32_t(src.size())};
  std::vector<int16_t> out(TDS_MAX_PERIOD);
  int64_t samples = 0;
  for (auto _ : state) {
    for (int P = 80; P <= 320; P += 16) {
      const int f = P - P / 8, e = P - P / 5;  // overlapping pieces, as a period of a slightly higher pitch
      tds_make_samples(out.data(), v, 1000 + P, f, v, 4000 + P, e, P);
      samples += P;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(samples);
  tds_take_windows(nullptr);
}
BENCHMARK(BM_MakePeriods)->Arg(0)->Arg(1);

}  // namespace
