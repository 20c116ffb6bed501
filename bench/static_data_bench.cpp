// Cost of static data blocks in each mode, and of mapping a saved base back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/static_data.h"

namespace {

// Allocates (and in heap mode frees) small blocks until the table is full.
void BM_SmallBlocks(benchmark::State& state) {
  const char* generate = state.range(0) ? "" : nullptr;
  for (auto _ : state) {
    SycStaticDataOpen(nullptr, generate, 0, 0);
    for (int i = 0; i < SYC_DATA_NB; ++i) benchmark::DoNotOptimize(SycStaticDataMalloc(SYC_DATA_EXEC, 24));
    SycStaticDataFreeExec();
  }
  state.SetItemsProcessed(state.iterations() * SYC_DATA_NB);
  state.SetLabel(generate ? "generate" : "heap");
}
BENCHMARK(BM_SmallBlocks)->Arg(0)->Arg(1);

// Opens a base of range(0) MB: one mapping, no parsing.
void BM_OpenLoadedBase(benchmark::State& state) {
  char dir[] = "/tmp/sd_benchXXXXXX";
  if (!mkdtemp(dir)) return;
  std::string base = std::string(dir) + "/bench.dat";
  int32_t size = static_cast<int32_t>(state.range(0) << 20);
  SycStaticDataOpen(nullptr, base.c_str(), size + 64, 0);
  int32_t off = SycStaticDataMalloc(SYC_DATA_EXEC, size);
  memset(SycStaticDataPtr(SYC_DATA_EXEC, off), 7, static_cast<size_t>(size));
  SycStaticDataSave(base.c_str());
  SycStaticDataFreeExec();
  for (auto _ : state) {
    SycStaticDataOpen(base.c_str(), nullptr, 0, 0);
    benchmark::DoNotOptimize(SycStaticDataBase(SYC_DATA_EXEC)[off]);
    SycStaticDataFreeExec();
  }
  unlink(base.c_str());
  rmdir(dir);
}
BENCHMARK(BM_OpenLoadedBase)->Arg(1)->Arg(32);

}  // namespace
