// Every test program starts with an empty standard input, so nothing a test
// runs (divi32 without "/i", a shell command) waits for the terminal the
// tests were started from: a read of standard input finds its end at once.
// Built into each program that links the test helpers (see CMakeLists.txt).
#include <unistd.h>

namespace {

struct EmptyStdin {
  EmptyStdin() {
    int ends[2];
    if (pipe(ends) != 0) return;
    if (ends[0] != STDIN_FILENO) {
      dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
    }
    close(ends[1]);  // no writer: the pipe reads as ended
  }
};
const EmptyStdin empty_stdin;

}  // namespace
