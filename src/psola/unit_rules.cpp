// Matching and applying the unit rules over the units of a phrase.
#include "psola/unit_rules.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/static_data.h"
#include "psola/appr_voice.h"
#include "psola/phoneme_rules.h"

namespace {


// Matches the tree at depth (0 or 1) of the pair; nesting is bounded by the
// compiler, and by `level` against a damaged base.
bool match(const RulesRoot* root, const RulesNode* n, const int* pair, int depth, int level) {
  if (!n || depth < 0 || depth > 1 || level > RULES_MAX_DEPTH) return false;
  switch (n->kind) {
    case RULES_PHONE: return n->value == pair[depth];
    case RULES_GROUP: return pair[depth] >= 0 && rules_group_has(root, n->value, pair[depth]);
    case RULES_ALT:
      return match(root, rules_record<RulesNode>(n->left), pair, depth, level + 1) ||
             match(root, rules_record<RulesNode>(n->right), pair, depth, level + 1);
    case RULES_SEQ:
      return match(root, rules_record<RulesNode>(n->left), pair, depth, level + 1) &&
             match(root, rules_record<RulesNode>(n->right), pair, depth + 1, level + 1);
    default: return false;
  }
}

// New phone of one element: the current one for a variable, else its code.
int element_phone(const RulesElement* e, int current, const SycPhoneSet* set, const RulesRoot* root) {
  const char* name = SycStaticDataText(SYC_DATA_EXEC, e->name);
  if (e->variable || (name && name[0] == '$')) return current;
  if (!name) return -1;
  return appr_phone_code(name, set, root);
}

}  // namespace

int unirule_match(int p0, int p1, const RulesRule* rule, const RulesRoot* rules) {
  const int pair[2] = {p0, p1};
  return rule && rules && match(rules, rules_record<RulesNode>(rule->object), pair, 0, 0) ? 1 : 0;
}

int unirule_apply(const SycPhoneSet* set, const UnitEntry* units, std::vector<UnitEntry>* rewritten,
                  const RulesRoot* rules, int count) {
  try {
    rewritten->assign(units, units + count);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Pb. alloc memoire %s %d.\n", "MOTORUNI", __LINE__);
    return 0;
  }
  if (!rules) return 1;
  for (UnitEntry& u : *rewritten) {
    if (u.count != 2) continue;
    int r = 0;
    for (const RulesRule* rule = rules_record<RulesRule>(rules->unites); rule && r < SYC_DATA_NB;
         rule = rules_record<RulesRule>(rule->next), ++r) {
      const int pair[2] = {u.phones[0], u.phones[1]};
      if (!unirule_match(pair[0], pair[1], rule, rules)) continue;
      const RulesElement* e0 = rules_record<RulesElement>(rule->new_object);
      if (!e0) continue;
      u.phones[0] = element_phone(e0, pair[0], set, rules);
      if (const RulesElement* e1 = rules_record<RulesElement>(e0->next)) u.phones[1] = element_phone(e1, pair[1], set, rules);
    }
  }
  return 1;
}
