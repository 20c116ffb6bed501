// kalinor, the Russian linguistic task: the records every stage of a
// sentence shares (the task context RusCan with its word table, word
// strings, marks and letter tables), the module-wide control values the
// in-text tags change, and the task's entry points. All text is CP866.
#pragma once
#include <cstdint>

#include "kernel/item.h"

struct SycTask;
struct SycModule;

// Sizes.
constexpr int RUS_WORDS = 240;          // words of one sentence (entry 0 extra)
constexpr int RUS_INTAKE_WORDS = 77;    // words gathered before the intake cuts with " ; "
constexpr int RUS_WORD_CHARS = 99;      // characters of a word as read from the text
constexpr int RUS_WORD_SIZE = 112;      // a word string: 99 characters and every mark stages insert
constexpr int RUS_SEPARATOR_SIZE = 8;   // separator: at most 4 characters (5 for the last word)
constexpr int RUS_PUNCT_SIZE = 11;      // final punctuation: 10 characters + terminator
constexpr int RUS_SENTENCE_SIZE = 1024; // sentence text, at most 1023 characters
constexpr int RUS_INTAKE_SIZE = 256;    // intake, at most 255 characters
constexpr int RUS_INTAKE_LIMIT = 252;   // an intake never grows past this
constexpr int RUS_READINGS = 70;        // readings of one word, numbered 1..70
constexpr int RUS_KEPT = 500;           // kept-item queue slots
constexpr int RUS_BUFFER = 128;         // stem, ending and flexion-list buffers
constexpr int RUS_MATCHES = 255;        // stem matches of one word
constexpr int RUS_PHRASE_END = 4;       // phrase-end text: 3 characters + terminator
constexpr int RUS_LETTERS = 128;        // letter-phone records: 99 letters and those merged from the next word
constexpr int RUS_PHONES = 5;           // phones of one letter-phone record (flag, tone, name slots)
constexpr int RUS_PRESETS = 100;        // label presets
constexpr int RUS_PRESET_KEYS = 12;     // keys of a preset
constexpr int RUS_PRESET_NAME = 32;     // preset name, 31 characters + terminator

// One analysis of a word (fields in this order).
struct RusReading {
  uint8_t yo;          // 1-based position of ё in the word form, 0 none
  uint8_t stressed;    // 1-based number of the main-stress vowel, 0 unknown
  uint8_t secondary;   // 1-based number of the secondary-stress vowel, 0 none
  uint8_t cls;         // word class 0..7; 8, 9, 10 without inflexion; 12 figures
  uint8_t extra;       // second value of some entries (gender code of class 1)
  uint8_t type;        // inflexion type; common type code 1..113 once normalised
  int32_t score;       // score of the choice of readings
  uint8_t block;       // dictionary block of the stem
  int32_t entry;       // entry of the stem inside its block
};

// One word of the sentence; entry 0 collects what stands before the first word.
struct RusWord {
  uint8_t count;                          // readings, 0..70
  RusReading reading[RUS_READINGS + 1];   // 1..70; [0] unused
  char separator[RUS_SEPARATOR_SIZE];     // text up to the next word; the last word's: final punctuation
  int32_t kept;                           // kept items to put out right after this word
};

// Marks the text itself gave a word.
struct RusMarks {
  uint8_t yo;         // position + 1 of a typed ё or Ё, 0 none
  uint8_t stressed;   // number of the vowel a typed '<' follows, 0 none
  uint8_t secondary;  // number of the vowel a typed '>' follows, 0 none
};

// One letter of a word (fields in this order).
struct RusLetter {
  char letter;        // upper case (ё as Ё)
  uint8_t cls;        // 1 vowel, 2 consonant, 4 '<' follows, 8 ЧчЩщЙ or ь follows,
                      // 0x10 БДГВЖЗЙчцщх, 0x20 ПТКСФШЧЩХЦ, 0x40 НМРЛ, 0x80 last letter but ь
  uint8_t stress;     // 1 '>' follows; further bits of the letter-to-sound stage
  uint8_t kind;       // 2 soft sign, 8 hard sign, 4 capital
  int32_t word;       // word index, 1-based
  int32_t index;      // letter index in the word, 0-based
  int8_t distance;    // vowel distance to the last stressed vowel, then position class
  int32_t tone[3];    // values of up to three "[t%d]" markers
  uint8_t energy;     // "[e%d]"
  uint8_t length;     // "[l%d]"
};

