// Token stores and rule actions of the Russian scanner.
#include "russian/rppr_scanner.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/message.h"
#include "russian/rppr_text.h"

namespace {
// Turns the text matched by the scanner's rules into token cells and group counts in RpprData. An
// act_ function typically builds a list of words, often with the text_ conversions, and hands it
// to a store_ function, which takes cells through next_cell, labels them and counts them through
// add_group. The flags in RpprScan carry context between matches: boundary decides whether a token
// opens a group, and after_abbr, after_name and after_time change how the next match is read.
// scan_save has to run before an action if scan_undo is to take that action back.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Counts n tokens: a new group after white space (or when there is none yet),
// else more tokens for the current group. The list stays ended by a 0 entry.
void add_group(RpprScan* s, int n, bool new_group) {
  RpprData* d = s->d;
  // A store that found no free cell or got an empty list passes 0 here, and the groups stay as
  // they were.
  if (n <= 0) return;
  // Without a group yet there is no last entry to enlarge, and index group_count - 1 would be -1.
  if (new_group || d->group_count == 0) {
    d->groups[d->group_count++] = n;
  } else {
    d->groups[d->group_count - 1] += n;
  }
  // With groups 3, 2 a new group of 1 gives 3, 2, 1, 0, while joining gives 3, 3, 0. The array
  // therefore needs room for one entry beyond group_count.
  d->groups[d->group_count] = 0;
}

// The next free token cell, or null (and full set) past the limit.
Cell* next_cell(RpprScan* s) {
  RpprData* d = s->d;
  // Once full is set, later requests are refused too, until scan_undo clears it.
  if (s->full || d->cells_used >= RPPR_CELL_LIMIT) {
    s->full = 1;
    return nullptr;
  }
  return d->cells[d->cells_used++];
}

// A string_view has no closing zero, so the text goes through a std::string before its c_str() is
// taken. Characters beyond limit are dropped.
void set_text(CellKey key, std::string_view text, Cell* c, size_t limit = 100) {
  std::string copy(text.substr(0, limit));
  cell_pset(key, copy.c_str(), c);
}

// Splits a word list into its words.
template <typename F>
void each_word(std::string_view list, F f) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_space(list[i])) i++;
    size_t j = i;
    while (j < list.size() && !is_space(list[j])) j++;
    // White space at the end of the list leaves j equal to i, and the test keeps f from getting an
    // empty word.
    if (j > i) f(list.substr(i, j - i));
    i = j;
  }
}

// Repeat rule: in a run of one character only the first two are named.
bool named_in_run(std::string_view text, size_t i) {
  // In "!!!!" the characters at 0 and 1 are named and those at 2 and 3 are not. A different
  // character in between starts the count again.
  return !(i >= 2 && text[i - 1] == text[i] && text[i - 2] == text[i]);
}

// strchr also finds the closing zero of its string, so a zero byte has to be ruled out first.
bool bracket_char(char c) { return c != '\0' && strchr("\"()-<>[]{}", c) != nullptr; }

// Names of the characters of text (repeat rule), as one word list.
std::string names(std::string_view text) {
  std::string list;
  for (size_t i = 0; i < text.size(); i++) {
    if (named_in_run(text, i)) text_symbol(list, static_cast<unsigned char>(text[i]));
  }
  return list;
}

// One character can take several cells: ';' is named by three words, which count as three tokens
// of one group.
void store_name(RpprScan* s, char c) {
  std::string list;
  text_symbol(list, static_cast<unsigned char>(c));
  store_words(s, "_SYMBOL_", list);
}

// Names of punctuation characters under the P mode (rules 25 and 26).
bool punct_named(const RpprScan* s, char c) {
  // Mode 2 names each character, mode 1 only brackets, quotes and the others in bracket_char, and
  // mode 0 none.
  return s->d->p_mode == 2 || (s->d->p_mode == 1 && bracket_char(c));
}
}  // namespace

