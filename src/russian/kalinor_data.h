// The Russian task's data files: the readers that parse them into read-only
// tables of the static data base, the loader that finds each file, and the
// record of where the loaded tables are. All texts are CP866.
#pragma once
#include <cstdint>
#include "kernel/static_data.h"

// Limits of the tables.
constexpr int RUS_ENDING_TABLE = 48780;     // ending table bytes, closing 0xFF 0xFF included
constexpr int RUS_ENDING_MAX_LEN = 10;      // longest ending
constexpr int RUS_ENDINGS_PER_LEN = 1500;   // entries of one ending length
constexpr int RUS_NON_VERB_BYTES = 10570;   // non-verb forms read
constexpr int RUS_VERB_BYTES = 54728;       // verb forms read
constexpr int RUS_CLASSES = 255;            // flexion classes 1..255
constexpr int RUS_TYPE_CLASSES = 8, RUS_TYPE_ROWS = 20, RUS_TYPE_CHARS = 22;
constexpr int RUS_DIGIT_LINES = 373, RUS_DIGIT_WORD = 20;
constexpr int RUS_PHYS_ROWS = 14, RUS_PHYS_VALUES = 39;
constexpr int RUS_TRANSFER_WORD = 21;
constexpr int RUS_KEY_CHARS = 40, RUS_KEY_RECORDS = 79, RUS_DIND_BYTES = 2048;
constexpr int RUS_DICT_BYTES = 2000000, RUS_BLOCK = 16384;
constexpr int RUS_WORDSTR_VALUES = 35, RUS_SWITCHES = 7;
constexpr int RUS_DURATION_MAX = 10000;     // longest allophone duration (ms) a table may give
constexpr float RUS_PARAMETER_MAX = 1e5f;  // largest magnitude of a prosodic parameter in a base

// Ending index: per ending length the entries' byte positions in the ending
// table; pos[k - 1] is position number k, in the order of the table.
struct RusEndingIndex {
  int32_t count;
  int32_t pos[RUS_ENDINGS_PER_LEN];
};
// Class starts of a flexion file: start[c] is the position of the first
// pattern of class c (1..255) in the forms table; start[0] is unused.
struct RusClassStarts {
  int32_t start[RUS_CLASSES + 1];
};
// Types table: [word class][row][length byte + up to 22 characters]; row r
// of the files is index r - 1.
struct RusTypes {
  char row[RUS_TYPE_CLASSES][RUS_TYPE_ROWS][RUS_TYPE_CHARS + 1];
};
struct RusAllophone {
  char name[2];
  char pad[2];
  int32_t duration;
};
struct RusWordstr {
  float s[RUS_WORDSTR_VALUES];
};
// Number words, zero-terminated entries of at most 20 characters.
typedef char RusDigitWord[RUS_DIGIT_WORD + 1];
struct RusUnits { RusDigitWord w[10][15][9]; };
struct RusTens { RusDigitWord w[10][15]; };      // also the hundreds
struct RusRounds { RusDigitWord w[20][15]; };
struct RusPhysRow {
  char name[2];
  char zero;
  int8_t c[RUS_PHYS_VALUES];
};
struct RusTransfer {
  char word[RUS_TRANSFER_WORD];
  char replacement[RUS_TRANSFER_WORD];
};
struct RusBlockKey {
  char key[RUS_KEY_CHARS];
  int32_t count;
};
// The values the readers keep outside their tables. They live in a record of
// segment 0 under a descriptor of its own, so that a mapped base brings them
// back as a fresh load left them.
struct RusValues {
  int32_t allophones;       // allophone records (64 before "duration.par" is read)
  int32_t transfers;        // transfer records (349 before "tr_file1.lst")
  int32_t keys;             // block keys (68 before "d.ind")
  int32_t base_pitch;       // 83 before "pitch.par"
  uint8_t switches[RUS_SWITCHES];  // 0, 1, 1, 1, 1, 1, 1 before "wordstr.par"
  uint8_t pad;
  int32_t ending_bytes;     // bytes of "f1.dat" in the ending table
  int32_t dictionary_bytes; // bytes of the "d.dat" table (whole blocks)
  int32_t stressed_bytes;   // bytes of the "s.dat" table (whole blocks)
};
static_assert(sizeof(RusAllophone) == 8 && sizeof(RusPhysRow) == 42 && sizeof(RusTransfer) == 42 &&
                  sizeof(RusBlockKey) == 44 && sizeof(RusValues) == 36,
              "record layouts are those of a saved base");

// Where the loaded tables are (null: absent). Module state, reset by
// kalinor_data_reset; the tables themselves are read-only.
struct RusData {
  unsigned char* endings;         // "f1.dat" + 0xFF 0xFF
  RusEndingIndex* ending_index;   // [11], by ending length
  unsigned char* non_verb;        // "non_verb1.flx", first 10570 bytes
  RusClassStarts* non_verb_starts;
  unsigned char* verb;            // "vverb1.flx", first 54728 bytes
  RusClassStarts* verb_starts;
  RusTypes* types;
  RusAllophone* allophones;
  RusWordstr* wordstr;
  RusUnits* units;
  RusTens* tens;
  RusTens* hundreds;
  RusRounds* rounds;
  RusPhysRow* physical;           // [14], row 0 all zero
  RusTransfer* transfers1;        // first words and their replacements
  RusTransfer* transfers2;        // second words and their replacements
  unsigned char* dictionary;      // "d.dat"
  RusBlockKey* keys;              // keys + closing record (first key byte 255)
  RusBlockKey* key_copy;          // heap copy of keys for the search
  unsigned char* stressed;        // "s.dat"
  RusValues* values;              // the values record; never null after kalinor_data_reset
  RusValues fallback;             // module copy: without a record, or of a mapped record
};
extern RusData rus_data;

// Forgets every table and puts the reader-set values to their starting values.
void kalinor_data_reset();
// Loads every data file from the current folder, then folder, then
// "/usr/local/lib/synthkalinor", in load order. Returns 1, or 0 when
// "pitch.par" is missing or bad (every other missing table is only reported).
int kalinor_data_load(const char* folder);
// Frees the heap copies the loading made (the block-key copy).
void kalinor_data_term();

// Finds name with SycGetStad (segment 0, search) and loads it into segment 0
// with reader(mode); returns the table or null (message with the format
// not_found given name and the module name; load_msg, when not null, is
// written with the path first).
void* kalinor_load(const char* folder, const char* name, const char* not_found, const char* load_msg,
                   SycStadReader reader, intptr_t mode);

// Readers (SycLoadStad callbacks; user is the mode as an intptr_t).
int kalinor_read_inflexion(int segment, SycStad* stad, void* user);
int kalinor_read_flexion(int segment, SycStad* stad, void* user);
int Init_Types(int segment, SycStad* stad, void* user);       // user: word class 0..7
int kalinor_read_durations(int segment, SycStad* stad, void* user);
int kalinor_read_wordstr(int segment, SycStad* stad, void* user);
int kalinor_read_digits(int segment, SycStad* stad, void* user);   // user: file 0..3
int kalinor_read_physical(int segment, SycStad* stad, void* user);
int kalinor_read_transfers(int segment, SycStad* stad, void* user);  // user: file 0..1
int kalinor_read_dictionary(int segment, SycStad* stad, void* user); // 0 d.dat, 1 d.ind, 2 s.dat
int kalinor_read_pitch(int segment, SycStad* stad, void* user);
