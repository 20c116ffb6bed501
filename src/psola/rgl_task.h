// The prosody regulator task "rgl": between the unit matcher, which sends
// phonemes (SYC_PHO) and unit identifications (SYC_UAC_ID), and the
// synthesiser, which takes one SYC_UAC_FAC per diphone with per-period time
// and pitch factors, the signal references (SYC_UAC_REF) and silences.
// This file pair is the task shell: options, voices and their descriptors,
// voice selection, the pitch, duration and speed parameters and the
// dispatch of items. The regulation is rgl_regulation, the segmentation
// lookup rgl_segment; all three share the records below.
#pragma once
#include <cstdint>
#include <string>
#include "kernel/dicophone.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "psola/rgl_segment.h"
#include "psola/unit_items.h"
#include "psola/voice_select.h"

extern SycModule rgl_module;

constexpr int RGL_ERROR = 1760;        // end reason of a failed run
constexpr int RGL_NO_MEMORY = 1776;
constexpr int MAX_PHON_UAC = 16;       // phonemes one unit may span here
constexpr int RGL_FIFO_SLOTS = 20;
constexpr int RGL_FORMAT_WORDS = 7;

// One descriptor file, shared by the voices that name it. Everything a voice
// selection needs is copied here at init (the descriptor itself lives in the
// initialisation data, which is gone by then).
struct RglDescriptor {
  std::string path;                      // found path of the descriptor: the chain's key
  int32_t load;                          // 1 until loaded for good at init
  int32_t ten_ms, hundred_ms;            // 10 ms and 100 ms in samples
  int32_t format[RGL_FORMAT_WORDS];      // rate, bytes/sample, channels, bits, order, coding, 1
  int32_t unit_kind, compression;        // compression 1: packed segmentation records
  int32_t pitch[3];                      // lowest, middle, highest pitch (Hz)
  int32_t speed;
  int32_t parts;
  SycStad* seg[DICO_PARTS];              // segmentation file of each part
  SycStad* sig[DICO_PARTS];              // signal file (null below the signal-part count)
  int64_t seg_size[DICO_PARTS];          // bytes of each file, -1 unknown
  int64_t sig_size[DICO_PARTS];
  RglDescriptor* next;
  int32_t rate() const { return format[0]; }
  int32_t coding() const { return format[5]; }
};

// Pitch mapping F -> a * F + b: (a1, b1) above the threshold, (a2, b2) at or
// below it; threshold -1: no mapping, 0: one pair only.
struct RglPitchMap {
  double a1, b1, a2, b2;
  int32_t threshold;
};

struct RglVoice {
  RglDescriptor* descriptor;   // null for a voice no set uses
  double phoneme_base;         // base duration factors
  double silence_base;
  RglPitchMap pitch;
};

// Module state, filled by rgl_init.
struct RglModuleState {
  int32_t signal_parts = 0;    // "/C": parts whose signal the synthesiser reads itself
  int32_t pass = 0;            // "/H"
  int32_t no_prosody = 0;      // "/Q"
  std::string signal_name;     // "/@": signal file of every part (kept open)
  int32_t library = 0;
  std::string folder;          // "/S" or "/s"
  RglVoice* voices = nullptr;  // one per voice of the voice file
  int32_t voice_count = 0;
  RglDescriptor* chain = nullptr;
};
extern RglModuleState rgl_mod;

// One phoneme of the open unit.
struct RglPhoneme {
  int32_t n;                   // pitch points (segments + 1), 0: no prosody
  int32_t duration[MAX_SEGMENT];  // ms as received, samples once converted
  int32_t pitch[MAX_SEGMENT + 1]; // Hz as received, periods in samples once converted
  char code[3];
  uint8_t converted;
};

// Ring of items passed on while a chain of units is open.
struct ItemFifo {
  SycItem slot[RGL_FIFO_SLOTS];
  int32_t write, read;
};

// Task private data.
struct RglData {
  SycTask* task;
  int32_t standard;            // the channel's standard voice
  SycVoiceFlags flags;         // nonzero: the voice is handled here
  VoiceSelectState voice;      // current voice and enabled flag
  RglDescriptor* descriptor;   // of the current voice
  ItemFifo fifo;
  // The open unit.
  SycUacIdData uac;            // count 0: no chain open
  RglPhoneme phoneme[MAX_PHON_UAC];
  int32_t phonemes;
  DiphoneSeg seg[2];
  int32_t previous;            // index in seg of the previous buffer
  int64_t pending;             // pending silence in samples
  // Factors.
  double phoneme_factor, silence_factor, speed_factor;
  RglPitchMap pitch;
  double pitch_factor;
  double base_pitch, base_duration;
  int32_t voice_changes;
  int32_t reference_due;
  uint8_t* scratch;            // packed segmentation records
  int32_t scratch_size;
  char diphone[8];             // codes of the diphone being looked up ("a0-b1"), for messages
  // The text so far (since the last flush or end): samples its phonemes and
  // pauses ask for, samples sent, diphones looked up and those that gave no signal.
  int64_t planned, sent;
  int32_t diphones, silent;
};

// Module entries.
int rgl_init(const int32_t* voice_flags, int argc, const char* const* argv);
void rgl_term();
int rgl_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
void rgl_close(SycTask* task);
int rgl_run(SycTask* task);
int rgl_interrupt(SycTask* task, int code, void* data);

// The voice's record, null for an index outside the table.
const RglVoice* rgl_voice(int voice);
// Descriptor chain: the record of a descriptor file (read and added when
// new), or null after the level-3/4 messages.
RglDescriptor* rgl_read_descriptor(const char* name);
// 1 when the voice's data is usable (loaded now when needed), else 0.
int rgl_load_voice(int voice);
// Releases a voice's data: always when final, else only an on-demand voice.
int rgl_unload_voice(int voice, int final);
// Voice change with fallbacks and the task's voice-change items; 1 or 0.
int rgl_select_voice(RglData* d, int voice);
// Factors: x 0 resets (to the voice's base factors while voice changes
// apply), x > 0 multiplies (duration) or scales the mapping (pitch).
void rgl_set_duration(RglData* d, double x);
void rgl_set_pitch(RglData* d, double x);
// Pitch, duration and speed commands; block {sub-code, value}; interrupt 1
// for SYC_INT_PARAM. 1 handled (and notified), 0 not handled.
int rgl_param(RglData* d, int16_t block[2], int interrupt);
// Pitch mapping of a voice from the descriptor's and the voice's pitch
// triples (Hz); a zero denominator gives no mapping (threshold -1) and *zero 1.
RglPitchMap rgl_pitch_map(const int32_t dico[3], const int32_t voice[3], int* zero);
// Base factors of a voice from the descriptor's speed and the voice's two.
void rgl_base_factors(int speed, const int32_t voice[2], double* phoneme, double* silence);
// Drops the open unit and every item waiting in the FIFO.
void rgl_clear(RglData* d);
// Puts an item on, through the FIFO while a chain is open.
void rgl_pass_item(RglData* d, SycItem* item);
void rgl_flush_fifo(RglData* d);