// Files the whole list as tokens of a single group: the cells are counted in n and add_group is
// called once at the end.
void store_words(RpprScan* s, const char* cls, std::string_view list) {
  int n = 0;
  each_word(list, [&](std::string_view whole) {
    // A word longer than a token text holds is stored in pieces, none lost
    // (a string of figures stays in whole groups of three).
    if (whole.size() > RPPR_TOKEN_CHARS)
      SycMessage(MSG_ATTENTION, "rppr: a word of %d characters is read in pieces of %d\n",
                 static_cast<int>(whole.size()), RPPR_TOKEN_CHARS);
    // A word of twice RPPR_TOKEN_CHARS plus one character takes three cells, the last holding one
    // character.
    for (size_t at = 0; at < whole.size(); at += RPPR_TOKEN_CHARS) {
      std::string_view w = whole.substr(at, RPPR_TOKEN_CHARS);
      Cell* c = next_cell(s);
      // This leaves the lambda for the current word only. The words after it are refused as well,
      // because full stays set.
      if (c == nullptr) return;
      // The test looks at the first character of each piece, so such a piece is filed as
      // punctuation whatever cls the caller gave.
      if (strchr(",-:;", w[0]) != nullptr) {
        set_text(CellKey::Rus_HLP_punct, w, c);
        cell_pset_nocopy(CellKey::Rus_HLP_comment, "_PUNCT_", c);
      } else {
        set_text(CellKey::Rus_HLP_word, w, c);
        cell_pset_nocopy(CellKey::Rus_HLP_comment, cls, c);
      }
      n++;
    }
  });
  add_group(s, n, s->boundary != 0);
  // If nothing was stored, the white space seen before still has to open a group for the next
  // token.
  if (n > 0) s->boundary = 0;
  // Each store clears these two flags, so an action that reads them must do so before storing, and
  // act_word sets them only afterwards.
  s->after_name = 0;
  s->after_time = 0;
}

void store_text(RpprScan* s, std::string_view list) {
  s->after_name = 0;
  s->after_time = 0;
  int k = 0;
  each_word(list, [&](std::string_view w) {
    Cell* c = next_cell(s);
    if (c == nullptr) return;
    set_text(CellKey::Rus_HLP_text, w, c, RPPR_CONTROL_SIZE - 1);
    cell_pset_nocopy(CellKey::Rus_HLP_comment, "_SYC_TXT_", c);
    // Unlike store_words, this gives each word after the first its own group. With no white space
    // before it, "a b c" adds a to the current group and opens one group each for b and c.
    add_group(s, 1, k > 0 || s->boundary != 0);
    k++;
  });
  if (k > 0) s->boundary = 0;
}

void store_punct(RpprScan* s, std::string_view text, const char* cls) {
  s->after_name = 0;
  s->after_time = 0;
  Cell* c = next_cell(s);
  if (c == nullptr) return;
  set_text(CellKey::Rus_HLP_punct, text, c);
  cell_pset_nocopy(CellKey::Rus_HLP_comment, cls, c);
  add_group(s, 1, s->boundary != 0);
  s->boundary = 0;
}

// Fills the Rus_HLP_eos key where the other stores fill Rus_HLP_comment. The actions here pass
// "yes", "no" or "maybe" as the verdict.
void store_eos(RpprScan* s, std::string_view text, const char* verdict) {
  s->after_name = 0;
  s->after_time = 0;
  Cell* c = next_cell(s);
  if (c == nullptr) return;
  set_text(CellKey::Rus_HLP_punct, text, c);
  cell_pset_nocopy(CellKey::Rus_HLP_eos, verdict, c);
  add_group(s, 1, s->boundary != 0);
  s->boundary = 0;
}

// boundary is left as it was, unlike in the other stores. If white space came before the title,
// the token after it opens a group too, and act_period_letter and act_periods can still see that
// space.
void store_title(RpprScan* s, const char* word) {
  s->after_name = 0;
  s->after_time = 0;
  Cell* c = next_cell(s);
  if (c == nullptr) return;
  cell_pset(CellKey::Rus_HLP_word, word, c);
  cell_pset_nocopy(CellKey::Rus_HLP_comment, "_TITLE_", c);
  add_group(s, 1, s->boundary != 0);
}

void scan_save(RpprScan* s) {
  RpprData* d = s->d;
  s->saved_cells = d->cells_used;
  s->saved_groups = d->group_count;
  // add_group may enlarge the last group in place, so its count has to be kept besides the number
  // of groups. If an action turns a last group of 3 into 5, the undo writes 3 back.
  s->saved_last_group = d->group_count > 0 ? d->groups[d->group_count - 1] : 0;
  s->saved_boundary = s->boundary;
  s->saved_abbr = s->after_abbr;
  s->saved_name = s->after_name;
  s->saved_time = s->after_time;
  s->saved_r_mode = d->r_mode;
  s->saved_p_mode = d->p_mode;
}

