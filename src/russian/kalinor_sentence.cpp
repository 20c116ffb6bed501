// The sentence pipeline: the sentence text cut into words with their marks,
// hyphen compounds and lone dashes, the typed stress and yo marks, the
// analysis of every word, the later stages in their order, and the letter
// tables. This source is compiled in CP866: its letter literals are CP866.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/message.h"
#include "russian/kalinor.h"
#include "russian/kalinor_choice.h"
#include "russian/kalinor_intonation.h"
#include "russian/kalinor_lookup.h"
#include "russian/kalinor_numerals.h"
#include "russian/kalinor_output.h"
#include "russian/kalinor_phrasing.h"
#include "russian/kalinor_stress.h"
#include "russian/kalinor_text.h"

namespace {

const char kTooLong[] = "Error: Too long Sentence!\n %d words is maximum!\n";
const char kNoMemory[] = "Error: Memory Overfload [%s]\n";
constexpr char kBreak = '\x1F';  // a hyphen that ended a piece of text

// Characters of a word in the sentence text.
bool word_char(char ch) { return rus_is_word_char(ch) || ch == '-' || ch == kBreak; }

bool is_figure(char ch) { return ch >= '0' && ch <= '9'; }

// Copies at most RUS_WORD_CHARS characters of src into word string i.
void set_word(RusCan* c, int i, const char* src, size_t n) {
  if (n > RUS_WORD_CHARS) n = RUS_WORD_CHARS;
  memmove(c->word[i], src, n);
  c->word[i][n] = '\0';
}

void set_separator(RusWord* w, const char* s, size_t max) {
  size_t n = strlen(s);
  if (n > max) n = max;
  memcpy(w->separator, s, n);
  w->separator[n] = '\0';
}

// Steps 2-5: the words, their separators and kept-item counts.
void split_words(RusCan* c) {
  const char* s = c->text;
  int total = 0;
  for (int i = 0; s[i] != '\0';) {  // step 2: count the words
    if (word_char(s[i]) || s[i] == '&') {
      total++;
      while (s[i] != '\0' && (word_char(s[i]) || s[i] == '&')) i++;
    } else {
      i++;
    }
  }
  if (total > RUS_WORDS) c->overflow = 1;
  for (int i = 0; i <= RUS_WORDS; i++) {  // step 3
    c->words[i] = RusWord{};
    c->marks[i] = RusMarks{};
    if (c->word[i] != nullptr) c->word[i][0] = '\0';
  }
  int pos = 0;
  for (; s[pos] != '\0' && !word_char(s[pos]); pos++)
    if (s[pos] == '&') c->words[0].kept++;
  int n = 0;
  bool in_separator = true;
  size_t wlen = 0, slen = 0;
  for (; s[pos] != '\0'; pos++) {
    char ch = s[pos];
    if (word_char(ch)) {
      if (in_separator) {
        if (n == RUS_WORDS) break;
        n++;
        in_separator = false;
        wlen = slen = 0;
      }
      if (wlen < RUS_WORD_CHARS) {
        c->word[n][wlen++] = ch;
        c->word[n][wlen] = '\0';
      }
    } else if (ch == '&') {
      c->words[n].kept++;
    } else {
      in_separator = true;
      if (slen < RUS_SEPARATOR_SIZE - 4) {
        c->words[n].separator[slen++] = ch;
        c->words[n].separator[slen] = '\0';
      }
    }
  }
  c->count = n;
  if (n > 0) set_separator(&c->words[n], c->punct, 5);  // step 5
}

// Whether the dictionary knows form as a word (readings are redone later).
bool known(RusCan* c, int i, const char* form) {
  c->current = i;
  return kalinor_lookup(c, form) != 0;
}

// Step 6: a word broken at a line end becomes the joined form when known.
void join_breaks(RusCan* c) {
  for (int i = c->count; i >= 1; i--) {
    if (strchr(c->word[i], kBreak) == nullptr) continue;
    char form[RUS_WORD_SIZE];
    size_t k = 0;
    for (const char* p = c->word[i]; *p; p++)
      if (*p != kBreak) form[k++] = *p;
    form[k] = '\0';
    if (known(c, i, form)) set_word(c, i, form, k);
  }
}

// Step 7: compounds the dictionary does not know whole become two words.
void split_compounds(RusCan* c) {
  for (int i = c->count; i >= 1; i--) {
    char* w = c->word[i];
    char* dash = strchr(w, '-');
    if (dash == nullptr || strpbrk(w, "<>") != nullptr) continue;
    if (known(c, i, w)) continue;
    char left[RUS_WORD_SIZE], right[RUS_WORD_SIZE];
    size_t ln = static_cast<size_t>(dash - w);
    memcpy(left, w, ln);
    left[ln] = '\0';
    snprintf(right, sizeof right, "%s", dash + 1);
    if (left[0] == '\0' || right[0] == '\0') continue;
    bool split = is_figure(left[0]) || is_figure(right[0]) || (known(c, i, left) && known(c, i, right));
    if (!split) continue;
    if (c->count + 1 > RUS_WORDS) {
      c->overflow = 1;
      continue;
    }
    char* spare = c->word[c->count + 1];
    for (int k = c->count; k > i; k--) {
      c->word[k + 1] = c->word[k];
      c->words[k + 1] = c->words[k];
    }
    c->word[i + 1] = spare;
    c->count++;
    RusWord& l = c->words[i];
    RusWord& r = c->words[i + 1];
    r = RusWord{};
    set_separator(&r, l.separator, sizeof r.separator - 1);
    r.kept = l.kept;  // what followed the compound follows its right part
    l.kept = 0;
    set_separator(&l, "-", 1);
    set_word(c, i, left, ln);
    set_word(c, i + 1, right, strlen(right));
  }
}

// Step 8: a lone "-" is removed; the word before it gets " - ", or ":" when
// a colon stood before the dash.
void remove_dashes(RusCan* c) {
  for (int i = c->count; i >= 1; i--) {
    if (strcmp(c->word[i], "-") != 0) continue;
    RusWord dash = c->words[i];
    c->words[i - 1].kept += dash.kept;  // its kept items follow the word before
    char* spare = c->word[i];
    for (int k = i; k < c->count; k++) {
      c->word[k] = c->word[k + 1];
      c->words[k] = c->words[k + 1];
    }
    c->word[c->count] = spare;
    spare[0] = '\0';
    c->words[c->count] = RusWord{};
    bool last = i == c->count;
    c->count--;
    // A colon before the dash stays: it is the stronger mark (": - " before
    // direct speech).
    if (i > 1) {
      const char* mark = std::strchr(c->words[i - 1].separator, ':') != nullptr ? ":" : " - ";
      set_separator(&c->words[i - 1], last ? dash.separator : mark, sizeof dash.separator - 1);
    }
  }
}

// Step 9: the marks typed in each word, then the word without them.
void take_marks(RusCan* c) {
  for (int i = 1; i <= c->count; i++) {
    RusMarks& m = c->marks[i];
    m = RusMarks{};
    char* w = c->word[i];
    int vowels = 0, pos = 0;
    bool any = false;
    for (const char* p = w; *p; p++) {
      if (*p == '<') {
        m.stressed = static_cast<uint8_t>(vowels);
        any = true;
        continue;
      }
      if (*p == '>') {
        m.secondary = static_cast<uint8_t>(vowels);
        any = true;
        continue;
      }
      if (*p == 'ё' || *p == 'Ё') {
        m.yo = static_cast<uint8_t>(pos + 1);
        any = true;
      }
      if (rus_is_vowel(*p)) vowels++;
      pos++;
    }
    if (any) rus_lower_word(w);
    size_t k = 0;
    for (const char* p = w; *p; p++) {
      if (*p == '<' || *p == '>') continue;
      w[k++] = *p == 'ё' ? 'е' : (*p == 'Ё' ? 'Е' : *p);
    }
    w[k] = '\0';
  }
}

bool has_marks(const RusMarks& m) { return m.yo != 0 || m.stressed != 0 || m.secondary != 0; }

// Step 11: the typed marks back into a word that got no reading.
void restore_marks(RusCan* c, int i) {
  const RusMarks& m = c->marks[i];
  char* w = c->word[i];
  size_t len = strlen(w);
  if (m.yo != 0 && m.yo <= len && (w[m.yo - 1] == 'е' || w[m.yo - 1] == 'Е')) w[m.yo - 1] = 'ё';
  char out[RUS_WORD_SIZE];
  size_t k = 0;
  int vowel = 0;
  for (const char* p = w; *p && k < sizeof out - 3; p++) {
    out[k++] = *p;
    if (!rus_is_vowel(*p)) continue;
    vowel++;
    bool yo = *p == 'ё' || *p == 'Ё';
    if (vowel == m.stressed || (yo && (m.stressed == 0 || m.stressed == vowel))) out[k++] = '<';
    if (vowel == m.secondary) out[k++] = '>';
  }
  out[k] = '\0';
  memcpy(w, out, k + 1);
}

// Step 10: readings for every word, else spelled capitals, else its marks,
// else the unknown-word stress.
void analyse(RusCan* c) {
  for (int i = 1; i <= c->count; i++) {
    c->current = i;
    int found = kalinor_lookup(c, c->word[i]);
    if (!found) {
      if (kalinor_spell_capitals(c, i)) continue;
      if (!has_marks(c->marks[i])) kalinor_unknown_word(c, i);
    }
  }
  for (int i = 1; i <= c->count; i++)
    if (c->words[i].count == 0 && has_marks(c->marks[i])) restore_marks(c, i);
}

// Names of the capitals А..Я for spelling.
const char* const kLetterNames[32] = {
    "а>", "бэ>", "вэ>", "гэ>", "дэ>", "е>", "же>", "зэ>", "и>", "", "ка>", "э>ль", "э>м", "э>н", "о>", "пэ>",
    "э>р", "э>с", "тэ>", "у>", "э>ф", "ха>", "це>", "че>", "ша>", "ща>", "ъ", "ы>", "ь", "э>", "ю>", "я>",
};

int capital_index(char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  return u >= 0x80 && u <= 0x9F ? u - 0x80 : -1;
}

}  // namespace

