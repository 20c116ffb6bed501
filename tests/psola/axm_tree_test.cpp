// Access table: both .axm record forms, both crypto record forms, the
// serialised block (exact sizes, sibling order, duplicates), refused files,
// the lookups and the block saved in a base and mapped back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "message_capture.h"
#include "psola/axm_dump.h"
#include "psola/axm_tree.h"
#include "psola/unit_choice.h"
#include "base_damage.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

using testsup::UnitDictSpec;
using testsup::UnitVoice;
using testsup::unit_phone;

std::string dump(const AxmBlock& t, const SycPhoneSet* set) {
  FILE* f = tmpfile();
  axm_dump(f, t, set);
  std::string s;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;) s += char(c);
  fclose(f);
  return s;
}

std::string last_line(const std::string& s) {
  size_t e = s.find_last_not_of('\n');
  return s.substr(s.rfind('\n', e) + 1, e - s.rfind('\n', e));
}

SycUacIdData lookup(const AxmBlock& t, std::vector<std::string> codes, int* rc = nullptr) {
  std::vector<int> p;
  for (auto& c : codes) p.push_back(unit_phone(c));
  SycUacIdData u{};
  int r = appr_lookup_unit(t, p.data(), int(p.size()), &u);
  if (rc) *rc = r;
  return u;
}

// A CRYPTO dictionary: the diphone (a, b), polyphones over it given out of
// order, one without its diphone, a duplicate.
UnitDictSpec crypto_spec(bool compressed) {
  UnitDictSpec s;
  s.kind = DICO_CRYPTO;
  s.compressed = compressed;
  s.diphones = {{{"a", "b"}, 7, {50}, 2}, {{"b", "c"}, 9, {60}, 1}};
  s.cryptos = {{{"a", "b", "e"}, 300, {10, 20}, 1},
               {{"a", "b", "c"}, 200, {11, 21}, 3},
               {{"c", "d", "e"}, 400, {12, 22}, 4},
               {{"a", "b", "c"}, 500, {13, 23}, 0}};
  return s;
}

TEST(AccessTable, DiphoneUncompressed) {
  std::string dir = testsup::temp_dir();
  UnitDictSpec s;
  s.diphones = {{{"a", "b"}, 3, {}, 1}, {{"#", "a"}, 1, {}, 0}};
  testsup::Messages m;
  UnitVoice v(testsup::write_unit_dict(dir, "d", s));
  ASSERT_TRUE(v.table()) << m.text();
  AxmBlock t = v.block();
  EXPECT_EQ(axm_entry(t, unit_phone("a"), unit_phone("b")) != 0, true);
  EXPECT_EQ(axm_entry(t, unit_phone("b"), unit_phone("a")), 0);   // part -1: no entry
  SycUacIdData u = lookup(t, {"a", "b"});
  EXPECT_EQ(u.count, 2);
  EXPECT_EQ(u.part, 1);
  EXPECT_EQ(u.ids[0], 4224);
  EXPECT_EQ(u.ids[1], 6336);
  int rc = 1;
  lookup(t, {"b", "a"}, &rc);
  EXPECT_EQ(rc, 0);
  // Column order: (#, a) comes before (a, b).
  SycUacIdData f{};
  ASSERT_EQ(appr_fallback_unit(t, &f), 1);
  EXPECT_EQ(f.part, 0);
  EXPECT_EQ(f.ids[0], 0);
  // 4 x 26 x 26 entries, two nodes of 12 and two records of 8.
  EXPECT_EQ(last_line(dump(t, v.set())), "2 units, block 2744 bytes");
}

TEST(AccessTable, OtherUnitKindsLeaveEveryEntryEmpty) {
  for (int kind : {DICO_TRIPHONE, DICO_POLYPHONE}) {
    std::string dir = testsup::temp_dir();
    UnitDictSpec s;
    s.kind = kind;
    s.diphones = {{{"a", "b"}, 3, {}, 1}};
    testsup::Messages m;
    UnitVoice v(testsup::write_unit_dict(dir, "t", s));
    ASSERT_TRUE(v.table()) << m.text();
    EXPECT_EQ(last_line(dump(v.block(), v.set())), "0 units, block 2704 bytes");
  }
}

