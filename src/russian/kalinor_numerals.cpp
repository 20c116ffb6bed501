// Numerals in words. A word made of figures becomes the words of its number,
// taken from the number-word tables of the data (units, tens, hundreds,
// round numbers, each by case and the units also by gender) and joined with
// the scale words below. The case comes from the noun after the number or a
// preposition before it. Figures before a form of год are read as a year: an
// ordinal agreeing with the noun, unless one or two figures stand before the
// form a count of them takes (2 года, 21 год, к 5 годам): a count of years
// stays a cardinal. Strings too long for the scale words are
// read in groups of three. This file is compiled in CP866.
#include "russian/kalinor_numerals.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/message.h"
#include "russian/kalinor_data.h"
#include "russian/kalinor_lists.h"
#include "russian/kalinor_lookup.h"
#include "russian/kalinor_text.h"

namespace {

constexpr int kGroups = 5;       // units, thousands, millions, milliards, trillions
constexpr int kLongFigures = 15; // longer strings are read in groups of three from the left
constexpr int kYearFigures = 4;

// Preposition lists for the case of a number, without their stress marks
// (the words are compared without theirs).
const char kDativeList[] = " к К ";
const char kGenitiveList[] = " без Без для Для до До из Из от От против Против с С между Между из-за Из-за ";
// Words besides those prepositions that govern the genitive of a number
// (для 12 студентов, нет 5 столов, около 100 рублей): the whole number is
// read in the genitive, not as the count before a genitive noun.
const char kGenitiveGovernors[] =
    " у У нет Нет около Около более Более менее Менее свыше Свыше после После кроме Кроме вместо Вместо "
    "среди Среди возле Возле вокруг Вокруг мимо Мимо накануне Накануне ради Ради сверх Сверх ";
// Prepositions of the accusative of a count.
const char kAccusativeList[] = " в В во Во на На за За через Через про Про ";
// Words of the dative besides к: a number after them is read in the dative
// (равно 5, согласно 3 пунктам).
const char kDativeGovernors[] =
    " равно Равно равна Равна равен Равен равны Равны согласно Согласно благодаря Благодаря вопреки Вопреки ";
// Verbs whose object a number is in the genitive (не хватило 7 голосов, не
// превышает 2%, достигло 50 штук), by the start of their forms.
const char* const kGenitiveVerbs[] = {"хват", "недоста", "превыш", "превыс", "дости", "лиши", "лиша",
                                      "добил", "добьё", "добив", "каса", "косну", "избега", "избеж", "опаса", "боя", "бои"};
// Comparatives that are mostly other words: уже (already) before a number
// governs nothing (уже 3 часа).
const char kNotComparatives[] = " уже Уже ";
// Particles that may stand between a governing word and its number (нет и
// 30 лет, больше даже 5 раз).
const char kParticles[] = " и И даже Даже ";

// A sign word that may stand between a number and the word governing it
// (до -15: до минус пятнадцати).
bool sign_word(const std::string& b) { return b == "минус" || b == "плюс"; }
// The hundreds in the genitive (двухсот, not the prepositional двухстах).
const char* const kGenitiveHundreds[10] = {"",          "ста<",       "двухсо<т",   "трёхсо<т",  "четырёхсо<т",
                                           "пятисо<т",  "шестисо<т",  "семисо<т",   "восьмисо<т", "девятисо<т"};

// Prepositions by the common type code of the noun they govern, without
// their marks; types 1 and 9 have none.
const char* preposition_list(int type) {
  switch (type) {
    case 2: case 3: case 10:
      return " без Без для Для до До из Из из-за Из-за из-под Из-под между Между от От против Против с С среди Среди "
             "у У безо Безо ото Ото со Со ";
    case 4: case 11: return " к К по По ко Ко ";
    case 5: case 12:
      return " в В во Во за За на На о О под Под подо Подо про Про сквозь Сквозь через Через ";
    case 6: case 13:
      return " за За между Между над Над надо Надо перед Перед передо Передо под Под подо Подо с С со Со ";
    case 7: return " о О при При ";
    case 8: return " в В во Во на На ";
    case 14: return " в В во Во на На о О при При ";
    default: return "";
  }
}

bool all_figures(const char* s) {
  if (!*s) return false;
  for (; *s; s++)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The case a word before a number gives it: 10 (the genitive) after a
// preposition or another word that governs the genitive, kWeakGenitive after
// a comparative (старше 80 лет) or a verb of kGenitiveVerbs; 11 (the dative)
// after к and kDativeGovernors; 0 after any other word.
constexpr int kWeakGenitive = 20;
int governed_case(const RusCan* c, int k) {
  std::string b = kalinor_bare(c->word[k]);
  if (kalinor_in_list(kDativeList, b) || kalinor_in_list(kDativeGovernors, b)) return 11;
  if (kalinor_in_list(kGenitiveList, b) || kalinor_in_list(kGenitiveGovernors, b)) return 10;
  const RusWord& word = c->words[k];
  bool verb = false;
  for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
    if (word.reading[r].cls == 5 && !kalinor_in_list(kNotComparatives, b)) return kWeakGenitive;
    verb = verb || word.reading[r].cls == 6 || word.reading[r].cls == 7;
  }
  if (!verb) return 0;
  std::string lower = b;
  for (char& ch : lower) ch = rus_lower(ch);
  for (const char* stem : kGenitiveVerbs)
    if (lower.starts_with(stem)) return kWeakGenitive;
  return 0;
}

// The case the word that governs the number at word w gives it (see
// governed_case), looking back past figures and particles; 0 when none.
int case_before(const RusCan* c, int w) {
  for (int k = w - 1; k >= 1 && k >= w - 5; k--) {
    if (int cs = governed_case(c, k)) return cs;
    std::string b = kalinor_bare(c->word[k]);
    if (!all_figures(c->word[k]) && !kalinor_in_list(kParticles, b) && !sign_word(b)) return 0;
  }
  return 0;
}

// Table words. Cases above 14 and genders above 8 have no entry of their
// own: they take case 0 and gender 0.
int case_index(int cs) { return cs >= 0 && cs <= 14 ? cs : 0; }
const char* units_word(int f, int cs, int gender) {
  return rus_data.units->w[f][case_index(cs)][gender >= 0 && gender <= 8 ? gender : 0];
}
const char* tens_word(int f, int cs) { return rus_data.tens->w[f][case_index(cs)]; }
const char* hundreds_word(int f, int cs) { return rus_data.hundreds->w[f][case_index(cs)]; }
const char* round_word(int n, int cs) { return rus_data.rounds->w[n][case_index(cs)]; }

// The units word of figure u. The accusative of 1 has no line in the data:
// in the units group it is built in by gender; above it stays empty
// ("тысячу"). Figure 2 has one word for every gender in cases 0 and 1: the
// feminine genders take the gendered word of case 2 (две).
std::string units_text(int u, int cs, int gender, int number) {
  const char* w = units_word(u, cs, gender);
  if (u == 1 && cs == 5 && !*w && number == 0) {
    switch (gender) {
      case 2: case 5: return "одну<";
      case 4: case 8: return "одного<";
      case 3: case 6: return "одно<";
      default: return "оди<н";
    }
  }
  if (u == 2 && (cs == 0 || cs == 1) && (gender == 2 || gender == 5)) return units_word(2, 2, gender);
  return w;
}

// Scale word of group number 1..4 for a group ending in figure d, with t the
// figure before it (-1 when none), in case cs.
std::string scale_word(int number, int t, int d, int cs) {
  if (cs > 14) return "";
  static const char* const stems[4] = {" ты<сяч", " миллио<н", " миллиа<рд", " триллио<н"};
  bool thousands = number == 1;
  const char* end;
  if (d == 1 && t != 1) {
    if (thousands) {
      end = (cs == 4 || cs == 7 || cs == 8 || cs == 11 || cs == 14) ? "е"
            : (cs == 6 || cs == 13)                                ? "ей"
            : cs == 12                                             ? "у"
                                                                   : "а";
    } else {
      end = (cs == 7 || cs == 8 || cs == 14) ? "е" : (cs == 4 || cs == 11) ? "у" : (cs == 6 || cs == 13) ? "ом" : "";
    }
  } else if (d >= 2 && d <= 4 && t != 1) {
    end = cs == 11 ? "ам" : cs == 13 ? "ами" : cs == 14 ? "ах" : thousands ? "и" : "а";
  } else {
    end = cs == 11 ? "ам"
          : cs == 12 ? (thousands ? "и" : "а")
          : cs == 13 ? "ами"
          : cs == 14 ? "ах"
          : thousands ? ""
                      : "ов";
  }
  return std::string(stems[number - 1]) + end;
}

// Ending class of a figure string: 4 for 10..19 and the figures 0, 5..9;
// 1, 2, 3 for a last figure 1, 2, 3 or 4.
int ending_class(const char* s) {
  int n = static_cast<int>(std::strlen(s));
  int d = s[n - 1] - '0';
  if (n >= 2 && s[n - 2] == '1') return 4;
  return d == 1 ? 1 : d == 2 ? 2 : (d == 3 || d == 4) ? 3 : 4;
}

bool genitive_before(const RusCan* c, int w);

// The plural case a word's ending shows without the dictionary: 11 (-ам,
// -ям), 13 (-ами, -ями), 14 (-ах, -ях); 0 for any other word and for a word
// that is not lower-case letters.
int plural_case_by_ending(const char* s) {
  std::string b = kalinor_bare(s);
  if (b.size() < 4) return 0;
  for (char ch : b)
    if (!rus_is_lower(ch)) return 0;
  if (b.ends_with("ами") || b.ends_with("ями")) return 13;
  if (b.ends_with("ам") || b.ends_with("ям")) return 11;
  if (b.ends_with("ах") || b.ends_with("ях")) return 14;
  return 0;
}

// Case and gender of the number at word w: from the first of the next five
// words with a fitting noun reading, else from a preposition before it.
// *governed is set when a word that governs the genitive gave case 10.
void number_case(const RusCan* c, int w, int e, int* cs, int* gender, bool* governed) {
  *cs = 0;
  *gender = 0;
  *governed = false;
  bool genitive = false;  // the noun found has a genitive reading
  bool plural = false;    // ... a genitive plural one
  // The first noun after the number, past the words that may be adjectives
  // agreeing with it (новых, красных, which are also nouns), is the number's
  // noun; a form that names no case of the number (рублей after 500) leaves
  // it in the nominative, and a noun further on (потом, утром) does not count.
  for (int k = w + 1; k <= c->count && k <= w + 5; k++) {
    const RusWord& word = c->words[k];
    bool found = false, nominal = false, adjective = false;
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) adjective = adjective || word.reading[r].cls == 3;
    if (adjective) continue;
    if (word.count == 0) {
      // A noun the dictionary lacks shows the plural cases of its own
      // (в 15 регионах, всем 500 подписчикам).
      if (int t = plural_case_by_ending(c->word[k])) {
        *cs = t;
        break;
      }
    }
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
      const RusReading& rd = word.reading[r];
      if (rd.cls != 1 && rd.cls != 2) continue;
      nominal = true;
      int t = rd.type;
      bool fits = e == 1   ? !(t >= 9 && t <= 14)
                  : e <= 3 ? !(t == 1 || (t >= 3 && t <= 9) || t == 12)
                           : !(t == 1 || t == 9 || t == 10 || t == 12);
      if (!fits) continue;
      *cs = t;
      if (e <= 3) *gender = rd.extra;
      found = true;
      genitive = genitive || t == 2 || t == 3 || t == 10;
      plural = plural || t == 10;
    }
    if (found || nominal) break;
  }
  int before = case_before(c, w);
  // A comparative or a verb governs no count of 2, 3, 4 whose noun is in the
  // count's genitive singular (лучше 2 раза проверить); governed, the noun
  // would be a plural (дальше 3 километров).
  if (before == kWeakGenitive && e >= 2 && e <= 3 && genitive && !plural) before = 0;
  bool genitive_governed = before == 10 || before == kWeakGenitive;
  // A noun that may be a genitive (ночи) is one after a governing word.
  if (genitive && genitive_governed) {
    *cs = 10;
    *governed = true;
    return;
  }
  // Only figures and particles stand between a number and the word that
  // governs it (до 21:30, нет и 30 лет); a word of its own ends the search
  // (из 30 студентов пришли 12).
  if (*cs == 1 || *cs == 2 || *cs == 3 || *cs == 5 || *cs == 10 || *cs == 0) {
    if (before == 11) *cs = 11;
    if (genitive_governed) {
      *cs = 10;
      *governed = true;
    }
  }
}

