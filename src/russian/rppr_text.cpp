// Conversions of the Russian scanner. The source is UTF-8 and compiled with
// CP1251 as execution character set (see rppr.cmake).
#include "russian/rppr_text.h"

#include <algorithm>
#include <cstring>

namespace {
// Converts pieces of text into word lists that can be spoken: numbers, decimals, signs, spelled
// letters, transliterated Latin words and addresses. The text_ functions append to the caller's
// list, close each word with a space and return the number of words added, so they can be chained
// and their counts summed. text_word_rule chooses between spelling, copying and transliteration,
// and text_address splits an address into runs and picks a reading for each. Characters are
// compared as unsigned bytes because the text is CP1251, where Russian letters lie above 0x7F.
bool is_figure(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
unsigned char byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The first run of figures from start on; *end is set past it.
std::string_view figure_run(std::string_view text, size_t start, size_t* end) {
  // Anything before the first figure is skipped, signs and separators included. If no figure is
  // left, the result is empty and the end is the end of the text.
  size_t i = start;
  while (i < text.size() && !is_figure(byte(text, i))) i++;
  size_t j = i;
  while (j < text.size() && is_figure(byte(text, j))) j++;
  *end = j;
  return text.substr(i, j - i);
}

// Returns null for a character without a row, which append_words turns into no words and a count
// of 0.
const char* name_of(const RpprCharName* table, int n, unsigned char c) {
  for (int i = 0; i < n; i++) {
    if (table[i].key == c) return table[i].name;
  }
  return nullptr;
}

// Small codes are searched before capitals, and both find the same name. Null means that the
// character has no spoken letter name.
const char* letter_name(unsigned char c) {
  for (const RpprLetterName& l : rppr_letter_names) {
    if (l.lower == c) return l.name;
  }
  for (const RpprLetterName& l : rppr_letter_names) {
    if (l.upper == c) return l.name;
  }
  return nullptr;
}

int append_words(std::string& list, const char* words) {
  if (words == nullptr) return 0;
  list += words;
  // Entries can hold more than one word, so they are counted: rppr_times_ten_power counts as 4.
  return word_count(words);
}

// Class of an address character: 1 letter, 2 figure, 3 symbol, 4 percent escape, 0 none.
int address_class(unsigned char c) {
  // The percent sign also lies in the symbol set, so it must be tested first, or an escape would
  // be read as an ordinary sign.
  if (c == '%') return 4;
  if (in_set(rppr_address_letters, c)) return 1;
  if (is_figure(c)) return 2;
  if (in_set(rppr_address_symbols, c)) return 3;
  return 0;
}

// Empty text counts as all consonants, so spell_test asks for a non-empty word before calling
// this.
bool all_consonants(std::string_view text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (!in_set(rppr_consonants, byte(text, i))) return false;
  }
  return true;
}
}  // namespace

bool in_set(const ByteSet& set, unsigned char c) { return set.has[c]; }

// Read from the right; a subtractive pair (IX, XC, CM) stands before the
// plain letters it precedes in the numeral, so it comes first here and does
// not count among the three plain letters (XXXIX is 39).
int roman_value(std::string_view s) {
  int p = static_cast<int>(s.size()) - 1;
  int v = 0;
  // Lets the steps below look left of the numeral's start: an index below 0 simply does not match.
  auto at = [&](int i, char c) { return i >= 0 && s[i] == c; };
  for (int n = 0; n < 3 && at(p, 'I'); n++, p--) v += 1;
  if (at(p, 'V')) {
    if (v == 0 && at(p - 1, 'I')) {
      v += 4;
      p -= 2;
    } else {
      v += 5;
      p--;
    }
  }
  if (at(p, 'X') && at(p - 1, 'I') && v == 0) {
    v += 9;
    p -= 2;
  }
  for (int n = 0; n < 3 && at(p, 'X'); n++, p--) v += 10;
  if (at(p, 'L')) {
    if (v <= 4 && at(p - 1, 'X')) {
      v += 40;
      p -= 2;
    } else if (v <= 4 && at(p - 1, 'V')) {
      v += 45;
      p -= 2;
    } else {
      v += 50;
      p--;
    }
  }
  // A value below 10 may already have been read to the right: "XCIX" takes 9 from IX, then 90
  // here, and gives 99.
  if (at(p, 'C') && at(p - 1, 'X') && v < 10) {
    v += 90;
    p -= 2;
  }
  for (int n = 0; n < 3 && at(p, 'C'); n++, p--) v += 100;
  if (at(p, 'D')) {
    if (v <= 49 && at(p - 1, 'C')) {
      v += 400;
      p -= 2;
    } else if (v <= 49 && at(p - 1, 'L')) {
      v += 450;
      p -= 2;
    } else {
      v += 500;
      p--;
    }
  }
  if (at(p, 'M') && at(p - 1, 'C') && v < 100) {
    v += 900;
    p -= 2;
  }
  for (int n = 0; n < 3 && at(p, 'M'); n++, p--) v += 1000;
  // Letters left unread mean that the text is no numeral in the accepted order, and 0 reports it.
  // "IIII" stops after three with one letter left. Empty text gives 0 as well.
  return p >= 0 ? 0 : v;
}

