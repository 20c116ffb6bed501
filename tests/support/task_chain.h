// Three tasks of one set joined by rings, as the start-up wires them: `up`
// writes the input of `task`, `down` reads its output. For tests of one
// task's process step.
#pragma once
#include <string>
#include <vector>
#include "kernel/module.h"
#include "kernel/ring_chain.h"

namespace testsup {
struct TaskChain : RingChain {
  TaskChain();
  ~TaskChain();
  TaskChain(const TaskChain&) = delete;
  TaskChain& operator=(const TaskChain&) = delete;

  // Puts an inline item, or a payload item with a copy of bytes, on task's input.
  void send(uint16_t type, uint32_t value);
  void send(uint16_t type, const std::string& bytes);
  void text(const std::string& bytes);  // a SYC_TXT item
  // Takes everything the task put, one line per item: a SYC_PTM_WORD as its
  // text, a SYC_PTM_SEPR holding one blank as "_", any other item as its type
  // name followed by "=value" or "[payload]".
  std::vector<std::string> received();
};
}  // namespace testsup
