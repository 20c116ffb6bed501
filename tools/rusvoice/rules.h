// The concatenation rules of the Russian voices ("rus.rgl"): the allophones
// the linguistic task emits that are no voice phone map onto the voice phone
// whose duration they copy, and the diphones the corpus lacks are named with
// the substitutes of the voices' substitution logs.
#pragma once
#include <string>

#include "phonemap.h"

// Text of the rule file from the phone map, the text of allophones.txt
// (name, then after a tab the name whose duration it copies) and the text of
// the substitution log. Returns 1, or 0 with the cause in err: an allophone
// without mapping, a name longer than two characters, a target that is no
// voice phone, a substitute that is itself a logged pair, a bad log line.
int rules_text(const PhoneMap& map, const std::string& allophones, const std::string& log, std::string* text,
               std::string* err);
// Writes voice_dir/rus.rgl from the phone map file, allophones.txt and the
// logs voice_dir/ru16.sub and voice_dir/ru08.sub, which must be equal.
// Returns 1, or 0 with the cause in err.
int write_rules(const std::string& phone_map, const std::string& allophones, const std::string& voice_dir,
                std::string* err);
