// Text helpers of the Russian task (CP866): letter classes and case, the
// length-prefixed strings and the zero-terminated string routines every
// stage uses, and the letter iterator that walks one word letter by letter.
#pragma once
#include <cstddef>

// A length-prefixed string: a count byte, then up to 255 characters.
typedef unsigned char RusPstr[256];

// Letters (CP866).
bool rus_is_vowel(char ch);          // one of АЕЁИОУЫЭЮЯаеёиоуыэюя
bool rus_is_capital(char ch);        // А..Я or Ё
bool rus_is_lower(char ch);          // а..я or ё
bool rus_is_word_char(char ch);      // letters, figures, '<', '>' (the intake's set)
char rus_upper(char ch);             // а..п, р..я, ё to capitals; others unchanged
char rus_lower(char ch);             // the reverse
void rus_upper_word(char* s);
bool rus_lower_word(char* s);        // true when anything changed

// Length-prefixed strings; positions are 1-based.
void rus_ps_copy(RusPstr dst, const RusPstr src);
// At most n characters of src from position start.
void rus_ps_sub(RusPstr dst, const RusPstr src, int start, int n);
// Position of ch in s, 0 when absent.
int rus_ps_pos(char ch, const RusPstr s);
// Deletes count characters from position index.
void rus_ps_delete(RusPstr s, int index, int count);
// Appends t to s, cut at 255 characters.
void rus_ps_append(RusPstr s, const RusPstr t);
void rus_ps_from(RusPstr dst, const char* src);          // cut at 255
void rus_ps_to(char* dst, size_t size, const RusPstr src);  // cut to fit size
// Byte comparisons without sign: -1, 0 or 1.
int rus_ps_compare(const RusPstr a, const RusPstr b);
int rus_ps_compare_str(const RusPstr a, const char* b);

// Zero-terminated strings in buffers of size bytes; indexes are 0-based and
// nothing is written past the buffer (what does not fit is dropped).
void rus_insert_char(char* s, size_t size, int index, char ch);
void rus_delete(char* s, int index, int n);
// Inserts t at index, appending when index is at or past the end.
void rus_insert(char* s, size_t size, int index, const char* t);
bool rus_contains(const char* s, const char* t);
int rus_find(const char* s, const char* t);              // -1 when absent
void rus_cut_line(char* s);                               // at the first CR or LF

// Letter iterator: one module-wide cursor over one word at a time.
enum : int {
  LETTER_END = 1, LETTER_SOFT = 2, LETTER_CAPITAL = 4, LETTER_HARD = 8,  // kinds
};
enum : int {
  LETTER_FLAG_END = 1, LETTER_FLAG_VOWEL = 2, LETTER_FLAG_CONSONANT = 4, LETTER_FLAG_MARK = 8,
};
// Sets the cursor to the start of word.
void letter_start(const char* word);
// Moves to the next letter; returns its kind (LETTER_END at the end).
int letter_next();
// The current letter (upper case, as a zero-terminated text), its kind and flags.
const char* letter_text();
int letter_kind();
int letter_flags();
// The counts of '<' and '>' marks met so far.
void letter_marks_reset(int stressed, int secondary);
// Bits 0-3 the '<' count, bits 4-7 the '>' count.
unsigned letter_marks();
