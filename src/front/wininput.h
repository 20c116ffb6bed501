// wininput: the first task of the input set in the engine server. It has no
// input stream: it takes the text of the client's speak calls from the
// hand-over buffer in chunks of at most 511 characters and puts them as
// SYC_TXT items, with SYC_FLUSH after the last chunk of each text. A client
// stop ends its run; SYC_SGM marks number each text run (LOG) and each reset
// (TXT).
#pragma once
#include <cstdint>
#include "front/front_task.h"

constexpr int WININPUT_CHUNK = 512;  // GetText buffer: chunks of at most 511 characters

// Module record: the voices' language codes, copied at module init.
struct WininputModule {
  int32_t language[MAX_SYC_VOX];
};
extern WininputModule wininput_mod;

// Private data of the task.
struct WininputData {
  FrontBase base;
  int16_t log_mark;  // number of the next LOG mark; negative: one is due, numbered -log_mark
  int16_t txt_mark;  // number of the next TXT mark
  int32_t last;      // last GetText result
  int32_t stop_seen; // a client stop ended the run; set for good
  char chunk[WININPUT_CHUNK];
};

extern SycModule wininput_module;

// Module init: copies each voice's language code and creates the hand-over;
// 1, or 0 when the hand-over's mutex and event cannot be made.
int wininput_init(const int32_t* voice_flags, int argc, const char* const* argv);
// Module end: closes the hand-over.
void wininput_term();
// Task open (options are ignored): private data, no input, then SYC_VOX of
// the channel voice, SYC_ALPHA 0 and SYC_SGM DEB 1; 1, or 0 on failure.
int wininput_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
// Process step; the task's status word.
int wininput_run(SycTask* task);
// Interrupts 6 and 7: resets, then ends the run again when a stop was seen;
// 1 for those, 0 otherwise.
int wininput_interrupt(SycTask* task, int code, void* data);
// Drops the pending text, makes the next LOG mark due, puts SYC_VOX (voice
// given; a negative index means the channel voice) and SYC_SGM TXT 1.
void wininput_reset(SycTask* task, const int32_t* voice);