void scan_undo(RpprScan* s) {
  RpprData* d = s->d;
  // The cells must be reset before cells_used goes back, since the old value marks where the
  // action's cells end.
  for (int i = s->saved_cells; i < d->cells_used; i++) cell_reset(d->cells[i]);
  d->cells_used = s->saved_cells;
  d->group_count = s->saved_groups;
  if (d->group_count > 0) d->groups[d->group_count - 1] = s->saved_last_group;
  d->groups[d->group_count] = 0;
  s->boundary = s->saved_boundary;
  s->after_abbr = s->saved_abbr;
  s->after_name = s->saved_name;
  s->after_time = s->saved_time;
  d->r_mode = s->saved_r_mode;
  d->p_mode = s->saved_p_mode;
  // The undone action may have failed for lack of a cell, and next_cell would go on refusing if
  // full stayed set.
  s->full = 0;
}

void act_mode_tag(RpprScan* s, std::string_view text) {
  // Drops the first and last character, the tag's delimiters, so the text must have at least two.
  // A code not listed below changes neither mode.
  std::string_view code = text.substr(1, text.size() - 2);
  RpprData* d = s->d;
  if (code == "P-") d->p_mode = 0;
  if (code == "P+") d->p_mode = 1;
  if (code == "P++") d->p_mode = 2;
  if (code == "R-") d->r_mode = 0;
  if (code == "R+") d->r_mode = 1;
  if (code == "R++") d->r_mode = 2;
  if (code == "u") {
    d->r_mode = 1;
    d->p_mode = 0;
  }
  store_punct(s, "", "_GARBAGE_");
  // store_punct has just cleared boundary, so it is set again here to make the next token open a
  // group.
  s->boundary = 1;
}

void act_real(RpprScan* s, std::string_view text) {
  std::string list;
  text_real(list, text);
  store_words(s, "_REAL_E_", list);
  s->after_abbr = 0;
}

void act_number(RpprScan* s, std::string_view text, char thousands) {
  std::string number = remove_char(text, thousands);
  std::string list;
  // The sign is turned into a word here because text_decimal looks only for figures and would pass
  // over it. With ',' as thousands, "-1,234.5" becomes "минус", then 1234 and five tenths.
  if (!number.empty() && number[0] == '-') {
    list += rppr_minus;
    number.erase(0, 1);
  }
  text_decimal(list, number);
  store_words(s, "_CARDINAL_", list);
  s->after_abbr = 0;
}

void act_number_hyphen(RpprScan* s, std::string_view text) {
  // The last character is the hyphen that ends the match and is not read. "-1.500-" gives "минус"
  // and 1500, since stops and commas are removed as well.
  text.remove_suffix(1);
  std::string list;
  if (!text.empty() && text[0] == '-') list += rppr_minus;
  text_figures(list, remove_char(remove_char(remove_char(text, '-'), '.'), ','));
  store_words(s, "_CARDINAL_", list);
  s->after_abbr = 0;
}

namespace {
// Expects nothing but figures, few enough for an int. Empty text gives 0, which act_date rejects
// as a day or month.
int figures_value(std::string_view text) {
  int v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  return v;
}
// The figures of text without its leading zeros (one zero for all zeros).
std::string_view without_zeros(std::string_view text) {
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  return text;
}
}  // namespace

