// The front-end task skeleton: one process step, one interrupt entry and the
// voice flags, shared by every task of the text front end. A front task puts
// a FrontBase at the head of its private data and fills FrontHooks with what
// is its own: the handler of the items it works on, the step that puts what
// it still holds, and its reset.
#pragma once
#include <cstdint>
#include "kernel/module.h"
#include "kernel/channel_file.h"
#include "kernel/voice_file.h"

// What a front task adds to the common loop. Any hook may be null.
struct FrontHooks {
  // Handles an item that reached the task while the current voice is flagged
  // (null: the item is passed on).
  void (*own)(SycTask* task, SycItem* item);
  // Puts what the task still holds, before a voice change, a segment end, a
  // flush or the end of the run.
  void (*end_pending)(SycTask* task);
  // Restores the empty state; voice null: without voice, else the address of
  // a voice index (-1: none given).
  void (*reset)(SycTask* task, const int32_t* voice);
  // Takes the place of the standard read and dispatch whenever SykGo says to
  // read (tasks that read text of their own or dispatch otherwise).
  void (*step)(SycTask* task);
};

// Head of every front task's private data (its first member).
struct FrontBase {
  const FrontHooks* hooks;
  SycTask* task;
  int32_t channel_voice;  // index of the set's voice flagged 1, else the default voice
  int32_t current_voice;  // the channel voice at open
  SycVoiceFlags flags;    // tasks that work per voice only (FRONT_FLAGS)
};

// Task open options of front_open.
enum : int {
  FRONT_FLAGS = 1,           // fill the voice flags
  FRONT_CHANNEL_WORKED = 2,  // the channel voice must have a worked language
};

// Languages the per-voice tasks work on: 1 to 5 and 9 to 11.
int front_worked_language(int language);

// Copies each voice's language code (0 for a voice that is not there) into
// table; module inits call it while the voice records are loaded.
void front_languages(int32_t table[MAX_SYC_VOX]);

// Private data for a task open: a zeroed block of size bytes (at least a
// FrontBase) with its head filled from the set's voice flags and the module's
// language table. Null (after SycOpen's message) when memory is short.
void* front_open(SycTask* task, int size, int roles, const FrontHooks* hooks,
                 const int32_t* set_flags, const int32_t* languages, int options);

// The front task's head, or null before open.
FrontBase* front_base(const SycTask* task);

// Flag of a voice: 0 for an index outside the voice table.
int front_voice_flag(const FrontBase* base, int voice);

// Passes an item on as read: its pending payload is acquired first.
void front_pass(SycTask* task, SycItem* item);

// The process step: asks SykGo and reads, flushes or returns; returns the
// task's status word.
int front_run(SycTask* task);

// Interrupt entry: code 6 resets without voice, code 7 with the voice index
// at data (null data: -1); 1 for those, 0 for any other code.
int front_interrupt(SycTask* task, int code, void* data);

// The common part of a reset: a voice index 0 or more makes its flag current.
void front_reset_flag(FrontBase* base, const int32_t* voice);

// Task close: frees the private data.
void front_close(SycTask* task);
