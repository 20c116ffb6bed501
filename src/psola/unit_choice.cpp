// Best-first search of the units that render a phrase.
#include "psola/unit_choice.h"

#include <cstring>
#include <new>
#include <queue>

#include "kernel/message.h"

namespace {

constexpr const char* kSource = "CHOIX";

// Integer division gives steps of 49 phones: x from 2 to 50 yields 10, x = 51 yields 20. x = 0 has
// its own case and yields 10.
int32_t estimate(int x) { return 10 * (x == 0 ? 1 : (x - 1 + 48) / 49); }

// The cost depends on the unit's last phone alone, where the next unit will join. A phone outside
// the set's table, or a missing set, costs nothing.
float join_cost(const SycPhoneSet* set, const ChoiceUnit& u) {
  int last = u.phones[u.length - 1];
  if (last == UNIT_PLACEHOLDER) return CHOICE_PLACEHOLDER_COST;
  return last < DICO_PHONES && set ? set->fvalue[last] : 0.0f;
}

// The path cost g + cost in 32 bits, summed in float as the search always
// has. A phone file may give any join cost: a sum past 32 bits saturates,
// and a cost that is not a number adds nothing.
int32_t path_cost(int32_t g, float cost) {
  const float sum = static_cast<float>(g) + cost;
  if (sum != sum) return g;
  // INT32_MAX has no exact float, so the bound is 2^31, the first value the cast below could not
  // hold.
  if (sum >= 2147483648.0f) return INT32_MAX;
  if (sum <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

// Open-list entry: ascending f, first in first out among equals.
struct Open {
  // 64 bits, because a saturated g plus its estimate would overflow 32.
  int64_t f;
  int64_t order;
  int node;
  bool operator>(const Open& o) const { return f != o.f ? f > o.f : order > o.order; }
};

}  // namespace

// Walks the unit tree from the entry of the first two phones: sibling links try another last phone
// at the same depth, child links add a phone. Each match that has records becomes a candidate.
void choix_successors(const AxmBlock& t, const PhraseEntry* phrase, int a, int s, std::vector<ChoiceUnit>* out) {
  if (s >= a || phrase[s].phone < 0 || phrase[s + 1].phone < 0) return;
  int32_t o = axm_entry(t, phrase[s].phone, phrase[s + 1].phone);
  uint8_t seq[UAC_MAX_PHONES];
  const int most = a - s + 1 < UAC_MAX_PHONES ? a - s + 1 : UAC_MAX_PHONES;
  for (int k = 0; k < most; ++k) seq[k] = static_cast<uint8_t>(phrase[s + k].phone);
  std::vector<ChoiceUnit> found;
  for (int depth = 2, last = -1; o;) {
    AxmView v;
    // Demanding length equal to depth and rising last phones among siblings also guarantees that
    // the walk ends, even if damaged links form a loop.
    if (!axm_view(t, o, &v) || v.length != depth || v.phones[depth - 1] <= last) break;
    int c = axm_compare(v.phones, seq, depth);
    // Siblings are in ascending order, so once past the wanted sequence no later one can match.
    if (c > 0) break;
    if (c < 0) {
      last = v.phones[depth - 1];
      o = v.sibling;
      continue;
    }
    if (v.records) {
      ChoiceUnit u;
      u.length = depth;
      std::memcpy(u.phones, v.phones, depth);
      u.record = v.record;
      found.push_back(u);
    }
    if (depth + 1 > most) break;
    o = v.child;
    ++depth;
    last = -1;
  }
  // Reversed so that longer units come first; the open list then takes them first among equal f.
  out->insert(out->end(), found.rbegin(), found.rend());
}

int choix_placeholder(const AxmBlock& t, int a, int s, ChoiceUnit* out) {
  if (s >= a) return 0;
  for (int j = 0; j < t.n; ++j)
    for (int i = 0; i < t.n; ++i) {
      AxmView v;
      int32_t o = axm_entry(t, i, j);
      // A damaged table may give any length: the stand-in covers at most
      // what is left of the phrase.
      if (o && axm_view(t, o, &v) && v.records && v.length >= 2 && v.length <= a - s + 1) {
        out->length = v.length;
        // Every phone is overwritten with the marker, which makes join_cost charge the placeholder
        // cost while the record still names a real unit.
        std::memset(out->phones, UNIT_PLACEHOLDER, sizeof out->phones);
        out->record = v.record;
        return 1;
      }
    }
  return 0;
}

// Follows parent links from the last unit back to the first and writes each unit into the entry
// where it starts. With 5 phones covered and a length of 3, that is entry 2. Units already written
// stay if a later step fails.
int choix_mark_path(PhraseEntry* phrase, const ChoiceSearch& search, int best, int a, int compression) {
  for (int n = best; n >= 0; n = search.nodes[n].parent) {
    const ChoiceNode& d = search.nodes[n];
    const ChoiceUnit& u = search.units[d.unit];
    int p = d.covered - u.length;
    if (p < 0 || p > a || !phrase[p].node) {
      SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
      return 0;
    }
    UnitNode* node = phrase[p].node;
    SycUacIdData ids{};
    axm_unit_ids(u.record, u.length, compression, &ids);
    node->count = ids.count;
    node->part = ids.part;
    std::memcpy(node->ids, ids.ids, sizeof node->ids);
    std::memcpy(node->unit_phones, u.phones, u.length);
  }
  return 1;
}

int choix_units(const AxmBlock& t, const SycPhoneSet* set, PhraseEntry* phrase, int a) {
  if (t.kind != DICO_DIPHONE && t.kind != DICO_CRYPTO) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "traitement specifique aux dictionnaires de diphones ou de cryptos\n");
    return 0;
  }
  if (a < 0) return 0;
  try {
    ChoiceSearch search;
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
    // Covered counts run up to a + 1, hence a + 2 places.
    std::vector<int> closed(a + 2, -1);   // most recently closed node per covered count
    int64_t order = 0;
    int best = -1;
    // Node -1 stands for the empty path, the parent of every first unit.
    open.push({0, order++, -1});
    std::vector<ChoiceUnit> next;
    while (!open.empty()) {
      const int d = open.top().node;
      open.pop();
      if (d >= 0) closed[search.nodes[d].covered] = d;
      const bool complete = d >= 0 && search.nodes[d].covered == a + 1;
      if (complete) {
        if (best < 0 || search.nodes[d].g < search.nodes[best].g) best = d;
        continue;
      }
      // Consecutive units share a phone: after 4 covered phones the next unit starts at index 3,
      // the last one covered.
      const int s = d < 0 ? 0 : search.nodes[d].covered - 1;
      next.clear();
      choix_successors(t, phrase, a, s, &next);
      if (next.empty()) {
        ChoiceUnit u;
        if (choix_placeholder(t, a, s, &u)) next.push_back(u);
      }
      for (const ChoiceUnit& u : next) {
        float cost = join_cost(set, u);
        ChoiceNode e;
        e.parent = d;
        e.unit = -1;
        e.g = path_cost(d < 0 ? 0 : search.nodes[d].g, cost);
        // The shared phone counts once: 4 covered plus a unit of 3 gives 6.
        e.covered = d < 0 ? u.length : search.nodes[d].covered + u.length - 1;
        e.h = estimate(a - (s + u.length - 1));
        // With a complete path of cost 40 known, a node with g = 32 and h = 10 is dropped.
        if (best >= 0 && int64_t(e.g) + e.h >= search.nodes[best].g) continue;
        int c = closed[e.covered];
        // A closed node with the same coverage and no higher cost makes this one pointless.
        if (c >= 0 && search.nodes[c].g <= e.g) continue;
        e.unit = static_cast<int>(search.units.size());
        search.units.push_back(u);
        search.nodes.push_back(e);
        open.push({int64_t(e.g) + e.h, order++, static_cast<int>(search.nodes.size()) - 1});
      }
    }
    if (best >= 0) return choix_mark_path(phrase, search, best, a, t.compression);
    // No complete path was found. That is a success for a phrase of one phone (a = 0), which has
    // no pair to cover, and a failure otherwise.
    return a == 0 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "allocation de memoire impossible\n");
    return 0;
  }
}