int act_date(RpprScan* s, std::string_view text) {
  const size_t dot1 = text.find('.');
  const size_t dot2 = text.find('.', dot1 + 1);
  std::string_view day = text.substr(0, dot1);
  std::string_view month = text.substr(dot1 + 1, dot2 == std::string_view::npos ? std::string_view::npos : dot2 - dot1 - 1);
  const int d = figures_value(day), m = figures_value(month);
  // For "45.10.99" the day is out of range, so "45.10" is read as a number and 5 is returned,
  // which leaves ".99" to be scanned again.
  if (d < 1 || d > 31 || m < 1 || m > 12) {
    const size_t keep = dot2 == std::string_view::npos ? text.size() : dot2;
    act_number(s, text.substr(0, keep), ',');
    return static_cast<int>(keep);
  }
  std::string list(without_zeros(day));
  list += ' ';
  // The range check above keeps m - 1 within 0 to 11, the bounds of the month table.
  list += rppr_month_genitives[m - 1];
  if (dot2 != std::string_view::npos) {
    std::string_view year = text.substr(dot2 + 1);
    // "12.03.99" ends in "99го года" and "12.03.1999" in "1999 года". A year written 05 loses its
    // zero and becomes "5го".
    if (year.size() == 2) {  // a two-figure year names its year by the ordinal
      list += std::string(without_zeros(year)) + rppr_ordinal_genitive;
    } else {
      list += std::string(year) + " ";
    }
    list += rppr_year_genitive;
  }
  store_words(s, "_DATE_", list);
  s->after_abbr = 0;
  return static_cast<int>(text.size());
}

void act_time(RpprScan* s, std::string_view text) {
  const size_t colon = text.find_first_of(":.");
  std::string list(without_zeros(text.substr(0, colon)));
  list += ' ';
  std::string_view minutes = text.substr(colon + 1);
  if (minutes == "00") {
    // after_time is still that of the token before, because store_words clears it only further
    // down. "9:00" adds "ноль-ноль" except after a word from rppr_time_span.
    if (s->after_time != 2) list += rppr_zero_zero;
  } else if (minutes[0] == '0') {
    list += rppr_zero;
    const int u = minutes[1] - '0';
    // One and two are written as words and the other figures stay figures: "9:02" gives "9 ноль
    // две" and "9:05" gives "9 ноль 5".
    list += u <= 2 ? std::string(rppr_minute_words[u]) : std::string(minutes.substr(1)) + " ";
  } else {
    list += std::string(minutes) + " ";
  }
  store_words(s, "_TIME_", list);
  s->after_abbr = 0;
}

int act_dot_time(RpprScan* s, std::string_view text) {
  // A date the figures may be (12.05, 03.04) stays one.
  const bool date = text.size() == 5 && (text[3] == '0' ? text[4] != '0' : text[3] == '1' && text[4] <= '2') &&
                    figures_value(text.substr(0, 2)) >= 1 && figures_value(text.substr(0, 2)) <= 31;
  // After "в", "17.30" is a time because 30 is no month, while "12.05" goes on to act_date.
  // Without such a preposition "17.30" also reaches act_date, which reads it as a number.
  if (s->after_time != 0 && !date) {
    act_time(s, text);
    return static_cast<int>(text.size());
  }
  if (text[1] == '.') {  // one figure before the stop: a decimal, as rule 6 reads it
    act_number(s, text, ',');
    return static_cast<int>(text.size());
  }
  return act_date(s, text);
}

void act_phone(RpprScan* s, std::string_view text) {
  std::string list;
  if (text[0] == '+') list += rppr_plus;
  std::string figures = remove_char(remove_char(remove_char(remove_char(remove_char(text, '+'), ' '), '-'), '('), ')');
  std::vector<std::string> groups;
  // Only eleven figures without a space, hyphen or opening bracket are cut by position. In other
  // texts the writer's own separators make the groups.
  if (figures.size() == 11 && text.find_first_of(" -(") == std::string_view::npos) {
    // +7 and ten figures in a row: the usual grouping 3, 3, 2, 2.
    groups = {figures.substr(0, 1), figures.substr(1, 3), figures.substr(4, 3), figures.substr(7, 2),
              figures.substr(9, 2)};
  } else {
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] < '0' || text[i] > '9')) i++;
      size_t j = i;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') j++;
      if (j > i) groups.emplace_back(text.substr(i, j - i));
      i = j;
    }
  }
  for (const std::string& g : groups) {
    // A group of four such as 1234 is filed as 12 and 34, and a group of any other length stays
    // one number.
    if (g.size() == 4) {
      text_figures(list, g.substr(0, 2));
      text_figures(list, g.substr(2));
    } else {
      text_figures(list, g);
    }
  }
  store_words(s, "_CARDINAL_", list);
  s->after_abbr = 0;
}

namespace {
// Any sign other than the two tested is taken for degrees, so a new currency sign needs its own
// case here.
const char* unit_of_sign(unsigned char sign) {
  return sign == '$' ? rppr_dollars : sign == 0x88 ? rppr_euros : rppr_degrees;
}
}  // namespace

