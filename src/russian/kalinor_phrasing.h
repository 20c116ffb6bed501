// Phrasing: junction marks, phrase ends and phrase accents.
#pragma once
#include "russian/kalinor.h"

// Junction marks and phrase ends of the whole sentence: ',' and "//" at
// punctuation, "///" at the end, "/" near the middle of a long stretch of
// stressed words and "(/)" (a weak break) at a syntactic link inside one.
void kalinor_junctions(RusCan* c);
// Phrase accents and emphasis: the last stressed word of each phrase gets
// "<<", the stressed word after a focus particle "<<<".
void kalinor_phrase_accents(RusCan* c);
// Replaces the run of '<' marks of word w (or, when it has none, its run of
// '>' marks) by marks ("<<" or "<<<") at the same place; 0 when the word
// has no mark or no room.
int kalinor_raise_stress(RusCan* c, int w, const char* marks);
// True when word w's phrase end ends a phrase for the markers and the phrase
// stress: not empty and not the weak break "(/)".
bool kalinor_ends_phrase(const RusCan* c, int w);
// True when word w is a preposition or particle that leans on the next word
// (the proclitic lists).
bool kalinor_leans_on_next(const RusCan* c, int w);
// True when word w reads as a verb and as no noun or adjective (or is an
// uninflected word, an adverb or the like, after such a verb of its phrase),
// the next word is a preposition and the phrase after w (to the next break
// at punctuation) has no verb of its own: the phrase the preposition opens
// completes the verb's.
bool kalinor_verb_before_preposition(const RusCan* c, int w);
// True when the reading rules link word w to the next word (a verb and what
// follows it, agreement, government), whatever punctuation stands between;
// never when the next word opens a clause (што, как, который, ...), nor a
// verb to a phrase after w that has a verb of its own.
bool kalinor_linked(const RusCan* c, int w);
