// Unit choice over small CRYPTO dictionaries: which units cover a phrase,
// with the costs of their last phones, ties, placeholders and the pruning of
// a later chain against the best.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "message_capture.h"
#include "psola/unit_choice.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

using testsup::UnitDictSpec;
using testsup::UnitVoice;
using testsup::unit_phone;

// Runs a phrase through the chooser: each space-separated code becomes a phone with its own node,
// and the chooser leaves the chosen units in the nodes. The nodes get their full size before the
// entries take their addresses; growing them later would leave the entries dangling, and a copied
// Phrase would have entries that still point into the original's nodes.
struct Phrase {
  std::vector<UnitNode> nodes;
  std::vector<PhraseEntry> entries;
  explicit Phrase(const std::string& codes) {
    std::istringstream in(codes);
    std::vector<int> phones;
    for (std::string c; in >> c;) phones.push_back(unit_phone(c));
    nodes.resize(phones.size());
    for (size_t k = 0; k < phones.size(); ++k) entries.push_back({phones[k], &nodes[k]});
  }
  // "start:length" per unit, "start:length*" for a placeholder.
  std::string units() const {
    // A node with a count above zero starts a unit at its own position, and the others are
    // skipped. Neighbouring units share a phone, so "0:2 1:2" covers the three phones a b c.
    std::string s;
    for (size_t p = 0; p < nodes.size(); ++p)
      if (nodes[p].count > 0)
        s += (s.empty() ? "" : " ") + std::to_string(p) + ":" + std::to_string(nodes[p].count) +
             (nodes[p].unit_phones[0] == UNIT_PLACEHOLDER ? "*" : "");
    return s;
  }
};

// Numbers run on from the diphones into the cryptos, so two diphones and one polyphone get 1, 2
// and 3. A phone missing from the costs keeps cost 0, which is why many cases name only one phone.
UnitDictSpec dict(std::map<std::string, float> costs, std::vector<std::vector<std::string>> diphones,
                  std::vector<std::vector<std::string>> cryptos) {
  UnitDictSpec s;
  s.kind = DICO_CRYPTO;
  s.costs.assign(testsup::kUnitPhones, 0.0f);
  for (auto& [c, v] : costs) s.costs[size_t(unit_phone(c))] = v;
  int base = 1;
  for (auto& d : diphones) s.diphones.push_back({d, base++, {}, 1});
  for (auto& c : cryptos) s.cryptos.push_back({c, base++, {}, 2});
  return s;
}

