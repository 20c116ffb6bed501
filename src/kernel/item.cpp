// Item type names and the byte-order conversion of items.
#include "kernel/item.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kernel/standard.h"

namespace {

struct TypeName {
  uint16_t code;
  const char* name;
};

// The stringizing operator makes the printed name the identifier itself, so code and name cannot
// drift apart.
#define N(x) {x, #x}
const TypeName kTypeNames[] = {
    N(SYC_NULL), N(SYC_TXT), N(SYC_LANG), N(SYC_DIACR), N(SYC_ALPHA), N(SYC_PAROLA),
    N(SYC_SUPSIL), N(SYC_SWITCH), N(SYC_VOX), N(SYC_VOX_NAME), N(SYC_C_SEX), N(SYC_ORTHO),
    N(SYC_GRAPHON), N(SYC_PREPROC), N(SYC_PROMPT), N(SYC_LNGST), N(SYC_PRO), N(SYC_C_PRO),
    N(SYC_CHARACT), N(SYC_PARTIAL), N(SYC_EOS), N(SYC_TAG), N(SYC_WORD), N(SYC_PUNCT),
    N(SYC_XSC), N(SYC_BRACKET), N(SYC_BRA_HLP), N(SYC_GER_HLP), N(SYC_SPA_HLP),
    N(SYC_FRA_HLP), N(SYC_ITA_HLP), N(SYC_RUS_HLP), N(SYC_POL_HLP), N(SYC_STRESS),
    N(SYC_PHO), N(SYC_C_PHO), N(SYC_CRY), N(SYC_SIL), N(SYC_SLCTUAC), N(SYC_UAC),
    N(SYC_PHO_SYNC), N(SYC_C_UAC), N(SYC_SIG), N(SYC_C_SIG), N(SYC_PHO_PROSO),
    N(SYC_SIG_FILE), N(SYC_C_SIG_FILE), N(SYC_SLCTUND), N(SYC_INFOUAC), N(SYC_ALL_TRAN),
    N(SYC_ALL_PARS), N(SYC_PTM_WORD), N(SYC_ALL_PRE_WORD), N(SYC_ALL_MOR_WORD),
    N(SYC_PTM_SEPR), N(SYC_ALL_PRE_SEPR), N(SYC_ALL_MOR_SEPR), N(SYC_ALL_ACC_WORD),
    N(SYC_ALL_ACCNT), N(SYC_ALL_GRAPH), N(SYC_ALL_GROUP), N(SYC_ALL_CONST), N(SYC_ALL_PHRID),
    N(SYC_EXCEPT_ORTHO), N(SYC_EXCEPT_PHONE), N(SYC_SWITCH_TXT), N(SYC_EXCEPT),
    N(SYC_ESP_FRA), N(SYC_SGM), N(SYC_PARAM), N(SYC_PURGE), N(SYC_NOP), N(SYC_CMDINIT),
    N(SYC_NOTIF), N(SYC_FLUSH), N(SYC_NIP), N(SYC_FIN), N(SYC_MTV_TON), N(SYC_MTV_VIT),
    N(SYC_MTV_NAMEFIC), N(SYC_DEF_SPELL), N(SYC_C_BOUT), N(F_SYC_C_DECODE_SPE),
    N(F_SYC_C_NONACC), N(SYC_UAC_ID), N(SYC_UAC_ID2), N(SYC_UAC_REF), N(SYC_UAC_FAC),
};
#undef N

// Shared by all calls: the text for an unlisted type lasts only until the next unlisted type is
// named.
char unnamed[24];

uint32_t swap32(uint32_t v) {
  bswap32_n(&v, 1);
  return v;
}

// Swaps the 16-bit words of a payload at the given byte offsets.
void swap16_at(uint8_t* p, std::initializer_list<int> offsets) {
  for (int off : offsets) bswap16_n(p + off, 1);
}

// Phoneme payload: n always; pitch, aux and each segment's aux_step when n > 0.
int swap_pho(uint8_t* p, int bytes) {
  if (bytes < 2) return 0;
  // The count is swapped before it is read, so the payload must arrive in the opposite byte order:
  // on a little-endian machine, bytes 00 03 become 03 00 and read as 3.
  bswap16_n(p, 1);
  int16_t n;
  std::memcpy(&n, p, 2);
  if (n == 0) return 1;
  // The range is checked before pho_length is asked, and the length before the loop, which trusts
  // n. A refusal here leaves n already swapped.
  if (n < 0 || n > MAX_SEGMENT || pho_length(n) > bytes) return 0;
  swap16_at(p, {4, 6});
  // Segments take 4 bytes each from offset 8 and only their second half is a 16-bit word; for i =
  // 2 that is offset 18.
  for (int i = 0; i < n; ++i) bswap16_n(p + 8 + 4 * i + 2, 1);
  return 1;
}

}  // namespace

