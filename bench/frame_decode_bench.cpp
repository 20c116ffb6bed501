// Cost of decoding transform-coded frames: nanoseconds per decoded sample
// (the items processed are samples), on random frames over every category.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "psola/tds_decomp.h"
#include "psola/tds_frames.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 16 bands of 16; categories 0 to 6 code pairs of 3-level magnitudes with
// 9 codes of 3 or 4 bits; 7 and the zeros of 5 and 6 are noise.
bool small_set(DecompSet* s, int frames, uint32_t seed) {
  s->desc.c1 = 16, s->desc.c2 = 16000, s->desc.t1 = 32, s->desc.t2 = 16000, s->desc.bands = 16, s->desc.per_band = 16;
  std::string seq = std::to_string(frames) + " 8 0 0 0";
  for (int i = 0; i < 8 * frames; ++i) seq += " " + std::to_string(((seed = seed * 69069u + 1u) >> 24) & 0x77);
  const std::string tree = " 9 0 1 2 3 4 5 6 14 15 3 3 3 3 3 3 3 4 4";
  s->huf_mlt = "8" + repeat(tree, 7) + " 0";
  s->huf_rms = "16" + repeat(" 3 0 2 3 1 2 2 0 1 -1", 16);
  s->loaded = DECOMP_FILES;
  return decomp_parse_sequences(s, seq.c_str(), "seq") &&
         decomp_parse_qmlt(s, ("7" + repeat(" 3 0 1 2 0.5 1.5", 7)).c_str(), "qmlt") &&
         decomp_parse_qvec(s, ("7" + repeat(" 1", 7)).c_str(), "qvec1", 1) &&
         decomp_parse_qvec(s, ("7" + repeat(" 2 8", 7)).c_str(), "qvec2", 2) &&
         decomp_parse_qrms(s, "3 0 20 40 10 30", "qrms") &&
         decomp_parse_noise(s, "8 0 0 0 0 0 0.3 0.3 0.3", "noise") && tds_init_decomp(s);
}

void BM_DecodeFrames(benchmark::State& state) {
  const int frames = 64;
  DecompSet set{};
  if (!small_set(&set, frames, 5)) {
    state.SkipWithError("set refused");
    return;
  }
  std::vector<uint8_t> bytes(size_t(frames) * DECOMP_FRAME_BYTES);
  uint32_t seed = 9;
  for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  std::vector<int16_t> out(size_t(frames) * 256);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_frames(&set, bytes.data(), int64_t(bytes.size()), out.data(), frames,
                                           int(out.size()), 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
  set.loaded = 0;
}
BENCHMARK(BM_DecodeFrames);

}  // namespace
