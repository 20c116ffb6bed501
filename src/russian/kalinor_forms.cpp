// Inflexion patterns: matching and the stress of the forms they make.
#include "russian/kalinor_forms.h"

#include <cstring>

const int kalinor_forms_per_class[8] = {7, 8, 6, 26, 4, 1, 14, 113};

bool kalinor_vowel(unsigned char c) {
  // АЕЁИОУЫЭЮЯ аеёиоуыэюя in CP866
  static const unsigned char set[] = {0x80, 0x85, 0xF0, 0x88, 0x8E, 0x93, 0x9B, 0x9D, 0x9E, 0x9F,
                                      0xA0, 0xA5, 0xF1, 0xA8, 0xAE, 0xE3, 0xEB, 0xED, 0xEE, 0xEF};
  return memchr(set, c, sizeof set) != nullptr;
}

int kalinor_count_vowels(const char* text, int length) {
  int n = 0;
  for (int i = 0; i < length; i++) n += kalinor_vowel(static_cast<unsigned char>(text[i]));
  return n;
}

namespace {
// One alternative (no '/') against the ending.
bool match_one(const char* p, int n, const char* e, int en) {
  if (n == 1 && p[0] == '#') return en == 0;
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] == '<') continue;
    if (k >= en || p[i] != e[k]) return false;
    k++;
  }
  return k == en;
}
}  // namespace

bool kalinor_pattern_match(const char* pattern, int length, const char* ending, int ending_length,
                           const char** alt, int* alt_length) {
  while (length > 0) {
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
  int upto = mark ? static_cast<int>(mark - alt) + 2 : alt_length;
  if (upto > alt_length) upto = alt_length;
  return stem_vowels + kalinor_count_vowels(alt, upto);
}

int kalinor_type_column(int klass, int form) {
  if (klass == 3 || klass == 5) return 1;
  if (klass == 7) {
    if (form >= 1 && form <= 104) return (form - 1) / 26 + 1;
    if (form >= 105 && form <= 108) return 5;
    if (form >= 109 && form <= 112) return 6;
    if (form == 113) return 8;
    return 0;
  }
  return form;
}

bool kalinor_keeps_stress(const RusTypes* types, int klass, int row, int column) {
  if (!types || klass < 0 || klass >= RUS_TYPE_CLASSES || row < 1 || row > RUS_TYPE_ROWS || column < 1) return false;
  const char* r = types->row[klass][row - 1];
  return column <= static_cast<unsigned char>(r[0]) && r[column] == '+';
}

bool kalinor_comparative_class(int c) {
  static const int set[] = {53, 56, 64, 67, 81, 140, 144, 146, 147, 168, 171};
  for (int v : set)
    if (v == c) return true;
  return false;
}

int kalinor_non_verb_class(int c, bool noun_entry) {
  if (noun_entry) return c < 3 || c >= 100 ? 2 : 1;
  if (kalinor_comparative_class(c)) return 5;
  return c >= 203 && c <= 231 ? 3 : 4;
}