int kalinor_spell_capitals(RusCan* c, int index) {
  const char* w = c->word[index];
  if (w[0] == '\0') return 0;
  for (const char* p = w; *p; p++)
    if (capital_index(*p) < 0) return 0;
  char out[256] = "";
  size_t n = strlen(w), k = 0;
  for (size_t i = 0; i < n; i++) {
    const char* name = kLetterNames[capital_index(w[i])];
    size_t len = strlen(name);
    if (k + len + 2 > RUS_WORD_CHARS + 1) return 0;  // the spelled form must fit a word
    if (i == n - 1) out[k++] = '-';
    memcpy(out + k, name, len);
    k += len;
  }
  out[k] = '\0';
  int last = -1;
  for (size_t i = 0; i < k; i++)
    if (rus_is_vowel(out[i])) last = static_cast<int>(i);
  if (last >= 0) {
    if (out[last + 1] != '\0') {
      out[last + 1] = '<';
    } else if (k < RUS_WORD_CHARS) {
      out[k++] = '<';
      out[k] = '\0';
    }
  }
  if (k > RUS_WORD_CHARS) return 0;
  memcpy(c->word[index], out, k + 1);
  c->words[index].count = 0;
  return 1;
}

void kalinor_normalise_readings(RusCan* c) {
  for (int i = 1; i <= c->count; i++) {
    RusWord& w = c->words[i];
    for (int r = 1; r <= w.count && r <= RUS_READINGS; r++) {
      RusReading& rd = w.reading[r];
      int t = rd.type;
      switch (rd.cls) {
        case 0: t += 81; break;
        case 2: t += 8; break;
        case 3: t += 19; break;
        case 4: t += 45; break;
        case 5: t += 49; break;
        case 6: t += 59; break;
        case 7:
          if (t >= 1 && t <= 26) t += 19;
          else if (t >= 27 && t <= 52) t -= 7;
          else if (t >= 53 && t <= 78) t -= 33;
          else if (t >= 79 && t <= 108) t -= 59;
          else if (t >= 109 && t <= 112) t -= 63;
          else if (t == 113) t = 73;
          break;
        default: break;
      }
      rd.type = static_cast<uint8_t>(t);
      rd.score = 0;
    }
    char* s = w.separator;
    if (strcmp(s, " - ") == 0) strcpy(s, "_");
    size_t k = 0;
    for (const char* p = s; *p; p++)
      if (*p != ' ' && *p != '"') s[k++] = *p;
    s[k] = '\0';
    if (k == 0) strcpy(s, " ");
  }
  size_t k = 0;
  for (const char* p = c->punct; *p; p++)
    if (strchr(".;?!", *p)) c->punct[k++] = *p;
  c->punct[k] = '\0';
}

