// Compiled concatenation rules: the records the rule compiler leaves in the
// execution segment of the static data base and the rule engines read.
//
// Every reference is a 32-bit offset from the segment's base (0 = none);
// texts are zero-terminated blocks of their own. The layouts are those of a
// saved base and are fixed below. A reader of a loaded base checks every
// offset it follows (rules_record / SycStaticDataText).
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/dicophone.h"
#include "kernel/item.h"
#include "kernel/static_data.h"

// Dictionary and external phones together.
constexpr int RULES_MAX_PHONES = 128;
// Line buffer of the rule reader (a longer line is an error).
constexpr int RULES_LINE = 128;
// Deepest nesting of parentheses and longest "+" / "||" chain of one
// expression; deeper is a compile error, so no recursion over a tree is
// unbounded.
constexpr int RULES_MAX_DEPTH = 200;
// Leaf value of a name that is neither a phone nor a group: it matches no
// phoneme, not even one of unknown code (-1).
constexpr int32_t RULES_NO_MATCH = -2;

// Expression node kinds.
enum : int32_t { RULES_ALT = 0, RULES_SEQ = 1, RULES_PHONE = 2, RULES_GROUP = 3 };

// External phones of one rule file, numbered after the dictionary phones:
// external k has the phone index dictionary + k. The phone set itself is
// never written (voices share it; it may lie in a read-only mapped base).
struct RulesExternals {
  int32_t dictionary;                 // dictionary phones of the set compiled against
  int32_t count;                      // external phones
  char code[RULES_MAX_PHONES][2];     // blank-padded codes
};

struct RulesRoot {
  int32_t groups;          // RulesGroup list, most recent first, "TOUT" last
  int32_t phonemes;        // RulesRule list of the PHONEMES section, file order
  int32_t unites;          // RulesRule list of the UNITES section, file order
  int32_t last_phoneme;    // last PHONEMES rule compiled
  int32_t last_unite;      // last UNITES rule compiled
  int32_t externals;       // RulesExternals, 0 when the file declares none
  int16_t language;        // the voice's language
  int16_t phonetic_code;   // 0
  int32_t unit_pairs;      // RulesUnitPairs, 0 when not made (a base saved before it)
};

// What the UNITES rules make of every pair of phones, made when the rules are
// loaded: this header, then phones x phones pairs of bytes, the pair of
// (p0, p1) at 2 * (p0 * phones + p1): the new phones (-1 for a name that is
// no phone). Tagged, so that a root saved before the table existed is told
// by its missing tag.
constexpr int32_t RULES_PAIRS_TAG = 0x53524150;  // "PARS"
struct RulesUnitPairs {
  int32_t tag;             // RULES_PAIRS_TAG
  int32_t phones;          // dictionary and external phones when made
};

struct RulesGroup {
  int32_t name;       // text
  int32_t count;      // members
  int32_t members;    // count int32 phone indices, ascending
  int32_t next;
};

struct RulesRule {
  int32_t left;        // RulesNode: left context tree, 0 none
  int32_t object;      // RulesNode: object tree
  int32_t right;       // RulesNode: right context tree, 0 none
  int32_t new_object;  // RulesElement list
  int32_t variables;   // RulesVariable list, most recent first
  int32_t next;
};

struct RulesNode {
  int32_t left;       // RulesNode (alternative, sequence)
  int32_t right;      // RulesNode (alternative, sequence)
  int32_t kind;       // RULES_ALT .. RULES_GROUP
  int32_t value;      // phone index (RULES_NO_MATCH: none) or group number
  int32_t variable;   // text: variable bound to the matched phoneme, 0 none
};

struct RulesElement {
  int32_t name;       // text: phone name, "_" or (UNITES) joined names
  int32_t prosody;    // RulesProsody list: start bracket first, then one record a segment
  int32_t variable;   // text: variable copied by this element, 0 none
  int32_t next;
};

struct RulesProsody {
  int32_t duration;   // RulesFactor, 0 for the start bracket
  int32_t pitch;      // RulesFactor
  int32_t aux;        // RulesFactor
  int32_t variable;   // text: the variable-alone form "( $n )", 0 otherwise
  int32_t next;
};

struct RulesFactor {
  int32_t op;         // '=', '+', '-', '*', '/', '_', or 0 (no effect); '=' for a variable
  float value;
  int32_t percent;    // 1: value is a percentage of the current value
  int32_t variable;   // text: variable whose value replaces the constant at match time, 0 none
};

struct RulesVariable {
  int32_t name;       // text without "$"
  int32_t bound;      // phoneme bound at match time (engine's use)
  int32_t next;
};

static_assert(sizeof(RulesExternals) == 264 && offsetof(RulesExternals, code) == 8);
static_assert(sizeof(RulesRoot) == 32 && offsetof(RulesRoot, externals) == 20 &&
              offsetof(RulesRoot, language) == 24 && offsetof(RulesRoot, phonetic_code) == 26 &&
              offsetof(RulesRoot, unit_pairs) == 28);
static_assert(sizeof(RulesUnitPairs) == 8);
static_assert(sizeof(RulesGroup) == 16 && offsetof(RulesGroup, next) == 12);
static_assert(sizeof(RulesRule) == 24 && offsetof(RulesRule, variables) == 16);
static_assert(sizeof(RulesNode) == 20 && offsetof(RulesNode, kind) == 8 && offsetof(RulesNode, variable) == 16);
static_assert(sizeof(RulesElement) == 16 && offsetof(RulesElement, variable) == 8);
static_assert(sizeof(RulesProsody) == 20 && offsetof(RulesProsody, variable) == 12);
static_assert(sizeof(RulesFactor) == 16 && offsetof(RulesFactor, value) == 4 && offsetof(RulesFactor, variable) == 12);
static_assert(sizeof(RulesVariable) == 12);

// The record of type T at offset o of the execution segment; null for 0, an
// offset off a 4-byte boundary (as no block is) or a record not wholly
// inside the segment: a damaged base is read as no record.
template <class T>
const T* rules_record(int32_t o) {
  return SycStaticDataHasRecord(SYC_DATA_EXEC, o, sizeof(T)) ? SycStaticDataRef<const T>(SYC_DATA_EXEC, o) : nullptr;
}
// The n phone indices at offset o of the execution segment, checked alike;
// null for none.
inline const int32_t* rules_members(int32_t o, int32_t n) {
  return n > 0 && n <= INT32_MAX / 4 && SycStaticDataHasRecord(SYC_DATA_EXEC, o, n * int32_t(sizeof(int32_t)))
             ? SycStaticDataRef<const int32_t>(SYC_DATA_EXEC, o)
             : nullptr;
}

// Phone index of a code of at most two characters (a one-character code is
// padded with a blank; longer or empty: -1) among the set's dictionary phones,
// then the externals (may be null), in order; -1 when none matches.
int rules_phone_code(const char* text, const SycPhoneSet* set, const RulesExternals* externals);
// The same for the two code characters of a phoneme.
int rules_phone_pair(const char code[2], const SycPhoneSet* set, const RulesExternals* externals);
// Externals table of a root in segment 0 (null when none or not inside the segment).
const RulesExternals* rules_externals(const RulesRoot* root);
