// The ".dat" loader on damaged bases: a base saved once from the project's
// configuration, changed by each input, then loaded and run over a short
// text. An input is a list of changes: a 4-byte little-endian position
// (taken modulo the base's size), a count byte and that many bytes written
// there; a change whose count byte has its top bit set cuts the base at the
// position instead. Findings: the sanitizers, a hang (the fuzzer's time-out),
// a leak, or a file left open or closed unopened, whether the base is
// refused or runs.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {
fuzzsup::BaseFiles files;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsup::save_base(files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = files.saved;
  for (size_t at = 0; at + 5 <= size && !bytes.empty();) {
    const uint32_t pos = (data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24) % bytes.size();
    const uint8_t count = data[at + 4];
    at += 5;
    if (count & 0x80) {
      bytes.resize(pos);
      continue;
    }
    for (uint8_t k = 0; k < count && at < size && pos + k < bytes.size(); ++k) bytes[pos + k] = static_cast<char>(data[at++]);
  }
  fuzzsup::run_base(files, bytes);
  return 0;
}
