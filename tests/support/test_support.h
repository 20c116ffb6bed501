// Helpers shared by the tests: temporary folders, file contents, code pages.
#pragma once
#include <string>

namespace testsup {
// A fresh empty folder under the system's temporary folder.
std::string temp_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Runs program with args in folder dir, its output discarded; the exit
// status, or -1 when it did not exit normally.
int run_in(const std::string& dir, const std::string& program, const std::string& args);
// What a program run by run_captured did: its exit status (-1 when it did
// not exit normally) and what it wrote on each stream.
struct RunResult {
  int status;
  std::string out, err;
};
// Runs program with args in folder dir, standard input empty, and catches
// its standard output and standard error.
RunResult run_captured(const std::string& dir, const std::string& program, const std::string& args);
// Runs program without arguments in folder dir with a terminal (a pseudo
// terminal) as its standard streams; what it wrote there. A program still
// running after 10 s is ended (status -1).
RunResult run_at_terminal(const std::string& dir, const std::string& program);
// Path of a fixture under tests/.
std::string fixture(const std::string& rel);
// UTF-8 text to CP1251 / CP866 bytes (through iconv); throws on failure.
std::string to_cp1251(const std::string& utf8);
std::string to_cp866(const std::string& utf8);
std::string from_cp1251(const std::string& bytes);
std::string from_cp866(const std::string& bytes);
}  // namespace testsup
