// The voices' rule file writer: what it maps, what it names, and the causes
// for which it refuses to write.
#include <gtest/gtest.h>

#include <string>

#include "phonemap.h"
#include "rules.h"
#include "test_support.h"

namespace {

// The tests read the project's real phone map and allophone list, so editing those data files can
// change what is expected here.
const std::string kMap = std::string(SORELDA_SOURCE_DIR) + "/data/voices/src/phones.txt";
const std::string kAllophones = std::string(SORELDA_SOURCE_DIR) + "/data/ru/src/allophones.txt";

// A function that returns a value cannot use ASSERT, so a failed read is only recorded and the
// test goes on with whatever the map holds.
PhoneMap real_map() {
  PhoneMap m;
  std::string err;
  EXPECT_EQ(read_phone_map(kMap, &m, &err), 1) << err;
  return m;
}

TEST(RusvoiceRules, MapsExternalsAndNamesSubstitutes) {
  PhoneMap map = real_map();
  std::string text, err;
  // In the allophone text a0 is already a voice phone and needs no mapping, while A0 and X name
  // their targets after a tab and become externals. In the log the missing pair stands left of the
  // arrow and its substitute right.
  ASSERT_EQ(rules_text(map, "# comment\na0\nA0\ta0\nX\tx\n", "a0 a3 <- a0 a1 distance 2\na1 x' <- a1 x  distance 2\n",
                       &text, &err), 1) << err;
  EXPECT_NE(text.find("\nEXTERNE_PHONEMES\nA0 X\nPHONEMES\nA0 := a0 ;\nX := x ;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nUNITES\na0 + a3 := a0 + a1 ;\na1 + x' := a1 + x ;\n"), std::string::npos) << text;
  // The real allophones: the externals of today.
  ASSERT_EQ(rules_text(map, testsup::read_file(kAllophones), "", &text, &err), 1) << err;
  // The line break after CH is part of the expected text, because the list of externals wraps.
  EXPECT_NE(text.find("EXTERNE_PHONEMES\nA0 A1 A3 a4 A4 a5 A5 E0 e3 E3 E4 e5 E5 i3 i5 O0 o1 U0 U4 y3 y4 y5 C CH\nSC X\n"),
            std::string::npos) << text;
}

TEST(RusvoiceRules, RefusesWithItsCause) {
  PhoneMap map = real_map();
  struct Case { const char* allophones; const char* log; const char* cause; };
  // In the fourth case a0 a1 replaces a0 a3 on one line but is itself missing on the next.
  const Case cases[] = {
      {"Q1\n", "", "Q1 is no voice phone and has no mapping"},
      {"Q1\tzz\n", "", "the target zz of the allophone Q1 is no voice phone"},
      {"QQQ\ta0\n", "", "longer than two characters"},
      {"", "a0 a3 <- a0 a1 distance 2\na0 a1 <- a0 a0 distance 2\n", "the substitute a0 + a1 of a0 + a3 is itself a missing pair"},
      {"", "a0 a3 <- zz a1 distance 2\n", "no pair of voice phones"},
  };
  for (const Case& c : cases) {
    std::string text, err;
    EXPECT_EQ(rules_text(map, c.allophones, c.log, &text, &err), 0) << c.cause;
    EXPECT_NE(err.find(c.cause), std::string::npos) << err;
  }
  // The two voices' logs must agree.
  std::string dir = testsup::temp_dir(), err;
  testsup::write_file(dir + "/ru16.sub", "a0 a3 <- a0 a1 distance 2\n");
  // Both logs name the same missing pair but choose different substitutes, which is enough for a
  // refusal.
  testsup::write_file(dir + "/ru08.sub", "a0 a3 <- a0 a0 distance 3\n");
  EXPECT_EQ(write_rules(kMap, kAllophones, dir, &err), 0);
  EXPECT_EQ(err, "the substitution logs ru16.sub and ru08.sub differ");
  testsup::write_file(dir + "/ru08.sub", "a0 a3 <- a0 a1 distance 2\n");
  ASSERT_EQ(write_rules(kMap, kAllophones, dir, &err), 1) << err;
  // Kept to show that a second run over the existing file writes the same bytes.
  std::string first = testsup::read_file(dir + "/rus.rgl");
  ASSERT_EQ(write_rules(kMap, kAllophones, dir, &err), 1) << err;
  EXPECT_EQ(testsup::read_file(dir + "/rus.rgl"), first);
}

}  // namespace
