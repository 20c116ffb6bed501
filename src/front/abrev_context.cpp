// Context rules of the Russian abbreviations. The source is UTF-8 and is
// compiled recoded to CP1251 (see abrev.cmake).
#include "front/abrev_context.h"

#include <cstring>

namespace {

unsigned char byte(const char* s, int i) { return static_cast<unsigned char>(s[i]); }
bool is_upper(unsigned char c) { return (c >= 0xC0 && c <= 0xDF) || c == 0xA8 || (c >= 'A' && c <= 'Z'); }
bool is_lower(unsigned char c) { return (c >= 0xE0) || c == 0xB8 || (c >= 'a' && c <= 'z'); }
bool is_cyrillic(unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; }
unsigned char lower(unsigned char c) {
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 0x20);
  if (c == 0xA8) return 0xB8;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  return c;
}

bool all_figures(const char* w, int n) {
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// w[0, n) equals the word s, ignoring the case of w.
bool same_word(const char* w, int n, const char* s) {
  if (n != static_cast<int>(std::strlen(s))) return false;
  for (int i = 0; i < n; ++i)
    if (lower(byte(w, i)) != static_cast<unsigned char>(s[i])) return false;
  return true;
}

bool same_bytes(const char* w, int n, const char* s) {
  return n == static_cast<int>(std::strlen(s)) && std::memcmp(w, s, n) == 0;
}

int copy_out(const char* s, int n, char* out, int size) {
  if (n >= size) n = size - 1;
  if (n < 0) return -1;
  std::memcpy(out, s, n);
  out[n] = '\0';
  return n;
}

// Abbreviations whose letters are also a common word; a capitalised name
// seldom follows them, so a capital after them marks a sentence end.
constexpr const char* kAlsoWords[] = {"мед.", "рис.", "кит.", "след.", "мат.", "тир.", "стих."};

// The cases of "год" and "город" that a preposition before them asks for
// (of "год" after a preposition and a year).
struct PrepositionCase {
  const char* preposition;
  const char* year;
  const char* city;
};
constexpr PrepositionCase kCases[] = {
    {"в", "году", "городе"},   {"во", "году", "городе"},   {"о", "годе", "городе"},
    {"об", "годе", "городе"},  {"при", "годе", "городе"},  {"к", "году", "городу"},
    {"ко", "году", "городу"},  {"с", "года", "города"},    {"со", "года", "города"},
    {"до", "года", "города"},  {"от", "года", "города"},   {"из", "года", "города"},
    {"у", "года", "города"},   {"для", "года", "города"},  {"без", "года", "города"},
    {"после", "года", "города"}, {"около", "года", "города"},
};

// Words after which a year is in the genitive: the months in the forms a
// date or a time of year gives them (3 марта 2024 г., в марте 2024 г.), the
// seasons (зимой 2020 г.) and the parts of a year (в конце 1990 г.).
constexpr const char* kGenitiveYear[] = {
    "января",  "январе",  "февраля", "феврале", "марта",   "марте",   "апреля",   "апреле",
    "мая",     "мае",     "июня",    "июне",    "июля",    "июле",    "августа",  "августе",
    "сентября", "сентябре", "октября", "октябре", "ноября", "ноябре", "декабря",  "декабре",
    "зимой",   "весной",  "летом",   "осенью",  "начале",  "начала",  "конце",    "конца",
    "середине", "середины",
};

bool genitive_year_after(const char* w, int n) {
  for (const char* word : kGenitiveYear)
    if (same_word(w, n, word)) return true;
  return false;
}

// A date in figures with its year (12.05.1980, 1.5.80): its reading already
// ends with года.
bool figure_date(const char* w, int n) {
  int dots = 0, run = 0;
  for (int i = 0; i < n; ++i) {
    if (w[i] == '.') {
      if (run == 0 || run > 2) return false;
      ++dots;
      run = 0;
    } else if (w[i] >= '0' && w[i] <= '9') {
      ++run;
    } else {
      return false;
    }
  }
  return dots == 2 && (run == 2 || run == 4);
}

const PrepositionCase* case_after(const char* w, int n) {
  for (const PrepositionCase& c : kCases)
    if (same_word(w, n, c.preposition)) return &c;
  return nullptr;
}

int copy_word(const char* s, char* out, int size) { return copy_out(s, static_cast<int>(std::strlen(s)), out, size); }

// "X." and "y." of two one-letter parts: the table's "x.y." (first part
// lower-cased), or -1.
int pair_entry(const char* w, int n, const char* next, int next_n, const AbrevTable* table) {
  if (n != 2 || next_n != 2 || w[1] != '.' || next[1] != '.') return -1;
  if (!is_cyrillic(byte(w, 0)) || !is_cyrillic(byte(next, 0)) || !is_lower(byte(next, 0))) return -1;
  const char joined[4] = {static_cast<char>(lower(byte(w, 0))), '.', next[0], '.'};
  return abrev_search(joined, 4, table);
}

}  // namespace

