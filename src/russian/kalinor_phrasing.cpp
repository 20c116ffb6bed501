// Phrasing. Every word gets a junction mark saying how closely it is bound
// to the next word: ' ' no special link, '+' it leans on the next word, '='
// a close link, '_' a syntactic link, ',' a phrase break. Phrase ends follow
// from the breaks; long stretches of stressed words are then cut near their
// middle. Last, each phrase's last stressed word gets the phrase accent and
// the word after a focus particle the emphasis. This file is compiled in
// CP866.
#include "russian/kalinor_phrasing.h"

#include <cstring>
#include <string>

#include "russian/kalinor_lists.h"

namespace {

// Word lists; a word is looked up with a blank on each side.
const char kNoBreak[] = " и И а А но Но если Если што Што зато Зато где Где будто Будто словно Словно ";
const char kPrepositions[] =
    " без Без для Для до До из Из из-за Из-за из-под Из-под между Между от От против Против с С среди Среди у У "
    "безо Безо ото Ото со Со после После к К по По ко Ко в В во Во за За на На о О под Под подо Подо про Про "
    "сквозь Сквозь через Через над Над надо Надо перед Перед передо Передо при При ";
// Particles and conjunctions that lean on the next word as prepositions do.
const char kLeaningParticles[] = " не Не ни Ни и И Или или а А но Но ";
const char kEnclitics[] = " б Б бы Бы ль Ль ли Ли же Же ж Ж ";
const char kPronouns[] = " он Он она Она оно Оно они Они я Я ты Ты вы Вы мы Мы его ее её Его Её Ее их Их ";
// These two are compared with the word's own marks.
const char kNotAfterVerb[] = " и И а А но Но да Да или Или иль Иль ";
const char kFocus[] = " и<менно И<менно но Но да<же Да<же ";
// Words that open a clause: a break before one of them ends what a verb
// before the break governs.
const char kClauseStart[] =
    " што Што штобы Штобы как Как когда Когда где Где куда Куда откуда Откуда если Если пока Пока "
    "покуда Покуда будто Будто словно Словно хотя Хотя чем Чем который Который которая Которая "
    "которое Которое которые Которые которого Которого которой Которой которых Которых которым "
    "Которым которыми Которыми котором Котором которую Которую ";
const char kUnstressed[] =
    " её его меня мне мной мною тебя тебе  тобой тобою неё него себя себе собой собою Её Его Меня Мне Мной Мною "
    "Тебя Тебе Тобой Тобою Неё Него Себя Себе Собой Собою их Их им Им ими Ими вас Вас вам Вам вами Вами ";

constexpr int kStretchWords = 4;     // stressed words of a stretch that gets a "/"
constexpr int kWeakStretchWords = 7; // ... and of one that gets a "(/)"

bool stressed(const RusCan* c, int w) { return std::strchr(c->word[w], '<') != nullptr; }

void set_blank(RusCan* c, int w, char mark) {
  if (w >= 0 && c->junction[w] == ' ') c->junction[w] = mark;
}

// Agreement of the common type codes: adjective forms of a noun form (the
// same table read the other way gives the noun forms of an adjective form),
// and the noun forms a numeral form governs.
bool noun_adjective(int noun, int adj) {
  switch (noun) {
    case 1: return adj == 20 || adj == 27 || adj == 33;
    case 2: case 3: return adj == 21 || adj == 28 || adj == 34;
    case 4: return adj == 22 || adj == 29 || adj == 35;
    case 5: return adj == 23 || adj == 24 || adj == 30 || adj == 36;
    case 6: return adj == 25 || adj == 31 || adj == 37;
    case 7: case 8: return adj == 26 || adj == 32 || adj == 38;
    case 12: return adj == 42 || adj == 43;
    case 9: case 10: case 11: return adj == noun + 30;
    case 13: case 14: return adj == noun + 31;
    default: return false;
  }
}
bool numeral_noun(int num, int noun) {
  switch (num) {
    case 82: case 83: case 85: case 86: return noun == 2 || noun == 10;
    case 84: return noun == 11;
    case 87: return noun == 13;
    case 88: return noun == 14;
    default: return false;
  }
}

// The first link the reading rules find between word i and the next word:
// '=' a verb and what follows it, '_' agreement or government, ' ' none.
char reading_link(const RusCan* c, int i) {
  const RusWord& a = c->words[i];
  const RusWord& b = c->words[i + 1];
  for (int r = 1; r <= a.count && r <= RUS_READINGS; r++) {
    const RusReading& x = a.reading[r];
    int t = x.type;
    if (x.cls == 6) {
      if (!kalinor_in_list(kNotAfterVerb, c->word[i + 1])) return '=';
      continue;
    }
    for (int q = 1; q <= b.count && q <= RUS_READINGS; q++) {
      const RusReading& y = b.reading[q];
      bool noun = y.cls == 1 || y.cls == 2;
      bool link = false;
      switch (x.cls) {
        case 0:
          link = (y.cls == 0 && (y.type == t || t == 87)) || (noun && numeral_noun(t, y.type));
          break;
        case 1: case 2:
          link = (noun && !(y.type == 1 || y.type == 5 || y.type == 7 || y.type == 8 || y.type == 9 ||
                            y.type == 12)) ||
                 (y.type >= 20 && y.type <= 45 && noun_adjective(t, y.type));
          break;
        case 3: case 7:
          link = (noun && t >= 20 && t <= 45 && noun_adjective(y.type, t)) ||
                 ((y.cls == 3 || y.cls == 7) && y.type == t);
          break;
        case 4: link = y.cls == 6 && y.type == 60; break;
        case 10:
          link = y.cls == 3 || y.cls == 4 || y.cls == 5 || y.cls == 6 || y.cls == 7 || y.cls == 10;
          break;
        default: break;
      }
      if (link) return '_';
    }
  }
  return ' ';
}

// Word w reads as a verb and as no noun or adjective.
bool reads_as_verb(const RusCan* c, int w) {
  const RusWord& x = c->words[w];
  bool verb = false;
  for (int r = 1; r <= x.count && r <= RUS_READINGS; r++) {
    const int k = x.reading[r].cls;
    if (k == 1 || k == 2 || k == 3) return false;
    verb = verb || k == 6;
  }
  return verb;
}

// Word w has readings, all of words without inflexion (adverbs and the like).
bool uninflected(const RusCan* c, int w) {
  const RusWord& x = c->words[w];
  for (int r = 1; r <= x.count && r <= RUS_READINGS; r++)
    if (x.reading[r].cls < 8 || x.reading[r].cls > 10) return false;
  return x.count > 0;
}

// The phrase after word w, to the next break at punctuation, has a word that
// reads as a verb: it is a clause of its own.
bool next_phrase_has_verb(const RusCan* c, int w) {
  for (int k = w + 1; k <= c->count; k++) {
    if (reads_as_verb(c, k)) return true;
    if (strnlen(c->phrase_end[k], RUS_PHRASE_END) >= 2) break;
  }
  return false;
}

// The reading rules between word i and the next word (only over ' ').
void link_by_readings(RusCan* c, int i) { set_blank(c, i, reading_link(c, i)); }

// One pass over the long stretches: "/" at a free word near the middle of
// four or more counted words, or "(/)" at a syntactic link near the middle
// of seven or more (the weak pass also counts the start word).
void long_stretches(RusCan* c, bool weak) {
  int n = c->count;
  char want = weak ? '_' : ' ';
  for (int i = 1; i < n; i++) {
    for (;;) {
      int k = weak ? i : i + 1, counted = 0;
      while (!c->phrase_end[k][0] && k < n) {
        k++;
        if (stressed(c, k) || c->words[k].count == 0) counted++;
      }
      if (counted < (weak ? kWeakStretchWords : kStretchWords)) break;
      int j = k, b = (i + j) / 2, low = 0, up = 0;
      for (int x = b; x >= i && !low; x--)
        if (!c->phrase_end[x][0] && c->junction[x] == want) low = x;
      for (int x = b; x <= j && !up; x++)
        if (!c->phrase_end[x][0] && c->junction[x] == want) up = x;
      int pick = up && up - b < b - low ? up : low;
      if (!pick) break;
      std::strcpy(c->phrase_end[pick], weak ? "(/)" : "/");
    }
  }
}

// Accents of the phrase of words s..e.
void accent_phrase(RusCan* c, int s, int e) {
  for (int x = s; x < e; x++) {
    if (!kalinor_in_list(kFocus, c->word[x])) continue;
    for (int y = x + 1; y <= e; y++)
      if (stressed(c, y)) {
        kalinor_raise_stress(c, y, "<<<");
        break;
      }
    break;
  }
  for (int x = e; x > s; x--) {
    if (!stressed(c, x) || kalinor_in_list(kUnstressed, kalinor_bare(c->word[x]))) continue;
    kalinor_raise_stress(c, x, "<<");
    return;
  }
  if (stressed(c, s)) kalinor_raise_stress(c, s, "<<");
}

}  // namespace

