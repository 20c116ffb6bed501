// canaux_load with the program's own module table, apart from the reader so
// that programs with a table of their own link without the program's.
#include "kernel/channel_file.h"

SycCanaux* canaux_load(const char* process, const char* name) {
  return canaux_load_with(syc_module_table, syc_module_count, process, name);
}
