// Choice of readings by context: every reading of a word whose readings
// disagree on stress or ё is scored by agreement rules over the five words on
// each side; the stress stage then takes the best of each word. This source
// is compiled in CP866.
#include "russian/kalinor_choice.h"

#include <cstdio>
#include <cstring>

#include "russian/kalinor_homographs.h"
#include "russian/kalinor_numerals.h"
#include "russian/kalinor_stress.h"

namespace {

// Word lists: every word between blanks.
const char kPrepGenitive[] =
    " без Без для Для до До из Из из-за Из-за из-под Из-под между Между от От против Против с С среди Среди у У безо "
    "Безо ото Ото со Со ";
const char kPrepDative[] = " к К по По ко Ко ";
const char kPrepAccusative[] = " в В во Во за За на На о О под Под подо Подо про Про сквозь Сквозь через Через ";
const char kPrepInstrumental[] = " за За между Между над Над надо Надо перед Перед передо Передо под Под подо Подо с С со Со ";
const char kPrepPrepositional[] = " о О при При ";
const char kPrepLocative[] = " в В во Во на На ";
const char kPrepPluralPrepositional[] = " в В во Во на На о О при При ";
const char kThan[] = "чем";

// The preposition list of a type code; null for none.
const char* prepositions(int t) {
  switch (t) {
    case 2: case 3: case 10: return kPrepGenitive;
    case 4: case 11: return kPrepDative;
    case 5: case 12: return kPrepAccusative;
    case 6: case 13: return kPrepInstrumental;
    case 7: return kPrepPrepositional;
    case 8: return kPrepLocative;
    case 14: return kPrepPluralPrepositional;
    default: return nullptr;
  }
}

// A set of type codes (at most 4 here).
struct Codes {
  int n;
  int v[4];
  bool has(int t) const {
    for (int i = 0; i < n; i++)
      if (v[i] == t) return true;
    return false;
  }
};

// Noun to adjective (by noun type 1..14).
Codes noun_adjectives(int t) {
  switch (t) {
    case 1: return {3, {20, 27, 33}};
    case 2: case 3: return {3, {21, 28, 34}};
    case 4: return {3, {22, 29, 35}};
    case 5: return {4, {23, 24, 30, 36}};
    case 6: return {3, {25, 31, 37}};
    case 7: case 8: return {3, {26, 32, 38}};
    case 9: return {1, {39}};
    case 10: return {1, {40}};
    case 11: return {1, {41}};
    case 12: return {2, {42, 43}};
    case 13: return {1, {44}};
    case 14: return {1, {45}};
    default: return {0, {}};
  }
}

// Adjective to noun (by adjective type 20..45).
Codes adjective_nouns(int t) {
  switch (t) {
    case 20: case 27: case 33: return {1, {1}};
    case 21: case 28: case 34: return {2, {2, 3}};
    case 22: case 29: case 35: return {1, {4}};
    case 23: case 24: case 30: case 36: return {1, {5}};
    case 25: case 31: case 37: return {1, {6}};
    case 26: case 32: case 38: return {2, {7, 8}};
    case 39: return {1, {9}};
    case 40: return {1, {10}};
    case 41: return {1, {11}};
    case 42: case 43: return {1, {12}};
    case 44: return {1, {13}};
    case 45: return {1, {14}};
    default: return {0, {}};
  }
}

// Noun to numeral (by noun type).
Codes noun_numerals(int t) {
  switch (t) {
    case 2: case 10: return {3, {82, 83, 85}};
    case 11: return {1, {84}};
    case 13: return {1, {87}};
    case 14: return {1, {88}};
    default: return {0, {}};
  }
}

// Numeral to noun (by numeral type).
Codes numeral_nouns(int t) {
  switch (t) {
    case 82: case 83: case 85: case 86: return {2, {2, 10}};
    case 84: return {1, {11}};
    case 87: return {1, {13}};
    case 88: return {1, {14}};
    default: return {0, {}};
  }
}

// The noun type that a count written in figures takes: the nominative
// singular after 1 (21, not 11), the genitive singular after 2 to 4 (not 12
// to 14), else the genitive plural; 0 for no figures.
int count_form(const char* s) {
  const int e = kalinor_count_class(s);
  return e == 0 ? 0 : e == 1 ? 1 : e <= 3 ? 2 : 10;
}

bool masculine(int extra) { return extra == 1 || extra == 4 || extra == 7 || extra == 8; }
bool feminine(int extra) { return extra == 2 || extra == 5 || extra == 7 || extra == 8; }
bool neuter(int extra) { return extra == 3 || extra == 6; }

// Verb person rules by verb type 61..72.
struct PersonRule {
  const char* pronouns;
  int subject;   // 1: type 1 or 9; 2: type 1; 3: type 9; 4: type 1 masculine; 5: feminine; 6: neuter
  int step;      // subject step (behind for 71, 72)
  int ahead;     // 71, 72: step for a conflicting word ahead
};
const PersonRule* person_rule(int t) {
  static const PersonRule rules[12] = {
      {" я Я ", 1, -10, 0},                 // 61
      {" ты Ты ", 1, -10, 0},               // 62
      {" он она оно Он Она Оно ", 2, 10, 0},  // 63
      {" мы Мы ", 1, -10, 0},               // 64
      {nullptr, 0, 0, 0},                   // 65
      {" они Они ", 3, 10, 0},              // 66
      {" я Я ты Ты он Он ", 4, 10, 0},      // 67
      {" я Я ты Ты она Она ", 5, 10, 0},    // 68
      {" оно Оно ", 6, 10, 0},              // 69
      {" мы Мы вы Вы они Они ", 3, 10, 0},  // 70
      {" ты Ты ", 2, -10, -10},             // 71
      {" вы Вы ", 3, -20, -50},             // 72
  };
  return t >= 61 && t <= 72 && rules[t - 61].pronouns ? &rules[t - 61] : nullptr;
}

bool subject_reading(const RusReading& r, int kind) {
  switch (kind) {
    case 1: return r.type == 1 || r.type == 9;
    case 2: return r.type == 1;
    case 3: return r.type == 9;
    case 4: return r.type == 1 && masculine(r.extra);
    case 5: return r.type == 1 && feminine(r.extra);
    case 6: return r.type == 1 && neuter(r.extra);
    default: return false;
  }
}

// A verb type that conflicts with verb type t (61..72): any other of them,
// but for 71 only 61..68 and 72.
bool conflicting(int t, int other) {
  if (other < 61 || other > 72 || other == t) return false;
  if (t == 71) return other <= 68 || other == 72;
  return true;
}

// The scoring of one sentence.
struct Scorer {
  RusCan* c;

