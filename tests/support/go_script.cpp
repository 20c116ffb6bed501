#include "go_script.h"
#include <cstddef>

namespace {
std::vector<int> script;
size_t next = 0;
int calls = 0;
}  // namespace

namespace testsup {
void go_script(const std::vector<int>& answers) {
  script = answers;
  next = 0;
  calls = 0;
}
int go_calls() { return calls; }
}  // namespace testsup

// Weak: a test program that links the kernel's scheduler gets the real one.
__attribute__((weak)) int SykGo(SycTask* task) {
  ++calls;
  if (task->go_calls++ == 0) {
    // A new activation starts with clear counters, as the scheduler's does.
    task->read_count = task->flushes = task->commits = task->empty_reads = task->fins = 0;
    task->idle = 0;
    task->status = 0;
  }
  if (next < script.size()) return script[next++];
  return task->status != 0 || task->idle || task->fins != 0 ? SYC_MODE_PAUSE : SYC_MODE_STANDARD;
}