TEST(UnitChoice, Chains) {
  // 41 equal phones make 40 pairs, and the dictionary has no c c, so a placeholder of length 2 is
  // expected at each start from 0 to 39.
  std::string forty_one = "c";
  for (int k = 0; k < 40; ++k) forty_one += " c";
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += (k ? " " : "") + std::to_string(k) + ":2*";
  struct Case {
    const char* what;
    UnitDictSpec spec;
    std::string phrase;
    int result;
    std::string units;
  };
  const std::vector<std::vector<std::string>> ab_bc = {{"a", "b"}, {"b", "c"}};
  const std::vector<std::vector<std::string>> abc = {{"a", "b", "c"}};
  // A unit costs what its last phone costs, and a placeholder costs 1000. With b 3 and c 5 the
  // diphones sum to 8 and lose to the polyphone's 5; with b -2 they sum to 3 and win. When b c is
  // missing, a b plus a placeholder makes 0 + 1000, which beats a polyphone of 1001 but not one of
  // 999. In the pruning cases the polyphone stands at -30: diphones totalling -35 are still
  // dropped, while -45 replaces it.
  std::vector<Case> cases = {
      {"polyphone: the cost of its last phone", dict({{"b", 3}, {"c", 5}}, ab_bc, abc), "a b c", 1, "0:3"},
      {"diphones: the sum of two", dict({{"b", -2}, {"c", 5}}, ab_bc, abc), "a b c", 1, "0:2 1:2"},
      {"tie: the first in wins, the longest is tried first", dict({{"b", 0}, {"c", 5}}, ab_bc, abc), "a b c", 1,
       "0:3"},
      {"one phoneme needs no unit", dict({}, ab_bc, abc), "a", 1, ""},
      {"a missing pair: a placeholder", dict({}, {{"a", "b"}}, {}), "a b d", 1, "0:2 1:2*"},
      {"placeholder 1000 below a polyphone of 1001", dict({{"c", 1001}}, {{"a", "b"}}, abc), "a b c", 1,
       "0:2 1:2*"},
      {"polyphone of 999 below a placeholder", dict({{"c", 999}}, {{"a", "b"}}, abc), "a b c", 1, "0:3"},
      {"40 placeholders in a row", dict({}, {{"a", "b"}}, {}), forty_one, 1, forty},
      {"a later chain within 10 of the best is dropped", dict({{"b", -5}, {"c", -30}}, ab_bc, abc), "a b c", 1,
       "0:3"},
      {"a later chain 10 below the best replaces it", dict({{"b", -15}, {"c", -30}}, ab_bc, abc), "a b c", 1,
       "0:2 1:2"},
      {"a table without units", dict({}, {}, {}), "a b", 0, ""},
      // Costs past 32 bits, or none at all, from a phone file.
      {"a huge cost saturates: the placeholder wins", dict({{"c", 1e30f}}, {{"a", "b"}}, abc), "a b c", 1,
       "0:2 1:2*"},
      {"a huge negative cost saturates", dict({{"b", -1e30f}}, {{"a", "b"}}, {}), "a b d", 1, "0:2 1:2*"},
      {"a cost that is not a number adds nothing", dict({{"c", NAN}}, ab_bc, abc), "a b c", 1, "0:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = testsup::temp_dir();
    // Capturing starts before the voice is loaded, so that a failed load can print its messages
    // below.
    testsup::Messages m;
    UnitVoice v(testsup::write_unit_dict(dir, "u", c.spec));
    ASSERT_TRUE(v.table()) << m.text();
    Phrase p(c.phrase);
    // The last argument is the index of the final phone, not the number of phones: 2 for a b c.
    EXPECT_EQ(choix_units(v.block(), v.set(), p.entries.data(), int(p.entries.size()) - 1), c.result);
    EXPECT_EQ(p.units(), c.units);
  }
}

TEST(UnitChoice, MarksCountPartIdsAndPhones) {
  for (bool compressed : {false, true}) {
    std::string dir = testsup::temp_dir();
    UnitDictSpec s;
    s.kind = DICO_CRYPTO;
    s.compressed = compressed;
    s.costs.assign(testsup::kUnitPhones, 0.0f);
    s.costs[size_t(unit_phone("b"))] = 50;   // the polyphone is cheaper
    s.diphones = {{{"a", "b"}, 5, {7}, 1}, {{"b", "c"}, 6, {8}, 1}};
    // The ids expected below come from the start number 300, the steps 10 and 20 and the part 3.
    s.cryptos = {{{"a", "b", "c"}, 300, {10, 20}, 3}};
    testsup::Messages m;
    UnitVoice v(testsup::write_unit_dict(dir, "u", s));
    ASSERT_TRUE(v.table());
    Phrase p("a b c");
    ASSERT_EQ(choix_units(v.block(), v.set(), p.entries.data(), 2), 1);
    const UnitNode& n = p.nodes[0];
    EXPECT_EQ(n.count, 3);
    EXPECT_EQ(n.part, 3);
    EXPECT_EQ(n.unit_phones[2], unit_phone("c"));
    if (compressed) {
      // Compressed ids add up the steps: 300, then 300 + 10 = 310, then 310 + 20 = 330.
      EXPECT_EQ(n.ids[0], 300);
      EXPECT_EQ(n.ids[1], 310);
      EXPECT_EQ(n.ids[2], 330);
    } else {
      // Uncompressed ids are byte offsets of consecutive records of 2112 bytes counted from 1, so
      // number 300 starts at 299 * 2112 and the steps play no part.
      EXPECT_EQ(n.ids[0], 299 * 2112);
      EXPECT_EQ(n.ids[2], 301 * 2112);
    }
    // The polyphone from node 0 covers this phone, so no unit may start here.
    EXPECT_EQ(p.nodes[1].count, 0);
  }
}

}  // namespace
