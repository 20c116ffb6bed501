// Stress placement: the transfer table, the best reading of each word written
// into its string as the stem's spelling, its ё and its stress marks, and a
// stress for every phrase that has none.
#include "russian/kalinor_stress.h"

#include <cstring>

#include "russian/kalinor_data.h"
#include "russian/kalinor_forms.h"
#include "russian/kalinor_text.h"

namespace {

unsigned char u(char ch) { return static_cast<unsigned char>(ch); }

// CP866 Е е Ё ё.
const unsigned char kEUpper = 0x85, kELower = 0xA5, kYoUpper = 0xF0, kYoLower = 0xF1;

bool has_marks(const RusMarks& m) { return m.yo || m.stressed || m.secondary; }

// The word without its '<' and '>' marks.
void unmarked(const char* word, char* out, size_t size) {
  size_t n = 0;
  for (; *word && n + 1 < size; word++)
    if (*word != '<' && *word != '>') out[n++] = *word;
  out[n] = '\0';
}

// The first word of a transfer matches the word: the same first character
// (or the transfer's, in upper case), then the same text.
bool first_matches(const char* first, const char* word) {
  if (!first[0] || !word[0]) return false;
  if (first[0] != word[0] && rus_upper(first[0]) != word[0]) return false;
  return strcmp(first + 1, word + 1) == 0;
}

// A string of the transfer table, terminated within its field.
struct TransferText {
  char s[RUS_TRANSFER_WORD];
  explicit TransferText(const char* field) {
    size_t n = strnlen(field, RUS_TRANSFER_WORD - 1);
    memcpy(s, field, n);
    s[n] = '\0';
  }
};

void set_word(RusCan* c, int w, const char* field) {
  if (c->word[w]) strcpy(c->word[w], TransferText(field).s);
}

// Best reading of word w: the highest score, the first of equal ones; 0 none.
int best_reading(const RusWord& w) {
  int best = w.count ? 1 : 0;
  for (int i = 2; i <= w.count; i++)
    if (w.reading[i].score > w.reading[best].score) best = i;
  return best;
}

// The stressed stem of a reading: the spelling at its block and entry, or
// null (length in *n) when the table does not hold one.
const unsigned char* stressed_stem(const RusReading& r, int* n) {
  const RusData& d = rus_data;
  if (!d.stressed) return nullptr;
  if (static_cast<int64_t>(r.block + 1) * RUS_BLOCK > d.values->stressed_bytes) return nullptr;
  if (r.entry < 0 || 2 * r.entry + 1 >= RUS_BLOCK) return nullptr;
  const unsigned char* block = d.stressed + static_cast<size_t>(r.block) * RUS_BLOCK;
  int off = block[2 * r.entry] | block[2 * r.entry + 1] << 8;
  int at = off + 1;
  if (off >= RUS_BLOCK || at >= RUS_BLOCK || at + 1 + block[at] > RUS_BLOCK) return nullptr;
  *n = block[at];
  return block + at + 1;
}

// Writes reading r into word string s.
void write_reading(char* s, const RusReading& r) {
  int length = static_cast<int>(strlen(s));
  int n = 0;
  if (const unsigned char* stem = stressed_stem(r, &n))
    for (int i = 0; i < n && i < length; i++)
      if (stem[i] != kYoLower && stem[i] != kYoUpper) s[i] = static_cast<char>(stem[i]);
  if (r.yo >= 1 && r.yo <= length) {
    char& ch = s[r.yo - 1];
    if (u(ch) == kEUpper) ch = static_cast<char>(kYoUpper);
    else if (u(ch) == kELower) ch = static_cast<char>(kYoLower);
  }
  // Vowels counted from the end: the last one is number v.
  int number = kalinor_count_vowels(s, length);
  for (int i = length - 1; i >= 0 && number > 0; i--) {
    if (!kalinor_vowel(u(s[i]))) continue;
    if (number == r.secondary) rus_insert_char(s, RUS_WORD_SIZE, i + 1, '>');
    if (number == r.stressed) rus_insert_char(s, RUS_WORD_SIZE, i + 1, '<');
    number--;
  }
}

bool has_stress(const char* s) { return s && (strchr(s, '<') || strchr(s, '>')); }

// A stressed е after ь or a vowel but и and ы, at the end of the word or before
// the endings т, шь, те, тся, шься, is ё: бельё, её, моё, пьёт, поёшь,
// даётся (the readings often lose an ё of the ending); бытие keeps its е.
void yo_of_ending(char* s) {
  char* mark = strchr(s, '<');
  if (mark == nullptr || mark - s < 2) return;
  char* e = mark - 1;
  if (u(*e) != kELower) return;
  const unsigned char before = u(e[-1]);
  if (before != u('ь') && (!kalinor_vowel(before) || before == u('и') || before == u('ы'))) return;
  char rest[RUS_WORD_SIZE];
  unmarked(mark + 1, rest, sizeof rest);
  for (const char* ending : {"", "т", "шь", "те", "тся", "шься"})
    if (strcmp(rest, ending) == 0) {
      *e = static_cast<char>(kYoLower);
      return;
    }
}

// A word with ё left without a stress mark (its reading has none, as the
// invariable всё) is stressed on its ё: ё is never unstressed.
void stress_yo(char* s) {
  if (has_stress(s)) return;
  for (int i = 0; s[i]; i++)
    if (u(s[i]) == kYoLower || u(s[i]) == kYoUpper) {
      rus_insert_char(s, RUS_WORD_SIZE, i + 1, '<');
      return;
    }
}

// Inserts '>' after the last vowel of s; false when s has none.
bool mark_last_vowel(char* s) {
  for (int i = static_cast<int>(strlen(s)) - 1; i >= 0; i--)
    if (kalinor_vowel(u(s[i]))) {
      rus_insert_char(s, RUS_WORD_SIZE, i + 1, '>');
      return true;
    }
  return false;
}

// Units made of a metric prefix and a unit noun (миллилитров, килограммов,
// киловатт) are stressed where the unit noun is: the sources and the guess
// often stress the prefix. Stems with the vowel of the noun that carries
// the stress.
constexpr const char* kMetricPrefixes[] = {"милли", "санти", "деци", "кило", "мега", "гига", "тера", "микро", "нано"};
struct UnitStem {
  const char* stem;
  int vowel;
};
constexpr UnitStem kUnitStems[] = {{"литр", 1}, {"грамм", 1}, {"метр", 1},  {"ватт", 1},  {"байт", 1},   {"бит", 1},
                                    {"герц", 1}, {"вольт", 1}, {"ампер", 2}, {"джоул", 1}, {"калори", 2}};

// The case endings a unit noun takes (not миллиметровка).
constexpr const char* kUnitEndings[] = {"",   "а",  "у",  "ом", "е",  "ы",  "ов", "ам", "ами", "ах",
                                        "я",  "и",  "ю",  "ей", "й",  "ь",  "ям", "ями", "ях", "ем"};

bool unit_ending(const char* e) {
  for (const char* ending : kUnitEndings)
    if (strcmp(e, ending) == 0) return true;
  return false;
}

void stress_metric_unit(char* s) {
  char word[RUS_WORD_SIZE];
  unmarked(s, word, sizeof word);
  rus_lower_word(word);
  for (const char* prefix : kMetricPrefixes) {
    const size_t p = strlen(prefix);
    if (strncmp(word, prefix, p) != 0) continue;
    for (const UnitStem& unit : kUnitStems) {
      if (strncmp(word + p, unit.stem, strlen(unit.stem)) != 0 || !unit_ending(word + p + strlen(unit.stem))) continue;
      const int target = kalinor_count_vowels(prefix, static_cast<int>(p)) + unit.vowel;
      unmarked(s, word, sizeof word);
      int vowel = 0;
      for (int i = 0; word[i]; i++)
        if (kalinor_vowel(u(word[i])) && ++vowel == target) {
          rus_insert_char(word, RUS_WORD_SIZE, i + 1, '<');
          break;
        }
      strcpy(s, word);
      return;
    }
  }
}

}  // namespace