// The case of a group above the units for a number in case cs whose units
// group ends in class e: after a count's genitive singular (1002 стола) the
// thousands and up are a nominative count; a singular oblique case that the
// noun after a number ending in 1 took (к 5000001 столу) is plural for a
// group that does not end in 1 itself.
int group_case(int cs, int e, const std::string& group) {
  if ((cs == 2 || cs == 3) && (e == 2 || e == 3)) return 1;
  int n = static_cast<int>(group.size());
  bool ends_in_one = n > 0 && group[n - 1] == '1' && !(n >= 2 && group[n - 2] == '1');
  if (!ends_in_one) {
    if (cs == 4) return 11;
    if (cs == 6) return 13;
    if (cs == 7 || cs == 8) return 14;
  }
  return cs;
}

// The words of up to fifteen figures.
std::string cardinal_text(const char* s, int cs, int gender) {
  int n = static_cast<int>(std::strlen(s));
  int e = n > 0 ? ending_class(s) : 4;
  std::string so_far, out;
  for (int g = 0; g < kGroups; g++) {
    int hi = n - 3 * g;
    std::string group = hi > 0 ? std::string(s + (hi > 3 ? hi - 3 : 0), s + hi) : std::string();
    int gc = g == 0 ? cs : group_case(cs, e, group);
    kalinor_number_group(out, so_far, group.c_str(), g == 0 ? gender : g == 1 ? 2 : 1, gc, g);
    so_far = out + " " + so_far;
  }
  return so_far;
}

// The words of up to fifteen figures (no leading zero) in the genitive: the
// units 1 in the genitive singular, the other words in the genitive plural
// (the prepositional of the tables but for the hundreds), the scale words
// тысячи, миллиона ... after a group ending in 1, тысяч, миллионов ... else.
std::string genitive_text(const char* s, int gender) {
  static const char* const one[4] = {" ты<сячи", " миллио<на", " миллиа<рда", " триллио<на"};
  static const char* const many[4] = {" ты<сяч", " миллио<нов", " миллиа<рдов", " триллио<нов"};
  int n = static_cast<int>(std::strlen(s));
  std::string text;
  for (int g = (n - 1) / 3; g >= 0; g--) {
    int hi = n - 3 * g;
    std::string group(s + (hi > 3 ? hi - 3 : 0), s + hi);
    while (group.size() > 1 && group[0] == '0') group.erase(0, 1);
    if (group == "0") continue;
    int k = static_cast<int>(group.size());
    int u = group[k - 1] - '0', t = k >= 2 ? group[k - 2] - '0' : 0;
    int gg = g == 0 ? gender : g == 1 ? 2 : 1;
    std::string words;
    if (k == 3) words += std::string(kGenitiveHundreds[group[0] - '0']) + " ";
    if (t == 1 || (u == 0 && t > 0)) {
      int num = t * 10 + u;
      words += std::string(round_word(num < 20 ? num : num / 10, 14)) + " ";
    } else {
      if (t > 1) words += std::string(tens_word(t, 14)) + " ";
      if (u == 1) words += std::string(units_word(1, 2, gg)) + " ";
      else if (u > 1) words += std::string(units_word(u, 14, gg)) + " ";
    }
    if (g > 0) words += std::string(u == 1 && t != 1 ? one[g - 1] : many[g - 1]).substr(1) + " ";
    text += words;
  }
  return text;
}

// A longer string, in groups of three from the left, each a number in the
// nominative; the leading zeros of a group each read "ноль".
std::string long_text(const char* s) {
  int n = static_cast<int>(std::strlen(s));
  std::string text, out, unused;
  for (int i = 0; i < n; i += 3) {
    std::string group(s + i, s + (i + 3 < n ? i + 3 : n));
    size_t z = 0;
    while (z < group.size() && group[z] == '0') {
      text += std::string(units_word(0, 0, 0)) + " ";
      z++;
    }
    if (z < group.size()) {
      unused.clear();
      text += kalinor_number_group(out, unused, group.c_str() + z, 0, 0, 0) + " ";
    }
  }
  return text;
}

// Ordinals: stems with their stress and the paradigm of their endings.
struct OrdinalStem {
  const char* stem;
  uint8_t paradigm;  // 0 stem-stressed (-ый), 1 end-stressed (-о<й), 2 третий
};
// The form of an ordinal: case (nominative, genitive, dative, accusative,
// instrumental, prepositional), kind (masculine, feminine, neuter, plural)
// and whether the noun is animate (its accusative is the genitive).
enum OrdinalCase : uint8_t { O_NOM, O_GEN, O_DAT, O_ACC, O_INS, O_PREP };
enum OrdinalKind : uint8_t { O_MASC, O_FEM, O_NEUT, O_PLUR };
struct OrdinalForm {
  uint8_t cs, kind, animate;
};
const char* const kOrdinalEndings[3][4][6] = {
    {{"ый", "ого", "ому", "ый", "ым", "ом"},
     {"ая", "ой", "ой", "ую", "ой", "ой"},
     {"ое", "ого", "ому", "ое", "ым", "ом"},
     {"ые", "ых", "ым", "ые", "ыми", "ых"}},
    {{"о<й", "о<го", "о<му", "о<й", "ы<м", "о<м"},
     {"а<я", "о<й", "о<й", "у<ю", "о<й", "о<й"},
     {"о<е", "о<го", "о<му", "о<е", "ы<м", "о<м"},
     {"ы<е", "ы<х", "ы<м", "ы<е", "ы<ми", "ы<х"}},
    {{"ий", "ьего", "ьему", "ий", "ьим", "ьем"},
     {"ья", "ьей", "ьей", "ью", "ьей", "ьей"},
     {"ье", "ьего", "ьему", "ье", "ьим", "ьем"},
     {"ьи", "ьих", "ьим", "ьи", "ьими", "ьих"}},
};
// Case of the ordinal by the noun's common type code 0..14.
const uint8_t kOrdinalCase[15] = {O_NOM, O_NOM, O_GEN, O_GEN, O_DAT, O_ACC, O_INS, O_PREP,
                                  O_PREP, O_NOM, O_GEN, O_DAT, O_ACC, O_INS, O_PREP};