void act_currency_first(RpprScan* s, std::string_view text) {
  std::string list;
  text_figures(list, text.substr(1));
  list += unit_of_sign(static_cast<unsigned char>(text[0]));
  store_words(s, "_CARDINAL_", list);
  s->after_abbr = 0;
}

void act_unit_after(RpprScan* s, std::string_view text) {
  std::string list = unit_of_sign(static_cast<unsigned char>(text[0]));
  // Any second character selects the Celsius word; which one it is isn't checked.
  if (text.size() > 1) list += rppr_celsius;
  store_words(s, "_SYMBOL_", list);
  s->after_abbr = 0;
}

void act_ordinal(RpprScan* s, std::string_view text) {
  // The text must contain a hyphen. "021-й" is split there, loses its zero and is joined again as
  // "21й".
  const size_t hyphen = text.find('-');
  std::string word(without_zeros(text.substr(0, hyphen)));
  word += text.substr(hyphen + 1);
  word += ' ';
  store_words(s, "_ORDINAL_", word);
  s->after_abbr = 0;
}

int act_roman(RpprScan* s, std::string_view text) {
  // The last character only ended the match, and it is kept out of the numeral.
  char delim = text.back();
  std::string_view letters = text.substr(0, text.size() - 1);
  int value = roman_value(letters);
  int r = s->d->r_mode;
  std::string list;
  // A lone I, V or X after a name is a ruler's number (Пётр I).
  bool ruler = s->after_name && (letters == "I" || letters == "V" || letters == "X");
  // Text without a value, or mode 0, is read as a word. Mode 1 also does so for the entries of
  // rppr_roman_singles, except for a ruler's number, and mode 2 reads whatever has a value.
  if (value == 0 || r == 0 || (r == 1 && roman_single(letters) && !ruler)) {
    text_word_rule(list, letters, true);
  } else {
    // Read as an ordinal in any form: the figures and the mark kalinor
    // takes for "the form the sentence asks for".
    text_figures(list, std::to_string(value));
    // text_figures ends the list with a space, so the mark goes in before it: "14 " becomes "14ъ
    // ". Appended at the end, it would become a separate token.
    list.insert(list.size() - 1, rppr_roman_mark);
  }
  store_words(s, "_WORD_", list);
  s->after_abbr = 0;
  if (delim == ' ' || delim == '\t' || delim == '\n') {
    // The caller will not see this white space again, so the group break is recorded here, after
    // store_words has cleared the flag.
    s->boundary = 1;
    return 1;
  }
  return 0;
}

void act_address(RpprScan* s, std::string_view text) {
  std::string address(text);
  lower_address(address);
  std::string list;
  text_address(list, address);
  store_words(s, "_WEB_", list);
  s->after_abbr = 0;
}

int act_word(RpprScan* s, std::string_view text, bool latin) {
  int keep = static_cast<int>(text.size());
  std::string_view word = text;
  // For "кот- " the word is "кот" and 4 is returned: the hyphen is consumed unread and the last
  // character goes back. A size above 2 guarantees that word is not left empty for word[0] below.
  if (text.size() > 2 && strchr("'-_", text[text.size() - 2]) != nullptr) {
    keep--;
    word = text.substr(0, text.size() - 2);
  }
  std::string list;
  text_word_rule(list, word, latin);
  store_words(s, "_WORD_", list);
  s->after_abbr = 0;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  s->after_name = !latin && ((first >= 0xC0 && first <= 0xDF) || first == 0xA8);
  std::string lower(word);
  lower_word(lower);
  // The lists hold small letters, so the lowered copy lets "В" at the start of a sentence count as
  // well. The result is 1 for "в" and 2 for "до".
  s->after_time = latin ? 0 : in_list(lower, rppr_time_at) ? 1 : in_list(lower, rppr_time_span) ? 2 : 0;
  return keep;
}

// Leaves after_name cleared even for a capitalised word, so a lone V after a compound does not
// count as a ruler's number.
void act_compound(RpprScan* s, std::string_view text) {
  std::string list;
  text_word_rule(list, text, false);
  store_words(s, "_WORD_", list);
  s->after_abbr = 0;
}

void act_symbols(RpprScan* s, std::string_view text) {
  store_words(s, "_SYMBOL_", names(text));
  s->boundary = 0;
  s->after_abbr = 0;
}