TEST(AccessTable, CryptoBothRecordForms) {
  for (bool compressed : {true, false}) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    std::string dir = testsup::temp_dir();
    testsup::Messages m;
    UnitVoice v(testsup::write_unit_dict(dir, "c", crypto_spec(compressed)));
    ASSERT_TRUE(v.table()) << m.text();
    EXPECT_TRUE(m.has("l'unite est deja presente dans l'arbre d'acces")) << m.text();
    AxmBlock t = v.block();
    SycUacIdData u = lookup(t, {"a", "b", "c"});
    EXPECT_EQ(u.count, 3);
    EXPECT_EQ(u.part, 3);   // the first of the two equal units
    if (compressed) {
      EXPECT_EQ(u.ids[0], 200);
      EXPECT_EQ(u.ids[1], 211);
      EXPECT_EQ(u.ids[2], 232);
    } else {
      EXPECT_EQ(u.ids[0], 199 * 2112);
      EXPECT_EQ(u.ids[2], 201 * 2112);
    }
    u = lookup(t, {"a", "b"});
    EXPECT_EQ(u.part, 2);
    EXPECT_EQ(u.ids[1] - u.ids[0], compressed ? 50 : 2112);
    // The root of (c, d) holds no record: the pair is not a unit.
    int rc = 0;
    u = lookup(t, {"c", "d"}, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(u.part, -1);
    EXPECT_EQ(lookup(t, {"c", "d", "e"}).part, 4);
    EXPECT_EQ(lookup(t, {"a", "b", "d"}).part, -1);
    std::string d = dump(t, v.set());
    // Siblings ascend whatever the file order.
    EXPECT_LT(d.find("a b c @"), d.find("a b e @")) << d;
    EXPECT_NE(d.find("  c d @"), std::string::npos);
    // 2704 of entries; nodes 12 (L 2) and 16 (L 3); records 12 and 12
    // compressed (9 and 11 bytes), 8 uncompressed.
    const int records = compressed ? 5 * 12 : 5 * 8;
    EXPECT_EQ(last_line(d), "5 units, block " + std::to_string(2704 + 3 * 12 + 3 * 16 + records) + " bytes");
  }
}

