// Unit choice: the chain of dictionary units (diphones, crypto-polyphones)
// that covers positions 0 .. a of a phrase, consecutive units sharing one
// phoneme, found by a best-first search over the access trees. A unit costs
// the join cost of its last phone (a placeholder 1000); g, h and f are
// 32-bit, the estimate of the rest is 10 per 49 phonemes still to cover (10
// for a complete chain).
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/dicophone.h"
#include "psola/axm_tree.h"
#include "psola/phrase.h"

constexpr int CHOICE_PLACEHOLDER_COST = 1000;

// A candidate unit: L phones (255 for a placeholder) and its record.
struct ChoiceUnit {
  int length = 0;
  uint8_t phones[UAC_MAX_PHONES] = {};
  AxmRecord record;
};

// One node of the search: the chain up to unit of index `unit`.
struct ChoiceNode {
  int parent;        // index of the parent node, -1 for the first unit
  int unit;          // index into the units
  int32_t g;         // cost of the chain
  int32_t h;         // estimate of the rest
  int covered;       // positions covered from 0; the next unit starts at covered - 1
};

struct ChoiceSearch {
  std::vector<ChoiceUnit> units;
  std::vector<ChoiceNode> nodes;
};

// Units of the dictionary starting at s and matching the phrase, longest
// first, appended to out; none when s = a or a phone is unknown.
void choix_successors(const AxmBlock& t, const PhraseEntry* phrase, int a, int s, std::vector<ChoiceUnit>* out);
// The placeholder unit at s (phones 255, the record of the first two-phone
// unit in column order): 1, or 0 when s = a or the table has none.
int choix_placeholder(const AxmBlock& t, int a, int s, ChoiceUnit* out);
// Marks the chain ending at node `best` in the nodes of the phrase: at each
// unit's first position count, part, unit phones and ids. 1 or 0.
int choix_mark_path(PhraseEntry* phrase, const ChoiceSearch& search, int best, int a, int compression);
// Chooses the units of positions 0 .. a and marks them: 1, or 0 when no chain
// covers the phrase (a = 0 needs none) or on an allocation failure.
int choix_units(const AxmBlock& t, const SycPhoneSet* set, PhraseEntry* phrase, int a);
