// Text helpers of the Russian task: letters, strings and the letter iterator.
// This source is compiled in CP866: its letter literals are CP866 bytes.
#include "russian/kalinor_text.h"

#include <cstring>

namespace {

// Plain char may be signed, and CP866 letters start at 0x80, so without this cast they could turn
// negative and fail the range tests below.
unsigned char u(char ch) { return static_cast<unsigned char>(ch); }

const char kVowels[] = "АЕЁИОУЫЭЮЯаеёиоуыэюя";

// The letter iterator's state: one word at a time.
struct LetterIter {
  // Points into the caller's text, which must stay in place until the walk is over.
  const char* cursor = nullptr;
  const char* start = nullptr;
  char letter[256] = {};
  int kind = 0;
  int flags = 0;
  int stressed = 0;    // '<' marks met
  int secondary = 0;   // '>' marks met
};
LetterIter iter;

}  // namespace

// strchr also finds the terminator of the set, so a zero byte has to be refused first.
bool rus_is_vowel(char ch) { return ch != '\0' && strchr(kVowels, ch) != nullptr; }

bool rus_is_capital(char ch) { return (u(ch) >= 0x80 && u(ch) <= 0x9F) || ch == 'Ё'; }

// Small letters lie in two separate runs, 0xA0-0xAF and 0xE0-0xEF, with ё outside both; the case
// routines therefore need two offsets.
bool rus_is_lower(char ch) {
  return (u(ch) >= 0xA0 && u(ch) <= 0xAF) || (u(ch) >= 0xE0 && u(ch) <= 0xEF) || ch == 'ё';
}

bool rus_is_word_char(char ch) {
  return rus_is_capital(ch) || rus_is_lower(ch) || (ch >= '0' && ch <= '9') || ch == '<' || ch == '>';
}

char rus_upper(char ch) {
  if (u(ch) >= 0xA0 && u(ch) <= 0xAF) return static_cast<char>(u(ch) - 0x20);
  // The second run sits further from its capitals: р at 0xE0 becomes Р at 0x90.
  if (u(ch) >= 0xE0 && u(ch) <= 0xEF) return static_cast<char>(u(ch) - 0x50);
  if (ch == 'ё') return 'Ё';
  return ch;
}

char rus_lower(char ch) {
  if (u(ch) >= 0x80 && u(ch) <= 0x8F) return static_cast<char>(u(ch) + 0x20);
  if (u(ch) >= 0x90 && u(ch) <= 0x9F) return static_cast<char>(u(ch) + 0x50);
  if (ch == 'Ё') return 'ё';
  return ch;
}

void rus_upper_word(char* s) {
  for (; *s; ++s) *s = rus_upper(*s);
}

bool rus_lower_word(char* s) {
  bool changed = false;
  for (; *s; ++s) {
    char low = rus_lower(*s);
    changed |= low != *s;
    *s = low;
  }
  return changed;
}

// Copies the count byte and the counted characters; bytes of dst beyond them keep their old
// values.
void rus_ps_copy(RusPstr dst, const RusPstr src) { memmove(dst, src, src[0] + 1u); }

// The piece is built in a local buffer, so dst may be src. A start below 1 is raised without
// shortening n, and a piece past the end is cut: start 3, n 5 of "abcd" gives "cd".
void rus_ps_sub(RusPstr dst, const RusPstr src, int start, int n) {
  unsigned char out[256];
  int len = src[0], k = 0;
  if (start < 1) start = 1;
  for (int i = start; i <= len && k < n; ++i) out[++k] = src[i];
  out[0] = static_cast<unsigned char>(k);
  memcpy(dst, out, k + 1u);
}

int rus_ps_pos(char ch, const RusPstr s) {
  for (int i = 1; i <= s[0]; ++i)
    if (s[i] == u(ch)) return i;
  return 0;
}

void rus_ps_delete(RusPstr s, int index, int count) {
  int len = s[0];
  if (index < 1 || index > len || count <= 0) return;
  // A count reaching past the end is cut to the tail: length 5, index 4, count 9 removes 2
  // characters and leaves 3.
  if (count > len - index + 1) count = len - index + 1;
  memmove(s + index, s + index + count, len - index - count + 1u);
  s[0] = static_cast<unsigned char>(len - count);
}

void rus_ps_append(RusPstr s, const RusPstr t) {
  unsigned char copy[256];
  memcpy(copy, t, t[0] + 1u);  // t may be s itself
  int n = copy[0];
  // With 250 characters in s and 10 in t, the first 5 are taken, so the count byte cannot wrap.
  if (s[0] + n > 255) n = 255 - s[0];
  memcpy(s + s[0] + 1, copy + 1, n);
  s[0] = static_cast<unsigned char>(s[0] + n);
}

