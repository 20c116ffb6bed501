// Three tasks of one set joined by rings, for running one task in process (a
// tool, a benchmark, a test of its process step): `up` writes the input ring
// of `task`, `down` reads its output ring, as the start-up wires a channel.
#pragma once
#include "kernel/module.h"

struct RingChain {
  SycTask up{}, task{}, down{};
};

// Sets up the three tasks, all named `name` (the synthesis set, positions 0
// to 2, no go or flush limit), opens the two rings and joins them; down runs
// next_run (may be null) each time task flushes. 1, or 0 when a ring cannot
// be opened (none is left open then).
// A task outside any channel as the chain starts its tasks: named `name`,
// the input set, position 0, no go or flush limit, both lines (of the given
// methods) closed.
SycTask ring_chain_task(const char* name, int in_method, int out_method);
int ring_chain_open(RingChain* chain, const char* name, int (*next_run)(SycTask* next));
// Closes the two rings; what they still hold is dropped.
void ring_chain_close(RingChain* chain);