// Form of a masculine inanimate noun of type code 0..14 (a year).
OrdinalForm type_form(int type) {
  int t = type >= 0 && type <= 14 ? type : 0;
  return {kOrdinalCase[t], static_cast<uint8_t>(t >= 9 ? O_PLUR : O_MASC), 0};
}
// A common type code of the form (for the preposition lists).
int form_type(OrdinalCase cs, bool plural) {
  static const uint8_t sg[6] = {1, 2, 4, 5, 6, 7};
  return sg[cs] + (plural ? 8 : 0);
}
const OrdinalStem kOrdinalUnits[10] = {{"", 0},      {"пе<рв", 0}, {"втор", 1},  {"тре<т", 2},   {"четвё<рт", 0},
                                       {"пя<т", 0},  {"шест", 1},  {"седьм", 1}, {"восьм", 1},   {"девя<т", 0}};
const OrdinalStem kOrdinalTeens[10] = {{"деся<т", 0},      {"оди<ннадцат", 0},  {"двена<дцат", 0},
                                       {"трина<дцат", 0},  {"четы<рнадцат", 0}, {"пятна<дцат", 0},
                                       {"шестна<дцат", 0}, {"семна<дцат", 0},   {"восемна<дцат", 0},
                                       {"девятна<дцат", 0}};
const OrdinalStem kOrdinalTens[10] = {{"", 0},           {"", 0},           {"двадца<т", 0},    {"тридца<т", 0},
                                      {"сороков", 1},    {"пятидеся<т", 0}, {"шестидеся<т", 0}, {"семидеся<т", 0},
                                      {"восьмидеся<т", 0}, {"девяно<ст", 0}};
const OrdinalStem kOrdinalHundreds[10] = {{"", 0},          {"со<т", 0},       {"двухсо<т", 0},   {"трёхсо<т", 0},
                                          {"четырёхсо<т", 0}, {"пятисо<т", 0}, {"шестисо<т", 0}, {"семисо<т", 0},
                                          {"восьмисо<т", 0}, {"девятисо<т", 0}};
const OrdinalStem kOrdinalThousands[10] = {{"", 0},            {"ты<сячн", 0},     {"двухты<сячн", 0},
                                           {"трёхты<сячн", 0}, {"четырёхты<сячн", 0}, {"пятиты<сячн", 0},
                                           {"шеститы<сячн", 0}, {"семиты<сячн", 0},  {"восьмиты<сячн", 0},
                                           {"девятиты<сячн", 0}};

// The forms of год, each with the type codes it may have, for a word that
// has no reading of its own.
struct YearNoun {
  const char* form;
  uint8_t types[2];
};
const YearNoun kYearNouns[] = {{"год", {1, 5}},   {"года", {2, 0}},   {"году", {4, 8}},    {"годом", {6, 0}},
                               {"годе", {7, 0}},  {"годы", {9, 12}},  {"годов", {10, 0}},  {"годам", {11, 0}},
                               {"годами", {13, 0}}, {"годах", {14, 0}}};

// The form of год at word k, nullptr when it is none.
const YearNoun* year_noun(const RusCan* c, int k) {
  std::string b = kalinor_bare(c->word[k]);
  for (const YearNoun& y : kYearNouns)
    if (b == y.form) return &y;
  return nullptr;
}

// Whether the figures s before the year noun form count years rather than
// name a year. Only strings of one or two figures count; they do before the
// form their number takes as a count: год after 1, 21 .. 91; года after
// 2..4, 22..24 .. 94 (but after a preposition of the genitive, as in с 2
// года, it is a year: a count would be с двух лет); годам, годами, годах
// after anything but a round ten (в 90 годах names a decade). Every other
// form (году, годе, годом, годы, годов) and ending (12 года, 95 год) is a
// year.
bool counts_years(const char* s, const YearNoun& noun, const std::string& before) {
  int n = static_cast<int>(std::strlen(s));
  if (n > 2) return false;
  int e = ending_class(s);
  std::string form = noun.form;
  if (form == "год") return e == 1;
  if (form == "года") return (e == 2 || e == 3) && !kalinor_in_list(preposition_list(2), before);
  if (form == "годам" || form == "годами" || form == "годах") return s[n - 1] != '0';
  return false;
}

// Type code of the year noun at word k: the first reading whose preposition
// list holds the word before the number, else the best-scored one.
int year_type(const RusCan* c, int k, const YearNoun* noun, const std::string& before) {
  const RusWord& word = c->words[k];
  int best = 0, best_score = 0;
  for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
    const RusReading& rd = word.reading[r];
    if (rd.type < 1 || rd.type > 14) continue;
    if (kalinor_in_list(preposition_list(rd.type), before)) return rd.type;
    if (!best || rd.score > best_score) {
      best = rd.type;
      best_score = rd.score;
    }
  }
  if (best) return best;
  for (int t : noun->types)
    if (t && kalinor_in_list(preposition_list(t), before)) return t;
  return noun->types[0];
}

std::string ordinal(const OrdinalStem& s, OrdinalForm f) {
  int cs = f.cs;
  if (cs == O_ACC && f.animate && f.kind != O_FEM && f.kind != O_NEUT) cs = O_GEN;
  return std::string(s.stem) + kOrdinalEndings[s.paradigm][f.kind][cs];
}

// An ordinal of up to four figures, not all zeros: the cardinals before its
// last non-zero part in the nominative, that part as the ordinal.
std::string ordinal_text(const char* s, OrdinalForm type) {
  int n = static_cast<int>(std::strlen(s));
  int fig[4] = {0, 0, 0, 0};  // thousands, hundreds, tens, units
  for (int i = 0; i < n; i++) fig[4 - n + i] = s[i] - '0';
  int th = fig[0], h = fig[1], t = fig[2], u = fig[3];
  int part = (u || t == 1) ? 3 : t ? 2 : h ? 1 : 0;  // place of the ordinal
  std::string text;
  if (part > 0 && th) {
    if (th == 1) {
      text += "ты<сяча ";
    } else {
      std::string out, unused;
      char g[2] = {static_cast<char>('0' + th), 0};
      text += kalinor_number_group(out, unused, g, 2, 0, 1) + " ";
    }
  }
  if (part > 1 && h) text += std::string(hundreds_word(h, 0)) + " ";
  if (part > 2 && t >= 2) text += std::string(tens_word(t, 0)) + " ";
  switch (part) {
    case 3: text += t == 1 ? ordinal(kOrdinalTeens[u], type) : ordinal(kOrdinalUnits[u], type); break;
    case 2: text += ordinal(kOrdinalTens[t], type); break;
    case 1: text += ordinal(kOrdinalHundreds[h], type); break;
    default: text += ordinal(kOrdinalThousands[th], type); break;
  }
  return text;
}

// An ordinal of any length up to fifteen figures: above four figures the
// cardinal of the thousands and up in the nominative, then the ordinal of
// the last three (empty when those are zeros).
std::string long_ordinal_text(const char* s, OrdinalForm f) {
  int n = static_cast<int>(std::strlen(s));
  if (n <= kYearFigures) return ordinal_text(s, f);
  std::string last(s + n - 3);
  if (last == "000") return "";
  std::string high = std::string(s, s + n - 3) + "000";
  size_t z = last.find_first_not_of('0');
  return cardinal_text(high.c_str() + std::strspn(high.c_str(), "0"), 0, 0) + " " + ordinal_text(last.c_str() + z, f);
}

// The forms an ordinal's written ending may stand for, most likely first.
struct OrdinalEnding {
  const char* ending;
  OrdinalForm forms[6];
  int count;
};
const OrdinalEnding kOrdinalEndingForms[] = {
    {"й", {{O_NOM, O_MASC, 0}, {O_ACC, O_MASC, 0}, {O_GEN, O_FEM, 0}, {O_DAT, O_FEM, 0}, {O_INS, O_FEM, 0},
           {O_PREP, O_FEM, 0}}, 6},
    {"я", {{O_NOM, O_FEM, 0}}, 1},
    {"е", {{O_NOM, O_NEUT, 0}, {O_NOM, O_PLUR, 0}, {O_ACC, O_NEUT, 0}, {O_ACC, O_PLUR, 0}}, 4},
    {"ю", {{O_ACC, O_FEM, 0}}, 1},
    {"го", {{O_GEN, O_MASC, 0}, {O_GEN, O_NEUT, 0}, {O_ACC, O_MASC, 1}}, 3},
    {"му", {{O_DAT, O_MASC, 0}, {O_DAT, O_NEUT, 0}}, 2},
    {"м", {{O_PREP, O_MASC, 0}, {O_INS, O_MASC, 0}, {O_PREP, O_NEUT, 0}, {O_INS, O_NEUT, 0}, {O_DAT, O_PLUR, 0}}, 5},
    {"х", {{O_GEN, O_PLUR, 0}, {O_PREP, O_PLUR, 0}, {O_ACC, O_PLUR, 1}}, 3},
    {"ми", {{O_INS, O_PLUR, 0}}, 1},
    {"ъ", {{O_NOM, O_MASC, 0}}, 0},  // a Roman numeral: any form (count 0)
};

