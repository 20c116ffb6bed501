// Reading a built voice back and checking it; plain concatenation of its
// diphones for listening.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "voicefiles.h"

struct CheckResult {
  int records = 0;
  int refused = 0;      // records the segmentation lookup would refuse or the synthesiser misread
  int empty = 0;        // access matrix entries without a unit
  int found = 0;        // entries whose record was cut for their own pair
  int substituted = 0;  // entries that point to another pair's record
  int bare_phones = 0;  // sounding phones without their synchronisation columns (code, mouth shape)
  // A transform-coded voice: mean segmental SNR of its decoded regions
  // against the linear voice's, over the segments that sound in the latter.
  bool coded = false;
  double snr = 0;       // dB
  int segments = 0;
};

// Lowest mean segmental SNR a coded voice passes with (silence gives 0 dB).
constexpr double CODED_MIN_SNR = 3.0;

// The linear voice a coded one is measured against: "ru16t.dsc" -> "ru16.dsc".
std::string linear_voice_of(const std::string& coded_dsc);

// Checks every record and matrix entry of the voice and prints the coverage
// table to out; a coded voice is also decoded and compared with `linear`
// (empty: linear_voice_of). Returns 1 when the voices could be read (see the
// counts), else 0.
int check_voice(const std::string& dsc, FILE* out, CheckResult* r, std::string* err, const std::string& linear = "");

// Mean segmental SNR (16 ms segments, each clamped to -10 .. 35 dB; segments
// whose linear RMS is below 10 are left out) of every record's decoded region
// of `coded` against the same record of `linear`; 1, or 0 with err set when
// the voices' records differ.
int segmental_snr(const VoiceRead& coded, const VoiceRead& linear, double* snr, int* segments, std::string* err);

// One phone of a concatenation: its index, and for a pause its length in
// milliseconds (-1: as recorded).
struct ConcatPhone {
  int phone;
  int pause_ms;
};
// Parses "# k a1 ... #:120": phone codes separated by blanks, a pause code
// optionally followed by ":" and its length in milliseconds.
int parse_phones(const VoiceRead& v, const std::string& text, std::vector<ConcatPhone>* out, std::string* err);
// Joins the diphones of the phone string end to end (no prosody); pauses
// with a length are filled with silence up to it.
int concat_voice(const VoiceRead& v, const std::vector<ConcatPhone>& phones, std::vector<int16_t>* out,
                 std::string* err);
