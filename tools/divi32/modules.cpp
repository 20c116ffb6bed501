// The module table of divi32: the modules compiled into the kernel program,
// the null module last.
#include "kernel/module.h"

SycModule* syc_module_table[] = {&syc_null_module};
int syc_module_count = 1;