// The letter table of one word.
struct Abz {
  RusLetter* W;       // letters + 1 records, zero-filled
  uint8_t count;      // records filled
  uint32_t marks;     // bits 0-3 '<' marks met, bits 4-7 '>' marks
};

// A stem match of the dictionary lookup.
struct RusStemMatch {
  uint8_t data[8];    // count byte and up to 7 data bytes
  uint8_t yo;         // position + 1 of ё in the stem, 0 none
  uint8_t block;      // dictionary block
  int32_t entry;      // entry in the block
};

// Letter-phone record of the current word (letter-to-sound, durations, output).
struct RusPhone {
  char phones[8];                 // the letter's phones, at most 2, zero-terminated
  uint32_t flags[RUS_PHONES];     // per phone: stress level, position class, 0x100 soft, ...
  int32_t tones[RUS_PHONES][3];   // per phone the three tone values
  int8_t energy[8];               // per phone
  int32_t durations[RUS_PHONES];  // per phone
  char names[RUS_PHONES][2];      // per phone the allophone name
  uint8_t end;                    // bit 0: last record of a word that ends a phrase
};

// Task context of one kalinor task.
struct RusCan {
  SycTask* task;
  // Kept non-text items (null when the allocation failed).
  SycItem* kept_items;            // RUS_KEPT slots
  int32_t kept_count;
  int32_t next_kept;              // next item to put out
  // Intake and sentence gatherer.
  char intake[RUS_INTAKE_SIZE];
  int32_t intake_length;
  int32_t hand_on;
  int32_t intake_words;           // words added since the last sentence end
  int32_t pending;                // 0 none; 1, 3 separator; 2 SYC_FLUSH; 4 saved item
  SycItem saved;                  // SYC_TXT deferred while the intake held text
  SycItem flush;                  // SYC_FLUSH or SYC_NIP deferred while the intake held text
  int32_t cleared;                // a clear came while an item was handled: the rest of it is dropped
  char punct[RUS_PUNCT_SIZE];     // final punctuation of the current sentence
  char text[RUS_SENTENCE_SIZE];   // sentence being gathered
  int32_t length;                 // characters in text
  int32_t too_long;               // the length message was written for this sentence
  int32_t overflow;               // a stage of this sentence would have passed the word table
  // Words of the sentence.
  int32_t count;                  // words, 0..RUS_WORDS
  int32_t current;                // word a stage works on (1-based)
  char* word[RUS_WORDS + 1];      // word strings of RUS_WORD_SIZE bytes; [0] holds nothing
  RusWord words[RUS_WORDS + 1];
  RusMarks marks[RUS_WORDS + 1];
  char junction[RUS_WORDS + 1];
  char phrase_end[RUS_WORDS + 1][RUS_PHRASE_END];
  uint8_t intonation[RUS_WORDS + 1];
  Abz* abz;                       // count + 1 letter tables, null when none
  int32_t abz_count;              // letter tables allocated
  // Lookup working fields.
  char stem[RUS_BUFFER];
  char ending[RUS_BUFFER];
  unsigned char flexions[RUS_BUFFER];  // length-prefixed flexion list of the matched ending
  RusStemMatch matches[RUS_MATCHES];
  int32_t match_count;
  // Letter-phone records of the current word.
  RusPhone phone[RUS_LETTERS];
  int32_t phone_count;
  // Running values of the sentence output.
  int32_t last_pitch;
  int32_t sent_pitch;             // the pitch the steps sent so far reach (scaled)
  int32_t carry;                  // letters of this word merged into the previous one
  uint32_t prev_flags;            // flags of the last phone named, across the words of a phrase
  int32_t phrase_vowels;          // vowels put since the sentence start or the last pause
  int32_t paused;                 // 1 when the word last put was followed by a pause
};