// The ending of an ordinal word "21й", "5ым" without the letters a full
// ending adds before it (ы, о, и, а, у, ь, е), or null when it is none.
const OrdinalEnding* ordinal_ending(const char* letters) {
  std::string e = letters;
  static const char* const kFull[][2] = {
      {"ый", "й"}, {"ой", "й"}, {"ий", "й"}, {"ей", "й"}, {"ьей", "й"}, {"ая", "я"}, {"ья", "я"},
      {"ое", "е"}, {"ые", "е"}, {"ье", "е"}, {"ьи", "е"}, {"ую", "ю"}, {"ью", "ю"}, {"ого", "го"},
      {"его", "го"}, {"ьего", "го"}, {"ому", "му"}, {"ему", "му"}, {"ьему", "му"}, {"ым", "м"},
      {"ом", "м"}, {"ем", "м"}, {"им", "м"}, {"ьим", "м"}, {"ых", "х"}, {"их", "х"}, {"ьих", "х"},
      {"ыми", "ми"}, {"ими", "ми"},
  };
  for (const auto& f : kFull)
    if (e == f[0]) e = f[1];
  for (const OrdinalEnding& o : kOrdinalEndingForms)
    if (e == o.ending) return &o;
  return nullptr;
}

// The form a noun reading gives an ordinal: its case, its gender (the
// plural for a plural type) and animacy.
OrdinalForm reading_form(const RusReading& rd) {
  OrdinalForm f = type_form(rd.type);
  if (rd.type < 9) {
    int x = rd.extra;
    f.kind = (x == 2 || x == 5) ? O_FEM : (x == 3 || x == 6) ? O_NEUT : O_MASC;
  }
  f.animate = rd.extra == 4 || rd.extra == 5 || rd.extra == 6 || rd.extra == 8;
  return f;
}

bool same_form(OrdinalForm a, OrdinalForm b, bool animate_too) {
  return a.cs == b.cs && a.kind == b.kind && (!animate_too || a.animate == b.animate);
}

// Of the forms an ending allows, the one the noun after agrees with (its
// first reading of class 1 or 2 that fits, within three words), else the
// one a preposition before asks for, else the first.
OrdinalForm choose_form(const RusCan* c, int w, const OrdinalEnding& e) {
  for (int k = w + 1; k <= c->count && k <= w + 3; k++) {
    const RusWord& word = c->words[k];
    bool noun = false;
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
      const RusReading& rd = word.reading[r];
      if ((rd.cls != 1 && rd.cls != 2) || rd.type < 1 || rd.type > 14) continue;
      noun = true;
      OrdinalForm f = reading_form(rd);
      for (int i = 0; i < e.count; i++) {
        OrdinalForm g = e.forms[i];
        bool by_animacy = g.cs == O_ACC && g.kind == O_MASC;
        if (same_form(g, f, by_animacy) || (g.cs == O_ACC && g.animate && f.cs == O_ACC && f.animate &&
                                            (g.kind == f.kind || (g.kind == O_MASC && f.kind == O_NEUT))))
          return f.animate && g.cs == O_ACC ? OrdinalForm{O_ACC, g.kind, 1} : g;
      }
    }
    if (noun) break;
  }
  for (int k = w - 1; k >= 1 && k >= w - 3; k--) {
    std::string b = kalinor_bare(c->word[k]);
    for (int i = 0; i < e.count; i++)
      if (kalinor_in_list(preposition_list(form_type(static_cast<OrdinalCase>(e.forms[i].cs), e.forms[i].kind == O_PLUR)), b))
        return e.forms[i];
  }
  // Without a preposition the prepositional is no reading (он пришёл 12-м:
  // двенадцатым).
  for (int i = 0; i < e.count; i++)
    if (e.forms[i].cs != O_PREP) return e.forms[i];
  return e.forms[0];
}

// The form of the name or noun at word k for the Roman numeral after it: of
// its singular readings, the one a preposition before the name asks for, else
// the nominative, else the best scored (памятник Петру I, портрет Екатерины
// II).
bool name_form(const RusCan* c, int k, OrdinalForm* f) {
  const RusWord& word = c->words[k];
  std::string before = k > 1 ? kalinor_bare(c->word[k - 1]) : std::string();
  int best = 0;
  for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
    const RusReading& rd = word.reading[r];
    if ((rd.cls != 1 && rd.cls != 2) || rd.type < 1 || rd.type > 8) continue;
    if (!before.empty() && kalinor_in_list(preposition_list(rd.type), before)) {
      best = r;
      break;
    }
    if (!best || (rd.type == 1 && word.reading[best].type != 1) ||
        (word.reading[best].type != 1 && rd.score > word.reading[best].score))
      best = r;
  }
  if (!best) return false;
  *f = reading_form(word.reading[best]);
  return true;
}

// The form of a Roman numeral read as an ordinal: agreeing with the name
// or noun in the nominative just before it (Пётр I, Екатерина II, глава
// IV), else with the noun after it (в XIX веке), else in the case of a
// preposition before it, else the masculine nominative.
OrdinalForm any_form(const RusCan* c, int w) {
  auto first_noun = [&](int k, bool nominative, OrdinalForm* f) {
    const RusWord& word = c->words[k];
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
      const RusReading& rd = word.reading[r];
      if ((rd.cls != 1 && rd.cls != 2) || rd.type < 1 || rd.type > 14) continue;
      if (nominative && rd.type != 1) continue;
      *f = reading_form(rd);
      f->animate = 0;
      return true;
    }
    return false;
  };
  OrdinalForm f{O_NOM, O_MASC, 0};
  // The two ends of a range (в XV-XVI вв.) are each one, in the case of the
  // noun after the second and the gender of its plural.
  auto roman = [&](int k) {
    if (k < 1 || k > c->count) return false;
    std::string b = kalinor_bare(c->word[k]);
    return b.size() >= 2 && b.back() == 'ъ' && std::strspn(b.c_str(), "0123456789") == b.size() - 1;
  };
  if (roman(w + 1) || roman(w - 1)) {
    int k = roman(w + 1) ? w + 2 : w + 1;
    const RusWord& word = c->words[k <= c->count ? k : 0];
    // Its plural readings first (века: the nominative plural).
    int best = 0;
    for (int r = 1; k <= c->count && r <= word.count && r <= RUS_READINGS; r++) {
      const RusReading& rd = word.reading[r];
      if ((rd.cls != 1 && rd.cls != 2) || rd.type < 1 || rd.type > 14) continue;
      if (best == 0 || (rd.type >= 9 && word.reading[best].type < 9)) best = r;
    }
    if (best != 0) {
      const RusReading& rd = word.reading[best];
      f = reading_form(rd);
      if (f.kind == O_PLUR) f.kind = (rd.extra == 2 || rd.extra == 5) ? O_FEM : (rd.extra == 3 || rd.extra == 6) ? O_NEUT : O_MASC;
      f.animate = 0;
      return f;
    }
  }
  if (w > 1) {
    const char* before = c->word[w - 1];
    std::string b = kalinor_bare(before);
    OrdinalForm unused;
    bool preposition = false;
    for (int t = 1; t <= 14 && !preposition; t++) preposition = kalinor_in_list(preposition_list(t), b);
    if (!preposition && !first_noun(w - 1, false, &unused) && !b.empty() &&
        (rus_is_capital(b[0]) || rus_is_lower(b[0]))) {
      // A name the dictionary does not decline: its gender by its ending,
      // its case that of a preposition before it (при Иване IV).
      f.kind = (b.back() == 'а' || b.back() == 'я') ? O_FEM : O_MASC;
      if (w > 2) {
        std::string p = kalinor_bare(c->word[w - 2]);
        for (int t = 2; t <= 8; t++)
          if (kalinor_in_list(preposition_list(t), p)) {
            f.cs = kOrdinalCase[t];
            break;
          }
      }
      return f;
    }
    if (name_form(c, w - 1, &f)) return f;
  }
  if (w < c->count && first_noun(w + 1, false, &f)) return f;
  for (int k = w - 1; k >= 1 && k >= w - 2; k--) {
    std::string b = kalinor_bare(c->word[k]);
    for (int t = 1; t <= 8; t++)
      if (kalinor_in_list(preposition_list(t), b)) return {kOrdinalCase[t], O_MASC, 0};
  }
  return f;
}

// Whether word w (figures, then letters) is an ordinal: the figures' end in
// *figures_end and the ending's forms, else null.
const OrdinalEnding* ordinal_word(const char* s, size_t* figures_end) {
  size_t n = std::strspn(s, "0123456789");
  if (n == 0 || n > kLongFigures || s[n] == '\0') return nullptr;
  *figures_end = n;
  return ordinal_ending(s + n);
}

// The genitive month names (a day before one of them is a date).
const char kMonths[] = " января февраля марта апреля мая июня июля августа сентября октября ноября декабря ";
bool month_at(const RusCan* c, int k) { return k <= c->count && kalinor_in_list(kMonths, kalinor_bare(c->word[k])); }

