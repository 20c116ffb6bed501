// Phoneme rules over small phrases: replacement, deletion, insertion,
// contexts, variables, prosody factors and their limits, external phones.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "message_capture.h"
#include "psola/phoneme_rules.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

using testsup::UnitVoice;

// Phonemes written "code[:dur/step,...][@pitch]"; the default is one
// segment 60/0 and pitch 100, "code:" has no segment.
struct Phrase {
  // Each node points into data and each entry into nodes, so the constructor sizes both vectors
  // before it takes an address and nothing resizes them later; entries alone may grow when rules
  // insert phonemes.
  std::vector<SycPhoData> data;
  std::vector<UnitNode> nodes;
  std::vector<PhraseEntry> entries;
  Phrase(const std::string& text, const SycPhoneSet* set, const RulesRoot* rules) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    data.resize(words.size());
    nodes.resize(words.size());
    for (size_t k = 0; k < words.size(); ++k) {
      std::string w = words[k];
      SycPhoData& d = data[k];
      d = SycPhoData{};
      d.pitch = 100;
      size_t at = w.find('@');
      // The pitch is cut off first, so that only the code and the segments are left for the ':'
      // search: "a:60/5,40/-3@100" gives pitch 100 and leaves "a:60/5,40/-3".
      if (at != std::string::npos) d.pitch = int16_t(std::stoi(w.substr(at + 1))), w.erase(at);
      size_t colon = w.find(':');
      std::string code = w.substr(0, colon);
      if (colon == std::string::npos) {
        d.n = 1;
        d.seg[0].dur = 60;
      } else {
        std::istringstream segs(w.substr(colon + 1));
        // After "a:" the stream is empty, the first getline fails and n stays 0, a phoneme without
        // segments.
        for (std::string s; std::getline(segs, s, ',');) {
          // stoi stops at the '/', so "40/-3" gives 40 here and -3 from the text behind the '/'
          // below; each segment has to be written with both numbers.
          d.seg[d.n].dur = uint8_t(std::stoi(s));
          d.seg[d.n].step = int8_t(std::stoi(s.substr(s.find('/') + 1)));
          ++d.n;
        }
      }
      d.phoneme[0] = code[0];
      // Codes are two characters wide in the set, a one-letter code being padded with a space;
      // text() drops that space again.
      d.phoneme[1] = code.size() > 1 ? code[1] : ' ';
      nodes[k].data = &d;
      entries.push_back({appr_phone_code(code.c_str(), set, rules), &nodes[k]});
    }
  }
  // Runs before the vectors go, while the nodes and the data they point to still exist. Inserted
  // nodes hang on the next chain of an input node and have no other owner here.
  ~Phrase() {
    for (UnitNode& n : nodes) unit_node_release(&n);
  }
  // Tells by address alone: a node outside the array was added by the rules.
  bool input(const UnitNode* n) const { return n >= nodes.data() && n < nodes.data() + nodes.size(); }
  // The rewritten phrase in the input's notation, "+" before an inserted
  // phoneme, then "-k" for k deleted ones.
  std::string text(const SycPhoneSet* set) const {
    std::string s;
    for (const PhraseEntry& e : entries) {
      s += s.empty() ? "" : " ";
      if (!input(e.node)) s += "+";
      // A phone of -1 or one declared only by the rules has no code in the set to index, so it is
      // shown as "?" without segments or pitch.
      if (e.phone < 0 || e.phone >= set->count) {
        s += "?";
        continue;
      }
      std::string c(set->code[e.phone], 2);
      s += c[1] == ' ' ? c.substr(0, 1) : c;
      const SycPhoData* d = e.node->data;
      s += ":";
      for (int k = 0; k < d->n; ++k)
        s += (k ? "," : "") + std::to_string(d->seg[k].dur) + "/" + std::to_string(d->seg[k].step);
      s += "@" + std::to_string(d->pitch);
    }
    int deleted = 0;
    // An input phone that the set does not know also has -1 here, so "zz a" ends in " -1" although
    // no rule deleted anything.
    for (const UnitNode& n : nodes) deleted += n.phone == -1;
    if (deleted) s += " -" + std::to_string(deleted);
    return s;
  }
};

