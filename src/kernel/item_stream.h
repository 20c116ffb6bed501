// Item streams: how a task reads and writes items on its input and output
// lines (binary item files, plain item files, ring buffers, nothing), and how
// it tells the scheduler how far it has come.
#pragma once
#include "kernel/item.h"
#include "kernel/message.h"
#include "kernel/module.h"

// Process-wide state of the stream operations (worker thread only).
struct SycStreamState {
  int kernel_running = 0;              // set by the kernel while it runs
  const SycTask* last_read = nullptr;  // task whose read was traced last
  const SycTask* last_status = nullptr;
  // What went through the run, for a program that fails a text with words
  // that made no audio: the text held a letter or a figure (see
  // SycNoteTextWords), the signal format (SYC_C_SIG) written, a signal
  // sample that is not 0 written. A task that reads the text itself
  // (predoc) sets text_judged at its open: then only the text it notes
  // counts, not the input's text items with their embedded commands.
  int text_words = 0;
  int text_judged = 0;
  int audio_format = 0;
  int sound = 0;
};
extern SycStreamState syc_streams;
void SycStreamReset();
// Notes that the run's text held a word when the n bytes of text, in the
// code page (ALPHA_CP1251, ALPHA_LATIN1; any other: ASCII), hold a letter or
// a figure.
void SycNoteTextWords(const char* text, int n, int codepage);
// The same for a text item read on an input line, in a code page not known
// here (any byte from 0x80 may be a letter); nothing once text_judged is set.
void SycNoteInputText(const char* text, int n);

// Next item of the input; SYC_NULL when the line is closed or null, the status
// is not 0, or nothing came. A payload item has data 0 and a positive length
// (files) or a negative length (ring); fetch its bytes with SycRead or SycKeep
// before the next SycGet, which discards what is left.
SycItem SycGet(SycTask* task);
// Copies up to |n| bytes of the current payload: the count, 0 when nothing is
// pending, -1 on error.
int SycRead(SycTask* task, void* buffer, int n);
// Acquires the whole pending payload: item length = -count, data = the block.
// Returns the count, 0 when nothing is pending, -1 on error.
int SycKeep(SycTask* task, SycItem* item);
// Releases an item's payload: frees an acquired block, else skips the unread
// bytes of the current item.
void SycSkip(SycTask* task, SycItem* item);
// Allocates a block of the item's positive length and marks it acquired;
// returns the length or -1.
int SycTake(SycTask* task, SycItem* item);
// Shortens an acquired payload to n bytes (0 frees it); returns n or -1.
int SycTrunc(SycTask* task, SycItem* item, int n);
// Writes an item: the bytes written (payload + 8 on a ring), the length of a
// dropped item, 0 for a null pointer, or -1. An acquired block is always
// consumed: handed to the ring or freed, and the item cleared.
int SycPut(SycTask* task, SycItem* item);

// Ends the current run with a SYC_FIN item of the reason.
void SycFin(SycTask* task, int reason);
// No input was found: counts an empty read, clears the go flag.
void SycWait(SycTask* task);
// A commit point: counts it, clears the go flag.
void SycCommit(SycTask* task);
// Clears the counts of items put and of commits.
void SycResetCounts(SycTask* task);
// The task's status word.
int SycStatus(SycTask* task);
// Runs the downstream task's process step now; its status joins this one's.
void SycFlush(SycTask* task);
// Writes the records the task's binary output line holds (a failure loses
// the channel); SycFlush, the end of a turn and the close do it.
void SykFlushOut(SycTask* task);
// Discards input: the current payload, then by method and depth (Purge rules
// of the line: 0 seeks to the end from depth 3, 1..3 and plain read items off
// from depth 2, a ring is emptied to its first SYC_FIN from depth 1).
void SycPurge(SycTask* task, int depth);

// Open a line with the task's method: 1 ok, 0 failure (with a message). An
// empty or null name means standard input or output for binary lines.
int SykOpenIn(SycTask* task, const char* name);
int SykOpenOut(SycTask* task, const char* name);
void SykCloseIn(SycTask* task);
void SykCloseOut(SycTask* task);
// An IN-set task not reading a ring reads plain (plain != 0) or nothing;
// returns 1, or 0 for a task of another set.
int SycSetInput(SycTask* task, int plain);

// Reads from a descriptor. Blocking: all |n| bytes, -1 when the end comes
// first, -3 on a failure when strict (an interrupted read is retried
// otherwise). Not blocking: -2 when strict; else one read: -1 at the end,
// -3 on failure, the count when n <= 0, else the rest is read and n
// returned, -3 when the end or a failure comes inside.
int SykReadN(int fd, void* buffer, int n, int blocking, int strict);
// The kernel's current time stamp.
void SykNow(SycTime* now);
