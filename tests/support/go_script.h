// A stand-in for the scheduler's SykGo in tests of task process steps that
// run without a kernel: the first call of an activation (go calls 0) clears
// the task's counters and status; scripted answers come first, then "read"
// (0) while the status is 0, the last read found something and no SYC_FIN
// was put, else "return" (3).
// The stand-in is a weak definition: in a test program that also links the
// kernel's scheduler, the scheduler's SykGo takes its place.
#pragma once
#include <vector>
#include "kernel/module.h"

namespace testsup {
// Starts a script: the next SykGo calls answer these, in order.
void go_script(const std::vector<int>& answers);
// SykGo calls since the last go_script.
int go_calls();
}  // namespace testsup
