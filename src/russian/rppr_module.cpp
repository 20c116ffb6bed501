// The rppr module: its descriptor and the task's run loop.
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/task_loop.h"
#include "russian/rppr.h"

namespace {
int init_none(const int32_t*, int, const char* const*) { return 1; }
void nothing() {}
}  // namespace

namespace {
// One standard-mode turn: the next item through the pre-processor.
void rppr_turn(SycTask* t, void* data) {
  RpprData* d = static_cast<RpprData*>(data);
  if (d == nullptr) SycFin(t, SYC_ERR_MEMORY);
  else rppr_item(t, d, SycGet(t));
}
}  // namespace

int rppr_run(SycTask* t) { return SykTaskLoop(t, __FILE__, rppr_turn, SycPrivate(t)); }

SycModule rppr_module = {
    init_none, rppr_open, rppr_run, rppr_close, nothing, rppr_interrupt,
    "rppr   1.0    11/27/99 (pre-processing - RUSSIAN)",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
