// Shorthands for putting items: one item from its fields, and the numbered
// phrase marks.
#pragma once
#include <cstdint>
#include "kernel/module.h"

// Puts the item {type, length, data}: data is the inline value (length 0) or
// the payload's address. Returns what SycPut returns.
int put_item(int type, uintptr_t data, int length, SycTask* task);

// Last value of the phrase mark counter; the next one is 0 again.
constexpr int SYC_MARK_LAST = 32766;

// Puts SYC_SGM of kind PHR with the counter, then advances the counter
// (0..32766, then 0 again). Returns what SycPut returns.
int put_mark(SycTask* task, int* counter);
