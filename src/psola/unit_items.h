// Payloads of the unit items that pass between the unit matcher, the prosody
// regulator and the synthesiser: SYC_UAC_ID (which dictionary unit renders a
// run of phonemes), SYC_UAC_FAC (one diphone with per-period time and pitch
// factors) and SYC_UAC_REF (how the following units' signal references read).
// Every payload is little-endian; the layouts are fixed below.
#pragma once
#include <cstddef>
#include <cstdint>

// SYC_UAC_ID (type 896): 204 bytes.
constexpr int UAC_MAX_PHONES = 50;   // phonemes one unit may span
constexpr int UAC_SEG_RECORD = 2112; // bytes of a fixed-size segmentation record
struct SycUacIdData {
  int16_t count;                 // phonemes the unit spans (2 for a diphone)
  int16_t part;                  // dictionary part holding the segmentation records
  int32_t ids[UAC_MAX_PHONES];   // byte offset of each phoneme's segmentation record
};
static_assert(offsetof(SycUacIdData, count) == 0 && offsetof(SycUacIdData, part) == 2 &&
              offsetof(SycUacIdData, ids) == 4 && sizeof(SycUacIdData) == 204);

// SYC_UAC_FAC (type 928): a fixed 16-byte head followed by variable arrays.
// With n marks and b boundary entries the payload holds, from byte 16:
//   float time[n - 1], float pitch[n - 1], int32 marks[n],
//   int16 voiced[n], int16 boundary[b], char code[2]
// for a length of 14 * n + 8 + 4 * b bytes.
enum : int8_t {
  UAC_KIND_ADDRESS = -1,  // reference: offset of the signal in static data segment 0
  UAC_KIND_INLINE = 5,    // the signal came in the SYC_UAC_REF just before
};                        // 0..4: dictionary part, reference = byte offset in it
enum : uint8_t {
  UAC_POS_LAST = 0,       // last diphone before a gap
  UAC_POS_UNIT_END = 1,   // last diphone of its unit, the next unit follows
  UAC_POS_INSIDE = 2,     // a diphone inside its unit
};
constexpr int UAC_MAX_MARKS = 256;
struct SycUacFacData {
  int32_t reference;      // signal reference, read with kind and the last SYC_UAC_REF
  int8_t kind;
  uint8_t position;
  int16_t n;              // pitch marks of the diphone, 1..256
  int32_t first_frame;    // signal coding 80 only
  int16_t frame_offset;   // coding 80: first sample's offset in its first frame
  int16_t b;              // boundary entries after the voiced flags
};
static_assert(offsetof(SycUacFacData, reference) == 0 && offsetof(SycUacFacData, kind) == 4 &&
              offsetof(SycUacFacData, position) == 5 && offsetof(SycUacFacData, n) == 6 &&
              offsetof(SycUacFacData, first_frame) == 8 &&
              offsetof(SycUacFacData, frame_offset) == 12 && offsetof(SycUacFacData, b) == 14 &&
              sizeof(SycUacFacData) == 16);
// Byte offsets of the variable parts of a SYC_UAC_FAC payload.
inline int uac_fac_time_at(int) { return 16; }
inline int uac_fac_pitch_at(int n) { return 16 + 4 * (n - 1); }
inline int uac_fac_marks_at(int n) { return 16 + 8 * (n - 1); }
inline int uac_fac_voiced_at(int n) { return 8 + 12 * n; }
inline int uac_fac_boundary_at(int n) { return 8 + 14 * n; }
inline int uac_fac_code_at(int n, int b) { return 8 + 14 * n + 2 * b; }
inline int uac_fac_length(int n, int b) { return 14 * n + 8 + 4 * b; }

// SYC_UAC_REF (type 898): an 8-byte head, then a file name (kind 3) or the
// next unit's signal bytes (kind 4).
enum : int16_t {
  UAC_REF_ADDRESS = 0,    // following references: offsets in static data segment 0
  UAC_REF_STATIC = 1,     // offsets from the static data base
  UAC_REF_PARTS = 2,      // offsets in the signal of the part the unit's kind names
  UAC_REF_FILE = 3,       // a signal file name follows
  UAC_REF_INLINE = 4,     // the signal of the next unit follows
};
struct SycUacRefData {
  int16_t kind;
  int16_t coding;         // 1 mu-law, 2 A-law, 3 16-bit linear, 80 compressed frames
  int32_t rate;           // sampling rate in Hz
};
static_assert(offsetof(SycUacRefData, kind) == 0 && offsetof(SycUacRefData, coding) == 2 &&
              offsetof(SycUacRefData, rate) == 4 && sizeof(SycUacRefData) == 8);
// Largest signal a SYC_UAC_REF of kind 4 can carry (the item length is 16-bit).
constexpr int UAC_REF_MAX_INLINE = 32767 - 8;

// SYC_PHO_SYNC (type 46): the samples made for one phoneme, 24 bytes.
struct SycPhoSyncData {
  char code[2];           // phoneme code as the SYC_UAC_FAC carries it; "#" and 0 after a chain
  int16_t count;          // samples made for the phoneme
  int16_t part[2];        // the phone's two part codes (phone table), 0 when unknown
  int32_t param[4];       // its four part parameters
};
static_assert(offsetof(SycPhoSyncData, code) == 0 && offsetof(SycPhoSyncData, count) == 2 &&
              offsetof(SycPhoSyncData, part) == 4 && offsetof(SycPhoSyncData, param) == 8 &&
              sizeof(SycPhoSyncData) == 24);

// SYC_C_SIG (type 51): the format of the SYC_SIG samples that follow, 28 bytes.
struct SycSigFormat {
  uint32_t rate;          // Hz
  uint32_t bytes;         // per sample: 2 for codings 3 and 80, else 1
  uint32_t channels;      // 1
  uint32_t bits;          // 16 for codings 3 and 80, else 8
  uint32_t order;         // 1: little-endian
  uint32_t coding;
  uint32_t one;           // 1
};
static_assert(offsetof(SycSigFormat, rate) == 0 && offsetof(SycSigFormat, coding) == 20 &&
              sizeof(SycSigFormat) == 28);
