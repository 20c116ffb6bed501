// Diphone segmentation lookup of the regulator: the segmentation record of
// one diphone (where its signal lies, its pitch marks with their voiced
// flags and the mark where its second phoneme begins), read from fixed-size
// records of 2,112 bytes or unpacked from packed ones.
#pragma once
#include <cstdint>
#include "psola/unit_items.h"

struct RglDescriptor;

struct RglData;

constexpr int SEG_WORDS = 528;    // 32-bit words of a segmentation record
constexpr int SEG_MARKS = 256;

// The 2,112-byte segmentation record (little-endian words).
struct SegRecord {
  int32_t w[SEG_WORDS];   // w[4], w[5] signal start/end; w[7] boundary position;
                          // w[8] last sample; w[9], w[10], w[11] first, boundary
                          // and last mark index; w[15] marks written by unpacking;
                          // w[16 + 2j], w[17 + 2j] position and voiced flag of mark j
};
static_assert(sizeof(SegRecord) == UAC_SEG_RECORD);

// One diphone as the regulation uses it; an empty buffer has count 1.
struct DiphoneSeg {
  int32_t offset;           // signal offset in bytes
  int32_t length;           // signal length in bytes
  int32_t part;
  int32_t count;            // marks, 1..256
  int32_t boundary;         // index of the first mark of the second phoneme
  int32_t marks[SEG_MARKS];
  int16_t voiced[SEG_MARKS];
  float time[SEG_MARKS];
  float pitch[SEG_MARKS];
  int32_t first_frame;      // signal coding 80
  int16_t frame_offset;
};

// Makes the buffer empty: one mark at 0, unvoiced, boundary 0.
void seg_empty(DiphoneSeg* seg);

// Fills seg for diphone i of the unit in the current voice's dictionary:
// 0, 1760 for a bad request or a bad record (level-2 message, seg empty),
// 1776 when the scratch buffer cannot grow.
int dic_reg_segment(RglData* d, const SycUacIdData& uac, int i, DiphoneSeg* seg);

// Load-time check of part p of a voice with fixed records: 1 when at least
// one record marks a diphone (two marks or more, sane signal span) whose
// signal lies inside the signal file rgl holds; else 0 after a level-5
// message naming the segmentation file (no record marks a diphone) or the
// signal file (none lies inside it). Packed records are not scanned (1).
int rgl_check_part(const RglDescriptor* desc, int p);

// Unpacks a packed record of `size` bytes into r; the frame offset (coding
// 80) goes to *frame_offset. 1, or 0 when the record is shorter than its
// header or its spacing list would read past the record or write past 256
// marks.
int dic_reg_unpack(const uint8_t* packed, int size, int rate, int coding, SegRecord* r,
                   int16_t* frame_offset);
