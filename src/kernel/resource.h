// The resource file "rsrc.dsc": key/value settings looked up by dotted keys.
// Its entries are a chain of cells in static data segment 1 (initialisation),
// so a generated base carries them; the chain is read-only once loaded.
#pragma once
#include <cstdint>
#include "kernel/static_data.h"

// One entry: three offsets from the base of segment 1. The chain starts with
// a header cell (key "", value the resource folder).
struct SycRsrcCell {
  int32_t key;    // key text
  int32_t value;  // value text
  int32_t next;   // next cell, 0 ends the chain
};
static_assert(sizeof(SycRsrcCell) == 12, "SycRsrcCell keeps the layout of the base file");

// Longest key (the key words joined by dots), in characters.
constexpr int RSRC_KEY_MAX = 319;

// Finds and loads the resource file (null or "": "rsrc.dsc") from the current
// folder, then "/usr/local/lib/synth", or from the loaded base. A missing file
// is no error: there are then no resources. Returns 1, or 0 when the file
// cannot be read (level-4 message). Resets the module's state first.
int rsrc_load(const char* name);
// Reader callback of the resource file (contract of SycStadReader).
int rsrc_read(int segment, SycStad* stad, void* user);
// Value of the key made of the words joined by dots (the list ends with a
// null; no word: the empty key, whose value is the resource folder), or null.
// When folder is given it first receives the base of relative data paths: the
// folder of the loaded base file with "/d", else the resource folder.
// The value is static data: never change or free it.
const char* rsrc_get(const char** folder, ...);
// Looks up the key made of the words (a null-terminated array) in the chain
// of the descriptor's data; null when absent or the key is too long.
const char* rsrc_find(int segment, const SycStad* stad, const char* const* words);
