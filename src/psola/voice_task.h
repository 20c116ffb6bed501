// What the voice tasks (unit matching, regulation, synthesis) share: the
// search of a voice's dicophone descriptor, the answers to the clear and
// reset interrupts, and the run loop.
#pragma once
#include <string>
#include "kernel/dicophone.h"
#include "kernel/module.h"
#include "kernel/static_data.h"

// Descriptor a voice names with "-".
constexpr const char* VOICE_TASK_DESCRIPTOR = "rgf08lci.dsc";

// Folder of a path: all before its last '/' or '\', "" without one.
std::string voice_task_folder(const std::string& path);

// Finds the descriptor `given` ("-": the default) in the voices' folder, then
// `folder`, the current folder, the DescDir resource and the data folder, and
// loads it into the initialisation segment. Its record (its descriptor in
// *stad), or null after the level-4 or level-5 messages of module `module`;
// a loaded base whose record gives a rate the reader refuses is refused.
const SycDicophone* voice_task_descriptor(const char* given, const char* folder, const char* module,
                                          SycStad** stad);

// Traces an interrupt request at kernel trace 8 and above, after the task's
// origin when `where` is set; `param` names SYC_INT_PARAM among the known.
void voice_task_trace_interrupt(SycTask* where, int code, bool param);

// The clear and reset requests of a task's data d (null: 0): SYC_INT_CLEAR
// clears (1); SYC_INT_RESET resets to the voice the block names (the
// channel's standard voice without a block or for a negative one), writes
// the voice then in force into the block and gives the reset's result.
// Other codes: 0.
template <class Data>
int voice_task_interrupt(Data* d, int code, void* data, void (*clear)(Data*), int (*reset)(Data*, int)) {
  if (d == nullptr) return 0;
  switch (code) {
    case SYC_INT_CLEAR:
      clear(d);
      return 1;
    case SYC_INT_RESET: {
      auto* block = static_cast<int32_t*>(data);
      const int voice = block != nullptr && *block >= 0 ? *block : d->standard;
      const int result = reset(d, voice);
      if (block != nullptr) *block = d->voice.current;
      return result;
    }
    default:
      return 0;
  }
}

// The task's run loop (SykTaskLoop): a turn in standard mode is
// step(task, data), or without data the next item passed on as it is (a wait
// when there is none).
int voice_task_run(SycTask* task, const char* source, void* data, void (*step)(SycTask* task, void* data));
