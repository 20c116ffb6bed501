// Cells: holders of one key/value list.
#include "russian/cell.h"

#include <cstdlib>

namespace {
// Guards the accessors: a null cell is reported under the name op, and the caller then returns 0,
// null or CellKey::none, or does nothing.
bool held(const Cell* cell, const char* op) {
  if (cell != nullptr) return true;
  cell_diag("%s (%s): NULL cell\n", "cell", op);
  return false;
}
}  // namespace

// Zeroed memory makes the list null, which is the empty cell. The result is null when allocation
// fails.
Cell* cell_new() { return static_cast<Cell*>(calloc(1, sizeof(Cell))); }

void cell_reset(Cell* cell) {
  if (cell == nullptr) return;
  free_entry_list(cell->list);
  // Clearing the pointer lets the cell be filled again and keeps a second reset from freeing the
  // same entries.
  cell->list = nullptr;
}

void cell_delete(Cell* cell) {
  // The list goes first, since only the cell points to it. A null cell passes through both calls
  // harmlessly.
  cell_reset(cell);
  free(cell);
}

void cell_iset(CellKey key, int value, Cell* cell) {
  if (!held(cell, "cell_iset")) return;
  // entry_set returns the list to keep, which must be stored back: the first entry of an empty
  // cell replaces a null list.
  cell->list = entry_set(key, CELL_INT, value, 0, cell->list);
}

CellList* cell_pset(CellKey key, const char* text, Cell* cell) {
  if (!held(cell, "cell_pset")) return nullptr;
  cell->list = entry_set(key, CELL_COPY, reinterpret_cast<intptr_t>(text), 0, cell->list);
  // This is the cell's own list, which cell_reset frees, so the caller must not free it.
  return cell->list;
}

void cell_pset_nocopy(CellKey key, const char* text, Cell* cell) {
  if (!held(cell, "cell_pset_nocopy")) return;
  cell->list = entry_set(key, CELL_TEXT, reinterpret_cast<intptr_t>(text), 0, cell->list);
}

int cell_iget(CellKey key, Cell* cell) {
  if (!held(cell, "cell_iget")) return 0;
  intptr_t v = entry_get(key, CELL_INT, cell->list);
  // A text stored under the key is no integer: reported above, read as 0.
  int type = entry_get_value_type(key, cell->list);
  if (type == CELL_COPY || type == CELL_TEXT) return 0;
  return static_cast<int>(v);
}

const char* cell_pget(CellKey key, Cell* cell) {
  if (!held(cell, "cell_pget")) return nullptr;
  intptr_t v = entry_get(key, CELL_COPY, cell->list);
  // Never hand out an integer as an address.
  int type = entry_get_value_type(key, cell->list);
  // Both text types pass, so one getter serves cell_pset and cell_pset_nocopy.
  if (type != CELL_COPY && type != CELL_TEXT) return nullptr;
  return reinterpret_cast<const char*>(v);
}

CellKey cell_get_key(int n, Cell* cell) {
  if (!held(cell, "cell_get_key")) return CellKey::none;
  return entry_get_key(n, cell->list);
}

int cell_get_num_keys(Cell* cell) {
  if (!held(cell, "cell_get_num_keys")) return 0;
  return entry_get_num_keys(cell->list);
}

int cell_get_value_type(CellKey key, Cell* cell) {
  if (!held(cell, "cell_get_value_type")) return 0;
  return entry_get_value_type(key, cell->list);
}
