// Inflexion patterns: matching and the stress of the forms they make.
#include "russian/kalinor_forms.h"

#include <cstring>

// The 113 forms of class 7 are four groups of 26, two groups of 4 and a single one, the split
// kalinor_type_column relies on.
const int kalinor_forms_per_class[8] = {7, 8, 6, 26, 4, 1, 14, 113};

bool kalinor_vowel(unsigned char c) {
  // АЕЁИОУЫЭЮЯ аеёиоуыэюя in CP866
  static const unsigned char set[] = {0x80, 0x85, 0xF0, 0x88, 0x8E, 0x93, 0x9B, 0x9D, 0x9E, 0x9F,
                                      0xA0, 0xA5, 0xF1, 0xA8, 0xAE, 0xE3, 0xEB, 0xED, 0xEE, 0xEF};
  return memchr(set, c, sizeof set) != nullptr;
}

// The pattern marks '<', '/' and '#' are not vowels, so pattern text can be counted without
// stripping them.
int kalinor_count_vowels(const char* text, int length) {
  int n = 0;
  for (int i = 0; i < length; i++) n += kalinor_vowel(static_cast<unsigned char>(text[i]));
  return n;
}

namespace {
// One alternative (no '/') against the ending.
bool match_one(const char* p, int n, const char* e, int en) {
  // A lone "#" stands for the empty ending; elsewhere '#' is compared like any character.
  if (n == 1 && p[0] == '#') return en == 0;
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] == '<') continue;
    if (k >= en || p[i] != e[k]) return false;
    k++;
  }
  // The whole ending must be used up, so an alternative that is only its beginning does not match.
  return k == en;
}
}  // namespace

// Tries the alternatives between slashes from left to right and stops at the first match. The
// outputs are written only on success.
bool kalinor_pattern_match(const char* pattern, int length, const char* ending, int ending_length,
                           const char** alt, int* alt_length) {
  while (length > 0) {
    // A slash is looked for in the next 40 bytes only; with none there, all that remains is taken
    // as one alternative.
    int scan = length < 40 ? length : 40;
    const char* slash = static_cast<const char*>(memchr(pattern, '/', scan));
    int n = slash ? static_cast<int>(slash - pattern) : length;
    if (match_one(pattern, n, ending, ending_length)) {
      *alt = pattern;
      *alt_length = n;
      return true;
    }
    if (!slash) return false;
    pattern += n + 1;
    length -= n + 1;
  }
  return false;
}

int kalinor_pattern_stress(int stem_vowels, const char* alt, int alt_length) {
  const char* mark = static_cast<const char*>(memchr(alt, '<', alt_length));
  // The window ends after the character that follows '<'. For a stem of 2 vowels, "<ами" counts
  // only its first а and gives 3, while "ами" without a mark counts both vowels and gives 4.
  int upto = mark ? static_cast<int>(mark - alt) + 2 : alt_length;
  // A '<' at the very end would otherwise put the window one byte past the alternative.
  if (upto > alt_length) upto = alt_length;
  return stem_vowels + kalinor_count_vowels(alt, upto);
}

int kalinor_type_column(int klass, int form) {
  if (klass == 3 || klass == 5) return 1;
  if (klass == 7) {
    // Forms 1..26 give column 1, 27..52 column 2, and so on to column 4 for 79..104.
    if (form >= 1 && form <= 104) return (form - 1) / 26 + 1;
    if (form >= 105 && form <= 108) return 5;
    if (form >= 109 && form <= 112) return 6;
    if (form == 113) return 8;
    return 0;
  }
  return form;
}

// False for a missing table or a class, row or column out of range, which makes
// kalinor_form_stress fall back to the pattern's stress.
bool kalinor_keeps_stress(const RusTypes* types, int klass, int row, int column) {
  if (!types || klass < 0 || klass >= RUS_TYPE_CLASSES || row < 1 || row > RUS_TYPE_ROWS || column < 1) return false;
  const char* r = types->row[klass][row - 1];
  // The length byte is tested first, so a column beyond the row's text is never read.
  return column <= static_cast<unsigned char>(r[0]) && r[column] == '+';
}

bool kalinor_comparative_class(int c) {
  static const int set[] = {53, 56, 64, 67, 81, 140, 144, 146, 147, 168, 171};
  for (int v : set)
    if (v == c) return true;
  return false;
}

// The kind of entry decides first, as the same number means different classes: 53 is word class 1
// for a noun entry and 5 otherwise.
int kalinor_non_verb_class(int c, bool noun_entry) {
  if (noun_entry) return c < 3 || c >= 100 ? 2 : 1;
  if (kalinor_comparative_class(c)) return 5;
  return c >= 203 && c <= 231 ? 3 : 4;
}