bool kalinor_ends_phrase(const RusCan* c, int w) {
  return c->phrase_end[w][0] && std::strcmp(c->phrase_end[w], "(/)") != 0;
}

bool kalinor_leans_on_next(const RusCan* c, int w) {
  const std::string b = kalinor_bare(c->word[w]);
  return kalinor_in_list(kPrepositions, b) || kalinor_in_list(kLeaningParticles, b);
}

bool kalinor_verb_before_preposition(const RusCan* c, int w) {
  if (w < 1 || w >= c->count || !kalinor_in_list(kPrepositions, kalinor_bare(c->word[w + 1]))) return false;
  if (next_phrase_has_verb(c, w)) return false;
  if (reads_as_verb(c, w)) return true;
  if (!uninflected(c, w)) return false;
  for (int k = w - 1; k >= 1 && strnlen(c->phrase_end[k], RUS_PHRASE_END) < 2; k--)
    if (reads_as_verb(c, k)) return true;
  return false;
}

bool kalinor_linked(const RusCan* c, int w) {
  if (w < 1 || w >= c->count || kalinor_in_list(kClauseStart, kalinor_bare(c->word[w + 1]))) return false;
  const char link = reading_link(c, w);
  return link != ' ' && !(link == '=' && next_phrase_has_verb(c, w));
}

