// Unit rules (the UNITES section of a rule file): a rule rewrites the phone
// pair of a two-phone unit into another pair, which the matcher then looks
// up in the access table in place of the chosen unit. Rules apply in file
// order, each to the pair the ones before left.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/dicophone.h"
#include "psola/phrase.h"
#include "psola/rules_records.h"

// One unit of a phrase: its phones and whether it is a real dictionary unit.
struct UnitEntry {
  int count = 0;
  int phones[UAC_MAX_PHONES] = {};
  int found = 0;              // 1 dictionary unit, 0 placeholder
  UnitNode* node = nullptr;
};

// Non-zero when the object of the rule (of the compiled rules) matches the
// pair (p0, p1): a phone or group tests phone 0, a sequence both.
int unirule_match(int p0, int p1, const RulesRule* rule, const RulesRoot* rules);
// Makes the rules' table of every pair of their dictionary and external
// phones rewritten (RulesUnitPairs) in the execution segment and records it
// in rules; none when the phones do not fit one. 1, or 0 on an allocation failure.
int unirule_make_pairs(const SycPhoneSet* set, RulesRoot* rules);
// Copies each unit's phones into rewritten (resized to count) and rewrites
// the two-phone ones by the rules (null: none), through their pair table
// when it was made for the same phones. 1, or 0 on an allocation failure.
int unirule_apply(const SycPhoneSet* set, const UnitEntry* units, std::vector<UnitEntry>* rewritten,
                  const RulesRoot* rules, int count);
