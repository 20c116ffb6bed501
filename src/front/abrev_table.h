// Abbreviation tables: the per-language abbreviation files, their loaded form
// in static data segment 0, the binary search of a word and the lookup of the
// longest run of a word's parts that the table knows.
//
// File: an optional code-page comment line, then one entry a line: the
// abbreviation up to the first blank or tab, blanks and tabs, the expansion up
// to the next tab or the end of the line; a line beginning "***" ends it.
// Loaded form: an AbrevHeader, the string area (abbreviation, string end,
// expansion, string end per entry) and the index table (one u32 offset of an
// entry per entry, in ascending byte order of the abbreviations).
#pragma once
#include <cstdint>
#include "kernel/static_data.h"

constexpr int ABREV_LANGUAGES = 12;  // language codes 0 to 11
constexpr int ABREV_LINE = 512;      // line buffer of the file reader

// Characters that separate the parts of a word.
constexpr const char* ABREV_SEPARATORS = " .,-/\\";

// Head of a loaded table (segment 0).
struct AbrevHeader {
  uint32_t index;  // offset of the index table, 0 when there are no entries
  uint32_t count;  // entries
};
static_assert(sizeof(AbrevHeader) == 8);

// A loaded table as the module keeps it: offset of its header (0: none).
struct AbrevTable {
  int32_t header;
  int32_t count;
};

// Reader of an abbreviation file (SycStadReader); user is the language code
// of the voice that asks (intptr_t), for the code-page warning of language 9.
int abrev_read_file(int segment, SycStad* stad, void* user);

// Finds the file (segment 1 descriptor, searched in the resource folder and
// then the voice file's folder) and loads it into segment 0. Returns 1 and
// the table, or 0 after a level-4 message.
int abrev_load(const char* path, int language, AbrevTable* table);

// Index of the entry whose abbreviation equals the n bytes of word (byte
// order), or -1 (also for an empty word). Of equal abbreviations, the one
// that came first in the file.
int abrev_search(const char* word, int n, const AbrevTable* table);
// Abbreviation and expansion of entry i (null outside the table).
const char* abrev_abbreviation(const AbrevTable* table, int i);
const char* abrev_expansion(const AbrevTable* table, int i);

// 1 when c is one of ABREV_SEPARATORS.
int abrev_separator(char c);

// A match of the lookup: the run word[start, end) is entry `entry`.
struct AbrevMatch {
  int start;
  int end;
  int entry;
};
// Looks the n bytes of word up: runs of consecutive parts from the longest to
// single parts, left to right, each first with the full stop that follows it;
// a one-letter part right after figures and a hyphen (5-м) is not looked up.
// Returns 1 and the match, or 0.
int abrev_lookup(const char* word, int n, const AbrevTable* table, AbrevMatch* match);

// The expansion as it is put: one ending in '+' loses the character before
// the '+'. Writes at most size bytes with the string end; returns its length.
int abrev_expansion_text(const char* expansion, char* out, int size);
