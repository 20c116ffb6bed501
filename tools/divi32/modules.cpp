// The module table of divi32: the modules compiled into the kernel program,
// in table order (wininput, predoc, ini, abrev, except, appr, rgl, tds,
// waveout, kalinor, rppr as they exist), the null module last.
#include "front/abrev.h"
#include "front/except_task.h"
#include "front/ini.h"
#include "front/predoc.h"
#include "front/wininput.h"
#include "kernel/module.h"
#include "psola/appr_task.h"
#include "psola/rgl_task.h"
#include "psola/tds_task.h"
#include "russian/kalinor.h"
#include "russian/rppr.h"
#include "server/waveout.h"

SycModule* syc_module_table[] = {&wininput_module, &predoc_module,  &ini_module,  &abrev_module,
                                 &except_module,   &appr_module,    &rgl_module,  &tds_module,
                                 &waveout_module,  &kalinor_module, &rppr_module, &syc_null_module};
int syc_module_count = sizeof syc_module_table / sizeof syc_module_table[0];