// The case of a date's day: the preposition before it (в, на, за, через,
// про, по the accusative; к the dative; о, при the prepositional; those of
// the genitive the genitive); without one the nominative when the date
// begins its sentence or follows сегодня, завтра, вчера, дата or a colon,
// else the genitive (a date naming when something happens). A holiday's day
// (с Восьмым марта, к Восьмому марта) takes the instrumental after с and the
// nominative without a preposition.
OrdinalCase date_case(const RusCan* c, int w, bool holiday = false) {
  if (w <= 1) return O_NOM;
  std::string b = kalinor_bare(c->word[w - 1]);
  // The later day of a list takes the case of the first (на 3 и 4 июня).
  if (w > 2 && kalinor_in_list(" и или ", b) && all_figures(c->word[w - 2])) return date_case(c, w - 2, holiday);
  if (holiday && kalinor_in_list(" с С со Со ", b)) return O_INS;
  if (kalinor_in_list(" в В во Во на На за За через Через про Про по По ", b)) return O_ACC;
  if (kalinor_in_list(" к К ко Ко ", b)) return O_DAT;
  if (kalinor_in_list(" о О об Об при При ", b)) return O_PREP;
  if (kalinor_in_list(preposition_list(2), b) || kalinor_in_list(" после После около Около накануне Накануне ", b))
    return O_GEN;
  if (holiday) return O_NOM;
  if (std::strchr(c->words[w - 1].separator, ':') != nullptr ||
      kalinor_in_list(" сегодня Сегодня сиводня Сиводня севодня Севодня завтра Завтра вчера Вчера дата Дата ", b))
    return O_NOM;
  return O_GEN;
}

// The forms of число that name a day (5 и 20 числа).
const char kDayNouns[] = " число числа числу числом числе ";
bool day_at(const RusCan* c, int k) {
  return k <= c->count && (month_at(c, k) || kalinor_in_list(kDayNouns, kalinor_bare(c->word[k])));
}

// Whether the figures at word w are a date's day: 1 to 31 before a month or
// a form of число, or before по, до, и, или or a dash and a later day (с 5
// по 12 марта, 5 и 20 числа).
bool date_day(const RusCan* c, int w) {
  const char* s = c->word[w];
  int n = static_cast<int>(std::strlen(s));
  if (n > 2 || std::atoi(s) < 1 || std::atoi(s) > 31) return false;
  if (day_at(c, w + 1)) return true;
  if (w + 2 > c->count) return false;
  int k = w + 1;
  if (kalinor_in_list(" по до и или ", kalinor_bare(c->word[k]))) k++;
  if (!all_figures(c->word[k]) || std::strlen(c->word[k]) > 2) return false;
  return day_at(c, k + 1);
}

// The written ending of an ordinal of a holiday's day in case cs, which the
// ordinal's own reading then takes (8 Марта after с: 8ым).
const char* holiday_ending(OrdinalCase cs) {
  switch (cs) {
    case O_GEN: return "ого";
    case O_DAT: return "ому";
    case O_INS: return "ым";
    case O_PREP: return "ом";
    default: return "ое";
  }
}

// The words of figures read group by group (a phone number, a code): each
// leading zero "ноль", the rest a number in the nominative (007: ноль ноль
// семь; 00: ноль ноль), in groups of three when it is too long for one.
std::string digits_text(const char* s) {
  std::string text;
  size_t z = std::strspn(s, "0");
  for (size_t i = 0; i < z; i++) text += std::string(units_word(0, 0, 0)) + " ";
  if (s[z]) text += std::strlen(s + z) > kLongFigures ? long_text(s + z) : cardinal_text(s + z, 0, 0);
  return text;
}

// Whether words k and k + 1 are figures with only blanks, dashes and
// brackets between them (groups of one number, or the two ends of a range).
bool figures_joined(const RusCan* c, int k) {
  if (k < 1 || k >= c->count || !all_figures(c->word[k]) || !all_figures(c->word[k + 1])) return false;
  const char* sep = c->words[k].separator;
  return std::strspn(sep, " -_()") == std::strlen(sep);
}

// Four figures from 1000 to 2999, read as a year where nothing else says
// what they count.
bool year_like(const char* s) { return std::strlen(s) == 4 && (s[0] == '1' || s[0] == '2'); }

// Whether word k is a noun (a reading of class 1 or 2).
bool noun_at(const RusCan* c, int k) {
  if (k > c->count) return false;
  const RusWord& word = c->words[k];
  for (int r = 1; r <= word.count && r <= RUS_READINGS; r++)
    if (word.reading[r].cls == 1 || word.reading[r].cls == 2) return true;
  return false;
}

// The form of year figures at word w that stand in a range of years "с A по
// B", "от A до B" (B read as a year: before a form of год that names one, or
// both four figures of a year with no noun after B): A the genitive, B that
// of по (the accusative) or до (the genitive); false when w is none.
bool range_year(const RusCan* c, int w, OrdinalForm* f) {
  auto from = [&](int k) { return k >= 1 && kalinor_in_list(" с С со Со от От ", kalinor_bare(c->word[k])); };
  auto to = [&](int k) { return k >= 1 && k <= c->count && kalinor_in_list(" по до ", kalinor_bare(c->word[k])); };
  int a = w, b = w + 2;
  if (!(from(w - 1) && to(w + 1))) {
    a = w - 2;
    b = w;
    if (!(a >= 1 && from(a - 1) && to(a + 1))) return false;
  }
  if (b > c->count || !all_figures(c->word[a]) || !all_figures(c->word[b])) return false;
  std::string to_word = kalinor_bare(c->word[a + 1]);
  const YearNoun* noun = b < c->count && std::strlen(c->word[b]) <= kYearFigures ? year_noun(c, b + 1) : nullptr;
  bool years = noun ? !counts_years(c->word[b], *noun, to_word)
                    : year_like(c->word[a]) && year_like(c->word[b]) && !noun_at(c, b + 1);
  if (!years || (w == b && noun)) return false;  // B before год: the noun's own form
  *f = {w == a ? O_GEN : to_word == "до" ? O_GEN : O_ACC, O_MASC, 0};
  return true;
}

// Whether the first noun after the figures at word w (past the words that
// may be adjectives) is a singular form that no count ending in class e
// takes: a dative, instrumental or prepositional after any figures but one,
// or a genitive after 5 and up (во 2 квартале, ученик 9 класса). The
// figures are then an ordinal agreeing with it, its form in *f.
bool ordinal_noun(const RusCan* c, int w, int e, OrdinalForm* f) {
  if (e == 1) return false;
  for (int k = w + 1; k <= c->count && k <= w + 3; k++) {
    const RusWord& word = c->words[k];
    bool adjective = false, found = false;
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) adjective = adjective || word.reading[r].cls == 3;
    if (adjective) continue;
    for (int r = 1; r <= word.count && r <= RUS_READINGS; r++) {
      const RusReading& rd = word.reading[r];
      if (rd.cls != 1 && rd.cls != 2) continue;
      int t = rd.type;
      // A plural, a nominative or accusative, or the genitive after 2, 3, 4
      // may be what the figures count.
      if (t == 1 || t == 5 || t > 8 || (e <= 3 && t == 2)) return false;
      if (t == 4 || t >= 6 || (e == 4 && (t == 2 || t == 3))) {
        *f = reading_form(rd);
        found = true;
      }
    }
    return found;
  }
  return false;
}

// A count in the nominative made the accusative that в, на, за, через, про
// ask for: тысяча becomes тысячу, and одна before it одну, or nothing at the
// start (в тысячу пятьсот рублей, за двадцать одну тысячу).
void accusative_count(std::string& text) {
  const std::string one = "одна< ", thousand = "ты<сяча";
  size_t at = text.find(thousand);
  if (at == std::string::npos || (at + thousand.size() < text.size() && text[at + thousand.size()] != ' ')) return;
  text.replace(at + thousand.size() - 1, 1, "у");
  if (at >= one.size() && text.compare(at - one.size(), one.size(), one) == 0) {
    size_t start = at - one.size();
    if (text.find_first_not_of(' ') == start) text.erase(start, one.size());
    else text.replace(start, one.size(), "одну< ");
  }
}

// Zero in case cs: the data give one word for every case (ноль), the
// oblique cases are нуля, нулю, нулём, нуле (около 0, к 0).
std::string zero_word(int cs, int gender) {
  switch (cs) {
    case 2: case 3: case 10: return "нуля<";
    case 4: case 11: return "нулю<";
    case 6: case 13: return "нулё<м";
    case 7: case 8: case 14: return "нуле<";
    default: return units_word(0, cs, gender);
  }
}

