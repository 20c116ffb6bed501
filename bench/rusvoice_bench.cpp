// Time to build the Russian voices (16 and 8 kHz, linear and transform-coded)
// from the installed corpus on one core.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "build.h"

namespace {

// Each run builds the voices once into a fresh temporary folder and then deletes it. A missing
// corpus or folder ends the benchmark as skipped before anything is built.
const char* kCorpus = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits";

void BM_BuildVoices(benchmark::State& state) {
  struct stat st;
  if (stat((std::string(kCorpus) + "/wav").c_str(), &st) != 0) {
    state.SkipWithError("voice corpus not installed");
    return;
  }
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char tmpl[] = "/tmp/rusvoice-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  BuildOptions opt;
  opt.corpus = kCorpus;
  opt.phone_map = std::string(SORELDA_SOURCE_DIR) + "/data/voices/src/phones.txt";
  opt.out = tmpl;
  for (auto _ : state) {
    BuildResult r;
    std::string err;
    if (!build_voices(opt, &r, &err)) {
      state.SkipWithError(err.c_str());
      // Leaves the loop instead of returning, so that the folder is still removed after a failed
      // build.
      break;
    }
    state.counters["diphones"] = r.found;
  }
  std::string cmd = std::string("rm -rf ") + tmpl;
  if (std::system(cmd.c_str()) != 0) state.SkipWithError("cannot remove the temporary folder");
}
BENCHMARK(BM_BuildVoices)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
