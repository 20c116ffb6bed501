// abrev: replaces the abbreviations in the word items of ini by their
// expansions, from one abbreviation file per voice language loaded at module
// init. Each word is held until the next item arrives, so that a notification
// right after it comes out after its expansion and a full stop that follows
// the notification can complete an abbreviation.
#pragma once
#include <cstdint>
#include "front/abrev_context.h"
#include "front/abrev_table.h"
#include "front/front_task.h"
#include "kernel/queue.h"

// Longest word read from a word item (a longer one is cut to 510 characters).
constexpr int ABREV_WORD_MAX = 511;
// Word buffers: the longest word, an appended full stop and the string end.
constexpr int ABREV_WORD = ABREV_WORD_MAX + 2;

// States of the held-word machine.
enum : int32_t {
  ABREV_NONE = 0,
  ABREV_NOTIF = 1,  // a notification was queued after the held word
  ABREV_WORD_LAST = 2,  // the last item was a word
  ABREV_STOP = 3,   // a full stop moved from the next word onto the held word
  ABREV_WAIT = 4,   // the separator after the held word is queued: its reading waits for the next word
};

// Module record: the tables per language and the voices' language codes.
struct AbrevModule {
  AbrevTable table[ABREV_LANGUAGES];
  int32_t language[MAX_SYC_VOX];
};
extern AbrevModule abrev_mod;

// Private data of an abrev task.
struct AbrevData {
  FrontBase base;
  SycQueue queue;
  int32_t state;
  int32_t held_length;    // characters of the held word (any byte may occur)
  char word[ABREV_WORD];  // the word being expanded
  char held[ABREV_WORD];  // the held word
  AbrevBefore before;     // the words last expanded (Russian context rules)
};

extern SycModule abrev_module;

// Folder and file of a voice language (language 4 by country); false when the
// language has no abbreviations.
bool abrev_file_of(int language, int country, const char** folder, const char** file);

// Module init (option /h: load nothing): clears the tables and loads the file
// of each language of the voices the module's flags enable. Returns 1.
int abrev_init(const int32_t* voice_flags, int argc, const char* const* argv);
// Task open: private data and voice flags; 1, or 0 without memory.
int abrev_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
// Process step; the task's status word.
int abrev_run(SycTask* task);
// Task close: drops the queue and frees the private data.
void abrev_close(SycTask* task);
// Interrupts 6 and 7: resets; 1 for those, 0 otherwise.
int abrev_interrupt(SycTask* task, int code, void* data);
// Clears the state and the buffers, drops the queue; a voice index 0 or more
// makes its flag current.
void abrev_reset(SycTask* task, const int32_t* voice);
