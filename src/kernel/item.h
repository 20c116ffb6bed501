// Items: the typed records every task reads and writes, their type codes and
// names, the shared inline-value vocabularies, the phoneme payload and the
// byte-order conversion of items read from a stream of the other byte order.
#pragma once
#include <cstddef>
#include <cstdint>

// In memory an item is {type, length, pointer-sized data}; an inline value
// lives in the low 32 bits of `data`. Binary item files keep the 8-byte record
// {u16 type, i16 length, u32 data}; the stream code converts explicitly.
//   length == 0: data holds the value itself
//   length  > 0: that many payload bytes follow in the stream, not yet read
//                (data is 0, or the address of bytes the writer keeps)
//   length  < 0: -length payload bytes are owned by the item at address data
struct SycItem {
  uint16_t type;
  int16_t length;
  uintptr_t data;
};

constexpr int SYC_MAX_PAYLOAD = 32767;

// Inline value of an item (the low 32 bits of data).
inline uint32_t item_value(const SycItem& it) { return static_cast<uint32_t>(it.data); }
// Payload address of an item that holds bytes (negative length, or a writer's buffer).
inline void* item_ptr(const SycItem& it) { return reinterpret_cast<void*>(it.data); }
// Bytes of payload an item carries, whatever the sign of its length.
inline int item_bytes(const SycItem& it) { return it.length < 0 ? -it.length : it.length; }
inline SycItem item_inline(uint16_t type, uint32_t value) { return SycItem{type, 0, value}; }

// Item type codes.
enum : uint16_t {
  SYC_NULL = 0, SYC_TXT = 1, SYC_LANG = 2, SYC_DIACR = 3, SYC_ALPHA = 4, SYC_PAROLA = 5,
  SYC_SUPSIL = 8, SYC_SWITCH = 9, SYC_VOX = 10, SYC_VOX_NAME = 11, SYC_C_SEX = 12,
  SYC_ORTHO = 15, SYC_GRAPHON = 16, SYC_PREPROC = 17, SYC_PROMPT = 18, SYC_LNGST = 19,
  SYC_PRO = 20, SYC_C_PRO = 21, SYC_CHARACT = 22, SYC_PARTIAL = 23, SYC_EOS = 24,
  SYC_TAG = 25, SYC_WORD = 26, SYC_PUNCT = 27, SYC_XSC = 28, SYC_BRACKET = 29,
  SYC_BRA_HLP = 30, SYC_GER_HLP = 31, SYC_SPA_HLP = 32, SYC_FRA_HLP = 33, SYC_ITA_HLP = 34,
  SYC_RUS_HLP = 35, SYC_POL_HLP = 36, SYC_STRESS = 39, SYC_PHO = 40, SYC_C_PHO = 41,
  SYC_CRY = 42, SYC_SIL = 43, SYC_SLCTUAC = 44, SYC_UAC = 45, SYC_PHO_SYNC = 46,
  SYC_C_UAC = 49, SYC_SIG = 50, SYC_C_SIG = 51, SYC_PHO_PROSO = 52, SYC_SIG_FILE = 55,
  SYC_C_SIG_FILE = 56, SYC_SLCTUND = 60, SYC_INFOUAC = 61, SYC_ALL_TRAN = 62,
  SYC_ALL_PARS = 63, SYC_PTM_WORD = 64, SYC_ALL_PRE_WORD = 65, SYC_ALL_MOR_WORD = 66,
  SYC_PTM_SEPR = 67, SYC_ALL_PRE_SEPR = 68, SYC_ALL_MOR_SEPR = 69, SYC_ALL_ACC_WORD = 70,
  SYC_ALL_ACCNT = 71, SYC_ALL_GRAPH = 72, SYC_ALL_GROUP = 73, SYC_ALL_CONST = 74,
  SYC_ALL_PHRID = 75, SYC_EXCEPT_ORTHO = 76, SYC_EXCEPT_PHONE = 77, SYC_SWITCH_TXT = 78,
  SYC_EXCEPT = 79, SYC_ESP_FRA = 80, SYC_SGM = 100, SYC_PARAM = 105, SYC_PURGE = 109,
  SYC_NOP = 110, SYC_CMDINIT = 120, SYC_NOTIF = 124, SYC_FLUSH = 125, SYC_NIP = 126,
  SYC_FIN = 127, SYC_MTV_TON = 132, SYC_MTV_VIT = 133, SYC_MTV_NAMEFIC = 134,
  SYC_DEF_SPELL = 140, SYC_C_BOUT = 257, F_SYC_C_DECODE_SPE = 288, F_SYC_C_NONACC = 289,
  SYC_UAC_ID = 896, SYC_UAC_ID2 = 897, SYC_UAC_REF = 898, SYC_UAC_FAC = 928,
};

