// Text helpers of the Russian scanner: the conversions that turn numbers,
// symbols, Latin words, Roman numerals and addresses into Russian words, and
// the tables they read. All texts are CP1251; every produced word ends with
// one blank and a word list is a text of such words. Each conversion appends
// to a word list and returns the number of words it reports.
#pragma once
#include <string>
#include <string_view>

// A set of byte values.
struct ByteSet {
  bool has[256];
};
bool in_set(const ByteSet& set, unsigned char c);

// Tables (CP1251).
struct RpprLetterName {
  unsigned char lower, upper;
  const char* name;
};
struct RpprCharName {
  unsigned char key;
  const char* name;
};
struct RpprPrefix {
  const char* prefix;
  const char* reading;
};
extern const RpprLetterName rppr_letter_names[71];
extern const RpprCharName rppr_symbol_names[71];
extern const RpprCharName rppr_math_names[10];
extern const RpprPrefix rppr_web_prefixes[17];
extern const char* const rppr_figure_words[10];
extern const char* const rppr_roman_singles[];      // ends with ""
extern const char* const rppr_spell_exceptions[];   // ends with ""
extern const char* const rppr_triple_vowels[];      // ends with ""
extern const ByteSet rppr_consonants, rppr_hard_c, rppr_address_letters, rppr_address_symbols;
// Word constants.
extern const char rppr_minus[], rppr_plus[], rppr_and[], rppr_tenths[], rppr_hundredths[],
    rppr_times_ten_power[];
// Dates and times: the months in the genitive, "года", the ending "го" of a
// genitive ordinal, "ноль", "ноль-ноль", and the feminine words of the
// minutes 1 and 2 (index 1, 2).
extern const char* const rppr_month_genitives[12];
extern const char rppr_year_genitive[], rppr_ordinal_genitive[], rppr_zero[], rppr_zero_zero[];
extern const char* const rppr_minute_words[3];
// The prepositions a time of day follows (lower case, ended by ""): those of
// a moment (в 17.30) and those of a span's end (с 13.00, до 14.00).
extern const char* const rppr_time_at[];
extern const char* const rppr_time_span[];
// Units after or before a number, in the genitive plural (kalinor makes
// them agree with the number): dollars, euros, degrees, and "цельсия".
extern const char rppr_dollars[], rppr_euros[], rppr_degrees[], rppr_celsius[];
// The ending rppr puts after the figures of a Roman numeral ("19ъ"): an
// ordinal in whatever form the sentence asks for.
extern const char rppr_roman_mark[];
// Full words of the abbreviation titles.
extern const char rppr_title_phone[], rppr_title_roubles[], rppr_title_kopecks[];

// Small routines.
// Value of a Roman numeral (I V X L C D M), 1..3999, or 0 when it is none.
int roman_value(std::string_view letters);
// True when letters are exactly one of I V X L C CD D M.
bool roman_single(std::string_view letters);
// Lower case of a CP1251 word, and of an address (Windows Latin-1 rule).
void lower_word(std::string& text);
void lower_address(std::string& text);
// Number of words (separated by blank, tab, CR, LF).
int word_count(std::string_view text);
// The text without every occurrence of c.
std::string remove_char(std::string_view text, char c);
// True when text is in the list (ended by "").
bool in_list(std::string_view text, const char* const* list);
// True when the word (stress marks < > removed) is to be spelled letter by letter.
bool spell_test(std::string_view word);

// Conversions.
int text_figures(std::string& list, std::string_view text);     // figures as one word, 1 or 0
int text_word(std::string& list, std::string_view text);        // as one word, capital YA as small, 1
int text_letters(std::string& list, std::string_view text);     // letter names
int text_symbol(std::string& list, unsigned char c);            // symbol name
int text_math(std::string& list, unsigned char c);              // math-sign name
int text_decimal(std::string& list, std::string_view text);     // figures, "and", the fraction
int text_real(std::string& list, std::string_view text);        // mantissa times ten to a power
int text_translit(std::string& list, std::string_view word);    // lower-case Latin to Cyrillic, 1
int text_address(std::string& list, std::string_view address);  // prefix reading and tail
// Word rule of Latin and Russian words: spelled, kept, or transliterated.
int text_word_rule(std::string& list, std::string_view word, bool latin);