void kalinor_letters_free(RusCan* c) {
  if (c->abz != nullptr) {
    for (int i = 0; i < c->abz_count; i++) free(c->abz[i].W);
    free(c->abz);
  }
  c->abz = nullptr;
  c->abz_count = 0;
}

namespace {

bool letter_kept(char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  if ((u >= 0xA0 && u <= 0xAF) || (u >= 0xE0 && u <= 0xEF) || ch == 'ё') return true;  // а..п, р..я, ё
  if (u >= 0x80 && u <= 0x9F) return ch != 'Ъ';                                     // А..Я but Ъ
  return ch == 'Ё' || ch == '<' || ch == '>';
}

bool in_set(const char* set, char ch) { return ch != '\0' && strchr(set, ch) != nullptr; }

// Fills the letter records of word i from its filtered text.
void letters_word(RusCan* c, int i, const char* filtered) {
  Abz& a = c->abz[i];
  int n = 0;
  letter_start(filtered);
  for (;;) {
    letter_marks_reset(0, 0);
    int kind = letter_next();
    if (kind == LETTER_END) break;
    int flags = letter_flags();
    RusLetter& l = a.W[n];
    char orig = letter_text()[0];
    l.letter = orig;
    l.kind = static_cast<uint8_t>(kind);
    l.word = i;
    l.index = n;
    if (flags & LETTER_FLAG_VOWEL) l.cls |= 1;
    if (flags & LETTER_FLAG_CONSONANT) l.cls |= 2;
    if (in_set("ЧЩЙ", orig)) l.cls |= 8;
    if (in_set("БДГВЖЗЙ", orig)) l.cls |= 0x10;
    if (in_set("ПТКСФШЧЩХЦ", orig)) l.cls |= 0x20;
    if (in_set("НМРЛ", orig)) l.cls |= 0x40;
    if (flags & LETTER_FLAG_MARK) {
      unsigned m = letter_marks();
      a.marks |= m;
      if (m & 0x0F) l.cls |= 4;
      if (m & 0xF0) l.stress |= 1;
    }
    if (kind == LETTER_SOFT && n > 0) a.W[n - 1].cls |= 8;
    n++;
  }
  a.count = static_cast<uint8_t>(n);
  for (int k = n - 1; k >= 0; k--) {
    if (a.W[k].kind != LETTER_SOFT) {
      a.W[k].cls |= 0x80;
      break;
    }
  }
  int stressed = -1, vowel = 0;
  for (int k = 0; k < n; k++) {
    if (!(a.W[k].cls & 1)) continue;
    if ((a.W[k].cls & 4) || (a.W[k].stress & 1)) stressed = vowel;
    vowel++;
  }
  vowel = 0;
  for (int k = 0; k < n; k++) {
    if (!(a.W[k].cls & 1)) continue;
    a.W[k].distance = static_cast<int8_t>(stressed >= 0 ? vowel - stressed : 0);
    vowel++;
  }
}

}  // namespace

