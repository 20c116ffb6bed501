// Context rules of the Russian abbreviations. The source is UTF-8 and is
// compiled recoded to CP1251 (see abrev.cmake).
#include "front/abrev_context.h"

#include <cstring>
#include <string>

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

// w[0, n) ends with a full stop after at least one letter.
bool stopped(const char* w, int n) { return n >= 2 && w[n - 1] == '.'; }

// A number as the text writes it: figures, maybe with a decimal comma or
// point between them (9,58).
bool number_word(const char* w, int n) {
  if (n <= 0 || w[0] < '0' || w[0] > '9' || w[n - 1] < '0' || w[n - 1] > '9') return false;
  for (int i = 0; i < n; ++i)
    if ((w[i] < '0' || w[i] > '9') && w[i] != ',' && w[i] != '.') return false;
  return true;
}

// Figures with a hyphen and a Russian ending (2-м, 3-й, 5-го).
bool ordinal_figures(const char* w, int n) {
  int i = 0;
  while (i < n && w[i] >= '0' && w[i] <= '9') ++i;
  if (i == 0 || i + 2 > n || w[i] != '-') return false;
  for (int k = i + 1; k < n; ++k)
    if (!is_lower(byte(w, k)) || !is_cyrillic(byte(w, k))) return false;
  return true;
}

