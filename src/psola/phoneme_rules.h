// Phoneme rules (the PHONEMES section of a rule file): in context they
// replace, delete and insert phonemes of a phrase, copy phonemes through
// variables and change durations, pitch and auxiliary values, so that the
// phonemes the linguistic task emits map onto the voice's dictionary phones.
// The compiled rules are only read; each match binds its variables in a
// rule instance of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/dicophone.h"
#include "kernel/item.h"
#include "psola/phrase.h"
#include "psola/rules_records.h"

// One factor with its variable resolved: op '=', '+', '-', '*', '/', '_' or 0.
struct ProsodyFactor {
  int op = 0;
  float value = 0;
  int percent = 0;
};
// Duration, pitch and auxiliary factor of one point (the first record is the
// phoneme's start, then one per segment).
struct ProsodyRecord {
  ProsodyFactor duration, pitch, aux;
};

// A rule bound at one position: its variables and new-object elements.
struct RuleInstance {
  struct Variable {
    std::string name;          // without "$"
    int bound = 0;             // 1 once bound
    int phone = -1;
    SycPhoData data{};         // copy of the bound phoneme
  };
  struct Element {
    std::string name;          // phone name, "_" or "$n"
    int variable = -1;         // index into variables for a variable element
    std::vector<ProsodyRecord> prosody;
  };
  std::vector<Variable> variables;
  std::vector<Element> elements;
};

// 1 when the phone is a member of group number `number` of the rules (the
// n-th of the group list, from 0), else 0.
int rules_group_has(const RulesRoot* rules, int number, int phone);
// Number of phonemes the tree matches at p (direction +1 forward, -1
// backward), 0 for none. With inst, leaves naming a variable bind it.
int expr_match(const PhraseEntry* phrase, int count, const RulesRoot* rules, int32_t tree, int p, int direction);
int expr_bind(const PhraseEntry* phrase, int count, const RulesRoot* rules, int32_t tree, int p, int direction,
              RuleInstance* inst);
// Length of the rule's object match at p with its contexts, 0 for none.
int phorule_match(const PhraseEntry* phrase, int count, const RulesRoot* rules, const RulesRule* rule, int p);
// The same, building inst: variables bound, elements with their prosody
// records resolved.
int phorule_bind(const PhraseEntry* phrase, int count, const RulesRoot* rules, const RulesRule* rule, int p,
                 RuleInstance* inst);
// Applies prosody records to the phoneme in place (at most 10 segments).
void prosody_apply(SycPhoData* pho, const std::vector<ProsodyRecord>& records);
// Copy of phoneme data; a default phoneme (n 1, all zero) for null.
SycPhoData pho_copy(const SycPhoData* pho);
// Rewrites the phrase (count c, negative in the second pass) by the rules:
// the array then holds the rewritten phrase. Its last index, or -1 on
// failure. Inserted nodes are chained to the node of the phoneme before.
// External phones no rule turned into dictionary phones become phone 0 (with
// a message); untransformed, when given, gets their number.
int phorule_apply(std::vector<PhraseEntry>* phrase, const RulesRoot* rules, const SycPhoneSet* set, int c,
                  int* untransformed = nullptr);