TEST(PhonemeRules, Rewrites) {
  struct Case {
    const char* what;
    std::string rules;
    std::string phrase;
    // Index of the last entry after rewriting, so one less than the phoneme count; -1 in the cases
    // with '_' in an insertion, where out is not compared.
    int last;              // result of the rules
    std::string out;
    std::string message;   // part of the messages, "" none
  };
  const std::string P = "PHONEMES\n";
  // In a factor list the first value in brackets sets the pitch at a point and the numbers between
  // brackets are durations; a step is the difference to the next point. With +10 % on 120 the
  // pitch starts at 132 and must end at 120, hence 60/-12@132. For /2 % on 10 the divisor, 0.2, is
  // 0 as an integer.
  std::vector<Case> cases = {
      {"replace", P + "a := b ;\n", "a c", 1, "b:60/0@100 c:60/0@100", ""},
      {"delete the rest of the object", P + "a + b := _ ;\n", "a b c", 1, "a:60/0@100 c:60/0@100 -1", ""},
      {"insert a copy of the last object phoneme", P + "a := b + c ;\n", "a:60/5@100", 1,
       "b:60/5@100 +c:60/5@100", ""},
      {"the first rule wins", P + "a := b ;\na := c ;\n", "a", 0, "b:60/0@100", ""},
      {"a left context never matches at 0", P + "< d > a := b ;\n", "a d a", 2,
       "a:60/0@100 d:60/0@100 b:60/0@100", ""},
      {"a right context from p + 1 over a two-phone object", P + "a + b < b > := c ;\n", "a b c", 1,
       "c:60/0@100 c:60/0@100 -1", ""},
      {"contexts read the input, not the output", P + "a := b ;\n< b > c := d ;\n", "a c", 1,
       "b:60/0@100 c:60/0@100", ""},
      {"a variable copy keeps its segments", P + "a $1 + b := b + $1 ;\n", "a:60/5,40/-3@100 b:30/0@80", 1,
       "b:60/5,40/-3@100 a:60/5,40/-3@100", ""},
      {"+ 10 on 100", P + "a := a ( [ +10 , _ ] _ [ _ , _ ] ) ;\n", "a", 0, "a:60/-10@110", ""},
      {"+ 10 % on 120", P + "a := a ( [ +10 % , _ ] _ [ _ , _ ] ) ;\n", "a@120", 0, "a:60/-12@132", ""},
      {"= 50 % on 120", P + "a := a ( [ 50 % , _ ] _ [ _ , _ ] ) ;\n", "a@120", 0, "a:60/60@60", ""},
      {"the start record alone leaves no segment", P + "a := a ( [ +10 , _ ] ) ;\n", "a", 0, "a:@110", ""},
      {"300 ms is kept as 255", P + "a := a ( [ _ , _ ] 300 [ _ , _ ] ) ;\n", "a", 0, "a:255/0@100",
       "pb de debordement de duree d'un segment de [a ]"},
      {"a pitch step beyond 127 saturates", P + "a := a ( [ _ , _ ] _ [ +200 , _ ] ) ;\n", "a", 0, "a:60/127@100",
       "pb de debordement de difference de pitch sur un segment de [a ]"},
      {"'/' by 0 leaves the value", P + "a := a ( [ /0 , _ ] _ [ _ , _ ] ) ;\n", "a", 0, "a:60/0@100",
       "division par zero"},
      {"'/' by a percentage that is 0", P + "a := a ( [ /2 % , _ ] _ [ _ , _ ] ) ;\n", "a@10", 0, "a:60/0@10",
       "division par zero"},
      {"more than three outputs per phoneme", P + "a := b + c + d + e + f ;\n", "a", 4,
       "b:60/0@100 +c:60/0@100 +d:60/0@100 +e:60/0@100 +f:60/0@100", ""},
      {"more records than segments", P + "a := a ( [ _ , _ ] 10 [ _ , _ ] 20 [ _ , _ ] ) ;\n", "a", 0,
       "a:10/0@100", ""},
      {"a phoneme without segments gains them", P + "a := a ( [ _ , _ ] 10 [ +5 , _ ] 20 [ _ , _ ] ) ;\n", "a:",
       0, "a:10/5,20/-5@100", ""},
      {"an unknown phone matches nothing and stays -1", P + "a := b ;\n", "zz a", 1, "? b:60/0@100 -1", ""},
      {"an untransformed external becomes phone 0", "EXTERNE_PHONEMES\nQ\n" + P + "a := b ;\n", "Q", 0,
       "#:60/0@100", " Le phoneme externe suivant 26 n'a pas ete transforme"},
      {"an object starting with an alternative", P + "( x || c ) + d := e ;\n", "a c d", 1,
       "a:60/0@100 e:60/0@100 -1", ""},
      {"an object starting with a group", "GROUPES\nG { y c }\n" + P + "G + d := e ;\n", "a c d", 1,
       "a:60/0@100 e:60/0@100 -1", ""},
      {"'_' at index H of an insertion", P + "a := b + _ ;\n", "a", -1, "", ""},
      {"'_' past index H of an insertion", P + "a := b + c + _ ;\n", "a", -1, "", ""},
  };
  std::string dir = testsup::temp_dir();
  const std::string dsc = testsup::write_unit_dict(dir, "u", testsup::UnitDictSpec{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsup::Messages m;
    UnitVoice v(dsc);
    ASSERT_TRUE(v.ok());
    const RulesRoot* r = v.rules(c.rules);
    ASSERT_NE(r, nullptr) << m.text();
    Phrase p(c.phrase, v.set(), r);
    EXPECT_EQ(phorule_apply(&p.entries, r, v.set(), int(p.entries.size())), c.last);
    if (c.last >= 0) {
      EXPECT_EQ(p.text(v.set()), c.out);
    }
    if (!c.message.empty()) {
      EXPECT_TRUE(m.has(c.message)) << m.text();
    }
  }
}

TEST(PhonemeRules, InsertedNodesChainAfterTheLastObjectPhoneme) {
  std::string dir = testsup::temp_dir();
  testsup::Messages m;
  UnitVoice v(testsup::write_unit_dict(dir, "u", testsup::UnitDictSpec{}));
  const RulesRoot* r = v.rules("PHONEMES\na + b := c + d + e ;\n");
  ASSERT_NE(r, nullptr) << m.text();
  Phrase p("a b:30/0", v.set(), r);
  ASSERT_EQ(phorule_apply(&p.entries, r, v.set(), 2), 2);
  // c and d take the places of a and b, and only e is left over; it is chained behind b, the last
  // object phoneme, so a has no successor.
  EXPECT_EQ(p.nodes[0].next, nullptr);
  ASSERT_NE(p.nodes[1].next, nullptr);
  EXPECT_EQ(p.nodes[1].next->phone, testsup::unit_phone("e"));
  EXPECT_EQ(p.nodes[1].next->data->seg[0].dur, 30);   // a copy of b's data
  EXPECT_EQ(p.nodes[1].next->owns_data, 1);
  EXPECT_EQ(p.entries[2].node, p.nodes[1].next);
  // A second pass over the rewritten phrase leaves it as it is.
  EXPECT_EQ(phorule_apply(&p.entries, r, v.set(), -3), 2);
  // c keeps a's 60 ms and d keeps b's 30, as replacement changes the phone and leaves the
  // segments; e shows b's 30 by its copy.
  EXPECT_EQ(p.text(v.set()), "c:60/0@100 d:30/0@100 +e:30/0@100");
}

}  // namespace
