// Matching and applying the unit rules over the units of a phrase.
#include "psola/unit_rules.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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

// A set of phone pairs (p0, p1) below n: one bit row of second phones per
// first phone.
struct PairSet {
  int n;
  bool none = true;
  std::vector<uint64_t> bits;   // n rows of two words
  explicit PairSet(int phones) : n(phones), bits(2 * size_t(phones)) {}
  bool has(int p0, int p1) const { return bits[2 * p0 + (p1 >> 6)] >> (p1 & 63) & 1; }
  void add(int p0, int p1) {
    bits[2 * p0 + (p1 >> 6)] |= uint64_t(1) << (p1 & 63);
    none = false;
  }
};

// Whether a leaf matches phone p: the test of match() for one phone.
bool leaf_has(const RulesRoot* root, const RulesNode* n, int p) {
  return n->kind == RULES_PHONE ? n->value == p : p >= 0 && rules_group_has(root, n->value, p);
}

// The pairs below n phones that match() accepts for the tree at depth.
PairSet pairs_matched(const RulesRoot* root, const RulesNode* node, int depth, int level, int n) {
  PairSet out(n);
  if (!node || depth < 0 || depth > 1 || level > RULES_MAX_DEPTH) return out;
  switch (node->kind) {
    case RULES_PHONE:
    case RULES_GROUP:
      for (int p = 0; p < n; ++p) {
        if (!leaf_has(root, node, p)) continue;
        for (int q = 0; q < n; ++q) depth == 0 ? out.add(p, q) : out.add(q, p);
      }
      return out;
    case RULES_ALT:
    case RULES_SEQ: {
      const PairSet a = pairs_matched(root, rules_record<RulesNode>(node->left), depth, level + 1, n);
      if (node->kind == RULES_SEQ && a.none) return out;
      const PairSet b = pairs_matched(root, rules_record<RulesNode>(node->right),
                                      node->kind == RULES_SEQ ? depth + 1 : depth, level + 1, n);
      for (size_t w = 0; w < out.bits.size(); ++w) {
        out.bits[w] = node->kind == RULES_SEQ ? a.bits[w] & b.bits[w] : a.bits[w] | b.bits[w];
        if (out.bits[w]) out.none = false;
      }
      return out;
    }
    default: return out;
  }
}

// Applies the rules in file order to the pair at phones[0..1].
void rewrite_pair(const SycPhoneSet* set, const RulesRoot* rules, int* phones) {
  int r = 0;
  for (const RulesRule* rule = rules_record<RulesRule>(rules->unites); rule && r < SYC_DATA_NB;
       rule = rules_record<RulesRule>(rule->next), ++r) {
    const int pair[2] = {phones[0], phones[1]};
    if (!unirule_match(pair[0], pair[1], rule, rules)) continue;
    const RulesElement* e0 = rules_record<RulesElement>(rule->new_object);
    if (!e0) continue;
    phones[0] = element_phone(e0, pair[0], set, rules);
    if (const RulesElement* e1 = rules_record<RulesElement>(e0->next)) phones[1] = element_phone(e1, pair[1], set, rules);
  }
}

// Dictionary and external phones of the rules, 0 when they do not fit a table.
int pair_phones(const SycPhoneSet* set, const RulesRoot* rules) {
  if (!set || set->count <= 0 || set->count > DICO_PHONES) return 0;
  const RulesExternals* e = rules_externals(rules);
  const int n = set->count + (e && e->count > 0 && e->count < RULES_MAX_PHONES ? e->count : 0);
  return n <= RULES_MAX_PHONES ? n : 0;
}

int64_t pairs_size(int n) { return int64_t(sizeof(RulesUnitPairs)) + 2 * int64_t(n) * n; }

// The rules' pair table when it was made for n phones, else null.
const int8_t* pair_table(const RulesRoot* rules, int n) {
  if (!n || !SycStaticDataHasRecord(SYC_DATA_EXEC, rules->unit_pairs, static_cast<int32_t>(pairs_size(n)))) return nullptr;
  const auto* t = SycStaticDataRef<const RulesUnitPairs>(SYC_DATA_EXEC, rules->unit_pairs);
  if (t->tag != RULES_PAIRS_TAG || t->phones != n) return nullptr;
  return SycStaticDataRef<const int8_t>(SYC_DATA_EXEC, rules->unit_pairs + int32_t(sizeof(RulesUnitPairs)));
}

}  // namespace

