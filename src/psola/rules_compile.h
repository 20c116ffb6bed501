// The concatenation rule compiler: turns a rule file into the compiled
// rules (psola/rules_records.h) in the execution segment of the static data
// base, against a voice's phone set.
#pragma once
#include <cstdio>

#include "kernel/dicophone.h"
#include "psola/rules_records.h"

// Writes "\nERR<n> <text> ! \n" to standard error (the text of error n, or
// "non identifiee").
void rules_error(int number);
// Text of error number (1..33), "non identifiee" for any other.
const char* rules_error_text(int number);

// Creates the group "TOUT" (the dictionary phones 0 .. count - 1) as the
// root's only group. 1, or 0 after its allocation message.
int rules_init_groups(RulesRoot* root, const SycPhoneSet* set);

// Compiles the open rule file (path for messages) into root, which
// rules_init_groups prepared, in segment 0. 0, or -1 after the error's
// messages and the place line " fichier de regles <path> ligne <n>"; on
// failure the root is left as rules_init_groups made it. The phone set is
// only read.
int rules_compile(const SycPhoneSet* set, FILE* file, RulesRoot* root, const char* path);

// Frees the root at offset root of segment 0 and every record it holds
// (blocks of a generated or mapped base stay, as SycStaticDataFree leaves them).
void rules_free(int32_t root);
