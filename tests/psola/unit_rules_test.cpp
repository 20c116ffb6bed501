// Unit rules: pairs rewritten in file order, variables keeping a phone,
// longer units left alone, names that are no phone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "message_capture.h"
#include "psola/unit_rules.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

using testsup::unit_phone;

// Spells a unit with the first character of each phone code, and "?" for a negative phone. Codes
// that differ only in their second character would look the same, so the cases keep to phones told
// apart by their first.
std::string codes(const UnitEntry& u, const SycPhoneSet* set) {
  std::string s;
  for (int k = 0; k < u.count; ++k) {
    s += k ? " " : "";
    s += u.phones[k] < 0 ? "?" : std::string(1, set->code[u.phones[k]][0]);
  }
  return s;
}

TEST(UnitRules, Pairs) {
  struct Case {
    const char* what;
    std::string rules;
    std::string unit;
    std::string out;
  };
  const std::string U = "UNITES\n";
  // In the second case a b becomes c d and then e f, so the third rule no longer finds its c d;
  // swapping rules would change the answer.
  std::vector<Case> cases = {
      {"a + b becomes c + d", U + "a + b := c + d ;\n", "a b", "c d"},
      {"the next rule sees the rewritten pair", U + "a + b := c + d ;\nc + d := e + f ;\nc + d := g + h ;\n",
       "a b", "e f"},
      {"$1 keeps the first phone", U + "a + b := $1 + d ;\n", "a b", "a d"},
      {"a polyphone is never rewritten", U + "a + b := c + d ;\n", "a b c", "a b c"},
      {"two names in one element give -1", U + "a + b := c d + e ;\n", "a b", "? e"},
      {"a single phone tests the first phone only", U + "a := c ;\n", "a b", "c b"},
      {"... and not the second", U + "a := c ;\n", "b a", "b a"},
      {"a group and an alternative", U + "GR { a b }\n", "a b", "a b"},
      {"no rule matches", U + "x + y := c + d ;\n", "a b", "a b"},
  };
  // This case is filled in by its index, so a case inserted before it must move the 7 as well.
  // Here a is in GR and b meets the alternative; $1 written as the second element yields the b
  // already there, not the a.
  cases[7].rules = "GROUPES\nGR { a b }\nUNITES\nGR + ( x || b ) := d + $1 ;\n";
  cases[7].out = "d b";
  std::string dir = testsup::temp_dir();
  const std::string dsc = testsup::write_unit_dict(dir, "u", testsup::UnitDictSpec{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsup::Messages m;
    // Each case loads a fresh voice from the one dictionary, so rules from an earlier case cannot
    // carry over.
    testsup::UnitVoice v(dsc);
    const RulesRoot* r = v.rules(c.rules);
    ASSERT_NE(r, nullptr) << m.text();
    UnitEntry u;
    std::istringstream in(c.unit);
    for (std::string p; in >> p;) u.phones[u.count++] = unit_phone(p);
    u.found = 1;
    std::vector<UnitEntry> out;
    ASSERT_EQ(unirule_apply(v.set(), &u, &out, r, 1), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(codes(out[0], v.set()), c.out);
  }
}

// The table made at load answers every pair as the rules walked in file
// order do: phones and groups, alternatives, chains, variables, names that
// are no phone, and external phones (made by one rule, read by the next).
TEST(UnitRules, PairTableAnswersAsTheRules) {
  // The order of the rules matters here too: a + x becomes a + A0 by the third rule, and only then
  // can the fourth match it and put B0 first.
  const std::string text =
      "EXTERNE_PHONEMES\nA0 B0\nGROUPES\nGR { a b c }\nV { d e }\nUNITES\n"
      "a + b := c + d ;\nc + d := e + f ;\nGR + ( x || V ) := $1 + A0 ;\nGR + A0 := B0 + $2 ;\n"
      "V := zz ;\ne + TOUT := $1 + g ;\n( f + g ) || ( g + f ) := f + f ;\n# + TOUT := qq + # ;\n";
  std::string dir = testsup::temp_dir();
  testsup::Messages m;
  testsup::UnitVoice v(testsup::write_unit_dict(dir, "u", testsup::UnitDictSpec{}));
  const RulesRoot* r = v.rules(text);
  ASSERT_NE(r, nullptr) << m.text();
  // Without a table both runs below would walk the rules, and comparing them would prove nothing.
  ASSERT_NE(r->unit_pairs, 0);
  RulesRoot walked = *r;   // the same rules without their table
  walked.unit_pairs = 0;
  // The two external phones, A0 and B0, come on top of the dictionary's own.
  const int n = testsup::kUnitPhones + 2;
  std::vector<UnitEntry> units;
  // Both loops go one past the phone numbers at each end, so -1 and n check that the table answers
  // out-of-range phones as the walk does.
  for (int p0 = -1; p0 <= n; ++p0)
    for (int p1 = -1; p1 <= n; ++p1) {
      UnitEntry u;
      u.count = 2;
      u.phones[0] = p0;
      u.phones[1] = p1;
      units.push_back(u);
    }
  std::vector<UnitEntry> fast, slow;
  ASSERT_EQ(unirule_apply(v.set(), units.data(), &fast, r, int(units.size())), 1);
  ASSERT_EQ(unirule_apply(v.set(), units.data(), &slow, &walked, int(units.size())), 1);
  int rewritten = 0;
  for (size_t k = 0; k < units.size(); ++k) {
    SCOPED_TRACE(std::to_string(units[k].phones[0]) + " " + std::to_string(units[k].phones[1]));
    EXPECT_EQ(fast[k].phones[0], slow[k].phones[0]);
    EXPECT_EQ(fast[k].phones[1], slow[k].phones[1]);
    // Counts a pair once, even if both its phones changed.
    rewritten += slow[k].phones[0] != units[k].phones[0] || slow[k].phones[1] != units[k].phones[1];
  }
  // Two runs that rewrote nothing would agree as well, so a fair number of pairs must really
  // change.
  EXPECT_GT(rewritten, 100);
}

}  // namespace