TEST(AccessTable, RefusedFiles) {
  struct Case {
    const char* what;
    UnitDictSpec spec;
    std::string axm;   // replaces the .axm when not empty
    const char* message = "erreur dans le fichier DIC_APP";
  };
  UnitDictSpec one = crypto_spec(false);
  one.cryptos = {{{"a"}, 1, {}, 0}};
  UnitDictSpec range = crypto_spec(true);
  range.cryptos = {{{"a", "b", "40"}, 1, {1, 1}, 0}};
  UnitDictSpec first = crypto_spec(false);
  first.cryptos = {{{"30", "a"}, 1, {}, 0}};
  UnitDictSpec compressed_offset;
  compressed_offset.compressed = true;
  compressed_offset.diphones = {{{"a", "b"}, -5, {1}, 0}};
  std::vector<Case> cases = {
      {"short .axm", UnitDictSpec{}, std::string(26 * 26 * 4 - 2, '\xff')},
      {"compressed records in a plain table", UnitDictSpec{}, std::string(26 * 26 * 8, '\xff')},
      {"one-phone crypto", one, ""},
      {"crypto phone out of range", range, ""},
      {"crypto entry beyond the matrix", first, ""},
      {"zeroed .axm: record index 0", UnitDictSpec{}, std::string(26 * 26 * 4, '\0'),
       "Access table %s refused: the unit of phones 0 and 0 has record 0, part 0"},
      {"negative offset in a compressed table", compressed_offset, "",
       "Access table %s refused: the unit of phones 1 and 2 has offset -5, part 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = testsup::temp_dir();
    std::string dsc = testsup::write_unit_dict(dir, "x", c.spec);
    if (!c.axm.empty()) testsup::write_file(dir + "/x.axm", c.axm);
    testsup::Messages m;
    UnitVoice v(dsc);
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(v.table());
    char want[512];
    std::snprintf(want, sizeof want, c.message, (dir + "/x.axm").c_str());
    EXPECT_TRUE(m.has(want)) << m.text();
  }
}

TEST(AccessTable, SavedAndMappedBaseDumpsTheSame) {
  std::string dir = testsup::temp_dir();
  std::string dsc = testsup::write_unit_dict(dir, "c", crypto_spec(true));
  std::string base = dir + "/axm.dat";
  std::string saved;
  testsup::Messages m;
  {
    UnitVoice v(dsc, nullptr, base.c_str());
    ASSERT_TRUE(v.table()) << m.text();
    saved = dump(v.block(), v.set());
    ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  }
  UnitVoice v(dsc, base.c_str(), nullptr);
  ASSERT_TRUE(v.table()) << m.text();
  EXPECT_EQ(dump(v.block(), v.set()), saved);
  EXPECT_EQ(lookup(v.block(), {"c", "d", "e"}).part, 4);
}

// A mapped base may carry any phone count: only a count a phone set can have
// (1 to 128) reads the table, so 4 x N x N never wraps and the unit choice
// never walks billions of entries.
TEST(AccessTable, MappedPhoneCountOutsideASetReadsNoTable) {
  std::string dir = testsup::temp_dir();
  std::string dsc = testsup::write_unit_dict(dir, "d", testsup::every_pair_dict());
  std::string base = dir + "/count.dat";
  int32_t at = 0;
  testsup::Messages m;
  {
    UnitVoice v(dsc, nullptr, base.c_str());
    ASSERT_TRUE(v.table()) << m.text();
    at = 16 + SycStaticDataOffset(SYC_DATA_EXEC, v.set()) + int32_t(offsetof(SycPhoneSet, count));
    ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  }
  const std::string saved = testsup::read_file(base);
  for (int32_t count : {0, -1, 129, 32768, 1 << 30, INT32_MAX}) {
    SCOPED_TRACE(count);
    std::string bytes = saved;
    for (int k = 0; k < 4; ++k) bytes[size_t(at + k)] = char(uint32_t(count) >> (8 * k));
    testsup::write_file(base, testsup::base_without_checks(bytes));
    UnitVoice v(dsc, base.c_str(), nullptr);
    ASSERT_EQ(v.set()->count, count);
    const AxmBlock t = v.block();
    EXPECT_EQ(t.base, nullptr);
    ChoiceUnit u;
    EXPECT_EQ(choix_placeholder(t, 2, 0, &u), 0);
    SycUacIdData id{};
    EXPECT_EQ(appr_fallback_unit(t, &id), 0);
  }
}

// The stand-in unit of a phrase with no unit of its own covers at most the
// phones left: a damaged table whose first entry is a long unit must not let
// the search count past the phrase's end.
TEST(AccessTable, StandInCoversNoMoreThanThePhraseLeft) {
  for (int length : {2, 3, 5}) {
    SCOPED_TRACE(length);
    // One phone: its entry, then one node with a record.
    std::vector<uint8_t> bytes(4 + size_t(axm_node_size(length) + axm_record_size(length, 0)), 0);
    bytes[0] = 4;
    bytes[4 + 8] = 1;
    bytes[4 + 9] = uint8_t(length);
    AxmBlock t;
    t.base = bytes.data();
    t.size = int64_t(bytes.size());
    t.n = 1;
    ChoiceUnit u;
    for (int a : {1, 2, 4}) {
      SCOPED_TRACE(a);
      const int left = a + 1;  // phones 0 to a
      ASSERT_EQ(choix_placeholder(t, a, 0, &u), length <= left ? 1 : 0);
      if (length <= left) {
        EXPECT_EQ(u.length, length);
      }
    }
  }
}

TEST(AccessTable, TreesReadBackAndOffsetsChecked) {
  std::string dir = testsup::temp_dir();
  testsup::Messages m;
  UnitVoice v(testsup::write_unit_dict(dir, "c", crypto_spec(false)));
  ASSERT_TRUE(v.table());
  AxmBlock t = v.block();
  AxmNode* root = axm_read_tree(t, axm_entry(t, unit_phone("a"), unit_phone("b")));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->length, 2);
  EXPECT_EQ(root->records, 1);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->phones[2], unit_phone("c"));
  ASSERT_NE(root->child->sibling, nullptr);
  EXPECT_EQ(root->child->sibling->phones[2], unit_phone("e"));
  EXPECT_EQ(root->child->sibling->record.base, 300);
  axm_free_tree(root);
  // Offsets outside the block, unaligned or inside the entries are refused.
  for (int32_t bad : {int32_t(t.size), int32_t(t.size - 4), 2705, 8, -4}) EXPECT_EQ(axm_read_tree(t, bad), nullptr);
  // A block whose offsets were damaged: the entries point at one another.
  std::vector<uint8_t> copy(t.base, t.base + t.size);
  AxmBlock c = t;
  c.base = copy.data();
  int32_t o = axm_entry(t, unit_phone("a"), unit_phone("b"));
  copy[size_t(o) + 4] = uint8_t(o), copy[size_t(o) + 5] = uint8_t(o >> 8);   // its own sibling
  EXPECT_EQ(axm_read_tree(c, o), nullptr);
  EXPECT_EQ(lookup(c, {"a", "b", "y"}).part, -1);
}

}  // namespace