int kalinor_raise_stress(RusCan* c, int w, const char* marks) {
  char* s = c->word[w];
  char* run = std::strchr(s, '<');
  if (!run) run = std::strchr(s, '>');
  if (!run) return 0;
  size_t len = std::strspn(run, run[0] == '<' ? "<" : ">");
  size_t add = std::strlen(marks);
  if (std::strlen(s) - len + add >= static_cast<size_t>(RUS_WORD_SIZE)) return 0;
  std::memmove(run + add, run + len, std::strlen(run + len) + 1);
  std::memcpy(run, marks, add);
  return 1;
}

void kalinor_junctions(RusCan* c) {
  int n = c->count;
  if (n < 1) return;
  c->junction[n] = ',';
  for (int i = 1; i < n; i++) {
    std::string b = kalinor_bare(c->word[i]);
    const char* sep = c->words[i].separator;
    if (sep[0] && std::strchr(",_:()", sep[0]) && !(sep[0] == ',' && kalinor_in_list(kNoBreak, b))) {
      c->junction[i] = ',';
      continue;
    }
    if (kalinor_leans_on_next(c, i)) {
      c->junction[i] = '+';
      continue;
    }
    if (kalinor_in_list(kEnclitics, b)) set_blank(c, i - 1, '=');
    if (kalinor_in_list(kPronouns, b)) {
      set_blank(c, i - 1, '=');
      set_blank(c, i, '=');
      continue;
    }
    link_by_readings(c, i);
  }
  for (int i = 1; i <= n; i++)
    std::strcpy(c->phrase_end[i], i == n ? "///" : c->junction[i] == ',' ? "//" : "");
  long_stretches(c, false);
  long_stretches(c, true);
}

void kalinor_phrase_accents(RusCan* c) {
  int s = 1;
  for (int e = 1; e <= c->count; e++) {
    if (!c->phrase_end[e][0] && e < c->count) continue;
    accent_phrase(c, s, e);
    s = e + 1;
  }
}