void rus_ps_from(RusPstr dst, const char* src) {
  size_t n = strlen(src);
  if (n > 255) n = 255;
  memmove(dst + 1, src, n);
  dst[0] = static_cast<unsigned char>(n);
}

void rus_ps_to(char* dst, size_t size, const RusPstr src) {
  if (size == 0) return;
  size_t n = src[0] < size - 1 ? src[0] : size - 1;
  memmove(dst, src + 1, n);
  dst[n] = '\0';
}

// The common length is compared first, then the shorter string sorts lower: "AB" comes before
// "ABC".
int rus_ps_compare(const RusPstr a, const RusPstr b) {
  int n = a[0] < b[0] ? a[0] : b[0];
  int r = memcmp(a + 1, b + 1, n);
  if (r != 0) return r < 0 ? -1 : 1;
  return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}

int rus_ps_compare_str(const RusPstr a, const char* b) {
  RusPstr t;
  rus_ps_from(t, b);
  return rus_ps_compare(a, t);
}

void rus_insert_char(char* s, size_t size, int index, char ch) {
  char t[2] = {ch, '\0'};
  rus_insert(s, size, index, t);
}

void rus_delete(char* s, int index, int n) {
  int len = static_cast<int>(strlen(s));
  if (index < 0 || index >= len || n <= 0) return;
  if (n > len - index) n = len - index;
  memmove(s + index, s + index + n, len - index - n + 1u);
}

void rus_insert(char* s, size_t size, int index, const char* t) {
  if (size == 0) return;
  size_t len = strlen(s), n = strlen(t);
  size_t at = index < 0 ? 0 : static_cast<size_t>(index);
  if (at > len) at = len;
  // The inserted text is what gets cut, not the text already there: size 8, length 5 and a
  // 4-character t leave room for 2.
  if (len + n > size - 1) n = size - 1 > len ? size - 1 - len : 0;
  if (n == 0) return;
  // The extra byte moves the terminator along. t must not lie inside s, since it is read after
  // this shift.
  memmove(s + at + n, s + at, len - at + 1);
  memcpy(s + at, t, n);
}

bool rus_contains(const char* s, const char* t) { return strstr(s, t) != nullptr; }

int rus_find(const char* s, const char* t) {
  const char* at = strstr(s, t);
  return at ? static_cast<int>(at - s) : -1;
}

void rus_cut_line(char* s) { s[strcspn(s, "\r\n")] = '\0'; }

// The mark counts are left alone here, so they run on from word to word until letter_marks_reset.
void letter_start(const char* word) {
  iter.cursor = iter.start = word;
  iter.letter[0] = '\0';
  iter.kind = iter.flags = 0;
}

int letter_next() {
  iter.flags = 0;
  if (iter.cursor == nullptr || *iter.cursor == '\0') {
    iter.letter[0] = '\0';
    iter.flags = LETTER_FLAG_END;
    return iter.kind = LETTER_END;
  }
  // Marks follow their letter, so they are counted together with it and the cursor is left past
  // them.
  char ch = *iter.cursor++;
  if (*iter.cursor == '<' || *iter.cursor == '>') {
    iter.flags |= LETTER_FLAG_MARK;
    while (*iter.cursor == '<') ++iter.stressed, ++iter.cursor;
    while (*iter.cursor == '>') ++iter.secondary, ++iter.cursor;
  }
  if (ch == 'ь' || ch == 'Ь') {
    iter.kind = LETTER_SOFT;
    iter.letter[0] = 'Ь';
  } else if (ch == 'ъ' || ch == 'Ъ') {
    iter.kind = LETTER_HARD;
    iter.letter[0] = 'Ъ';
  } else {
    iter.kind = rus_is_capital(ch) ? LETTER_CAPITAL : 0;
    iter.letter[0] = rus_upper(ch);
    // Whatever is neither a vowel nor a sign counts as a consonant, figures included; signs get
    // neither flag.
    iter.flags |= rus_is_vowel(ch) ? LETTER_FLAG_VOWEL : LETTER_FLAG_CONSONANT;
  }
  iter.letter[1] = '\0';
  return iter.kind;
}

const char* letter_text() { return iter.letter; }
int letter_kind() { return iter.kind; }
int letter_flags() { return iter.flags; }

void letter_marks_reset(int stressed, int secondary) {
  iter.stressed = stressed;
  iter.secondary = secondary;
}

unsigned letter_marks() {
  // Each count is capped at 15 to fit its four bits: two '<' and one '>' give 0x12.
  unsigned s = iter.stressed > 15 ? 15u : static_cast<unsigned>(iter.stressed);
  unsigned t = iter.secondary > 15 ? 15u : static_cast<unsigned>(iter.secondary);
  return s | (t << 4);
}
