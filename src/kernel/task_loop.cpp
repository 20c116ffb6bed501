/*
 * Asks SykGo for the mode before each turn and acts on the answer, going round again until that
 * answer is a pause.
 */
#include "kernel/task_loop.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/scheduler.h"

int SykTaskLoop(SycTask* task, const char* source, void (*standard)(SycTask* task, void* data), void* data) {
  for (;;) {
    switch (SykGo(task)) {
      case SYC_MODE_STANDARD:
        standard(task, data);
        break;
      case SYC_MODE_PASS:
        SycFlush(task);
        break;
      case SYC_MODE_PAUSE:
        return SycStatus(task);
      default:
        SycWhere(task, source, __LINE__);
        SycMessage(MSG_PERTE, "Unknown SykGo return value \n");
        // Nothing returns here: the loop asks SykGo again, and its pause answer is what leaves the
        // function.
        SycFin(task, SYC_UNKNOWN_GO);
        break;
    }
  }
}