// Module-wide control values, shared by every kalinor task; the in-text tags
// change them. The six "wordstr.par" values the tags change live here, copied
// at init: every stage reads them from here, never from the table.
struct RusControl {
  double pause;          // Pause factor
  int32_t pitch;         // base pitch
  double silence;        // pending silence before the next sentence, ms
  int32_t pass;          // coming sentences to drop
  float time;            // duration factor (s29)
  float band;            // pitch range factor (s28)
  float place[3];        // Place1, Place2, Place3 (s7, s12, s17)
  float rgrup;           // Rgrup (s22)
  // Saved defaults (0: not taken yet).
  double pause_default;
  int32_t pitch_default;
  double silence_default;
  float time_default, band_default;
  float place_default[3];
  float rgrup_default;
};
extern RusControl rus_control;

// A "wordstr.par" value: s7, s12, s17, s22, s28 and s29 from rus_control, the
// others from the loaded table (0 without it).
float kalinor_param(int n);

// Called by kalinor_sentence once the words are final, before the letter
// tables are built (null in the engine).
typedef void (*KalinorObserver)(const RusCan* can, void* user);
extern KalinorObserver kalinor_observer;
extern void* kalinor_observer_user;

// Task and module entries.
int kalinor_init(const int32_t* voice_flags, int argc, const char* const* argv);
int kalinor_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
int kalinor_run(SycTask* task);
void kalinor_close(SycTask* task);
void kalinor_term();
int kalinor_interrupt(SycTask* task, int code, void* data);
extern SycModule kalinor_module;

// Module init from a data folder (null or "": the current folder, then the
// loader's search): the data, then the control values. 1, or 0 when the
// data cannot be loaded. kalinor_init calls it with Syc.Russkij.DataDir.
int kalinor_start(const char* folder);
// The file of a table every sentence needs that the loaded data lack, or null.
const char* kalinor_missing_table();

// One item of the run loop (made_up: made by the loop itself, no payload to
// release).
void kalinor_item(RusCan* c, SycItem item, bool made_up);
// A piece of text for the sentence gatherer, or null for the end of text.
enum : int { KALINOR_INTAKE = 0, KALINOR_CONTROL = 1, KALINOR_KEPT = 2 };
void kalinor_gather(RusCan* c, const char* piece, int kind);
// Applies and removes the in-text tags of a zero-terminated text in place.
void kalinor_tags(char* text);

// Puts an item for the next task; once the ring is at high water the next
// task takes what is queued, so a long sentence loses nothing.
int kalinor_put(RusCan* c, SycItem* item);
// Kept items: with all, every item not yet put out, then the queue is empty;
// otherwise the next words[w].kept items, and that count is cleared.
void kalinor_flush_kept(int w, RusCan* c, int all);

// The sentence pipeline: processes the gathered sentence text to the end and
// sets the sentence length to 0. A sentence whose words (hyphen splits and
// number words included) would pass the word table is read in parts, each
// ended with ";" at the best break that lets it fit: after punctuation, else
// between words where the first does not lean on the next.
void kalinor_sentence(RusCan* c);
// Speaks the gathered sentence up to its best break among its words (the
// last one only when last_whole: else it may go on), ended with ";", and
// leaves the text after the break as the gathered sentence, its kept items
// still queued. Returns the words left.
int kalinor_sentence_to_break(RusCan* c, int last_whole);
// Common type codes and separators of every reading and word.
void kalinor_normalise_readings(RusCan* c);
// Spells word index when it is made only of capitals А..Я and the spelled
// form fits RUS_WORD_CHARS; 1 when it did (the word then has no reading).
int kalinor_spell_capitals(RusCan* c, int index);
// Letter tables of all words (rebuilt), and their release.
void kalinor_letters(RusCan* c);
void kalinor_letters_free(RusCan* c);
