// What syc-dump and syc-pack share: a task that reads items by one transfer
// method through the null module, and the next item of it with its payload
// kept. (Headers only: this folder builds no program of its own.)
#pragma once
#include "kernel/item_stream.h"
#include "kernel/module.h"

// Sets up *task, named name, to read by in_method; nothing is opened yet.
inline void item_tool_task(SycTask* task, const char* name, int in_method) {
  *task = SycTask{};
  task->name = name;
  task->module = &syc_null_module;
  task->in_method = in_method;
  task->in_pending = -1;
  task->out_state = -1;
}

// The next item, its payload kept: 1, 0 at the end of the stream, -1 on a
// failure (already reported).
inline int item_tool_next(SycTask* task, SycItem* item) {
  *item = SycGet(task);
  if (task->status != 0) return -1;
  if (item->type == SYC_FIN && item_value(*item) == SYC_END_STREAM) return 0;
  if (item->length != 0 && SycKeep(task, item) < 0) return -1;
  return 1;
}
