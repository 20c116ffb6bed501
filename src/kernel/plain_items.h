// Plain item files: one item per text line in the notation of item_dump.
// These are the external I/O entries of the null module, so their signatures
// are those of SycModule's OpenIn ... PutItem; the task may be null (messages
// then carry no task).
#pragma once
#include <string>
#include "kernel/item.h"

struct SycTask;

// Longest line the reader takes at once; a longer line is read as several.
constexpr int PLAIN_LINE_MAX = 511;

// Opens the named text file for reading (null or empty name: standard input).
// Returns the reader state, or null after a level-4 message.
void* fopen_nos_in(SycTask* task, const char* name);
// Closes the stream (standard input stays open) and frees the state.
void fclose_nos_in(SycTask* task, void* state);
// The next item of the file. A payload item comes with a positive length and
// data 0; its bytes are fetched with fread_nos_data. Refused lines are
// reported at level 2 and skipped. At the end, and on every read after it,
// SYC_FIN with the reason STREAM.
SycItem fread_nos_item(SycTask* task, void* state);
// Copies the next n payload bytes of the item last read into buffer; returns
// the count copied, which is less than n when fewer bytes are left.
int fread_nos_data(SycTask* task, void* state, int n, void* buffer);

// A user's text as the lines of a plain item file that read back as that
// text only: each line that begins with "SYC_" is written as a SYC_TXT item
// line ("SYC_TXT {" line "}"), which gives the line itself.
std::string plain_text_lines(const std::string& text);

// Creates the named text file anew (null or empty name: standard output).
// Returns the stream, or null after a level-4 message.
void* fopen_nos_out(SycTask* task, const char* name);
// Closes the stream (standard output is only flushed); a write that fails
// there gives a level-4 message.
void fclose_nos_out(SycTask* task, void* stream);
// Writes item_dump(item, 1, 1) and a newline and flushes. Returns the
// payload byte count (0 for an inline item), or -1 when the write fails.
int fwrite_nos_item(SycTask* task, void* stream, SycItem item);
