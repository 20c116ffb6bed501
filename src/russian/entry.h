// Key/value lists: the sorted, doubly linked chain of entries under a cell,
// searched from a cursor. Only the cell library and its tests use them.
#pragma once
#include <cstdint>

// Keys. Identity and order are the enumeration's values; the order is the
// order of a token's texts in every cell. Key 0 stands for no key.
enum class CellKey : int {
  none = 0,
  Rus_HLP_word, Rus_HLP_punct, Rus_HLP_text, Rus_HLP_bracket, Rus_HLP_tag,
  Rus_HLP_eos, Rus_HLP_xsc, Rus_HLP_comment, unknown, type,
};
// The key's text ("Rus_HLP_word", ...), "" for none or an unknown value.
const char* cell_key_text(CellKey key);

// Value types.
enum : int { CELL_INT = 1, CELL_PAIR = 2, CELL_COPY = 3, CELL_TEXT = 4 };

// One key/value node.
struct CellEntry {
  intptr_t value;    // integer, text address or first word
  intptr_t second;   // second word (CELL_PAIR only)
  CellEntry* next;   // larger key
  CellEntry* prev;   // smaller key
  int type;          // CELL_*
  CellKey key;
};

// The chain of one cell: no head, every operation starts from the cursor.
struct CellList {
  int32_t count;
  int32_t cursor_index;   // 0-based position of the cursor entry
  CellEntry* cursor;
};

// Diagnostic hook for misuse reports: a printf-style routine whose first
// argument is the reporting unit ("cell" or "entry"). Does nothing by default.
extern void (*cell_diag)(const char* format, ...);

// An empty list (no entries, no cursor), or null when memory is short.
CellList* new_entry_list();
// A new entry for type 1-4 (type 3 copies the text at value); null for another type.
CellEntry* new_keyval(CellKey key, int type, intptr_t value, intptr_t second);
// Frees the entry's copied text (type 3); the entry itself stays.
void free_keyval(CellEntry* entry);
// Frees every entry (and copied text) and the list; nothing for null.
void free_entry_list(CellList* list);

// Searches key from the cursor by bisection: 0 when found (cursor on it),
// else the last key difference (> 0: key belongs after the cursor, < 0: before).
// An empty list gives a positive value.
int entry_find(CellKey key, CellList* list);
// Sets key to a value of the given type; creates the list when null; returns
// the list. An incompatible type (other than the same or the 3/4 partner)
// changes nothing.
CellList* entry_set(CellKey key, int type, intptr_t value, intptr_t second, CellList* list);
// The key's value words (second may be null); 0 when absent.
intptr_t entry_get(CellKey key, int type, CellList* list, intptr_t* second = nullptr);
// The n-th key (1-based) in key order, none when out of range.
CellKey entry_get_key(int n, CellList* list);
int entry_get_num_keys(const CellList* list);
// The key's value type, 0 when absent.
int entry_get_value_type(CellKey key, CellList* list);