// The text that replaces figure word w. A run of three figure words or more
// (a phone number in groups) is read group by group, and so is a string
// with leading zeros (a code); the first of two joined figure words (a
// range, 1914-1918 годах) reads as the noun after the second asks.
std::string number_text(const RusCan* c, int w) {
  const char* s = c->word[w];
  int n = static_cast<int>(std::strlen(s));
  int first = w, last = w;
  while (figures_joined(c, first - 1)) first--;
  while (figures_joined(c, last)) last++;
  if (last - first >= 2) return digits_text(s);
  bool zeros = std::strspn(s, "0") == static_cast<size_t>(n);
  // The leading zeros of a string of two figures or more are read, each
  // "ноль" (007, 00); the number after them is read as the noun asks.
  std::string leading;
  if (n >= 2 && n <= kLongFigures && s[0] == '0') {
    if (zeros) return digits_text(s);
    leading = digits_text(std::string(s, std::strspn(s, "0")).c_str());
  }
  int next = last > w ? w + 2 : w + 1;  // the word after a range's second end
  const YearNoun* noun = !zeros && n <= kYearFigures && next <= c->count ? year_noun(c, next) : nullptr;
  if (noun) {
    std::string before = w > 1 ? kalinor_bare(c->word[w - 1]) : std::string();
    if (!counts_years(s, *noun, before)) {
      OrdinalForm f = type_form(year_type(c, next, noun, before));
      if (first < w || last > w) f.kind = O_MASC;  // each end of a range is one year
      return ordinal_text(s, f);
    }
  }
  OrdinalForm year;
  if (range_year(c, w, &year)) return ordinal_text(s, year);
  if (date_day(c, w)) return ordinal_text(s + std::strspn(s, "0"), {date_case(c, w), O_NEUT, 0});
  OrdinalForm agreeing;
  if (leading.empty() && first == last && ordinal_noun(c, w, ending_class(s), &agreeing))
    return long_ordinal_text(s, agreeing);
  if (n > kLongFigures && !zeros) return long_text(s);
  int cs, gender;
  bool governed;
  number_case(c, w, ending_class(s), &cs, &gender, &governed);
  // A range's first end is in the case of its second, whose count the noun
  // after them shows (3-5 дней: три пять; от 3-5 дней: трёх пяти), in its
  // own gender.
  if (last > w && all_figures(c->word[last])) {
    int second_gender = 0, second = ending_class(c->word[last]);
    number_case(c, w, second, &cs, &second_gender, &governed);
    // The genitive singular that a count of 2, 3, 4 takes is a nominative
    // count for a first end of 1 too (1-2 дня: один два).
    if ((second == 2 || second == 3) && (cs == 2 || cs == 3)) cs = 0;
  }
  if (zeros) return zero_word(cs, gender);
  if (governed) return leading + genitive_text(s + std::strspn(s, "0"), gender);
  std::string text = leading + cardinal_text(s + std::strspn(s, "0"), cs, gender);
  bool count = cs == 0 && (noun_at(c, w + 1) || noun_at(c, w + 2));  // в 1 500 рублей, not в 1914
  if ((cs == 5 && ending_class(s) == 1) || (count && w > 1 && kalinor_in_list(kAccusativeList, kalinor_bare(c->word[w - 1]))))
    accusative_count(text);
  return text;
}

// Whether a word that governs the genitive stands before word w, with only
// figures between them.
bool genitive_before(const RusCan* c, int w) {
  int cs = case_before(c, w);
  return cs == 10 || cs == kWeakGenitive;
}

// A decimal fraction as rppr writes it: figures, "и", figures of one or two
// (десятых, сотых), ending at word k with the denominator.
bool fraction_at(const RusCan* c, int k) {
  if (k < 4) return false;
  std::string d = kalinor_bare(c->word[k]);
  return (d == "десятых" || d == "сотых") && all_figures(c->word[k - 1]) && kalinor_bare(c->word[k - 2]) == "и" &&
         all_figures(c->word[k - 3]);
}

// The words of figures s as a feminine count (целых, десятых understood):
// in the nominative, the accusative (одну) or the genitive.
std::string feminine_count(const char* s, bool genitive, bool accusative) {
  const char* f = s + std::strspn(s, "0");
  if (*f == '\0') return genitive ? "ноля<" : units_word(0, 0, 0);
  if (genitive) return genitive_text(f, 2);
  std::string text = cardinal_text(f, 1, 2);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::string one = units_text(1, 1, 2, 0);  // одна
  if (accusative && text.size() >= one.size() && text.compare(text.size() - one.size(), one.size(), one) == 0)
    text.replace(text.size() - one.size(), one.size(), "одну<");
  return text;
}

// The words of the rouble a sum may end in, and the scale words a fraction
// may count.
const char kRoubles[] = " рублей рубля рубль руб ";
const char kScales[] = " тысяч тысячи тысяча миллионов миллиона миллион миллиардов миллиарда миллиард "
                       "триллионов триллиона триллион ";

// The form of a counted noun after figures s: one (after 1, 21 ...), few
// (after 2, 3, 4 ...) or many, in the genitive after a governing word (few
// after 1, many else).
const char* count_form(const char* s, bool governed, const char* one, const char* few, const char* many) {
  int e = ending_class(s);
  if (governed) return e == 1 ? few : many;
  return e == 1 ? one : e <= 3 ? few : many;
}

// Removes words w .. w + n - 1; the words after them move down.
void drop_words(RusCan* c, int w, int n) {
  for (int i = w; i + n <= c->count; i++) {
    std::memcpy(c->word[i], c->word[i + n], RUS_WORD_SIZE);
    c->words[i] = c->words[i + n];
    c->marks[i] = c->marks[i + n];
    c->junction[i] = c->junction[i + n];
  }
  c->count -= n;
}

// A sum in roubles with its kopecks, written as a decimal fraction of
// hundredths ending at word k before the rouble's word (12 345,67 руб.):
// the roubles, their word, then the kopecks and theirs, none when they are
// 00 (85 000,00 RUB: восемьдесят пять тысяч рублей).
void read_money(RusCan* c, int k, bool genitive, bool accusative) {
  std::string whole = c->word[k - 3], kopecks = c->word[k - 1];
  const char* w = whole.c_str() + std::strspn(whole.c_str(), "0");
  std::string text;
  if (*w == '\0') text = genitive ? "ноля<" : units_word(0, 0, 0);
  else text = genitive ? genitive_text(w, 0) : cardinal_text(w, 0, 0);
  if (accusative) accusative_count(text);
  text += std::string(" ") + count_form(whole.c_str(), genitive, "ру<бль", "рубля<", "рубле<й");
  if (std::strspn(kopecks.c_str(), "0") < kopecks.size())
    text += " " + feminine_count(kopecks.c_str(), genitive, accusative) + " " +
            count_form(kopecks.c_str(), genitive, "копе<йка", "копе<йки", "копе<ек");
  const std::string one_kopeck = "копе<йка";
  if (accusative && text.ends_with(one_kopeck)) text.replace(text.size() - one_kopeck.size(), one_kopeck.size(), "копе<йку");
  drop_words(c, k - 3, 4);  // the whole number, и, the kopecks, сотых
  kalinor_insert_words(c, text.c_str(), k - 3);
}

// Reads the decimal fraction ending at word k: the whole number and the
// numerator as feminine counts, the denominator agreeing with the numerator
// (одна десятая, две десятых), all in the genitive after a word that
// governs it (до ноля и пяти десятых).
void read_fraction(RusCan* c, int k) {
  bool genitive = genitive_before(c, k - 3);
  // After в, на, за, через, про the fraction is an accusative (на одну десятую).
  bool accusative = !genitive && k > 4 && kalinor_in_list(kAccusativeList, kalinor_bare(c->word[k - 4]));
  if (k < c->count && kalinor_bare(c->word[k]) == "сотых" && kalinor_in_list(kRoubles, kalinor_bare(c->word[k + 1]))) {
    read_money(c, k, genitive, accusative);
    return;
  }
  std::string numerator = c->word[k - 1];
  int n = static_cast<int>(numerator.size());
  bool one = numerator[n - 1] == '1' && !(n >= 2 && numerator[n - 2] == '1');
  std::string d = kalinor_bare(c->word[k]);
  std::string denominator = d == "десятых" ? "деся<т" : "со<т";
  denominator += one ? (genitive ? "ой" : accusative ? "ую" : "ая") : "ых";
  kalinor_insert_words(c, denominator.c_str(), k);
  kalinor_insert_words(c, feminine_count(numerator.c_str(), genitive, accusative).c_str(), k - 1);
  std::string whole = c->word[k - 3];
  // Before a scale word the whole number is counted in целых, so that it is
  // heard as one (три целых две десятых миллиарда).
  if (k < c->count && kalinor_in_list(kScales, kalinor_bare(c->word[k + 1]))) {
    int w = static_cast<int>(whole.size());
    bool whole_one = whole[w - 1] == '1' && !(w >= 2 && whole[w - 2] == '1');
    const char* whole_word = !whole_one ? "це<лых" : genitive ? "це<лой" : accusative ? "це<лую" : "це<лая";
    kalinor_insert_words(c, whole_word, k - 2);
  }
  kalinor_insert_words(c, feminine_count(whole.c_str(), genitive, accusative).c_str(), k - 3);
}

