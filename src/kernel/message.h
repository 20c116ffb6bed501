// The message routine, trace levels, time stamps and the option scanner.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct SycTask;

// Message levels.
enum : int {
  MSG_FONCTION = 0, MSG_TRACE = 1, MSG_ATTENTION = 2, MSG_INTERVENTION = 3,
  MSG_PERTE = 4, MSG_FATALE = 5, MSG_ERREUR = 6, MSG_MESSAGE = 9,
};

// Time stamp: seconds and milliseconds (0..999).
struct SycTime {
  int32_t seconds;
  int16_t millis;
};

// Process-wide state of the message routine: one record, reset by SycMessageReset.
struct SycMessageState {
  FILE* out = nullptr;        // error and trace output, none when null
  bool owned = false;         // out was opened here and is closed by SycMessageClose
  // Without an output: the levels 2 to 6 (warnings and errors) go here when
  // it is set. Origin prefixes are then held until the message they belong
  // to shows whether it is written.
  FILE* serious = nullptr;
  char held[128] = "";        // origin prefix not yet written
  bool shown = false;         // the last message went to serious
  int kernel_trace = 0;       // "/g"
  int master_trace = 0;       // "/f"
  int lost = 0;               // a lost-channel message was given since the kernel's start
  char program[16] = "DIVI32";
  SycTime start{0, 0};        // start of the run
  SycTime now{0, 0};          // current time, refreshed by the scheduler
  SycTime (*clock)() = nullptr;  // time source; null: the system's millisecond clock
  int opt_word = -1;          // SycGetOpt: word of the last letter returned
  int opt_pos = 0;            // SycGetOpt: position of that letter in the word
};
extern SycMessageState syc_msg;

// Back to no output, trace levels 0, the system clock, a new option scan.
void SycMessageReset();
// Chooses the output: "-" standard output, "null" none, "stderr" standard error,
// else a text file created anew. Returns 1, or 0 when the file cannot be created.
int SycMessageOpen(const char* name);
// Closes an output that SycMessageOpen opened; afterwards there is no output
// (the serious output stays).
void SycMessageClose();

// Writes the level's prefix and the formatted text (cut at 511 characters).
// Returns the text's length, or 0 when it was not written (no output, or
// only the serious output and a level outside 2..6).
int SycMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int SycMessageV(int level, const char* format, va_list args);

// Origin prefix of the next message: program name, the task (or 28 blanks),
// then "<file, line %d>\n" when a source file is given.
void SycWhere(const SycTask* task, const char* file, int line);
// The same from the task's identity fields (name null: no task); set is
// 0 " in", 1 "syn", 2 "out". SycWhere calls it with the task's own fields.
void SycWhereId(const char* name, int set, int channel, int index, const char* file, int line);

// Current time from the clock.
SycTime SycClock();
// Time from syc_msg.start to t as "%03ld.%03ld", in a static buffer.
const char* SycTimeText(SycTime t);

// Next option letter of an argument vector, or 0 at the end (*index = argc);
// *index 0 starts a new scan. Option words begin with '/' and hold no other
// '/' (so absolute paths are arguments); "/" alone gives a blank. The
// option's argument is the word after *index; a caller that takes it steps
// *index past it.
int SycGetOpt(int argc, const char* const* argv, int* index);
