// What every fuzz target shares: a private work folder, files in and out,
// the count of open file descriptors, and the report of a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsup {
// A fresh folder of the target's own, made once.
const std::string& work_dir();
void write_file(const std::string& path, const uint8_t* data, size_t size);
std::string read_file(const std::string& path);
// Descriptors open in the process now.
int open_descriptors();
// A finding when the count differs from before: a file left open, or one
// closed that the run did not open (a descriptor read from damaged data).
void check_descriptors(int before);
// Writes the finding to standard error and aborts, so the fuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);

// The files of the base targets: a base saved once from the project's
// configuration, the copy each input damages, and a short text run over it.
struct BaseFiles {
  std::string saved, base, input, output, errors;
};
// Saves the base from data/conf (a finding when it cannot) and writes the text.
void save_base(BaseFiles& files);
// Writes BYTES as the base and runs the text over it, checking descriptors.
void run_base(const BaseFiles& files, const std::string& bytes);
}  // namespace fuzzsup