bool roman_single(std::string_view letters) { return in_list(letters, rppr_roman_singles); }

void lower_word(std::string& text) {
  static const unsigned char pairs[][2] = {
      {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8F, 0x9F}, {0xA2, 0xA1}, {0xA3, 0xBC},
      {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // In these two ranges the small letter lies 32 above the capital, as 0x41 becomes 0x61. The
    // other capitals follow no fixed distance and need the pairs.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) {
      c += 32;
    } else {
      for (auto& p : pairs) {
        if (p[0] == c) {
          c = p[1];
          break;
        }
      }
    }
    ch = static_cast<char>(c);
  }
}

// Uses other rules than lower_word: 0xD7 and 0xDF stay as they are, 0x9F becomes 0xFF, and the
// pair table is not consulted. The two functions are therefore not interchangeable.
void lower_address(std::string& text) {
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) {
      c += 32;
    } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
      c += 0x10;
    } else if (c == 0x9F) {
      c = 0xFF;
    }
    ch = static_cast<char>(c);
  }
}

int word_count(std::string_view text) {
  int n = 0;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); i++) {
    bool space = is_space(byte(text, i));
    // A word is counted at its first character after white space or the start, so doubled or outer
    // spaces add nothing.
    if (!space && !in_word) n++;
    in_word = !space;
  }
  return n;
}

std::string remove_char(std::string_view text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
}

// The list must end in an empty string, or the loop runs past it. The match is exact in case, and
// empty text is never found.
bool in_list(std::string_view text, const char* const* list) {
  for (; **list != '\0'; list++) {
    if (text == *list) return true;
  }
  return false;
}

bool spell_test(std::string_view word) {
  // The marks '<' and '>' do not influence the decision. text_letters later skips them too, as
  // they have no letter name.
  std::string bare = remove_char(remove_char(word, '<'), '>');
  // This comes before the consonant test, which would otherwise have one-letter words such as "в"
  // spelled.
  if (in_list(bare, rppr_spell_exceptions)) return false;
  // "мвд" holds consonants only and is spelled "эм вэ дэ", while a hyphen, figure or vowel in the
  // word makes this test fail.
  if (!bare.empty() && all_consonants(bare)) return true;
  std::string lower = bare;
  lower_word(lower);
  for (const char* const* t = rppr_triple_vowels; **t != '\0'; t++) {
    if (lower.find(*t) != std::string::npos) return true;
  }
  return false;
}

int text_figures(std::string& list, std::string_view text) {
  std::string word;
  for (size_t i = 0; i < text.size(); i++) {
    if (is_figure(byte(text, i))) word += text[i];
  }
  list += word;
  // The space is added even when no figure was found, and only the return value shows that the
  // list gained no word.
  list += ' ';
  return word.empty() ? 0 : 1;
}

int text_word(std::string& list, std::string_view text) {
  // Only the capital 0xDF is replaced, by its small form 0xFF. The other characters keep their
  // case.
  for (size_t i = 0; i < text.size(); i++) list += byte(text, i) == 0xDF ? '\xFF' : text[i];
  list += ' ';
  return 1;
}

int text_letters(std::string& list, std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); i++) n += append_words(list, letter_name(byte(text, i)));
  return n;
}

