// Inflexion patterns of the Russian data: matching a pattern against an
// ending and placing the stress of the form it makes. Shared by the
// dictionary lookup and by the data builder's coverage count, so that both
// place stress the same way. Texts are CP866.
#pragma once
#include <cstdint>
#include "russian/kalinor_data.h"

// Forms per word class 0..7 (7, 8, 6, 26, 4, 1, 14, 113).
extern const int kalinor_forms_per_class[8];

// CP866 vowel of the module's vowel set (both cases, ё included).
bool kalinor_vowel(unsigned char c);
int kalinor_count_vowels(const char* text, int length);

// Matches a pattern (length-prefixed in the forms table: text, length) with
// the ending; on success *alt and *alt_length give the alternative that
// matched, its '<' included. "#" matches the empty ending.
bool kalinor_pattern_match(const char* pattern, int length, const char* ending, int ending_length,
                           const char** alt, int* alt_length);
// Stressed vowel of a form made of a stem with stem_vowels vowels and the
// matched alternative: the stem's vowels plus the alternative's up to and
// including the character after its '<' (the whole alternative without '<').
int kalinor_pattern_stress(int stem_vowels, const char* alt, int alt_length);
// Column of the types table for form (1-based) of word class klass; 0 none.
int kalinor_type_column(int klass, int form);
// True when the types table has '+' at class, row (stress type) and column.
bool kalinor_keeps_stress(const RusTypes* types, int klass, int row, int column);
// True for the flexion classes of comparatives (word class 5).
bool kalinor_comparative_class(int c);
// Word class of a non-verb flexion class c for a 6-byte entry (plural kind
// when d6 >= 247): 1..5; of a verb flexion class: 6 or 7.
int kalinor_non_verb_class(int c, bool noun_entry);
inline int kalinor_verb_class(int c) { return c >= 1 && c <= 88 ? 6 : 7; }
// True when form (1-based) of flexion class c of word class klass may spell
// its stressed ending е as ё: c is a ё flexion class of klass and the form
// is one of those the class restores ё in.
bool kalinor_yo_form(int klass, int c, int form);
// True when the stress type row of an entry of word class klass lets its
// pattern-stressed forms spell ё.
bool kalinor_yo_type(int klass, int row);

// Stress of one form of a dictionary entry: main and secondary vowel
// (1-based, counted from the word start) and the 1-based position of an ё in
// the form (0 none).
struct RusFormStress {
  int stressed, secondary, yo;
};
// The form of word class klass, flexion class c, form number form, made from
// an entry of stress type row (its stressed and secondary vowels given) whose
// stem (text, length) matched with its ё at *stem_yo (0 none), and from the
// matched alternative of the pattern ('<' included). A form that keeps the
// dictionary stress takes the stem's ё; a verb form of flexion class 34 or 35
// puts the ё at the end of the stem instead (and *stem_yo takes that place
// for the later forms of the match); a pattern-stressed form spells its
// stressed е as ё where the class, the form and the row allow it.
RusFormStress kalinor_form_stress(const RusTypes* types, int klass, int c, int form, int row, int stressed,
                                  int secondary, const char* stem, int stem_length, int* stem_yo, const char* alt,
                                  int alt_length);
// The patterns of class c in a forms table (with its class starts): calls
// visit(form, text, length) for forms 1..limit, as the lookup takes them.
template <class Visit>
void kalinor_class_patterns(const unsigned char* forms, int32_t size, const RusClassStarts* starts, int c,
                            int limit, Visit visit) {
  if (c < 1 || c > RUS_CLASSES) return;
  int32_t pos = starts->start[c];
  int32_t stop = c < RUS_CLASSES ? starts->start[c + 1] : size;
  for (int form = 1; form <= limit && pos < size && (c == RUS_CLASSES || pos < stop); form++) {
    int n = forms[pos];
    if (n == 0 || pos + 1 + n > size) break;
    visit(form, reinterpret_cast<const char*>(forms + pos + 1), n);
    pos += 1 + n;
  }
}
