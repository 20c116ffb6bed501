// The Russian data readers: each input replaces one data file (the first
// byte picks which, the rest is its content) and the whole set is loaded as
// the Russian task loads it, then freed. The other files are the committed
// ones, the two dictionaries cut to their first blocks to keep runs short.
// Findings: the sanitizers, a hang, a leak, a file left open.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "russian/kalinor_data.h"

namespace {
const char* const kFiles[] = {
    "f1.dat",     "f2.dat",     "non_verb1.flx", "non_verb2.flx", "vverb1.flx",   "vverb2.flx",
    "types.num",  "types.sub",  "types.adj",     "types.vrb",     "duration.par", "wordstr.par",
    "digit1.ini", "digit2.ini", "digit3.ini",    "digit4.ini",    "physical.int", "tr_file1.lst",
    "tr_file2.lst", "d.dat",    "d.ind",         "s.dat",         "pitch.par"};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
std::string data_dir, changed_dir;
FILE* messages = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzzsup::work_dir();
  data_dir = dir + "/data";
  changed_dir = dir + "/changed";
  if (mkdir(data_dir.c_str(), 0700) != 0 || mkdir(changed_dir.c_str(), 0700) != 0) fuzzsup::finding("no folders");
  for (const char* name : kFiles) {
    std::string bytes = fuzzsup::read_file(std::string(SORELDA_SOURCE_DIR "/data/ru/") + name);
    if (bytes.size() > 2 * RUS_BLOCK) bytes.resize(2 * RUS_BLOCK);
    fuzzsup::write_file(data_dir + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  messages = fopen("/dev/null", "w");
  // The current folder is searched first: it holds the changed file.
  if (chdir(changed_dir.c_str()) != 0) fuzzsup::finding("no folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = changed_dir + "/" + kFiles[data[0] % kFileCount];
  fuzzsup::write_file(path, data + 1, size - 1);
  syc_msg.out = messages;
  const int open_before = fuzzsup::open_descriptors();
  if (SycStaticDataOpen(nullptr, nullptr, 0, 0) != 1) fuzzsup::finding("static data not opened");
  kalinor_data_reset();
  kalinor_data_load(data_dir.c_str());
  kalinor_data_term();
  kalinor_data_reset();
  SycStaticDataFreeExec();
  fuzzsup::check_descriptors(open_before);
  unlink(path.c_str());
  syc_msg.out = nullptr;
  return 0;
}
