// Intonation. Each phrase end gets an intonation type from the sentence's
// final punctuation or its own separator; each phrase then takes the row of
// its type in "physical.int" and gives its stressed vowels a length and an
// energy and every vowel one or three tones on a line from a start to an
// end level. The values travel as markers in a working copy of each word
// and are read back into the letter records. This file is compiled in
// CP866.
#include "russian/kalinor_intonation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "russian/kalinor_data.h"
#include "russian/kalinor_lists.h"
#include "russian/kalinor_forms.h"
#include "russian/kalinor_phrasing.h"

namespace {

const char* const kQuestionWords[] = {
    " Кто кто Кого кого Кому кому Кем кем Ком ком Што што Чего чего Чему чему Чем чем Чём чём Сколько сколько Сколь "
    "сколь Какой какой Какого какого Какому какому Каким каким Каком каком Какая какая Какую какую Какою какою Какое "
    "какое ",
    " Какие какие Каких каких Какими какими Который который Которого которого Которому которому которым Которым "
    "котором Котором Которая которая Которой которой Которую которую Которое которое Которые которые Которых которых "
    "Которыми которыми ",
    " Каков каков Какова какова Каково каково Каковы каковы Как как Зачем зачем Почему почему Где где Когда когда "
    "Неужели неужели ",
};

// Intonation types.
enum : uint8_t {
  kDeclarative = 1, kEmphatic = 2, kWordQuestion = 3, kExclamation = 4, kWordExclamation = 5, kUnfinished = 6,
  kVerbQuestion = 7, kQuestion = 8, kCommaDash = 9, kColon = 10, kLastDash = 11, kComma = 12, kBlank = 13,
};

bool question_word(const char* word) {
  std::string b = kalinor_bare(word);
  for (const char* list : kQuestionWords)
    if (kalinor_in_list(list, b)) return true;
  return false;
}

bool has_reading(const RusWord& w, int lo, int hi, bool by_class) {
  for (int r = 1; r <= w.count && r <= RUS_READINGS; r++) {
    int v = by_class ? w.reading[r].cls : w.reading[r].type;
    if (v >= lo && v <= hi) return true;
  }
  return false;
}

// True when the first word without a reading of class 8 is a question word
// and not the last word.
bool starts_with_question_word(const RusCan* c) {
  for (int w = 1; w <= c->count; w++) {
    if (has_reading(c->words[w], 8, 8, true)) continue;
    return w < c->count && question_word(c->word[w]);
  }
  return false;
}

uint8_t sentence_type(const RusCan* c) {
  const char* p = c->punct;
  if (!std::strcmp(p, ".") || !std::strcmp(p, ";"))
    return std::strstr(c->word[c->count], "<<<") ? kEmphatic : kDeclarative;
  if (std::strchr(p, '?')) {
    if (starts_with_question_word(c)) return kWordQuestion;
    for (int w = 1; w <= c->count; w++)
      if (has_reading(c->words[w], 61, 72, false)) return kVerbQuestion;
    return kQuestion;
  }
  if (!std::strcmp(p, "...")) return kUnfinished;
  return starts_with_question_word(c) ? kWordExclamation : kExclamation;
}

// The first separator after word w (before the last word) that is not a
// blank, or null.
const char* next_separator(const RusCan* c, int w) {
  for (int k = w + 1; k < c->count; k++)
    if (std::strcmp(c->words[k].separator, " ")) return c->words[k].separator;
  return nullptr;
}

// Type of an inner phrase end by its separator; a separator of no other
// kind (such as "),", or the "-" of a split compound) is an inner break.
uint8_t inner_type(const RusCan* c, int w) {
  const char* s = c->words[w].separator;
  if (!std::strcmp(s, ":") || !std::strcmp(s, ")")) return kColon;
  if (!std::strcmp(s, ",") || !std::strcmp(s, "(")) return kComma;
  if (!std::strcmp(s, " ")) return kBlank;
  if (!std::strcmp(s, "_")) {
    for (int k = w - 1; k >= 1; k--) {
      if (!std::strcmp(c->words[k].separator, " ")) continue;
      if (!std::strcmp(c->words[k].separator, "_")) return kColon;
      break;
    }
    const char* next = next_separator(c, w);
    return next && !std::strcmp(next, "_") ? kComma : kLastDash;
  }
  if (!std::strcmp(s, ",_")) {
    const char* next = next_separator(c, w);
    return next && !std::strcmp(next, ",_") ? kLastDash : kCommaDash;
  }
  return kComma;
}

int8_t s8(double v) { return static_cast<int8_t>(static_cast<int>(std::trunc(v))); }

// The first phrase of a sentence of several phrases starts higher: its tones
// are raised by this much (percent of the base pitch) at its first vowel,
// falling evenly to nothing at its last.
constexpr int kFirstPhraseRaise = 20;

// A mark run right after position i of s: its '<' and '>' counts.
size_t mark_run(const char* s, size_t i, int* lt, int* gt) {
  *lt = *gt = 0;
  size_t j = i;
  for (; s[j] == '<' || s[j] == '>'; j++) (s[j] == '<' ? *lt : *gt)++;
  return j - i;
}

void add_marker(std::string& text, char kind, int value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "[%c%d]", kind, value);
  text += buf;
}

