// The unit matcher over a fixed 2,000-phoneme input of the 16 kHz voice's
// phones (when the voices are built): phoneme items in, phrases cut at
// pauses, rules, pitch at joins, unit choice, unit rules and the output
// items put (to a line that drops them). The rate counter is phonemes per
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/channel_file.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "psola/appr_task.h"

// The benchmark plays the part of the task's main loop: it makes phoneme items, hands them to the
// phrase buffer and drives appr_put_phrase until each phrase is out. A small voice file naming the
// 16 kHz descriptor is written first, since the voice is loaded through it. The task's private
// data carries the phrase, the held item and the pending flag between these calls.
SycModule* syc_module_table[] = {&appr_module, &syc_null_module};
// Has to match the number of entries in the table above.
int syc_module_count = 2;

namespace {

constexpr int kPhonemes = 2000;

struct Rng {
  uint32_t s = 12345;
  uint32_t next() { return s = s * 1103515245u + 12345u, s >> 8; }
  int below(int n) { return static_cast<int>(next() % uint32_t(n)); }
};

void BM_ApprItems16k(benchmark::State& state) {
  const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/ru16.dsc";
  const std::string vox = std::string(SORELDA_BINARY_DIR) + "/appr_bench_voix.dsc";
  if (FILE* f = std::fopen(vox.c_str(), "w")) {
    std::fprintf(f, "Ivan ru.RUS.cp1251 - m 99 143 195 271 271 0 dia - %s l16\n", dsc.c_str());
    std::fclose(f);
  }
  SycMessageOpen("null");
  SycStaticDataOpen(nullptr, nullptr, 0, 0);
  vox_reset();
  int32_t flags[SYC_VOICE_FLAGS] = {VOX_FLAG_FIRST};
  SycTask task{};
  task.name = "appr";
  task.set = SYC_SET_SYN;
  task.go_limit = task.flush_limit = -1;
  task.in_method = SYC_ITF_NULL;
  task.in_pending = -1;
  task.out_method = SYC_ITF_NULL;
  // The order matters and the first failure stops the chain; the private data is fetched only once
  // appr_open has succeeded.
  if (vox_load(vox.c_str()) != 1 || appr_init(flags, 0, nullptr) != 1 || appr_open(&task, flags, 0, nullptr) != 1) {
    state.SkipWithError("the voices are not built");
  } else {
    auto* d = static_cast<ApprTaskData*>(SycPrivate(&task));
    const SycPhoneSet* set = appr_phone_set(d->entry);
    for (auto _ : state) {
      // Restarted in each iteration so that every one gets the same phonemes.
      Rng r;
      for (int k = 0; k < kPhonemes; ++k) {
        // About one item in twelve is a pause, which ends up as phone 0 with pitch 0.
        const bool pause = r.below(12) == 0;
        const int phone = pause ? 0 : 1 + r.below(set->count - 1);
        SycItem item{SYC_PHO, static_cast<int16_t>(sizeof(SycPhoData)), 0};
        SycTake(&task, &item);
        auto* pho = static_cast<SycPhoData*>(item_ptr(item));
        pho->n = 1;
        std::memcpy(pho->phoneme, set->code[phone], 2);
        pho->pitch = static_cast<int16_t>(pause ? 0 : 120);
        pho->seg[0].dur = 80;
        if (phrase_current(d)->empty) appr_add_pause(d);
        appr_buffer_item(d, &item);
        // Pending means the item was held back until the current phrase is out. Buffering it again
        // may set the flag once more, hence a loop and not a single test.
        while (d->pending) {
          while (!appr_put_phrase(d)) {
          }
          // Copied first, because buffering may fill d->held again.
          SycItem held = d->held;
          d->pending = 0;
          if (phrase_current(d)->empty) appr_add_pause(d);
          appr_buffer_item(d, &held);
        }
      }
      // Closes and puts the last, unfinished phrase, so that its cost is counted and nothing is
      // left for the next iteration.
      appr_add_pause(d);
      appr_process_phrase(d);
      while (!appr_put_phrase(d)) {
      }
    }
    state.counters["phonemes/s"] = benchmark::Counter(kPhonemes, benchmark::Counter::kIsIterationInvariantRate);
    appr_close(&task);
  }
  appr_term();
  vox_reset();
  SycStaticDataFreeExec();
  SycMessageClose();
}
BENCHMARK(BM_ApprItems16k)->Unit(benchmark::kMillisecond);

}  // namespace
