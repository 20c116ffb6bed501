// The rppr module: its descriptor and the task's run loop.
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "russian/rppr.h"

// The scheduler's answer for the task: 0 read on, 2 flush, 3 return.
int SykGo(SycTask* task);

namespace {
int init_none(const int32_t*, int, const char* const*) { return 1; }
void nothing() {}
}  // namespace

int rppr_run(SycTask* t) {
  RpprData* d = static_cast<RpprData*>(SycPrivate(t));
  for (;;) {
    int go = SykGo(t);
    if (go == SYC_MODE_PASS) {
      SycFlush(t);
    } else if (go == SYC_MODE_PAUSE) {
      return SycStatus(t);
    } else if (go != SYC_MODE_STANDARD) {
      SycWhere(t, __FILE__, __LINE__);
      SycMessage(MSG_PERTE, "Unknown SykGo return value \n");
      SycFin(t, 48);
    } else if (d == nullptr) {
      SycFin(t, SYC_ERR_MEMORY);
    } else {
      rppr_item(t, d, SycGet(t));
    }
  }
}

SycModule rppr_module = {
    init_none, rppr_open, rppr_run, rppr_close, nothing, rppr_interrupt,
    "rppr   1.0    11/27/99 (pre-processing - RUSSIAN)",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
