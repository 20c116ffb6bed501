// The text form of items (one line per item, used by traces, warnings and
// plain item files) and the small string helpers that go with it.
#pragma once
#include <cstddef>
#include "kernel/item.h"

// Width of the name column of an item line.
constexpr int ITEM_DUMP_NAME_WIDTH = 16;
// Size of the line buffer: a line never exceeds ITEM_DUMP_SIZE - 1 characters.
constexpr int ITEM_DUMP_SIZE = 2048;

// The line of one item, without a trailing newline (the SYC_EXCEPT form holds
// embedded ones), in a static buffer that the next call overwrites.
// with_name: begin with the type's name left-aligned in 16 columns.
// with_payload: spell payload records out; 0 prints every payload item in
// the generic form "(length -> 0xaddress)". Every count and offset read from
// a payload is bounded by the payload's length.
const char* item_dump(const SycItem& item, int with_name, int with_payload);

// Name of a segment mark kind (SYC_SGM) or of a SYC_PARAM sub-code, null
// for a kind or sub-code without a name.
const char* sgm_kind_name(int kind);
const char* param_name(int sub);

// Voice names of SYC_VOX items. The voice file fills this record once it is
// loaded; with null entries no voice is known (indices print as unknown, and
// every SYC_VOX line of a plain file is refused).
struct SycVoiceLookup {
  // The voice's name, or null when index is not a voice.
  const char* (*name)(int index);
  // The index of the voice called name (empty: the default voice), or -1.
  int (*index)(const char* name);
};
extern SycVoiceLookup syc_voice_lookup;

// Appends "name=value:" to the zero-terminated text in line (size bytes in
// all), with a backslash before every ':', '=' and '\' of the value. Never
// writes past size; returns 1, or 0 when the text had to be cut.
int prop_append(char* line, size_t size, const char* name, const char* value);

// The first word (split at blank, tab or newline) of the first 15 characters
// of a module banner, in a static buffer; the banner itself when it holds no word.
const char* module_name(const char* banner);

// A new block of new_size bytes holding the first n bytes of old_block (at
// most new_size), old_block freed. Null when memory is short: old_block stays.
void* realloc_copy(void* old_block, size_t new_size, size_t n);
