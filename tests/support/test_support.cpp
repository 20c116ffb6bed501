/*
 * Gives tests temporary folders, whole-file reading and writing, ways to run a program, and code
 * page conversion. Folders are recorded in one process-wide list and removed when the process
 * ends. The two shell-based runners share the same quoting and status rules, while the terminal
 * runner forks by itself. File and conversion failures are thrown; a program that fails shows only
 * in its status.
 */
#include "test_support.h"

#include <iconv.h>
#include <stdlib.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsup {

namespace {
// The folders temp_dir made, removed when the process that made them exits
// (a forked child that exits leaves its parent's folders alone).
struct TempDirs {
  pid_t owner = getpid();
  std::vector<std::string> dirs;
  ~TempDirs() {
    // A forked child inherits a copy of the list, but its getpid() differs from owner, so it
    // deletes nothing.
    if (getpid() != owner) return;
    std::error_code ec;
    for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
TempDirs& temp_dirs() {
  static TempDirs made;
  return made;
}
}  // namespace

std::string temp_dir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/sorelda-test-XXXXXX";
  TempDirs& made = temp_dirs();
  // mkdtemp replaces the six X's in place, so tmpl holds the real folder name from here on.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  made.dirs.push_back(tmpl);
  return tmpl;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

int run_in(const std::string& dir, const std::string& program, const std::string& args) {
  // Single quotes keep blanks in dir and program together, so neither may contain a single quote
  // itself. args stays unquoted and is split by the shell.
  const std::string command = "cd '" + dir + "' && '" + program + "' " + args + " >/dev/null 2>&1";
  const int r = std::system(command.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

RunResult run_captured(const std::string& dir, const std::string& program, const std::string& args) {
  const std::string streams = temp_dir();
  const std::string command = "cd '" + dir + "' && '" + program + "' " + args + " </dev/null >'" + streams +
                              "/out' 2>'" + streams + "/err'";
  const int r = std::system(command.c_str());
  RunResult result{WIFEXITED(r) ? WEXITSTATUS(r) : -1, read_file(streams + "/out"), read_file(streams + "/err")};
  std::remove((streams + "/out").c_str());
  std::remove((streams + "/err").c_str());
  // rmdir needs an empty folder, hence the two removals before it. The folder's entry stays in the
  // list, where removing a missing path does no harm.
  rmdir(streams.c_str());
  return result;
}

RunResult run_at_terminal(const std::string& dir, const std::string& program) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return RunResult{-1, "", "forkpty failed"};
  if (pid == 0) {
    // The child leaves through _exit, which skips the parent's exit handlers and static
    // destructors. Status 99 means the folder could not be entered, 98 that the program could not
    // be started.
    if (chdir(dir.c_str()) != 0) _exit(99);
    // The alarm survives execl, and SIGALRM ends a program that does not handle it, which gives
    // status -1 below.
    alarm(10);  // a program that waits for typed input is ended
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  std::string shown;
  char buffer[512];
  // Output is drained before waitpid, as a child facing a full terminal buffer would block and
  // never exit. The loop ends when read returns 0 or an error, which is how Linux reports that the
  // terminal's other side has closed.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, ""};
}

std::string fixture(const std::string& rel) { return std::string(SORELDA_TEST_DATA) + "/" + rel; }

static std::string convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) throw std::runtime_error("iconv_open failed");
  // Four bytes for each input byte plus 16 leaves room for the longest UTF-8 form of a character.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = out.data();
  size_t room = out.size();
  size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == (size_t)-1) throw std::runtime_error("iconv conversion failed");
  // room is what iconv left unused: 10 input bytes give a 56-byte buffer, and with 36 left the
  // result is 20 bytes long.
  out.resize(out.size() - room);
  return out;
}

std::string to_cp1251(const std::string& utf8) { return convert(utf8, "CP1251", "UTF-8"); }
std::string to_cp866(const std::string& utf8) { return convert(utf8, "CP866", "UTF-8"); }
std::string from_cp1251(const std::string& bytes) { return convert(bytes, "UTF-8", "CP1251"); }
std::string from_cp866(const std::string& bytes) { return convert(bytes, "UTF-8", "CP866"); }

}  // namespace testsup