// Units written as abbreviations or signs reach the sentence in the
// genitive plural; the form a count takes, by nominative singular and
// genitive singular.
struct UnitForms {
  const char* plural;  // genitive plural, as written
  const char* one;     // after 1, 21 ...
  const char* few;     // after 2, 3, 4 ... and after a fraction
};
const UnitForms kUnits[] = {
    {"километров", "километр", "километра"},   {"метров", "метр", "метра"},
    {"сантиметров", "сантиметр", "сантиметра"}, {"миллиметров", "миллиметр", "миллиметра"},
    {"дециметров", "дециметр", "дециметра"},   {"килограммов", "килограмм", "килограмма"},
    {"граммов", "грамм", "грамма"},             {"миллиграммов", "миллиграмм", "миллиграмма"},
    {"тонн", "тонна", "тонны"},                 {"центнеров", "центнер", "центнера"},
    {"литров", "литр", "литра"},                {"миллилитров", "миллилитр", "миллилитра"},
    {"гектаров", "гектар", "гектара"},          {"часов", "час", "часа"},
    {"минут", "минута", "минуты"},              {"секунд", "секунда", "секунды"},
    {"процентов", "процент", "процента"},       {"градусов", "градус", "градуса"},
    {"рублей", "рубль", "рубля"},               {"копеек", "копейка", "копейки"},
    {"долларов", "доллар", "доллара"},         {"тысяч", "тысяча", "тысячи"},
    {"миллионов", "миллион", "миллиона"},       {"миллиардов", "миллиард", "миллиарда"},
    {"триллионов", "триллион", "триллиона"},    {"месяцев", "месяц", "месяца"},
    {"недель", "неделя", "недели"},             {"штук", "штука", "штуки"},
    {"микрограммов", "микрограмм", "микрограмма"}, {"микрометров", "микрометр", "микрометра"},
    {"миллисекунд", "миллисекунда", "миллисекунды"}, {"атмосфер", "атмосфера", "атмосферы"},
    {"калорий", "калория", "калории"},          {"килокалорий", "килокалория", "килокалории"},
    {"этажей", "этаж", "этажа"},                {"соток", "сотка", "сотки"},
    {"таблеток", "таблетка", "таблетки"},
    // Electrical, power and data units (their genitive plural is the
    // nominative singular: пять ватт, один ватт, два ватта).
    {"ватт", "ватт", "ватта"},                  {"киловатт", "киловатт", "киловатта"},
    {"мегаватт", "мегаватт", "мегаватта"},      {"киловатт-часов", "киловатт-час", "киловатт-часа"},
    {"вольт", "вольт", "вольта"},                {"киловольт", "киловольт", "киловольта"},
    {"ампер", "ампер", "ампера"},                {"миллиампер", "миллиампер", "миллиампера"},
    {"герц", "герц", "герца"},                  {"килогерц", "килогерц", "килогерца"},
    {"мегагерц", "мегагерц", "мегагерца"},      {"гигагерц", "гигагерц", "гигагерца"},
    {"миллиампер-часов", "миллиампер-час", "миллиампер-часа"},
    {"ампер-часов", "ампер-час", "ампер-часа"},  {"ньютон-метров", "ньютон-метр", "ньютон-метра"},
    {"килобит", "килобит", "килобита"},          {"мегабит", "мегабит", "мегабита"},
    {"гигабит", "гигабит", "гигабита"},
    {"килобайт", "килобайт", "килобайта"},      {"мегабайт", "мегабайт", "мегабайта"},
    {"гигабайт", "гигабайт", "гигабайта"},      {"терабайт", "терабайт", "терабайта"},
    // Units of two words: an adjective and its noun.
    {"квадратных метров", "квадратный метр", "квадратных метра"},
    {"квадратных километров", "квадратный километр", "квадратных километра"},
    {"квадратных сантиметров", "квадратный сантиметр", "квадратных сантиметра"},
    {"квадратных миллиметров", "квадратный миллиметр", "квадратных миллиметра"},
    {"международных единиц", "международная единица", "международные единицы"},
    {"кубических метров", "кубический метр", "кубических метра"},
    {"лошадиных сил", "лошадиная сила", "лошадиные силы"},
    {"столовых ложек", "столовая ложка", "столовые ложки"},
    {"чайных ложек", "чайная ложка", "чайные ложки"},
};

// The unit that words k (and k + 1, for a unit of two words) spell, or null.
const UnitForms* unit_at(const RusCan* c, int k, const std::string& b) {
  for (const UnitForms& u : kUnits) {
    const char* blank = std::strchr(u.plural, ' ');
    if (blank == nullptr) {
      if (b == u.plural) return &u;
    } else if (k < c->count && b == std::string(u.plural, blank) && kalinor_bare(c->word[k + 1]) == blank + 1) {
      return &u;
    }
  }
  return nullptr;
}

// The plural of the unit word one (a noun, or the adjective of a unit of two
// words) in the dative (dative true: метрам, квадратным) or the
// prepositional (метрах, квадратных).
std::string oblique_plural(const std::string& one, bool adjective, bool dative) {
  std::string stem = one;
  if (adjective) {
    // The nominative singular's two last letters (-ый, -ий, -ой, -ая).
    stem.resize(stem.size() - 2);
    bool i = one.ends_with("ий") || std::strchr("гкхжшчщ", stem.back()) != nullptr;
    return stem + (i ? "и" : "ы") + (dative ? "м" : "х");
  }
  bool soft = false;
  if (stem.ends_with("ь") || stem.ends_with("я")) {
    soft = true;
    stem.resize(stem.size() - 1);
  } else if (stem.ends_with("а")) {
    stem.resize(stem.size() - 1);
  }
  return stem + (soft ? "я" : "а") + (dative ? "м" : "х");
}

// The singular of the unit word one in the dative or the prepositional, for
// a count ending in 1 (при 1 градусе, к 21 минуте, о 1 квадратном метре).
std::string oblique_singular(const std::string& one, bool adjective, bool dative) {
  std::string stem = one;
  if (adjective) {
    bool feminine = one.ends_with("ая") || one.ends_with("яя");
    stem.resize(stem.size() - 2);
    if (feminine) return stem + "ой";
    return stem + (dative ? "ому" : "ом");
  }
  if (stem.ends_with("ия")) return stem.substr(0, stem.size() - 2) + "ии";
  // (One byte a letter: the source is compiled in the code page.)
  if (stem.ends_with("а") || stem.ends_with("я")) return stem.substr(0, stem.size() - 1) + "е";
  if (stem.ends_with("ь")) return stem.substr(0, stem.size() - 1) + (dative ? "ю" : "е");
  return stem + (dative ? "у" : "е");
}

// The case a preposition before a count of units of class e gives the unit,
// when it is no genitive or accusative: 14 the prepositional after при, о
// (при 180 градусах), 11 the dative after к, and after по for a count
// ending in 1 (по 1 таблетке; по 2 таблетки is an accusative); else 0.
int unit_case_after(const std::string& word, int e) {
  std::string b = word;
  if (!b.empty()) b[0] = rus_lower(b[0]);
  if (b == "при" || b == "о" || b == "об" || b == "обо") return 14;
  if (b == "к" || b == "ко" || (b == "по" && e == 1)) return 11;
  return 0;
}

// с before a number word that begins with ст or вт is со (со ста, со
// второго); о before one that begins with a vowel is об (об одном, об
// восьми stays о).
void vowel_preposition(RusCan* c, int w) {
  if (w < 2) return;
  char* before = c->word[w - 1];
  std::string b = kalinor_bare(before);
  std::string first = kalinor_bare(c->word[w]);
  if ((b == "о" || b == "О") && !first.empty() && std::strchr("аоуэи", first[0]) != nullptr) {
    before[1] = 'б';
    before[2] = '\0';
    return;
  }
  if (b != "с" && b != "С") return;
  if (first.rfind("ст", 0) != 0 && first.rfind("вт", 0) != 0) return;
  before[1] = 'о';
  before[2] = '\0';
}

// The first part a number of 1 to 1000 gives a compound word: its genitive
// (пяти, двадцатипяти, сорока, двухсот), but одно for 1, сто for a hundred
// and тысяче for a thousand; with the 1-based place of its ё in *yo (0
// none). Empty for other numbers.
std::string compound_stem(const char* s, int* yo) {
  *yo = 0;
  const char* f = s + std::strspn(s, "0");
  int value = std::atoi(f);
  if (value < 1 || value > 1000) return "";
  std::string words = value == 1000 ? "тысяче" : genitive_text(f, 0);
  std::string stem;
  for (char ch : words)
    if (ch != '<' && ch != ' ') stem += ch;
  if (stem.ends_with("одного")) stem.resize(stem.size() - 2);  // одно
  if (value >= 100 && value < 200 && stem.starts_with("ста")) stem[2] = 'о';  // столетний
  size_t at = stem.find('ё');
  if (at != std::string::npos) {
    stem[at] = 'е';  // the words carry ё in their marks, as the text's do
    *yo = static_cast<int>(at) + 1;
  }
  return stem;
}

// Figures joined by a hyphen to the word after them (3-комнатная, к
// 50-летию) become one word: the number's compound stem and that word
// (трёхкомнатная, пятидесятилетию); an ending of the number's own case after
// the hyphen (5-ти) is dropped. A form the dictionary does not know is
// stressed where the word after the hyphen is, else on that word's first
// vowel.
void join_compound(RusCan* c, int k) {
  int yo = 0;
  std::string stem = compound_stem(c->word[k], &yo);
  std::string right = c->word[k + 1];
  if (stem.empty() || stem.size() + right.size() > RUS_WORD_CHARS) return;
  if (right.size() <= 3 && stem.ends_with(right)) {
    // The ending of the number's own case (с 5-ти лет): the figures alone,
    // read in the case their context asks for.
    std::memcpy(c->words[k].separator, c->words[k + 1].separator, sizeof c->words[k].separator);
    c->words[k].kept += c->words[k + 1].kept;
    drop_words(c, k + 1, 1);
    return;
  }
  std::string joined = stem + right;
  std::memcpy(c->word[k], joined.c_str(), joined.size() + 1);
  std::memcpy(c->words[k].separator, c->words[k + 1].separator, sizeof c->words[k].separator);
  c->words[k].kept += c->words[k + 1].kept;
  c->words[k + 1].kept = 0;
  drop_words(c, k + 1, 1);
  c->current = k;
  c->marks[k] = RusMarks{};
  if (kalinor_lookup(c, c->word[k])) return;
  int stressed = kalinor_lookup(c, right.c_str()) ? c->words[k].reading[1].stressed : 0;
  int vowels = 0;
  for (char ch : stem) vowels += rus_is_vowel(ch);
  c->marks[k].stressed = static_cast<uint8_t>(vowels + (stressed > 0 ? stressed : 1));
  c->marks[k].yo = static_cast<uint8_t>(yo);
  c->words[k].count = 0;
}

}  // namespace