void abrev_before_clear(AbrevBefore* b) { b->length[0] = b->length[1] = 0; }

void abrev_before_add(AbrevBefore* b, const char* w, int n) {
  std::memcpy(b->word[1], b->word[0], sizeof b->word[0]);
  b->length[1] = b->length[0];
  const int kept = n < ABREV_BEFORE ? n : ABREV_BEFORE;
  std::memcpy(b->word[0], w, kept);
  b->length[0] = n < ABREV_BEFORE ? n : ABREV_BEFORE;
}

int abrev_waits_for_next(const char* w, int n) {
  if (n == 2 && w[1] == '.' && is_cyrillic(byte(w, 0))) return 1;  // "т." "е.", "г."
  for (const char* word : kAlsoWords)
    if (same_bytes(w, n, word)) return 1;
  return 0;
}

int abrev_context_reading(const AbrevBefore* b, const char* w, int n, int next_kind, const char* next,
                          int next_n, const AbrevTable* table, char* out, int size, int* took_next) {
  *took_next = 0;
  if (next_kind == ABREV_NEXT_WORD) {
    const int entry = pair_entry(w, n, next, next_n, table);
    if (entry >= 0) {
      *took_next = 1;
      return abrev_expansion_text(abrev_expansion(table, entry), out, size);
    }
  }
  const bool after_figures = all_figures(b->word[0], b->length[0]);
  if (same_bytes(w, n, "г.")) {
    if (figure_date(b->word[0], b->length[0])) return 0;
    if (after_figures) {
      // A year of three or four figures after a preposition takes its case;
      // after a month, a season or a part of a year the genitive.
      if (b->length[0] < 3 || b->length[0] > 4) return -1;
      if (genitive_year_after(b->word[1], b->length[1])) return copy_word("года", out, size);
      const PrepositionCase* c = case_after(b->word[1], b->length[1]);
      if (c == nullptr) return -1;
      return copy_word(c->year, out, size);
    }
    if (next_kind != ABREV_NEXT_WORD || next_n == 0 || !is_upper(byte(next, 0)) || !is_cyrillic(byte(next, 0)))
      return -1;
    const PrepositionCase* c = case_after(b->word[0], b->length[0]);
    return copy_word(c != nullptr ? c->city : "город", out, size);
  }
  for (const char* word : kAlsoWords) {
    if (!same_bytes(w, n, word)) continue;
    // After a number it is a unit; before a word in lower case or a figure
    // the sentence goes on; otherwise it ends with the word itself.
    if (after_figures || next_kind == ABREV_NEXT_UNKNOWN) return -1;
    if (next_kind == ABREV_NEXT_WORD && next_n > 0 && (is_lower(byte(next, 0)) || all_figures(next, 1)))
      return -1;
    return copy_out(w, n, out, size);
  }
  return -1;
}
