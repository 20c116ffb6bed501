// Phrases "# a #" and "# a b #" through the unit matcher's engines.
#include "units_check.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "psola/axm_tree.h"
#include "psola/phoneme_rules.h"
#include "psola/unit_choice.h"
#include "psola/unit_rules.h"

namespace {

// *ok tells only whether the file opened: a readable file without names gives an empty list and
// still true. A name ends at the first tab, blank or carriage return, so "ab x" gives "ab", and a
// line that starts with a blank gives nothing.
std::vector<std::string> read_names(const char* path, bool* ok) {
  std::vector<std::string> names;
  std::ifstream in(path);
  *ok = bool(in);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string name = line.substr(0, line.find_first_of("\t \r"));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The members point into each other: nodes[k].data at data[k], an entry's node at nodes[k]. Both
// vectors get their final size before the first pointer is taken; growing them later would leave
// the pointers dangling.
struct Phrase {
  std::vector<UnitNode> nodes;
  std::vector<SycPhoData> data;
  std::vector<PhraseEntry> entries;
  ~Phrase() {
    for (UnitNode& n : nodes) unit_node_release(&n);
  }
};

// Why the phrase does not reach real units ("" when it does).
std::string check(const std::vector<std::string>& codes, const ApprVoiceEntry* voice, const AxmBlock& t) {
  const SycPhoneSet* set = appr_phone_set(voice);
  const RulesRoot* rules = appr_rules(voice);
  Phrase ph;
  const size_t n = codes.size();
  ph.nodes.resize(n);
  ph.data.resize(n);
  ph.entries.resize(n);
  for (size_t k = 0; k < n; ++k) {
    SycPhoData& d = ph.data[k];
    d = SycPhoData{};
    d.n = 1;
    d.phoneme[0] = codes[k][0];
    // A one-letter code is padded with a blank, so "#" is stored as '#' and ' '; characters after
    // the second are ignored.
    d.phoneme[1] = codes[k].size() > 1 ? codes[k][1] : ' ';
    d.pitch = 100;
    d.seg[0].dur = 60;
    ph.nodes[k].data = &d;
    ph.entries[k] = {appr_phone_index(&d, set, rules), &ph.nodes[k]};
  }
  int externals = 0;
  int a = phorule_apply(&ph.entries, rules, set, int(n), &externals);
  if (a < 0) return "phoneme rules failed";
  if (!choix_units(t, set, ph.entries.data(), a)) return "no unit chain";
  if (appr_rules_have_externals(rules)) {
    int more = 0;
    a = phorule_apply(&ph.entries, rules, set, -(a + 1), &more);
    externals += more;
    if (a < 0) return "phoneme rules failed";
    // The collecting loop below starts a unit wherever a count is 1 or more, so the first chain's
    // counts are cleared before the second choice.
    for (PhraseEntry& e : ph.entries)
      if (e.node) e.node->count = 0;
    if (!choix_units(t, set, ph.entries.data(), a)) return "no unit chain";
  }
  if (externals) return "external left for phone 0";
  std::vector<UnitEntry> units;
  for (int p = 0; p < a;) {
    const UnitNode* node = ph.entries[size_t(p)].node;
    if (!node || node->count < 1) {
      ++p;
      continue;
    }
    UnitEntry u;
    u.count = node->count;
    u.found = node->unit_phones[0] != UNIT_PLACEHOLDER;
    // A placeholder has no phones of its own, so the unit rules are given the phrase's phones from
    // p on, and -1 past entry a.
    for (int k = 0; k < u.count && k < UAC_MAX_PHONES; ++k)
      u.phones[k] = u.found ? node->unit_phones[k] : p + k <= a ? ph.entries[size_t(p + k)].phone : -1;
    units.push_back(u);
    // Neighbouring units share their border phone: after a unit of 3 phones at p = 0 the next is
    // sought from p = 2.
    p += u.count - 1;
  }
  std::vector<UnitEntry> rewritten;
  if (!unirule_apply(set, units.data(), &rewritten, rules, int(units.size()))) return "unit rules failed";
  for (size_t k = 0; k < units.size(); ++k) {
    const UnitEntry& u = units[k];
    const UnitEntry& r = rewritten[k];
    const bool changed = std::memcmp(u.phones, r.phones, sizeof u.phones) != 0;
    // A unit the rules left alone passes if the chain found it; one they changed has new phones,
    // which must be looked up in the table.
    if (!changed && !u.found) return "placeholder";
    if (!changed) continue;
    SycUacIdData id{};
    if (!appr_lookup_unit(t, r.phones, r.count, &id) || id.part == -1) return "lookup failed, fallback";
  }
  return "";
}

}  // namespace

int units_check(FILE* out, ApprVoiceEntry* voice, const char* path) {
  bool ok = false;
  std::vector<std::string> names = read_names(path, &ok);
  if (!ok) {
    std::fprintf(stderr, "rules-check: cannot read the names %s\n", path);
    return 2;
  }
  const AxmBlock t = axm_block(voice);
  int pairs = 0, missing = 0;
  auto run = [&](const std::vector<std::string>& inner) {
    std::vector<std::string> codes = {"#"};
    codes.insert(codes.end(), inner.begin(), inner.end());
    codes.push_back("#");
    ++pairs;
    std::string why = check(codes, voice, t);
    if (why.empty()) return;
    ++missing;
    std::string shown;
    for (const std::string& c : inner) shown += (shown.empty() ? "" : " ") + c;
    std::fprintf(out, "missing %s: %s\n", shown.c_str(), why.c_str());
  };
  // N names make N + N * N phrases, so 3 names give 12; pairs counts the single-name phrases too.
  for (const std::string& x : names) run({x});
  for (const std::string& x : names)
    for (const std::string& y : names) run({x, y});
  std::fprintf(out, "pairs %d, missing %d\n", pairs, missing);
  return missing ? 1 : 0;
}
