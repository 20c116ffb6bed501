// syc-pack: turns plain item lines into a binary item file, in this
// machine's (little-endian) byte order or, with -b, big-endian.
//   syc-pack [-b] [input [output]]   ("-" or nothing: standard streams)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "../item-tools/item_tools.h"
#include "kernel/item_file.h"

static const char kUsage[] =
    "usage: syc-pack [-b] [INPUT [OUTPUT]]\n"
    "Turns plain item lines into a binary item file, in little-endian byte order\n"
    "or, with -b, big-endian. A missing name, or \"-\", is the standard stream.\n"
    "Example: syc-pack items.txt items.syc\n";

int main(int argc, char** argv) {
  int big_endian = 0;
  const char* names[2] = {"", ""};
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    // Help is looked for in a pass of its own, so it wins even after a wrong option, as in
    // syc-pack -x -h.
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
  }
  // Without an input at a terminal there is nothing to read but typed lines.
  if (argc == 1 && isatty(STDIN_FILENO)) {
    fputs(kUsage, stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-b") == 0) {
      big_endian = 1;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      // A count of 3 stands for wrong usage and is caught by the test below in the same round.
      count = 3;
    } else if (count < 2) {
      // An empty name is the standard stream: "- items.syc" gives the names "" and "items.syc".
      names[count++] = strcmp(argv[i], "-") == 0 ? "" : argv[i];
    } else {
      count = 3;
    }
    if (count > 2) {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  SycMessageOpen("stderr");
  SycTask task;
  item_tool_task(&task, "syc-pack", SYC_ITF_PLAIN);
  if (!SykOpenIn(&task, names[0])) return 1;
  // O_TRUNC empties an existing output, so this comes after the input is open: a wrong input name
  // leaves the output untouched.
  int fd = *names[1] ? open(names[1], O_WRONLY | O_CREAT | O_TRUNC, 0640) : 1;
  if (fd < 0) {
    fprintf(stderr, "syc-pack: cannot create %s: %s\n", names[1], strerror(errno));
    SykCloseIn(&task);
    return 1;
  }
  int result = 0;
  if (!item_file_mark(fd, big_endian)) {
    fprintf(stderr, "syc-pack: write error: %s\n", strerror(errno));
    result = 1;
  }
  while (result == 0) {
    SycItem item;
    int got = item_tool_next(&task, &item);
    if (got <= 0) {
      result = got < 0 ? 1 : 0;
      break;
    }
    // A failed write still goes on to SycSkip, and the loop condition then ends the run, so the
    // input and fd are closed below.
    if (item_file_write(fd, item, big_endian) < 0) {
      fprintf(stderr, "syc-pack: write error: %s\n", strerror(errno));
      result = 1;
    }
    SycSkip(&task, &item);
  }
  // Standard output stays open; closing a file can report a late write error, which also makes the
  // status 1.
  if (fd > 1 && close(fd) != 0) result = 1;
  SykCloseIn(&task);
  SycMessageClose();
  return result;
}
