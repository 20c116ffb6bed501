// The acoustic dictionary descriptor of a voice and the files it names: the
// descriptor itself, the phone set that follows its "PHONEMES" line, the
// crypto-polyphone list (".cry"), segmentation files (".seg") and signal files
// (".ana"). Every reader has the static-data reader form (SycStadReader): it
// opens the descriptor's path itself, puts its result into the segment it is
// given, stores the result's offset in the descriptor's data and returns 1,
// or writes its level-2 message(s), frees what it allocated, marks the
// descriptor failed and returns 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/static_data.h"

constexpr int DICO_NAME = 260;   // size of every file name field
constexpr int DICO_PARTS = 5;    // most audio parts of a dictionary
constexpr int DICO_LINE = 320;   // line buffer of the text readers
constexpr int DICO_PITCH_MIN_TOP = 100;  // highest minimum pitch a descriptor may give (Hz)
// Highest sampling rate a descriptor may give (Hz), the highest a sound card
// takes: past it a voice's durations in samples outgrow what the tasks count.
constexpr int32_t DICO_RATE_TOP = 192000;

// Unit kinds.
enum : int32_t { DICO_DIPHONE = 0, DICO_TRIPHONE = 1, DICO_CRYPTO = 2, DICO_POLYPHONE = 3 };
// Signal codings.
enum : int32_t {
  DICO_MULAW = 1, DICO_ALAW = 2, DICO_LINEAR = 3, DICO_FRAME = 80, DICO_CODE_MP = 99,
};
// Layouts, chosen by the first line of the descriptor.
enum : int {
  DICO_OLD = 0, DICO_AVRIL_92 = 1, DICO_SEPTEMBRE_92 = 2, DICO_MARS_93 = 3, DICO_OCTOBRE_94 = 4,
};

// One descriptor, zero-filled before reading. The layout is that of a saved
// static data base (little-endian words, 32-bit floats).
struct SycDicophone {
  int32_t language;          // language code of the voice file
  int32_t sex;               // 1 male, 0 female
  int32_t pitch_min;         // Hz
  int32_t pitch_med;
  int32_t pitch_max;
  int32_t speed;
  int32_t energy;            // energy dynamics
  // Signal format block (offsets 28 to 52), copied whole by the regulation task.
  int32_t sampling;          // Hz
  int32_t bytes_per_sample;
  int32_t channels;          // 1 (0 for DICO_CODE_MP)
  int32_t bits_per_sample;
  int32_t byte_order;        // 1: little-endian
  int32_t coding;            // DICO_MULAW ... DICO_CODE_MP
  int32_t format_one;        // always 1
  int32_t unit_kind;         // DICO_DIPHONE ... DICO_POLYPHONE
  int32_t compression;       // 0 not compressed, 1 compressed
  float groups[5][4];        // first value, 0.0, 1.0, fourth value
  char rules[DICO_NAME];     // default concatenation rule file
  char access[DICO_NAME];    // access table
  char crypto[DICO_NAME];    // crypto-polyphone list (CRYPTO only)
  char fourth[DICO_NAME];    // fourth file ("version Octobre 94" only)
  int32_t parts;             // part count, 1..5
  char seg[DICO_PARTS][DICO_NAME];     // segmentation file of each part
  char first[DICO_PARTS][DICO_NAME];   // first file of each part ("version Octobre 94")
  char signal[DICO_PARTS][DICO_NAME];  // signal file of each part
  int32_t reserved;
  char decompression[DICO_NAME];       // decompression descriptor (coding 80)
};
static_assert(sizeof(SycDicophone) == 5352);
static_assert(offsetof(SycDicophone, sampling) == 28 && offsetof(SycDicophone, format_one) == 52);
static_assert(offsetof(SycDicophone, groups) == 64 && offsetof(SycDicophone, rules) == 144);
static_assert(offsetof(SycDicophone, parts) == 1184 && offsetof(SycDicophone, seg) == 1188);
static_assert(offsetof(SycDicophone, first) == 2488 && offsetof(SycDicophone, signal) == 3788);
static_assert(offsetof(SycDicophone, decompression) == 5092);

constexpr int DICO_PHONES = 128;   // most phones of a set
constexpr int DICO_MIN_PHONES = 25;