  int count() const { return c->count; }
  const RusWord& word(int w) const { return c->words[w]; }
  const char* text(int w) const { return c->word[w] ? c->word[w] : ""; }
  int first_before(int w) const { return w - 1; }
  int last_before(int w) const { return w - 5 > 1 ? w - 5 : 1; }
  int last_after(int w) const { return w + 5 < count() ? w + 5 : count(); }

  // The word is in the list (the word with one blank on each side).
  bool listed(int w, const char* list) const {
    if (!list) return false;
    char key[RUS_WORD_SIZE + 2];
    snprintf(key, sizeof key, " %s ", text(w));
    return strstr(list, key) != nullptr;
  }
  template <class Pred>
  bool any_reading(int w, Pred p) const {
    const RusWord& x = word(w);
    for (int i = 1; i <= x.count; i++)
      if (p(x.reading[i])) return true;
    return false;
  }
  bool has_type(int w, const Codes& codes) const {
    return any_reading(w, [&](const RusReading& r) { return codes.has(r.type); });
  }
  bool has_class(int w, int lo, int hi) const {
    return any_reading(w, [&](const RusReading& r) { return r.cls >= lo && r.cls <= hi; });
  }
  template <class Pred>
  bool any_before(int w, Pred p) const {
    for (int x = w - 1; x >= last_before(w) && x >= 1; x--)
      if (p(x)) return true;
    return false;
  }
  template <class Pred>
  bool any_after(int w, Pred p) const {
    for (int x = w + 1; x <= last_after(w); x++)
      if (p(x)) return true;
    return false;
  }
  // The words joined to w by a blank: after it (the separator in front of
  // the word is " "), before it (the word's own separator is " ").
  template <class Visit>
  void joined_after(int w, Visit v) const {
    for (int x = w + 1; x <= last_after(w) && strcmp(word(x - 1).separator, " ") == 0; x++) v(x);
  }
  template <class Visit>
  void joined_before(int w, Visit v) const {
    for (int x = w - 1; x >= last_before(w) && x >= 1 && strcmp(word(x).separator, " ") == 0; x--) v(x);
  }
  bool prev_class10(int w) const { return w > 1 && has_class(w - 1, 10, 10); }

