// The module table of the probe server: the text front's first tasks, a
// sink that records what reaches it, the tone generator and the audio
// output.
#include "front/predoc.h"
#include "front/wininput.h"
#include "kernel/module.h"
#include "probes/textrec.h"
#include "probes/tonegen.h"
#include "server/waveout.h"

SycModule* syc_module_table[] = {&wininput_module, &predoc_module, &textrec_module, &tonegen_module,
                                 &waveout_module, &syc_null_module};
int syc_module_count = sizeof syc_module_table / sizeof syc_module_table[0];
