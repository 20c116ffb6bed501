// The text chain in process, from predoc to kalinor's phonemes: each input is
// a text that SycMain starts, runs and closes over the project's
// configuration. The first byte picks the variant (the configured voice,
// module options, the CP866 voice); the rest
// is the text. Findings: a failed start or run, a lost channel, an output
// that is not a well-formed item stream ending with one end of stream, a file
// left open; the sanitizers and the leak check do the rest.
#include <unistd.h>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "item_lines.h"
#include "kernel/kernel_main.h"

namespace {

// The tasks of the chain, in order. A task added to the configured chain is
// appended here, and every run then goes through it.
const char* const kTasks[] = {"predoc", "ini", "abrev", "except", "rppr", "kalinor"};

struct Variant {
  const char* voices;       // voice file, from the configuration folder
  const char* options[3];   // module options, null-terminated
};
const Variant kVariants[] = {
    {"voix.dsc", {nullptr}},
    {"voix.dsc", {"/m", "/r", nullptr}},
    {"voix.dsc", {"/m", "/c", "d"}},
    {SORELDA_SOURCE_DIR "/tests/russian/data/chain/voix866.dsc", {nullptr}},
};

std::string channels, input, output, errors;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzzsup::work_dir();
  channels = dir + "/canaux.dsc";
  input = dir + "/in.txt";
  output = dir + "/out.txt";
  errors = dir + "/err.txt";
  std::string text = "IN\ni/o plain\nSYN\nmdl";
  for (const char* task : kTasks) text += std::string(" ") + task;
  text += "\nvox Ivan\nOUT\ni/o plain\n";
  fuzzsup::write_file(channels, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (chdir(SORELDA_SOURCE_DIR "/data/conf") != 0) fuzzsup::finding("no configuration folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Variant& v = kVariants[size > 0 ? data[0] % (sizeof kVariants / sizeof kVariants[0]) : 0];
  fuzzsup::write_file(input, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  std::vector<const char*> args = {"DIVI32", "/c", channels.c_str(), "/v", v.voices, "/i", input.c_str(),
                                   "/o", output.c_str(), "/e", errors.c_str()};
  for (const char* o : v.options)
    if (o) args.push_back(o);
  const int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  unlink(output.c_str());
  const int open_before = fuzzsup::open_descriptors();
  if (SycMain(argc, args.data(), nullptr, SYC_MAIN_INIT, 0) != 0)
    fuzzsup::finding("start-up failed:\n" + fuzzsup::read_file(errors));
  if (SycMain(argc, args.data(), nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0) != 0)
    fuzzsup::finding("run failed:\n" + fuzzsup::read_file(errors));
  if (syc_kernel.lost) fuzzsup::finding("channel lost:\n" + fuzzsup::read_file(errors));
  fuzzsup::check_descriptors(open_before);
  const std::string fault = testsup::item_lines_fault(fuzzsup::read_file(output));
  if (!fault.empty()) fuzzsup::finding("output: " + fault);
  return 0;
}