void kalinor_letters(RusCan* c) {
  kalinor_letters_free(c);
  c->abz = static_cast<Abz*>(calloc(static_cast<size_t>(c->count) + 1, sizeof(Abz)));
  if (c->abz == nullptr) {
    SycMessage(MSG_ATTENTION, kNoMemory, "RusCan->Abz");
    return;
  }
  c->abz_count = c->count + 1;
  for (int i = 1; i <= c->count; i++) {
    char filtered[RUS_WORD_SIZE];
    size_t k = 0, letters = 0;
    for (const char* p = c->word[i]; *p && k < sizeof filtered - 1; p++) {
      if (!letter_kept(*p)) continue;
      filtered[k++] = *p;
      if (*p != '<' && *p != '>') letters++;
    }
    filtered[k] = '\0';
    c->abz[i].W = static_cast<RusLetter*>(calloc(letters + 1, sizeof(RusLetter)));
    if (c->abz[i].W == nullptr) {
      SycMessage(MSG_ATTENTION, kNoMemory, "RusCan->Abz.Par.W");
      continue;
    }
    letters_word(c, i, filtered);
  }
}

namespace {

// The stages that decide the words of the sentence in c->text, to the
// numerals; c->overflow tells whether they passed the word table.
void decide_words(RusCan* c) {
  c->overflow = 0;
  split_words(c);
  join_breaks(c);
  split_compounds(c);
  remove_dashes(c);
  take_marks(c);
  kalinor_units(c);
  analyse(c);
  kalinor_normalise_readings(c);
  kalinor_choose_readings(c);
  for (int i = 0; i <= c->count; i++) c->junction[i] = ' ';
  kalinor_numerals(c);
}

// The stages after the words are decided, to the output of the sentence.
void speak_words(RusCan* c) {
  kalinor_junctions(c);
  kalinor_phrase_accents(c);
  kalinor_phrase_stress(c);
  if (kalinor_observer != nullptr) kalinor_observer(c, kalinor_observer_user);
  kalinor_letters(c);
  kalinor_intonation(c);
  kalinor_markers(c);
  kalinor_speak_words(c);
}

// Where each word of a sentence text ends, as split_words reads the words:
// the offset past its last word character and the '&' marks right after it.
std::vector<size_t> word_ends(const std::string& s) {
  std::vector<size_t> ends;
  size_t i = 0;
  while (i < s.size() && !word_char(s[i])) i++;
  while (i < s.size()) {
    while (i < s.size() && (word_char(s[i]) || s[i] == '&')) i++;
    ends.push_back(i);
    while (i < s.size() && !word_char(s[i])) i++;
  }
  return ends;
}

// Sets the sentence text and final punctuation.
void set_text(RusCan* c, const std::string& text, const char* punct) {
  size_t n = text.size() < RUS_SENTENCE_SIZE - 1 ? text.size() : RUS_SENTENCE_SIZE - 1;
  memcpy(c->text, text.data(), n);
  c->text[n] = '\0';
  c->length = static_cast<int>(n);
  snprintf(c->punct, sizeof c->punct, "%s", punct);
}

// Whether the first n words of text fit the word table once decided.
bool fits(RusCan* c, const std::string& text, const std::vector<size_t>& ends, int n) {
  set_text(c, text.substr(0, ends[n - 1]), ";");
  decide_words(c);
  return !c->overflow;
}

// The best break after at most n words of text: the last one in the later
// half of those words after punctuation, else the last there between words
// where the first does not lean on the next and neither is a number (a
// number's reading follows the word after it), else the one after word n.
int best_break(RusCan* c, const std::string& text, const std::vector<size_t>& ends, int n) {
  set_text(c, text.substr(0, ends[n - 1]), ".");
  split_words(c);  // the table holds the first n words as written
  const int from = n / 2 + 1;
  auto next = [&](int j) {  // the offset of the word after word j
    size_t k = ends[j - 1];
    while (k < text.size() && !word_char(text[k])) k++;
    return k;
  };
  for (int j = n; j >= from; j--) {
    const std::string gap = text.substr(ends[j - 1], next(j) - ends[j - 1]);
    if (strcmp(c->word[j], "-") == 0 || gap.find_first_not_of(" &") != std::string::npos) return j;
  }
  for (int j = n; j >= from; j--)
    if (!kalinor_leans_on_next(c, j) && !is_figure(c->word[j][0]) && !is_figure(text[next(j)])) return j;
  return n;
}

// Speaks the sentence part set as the text, its words decided already when
// decided. The kept items whose marks are in the text after it (the last
// `later` of the queue) stay queued; a clear served meanwhile puts them out
// with the others.
void speak_part(RusCan* c, int later, bool decided) {
  const int end = c->kept_count;
  if (c->kept_items == nullptr || later < 0) later = 0;
  if (later > end - c->next_kept) later = end - c->next_kept;
  c->kept_count = end - later;
  if (!decided) decide_words(c);
  if (c->overflow) SycMessage(MSG_ATTENTION, kTooLong, RUS_WORDS);  // one word's reading passes the table
  speak_words(c);  // puts the part's kept items and empties the queue
  if (later == 0) return;
  memmove(c->kept_items, c->kept_items + end - later, static_cast<size_t>(later) * sizeof(SycItem));
  c->kept_count = later;
  c->next_kept = 0;
  if (c->cleared) {
    c->cleared = 0;
    kalinor_flush_kept(0, c, 1);
    c->cleared = 1;
  }
}

// Speaks the sentence set as the text; when its words pass the word table,
// each time the most words that fit, to their best break, as a part ended
// with ";", until the rest fits and is spoken with the sentence's own final
// punctuation. The last `later` kept items stay for the text after it.
void speak_sentence(RusCan* c, int later) {
  decide_words(c);
  if (!c->overflow) {
    speak_part(c, later, true);
    return;
  }
  std::string rest(c->text);
  const std::string punct(c->punct);
  while (!c->cleared) {
    const std::vector<size_t> ends = word_ends(rest);
    const int total = static_cast<int>(ends.size());
    if (total == 0) break;
    set_text(c, rest, punct.c_str());
    decide_words(c);
    if (!c->overflow || total == 1) {
      speak_part(c, later, true);
      break;
    }
    int lo = 1, hi = total - 1;  // the most words that fit, from one
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (fits(c, rest, ends, mid)) lo = mid;
      else hi = mid - 1;
    }
    const size_t cut = ends[best_break(c, rest, ends, lo) - 1];
    set_text(c, rest.substr(0, cut), ";");
    rest.erase(0, cut);
    speak_part(c, later + static_cast<int>(std::count(rest.begin(), rest.end(), '&')), false);
  }
}

}  // namespace

void kalinor_sentence(RusCan* c) {
  c->text[c->length < RUS_SENTENCE_SIZE ? c->length : RUS_SENTENCE_SIZE - 1] = '\0';
  speak_sentence(c, 0);
  kalinor_flush_kept(0, c, 1);  // every kept item of the sentence goes out
  c->length = 0;
}

int kalinor_sentence_to_break(RusCan* c, int last_whole) {
  c->text[c->length < RUS_SENTENCE_SIZE ? c->length : RUS_SENTENCE_SIZE - 1] = '\0';
  const std::string text(c->text);
  const std::vector<size_t> ends = word_ends(text);
  const int n = static_cast<int>(ends.size()) - (last_whole ? 0 : 1);
  const size_t cut = n >= 1 ? ends[best_break(c, text, ends, n) - 1] : text.size();
  const std::string rest = text.substr(cut);
  set_text(c, text.substr(0, cut), ";");
  speak_sentence(c, static_cast<int>(std::count(rest.begin(), rest.end(), '&')));
  if (c->cleared) {  // a clear served by the sentence's puts takes the rest too
    c->length = 0;
    c->text[0] = '\0';
    return 0;
  }
  set_text(c, rest, "");
  return static_cast<int>(word_ends(rest).size());
}