// Values of the phrase of words s..e.
void mark_phrase(RusCan* c, int s, int e) {
  bool main = false;
  for (int w = s; w <= e; w++) main = main || std::strchr(c->word[w], '<');
  if (!main)
    for (int w = s; w <= e; w++)
      if (std::strchr(c->word[w], '>')) {
        kalinor_raise_stress(c, w, "<<");
        break;
      }
  int n = 0, k = 0;
  for (int w = s; w <= e; w++) {
    if (std::strpbrk(c->word[w], "<>")) n++;
    for (const char* p = c->word[w]; *p; p++) k += kalinor_vowel(static_cast<unsigned char>(*p));
  }
  int type = c->intonation[e];
  static const int8_t zero[RUS_PHYS_VALUES] = {};
  const int8_t* r = type >= 1 && type < RUS_PHYS_ROWS ? rus_data.physical[type].c : zero;
  bool many = n > static_cast<int>(kalinor_param(24));
  int q = many ? r[16] : r[15];
  int start = s8(std::trunc(-kalinor_param(33) / 2) + q);
  const int raise = s == 1 && e < c->count ? kFirstPhraseRaise : 0;
  const int8_t* len = many ? r + 5 : r + 0;
  int u = 0, m = 0, d = 0;
  bool first_secondary = true, first_main = true;
  for (int w = s; w <= e; w++) {
    const char* p = c->word[w];
    const char* decider = std::strchr(p, '<');
    if (!decider) decider = std::strchr(p, '>');
    if (decider) u++;
    std::string text;
    for (size_t i = 0; p[i];) {
      unsigned char ch = static_cast<unsigned char>(p[i]);
      text += p[i++];
      int lt, gt;
      size_t run = mark_run(p, i, &lt, &gt);
      bool decides = run && p + i == decider;
      text.append(p + i, run);
      i += run;
      if (decides) {
        int length = (lt == 0 ? len[0] : lt == 1 ? len[1] : len[3]) + (u == n ? len[4] : 0);
        int base = lt == 0 ? r[10] : lt == 1 ? r[11] : lt == 2 ? r[12] : r[13];
        int energy = n >= 2 ? static_cast<int>(std::trunc(base * (100 - (100.0 - r[14]) * (u - 1) / (n - 1)) * 0.01 + 0.5))
                            : base;
        add_marker(text, 'l', length);
        add_marker(text, 'e', energy);
      }
      if (!kalinor_vowel(ch)) continue;
      double line = k > 1 ? start + (r[17] - start) * static_cast<double>(m) / (k - 1) : start;
      int level = s8(line);
      int tones[3], count = 3;
      if (lt >= 2) {
        for (int j = 0; j < 3; j++) tones[j] = s8(r[24 + 7 * j] + line);
      } else if (lt == 1) {
        int col = first_main ? 19 : 21;
        for (int j = 0; j < 3; j++) tones[j] = s8(r[col + 7 * j] + line);
        first_main = false;
      } else if (gt) {
        if (first_secondary) {
          for (int j = 0; j < 3; j++) tones[j] = s8(q + r[18 + 7 * j]);
        } else {
          for (int j = 0; j < 3; j++) tones[j] = s8(r[20 + 7 * j] + line);
        }
      } else {
        tones[0] = s8(level + d);
        count = 1;
      }
      // The unstressed vowels after a stressed one go on at its last tone.
      if (count == 3 && !(gt && !lt && first_secondary)) d = tones[2] - level;
      if (raise) {
        int off = k > 1 ? raise - raise * m / (k - 1) : raise;
        for (int j = 0; j < count; j++) tones[j] = s8(tones[j] + off);
      }
      if (gt && !lt) first_secondary = false;
      for (int j = 0; j < count; j++) add_marker(text, 't', tones[j]);
      m++;
    }
    kalinor_letter_marks(c, w, text.c_str());
  }
}

// Letters that have a letter record (those the letter tables are built from).
bool record_letter(unsigned char ch) {
  return (ch >= 0xA0 && ch <= 0xAF) || (ch >= 0xE0 && ch <= 0xEF) || ch == 0xF1 || ch == 0xF0 ||
         (ch >= 0x80 && ch <= 0x9F && ch != 0x9A);
}

}  // namespace

void kalinor_letter_marks(RusCan* c, int w, const char* marked) {
  if (!c->abz || w < 1 || w >= c->abz_count) return;
  Abz& table = c->abz[w];
  if (!table.W) return;
  int letter = -1, tone = 0;
  for (const char* p = marked; *p;) {
    if (record_letter(static_cast<unsigned char>(*p))) {
      letter++;
      tone = 0;
      p++;
      continue;
    }
    if (p[0] == '[' && (p[1] == 'e' || p[1] == 'l' || p[1] == 't')) {
      char* end;
      long v = std::strtol(p + 2, &end, 10);
      if (end != p + 2 && *end == ']') {
        if (letter >= 0 && letter < table.count) {
          RusLetter& l = table.W[letter];
          if (p[1] == 'e') l.energy = static_cast<uint8_t>(v);
          else if (p[1] == 'l') l.length = static_cast<uint8_t>(v);
          else if (tone < 3) l.tone[tone++] = static_cast<int32_t>(v);
        }
        p = end + 1;
        continue;
      }
    }
    p++;
  }
}

void kalinor_intonation(RusCan* c) {
  int n = c->count;
  for (int w = 0; w <= n; w++) c->intonation[w] = 0;
  if (n < 1) return;
  for (int w = 1; w < n; w++)
    if (c->phrase_end[w][0]) c->intonation[w] = inner_type(c, w);
  c->intonation[n] = sentence_type(c);
}

void kalinor_markers(RusCan* c) {
  if (!rus_data.physical) return;
  int s = 1;
  for (int e = 1; e <= c->count; e++) {
    if (!kalinor_ends_phrase(c, e) && e < c->count) continue;
    mark_phrase(c, s, e);
    s = e + 1;
  }
}
