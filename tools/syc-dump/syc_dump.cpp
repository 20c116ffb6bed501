// syc-dump: prints a binary item file of either byte order as plain item
// lines, one per item, on standard output.
//   syc-dump [file]      (standard input when no file or "-" is given)
#include <cstdio>
#include <cstring>
#include "kernel/item_stream.h"
#include "kernel/module.h"

int main(int argc, char** argv) {
  const char* input = "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 || argc > 2) {
      fprintf(stderr, "usage: syc-dump [binary item file]\n");
      return 2;
    }
    if (strcmp(argv[i], "-") != 0) input = argv[i];
  }
  SycMessageOpen("stderr");
  SycModule* plain = &syc_null_module;
  SycTask task{};
  task.name = "syc-dump";
  task.module = plain;
  task.in_method = SYC_ITF_SYC;
  task.in_pending = -1;
  task.out_state = -1;
  if (!SykOpenIn(&task, input)) return 1;
  void* out = plain->OpenOut(&task, "");
  if (out == nullptr) {
    SykCloseIn(&task);
    return 1;
  }
  int result = 0;
  for (;;) {
    SycItem item = SycGet(&task);
    if (task.status != 0) {
      result = 1;
      break;
    }
    if (item.type == SYC_FIN && item_value(item) == SYC_END_STREAM) break;
    if (item.length != 0 && SycKeep(&task, &item) < 0) {
      result = 1;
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