int text_symbol(std::string& list, unsigned char c) {
  // 71 is the row count of rppr_symbol_names and must change along with the table.
  return append_words(list, name_of(rppr_symbol_names, 71, c));
}

int text_math(std::string& list, unsigned char c) {
  return append_words(list, name_of(rppr_math_names, 10, c));
}

int text_decimal(std::string& list, std::string_view text) {
  size_t end = 0;
  std::string_view whole = figure_run(text, 0, &end);
  int n = text_figures(list, whole);
  // The search goes on where the whole part ended, so any separator will do: "3,14" and "3.14"
  // both give 3, "и", 14 and "сотых".
  std::string_view part = figure_run(text, end, &end);
  if (part.empty()) return n;
  n += append_words(list, rppr_and);
  // Tenths and hundredths are named as such, while longer parts are read figure by figure: "0.125"
  // ends in 1 2 5.
  if (part.size() > 2) {
    for (char f : part) n += append_words(list, rppr_figure_words[f - '0']);
  } else {
    n += text_figures(list, part);
    n += append_words(list, part.size() == 1 ? rppr_tenths : rppr_hundredths);
  }
  return n;
}

// Reads sign, mantissa, power of ten and exponent in turn. "-1.5E-3" becomes "минус 1 и 5 десятых
// умноженное на 10 степень минус 3", which is 11 words.
int text_real(std::string& list, std::string_view text) {
  int n = 0;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    n += append_words(list, text[i] == '-' ? rppr_minus : rppr_plus);
    i++;
  }
  size_t e = text.find_first_of("Ee", i);
  // Without an exponent the mantissa runs to the end of the text, and the function returns before
  // the power is read.
  if (e == std::string_view::npos) e = text.size();
  std::string_view mantissa = text.substr(i, e - i);
  if (mantissa.find_first_of(",.") != std::string_view::npos) {
    n += text_decimal(list, mantissa);
  } else {
    n += text_figures(list, mantissa);
  }
  if (e == text.size()) return n;
  n += append_words(list, rppr_times_ten_power);
  i = e + 1;
  if (i < text.size() && text[i] == '-') n += append_words(list, rppr_minus);
  // A plus before the exponent is passed over unspoken, although one before the mantissa is read.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
  n += text_figures(list, text.substr(i));
  return n;
}

int text_translit(std::string& list, std::string_view word) {
  std::string w;
  for (size_t i = 0; i < word.size(); i++) {
    // Only small Latin letters are kept, so callers lower the word first or its capitals would
    // vanish. Dropping other characters also makes the letters around them neighbours in the rules
    // below.
    if (word[i] >= 'a' && word[i] <= 'z') w += word[i];
  }
  static const char plain[] = "bdfghjklmnpqrvz";
  static const char* const cyr[] = {"б", "д", "ф", "г", "х", "ж", "к", "л", "м", "н", "п", "к", "р", "в", "з"};
  std::string out;
  size_t n = w.size();
  for (size_t i = 0; i < n; i++) {
    char c = w[i];
    char next = i + 1 < n ? w[i + 1] : '\0';
    char after = i + 2 < n ? w[i + 2] : '\0';
    // Letters with one fixed sound are found by position, so plain and cyr must stay in the same
    // order and of the same length.
    if (const char* p = strchr(plain, c); p != nullptr && c != '\0') {
      out += cyr[p - plain];
      continue;
    }
    switch (c) {
      case 'a':
        out += next == 'e' ? "аа" : "а";
        break;
      case 'c':
        // Pairs read as one sound skip their second letter with i++. "cheese" goes ch, ee, s, e
        // and becomes "чисэ".
        if (next == 'h') {
          out += "ч";
          i++;
        } else if (next == '\0' || next == 'a' || next == 'o' || next == 'u' ||
                   in_set(rppr_hard_c, static_cast<unsigned char>(next))) {
          out += "к";
        } else {
          out += "с";
        }
        break;
      case 'e':
        if (next == 'e' || next == 'a') {
          out += "и";
          i++;
        } else if (next == 'w') {
          out += "ю";
          i++;
        } else {
          out += "э";
        }
        break;
      case 'i':
        // At the end of a word the letter is read by its long English sound, elsewhere as a plain
        // "и".
        out += next == '\0' ? "ай" : "и";
        break;
      case 'o':
        if (next == 'o' || next == 'u') {
          out += "у";
          i++;
        } else if (next == 'i') {
          out += "уа";
          i++;
        } else {
          out += "о";
        }
        break;
      case 's':
        if (next == 'h') {
          out += "ш";
          i++;
        } else if (next == 'c' && after == 'h') {
          out += "щ";
          // Three letters make one sound here, so two more are skipped besides the loop's own
          // step.
          i += 2;
        } else {
          out += "с";
        }
        break;
      case 't':
        if (next == 's') {
          out += "ц";
          i++;
        } else if (next == 'h') {
          out += "т";
          i++;
        } else {
          out += "т";
        }
        break;
      case 'u':
      case 'w':
        out += "у";
        break;
      case 'x':
        out += "кс";
        break;
      case 'y':
        if (next == 'a' || next == 'e' || next == 'u') {
          out += next == 'a' ? "я" : next == 'e' ? "е" : "ю";
          // The letter after 'y' is used up by the combined vowel. In "you" the rule for 'o' below
          // does not apply, so 'y' gives "й" and "ou" is then read as "у".
          i++;
        } else if (next == 'o' && after != 'o' && after != 'u') {
          out += "ё";
          i++;
        } else {
          out += "й";
        }
        break;
    }
  }
  list += out;
  list += ' ';
  return 1;
}

