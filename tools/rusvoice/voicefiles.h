// The files of a diphone voice as the back end reads them: the descriptor
// ("version Avril 92" layout with its PHONEMES section), the phone table
// "<descriptor>.pho", fixed segmentation records (.seg), linear 16-bit
// signal (.ana) and the access matrix (.axm); a transform-coded voice has
// frames (coding TRAME) in place of the linear signal, and a decompression
// descriptor.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "phonemap.h"

constexpr int SEG_RECORD_BYTES = 2112;
constexpr int SEG_RECORD_WORDS = SEG_RECORD_BYTES / 4;
constexpr int SEG_MAX_MARKS = 256;
constexpr int SIGNAL_BLOCK = 512;  // bytes; each stored region starts on a block

// One fixed segmentation record (little-endian words on disk).
struct SegRecord {
  std::array<int32_t, SEG_RECORD_WORDS> w{};
};
// Word meanings of a fixed record.
enum : int {
  SEG_FIRST_PHONE = 1,  // phone indices of the diphone cut for the record (not read by the lookup)
  SEG_SECOND_PHONE = 2,
  SEG_START_BLOCK = 4, SEG_END_BLOCK = 5, SEG_BOUNDARY_POS = 7, SEG_LAST_SAMPLE = 8,
  SEG_FIRST_MARK = 9, SEG_BOUNDARY_MARK = 10, SEG_LAST_MARK = 11, SEG_MARK_COUNT = 15,
  SEG_MARKS = 16,
};

// What the descriptor says, and the phone lines of its PHONEMES section.
struct VoiceDescriptor {
  int language = 9;          // Russian
  int male = 1;
  int pitch_min = 0, pitch_med = 0, pitch_max = 0;
  int speed = 100;
  int energy = 1;
  int rate = 16000;
  std::string coding = "LINEAIRE";  // or "TRAME"
  std::string rules, access, segmentation, signal;  // file names
  std::string decompression;        // coding TRAME: the decompression descriptor
};

// One stored diphone: its signal (16-bit), marks relative to it, voiced
// flags, boundary index, and the pair it was cut for.
struct StoredDiphone {
  int first = 0, second = 0;   // phone indices
  std::vector<int16_t> samples;
  std::vector<int> marks;
  std::vector<int> voiced;
  int boundary = 0;            // index of the first mark of the second phone
};

// Writes the descriptor text and its copy "<name>.pho" into dir; name is the
// descriptor's file name ("ru16.dsc"). Returns 1 or 0.
int write_descriptor(const std::string& dir, const std::string& name, const VoiceDescriptor& d,
                     const PhoneMap& map, const std::vector<int>& median_ms);
// The text of the descriptor.
std::string descriptor_text(const VoiceDescriptor& d, const PhoneMap& map, const std::vector<int>& median_ms);
// Writes the segmentation and signal files: diphone k gets record k (its
// .axm index is k + 1); each region starts on a 512-byte block. Returns 1 or 0.
int write_seg_ana(const std::string& seg_path, const std::string& ana_path,
                  const std::vector<StoredDiphone>& units);
// Writes the segmentation records of a transform-coded voice: unit k's
// region is the frames first[k] .. first[k] + count[k] - 1 and its marks
// move by `shift` samples (the priming block). Returns 1 or 0.
int write_seg_frames(const std::string& seg_path, const std::vector<StoredDiphone>& units,
                     const std::vector<int32_t>& first, const std::vector<int32_t>& count, int shift);
// Writes bytes as the whole file at path. Returns 1 or 0.
int write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes the access matrix: entry (i, j) = record index (1-based) of the
// diphone for phones i, j, part 0; 0 gives "no unit" (part -1). Returns 1 or 0.
int write_axm(const std::string& path, const std::vector<int>& entry, int n);

// A voice read back: the descriptor's fields, its phone set, and the raw
// bytes of its other files.
struct VoiceRead {
  std::string folder;
  VoiceDescriptor d;
  int coding = 0;             // 3 linear, 80 transform-coded frames
  int compressed = -1;        // 0 fixed records
  int unit_kind = -1;         // 0 diphone
  int parts = 0;
  struct Phone { std::string code; int cls = 1; int manner = 9; int value = 0; unsigned hex[2] = {0, 0}; int small[16] = {}; };
  std::vector<Phone> phones;
  std::vector<uint8_t> seg, ana, axm;
  std::string decompression;  // coding 80: the decompression descriptor's path
  // Coding 80: each record's region decoded by the production decoder, from
  // its first frame (sample 256 + i is the region's sample i).
  std::vector<std::vector<int16_t>> decoded;
};

// Reads a voice from its descriptor path. Returns 1, or 0 with err set.
int read_voice(const std::string& dsc_path, VoiceRead* v, std::string* err);
// Record `index` (0-based) of a segmentation file; false past its end.
bool seg_record(const std::vector<uint8_t>& seg, int index, SegRecord* r);
// Signal of record r: first byte in the signal file, bytes, and samples it
// decodes to (512-byte blocks of linear samples, or 32-byte frames of 256).
void seg_region(const VoiceRead& v, const SegRecord& r, int64_t* offset, int64_t* length, int64_t* samples);
// Sample i of record `index`'s signal (the record lies inside its file).
int16_t record_sample(const VoiceRead& v, int index, const SegRecord& r, int64_t i);
// Entry (i, j) of an access matrix of n phones: part and record index.
void axm_entry(const std::vector<uint8_t>& axm, int n, int i, int j, int* part, int* index);
