// Exception items (SYC_EXCEPT): a word's phonetics handed down the chain,
// their builder and field accessors, and the per-language tables that turn
// the user dictionary's phone labels into engine phone symbols.
#pragma once
#include <cstddef>
#include "kernel/module.h"

// Payload of a SYC_EXCEPT item: zero-terminated texts at fixed places.
struct SycExceptData {
  char gram[10];     // grammatical mark
  char phone[768];   // transcription in engine phone symbols
  char reglo[256];   // text given between "<" and ">" in the dictionary
  char ortho[256];   // the written word
  char pars[2];      // one character
};
static_assert(sizeof(SycExceptData) == 1292);
static_assert(offsetof(SycExceptData, phone) == 10 && offsetof(SycExceptData, reglo) == 778);
static_assert(offsetof(SycExceptData, ortho) == 1034 && offsetof(SycExceptData, pars) == 1290);

// A SYC_EXCEPT item owning a new block (SycTake) with the five texts (null
// reads as empty); a text longer than its field is cut to fit, with a level-2
// message. When no block can be taken: a SYC_NULL item (SycPut drops it).
SycItem except_make(SycTask* task, const char* gram, const char* phone, const char* reglo,
                    const char* ortho, const char* pars);

// Address of a field in a SYC_EXCEPT item's data (null when it holds none).
char* except_gram(const SycItem& item);
char* except_phone(const SycItem& item);
char* except_reglo(const SycItem& item);
char* except_ortho(const SycItem& item);
char* except_pars(const SycItem& item);

// One row of a label table: a phone label (its letters and a double quote,
// or one of a few bare signs) and the text it gives.
struct SycLabel {
  const char* label;
  const char* symbol;
};
// A language's table, rows sorted by the bytes of the label.
struct SycLabelTable {
  const SycLabel* rows;
  int count;
};
enum : int { EXCEPT_LABELS = 0, EXCEPT_SYMBOLS = 1 };
// The table (EXCEPT_LABELS or EXCEPT_SYMBOLS) of a language, or null.
const SycLabelTable* except_table(int language, int which);

// Symbol of a label, compared over its first length bytes: language 0 gives
// the label itself; null for a null label, a language without tables (no
// message) or an unknown label (level-2 message).
const char* except_label(int language, const char* label, int length);
// The same lookup in the table of converted transcriptions (no language 0 case).
const char* except_symbol(int language, const char* label, int length);
// Converts a transcription written in labels into the output (size bytes with
// its terminating zero): each known label appends its text, unknown labels and
// other characters append nothing; stops before the first text that does not
// fit. Returns out.
char* except_convert(int language, const char* text, char* out, int size);
