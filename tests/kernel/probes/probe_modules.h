// Probe modules for kernel tests: pass-through tasks that record module
// inits and ends, task opens and closes, and every interrupt they receive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "kernel/module.h"

namespace probe {
// One recorded event: "init m3", "term m3", "open sink", "close sink", or an
// interrupt (code, task, PARAM sub-code and value, PURGE voice).
struct Intr {
  std::string task;
  int set, index, code;
  int sub, value;  // PARAM block, or the voice of CLEAR
};
struct Log {
  std::vector<std::string> events;
  std::vector<Intr> intrs;
  std::vector<std::vector<std::string>> open_args;  // argv of each TaskOpen
  std::vector<int> purges;                           // SYC_PURGE items put, by task set*100+index
  int fail_init = 0;  // ModInit of module "m<fail_init>" fails
  int fail_open = 0;  // TaskOpen of the n-th task opened fails
  int opens = 0;
  int source_runs = 0;  // process steps of the source task
  int put_at_open = 0;  // every task puts SYC_SIL <its index + 1> when it opens
};
extern Log log;
void reset();

// Pass-through task modules "m1" ... "m5", "source", and "sink" (roles
// synchro and mark; refuses MARK, accepts PARAM and rewrites its copy's
// value to value + 1).
extern SycModule m1, m2, m3, m4, m5, source, sink;
// "speaker": each text item becomes SYC_C_SIG and a SYC_SIG of the text's
// bytes with every byte but '7' made 0, so a text without a 7 is silent.
extern SycModule speaker;
}  // namespace probe