int text_word_rule(std::string& list, std::string_view word, bool latin) {
  // Spelling is decided before the script matters, so Latin and Russian abbreviations are both
  // read by letter names.
  if (spell_test(word)) return text_letters(list, word);
  if (!latin) return text_word(list, word);
  std::string lower(word);
  lower_word(lower);
  return text_translit(list, lower);
}

int text_address(std::string& list, std::string_view address) {
  int n = 0;
  for (const RpprPrefix& p : rppr_web_prefixes) {
    if (address.substr(0, strlen(p.prefix)) == p.prefix) {
      n += append_words(list, p.reading);
      address.remove_prefix(strlen(p.prefix));
      // At most one prefix is read as a phrase; the rest of the address goes through the loop
      // below.
      break;
    }
  }
  size_t i = 0;
  while (i < address.size()) {
    int kind = address_class(byte(address, i));
    // A character in no class is passed over without a word.
    if (kind == 0) {
      i++;
      continue;
    }
    if (kind == 4) {
      // An escape is the percent sign and up to two characters after it, and min stops at the end
      // of a cut one. "%2f" is read as the sign's name, 2 and "эф".
      size_t end = std::min(address.size(), i + 3);
      for (; i < end; i++) {
        unsigned char c = byte(address, i);
        if (is_figure(c)) {
          n += append_words(list, rppr_figure_words[c - '0']);
        } else if (in_set(rppr_address_letters, c)) {
          n += text_letters(list, address.substr(i, 1));
        } else {
          n += text_symbol(list, c);
        }
      }
      continue;
    }
    size_t j = i + 1;
    while (j < address.size() && address_class(byte(address, j)) == kind) j++;
    std::string_view run = address.substr(i, j - i);
    if (kind == 1) {
      // The domains .ru and .su at the end are said as words (точка ру).
      std::string domain(run);
      lower_word(domain);
      const bool after_dot = i > 0 ? address[i - 1] == '.' : n > 0;  // a prefix ends in a dot
      // At the end of the address "ru" becomes "ру" through text_translit. Without this exception
      // the length test below would have it spelled, as it does with "de".
      const bool said = j == address.size() && after_dot && (domain == "ru" || domain == "su");
      // Runs of one or two letters, and longer ones made only of consonants, are spelled. The
      // others are read as words.
      if (!said && (run.size() <= 2 || all_consonants(run))) {
        n += text_letters(list, run);
      } else {
        std::string lower(run);
        lower_word(lower);
        n += text_translit(list, lower);
      }
    } else if (kind == 2) {
      n += text_figures(list, run);
    } else {
      // Each sign is named, even in a run of equal ones; the repeat rule of the scanner is not
      // applied here.
      for (size_t k = 0; k < run.size(); k++) n += text_symbol(list, byte(run, k));
    }
    i = j;
  }
  return n;
}
