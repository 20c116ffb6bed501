// syc-dump: prints a binary item file of either byte order as plain item
// lines, one per item, on standard output.
//   syc-dump [file]      (standard input when no file or "-" is given)
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "../item-tools/item_tools.h"

static const char kUsage[] =
    "usage: syc-dump [FILE]\n"
    "Prints a binary item file (either byte order) as plain item lines, one per\n"
    "item, on standard output. Without FILE, or with \"-\", it reads standard input.\n"
    "Example: syc-dump items.syc\n";

int main(int argc, char** argv) {
  const char* input = "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (argc > 2 || (argv[i][0] == '-' && argv[i][1] != '\0')) {
      fputs(kUsage, stderr);
      return 2;
    }
    if (strcmp(argv[i], "-") != 0) input = argv[i];
  }
  // Without a file at a terminal there is nothing to read but typed bytes.
  if (argc == 1 && isatty(STDIN_FILENO)) {
    fputs(kUsage, stderr);
    return 2;
  }
  SycMessageOpen("stderr");
  SycModule* plain = &syc_null_module;
  SycTask task;
  item_tool_task(&task, "syc-dump", SYC_ITF_SYC);
  if (!SykOpenIn(&task, input)) return 1;
  void* out = plain->OpenOut(&task, "");
  if (out == nullptr) {
    SykCloseIn(&task);
    return 1;
  }
  int result = 0;
  for (;;) {
    SycItem item;
    int got = item_tool_next(&task, &item);
    if (got <= 0) {
      result = got < 0 ? 1 : 0;
      break;
    }
    // Every item is shown, SYC_NULL and SYC_NOP included.
    SycItem line{item.type, static_cast<int16_t>(item_bytes(item)), item.data};
    int written = plain->PutItem(&task, out, line);
    SycSkip(&task, &item);
    if (written < 0) {
      fprintf(stderr, "syc-dump: write error\n");
      result = 1;
      break;
    }
  }
  plain->CloseOut(&task, out);
  SykCloseIn(&task);
  SycMessageClose();
  return result;
}
