// rppr, the Russian pre-processor task.
#include "russian/rppr.h"

void rppr_reset_modes(RpprData* d) {
  d->r_mode = 1;
  d->p_mode = 0;
}

void rppr_reset_scan(RpprData* d) {
  d->scan_state = RPPR_INITIAL;
  d->scan_boundary = 1;
  d->scan_abbr = 0;
}

int rppr_cells_create(RpprData* d) {
  for (int i = 0; i < RPPR_CELLS; i++) {
    d->cells[i] = cell_new();
    if (d->cells[i] == nullptr) {
      rppr_cells_delete(d);
      return 0;
    }
  }
  return 1;
}

void rppr_cells_delete(RpprData* d) {
  for (int i = 0; i < RPPR_CELLS; i++) {
    cell_delete(d->cells[i]);
    d->cells[i] = nullptr;
  }
}
