// Voice change with fallbacks, shared by the back-end tasks (unit matching,
// regulation, synthesis): the voice asked for, else the current voice, the
// channel's standard voice and the process's base voice, each reported.
// Each task puts its own items after a change (its SYC_C_UAC, SYC_C_SIG ...).
#pragma once
#include <cstdint>
#include "kernel/module.h"
#include "kernel/voice_file.h"

// What the chain needs of the task.
struct VoiceSelectOps {
  const char* module;                    // module name of messages put without a task
  int (*load)(void* owner, int voice);   // 1 when the voice's data is usable
  void (*unload)(void* owner, int voice, int final);
  void* owner;
};

// Outcome of voice_select beyond its result.
struct VoiceSelectState {
  int32_t current;    // voice in force afterwards (-1: none)
  int32_t enabled;    // 1 when the task works on the current voice
  int32_t changed;    // 1 when the task must put its voice-change items
};

// Selects `voice` for a task whose handled voices are flags->flags (nonzero =
// handled), whose voice in force is state->current and whose channel voice
// is `standard`. The previous voice is unloaded (final 0) unless it is asked
// for again. A voice that is not handled disables the task (result 1). A
// voice that cannot be loaded falls back as described above, with level-3
// messages (level 4 when even the base voice fails: current -1, result 0);
// a kept voice other than the one asked for is announced by a SYC_VOX put
// downstream. Result 1, or 0 when no voice or an unhandled voice was kept.
int voice_select(SycTask* task, const VoiceSelectOps& ops, const SycVoiceFlags& flags,
                 int standard, int voice, VoiceSelectState* state);