namespace {
bool in(const int* set, int n, int v) {
  for (int i = 0; i < n; i++)
    if (set[i] == v) return true;
  return false;
}
// A macro because sizeof must see the array itself; passed to a function it would be a pointer and
// the count would be lost.
#define IN(set, v) in(set, static_cast<int>(sizeof set / sizeof set[0]), v)

// ё flexion classes and stress types of word classes 0, 1, 2, 6 and 7.
const int yo_classes0[] = {1, 2}, yo_types0[] = {1, 2};
const int yo_classes1[] = {7, 8, 15, 28, 31, 33, 34, 38, 39, 41, 45, 47, 54, 57, 58, 59, 71, 89, 95, 96};
const int yo_types1[] = {2, 4, 5, 6, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19};
const int yo_classes2[] = {106, 128, 148, 159, 160};
const int yo_types2[] = {2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 15, 17, 18};
const int yo_classes6[] = {26, 27, 30, 32, 33, 34, 35, 37, 38, 39, 40, 41, 43, 44, 45, 46, 66, 67, 68, 77, 79, 80, 83, 84, 87, 88};
const int yo_types6[] = {1, 5, 6, 7, 8, 12};
const int yo_classes7[] = {93, 114, 115, 116, 117, 120, 122, 123, 124, 130, 132, 133, 134, 135, 136, 137, 142, 143, 144};
const int yo_types7[] = {1, 5, 7};

// ё forms of classes 1 and 2 by flexion class: a bit per form 1..8.
struct YoForms {
  int c;
  unsigned forms;
};
// Bit n stands for form n and bit 0 is unused: 0x22 is forms 1 and 5, 0x42 forms 1 and 6, 0x1FE
// all of 1..8.
const YoForms yo_forms1[] = {{8, 1u << 6},  {15, 1u << 6}, {34, 1u << 6}, {38, 0x1FEu},    {40, 1u << 6},
                             {41, 1u << 6}, {45, 0x22u},   {46, 0x2u},    {47, 0x42u},     {54, 1u << 6}};
const YoForms yo_forms2[] = {{2, 0x22u}, {3, 1u << 6}, {4, 0x42u}, {16, 1u << 6}, {34, 0x22u}, {40, 0x22u}, {41, 0x2u}};

bool listed(const YoForms* list, int n, int c, int form) {
  for (int i = 0; i < n; i++)
    if (list[i].c == c) return form >= 1 && form <= 8 && (list[i].forms >> form & 1);
  return false;
}

const unsigned char kE = 0xA5, kYoUpper = 0xF0, kYoLower = 0xF1, kEUpper = 0x85;
}  // namespace

bool kalinor_yo_form(int klass, int c, int form) {
  switch (klass) {
    case 0: return IN(yo_classes0, c);
    case 1: return IN(yo_classes1, c) && listed(yo_forms1, sizeof yo_forms1 / sizeof yo_forms1[0], c, form);
    case 2: return IN(yo_classes2, c) && listed(yo_forms2, sizeof yo_forms2 / sizeof yo_forms2[0], c, form);
    case 6:
      if (c == 27 && (form == 12 || form == 13)) return false;
      if ((c == 30 || c == 32 || c == 33) && (form == 1 || form == 8 || form == 11)) return false;
      return IN(yo_classes6, c);
    // Forms 79..104 and 109..112 are those of columns 4 and 6 in kalinor_type_column.
    case 7: return IN(yo_classes7, c) && ((form >= 79 && form <= 104) || (form >= 109 && form <= 112));
    default: return false;
  }
}

bool kalinor_yo_type(int klass, int row) {
  switch (klass) {
    case 0: return IN(yo_types0, row);
    case 1: return IN(yo_types1, row);
    case 2: return IN(yo_types2, row);
    case 6: return IN(yo_types6, row);
    case 7: return IN(yo_types7, row);
    default: return false;
  }
}
#undef IN

// Starts from the entry's own stress and returns it when the types table has '+' for the form.
// Otherwise the main stress is recomputed from the matched alternative, and the secondary one
// stays as given.
RusFormStress kalinor_form_stress(const RusTypes* types, int klass, int c, int form, int row, int stressed,
                                  int secondary, const char* stem, int stem_length, int* stem_yo, const char* alt,
                                  int alt_length) {
  RusFormStress r{stressed, secondary, *stem_yo};
  int column = kalinor_type_column(klass, form);
  if (column && kalinor_keeps_stress(types, klass, row, column)) {
    if (klass == 6 && (c == 34 || c == 35)) {
      unsigned char last = stem_length > 0 ? static_cast<unsigned char>(stem[stem_length - 1]) : 0;
      bool e = last == kE || last == kEUpper || last == kYoLower || last == kYoUpper;
      // stem_length is also the 1-based position of the stem's last letter. Where the conditions
      // fail the form gets no ё, but *stem_yo keeps its value.
      r.yo = e && (row == 5 || row == 12) && form == 8 ? stem_length : 0;
      if (r.yo) *stem_yo = r.yo;
    }
    return r;
  }
  int sv = kalinor_count_vowels(stem, stem_length);
  r.stressed = kalinor_pattern_stress(sv, alt, alt_length);
  // The stem's ё does not carry over once the pattern sets the stress.
  r.yo = 0;
  // The last vowel up to the stressed one: an е there may be an ё.
  const char* mark = static_cast<const char*>(memchr(alt, '<', alt_length));
  // Must be the same window as in kalinor_pattern_stress, so that the vowel found here is the one
  // counted as stressed.
  int upto = mark ? static_cast<int>(mark - alt) + 2 : alt_length;
  if (upto > alt_length) upto = alt_length;
  int last = -1;
  for (int i = 0; i < upto; i++)
    if (kalinor_vowel(static_cast<unsigned char>(alt[i]))) last = i;
  // Only a lower-case е can turn into ё; with another vowel, or none, the form has no ё.
  if (last < 0 || static_cast<unsigned char>(alt[last]) != kE) return r;
  if (!kalinor_yo_form(klass, c, form) || !kalinor_yo_type(klass, row)) return r;
  // last counts the '<' when it stands before the vowel, but the finished form has no mark. Stem
  // length 4 with "<ет" gives 4 + 1 + 1 - 1 = 5, and "е<т" gives 4 + 0 + 1 = 5.
  r.yo = stem_length + last + 1 - (mark && mark < alt + last ? 1 : 0);
  return r;
}