  int32_t nominal(int w, const RusReading& r) const;
  int32_t predicate_score(int t, const RusReading& r, int other, bool ahead) const;
  int32_t long_adjective(int w, const RusReading& r) const;
  int32_t short_form(int w, const RusReading& r) const;
  int32_t comparative(int w) const;
  int32_t numeral(int w, const RusReading& r) const;
  int32_t verb(int w, const RusReading& r) const;
  int32_t participle_73(int w) const;
  int32_t other(int w, const RusReading& r) const;
  int32_t score(int w, const RusReading& r) const;
};

// Score of a predicate reading for a subject noun reading r of type t.
int32_t Scorer::predicate_score(int t, const RusReading& r, int o, bool ahead) const {
  if (ahead) {
    if ((o == 46 && t == 1 && masculine(r.extra)) || (o == 47 && t == 1 && feminine(r.extra)) ||
        (o == 48 && t == 1 && neuter(r.extra)) || (o == 49 && t == 9))
      return 4;
  }
  if ((o == 63 && t == 1) || ((o == 66 || o == 70) && t == 9) || (o == 67 && t == 1 && masculine(r.extra)) ||
      (o == 68 && t == 1 && feminine(r.extra)) || (o == 69 && t == 1 && neuter(r.extra)))
    return 6;
  return 0;
}

int32_t Scorer::nominal(int w, const RusReading& r) const {
  int t = r.type;
  int32_t s = 0;
  // Adjective behind.
  Codes adj = noun_adjectives(t);
  if (any_before(w, [&](int x) { return has_type(x, adj); })) s += 20;
  // Preposition: the nearest one of the type's list, unless a noun between
  // them is governed by it too.
  if (const char* list = prepositions(t))
    for (int x = w - 1; x >= last_before(w) && x >= 1; x--) {
      if (!listed(x, list)) continue;
      bool taken = false;
      for (int y = x + 1; y < w && !taken; y++)
        taken = any_reading(y, [&](const RusReading& q) { return (q.cls == 1 || q.cls == 2) && listed(x, prepositions(q.type)); });
      if (!taken) s += 50;
      break;
    }
  if (t == 1 || t == 9) {
    // Predicate ahead, then behind.
    for (int pass = 0; pass < 2; pass++) {
      bool ahead = pass == 0;
      int step = ahead ? 1 : -1;
      int end = ahead ? last_after(w) : last_before(w);
      bool stop = false;
      for (int x = w + step; !stop && x >= 1 && (ahead ? x <= end : x >= end); x += step) {
        const RusWord& o = word(x);
        bool had = false;
        for (int i = 1; i <= o.count; i++) {
          int ot = o.reading[i].type;
          if (ot == 1 || ot == 9 || ot == 100) {
            stop = true;
            break;
          }
          if ((ot >= 46 && ot <= 49) || (ot >= 61 && ot <= 72)) {
            had = true;
            s += predicate_score(t, r, ot, ahead);
          }
        }
        if (had) stop = true;
      }
    }
  }
  // Figures before the noun, with at most two adjectives between: the form
  // their count takes (21 год, 3 дня, 2 свободных места, 10 лет, not the
  // noun лёт that a verb before the number would favour).
  int x = w - 1;
  while (x > 1 && x >= w - 2 && has_class(x, 3, 3) && !has_class(x, 12, 12)) x--;
  if (x >= 1 && has_class(x, 12, 12) && t == count_form(text(x))) s += 20;
  // Numeral behind, numeral ahead.
  Codes num = noun_numerals(t);
  if (num.n) {
    if (any_before(w, [&](int x) { return has_type(x, num); })) s += 20;
    if (w < count()) {
      const RusWord& next = word(w + 1);
      bool later = false;
      for (int x = w + 2; x <= w + 6 && x <= count() && !later; x++) later = has_type(x, num);
      for (int i = 1; i <= next.count; i++)
        if (num.has(next.reading[i].type) && !later) s += 5;
    }
  }
  return s;
}

int32_t Scorer::long_adjective(int w, const RusReading& r) const {
  Codes nouns = adjective_nouns(r.type);
  return any_after(w, [&](int x) { return has_type(x, nouns); }) ? 20 : 0;
}

int32_t Scorer::short_form(int w, const RusReading& r) const {
  int t = r.type;
  int32_t s = prev_class10(w) ? 5 : 0;
  auto agrees = [&](const RusReading& q) {
    if (q.type == 1)
      return (t == 46 && masculine(q.extra)) || (t == 47 && feminine(q.extra)) || (t == 48 && neuter(q.extra));
    return q.type == 9 && t == 49;
  };
  auto predicate = [&](int x) {
    return any_reading(x, [](const RusReading& q) { return (q.type >= 46 && q.type <= 49) || (q.type >= 61 && q.type <= 72); });
  };
  for (int pass = 0; pass < 2; pass++) {
    bool ahead = pass == 1;
    int step = ahead ? 1 : -1;
    int end = ahead ? last_after(w) : last_before(w);
    bool between = false;  // a word with a predicate reading lies between
    for (int x = w + step; x >= 1 && (ahead ? x <= end : x >= end); x += step) {
      if (any_reading(x, agrees) && !between) {
        s += 5;
        break;
      }
      between = between || predicate(x);
    }
  }
  return s;
}

int32_t Scorer::comparative(int w) const {
  if (w >= count()) return 1;
  int32_t s = 0;
  if (strcmp(word(w).separator, ",") == 0 && strcmp(text(w + 1), kThan) == 0) s += 100;
  static const Codes governed1 = {4, {2, 3, 10, 83}}, governed2 = {4, {21, 28, 34, 40}};
  const RusWord& next = word(w + 1);
  for (int i = 1; i <= next.count; i++) {
    int t = next.reading[i].type;
    if (governed1.has(t) || governed2.has(t) || t == 101) s += 20;
  }
  return s;
}

int32_t Scorer::numeral(int w, const RusReading& r) const {
  int t = r.type;
  int32_t s = 0;
  if (t == 87 && w < count() && any_reading(w + 1, [](const RusReading& q) { return q.type == 82; })) s = -100;
  auto same = [&](int x) {
    int n = 0;
    const RusWord& o = word(x);
    for (int i = 1; i <= o.count; i++) n += o.reading[i].type == t;
    return n;
  };
  if (w > 1) s += 100 * same(w - 1);
  if (w < count()) s += 100 * same(w + 1);
  Codes nouns = numeral_nouns(t);
  for (int x = w + 1; x <= last_after(w); x++) {
    const RusWord& o = word(x);
    for (int i = 1; i <= o.count; i++) s += nouns.has(o.reading[i].type) ? 100 : 0;
  }
  return s;
}

int32_t Scorer::participle_73(int w) const {
  if (w == 1) return 1;
  int32_t s = strcmp(word(w - 1).separator, ",") != 0 ? -20 : 0;
  if (prev_class10(w)) s += 20;
  return s;
}

int32_t Scorer::verb(int w, const RusReading& r) const {
  int t = r.type;
  if (t == 60) return w > 1 && (has_class(w - 1, 6, 7) || has_class(w - 1, 10, 10)) ? 5 : 0;
  if (t == 73) return participle_73(w);
  const PersonRule* rule = person_rule(t);
  if (!rule) return 0;
  auto pronoun = [&](int x) { return listed(x, rule->pronouns); };
  auto subject = [&](int x) { return any_reading(x, [&](const RusReading& q) { return subject_reading(q, rule->subject); }); };
  auto conflict = [&](int x) { return any_reading(x, [&](const RusReading& q) { return conflicting(t, q.type); }); };
  int32_t s = 0;
  if (t <= 70) {
    if (any_before(w, pronoun) || any_after(w, pronoun)) s += 50;
    for (int x = w + 1; x <= last_after(w); x++) s += subject(x) ? rule->step : 0;
    for (int x = w - 1; x >= last_before(w) && x >= 1; x--) s += subject(x) ? rule->step : 0;
    joined_after(w, [&](int x) { s += conflict(x) ? -50 : 0; });
    joined_before(w, [&](int x) { s += conflict(x) ? -50 : 0; });
  } else {
    if (any_before(w, pronoun) || any_after(w, pronoun)) s += 20;
    bool subject_ahead = false;
    joined_after(w, [&](int x) { subject_ahead = subject_ahead || subject(x); });
    if (!subject_ahead) s += 20;
    bool subject_behind = false;
    joined_before(w, [&](int x) { subject_behind = subject_behind || subject(x); });
    if (subject_behind) s += rule->step;
    joined_after(w, [&](int x) { s += conflict(x) ? rule->ahead : 0; });
    joined_before(w, [&](int x) { s += conflict(x) ? -50 : 0; });
  }
  if (prev_class10(w)) s += 20;
  return s;
}

int32_t Scorer::other(int w, const RusReading& r) const {
  int t = r.type;
  switch (r.cls) {
    case 7:
      if (t >= 20 && t <= 45) {
        int32_t s = long_adjective(w, r);
        if (w > 1) s += strcmp(word(w - 1).separator, ",") == 0 ? 50 : -1;
        return s;
      }
      return t == 73 ? participle_73(w) : 0;
    case 8: return 1;
    case 9: return 50;
    case 10:
      if (w < count() && strcmp(word(w).separator, " ") == 0 &&
          any_reading(w + 1, [](const RusReading& q) {
            return (q.type >= 20 && q.type <= 49) || (q.type >= 60 && q.type <= 81) || q.cls == 10;
          }))
        return 100;
      return 0;
    default: return 0;
  }
}

int32_t Scorer::score(int w, const RusReading& r) const {
  switch (r.cls) {
    case 1: case 2: return nominal(w, r);
    case 3: return long_adjective(w, r);
    case 4: return short_form(w, r);
    case 5: return comparative(w);
    case 0: return numeral(w, r);
    case 6: return verb(w, r);
    default: return other(w, r);
  }
}

// The readings of a word put its stress or ё in more than one place.
bool ambiguous(const RusWord& w) {
  if (w.count < 2) return false;
  const RusReading& a = w.reading[1];
  for (int i = 2; i <= w.count; i++) {
    const RusReading& b = w.reading[i];
    if (b.yo != a.yo || b.stressed != a.stressed || b.secondary != a.secondary) return true;
  }
  return false;
}

}  // namespace

void kalinor_choose_readings(RusCan* c) {
  for (int w = 1; w <= c->count; w++)
    for (int i = 1; i <= c->words[w].count; i++) c->words[w].reading[i].score = 0;
  Scorer sc{c};
  for (int w = 1; w <= c->count; w++) {
    RusWord& x = c->words[w];
    bool scored = ambiguous(x);
    for (int i = 1; i <= x.count; i++) x.reading[i].score = scored ? sc.score(w, x.reading[i]) : 1;
  }
  kalinor_homographs(c);
  kalinor_stress(c);
}
