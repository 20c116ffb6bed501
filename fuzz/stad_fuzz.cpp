// The ".dat" loader on bases damaged where it matters: a base saved once from
// the project's configuration, its descriptors, counts and the tables they
// name changed by each input (testsup::damage_base gives the format), then
// loaded and run over a short text. Findings: the sanitizers, a hang (the
// fuzzer's time-out), a leak, or a file left open or closed unopened.
#include <cstdint>

#include "base_damage.h"
#include "fuzz_support.h"

namespace {
fuzzsup::BaseFiles files;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsup::save_base(files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsup::run_base(files, testsup::damage_base(files.saved, data, size));
  return 0;
}
