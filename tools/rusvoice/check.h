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
};

// Checks every record and matrix entry of the voice and prints the coverage
// table to out. Returns 1 when the voice could be read (see the counts), else 0.
int check_voice(const std::string& dsc, FILE* out, CheckResult* r, std::string* err);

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
