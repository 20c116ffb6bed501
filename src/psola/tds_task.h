// The signal synthesiser task "tds": it takes from the regulator the
// dictionary references (SYC_UAC_REF), one SYC_UAC_FAC per diphone and the
// silences, and sends 16-bit samples (SYC_SIG), one SYC_PHO_SYNC per phoneme
// and the signal format (SYC_C_SIG). This file pair is the task shell:
// options, voices and their descriptors, voice selection and the dispatch of
// items. tds_signal finds each unit's samples, tds_psola makes and sends the
// signal; all three share the records below.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "kernel/dicophone.h"
#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "psola/tds_decomp.h"
#include "psola/unit_items.h"
#include "psola/voice_select.h"

extern SycModule tds_module;

constexpr int TDS_ERROR = 1776;          // end reason of a failed run
constexpr int TDS_OUT_SAMPLES = 4000;    // samples of one SYC_SIG item
constexpr int TDS_FORMAT_WORDS = 7;
constexpr int TDS_MIN_WINDOW = 20;       // window table lengths
constexpr int TDS_MAX_WINDOW = 400;
constexpr int TDS_MIN_PERIOD = 20;       // synthesis periods are kept in this range
constexpr int TDS_MAX_PERIOD = 800;

// One descriptor file, shared by the voices that name it. Everything a
// selection needs is kept here: the initialisation segment is gone by then.
struct TdsDescriptor {
  std::string path;                      // found path of the descriptor: the chain's key
  SycStad desc;                          // copy of its record: the phone reader's user data
  int32_t load;                          // 1 until loaded for good at init
  int32_t format[TDS_FORMAT_WORDS];      // rate, bytes/sample, 1, bits, order, coding, 1
  int32_t unit_kind, compression;
  int32_t parts;
  SycStad* sig[DICO_PARTS];              // signal files tds reads itself (parts below /C)
  SycStad* pho;                          // phone table "<descriptor>.pho"
  std::string decompression;             // decompression descriptor (coding 80)
  DecompSet* decomp;                     // its set (coding 80)
  TdsDescriptor* next;
  int32_t rate() const { return format[0]; }
  int32_t coding() const { return format[5]; }
};

// Module state, filled by tds_init.
struct TdsModuleState {
  int32_t signal_parts = 0;              // "/C"
  int32_t pass = 0;                      // "/H"
  std::string folder;                    // "/S" or "/s"
  TdsDescriptor** voices = nullptr;      // one per voice of the voice file
  int32_t voice_count = 0;
  TdsDescriptor* chain = nullptr;
  const uint8_t* windows = nullptr;      // the window table "Fenetres_de_Hanning"
  // Per table length (index n - TDS_MIN_WINDOW): the samples of the falling
  // half window of `windows` up to its last nonzero value (tds_take_windows).
  int16_t window_reach[TDS_MAX_WINDOW - TDS_MIN_WINDOW] = {};
  // The values of `windows` as the synthesis loops read them: `falling` in
  // the table's order, `rising` reversed, and per table length the index of
  // its window's first value in each (tds_take_windows). Empty when a
  // length's first value is not 1, the value tds_window gives at 0.
  std::vector<float> falling, rising;
  int32_t falling_at[TDS_MAX_WINDOW - TDS_MIN_WINDOW] = {};
  int32_t rising_at[TDS_MAX_WINDOW - TDS_MIN_WINDOW] = {};
  int32_t rearm = 1;                     // re-arm flag of the inner periods' sync records
  uint32_t generation = 0;               // of segment 0 when the voices were taken
};
extern TdsModuleState tds_mod;

// A dictionary reference (SYC_UAC_REF). It is counted by the reference
// slots and the unit slots that hold it, and released when none does.
struct TdsRef {
  SycItem item;                          // acquired payload
  int16_t kind, coding;
  int32_t rate;
  FILE* file;                            // kind 3
  const uint8_t* bytes;                  // kind 4: the signal bytes after the head
  int32_t size;
  int32_t users;
};

// Read access to a run of 16-bit samples: `buf` (or little-endian `bytes`),
// `count` samples; index i of the view reads sample i - base, 0 outside.
struct TdsView {
  const int16_t* buf;
  const uint8_t* bytes;
  int64_t base;
  int32_t count;
};
int tds_sample(const TdsView& v, int64_t i);

// One diphone (SYC_UAC_FAC) and its source samples.
struct TdsUnit {
  SycItem item;                          // type SYC_NOP when the slot is empty
  SycUacFacData head;
  float tf[UAC_MAX_MARKS], pf[UAC_MAX_MARKS];
  int32_t marks[UAC_MAX_MARKS];
  int32_t boundary;
  char code[2];
  uint8_t previous_position;             // position byte of the diphone before (0 none)
  TdsRef* ref;                           // reference it arrived under
  TdsView src;                           // its samples
  int16_t* owned;                        // decoded or read buffer owned by the slot
  int32_t inline_source;                 // 1 inline, 2 static data, 0 own buffer
};

// Period plan of one source period.
struct TdsPlan {
  int16_t index;                         // source period
  int16_t count;                         // synthesis periods, 0 dropped
  int16_t period;                        // P
  int16_t too_low;                       // 1: the source period asked for more than TDS_MAX_PERIOD
  float step;                            // change of period per repetition
  float carry;                           // duration not yet spent after this plan
};
static_assert(sizeof(TdsPlan) == 16);

// Synthesis state.
struct TdsSynth {
  SycItem out;                           // the SYC_SIG item being filled
  int32_t w, s, f;                       // write position, last period's start, final position
  int32_t saved_w, saved_s, saved_f;
  int32_t c;                             // samples of the pending phoneme record
  char code[2];                          // its code
  int64_t total;                         // samples counted in records put
  float carry;                           // duration carry between diphones
  int32_t emitted, join_record, continuity;
  int32_t last, before;                  // last synthesised source period and the one before (-1 none)
  int32_t dropped, dropped_before;
  int32_t carried_index, carried_flag;   // to the next diphone's join
  // The last two plans made: the one kept for the next join, and the one of
  // the periods written after the saved w, s, f (a take-back restores it).
  TdsPlan kept;
  TdsPlan saved_plan;
};

// Task private data.
struct TdsData {
  SycTask* task;
  int32_t standard;
  SycVoiceFlags flags;
  VoiceSelectState voice;
  TdsDescriptor* descriptor;             // of the current voice
  TdsRef* ref[2];                        // current reference [0] and the one before [1]
  TdsUnit unit[2];
  int32_t current;                       // index in unit[] of the current slot
  TdsSynth syn;
};

// Module entries.
int tds_init(const int32_t* voice_flags, int argc, const char* const* argv);
void tds_term();
int tds_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
void tds_close(SycTask* task);
int tds_run(SycTask* task);
int tds_interrupt(SycTask* task, int code, void* data);

// The voice's descriptor, null for none or an index outside the table.
TdsDescriptor* tds_voice(int voice);
// 1 when the voice's data is usable (loaded now when needed), else 0.
int tds_load_voice(int voice);
// Releases a voice's data: always when final, else only an on-demand voice.
int tds_unload_voice(int voice, int final);
// Voice change with fallbacks, then a SYC_C_SIG; 1 or 0.
int tds_select_voice(TdsData* d, int voice);
// Drops the units, plans, pending samples and counters.
void tds_clear(TdsData* d);
