// textrec: a test sink for the engine server. It holds the synchro and mark
// roles (and refuses MARK interrupts, as the audio output does) and writes
// each text item and each pause, resume, clear and parameter interrupt as a
// line of "textrec.txt" in the current folder. TEXTREC_ITEM_MS (1..9999)
// makes it take that many milliseconds per text item.
#pragma once
#include "kernel/module.h"

extern SycModule textrec_module;