// Phone set of a descriptor. Slots after the last phone are empty (zero);
// the rule compiler may add phones there.
struct SycPhoneSet {
  int32_t zero;
  int32_t count;
  char code[DICO_PHONES][2];         // one-character codes padded with a blank
  int16_t cls[DICO_PHONES];          // 1 "SI", 2 "CO", 3 "VO"
  int16_t manner[DICO_PHONES];       // phone_manner codes
  int16_t value[DICO_PHONES];        // integer value (fourth column)
  float fvalue[DICO_PHONES];         // float value (fifth column)
  float fmax;                        // largest float value of the set
  uint16_t hex[DICO_PHONES][2];      // columns six and seven
  int8_t small[DICO_PHONES][16];     // columns 8 to 23
};
static_assert(sizeof(SycPhoneSet) == 4108);
static_assert(offsetof(SycPhoneSet, cls) == 264 && offsetof(SycPhoneSet, manner) == 520);
static_assert(offsetof(SycPhoneSet, value) == 776 && offsetof(SycPhoneSet, fvalue) == 1032);
static_assert(offsetof(SycPhoneSet, fmax) == 1544 && offsetof(SycPhoneSet, hex) == 1548);
static_assert(offsetof(SycPhoneSet, small) == 2060);

// Result of cry_read: the records ordered by the length of their phone list,
// shortest first, in file order within one length.
struct SycCryptoList {
  int32_t records;   // offset of the record block in the segment
  int32_t count;     // record count
  int32_t index[1];  // count record numbers
};
constexpr int DICO_CRY_SMALL = 68;    // record size without compression
constexpr int DICO_CRY_LARGE = 132;   // record size with compression
constexpr int DICO_CRY_MAX = 32767;   // most records of a list
constexpr int DICO_SEG_RECORD = 2112; // fixed segmentation record
constexpr long DICO_KEEP_OPEN_SIZE = 2999999;  // larger .seg files stay open

// Process-wide state of the readers: one record, reset by dico_reset.
struct SycDicoState {
  int keep_open = 0;   // keep large .seg files and every .ana file open as streams
};
extern SycDicoState syc_dico;
void dico_reset();

// A sampling rate the voice tasks can work with: 1..DICO_RATE_TOP Hz (the reader
// warns outside 4000..48000 and keeps the rate when this holds).
inline bool dicophone_rate_ok(int32_t rate) { return rate > 0 && rate <= DICO_RATE_TOP; }
// What is wrong with a descriptor record a saved base brings, by the values
// its reader writes (compression word, unit kind, part count, signal
// coding), or null.
const char* dicophone_fault(const SycDicophone* d);
// The same for a phone set: a phone count outside DICO_MIN_PHONES..DICO_PHONES.
const char* phones_fault(const SycPhoneSet* set);
// Descriptor reader (user data: none).
int dicophone_read(int segment, SycStad* stad, void* user);
// Phone set reader: reads the PHONEMES section of the descriptor file whose
// SycStad is the user data; the result belongs to stad.
int phonemes_read(int segment, SycStad* stad, void* user);
// Crypto-polyphone list reader; user data: int32_t words {unit kind, compression}.
int cry_read(int segment, SycStad* stad, void* user);
// Segmentation file reader; user data non-null: records of 2,112 bytes. The
// data is the file's bytes, or (keep_open, files above 2,999,999 bytes) the
// open stream, state SYC_STAD_STREAM.
int seg_read(int segment, SycStad* stad, void* user);
// Signal file reader (user data: none); with keep_open the stream stays open.
int ana_read(int segment, SycStad* stad, void* user);

// Length of a crypto record's phone list: the values before the first
// negative one, at most 31 in a 68-byte record and 33 in a 132-byte one.
int cry_list_length(const uint8_t* record, int size);

// Index of the phone with the code (one or two characters; a missing second
// one compares as a blank) among the set's phones and the non-empty slots
// after them, or -1.
int phone_index(const char* code, const SycPhoneSet* set);
// 2 "CO", 3 "VO", 1 for "SI" and any other text.
int phone_class(const char* text);
// Manner code: 1 "PS" ... 12 "FR", 9 for any other text.
int phone_manner(const char* text);
