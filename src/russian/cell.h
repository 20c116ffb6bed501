// Cells: the key/value records with which the Russian pre-processor and its
// scanner describe one token. A cell is a holder of one entry list, null
// while the cell is empty. Every operation takes the holder last; a null
// holder is reported through cell_diag and changes nothing.
#pragma once
#include "russian/entry.h"

struct Cell {
  CellList* list;
};

// A new empty holder, or null when memory is short.
Cell* cell_new();
// Frees the list with all its entries; the holder stays, empty.
void cell_reset(Cell* cell);
// As cell_reset, then frees the holder.
void cell_delete(Cell* cell);

void cell_iset(CellKey key, int value, Cell* cell);
// Sets a text kept as a private copy; returns the list (null for a null holder).
CellList* cell_pset(CellKey key, const char* text, Cell* cell);
// Sets a text kept by address; the caller keeps it alive.
void cell_pset_nocopy(CellKey key, const char* text, Cell* cell);

// The integer value; 0 when absent or not an integer.
int cell_iget(CellKey key, Cell* cell);
// The text value (copied or not); null when absent or not a text.
const char* cell_pget(CellKey key, Cell* cell);
// The n-th key (1-based) in key order; none when n < 1 or n > count.
CellKey cell_get_key(int n, Cell* cell);
int cell_get_num_keys(Cell* cell);
// 1-4, or 0 when the key is absent or the cell empty.
int cell_get_value_type(CellKey key, Cell* cell);
