// The --units check of rules-check: every name and ordered pair of names
// between pauses goes through the phoneme rules, the unit choice, the unit
// rules and the lookups of the voice's access table.
#pragma once
#include <cstdio>

#include "psola/appr_voice.h"

// Checks the names of the file (one a line, first field; '#' comments) and
// prints each missing pair, then "pairs %d, missing %d". 0 when none is
// missing, 1 otherwise, 2 when the names cannot be read.
int units_check(FILE* out, ApprVoiceEntry* voice, const char* names);