int kalinor_transfers(RusCan* c) {
  const RusData& d = rus_data;
  int w = c->current;
  if (!d.transfers1 || !d.transfers2 || w < 1 || w > c->count || !c->word[w]) return 0;
  const int records = d.values->transfers;
  char word[RUS_WORD_SIZE];
  unmarked(c->word[w], word, sizeof word);
  int first = -1;
  for (int i = 0; i < records && first < 0; i++)
    if (first_matches(TransferText(d.transfers1[i].word).s, word)) first = i;
  if (first < 0) return 0;
  if (w < c->count && c->words[w].separator[0] == ' ' && !has_marks(c->marks[w + 1]) && c->word[w + 1]) {
    char next[RUS_WORD_SIZE];
    unmarked(c->word[w + 1], next, sizeof next);
    for (int i = first; i < records && first_matches(TransferText(d.transfers1[i].word).s, word); i++) {
      TransferText second(d.transfers2[i].word);
      if (second.s[0] && strcmp(second.s, next) == 0) {
        set_word(c, w, d.transfers1[i].replacement);
        set_word(c, w + 1, d.transfers2[i].replacement);
        c->current = w + 1;
        return 1;
      }
    }
  }
  if (d.transfers2[first].word[0]) return 0;
  set_word(c, w, d.transfers1[first].replacement);
  return 1;
}

void kalinor_stress(RusCan* c) {
  for (c->current = 1; c->current <= c->count; c->current++) {
    int w = c->current;
    char* s = c->word[w];
    if (!s || (s[0] >= '0' && s[0] <= '9')) continue;
    if (!has_marks(c->marks[w]) && kalinor_transfers(c)) continue;
    int best = best_reading(c->words[w]);
    if (best) write_reading(s, c->words[w].reading[best]);
    stress_metric_unit(s);
    yo_of_ending(s);
    stress_yo(s);
  }
}

void kalinor_phrase_stress(RusCan* c) {
  int start = 1;
  while (start <= c->count) {
    int end = start;
    while (end < c->count && (!c->phrase_end[end][0] || strcmp(c->phrase_end[end], "(/)") == 0)) end++;
    bool stressed = false;
    for (int w = start; w <= end && !stressed; w++) stressed = has_stress(c->word[w]);
    if (!stressed) {
      bool done = false;
      for (int w = end; w >= start && !done; w--) done = c->word[w] && mark_last_vowel(c->word[w]);
      if (!done && c->word[end]) {
        char* s = c->word[end];
        rus_insert_char(s, RUS_WORD_SIZE, static_cast<int>(strlen(s)), '>');
      }
    }
    start = end + 1;
  }
}
