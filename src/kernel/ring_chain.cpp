/*
 * Each ring is opened by the task that reads it, and its handle is then lent to the task before it
 * as output. The links to the next task are set last, once both rings exist.
 */
#include "kernel/ring_chain.h"
#include "kernel/item_stream.h"

SycTask ring_chain_task(const char* name, int in_method, int out_method) {
  SycTask t{};
  t.name = name;
  t.set = SYC_SET_IN;
  t.go_limit = -1;
  t.flush_limit = -1;
  t.in_method = in_method;
  t.in_pending = -1;
  t.out_method = out_method;
  // Stands for a closed output line; ring_chain_open sets 0 once the ring is joined.
  t.out_state = -1;
  return t;
}

namespace {
SycTask chain_task(const char* name, int in_method, int out_method, int index) {
  SycTask t = ring_chain_task(name, in_method, out_method);
  t.set = SYC_SET_SYN;
  t.index = index;
  return t;
}
}  // namespace

int ring_chain_open(RingChain* chain, const char* name, int (*next_run)(SycTask* next)) {
  chain->up = chain_task(name, SYC_ITF_NULL, SYC_ITF_BUFT, 0);
  chain->task = chain_task(name, SYC_ITF_BUFT, SYC_ITF_BUFT, 1);
  chain->down = chain_task(name, SYC_ITF_BUFT, SYC_ITF_NULL, 2);
  if (SykOpenIn(&chain->task, nullptr) != 1 || SykOpenIn(&chain->down, nullptr) != 1) {
    ring_chain_close(chain);
    return 0;
  }
  chain->up.out_handle = chain->task.in_handle;
  chain->up.out_state = 0;
  chain->task.out_handle = chain->down.in_handle;
  chain->task.out_state = 0;
  chain->up.next_task = &chain->task;
  chain->task.next_task = &chain->down;
  chain->task.next_run = next_run;
  return 1;
}

void ring_chain_close(RingChain* chain) {
  // Closing the two inputs is enough, since the outputs are the same rings under the same handles.
  SykCloseIn(&chain->task);
  SykCloseIn(&chain->down);
}
