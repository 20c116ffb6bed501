// The Russian scanner's state and actions: the token stores through which
// every rule files its tokens into the cells of RpprData, and the rule
// actions that the generated scanner (rppr_scanner.l) calls.
#pragma once
#include <string>
#include <string_view>

#include "russian/rppr.h"

// State of one scan.
struct RpprScan {
  RpprData* d;
  int boundary;     // white space seen: the next stored token opens a group
  int after_abbr;   // an abbreviation title was just stored
  int after_name;   // the last token stored is a Russian word with a capital
  int after_time;   // the last token stored is a preposition a time of day
                    // may follow: 1 в, во, на; 2 с, со, до, от, к, ко, после, около
  int full;         // a store found no free cell
  int first_cell;   // first token cell of this scan
  int start_pending, start_state, end_state;  // RPPR_INITIAL or RPPR_NUM
  const char* base; // scanned copy of the text
  int rest;         // where an early stop left off
  // Snapshot taken before each action, so that an action that does not fit
  // can be undone and rescanned in the next round.
  int saved_cells, saved_groups, saved_last_group, saved_boundary, saved_abbr, saved_name, saved_time;
  int saved_r_mode, saved_p_mode, saved_start, saved_leng;
};

// Token stores. Each refuses (sets full, stores nothing more) once the next
// cell would be RPPR_CELL_LIMIT or beyond.
void store_words(RpprScan* s, const char* cls, std::string_view list);
void store_text(RpprScan* s, std::string_view list);
void store_punct(RpprScan* s, std::string_view text, const char* cls);
void store_eos(RpprScan* s, std::string_view text, const char* verdict);
void store_title(RpprScan* s, const char* word);

// Snapshot before an action; undo of the action's cells, groups and flags.
void scan_save(RpprScan* s);
void scan_undo(RpprScan* s);

// Rule actions (text = the matched text, after any giving back).
void act_mode_tag(RpprScan* s, std::string_view text);
void act_real(RpprScan* s, std::string_view text);
void act_number(RpprScan* s, std::string_view text, char thousands);
void act_number_hyphen(RpprScan* s, std::string_view text);
// A date d.mm or d.mm.yy(yy): the day's figures, the month's name in the
// genitive and the year (figures and "года"; a two-figure year as its
// ordinal). Not a date (day or month out of range): its day.month part is
// read as a number (rule 6) and the rest given back. Returns the length kept.
int act_date(RpprScan* s, std::string_view text);
// A time h:mm (or h.mm): the hours' figures, then the minutes: "ноль-ноль"
// for 00 (nothing after с, до, от, к, после, около: с девяти до
// восемнадцати), a "ноль" before a single figure, else their figures.
void act_time(RpprScan* s, std::string_view text);
// h.mm: a time after a preposition of time (в 17.30, с 13.00) unless it may
// be a date (на 03.04), else what the date and number rules make of it.
// Returns the length kept.
int act_dot_time(RpprScan* s, std::string_view text);
// A phone number: "плюс" for a leading +, then its groups of figures as
// numbers (a group of four as two pairs; +7 and ten figures in a row as
// +7 999 999 99 99), which kalinor reads group by group.
void act_phone(RpprScan* s, std::string_view text);
// An ordinal "21-й": one word of the figures and the ending ("21й"), which
// kalinor reads as the ordinal in the ending's case and gender.
void act_ordinal(RpprScan* s, std::string_view text);
// "$10", "€10": the number's words, then "долларов" or "евро".
void act_currency_first(RpprScan* s, std::string_view text);
// A sign after a number: "$" "долларов", "€" "евро", "°" "градусов" (with
// "цельсия" for °C).
void act_unit_after(RpprScan* s, std::string_view text);
// Returns 1 when the delimiter (last character) is consumed.
int act_roman(RpprScan* s, std::string_view text);
void act_address(RpprScan* s, std::string_view text);
// Returns how many characters to keep (the rest is given back).
int act_word(RpprScan* s, std::string_view text, bool latin);
// A hyphenated Russian word: stored whole by the word rule, one token.
void act_compound(RpprScan* s, std::string_view text);
void act_symbols(RpprScan* s, std::string_view text);
void act_math(RpprScan* s, unsigned char c);
// Rules 19 and 20: '.' followed by white space and a capital or small letter.
void act_period_letter(RpprScan* s, bool capital);
// Rule 21: a dot before a small Latin letter: its name, then a "no" end of
// sentence (the dot is inside a token or an address).
void act_period_small(RpprScan* s);
void act_periods(RpprScan* s, int n);
void act_ends(RpprScan* s, std::string_view text);
void act_colon(RpprScan* s);
void act_punct(RpprScan* s, std::string_view text);
void act_quotes(RpprScan* s, std::string_view text);
void act_garbage(RpprScan* s);
// The lexeme that alone does not fit the cells: one word "_TOO_COMPLEX_".
void act_too_complex(RpprScan* s, std::string_view text);