void act_math(RpprScan* s, unsigned char c) {
  std::string list;
  text_math(list, c);
  store_words(s, "_MATH_", list);
  s->after_abbr = 0;
}

void act_period_letter(RpprScan* s, bool capital) {
  // Only a small letter after an abbreviation keeps the sentence open. The dot is then filed with
  // "no" if white space was seen, and otherwise leaves no token.
  if (capital || !s->after_abbr) {
    if (s->d->p_mode == 2) store_name(s, '.');
    store_eos(s, ".", "yes");
  } else if (s->boundary) {
    store_eos(s, ".", "no");
  }
  s->after_abbr = 0;
}

void act_period_small(RpprScan* s) {
  store_name(s, '.');  // a dot inside a Latin token or address is read
  store_eos(s, ".", "no");
  s->boundary = 0;
  s->after_abbr = 0;
}

void act_periods(RpprScan* s, int n) {
  // A single dot after an abbreviation belongs to it and is not filed as an end of sentence. Two
  // dots are treated as an ordinary end even there.
  if (n == 1 && s->after_abbr) {
    if (s->boundary) store_eos(s, ".", "no");
  } else if (n <= 2) {
    if (s->d->p_mode == 2) store_name(s, '.');
    store_eos(s, ".", "yes");
  } else if (n <= 4) {
    if (s->d->p_mode == 2) {
      // Three or four dots are named together as "3 точка", so the length of the run is not
      // counted out.
      std::string list = "3 ";
      text_symbol(list, '.');
      store_words(s, "_SYMBOL_", list);
    }
    store_eos(s, "...", "yes");
  } else {
    // Five or more dots may be a leader or filler, so the verdict is left open as "maybe".
    store_eos(s, ".", "maybe");
  }
  s->after_abbr = 0;
}

void act_ends(RpprScan* s, std::string_view text) {
  unsigned char first = static_cast<unsigned char>(text[0]);
  // The first character alone decides the stored mark, so "?!" is filed as "?". The names under
  // mode 2 cover the whole text.
  std::string punct = first == 0x85 ? "..." : (first == 0x95 || first == 0xB7) ? "." : std::string(1, text[0]);
  if (s->d->p_mode == 2) store_words(s, "_SYMBOL_", names(text));
  store_eos(s, punct, "yes");
  s->after_abbr = 0;
}

void act_colon(RpprScan* s) {
  // The name is spoken in each P mode, and no punctuation cell is stored beside it.
  store_name(s, ':');
  s->after_abbr = 0;
}

void act_punct(RpprScan* s, std::string_view text) {
  for (size_t i = 0; i < text.size(); i++) {
    // A run of equal characters gives one punctuation cell but up to two names: "((" in mode 1 is
    // one cell followed by the name twice.
    if (i == 0 || text[i] != text[i - 1]) store_punct(s, text.substr(i, 1), "_PUNCT_");
    if (punct_named(s, text[i]) && named_in_run(text, i)) store_name(s, text[i]);
  }
  s->after_abbr = 0;
}

void act_quotes(RpprScan* s, std::string_view text) {
  // The quotes themselves are not stored. An empty cell stands in their place, and any names
  // follow it.
  store_punct(s, "", "_GARBAGE_");
  for (size_t i = 0; i < text.size(); i++) {
    if (punct_named(s, text[i]) && named_in_run(text, i)) store_name(s, text[i]);
  }
  s->after_abbr = 0;
}

void act_garbage(RpprScan* s) {
  store_punct(s, "", "_GARBAGE_");
  s->after_abbr = 0;
}

void act_too_complex(RpprScan* s, std::string_view text) {
  SycMessage(MSG_ATTENTION, "%s (%d): warning - input too complex\n", "yyppr", __LINE__);
  Cell* c = next_cell(s);
  if (c == nullptr) return;
  // The text goes into one cell, cut to set_text's default limit, and bypasses the list splitting
  // of store_words, which could need many cells.
  set_text(CellKey::Rus_HLP_word, text, c);
  cell_pset_nocopy(CellKey::Rus_HLP_comment, "_TOO_COMPLEX_", c);
  add_group(s, 1, s->boundary != 0);
  s->boundary = 0;
  s->after_abbr = 0;
}
