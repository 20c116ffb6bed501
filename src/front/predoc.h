// predoc, the document pre-processor: converts the text's code page, turns
// embedded commands ("\name{argument}") and notification markers into items,
// puts paragraph and chapter marks at empty lines, reads prosodic entries
// into phoneme items and cuts over-long words and sentences. Everything goes
// to the next task as items, text as SYC_TXT items of one line each.
#pragma once
#include <cstdint>
#include <string>
#include "front/front_task.h"
#include "kernel/code_pages.h"
#include "kernel/module.h"
#include "kernel/voice_file.h"

extern SycModule predoc_module;

// Module-wide record, filled by predoc_init.
struct PredocModuleState {
  int32_t language[MAX_SYC_VOX];  // language code of each voice
  int32_t codepage[MAX_SYC_VOX];  // code page of each voice, VOX_CP_NONE when none
  int32_t voices;                 // voices copied
  int32_t typographic;            // 1 unless "/p" (then the typographic table runs)
};
extern PredocModuleState predoc_mod;

// Limits of the held text (characters, without the string end).
constexpr int PREDOC_HELD_TEXT = 2001;   // ordinary mode
constexpr int PREDOC_HELD_PROSO = 2051;  // prosodic mode
constexpr int PREDOC_PIECE = 512;        // bytes read from a SYC_TXT item at a time
constexpr int PREDOC_LINE = 2059;        // most bytes of one SYC_TXT item put
constexpr int PREDOC_PAUSE_MAX = 3600000;  // longest pause put, ms (one hour)

// A growable zero-terminated text.
struct PredocText {
  char* text;  // null while empty and never grown
  int length;
  int size;
};

// Private data of a task (zeroed by SycOpen), headed by the front-end task's
// record (task, channel voice, current voice).
struct Predoc {
  FrontBase base;
  int32_t declared;     // code page from "/c", VOX_CP_NONE when none
  int32_t convert;      // 1: each text line is converted
  int32_t typographic;  // 1: each text line goes through the typographic table
  int32_t raw;          // "/r": the command "raw" may put its (harmless) items
  int32_t empty_lines;  // empty lines seen since the last non-empty one
  int16_t paragraph, chapter, rspl, emph, repr;  // mark counters
  int32_t remaining;    // bytes of the current SYC_TXT item still to read
  int32_t marker;       // notification marker character
  int32_t word_limit;
  int32_t sentence_limit;
  char pause_phone[2];
  int32_t prosodic;      // 1 while the held text holds an unfinished prosodic entry
  int32_t sentence_cut;  // 1 when the last sentence cutting ran more than one round
  PredocText held;
  Utf8Sniff sniff;   // what the first block of text shows of UTF-8
  int32_t sniffed;   // 1 once that block was judged (one warning a run at most)
};

// Module init: "/p" clears the typographic switch; copies each voice's
// language and code page. Returns 1.
int predoc_init(const int32_t* voice_flags, int argc, const char* const* argv);
// Task open: "/c d[os]" or "/c i[so]" declares the code page, "/j" is
// accepted, "/r" lets "\raw" put its items. Puts SYC_DIACR and SYC_ALPHA 11.
// Returns 1, or 0 on a bad "/c" word or a failed put.
int predoc_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
// Process step: the front-end loop, each item read going to predoc_dispatch;
// returns the task's status word.
int predoc_run(SycTask* task);
// Frees the held text and the private data.
void predoc_close(SycTask* task);
// Interrupts 4 (a marker character block; answers 0), 6 (reset) and 7
// (reset with a voice).
int predoc_interrupt(SycTask* task, int code, void* data);

// One input item: SYC_TXT goes to the text reader until its bytes are read,
// every other item to predoc_item.
void predoc_dispatch(Predoc* pd, SycItem* item);
// The item handler, for input items and for the items commands yield. An
// input item's payload may still be pending. Returns 1 when it put or
// consumed the item, 0 when the item was dropped.
int predoc_item(Predoc* pd, SycItem* item);
// Empties the held text, the counters and the cutting state; voice >= -1
// makes that voice current (-1: the channel voice) and puts SYC_DIACR and
// SYC_ALPHA 0; voice < -1 keeps the current voice.
void predoc_reset(Predoc* pd, int voice);

// Looks at the text bytes read (bytes null: the text ends here) until the
// first block is judged; UTF-8 Cyrillic text on a Russian voice gets one
// level-2 warning. The text itself is read as it is.
void predoc_sniff(Predoc* pd, const char* bytes, int n);

// Language of a voice (0 outside the table).
int predoc_language(int voice);

// --- Commands (predoc_commands.cpp) ---

enum : int {
  PD_NONE = 0, PD_CODEPAGE, PD_NEGATE, PD_SPEED, PD_ABSSPEED, PD_PAUSE, PD_VOICE,
  PD_FILENAME, PD_ACCENTS, PD_NUMBER, PD_RAW,
};
struct PredocCommand {
  const char* name;
  uint16_t type;
  int16_t sub;      // < 0: the argument text; 0: its number; > 0: sub-code << 16 | number
  int8_t handler;   // PD_*
  int8_t mode;      // 0 no argument, 1 required, -1 optional
};
constexpr int PREDOC_COMMANDS = 42;
extern const PredocCommand predoc_commands[PREDOC_COMMANDS];

// Row of the command whose name follows a backslash; text is what follows
// the backslash, count its characters. -1 when no row matches.
int predoc_match(const char* text, int count);

// A parsed command: the item and the argument it may point into.
struct PredocParsed {
  SycItem item;
  int row;
  int used;         // characters from the backslash to the command's end
  std::string arg;  // the argument text
};
// Parses a command at a backslash (text points to it, count characters
// from it to the end). Returns 1 with *out filled, 0 when it is no command.
int predoc_parse(Predoc* pd, const char* text, int count, PredocParsed* out);

// Scans text for markers and commands and puts all of it: the text between
// them as lines, each command's item through predoc_item.
void predoc_scan(Predoc* pd, const char* text, int length);
// Puts text as SYC_TXT lines (converted and mapped), noting for the run
// whether they hold a word (SycNoteTextWords).
void predoc_put_text(Predoc* pd, const char* text, int length);
// The typographic table applied in place; returns the new length.
int predoc_typographic(char* text, int length);

// --- Text path and prosodic entries (predoc_prosody.cpp) ---

// Reads one piece of the current SYC_TXT item.
void predoc_read_text(Predoc* pd);
// Puts everything held (end of input, flush).
void predoc_end_text(Predoc* pd);
// Cuts over-long words and sentences of the held text (ordinary mode).
void predoc_cut_words(Predoc* pd);
void predoc_cut_sentences(Predoc* pd);
// Reads a prosodic entry: SYC_PHO and SYC_SIL items (and SYC_NOTIF for
// markers). Returns 1, or 0 after a syntax error.
int predoc_prosodic_entry(Predoc* pd, const char* text, int length);

// Growable text helpers (predoc_prosody.cpp).
void pd_text_clear(PredocText* t);
void pd_text_free(PredocText* t);
// Inserts n bytes at position at (0..length). Returns 1, 0 when memory is short.
int pd_text_insert(PredocText* t, int at, const char* bytes, int n);
void pd_text_erase(PredocText* t, int at, int n);