// A Roman numeral in capitals (XVIII), or a range of two (XV–XVI).
bool roman_word(const char* w, int n) {
  if (n <= 0) return false;
  int dash = -1;
  for (int i = 0; i < n; ++i) {
    const unsigned char c = byte(w, i);
    if ((c == '-' || c == 0x96) && dash < 0 && i > 0 && i < n - 1) dash = i;
    else if (c == '\0' || std::strchr("IVXLC", c) == nullptr) return false;
  }
  return true;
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

// Cases a preposition asks of the noun after it.
enum Case : int { kNom = 0, kGen = 1, kDat = 2, kAcc = 3, kPrep = 4, kCases = 5 };

// Prepositions and the case of a place or a time after them; в and на
// (motion) take the accusative when the name after the noun shows it.
struct PrepositionCase {
  const char* preposition;
  Case noun;
  const char* year;  // "год" after the preposition and a year
};
constexpr PrepositionCase kPrepositions[] = {
    {"в", kPrep, "году"},      {"во", kPrep, "году"},     {"на", kPrep, nullptr},    {"о", kPrep, "годе"},
    {"об", kPrep, "годе"},     {"при", kPrep, "годе"},    {"к", kDat, "году"},       {"ко", kDat, "году"},
    {"по", kDat, nullptr},     {"с", kGen, "года"},       {"со", kGen, "года"},      {"до", kGen, "года"},
    {"от", kGen, "года"},      {"из", kGen, "года"},      {"у", kGen, "года"},       {"для", kGen, "года"},
    {"без", kGen, "года"},     {"после", kGen, "года"},   {"около", kGen, "года"},   {"возле", kGen, nullptr},
    {"напротив", kGen, nullptr}, {"вдоль", kGen, nullptr},
};

// Abbreviated nouns of places, times and money with their forms by case
// (nominative, genitive, dative, accusative, prepositional).
struct NounForms {
  const char* abbreviation;
  const char* form[kCases];
};
constexpr NounForms kNouns[] = {
    {"г.", {"город", "города", "городу", "город", "городе"}},
    {"ул.", {"улица", "улицы", "улице", "улицу", "улице"}},
    {"пл.", {"площадь", "площади", "площади", "площадь", "площади"}},
    {"пр.", {"проспект", "проспекта", "проспекту", "проспект", "проспекте"}},
    {"просп.", {"проспект", "проспекта", "проспекту", "проспект", "проспекте"}},
    {"пер.", {"переулок", "переулка", "переулку", "переулок", "переулке"}},
    {"наб.", {"набережная", "набережной", "набережной", "набережную", "набережной"}},
    {"бул.", {"бульвар", "бульвара", "бульвару", "бульвар", "бульваре"}},
    {"обл.", {"область", "области", "области", "область", "области"}},
    {"пос.", {"посёлок", "посёлка", "посёлку", "посёлок", "посёлке"}},
    {"дер.", {"деревня", "деревни", "деревне", "деревню", "деревне"}},
    {"р.", {"река", "реки", "реке", "реку", "реке"}},
    {"оз.", {"озеро", "озера", "озеру", "озеро", "озере"}},
    {"в.", {"век", "века", "веку", "век", "веке"}},
    {"вв.", {"века", "веков", "векам", "века", "веках"}},
    {"эт.", {"этаж", "этажа", "этажу", "этаж", "этаже"}},
    {"сут.", {"сутки", "суток", "суткам", "сутки", "сутках"}},
    {"нед.", {"неделя", "недели", "неделе", "неделю", "неделе"}},
    {"мес.", {"месяц", "месяца", "месяцу", "месяц", "месяце"}},
    {"руб.", {"рублей", "рублей", "рублям", "рубли", "рублях"}},
    {"долл.", {"долларов", "долларов", "долларам", "доллары", "долларах"}},
};

// Nouns of a span of time: after в they are in the accusative (раз в сут.:
// в сутки).
bool time_noun(const NounForms& f) {
  return std::strcmp(f.abbreviation, "сут.") == 0 || std::strcmp(f.abbreviation, "нед.") == 0 ||
         std::strcmp(f.abbreviation, "мес.") == 0;
}

// Nouns that only name a place before a name (пр. is прочее, в. a century
// after a number, эт. a floor after its number).
bool place_before_name(const NounForms& f) {
  return std::strcmp(f.abbreviation, "руб.") != 0 && std::strcmp(f.abbreviation, "долл.") != 0 &&
         std::strcmp(f.abbreviation, "в.") != 0 && std::strcmp(f.abbreviation, "вв.") != 0 &&
         std::strcmp(f.abbreviation, "эт.") != 0 && !time_noun(f);
}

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

// A range of years (1941–1945, 1941-1945) or a decade (1990-х).
bool years_word(const char* w, int n) {
  int dash = 0;
  while (dash < n && w[dash] >= '0' && w[dash] <= '9') ++dash;
  if (dash < 3 || dash > 4 || dash + 2 > n) return false;
  const unsigned char d = byte(w, dash);
  if (d != '-' && d != 0x96 && d != 0x97) return false;
  if (same_bytes(w + dash + 1, n - dash - 1, "х")) return true;
  return all_figures(w + dash + 1, n - dash - 1) && n - dash - 1 >= 2 && n - dash - 1 <= 4;
}

const PrepositionCase* case_after(const char* w, int n) {
  for (const PrepositionCase& c : kPrepositions)
    if (same_word(w, n, c.preposition)) return &c;
  return nullptr;
}

// The forms of w[0, n) as an abbreviated noun (its first letter in either
// case), or null.
const NounForms* noun_forms(const char* w, int n) {
  for (const NounForms& f : kNouns)
    if (same_word(w, n, f.abbreviation)) return &f;
  return nullptr;
}

// A name whose ending shows the accusative (в Тулу, на Волгу).
bool accusative_name(const char* w, int n) {
  if (n < 2) return false;
  const unsigned char last = lower(byte(w, n - 1));
  return last == static_cast<unsigned char>("у"[0]) || last == static_cast<unsigned char>("ю"[0]);
}

// The case the preposition p (or none) gives a noun before next.
Case noun_case(const PrepositionCase* p, const char* next, int next_n) {
  if (p == nullptr) return kNom;
  const bool motion = std::strcmp(p->preposition, "в") == 0 || std::strcmp(p->preposition, "во") == 0 ||
                      std::strcmp(p->preposition, "на") == 0;
  if (motion && next_n > 0 && is_upper(byte(next, 0)) && accusative_name(next, next_n)) return kAcc;
  return p->noun;
}

// Abbreviations read as an adjective before a word in lower case, where the
// table gives the noun they also abbreviate (гл. врач, but гл. 5).
struct Alternate {
  const char* abbreviation;
  const char* adjective;
};
constexpr Alternate kAdjectives[] = {
    {"гл.", "главный"}, {"ген.", "генеральный"}, {"ср.", "средний"}, {"мин.", "минимальный"}};

// Abbreviations read as another word before a word (вкл. НДС: включая, at
// the end включительно) or before a figure (оф. 305: офис, else официальный).
constexpr Alternate kBeforeWord[] = {{"вкл.", "включая"}};
constexpr Alternate kBeforeFigure[] = {{"оф.", "офис"}, {"эт.", "этаж"}};

// Titles before a name: a surname's ending shows their case (проф.
// Ивановым: профессором, акад. Сахарову: академику).
constexpr const char* kTitles[] = {"проф.", "акад.", "доц.", "канд.", "докт.", "д-р"};

// The title noun (профессор) in the case the masculine surname w[0, n) shows
// by its ending (-ову dative, -овым instrumental, -ове prepositional), into
// out; -1 when the ending shows none.
int title_case(const char* title, const char* w, int n, char* out, int size) {
  if (n < 4 || n >= ABREV_BEFORE || !is_upper(byte(w, 0)) || !is_cyrillic(byte(w, 0))) return -1;
  std::string name(w, n);
  for (char& ch : name) ch = static_cast<char>(lower(static_cast<unsigned char>(ch)));
  const char* ending = nullptr;
  for (const char* stem : {"ов", "ев", "ин", "ын"}) {
    if (name.ends_with(std::string(stem) + "у")) ending = "у";
    else if (name.ends_with(std::string(stem) + "ым")) ending = "ом";
    else if (name.ends_with(std::string(stem) + "е")) ending = "е";
  }
  if (ending == nullptr) return -1;
  const std::string form = std::string(title) + ending;
  return copy_out(form.data(), static_cast<int>(form.size()), out, size);
}

// Abbreviated adjectives that stand for a noun and govern the word after
// them (зав. кафедрой заведующий): they never agree with it.
constexpr const char* kGoverning[] = {"зав."};

// The masculine nominative adjective w (its last two letters ий, ый or ой)
// in the form a noun ending like next[0, next_n) asks for, into out; -1
// when the noun's ending tells nothing or w is no such adjective.
int agree(const char* w, const char* next, int next_n, char* out, int size) {
  const int n = static_cast<int>(std::strlen(w));
  if (n < 4 || std::strchr(w, ' ') != nullptr) return -1;
  const char* end2 = w + n - 2;
  if (std::strcmp(end2, "ий") != 0 && std::strcmp(end2, "ый") != 0 && std::strcmp(end2, "ой") != 0) return -1;
  // A soft stem (средний, внутренний) writes я ю е for а у о; an unstressed
  // ending after ж ш ч щ (заведующий) е for о.
  const bool soft = std::strcmp(end2, "ий") == 0 && byte(w, n - 3) == static_cast<unsigned char>("н"[0]);
  const bool hushing = std::strcmp(end2, "ий") == 0 && std::strchr("жшчщ", w[n - 3]) != nullptr;
  // Stems ending in г к х ж ш ч щ write и for ы.
  const bool i_stem = soft || std::strchr("гкхжшчщ", w[n - 3]) != nullptr;
  const char* y = i_stem ? "и" : "ы";
  std::string word(next, next_n);
  for (char& ch : word) ch = static_cast<char>(lower(static_cast<unsigned char>(ch)));
  auto ends = [&](const char* e) {
    const size_t k = std::strlen(e);
    return word.size() > k && word.compare(word.size() - k, k, e) == 0;
  };
  std::string ending;
  if (word == "наук" || ends("ов") || ends("ев") || ends("ах") || ends("ях")) ending = std::string(y) + "х";
  else if (ends("ами") || ends("ями")) ending = std::string(y) + "ми";
  else if (ends("ам") || ends("ям") || ends("ом") || ends("ем")) ending = std::string(y) + "м";
  else if (ends("ой") || ends("ей")) ending = "ой";
  else if (ends("а") || ends("я")) ending = "ая";
  else if (ends("у") || ends("ю")) ending = "ую";
  else if (ends("ие") || ends("ье") || ends("о")) ending = "ое";
  else if (ends("е")) ending = "ом";
  else if (ends("ы") || ends("и")) ending = std::string(y) + "е";
  else if (ends("ость") || ends("есть")) ending = "ая";  // feminine: скорость, мощность
  else return -1;
  if (soft && (ending == "ая" || ending == "ую")) ending = ending == "ая" ? "яя" : "юю";
  if ((soft || hushing) && ending[0] == "о"[0] && ending[1] == "о"[1]) ending = "е" + ending.substr(2);
  const std::string form = std::string(w, n - 2) + ending;
  return copy_out(form.data(), static_cast<int>(form.size()), out, size);
}

int copy_word(const char* s, char* out, int size) { return copy_out(s, static_cast<int>(std::strlen(s)), out, size); }

// "ст." and "л." of an abbreviation in parts (т. е., ст. л., рт. ст., and a
// unit's last part without its stop: кв. м): the table's entry of the parts
// joined (the first one's capital lowered), or -1.
int pair_entry(const char* w, int n, const char* next, int next_n, const AbrevTable* table) {
  if (!stopped(w, n) || next_n < 1 || n + next_n > ABREV_BEFORE) return -1;
  if (!is_cyrillic(byte(w, 0)) || !is_cyrillic(byte(next, 0)) || !is_lower(byte(next, 0))) return -1;
  char joined[ABREV_BEFORE];
  std::memcpy(joined, w, n);
  joined[0] = static_cast<char>(lower(byte(w, 0)));
  std::memcpy(joined + n, next, next_n);
  return abrev_search(joined, n + next_n, table);
}

// The table's entry of w[0, n), else of w with its capital lowered (an
// abbreviation that opens a sentence: Зам.), or -1.
int entry_of(const char* w, int n, const AbrevTable* table) {
  const int entry = abrev_search(w, n, table);
  if (entry >= 0 || n <= 0 || n >= ABREV_BEFORE || !is_upper(byte(w, 0)) || !is_cyrillic(byte(w, 0))) return entry;
  char lowered[ABREV_BEFORE];
  std::memcpy(lowered, w, n);
  lowered[0] = static_cast<char>(lower(byte(w, 0)));
  return abrev_search(lowered, n, table);
}

// Some entry of the table is w[0, n) followed by more (ст. of ст.л.).
bool starts_entry(const char* w, int n, const AbrevTable* table) {
  for (int i = 0; table != nullptr && i < table->count; ++i) {
    const char* a = abrev_abbreviation(table, i);
    if (a != nullptr && static_cast<int>(std::strlen(a)) > n && std::memcmp(a, w, n) == 0) return true;
  }
  return false;
}

// A word in lower case follows.
bool lower_word_next(int next_kind, const char* next, int next_n) {
  return next_kind == ABREV_NEXT_WORD && next_n > 0 && is_lower(byte(next, 0)) && is_cyrillic(byte(next, 0));
}

// The abbreviated unit after a number, whose table reading is another word
// (г. год, с. страница, В and А the prepositions and the conjunction):
// граммов, секунд, вольт, ампер; null for the others.
const char* unit_after_number(const char* w, int n) {
  if (same_bytes(w, n, "г.")) return "граммов";
  if (same_bytes(w, n, "с.")) return "секунд";
  if (same_bytes(w, n, "В") || same_bytes(w, n, "В.")) return "вольт";
  if (same_bytes(w, n, "А") || same_bytes(w, n, "А.")) return "ампер";
  return nullptr;
}

// проспект in the case of the capitalised adjective w[0, n) before it
// (Ленинский пр., на Невском пр.), or null when w is none.
const char* avenue_after(const char* w, int n) {
  if (n < 4 || n >= ABREV_BEFORE || !is_upper(byte(w, 0)) || !is_cyrillic(byte(w, 0))) return nullptr;
  const std::string a(w, n);
  if (a.ends_with("ий") || a.ends_with("ый") || a.ends_with("ой")) return "проспект";
  if (a.ends_with("ого") || a.ends_with("его")) return "проспекта";
  if (a.ends_with("ому") || a.ends_with("ему")) return "проспекту";
  if (a.ends_with("ом") || a.ends_with("ем")) return "проспекте";
  return nullptr;
}

// The reading of w[0, n) in the table list, or null.
template <size_t N>
const char* alternate(const Alternate (&list)[N], const char* w, int n) {
  for (const Alternate& a : list)
    if (same_word(w, n, a.abbreviation)) return a.adjective;
  return nullptr;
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

int abrev_waits_for_next(const char* w, int n, const AbrevTable* table) {
  if (n == 2 && w[1] == '.' && is_cyrillic(byte(w, 0))) return 1;  // "т." "е.", "г."
  for (const char* word : kAlsoWords)
    if (same_bytes(w, n, word)) return 1;
  if (!stopped(w, n) || n >= ABREV_BEFORE || !is_cyrillic(byte(w, 0))) return 0;
  return entry_of(w, n, table) >= 0 || starts_entry(w, n, table);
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
    // A last part before punctuation (45 кв. м, 45 кв. м., 150 л. с.,): the
    // entry, and the punctuation after it, which may end the sentence.
    const char last = next_n >= 2 ? next[next_n - 1] : '\0';
    const bool punctuation = last != '\0' && std::strchr(".,;:!?", last) != nullptr;
    const int bare = punctuation && (last != '.' || !stopped(next, next_n - 1))
                         ? pair_entry(w, n, next, next_n - 1, table)
                         : -1;
    if (bare >= 0) {
      *took_next = 1;
      const int got = abrev_expansion_text(abrev_expansion(table, bare), out, size - 1);
      if (got < 0) return got;
      out[got] = next[next_n - 1];
      out[got + 1] = '\0';
      return got + 1;
    }
  }
  if (next_kind != ABREV_NEXT_WORD) next_n = 0;
  // The next word without the punctuation that ends it (Тулу., наук.).
  while (next_n > 0 && std::strchr(".,;:!?", next[next_n - 1]) != nullptr) --next_n;
  const bool after_figures = all_figures(b->word[0], b->length[0]);
  const bool after_number = number_word(b->word[0], b->length[0]);
  // Years after a range or a decade (1941–1945 гг., в 1990-х гг.) in the
  // case of the preposition before them, else the genitive of a noun's
  // attribute (война 1941–1945 гг.); at a sentence start годы.
  if (same_bytes(w, n, "гг.") && years_word(b->word[0], b->length[0])) {
    const char* years = b->length[1] == 0 ? nullptr : "годов";
    const PrepositionCase* c = case_after(b->word[1], b->length[1]);
    if (c != nullptr) years = c->noun == kPrep ? "годах" : c->noun == kDat ? "годам" : "годов";
    for (const char* accusative : {"на", "за", "через", "по"})
      if (same_word(b->word[1], b->length[1], accusative)) years = "годы";
    if (years != nullptr) return copy_word(years, out, size);
  }
  if (same_bytes(w, n, "г.")) {
    if (figure_date(b->word[0], b->length[0])) return 0;
    if (after_figures && b->length[0] >= 3 && b->length[0] <= 4) {
      // A year of three or four figures after a preposition takes its case;
      // after a month, a season or a part of a year the genitive; a
      // number of four figures alone is a year too.
      if (genitive_year_after(b->word[1], b->length[1])) return copy_word("года", out, size);
      const PrepositionCase* c = case_after(b->word[1], b->length[1]);
      if (c != nullptr && c->year != nullptr) return copy_word(c->year, out, size);
      if (b->length[0] == 4) return -1;
    }
  }
  // After a number an abbreviation is its unit (5 г. сахара, 9,58 с., 12 В,
  // with the comma after it kept).
  int core = n;
  while (core > 0 && std::strchr(",;:", w[core - 1]) != nullptr) --core;
  if (after_number) {
    if (const char* unit = unit_after_number(w, core)) {
      const std::string text = std::string(unit) + std::string(w + core, n - core);
      return copy_out(text.data(), static_cast<int>(text.size()), out, size);
    }
  }
  // A floor after its number and a preposition of place: на 3 эт. этаже,
  // which the number then reads as an ordinal.
  const NounForms* noun = noun_forms(w, n);
  if (after_figures && same_bytes(w, n, "эт.")) {
    const PrepositionCase* c = case_after(b->word[1], b->length[1]);
    if (c != nullptr && c->noun == kPrep) return copy_word(noun->form[kPrep], out, size);
    return -1;
  }
  // After an ordinal in figures (на 2-м эт., 3-й эт.) the floor is singular,
  // in the case of the preposition before the ordinal.
  if (same_bytes(w, n, "эт.") && ordinal_figures(b->word[0], b->length[0]))
    return copy_word(noun->form[noun_case(case_after(b->word[1], b->length[1]), nullptr, 0)], out, size);
  // A century after its number in figures or Roman numerals: в XVIII в.
  if (noun != nullptr && (same_bytes(w, n, "в.") || same_bytes(w, n, "вв."))) {
    if (!after_figures && !roman_word(b->word[0], b->length[0])) return -1;
    const PrepositionCase* c = case_after(b->word[1], b->length[1]);
    return copy_word(noun->form[noun_case(c, nullptr, 0)], out, size);
  }
  // An avenue after its name's adjective (Ленинский пр., на Невском пр.),
  // not прочее; a comma after it stays.
  if (same_word(w, core, "пр.")) {
    const char* avenue = avenue_after(b->word[0], b->length[0]);
    if (avenue != nullptr) {
      const std::string text = std::string(avenue) + std::string(w + core, n - core);
      return copy_out(text.data(), static_cast<int>(text.size()), out, size);
    }
  }
  // A city, a street, a square before its name, or a noun after a
  // preposition, in the case the preposition asks for.
  const PrepositionCase* before_case = case_after(b->word[0], b->length[0]);
  if (noun != nullptr && !after_number) {
    const bool name_next = next_n > 0 && is_upper(byte(next, 0)) && is_cyrillic(byte(next, 0));
    if (name_next && place_before_name(*noun))
      return copy_word(noun->form[noun_case(before_case, next, next_n)], out, size);
    if (same_bytes(w, n, "г.")) return -1;
    if (before_case != nullptr && time_noun(*noun) && (same_word(b->word[0], b->length[0], "в") || same_word(b->word[0], b->length[0], "во")))
      return copy_word(noun->form[kAcc], out, size);
    if (before_case != nullptr && std::strcmp(noun->abbreviation, "пр.") != 0)
      return copy_word(noun->form[noun_case(before_case, next, next_n)], out, size);
  }
  if (next_kind == ABREV_NEXT_WORD && next_n > 0) {
    const char* before_word = alternate(kBeforeWord, w, n);
    if (before_word != nullptr && is_cyrillic(byte(next, 0))) return copy_word(before_word, out, size);
    const char* before_figure = alternate(kBeforeFigure, w, n);
    if (before_figure != nullptr && all_figures(next, 1)) return copy_word(before_figure, out, size);
  }
  // A title before a surname that shows its case (с проф. Ивановым).
  for (const char* title : kTitles) {
    if (!same_word(w, n, title) || next_n == 0) continue;
    const int entry = entry_of(w, n, table);
    char text[ABREV_LINE];
    if (entry >= 0 && abrev_expansion_text(abrev_expansion(table, entry), text, sizeof text) > 0) {
      const int got = title_case(text, next, next_n, out, size);
      if (got >= 0) return got;
    }
  }
  // A building of a house: д. 5, стр. 3.
  if (same_word(w, n, "стр.") && (same_word(b->word[1], b->length[1], "д.") || same_word(b->word[1], b->length[1], "корп.")))
    return copy_word("строение", out, size);
  for (const char* word : kAlsoWords) {
    if (!same_bytes(w, n, word)) continue;
    // After a number it is a unit; before a word in lower case or a figure
    // the sentence goes on; otherwise it ends with the word itself.
    if (after_figures || next_kind == ABREV_NEXT_UNKNOWN) return -1;
    if (next_kind == ABREV_NEXT_WORD && next_n > 0 && (is_lower(byte(next, 0)) || all_figures(next, 1))) break;
    return copy_out(w, n, out, size);
  }
  // An abbreviated adjective before a word in lower case agrees with it
  // (мед. сестра, доктор мед. наук, гл. врач).
  bool governing = false;
  for (const char* word : kGoverning) governing = governing || same_word(w, n, word);
  if (!after_number && !governing && lower_word_next(next_kind, next, next_n)) {
    const char* adjective = alternate(kAdjectives, w, n);
    const int entry = adjective == nullptr ? entry_of(w, n, table) : -1;
    char text[ABREV_LINE];
    if (entry >= 0) {
      abrev_expansion_text(abrev_expansion(table, entry), text, sizeof text);
      adjective = text;
    }
    if (adjective != nullptr) {
      const int got = agree(adjective, next, next_n, out, size);
      if (got >= 0) return got;
      if (adjective != text) return copy_word(adjective, out, size);
    }
  }
  // An abbreviation that opens a sentence, written with a capital.
  if (stopped(w, n) && abrev_search(w, n, table) < 0) {
    const int entry = entry_of(w, n, table);
    if (entry >= 0) return abrev_expansion_text(abrev_expansion(table, entry), out, size);
  }
  return -1;
}
