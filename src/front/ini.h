// ini: splits the one-line text items of the document pre-processor into
// word items (SYC_PTM_WORD: the word's characters, no string end) and
// separator items (SYC_PTM_SEPR: one blank); every word is followed by a
// separator, runs of blanks, tabs, LF and CR give one separator, and a word
// hyphenated at a line end is joined with the start of the next line.
#pragma once
#include <cstdint>
#include "front/front_task.h"

constexpr int INI_WINDOW = 512;      // characters split at a time
constexpr int INI_LIMIT_LONG = 256;  // word limit of the worked languages
constexpr int INI_LIMIT_SHORT = 25;  // word limit of the other languages

// Module record: the voices' language codes, copied at module init.
struct IniModule {
  int32_t language[MAX_SYC_VOX];
};
extern IniModule ini_mod;

// Private data of an ini task.
struct IniData {
  FrontBase base;
  int32_t limit;                 // word limit of the channel voice
  int32_t length;                // pending word: characters held
  int32_t hyphen;                // 1: the pending word ends with a line-end hyphen
  char word[INI_WINDOW];         // pending word (what a window can leave)
  char work[INI_WINDOW];         // the window being split
};

extern SycModule ini_module;

// Module init: copies each voice's language code; 1.
int ini_init(const int32_t* voice_flags, int argc, const char* const* argv);
// Task open: private data, voice flags, word limit; 1, or 0 without memory.
int ini_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
// Process step; the task's status word.
int ini_run(SycTask* task);
// Task close (shared with the other front tasks that hold nothing else).
void ini_close(SycTask* task);
// Interrupts 6 and 7: resets; 1 for those, 0 otherwise.
int ini_interrupt(SycTask* task, int code, void* data);
// Clears the pending word; a voice index 0 or more makes its flag current.
void ini_reset(SycTask* task, const int32_t* voice);