int unirule_make_pairs(const SycPhoneSet* set, RulesRoot* rules) {
  if (!rules) return 1;
  rules->unit_pairs = 0;
  const int n = pair_phones(set, rules);
  if (!n) return 1;
  const int32_t o = SycStaticDataMalloc(SYC_DATA_EXEC, static_cast<int32_t>(pairs_size(n)));
  if (!o) return 0;
  try {
    // The start pairs gathered by the pair the rules so far made of them;
    // those made into a pair outside the table (a name that is no phone)
    // are followed one by one. Each rule in file order then moves whole
    // gatherings, found through the set of pairs it matches.
    const int cells = n * n;
    std::vector<std::vector<int>> at(cells);
    for (int c = 0; c < cells; ++c) at[c].push_back(c);
    struct Lost { int start, p0, p1; };
    std::vector<Lost> lost;
    struct Move { int from; int p0, p1; std::vector<int> starts; };
    std::vector<Move> moves;
    PairSet m(n);
    int r = 0;
    for (const RulesRule* rule = rules_record<RulesRule>(rules->unites); rule && r < SYC_DATA_NB;
         rule = rules_record<RulesRule>(rule->next), ++r) {
      const RulesElement* e0 = rules_record<RulesElement>(rule->new_object);
      if (!e0) continue;
      const RulesElement* e1 = rules_record<RulesElement>(e0->next);
      m = pairs_matched(rules, rules_record<RulesNode>(rule->object), 0, 0, n);
      moves.clear();
      for (size_t w = 0; !m.none && w < m.bits.size(); ++w)
        for (uint64_t word = m.bits[w]; word; word &= word - 1) {
          const int c0 = static_cast<int>(w / 2), c1 = static_cast<int>(w % 2 * 64) + __builtin_ctzll(word);
          const int c = c0 * n + c1;
          if (at[c].empty()) continue;
          const int p0 = element_phone(e0, c0, set, rules);
          const int p1 = e1 ? element_phone(e1, c1, set, rules) : c1;
          if (p0 != c0 || p1 != c1) moves.push_back({c, p0, p1, {}});
        }
      for (size_t k = 0, size = lost.size(); k < size; ++k) {
        Lost& l = lost[k];
        if (!unirule_match(l.p0, l.p1, rule, rules)) continue;
        const int pair[2] = {l.p0, l.p1};
        l.p0 = element_phone(e0, pair[0], set, rules);
        if (e1) l.p1 = element_phone(e1, pair[1], set, rules);
      }
      for (Move& v : moves) v.starts.swap(at[v.from]);
      for (Move& v : moves) {
        const bool inside = v.p0 >= 0 && v.p0 < n && v.p1 >= 0 && v.p1 < n;
        for (int start : v.starts) {
          if (inside) at[v.p0 * n + v.p1].push_back(start);
          else lost.push_back({start, v.p0, v.p1});
        }
      }
      // A followed pair that a rule made a table pair again joins its gathering.
      for (size_t k = 0; k < lost.size();) {
        const Lost l = lost[k];
        if (l.p0 < 0 || l.p0 >= n || l.p1 < 0 || l.p1 >= n) {
          ++k;
          continue;
        }
        at[l.p0 * n + l.p1].push_back(l.start);
        lost[k] = lost.back();
        lost.pop_back();
      }
    }
    auto* t = SycStaticDataRef<RulesUnitPairs>(SYC_DATA_EXEC, o);
    t->tag = RULES_PAIRS_TAG;
    t->phones = n;
    int8_t* pairs = SycStaticDataRef<int8_t>(SYC_DATA_EXEC, o + int32_t(sizeof(RulesUnitPairs)));
    for (int c = 0; c < cells; ++c)
      for (int start : at[c]) {
        pairs[2 * start] = static_cast<int8_t>(c / n);
        pairs[2 * start + 1] = static_cast<int8_t>(c % n);
      }
    for (const Lost& l : lost) {
      pairs[2 * l.start] = static_cast<int8_t>(l.p0 >= 0 && l.p0 < n ? l.p0 : -1);
      pairs[2 * l.start + 1] = static_cast<int8_t>(l.p1 >= 0 && l.p1 < n ? l.p1 : -1);
    }
  } catch (const std::bad_alloc&) {
    SycStaticDataFree(SYC_DATA_EXEC, o);
    return 0;
  }
  rules->unit_pairs = o;
  return 1;
}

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
  const int n = pair_phones(set, rules);
  const int8_t* table = pair_table(rules, n);
  for (UnitEntry& u : *rewritten) {
    if (u.count != 2) continue;
    const int p0 = u.phones[0], p1 = u.phones[1];
    if (table && p0 >= 0 && p0 < n && p1 >= 0 && p1 < n) {
      const int8_t* out = table + 2 * (p0 * n + p1);
      u.phones[0] = out[0];
      u.phones[1] = out[1];
    } else {
      rewrite_pair(set, rules, u.phones);
    }
  }
  return 1;
}
