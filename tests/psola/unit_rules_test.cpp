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
  cases[7].rules = "GROUPES\nGR { a b }\nUNITES\nGR + ( x || b ) := d + $1 ;\n";
  cases[7].out = "d b";
  std::string dir = testsup::temp_dir();
  const std::string dsc = testsup::write_unit_dict(dir, "u", testsup::UnitDictSpec{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsup::Messages m;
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

}  // namespace
