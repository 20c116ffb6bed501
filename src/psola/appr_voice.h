// Per-voice data of the unit matcher "appr": the voice entry its loaders
// receive as user data, the descriptor record voices share, the loader of a
// voice's concatenation rules, and the phone lookups over the voice's phones
// and the externals its rules add.
#pragma once
#include <cstdint>

#include "kernel/dicophone.h"
#include "kernel/item.h"
#include "kernel/static_data.h"
#include "psola/rules_records.h"

constexpr const char* APPR_BANNER = "appr\t1.0.5 26/11/96 (apparieur psolav1)";

// One per descriptor file; voices naming the same descriptor share it.
struct ApprDescriptor {
  SycStad* descriptor = nullptr;   // the SycDicophone (segment 1)
  char rules[DICO_NAME] = {};      // default rule file the descriptor names
  int32_t on_demand = 1;           // 1: the last voice entered with it loads on demand
  SycStad* phones = nullptr;       // the SycPhoneSet (segment 0)
  SycStad* crypto = nullptr;       // crypto-polyphone list (CRYPTO only)
  SycStad* access = nullptr;       // access table (".axm")
  int32_t language = 0;
  int32_t unit_kind = 0;           // DICO_DIPHONE .. DICO_POLYPHONE
  int32_t compression = 0;         // 1 compressed
  int32_t parts = 0;
  ApprDescriptor* next = nullptr;
};

// One per voice of "voix.dsc".
struct ApprVoiceEntry {
  int32_t language = 0;                  // copied from the voice record
  ApprDescriptor* descriptor = nullptr;  // none for a voice no set uses
  SycStad* rules = nullptr;              // the voice's rule file (segment 0)
};

// Static-data reader of a rule file (user data: the ApprVoiceEntry, whose
// descriptor's phone set is loaded): compiles it into segment 0 and records
// the RulesRoot in stad. 1, or 0 after the level-2/3 messages.
int appr_load_rules(int segment, SycStad* stad, void* user);
// Unloader of appr_load_rules: frees the compiled rules.
void appr_unload_rules(int segment, SycStad* stad, void* user);

// The voice's phone set and compiled rules (null when not loaded).
const SycPhoneSet* appr_phone_set(const ApprVoiceEntry* voice);
const RulesRoot* appr_rules(const ApprVoiceEntry* voice);

// Load-time check of a voice whose access table and rules are loaded: 1
// when some dictionary phone between pauses, through the phoneme and unit
// rules, makes a pair that is a unit of the table (or when any of the three
// is missing); else 0 after a level-5 message naming the rule file.
int appr_rules_reach_units(const ApprVoiceEntry* voice);

// 1 when the rules declare external phones (the phrase then takes a second
// pass of the phoneme rules and of the unit choice), else 0.
int appr_rules_have_externals(const RulesRoot* rules);

// Phone index of a code of at most two characters (longer: -1) among the
// dictionary phones, then the rules' external phones (rules may be null); -1
// when none matches.
int appr_phone_code(const char* text, const SycPhoneSet* set, const RulesRoot* rules);
// The same for the two code characters of a phoneme.
int appr_phone_index(const SycPhoData* pho, const SycPhoneSet* set, const RulesRoot* rules);
