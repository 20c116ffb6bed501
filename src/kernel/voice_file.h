// The voice definition file ("voix.dsc"): one voice a line, parsed into an
// array of SycVoice records in static data segment 1 (initialisation) with
// their names in segment 0 (execution). Tasks address voices by index; the
// records and the voice-file folder serve during initialisation only, the
// names, the count and the default index for the whole run.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/static_data.h"

constexpr int MAX_SYC_VOX = 36;        // most voices of a file
constexpr int SYC_VOX_NAME_SLOT = 16;  // name slot: at most 15 characters
constexpr int SYC_VOX_TEXT = 260;      // size of the file name fields
constexpr const char* SYC_VOX_DEFAULT_FILE = "voix.dsc";
constexpr const char* SYC_VOX_NO_VOICE = "no_voice";

// Code pages, countries' absence and signal codings of a voice.
enum : int32_t { VOX_CP_DOS = 0, VOX_CP_ISO = 11, VOX_CP_866 = 12, VOX_CP_1251 = 13, VOX_CP_NONE = 127 };

// One voice, zero-filled before reading; the layout is that of a saved base.
struct SycVoice {
  int32_t name;                     // offset in segment 0 of the name; 0: no voice
  int32_t language;                 // language code (vox_language)
  int32_t country;                  // country code, 0 when none is given
  int32_t codepage;                 // code page code, VOX_CP_NONE when none is given
  char reserved[SYC_VOX_TEXT];
  char dictionary[SYC_VOX_TEXT];    // user exception dictionary, "" for "-"
  int32_t sex;                      // 0 female, 1 male
  int32_t pitch[3];                 // lowest, middle, highest (as written)
  int32_t speed[2];                 // phonemes, silences
  int32_t energy;                   // -100..100
  int32_t prosody;                  // prosody kind
  char rules[SYC_VOX_TEXT];         // concatenation rule file, as written
  char descriptor[SYC_VOX_TEXT];    // acoustic dictionary descriptor, as written
  int32_t coding;                   // signal coding code, 0 for "-"
  int32_t coding_value1;            // 0 when not given
  int32_t coding_value2;            // -1 when not given
  int32_t coding_flag;              // 1 or 0
};
static_assert(sizeof(SycVoice) == 1104);
static_assert(offsetof(SycVoice, dictionary) == 276 && offsetof(SycVoice, sex) == 536);
static_assert(offsetof(SycVoice, speed) == 552 && offsetof(SycVoice, rules) == 568);
static_assert(offsetof(SycVoice, descriptor) == 828 && offsetof(SycVoice, coding) == 1088);

// Per-voice flags a task keeps: one per voice index, then the voice in force.
struct SycVoiceFlags {
  int32_t flags[MAX_SYC_VOX];
  int32_t current;
};

// Process-wide voice state: one record, reset by vox_load (and vox_reset).
struct SycVoxState {
  int32_t count = 0;          // voices read (1..36 after a successful load)
  int32_t records = 0;        // offset in segment 1 of the SycVoice array
  int32_t names[MAX_SYC_VOX] = {};  // offset in segment 0 of each voice's name
  int32_t default_index = 0;  // the first voice of the file
  int32_t folder = 0;         // offset in segment 1 of the voice-file folder
  uint32_t init_generation = 0;  // segment generations when loaded: stale
  uint32_t exec_generation = 0;  // references are never followed
};
extern SycVoxState syc_vox;

// Forgets every voice.
void vox_reset();
// Loads the voice file: name, else the resource "Syc.VoxDsc", else "voix.dsc",
// searched in the current folder and then "/usr/local/lib/synth". Returns 1,
// or 0 after a level-5 or level-3 message (no partial load).
int vox_load(const char* name);
// Static-data reader of the voice file (SycStadReader); its data is the
// offset of the 36 records.
int vox_read(int segment, SycStad* stad, void* user);
// Index of the first voice named name (with case); the default voice for a
// null or empty name; -1 when there is none.
int vox_index(const char* name);
// Name of a voice: the default voice's for a negative index, "no_voice" at
// or past the voice count.
const char* vox_get(int index);
// Voice records during initialisation (null once segment 1 is released or
// for an index outside the count).
const SycVoice* vox_voice(int index);
// The voice-file folder without a trailing separator, during initialisation
// only (null otherwise).
const char* vox_folder();

// Language code of a word: two-letter codes exact, longer words by their
// first four letters (unknown words of "unk"/"inco" give 0); -1 when unknown.
int vox_language(const char* word);
// Country code of a three-letter word, 0 when unknown.
int vox_country(const char* word);
// Code page code of a word, -1 when unknown.
int vox_codepage(const char* word);