int kalinor_count_class(const char* s) { return all_figures(s) ? ending_class(s) : 0; }

void kalinor_units(RusCan* c) {
  for (int k = c->count - 1; k >= 1; k--)
    if (all_figures(c->word[k]) && std::strcmp(c->words[k].separator, "-") == 0 && rus_is_lower(c->word[k + 1][0]) &&
        ordinal_ending(c->word[k + 1]) == nullptr)
      join_compound(c, k);
  for (int k = 2; k <= c->count; k++) {
    std::string b = kalinor_bare(c->word[k]);
    // A day before a month name written with a capital names a holiday (с 8
    // Марта: с Восьмым марта); only here, before the lookup, is the capital
    // still seen. The day becomes an ordinal in the case of its preposition.
    const char* day = c->word[k - 1];
    std::string lower = b;
    for (char& ch : lower) ch = rus_lower(ch);
    if (!b.empty() && rus_is_capital(b[0]) && kalinor_in_list(kMonths, lower) && all_figures(day) && std::strlen(day) <= 2 && std::atoi(day) >= 1 &&
        std::atoi(day) <= 31) {
      std::strcat(c->word[k - 1], holiday_ending(date_case(c, k - 1, true)));
      continue;
    }
    // "см." after a number is centimetres, not the "смотри" of a reference.
    if (b == "смотри" && all_figures(c->word[k - 1])) {
      std::memcpy(c->word[k], "сантиметров", sizeof "сантиметров");
      b = c->word[k];
    }
    // "руб", "коп" after figures or a scale word (250 тыс. руб.) are the
    // rouble and the kopeck.
    if ((b == "руб" || b == "коп") && (all_figures(c->word[k - 1]) || kalinor_in_list(kScales, kalinor_bare(c->word[k - 1])))) {
      const char* full = b == "руб" ? "рублей" : "копеек";
      std::memcpy(c->word[k], full, std::strlen(full) + 1);
      b = full;
    }
    const UnitForms* unit = unit_at(c, k, b);
    if (unit == nullptr) continue;
    const char* form = nullptr;
    std::string oblique_form;
    if (fraction_at(c, k - 1)) {
      form = unit->few;
    } else if (all_figures(c->word[k - 1])) {
      // The words before the figures are not looked up yet: the one that may
      // govern them is, so that a comparative or a verb there is seen (the
      // analysis of the sentence looks it up again).
      for (int j = k - 2; j >= 1 && j >= k - 4; j--) {
        if (all_figures(c->word[j])) continue;
        if (c->words[j].count == 0) {
          c->current = j;
          kalinor_lookup(c, c->word[j]);
        }
        std::string between = kalinor_bare(c->word[j]);
        if (!kalinor_in_list(kParticles, between) && !sign_word(between)) break;
      }
      int e = ending_class(c->word[k - 1]);
      // A preposition of the prepositional or the dative before the count
      // (past a sign) puts the unit in that plural, which the count follows.
      int p = k - 2;
      if (p >= 2 && sign_word(kalinor_bare(c->word[p]))) p--;
      // Round thousands and millions govern the unit themselves (к 2000000
      // рублей: к двум миллионам рублей).
      const char* figures = c->word[k - 1];
      size_t length = std::strlen(figures);
      bool round = length >= 4 && std::strcmp(figures + length - 3, "000") == 0;
      int oblique = p >= 1 && !round ? unit_case_after(kalinor_bare(c->word[p]), e) : 0;
      if (oblique != 0) {
        const char* blank = std::strchr(unit->one, ' ');
        std::string first = blank != nullptr ? std::string(unit->one, blank) : std::string(unit->one);
        auto oblique_word = e == 1 ? oblique_singular : oblique_plural;
        std::string word = oblique_word(first, blank != nullptr, oblique == 11);
        if (blank != nullptr) word += " " + oblique_word(blank + 1, false, oblique == 11);
        oblique_form = word;
        form = oblique_form.c_str();
      }
      bool governed = genitive_before(c, k - 1);
      if (form == nullptr)
        form = e == 1 ? (governed ? unit->few : unit->one) : (e <= 3 && !governed) ? unit->few : nullptr;
    }
    if (form == nullptr) continue;
    // A unit of two words writes each of its words in its place.
    const char* blank = std::strchr(form, ' ');
    size_t n = blank != nullptr ? static_cast<size_t>(blank - form) : std::strlen(form);
    std::memcpy(c->word[k], form, n);
    c->word[k][n] = '\0';
    if (blank != nullptr) std::memcpy(c->word[k + 1], blank + 1, std::strlen(blank + 1) + 1);
  }
}

std::string& kalinor_number_group(std::string& out, std::string& so_far, const char* group, int gender, int cs,
                                  int number) {
  out.clear();
  int n = static_cast<int>(std::strlen(group));
  if (n == 0 || n > 3) return out;
  int u = group[n - 1] - '0';
  int t = n >= 2 ? group[n - 2] - '0' : -1;
  // Above the units group the words of a group whose units word is used
  // take a case of their own; the scale word keeps the number's case.
  bool units_used = n == 1 || (u != 0 && t != 1);
  int wc = cs;
  if (number > 0 && units_used) {
    if (u >= 2 && u <= 4 && wc == 10) wc = 1;
    if (u == 1) {
      if (wc == 9 || wc == 10) wc = 1;
      else if (wc >= 11 && wc <= 13) wc -= 7;
      else if (wc == 14) wc = 8;
    }
  }
  auto two_figures = [&](int tt, int uu) {
    if (uu == 0 || tt == 1) {
      int num = tt * 10 + uu;
      return std::string(round_word(num < 20 ? num : num / 10, wc));
    }
    return std::string(tens_word(tt, wc)) + " " + units_text(uu, wc, gender, number);
  };
  if (n == 1) out = units_text(u, wc, gender, number);
  else if (n == 2) out = two_figures(t, u);
  else out = std::string(hundreds_word(group[0] - '0', wc)) + " " + two_figures(t, u);
  if (number > 0) {
    const char* zero_scale = number == 2 ? "  ты" : number >= 3 ? "  ми" : nullptr;
    if (zero_scale && so_far.starts_with(zero_scale)) {
      size_t end = so_far.find(' ', 2);
      so_far.erase(0, end == std::string::npos ? so_far.size() : end);
    }
    out += scale_word(number, n >= 2 ? t : -1, u, cs);
  }
  return out;
}

int kalinor_insert_words(RusCan* c, const char* text, int w) {
  std::vector<std::string> parts;
  for (const char* p = text; *p;) {
    while (*p == ' ') p++;
    const char* q = p;
    while (*q && *q != ' ') q++;
    if (q > p) parts.emplace_back(p, q - p < RUS_WORD_CHARS ? q - p : RUS_WORD_CHARS);
    p = q;
  }
  int k = static_cast<int>(parts.size());
  if (k == 0 || w < 1 || w > c->count) return 0;
  if (c->count + k - 1 > RUS_WORDS) {
    c->overflow = 1;
    k = RUS_WORDS - c->count + 1;
  }
  char separator[RUS_SEPARATOR_SIZE];
  std::memcpy(separator, c->words[w].separator, sizeof separator);
  int32_t kept = c->words[w].kept;
  for (int i = c->count; i > w; i--) {
    int to = i + k - 1;
    std::memcpy(c->word[to], c->word[i], RUS_WORD_SIZE);
    c->words[to] = c->words[i];
    c->marks[to] = c->marks[i];
    c->junction[to] = c->junction[i];
  }
  for (int j = 0; j < k; j++) {
    int to = w + j;
    std::memset(c->word[to], 0, RUS_WORD_SIZE);
    std::memcpy(c->word[to], parts[j].data(), parts[j].size());
    RusWord& word = c->words[to];
    word.count = 0;
    std::memcpy(word.separator, " ", 2);
    word.kept = 0;
    c->marks[to] = RusMarks{0, 0, 0};
    c->junction[to] = parts[j].starts_with("ми") || parts[j].starts_with("ты") ? ' ' : '_';
  }
  std::memcpy(c->words[w + k - 1].separator, separator, sizeof separator);
  c->words[w + k - 1].kept = kept;
  c->count += k - 1;
  return k;
}

void kalinor_numerals(RusCan* c) {
  if (!rus_data.units || !rus_data.tens || !rus_data.hundreds || !rus_data.rounds) return;
  for (int k = c->count; k >= 4; k--)
    if (fraction_at(c, k)) read_fraction(c, k);
  // Every number's words are made from the sentence as written (a range's
  // first end sees the figures of its second), then put in from the last.
  std::vector<std::string> texts(c->count + 1);
  for (int w = c->count; w >= 1; w--) {
    size_t end = 0;
    if (const OrdinalEnding* e = all_figures(c->word[w]) ? nullptr : ordinal_word(c->word[w], &end)) {
      std::string figures(c->word[w], end);
      size_t z = std::strspn(figures.c_str(), "0");
      OrdinalForm form = e->count == 0 ? any_form(c, w) : choose_form(c, w, *e);
      if (z < figures.size()) texts[w] = long_ordinal_text(figures.c_str() + z, form);
    } else if (all_figures(c->word[w])) {
      texts[w] = number_text(c, w);
    }
  }
  for (int w = static_cast<int>(texts.size()) - 1; w >= 1; w--)
    if (!texts[w].empty() && kalinor_insert_words(c, texts[w].c_str(), w) > 0) vowel_preposition(c, w);
}