// Segment mark kinds (SYC_SGM sub-codes).
enum : int {
  SGM_DEB = 0, SGM_SLB = 10, SGM_MOR = 13, SGM_FOT = 16, SGM_MOT = 20, SGM_SPD = 24,
  SGM_SPF = 25, SGM_MCD = 28, SGM_MCF = 29, SGM_EMD = 32, SGM_EMF = 33, SGM_LXM = 34,
  SGM_RTM = 35, SGM_MEL = 36, SGM_STG = 38, SGM_GRS = 40, SGM_PRP = 44, SGM_PHR = 48,
  SGM_DLP = 49, SGM_PRG = 56, SGM_CHP = 68, SGM_TXT = 72, SGM_ENO = 76, SGM_LOG = 127,
};

// SYC_PARAM sub-codes.
enum : int {
  F2S_DOUBLE_INTERLIGNE = 1, F2S_LAISSE_TIRET = 2, F2S_PARAGRAPHE = 3,
  F2S_DEBUG_TRANSCRIPTION = 4, F2S_DEBUG_PHONETIQUE = 5, F2S_DEBUG_LINGUISTIQUE = 6,
  MOD_PITCH = 10, MOD_DUREE = 11, MOD_VOLUM = 12,
};

// SYC_SWITCH_TXT sub-codes.
enum : int {
  SWT_USUEL = 0, SWT_SCIENTIFIQUE = 1, SWT_COMMERCIAL = 2, SWT_TELEPHONE = 3,
  SWT_DATE = 4, SWT_NOMBRE_ROMAIN = 5, SWT_PUNCT_LEVEL = 7,
};

// SYC_FIN reasons: the low bits of a task status; status = reasons + 16 * error.
enum : int {
  SYC_END_MODE = 1, SYC_END_STREAM = 2, SYC_END_USER = 4, SYC_END_MASTER = 8,
};
// Kernel error numbers (already multiplied by 16).
enum : int {
  SYC_ERR_INTERNAL = 0x10, SYC_ERR_SYKGO = 0x30, SYC_ERR_INPUT = 0x40,
  SYC_ERR_DATA = 0x50, SYC_ERR_OUTPUT = 0x60, SYC_ERR_MEMORY = 0x70,
};

// Languages (SYC_LANG and the voice file's language column).
enum : int {
  LANG_UNKNOWN = 0, LANG_FRENCH = 1, LANG_GERMAN = 2, LANG_ITALIAN = 3, LANG_ENGLISH = 4,
  LANG_SPANISH = 5, LANG_DANISH = 8, LANG_RUSSIAN = 9, LANG_BRAZILIAN = 10, LANG_POLISH = 11,
};

// Code pages (SYC_ALPHA; 14 only from a code-page comment line).
enum : int {
  ALPHA_PCDOS = 0, ALPHA_LATIN1 = 11, ALPHA_CP866 = 12, ALPHA_CP1251 = 13, ALPHA_LATIN2 = 14,
};

// Inline value with a sub-code: sub-code << 16 | 16-bit value.
inline uint32_t item_subcode_value(int sub, int value) {
  return (static_cast<uint32_t>(sub) << 16) | (static_cast<uint32_t>(value) & 0xFFFFu);
}
inline int item_subcode(uint32_t data) { return static_cast<int>(data >> 16); }
inline int item_subvalue(uint32_t data) { return static_cast<int16_t>(data & 0xFFFFu); }

// Payload of SYC_PHO and SYC_PHO_PROSO: one phoneme, 8 + 4 * n bytes.
constexpr int MAX_SEGMENT = 10;
struct SycPhoSegment {
  uint8_t dur;       // milliseconds, writers saturate at 255
  int8_t step;       // pitch step at the end of the segment
  int16_t aux_step;  // step of the auxiliary series
};
struct SycPhoData {
  int16_t n;           // number of segments, 0..MAX_SEGMENT
  char phoneme[2];     // a one-character code has a blank second character
  int16_t pitch;       // pitch code, see the ranges below
  int16_t aux;         // start value of the auxiliary series
  SycPhoSegment seg[MAX_SEGMENT];
};
static_assert(sizeof(SycPhoSegment) == 4);
static_assert(offsetof(SycPhoData, seg) == 8 && sizeof(SycPhoData) == 48);
inline int pho_length(int n) { return 8 + 4 * n; }

// Pitch code ranges of SycPhoData.pitch.
constexpr int PHO_PITCH_NOSTART = 0x2000;  // 0x2000..0x5FFF: no pitch at the start
constexpr int PHO_PITCH_NOEND = 0x6000;    // 0x6000..: no pitch at the last point

// Name of the item's type, or "SYC_?_%d" in a static buffer the next call overwrites.
const char* item_name(const SycItem& item);
// Name of a type code (same texts as item_name).
const char* item_type_name(unsigned type);

// Converts an item read from a stream of the other byte order, in place (type
// and length already converted). Returns 1, or 0 when a count inside the
// payload disagrees with its length (input data error; nothing is overrun).
int item_swap(SycItem& item);
