// Key/value lists of the cell library.
#include "russian/entry.h"

#include <cstdlib>
#include <cstring>

namespace {
void no_report(const char*, ...) {}

// Indexed by the CellKey value, so the order must match the enumeration: none is 0 and type is 10.
const char* const key_texts[] = {
    "", "Rus_HLP_word", "Rus_HLP_punct", "Rus_HLP_text", "Rus_HLP_bracket", "Rus_HLP_tag",
    "Rus_HLP_eos", "Rus_HLP_xsc", "Rus_HLP_comment", "unknown", "type",
};

bool is_text(int type) { return type == CELL_COPY || type == CELL_TEXT; }
// The two text types may replace each other because both hold an address in value; they differ
// only in who owns the text.
bool compatible(int a, int b) { return a == b || (is_text(a) && is_text(b)); }

char* copy_text(intptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  // Null is stored as an empty copy, so a null result can only mean that memory is short.
  if (text == nullptr) text = "";
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

// Walks the cursor to position index (0 <= index < count).
void move_cursor(CellList* list, int index) {
  // At most one of the two loops runs. An index outside the list would walk off its end onto a
  // null cursor.
  while (list->cursor_index < index) {
    list->cursor = list->cursor->next;
    list->cursor_index++;
  }
  while (list->cursor_index > index) {
    list->cursor = list->cursor->prev;
    list->cursor_index--;
  }
}
}  // namespace

// Starts on a routine that does nothing, as calls are made without a null test.
void (*cell_diag)(const char* format, ...) = no_report;

const char* cell_key_text(CellKey key) {
  int k = static_cast<int>(key);
  if (k < 0 || k >= static_cast<int>(sizeof key_texts / sizeof key_texts[0])) return "";
  return key_texts[k];
}

CellList* new_entry_list() {
  CellList* list = static_cast<CellList*>(calloc(1, sizeof(CellList)));
  return list;
}

CellEntry* new_keyval(CellKey key, int type, intptr_t value, intptr_t second) {
  if (type < CELL_INT || type > CELL_TEXT) {
    cell_diag("%s (new_keyval): key type unknown\n", "entry");
    return nullptr;
  }
  CellEntry* e = static_cast<CellEntry*>(calloc(1, sizeof(CellEntry)));
  if (e == nullptr) return nullptr;
  e->key = key;
  e->type = type;
  e->second = type == CELL_PAIR ? second : 0;
  if (type == CELL_COPY) {
    char* copy = copy_text(value);
    if (copy == nullptr) {
      free(e);
      return nullptr;
    }
    e->value = reinterpret_cast<intptr_t>(copy);
  } else {
    e->value = value;
  }
  return e;
}

void free_keyval(CellEntry* entry) {
  // Only a CELL_COPY text belongs to the entry; a CELL_TEXT address stays the caller's. Clearing
  // value makes a second call harmless.
  if (entry != nullptr && entry->type == CELL_COPY) {
    free(reinterpret_cast<char*>(entry->value));
    entry->value = 0;
  }
}

void free_entry_list(CellList* list) {
  if (list == nullptr) return;
  // The cursor may stand anywhere, so the entries after it are freed first, then the cursor entry
  // and those before it.
  CellEntry* start = list->cursor;
  if (start != nullptr) {
    CellEntry* e = start->next;
    while (e != nullptr) {
      CellEntry* next = e->next;
      free_keyval(e);
      free(e);
      e = next;
    }
    e = start;
    while (e != nullptr) {
      CellEntry* prev = e->prev;
      free_keyval(e);
      free(e);
      e = prev;
    }
  }
  free(list);
}

int entry_find(CellKey key, CellList* list) {
  if (list->count == 0) return 1;
  // The key's place lies strictly between lo and hi. The first probe is the current cursor, which
  // makes repeated or neighbouring lookups cheap. With keys 1, 3, 5 and the cursor on 1, a search
  // for 4 probes indexes 0, 1, 2 and returns -1 with the cursor on 5, so 4 belongs just before it.
  int lo = -1;
  int hi = list->count;
  int probe = list->cursor_index;
  int diff = 1;
  while (lo + 1 < hi) {
    move_cursor(list, probe);
    if (list->cursor->key == key) return 0;
    diff = static_cast<int>(key) - static_cast<int>(list->cursor->key);
    if (diff > 0) {
      lo = probe;
    } else {
      hi = probe;
    }
    probe = (lo + hi) >> 1;
  }
  return diff;
}

CellList* entry_set(CellKey key, int type, intptr_t value, intptr_t second, CellList* list) {
  if (list == nullptr) {
    list = new_entry_list();
    if (list == nullptr) return nullptr;
  }
  int diff = entry_find(key, list);
  if (diff != 0) {
    // Built before any link changes, so a refused type or short memory leaves the chain as it was.
    CellEntry* e = new_keyval(key, type, value, second);
    if (e == nullptr) return list;
    CellEntry* c = list->cursor;
    if (c == nullptr) {
      list->cursor_index = 0;
    } else if (diff > 0) {
      e->prev = c;
      e->next = c->next;
      if (c->next != nullptr) c->next->prev = e;
      c->next = e;
      // The new entry stands one place after the old cursor; inserted before it, it takes over the
      // old index, which then stays unchanged.
      list->cursor_index++;
    } else {
      e->next = c;
      e->prev = c->prev;
      if (c->prev != nullptr) c->prev->next = e;
      c->prev = e;
    }
    list->cursor = e;
    list->count++;
    return list;
  }
  CellEntry* e = list->cursor;
  if (!compatible(e->type, type)) {
    cell_diag("%s (entry_set): key type not same - value not changed\n", "entry");
    return list;
  }
  switch (type) {
    case CELL_INT:
      e->value = value;
      break;
    case CELL_PAIR:
      e->value = value;
      e->second = second;
      break;
    case CELL_COPY: {
      char* copy = copy_text(value);
      // The old text is freed only once the copy exists: a failure keeps the old value, and text
      // may point into the old one.
      if (copy == nullptr) return list;
      free_keyval(e);
      e->value = reinterpret_cast<intptr_t>(copy);
      e->type = CELL_COPY;
      break;
    }
    case CELL_TEXT:
      // Must come before the type changes, since free_keyval decides by the old type.
      free_keyval(e);
      e->value = value;
      e->type = CELL_TEXT;
      break;
  }
  return list;
}

intptr_t entry_get(CellKey key, int type, CellList* list, intptr_t* second) {
  if (second != nullptr) *second = 0;
  // Even a lookup moves the cursor; on success it rests on the entry read below.
  if (list == nullptr || entry_find(key, list) != 0) {
    cell_diag("%s (entry_get): No entry \"%s\"!\n", "entry", cell_key_text(key));
    if (type < CELL_INT || type > CELL_TEXT) cell_diag("%s (entry_get): key type unknown\n", "entry");
    return 0;
  }
  CellEntry* e = list->cursor;
  // A mismatch is only reported; the stored value is still returned.
  if (!compatible(e->type, type)) cell_diag("%s (entry_get): key type not same\n", "entry");
  if (second != nullptr) *second = e->second;
  return e->value;
}

CellKey entry_get_key(int n, CellList* list) {
  if (list == nullptr || n < 1 || n > list->count) return CellKey::none;
  move_cursor(list, n - 1);
  return list->cursor->key;
}

int entry_get_num_keys(const CellList* list) { return list == nullptr ? 0 : list->count; }

int entry_get_value_type(CellKey key, CellList* list) {
  if (list == nullptr || entry_find(key, list) != 0) return 0;
  return list->cursor->type;
}