const char* item_type_name(unsigned type) {
  for (const TypeName& t : kTypeNames)
    if (t.code == type) return t.name;
  std::snprintf(unnamed, sizeof unnamed, "SYC_?_%u", type);
  return unnamed;
}

const char* item_name(const SycItem& item) { return item_type_name(item.type); }

// Converts the value or payload in place and returns 0 only when a payload is too short or its
// phoneme count is out of range. The type is read as it stands, so it must already be in native
// order.
int item_swap(SycItem& item) {
  const bool inline_value = item.length == 0;
  // Payload bytes in memory: only when the item holds them at its address.
  uint8_t* p = inline_value ? nullptr : static_cast<uint8_t*>(item_ptr(item));
  // Without a payload address the count stays 0, and the payload cases return 1 before looking at
  // it.
  const int bytes = p ? item_bytes(item) : 0;

  switch (item.type) {
    case SYC_PRO:
    case SYC_CRY:
      if (!p) return 1;
      if (bytes < 4) return 0;
      bswap16_n(p, 2);
      return 1;
    case SYC_PHO:
    case SYC_PHO_PROSO:
      if (!p) return 1;
      return swap_pho(p, bytes);
    case SYC_C_SIG:
    case SYC_C_SIG_FILE:
      if (!p) return 1;
      // Seven 32-bit words make the 28 bytes required.
      if (bytes < 28) return 0;
      bswap32_n(p, 7);
      return 1;
    case SYC_CMDINIT:
      // The inline form packs two 16-bit values, so each half is swapped separately: 0x11223344
      // becomes 0x22114433, where a 32-bit swap would give 0x44332211.
      if (inline_value) {
        uint32_t v = item_value(item);
        bswap16_n(&v, 2);
        item.data = v;
        return 1;
      }
      if (!p) return 1;
      // Two 16-bit words, one 32-bit word and three more 16-bit words: 4 + 4 + 6 = 14 bytes.
      if (bytes < 14) return 0;
      bswap16_n(p, 2);
      bswap32_n(p + 4, 1);
      bswap16_n(p + 8, 3);
      return 1;
    case SYC_C_BOUT:
      // Only zero or non-zero matters, which holds in either byte order: 0x01000000 becomes 1
      // without a swap.
      if (inline_value) item.data = item_value(item) != 0 ? 1 : 0;
      return 1;
    case SYC_SGM: case SYC_PARAM: case SYC_NOTIF:
    case SYC_LANG: case SYC_DIACR: case SYC_ALPHA: case SYC_SUPSIL: case SYC_SWITCH:
    case SYC_VOX: case SYC_C_SEX: case SYC_PROMPT: case SYC_C_PRO: case SYC_STRESS:
    case SYC_C_PHO: case SYC_SIL: case SYC_C_UAC: case SYC_NOP: case SYC_FIN:
    case SYC_MTV_TON: case SYC_MTV_VIT:
      // An inline value is one 32-bit word; with a payload, data is an address.
      if (inline_value) item.data = swap32(item_value(item));
      return 1;
    default:
      // Types not listed pass unchanged and count as success, so a new type holding multi-byte
      // numbers needs its own case.
      return 1;
  }
}
