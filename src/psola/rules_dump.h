// Readable listing of compiled concatenation rules (for the checker and
// golden tests).
#pragma once
#include <cstdio>

#include "kernel/dicophone.h"
#include "psola/rules_records.h"

// Writes the rules of root (in segment 0), phone indices named after the set
// and the rules' externals. Offsets are checked; a reference outside the
// segment is shown as "<bad>" and not followed.
void rules_dump(FILE* out, const RulesRoot* root, const SycPhoneSet* set);
