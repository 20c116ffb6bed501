// The stress and ё of one inflected form, as the lookup and the coverage
// count place them: dictionary stress or pattern stress by the types table,
// the stem's ё, the verb rule of flexion classes 34 and 35 and the ё lists.
#include "russian/kalinor_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// A types table with one row string per (class, row); other rows empty.
struct Types {
  RusTypes t{};
  void row(int cls, int r, const char* marks) {
    size_t n = strlen(marks);
    t.row[cls][r - 1][0] = static_cast<char>(n);
    memcpy(t.row[cls][r - 1] + 1, marks, n);
  }
};

TEST(KalinorFormStress, DictionaryOrPatternStressAndTheYo) {
  Types types;
  types.row(1, 2, "+-------");          // class 1, row 2: form 1 keeps the stem's stress
  types.row(6, 5, "+++++++++++++-");    // class 6, row 5: forms 1..13 keep it
  types.row(6, 1, "--------------");
  types.row(7, 1, "--------");
  struct Case {
    const char* what;
    int cls, c, form, row, stressed;
    const char* stem;
    int stem_yo;
    const char* alt;
    int want_stressed, want_yo, want_stem_yo;
  } cases[] = {
      {"kept stress takes the stem's ё", 1, 38, 1, 2, 1, "ёлк", 1, "<а", 1, 1, 1},
      {"pattern ё of a listed class-1 form", 1, 38, 3, 2, 1, "звезд", 0, "<е", 2, 6, 0},
      {"class-1 form outside the ё list", 1, 8, 3, 2, 1, "звезд", 0, "<е", 2, 0, 0},
      {"stress type without ё", 1, 38, 3, 1, 1, "звезд", 0, "<е", 2, 0, 0},
      {"ё after '<' counts the place without it", 6, 26, 4, 1, 0, "ид", 0, "<ет", 2, 3, 0},
      {"the stressed vowel is not е", 6, 26, 2, 1, 0, "ид", 0, "<у", 2, 0, 0},
      {"class 27 leaves forms 12 and 13 out", 6, 27, 12, 1, 0, "п", 0, "<ейте", 1, 0, 0},
      {"class 30 leaves form 8 out", 6, 30, 8, 1, 0, "нес", 0, "<е", 2, 0, 0},
      {"participle forms 79..104 take ё", 7, 93, 80, 1, 0, "нес", 0, "<енного", 2, 4, 0},
      {"other participle forms do not", 7, 93, 27, 1, 0, "нес", 0, "<евший", 2, 0, 0},
      {"classes 34, 35: the ё at the end of the stem", 6, 34, 8, 5, 1, "пе", 0, "к", 1, 2, 2},
      {"classes 34, 35: other forms lose the stem's ё", 6, 34, 2, 5, 1, "пё", 2, "ку", 1, 0, 2},
      {"classes 34, 35: a stem without е", 6, 35, 8, 5, 1, "мо", 0, "г", 1, 0, 0},
  };
  for (const Case& k : cases) {
    std::string stem = testsup::to_cp866(k.stem), alt = testsup::to_cp866(k.alt);
    int stem_yo = k.stem_yo;
    RusFormStress fs = kalinor_form_stress(&types.t, k.cls, k.c, k.form, k.row, k.stressed, 0, stem.data(),
                                           static_cast<int>(stem.size()), &stem_yo, alt.data(),
                                           static_cast<int>(alt.size()));
    EXPECT_EQ(fs.stressed, k.want_stressed) << k.what;
    EXPECT_EQ(fs.yo, k.want_yo) << k.what;
    EXPECT_EQ(stem_yo, k.want_stem_yo) << k.what;
  }
}

}  // namespace
