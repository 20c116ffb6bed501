// What every fuzz target shares: a private work folder, files in and out,
// the count of open file descriptors, and the report of a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// The damaged-base targets: the base divi32 saves once from the project's
// configuration (made at the first call; a finding when it cannot be), and
// one run of damaged base bytes loaded over a short CP1251 text, with the
// check of the open files.
const std::string& saved_base();
void run_base(const std::string& bytes);
}  // namespace fuzzsup
