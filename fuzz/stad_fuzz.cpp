// The ".dat" loader on bases damaged where it matters: a base saved once from
// the project's configuration, its descriptors, counts and the tables they
// name changed by each input (testsup::damage_base gives the format), then
// loaded and run over a short text. Findings: the sanitizers, a hang (the
// fuzzer's time-out), a leak, or a file left open or closed unopened.
#include <unistd.h>
#include <cstdint>
#include <string>
#include <vector>

#include "base_damage.h"
#include "fuzz_support.h"
#include "kernel/kernel_main.h"

namespace {
std::string saved, base, input, output, errors;

int run(const std::vector<const char*>& words) {
  std::vector<const char*> args = words;
  args.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  if (SycMain(argc, args.data(), nullptr, SYC_MAIN_INIT, 0) != 0) return 1;
  return SycMain(argc, args.data(), nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzzsup::work_dir();
  base = dir + "/base.dat";
  input = dir + "/in.txt";
  output = dir + "/out.txt";
  errors = dir + "/err.txt";
  if (chdir(SORELDA_SOURCE_DIR "/data/conf") != 0) fuzzsup::finding("no configuration folder");
  if (run({"DIVI32", "/s", base.c_str(), "/e", errors.c_str()}) != 0 || syc_kernel.lost)
    fuzzsup::finding("the base could not be saved:\n" + fuzzsup::read_file(errors));
  saved = fuzzsup::read_file(base);
  if (saved.empty()) fuzzsup::finding("empty saved base");
  static const char kText[] = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0. 12 \xf0\xf3\xe1.\n";  // CP1251
  fuzzsup::write_file(input, reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = testsup::damage_base(saved, data, size);
  fuzzsup::write_file(base, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const int open_before = fuzzsup::open_descriptors();
  run({"DIVI32", "/d", base.c_str(), "/i", input.c_str(), "/o", output.c_str(), "/e", errors.c_str()});
  fuzzsup::check_descriptors(open_before);
  return 0;
}
