/*
 * Checks the item helpers in memory, with no stream open: the names of type codes, the packing of
 * a subcode with a signed value, and the conversion between byte orders. The conversion tests
 * follow the three states of an item: payload in memory (negative length), value inside the item
 * (length 0), and payload announced but not loaded (positive length, no address). item_swap works
 * in place and returns 1 when the item is acceptable, even if nothing had to change, and 0 when
 * the payload does not fit its type.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/item.h"

// A code without a name gets "SYC_?_" and its number, so a name can be printed for whatever a
// stream contains. The item and the bare code must give the same text.
TEST(ItemName, NamedAndUnnamedCodes) {
  struct Case {
    unsigned code;
    const char* name;
  } cases[] = {
      {0, "SYC_NULL"},       {1, "SYC_TXT"},          {40, "SYC_PHO"},
      {52, "SYC_PHO_PROSO"}, {100, "SYC_SGM"},        {127, "SYC_FIN"},
      {140, "SYC_DEF_SPELL"}, {257, "SYC_C_BOUT"},    {288, "F_SYC_C_DECODE_SPE"},
      {289, "F_SYC_C_NONACC"}, {928, "SYC_UAC_FAC"},  {57, "SYC_?_57"},
      {58, "SYC_?_58"},      {1000, "SYC_?_1000"},    {65535, "SYC_?_65535"},
  };
  for (const Case& c : cases) {
    SycItem it = item_inline(static_cast<uint16_t>(c.code), 0);
    EXPECT_STREQ(item_name(it), c.name) << c.code;
    EXPECT_STREQ(item_type_name(c.code), c.name) << c.code;
  }
}

TEST(ItemName, EightyEightDistinctNames) {
  std::set<std::string> names;
  int named = 0;
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::string name = item_type_name(code);
    if (name.rfind("SYC_?_", 0) == 0) continue;
    ++named;
    names.insert(name);
  }
  // One total counts codes, the other distinct names. Being equal, they show that no two codes
  // share a name; a new named type changes both numbers.
  EXPECT_EQ(named, 88);
  EXPECT_EQ(names.size(), 88u);
}

// The subcode goes in the upper 16 bits and the value in the lower 16, sign kept: -1 with subcode
// 0 is 0x0000FFFF and must come back as -1, not 65535.
TEST(ItemValues, SubcodePacking) {
  struct Case {
    int sub, value;
    uint32_t data;
  } cases[] = {
      {SGM_PHR, 3, 0x00300003u}, {SGM_DEB, -1, 0x0000FFFFu},
      {MOD_PITCH, -32768, 0x000A8000u}, {SWT_PUNCT_LEVEL, 32767, 0x00077FFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_subcode_value(c.sub, c.value), c.data);
    EXPECT_EQ(item_subcode(c.data), c.sub);
    EXPECT_EQ(item_subvalue(c.data), c.value);
  }
  EXPECT_EQ(pho_length(2), 16);
  // A full phoneme record fills SycPhoData exactly, so a larger count could not fit in it.
  EXPECT_EQ(pho_length(MAX_SEGMENT), static_cast<int>(sizeof(SycPhoData)));
}

// An item holding exactly the given bytes in its own heap block, so that any
// access past the payload is caught by the address sanitizer.
struct Held {
  std::vector<uint8_t> bytes;
  uint8_t* block;
  SycItem item;
  Held(uint16_t type, std::vector<uint8_t> b) : bytes(std::move(b)) {
    block = new uint8_t[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    // The negative length marks the payload as being in memory, which makes item_swap work on the
    // block and not on the address.
    item = SycItem{type, static_cast<int16_t>(-static_cast<int>(bytes.size())),
                   reinterpret_cast<uintptr_t>(block)};
  }
  ~Held() { delete[] block; }
  std::vector<uint8_t> now() const { return std::vector<uint8_t>(block, block + bytes.size()); }
};

TEST(ItemSwap, Payloads) {
  struct Case {
    const char* what;
    uint16_t type;
    // Only multi-byte fields are reversed. With two segments, 0 100 becomes 100 0, while the byte
    // pair 30 5 stays. In SYC_CMDINIT the field widths are 2, 2, 4, 2, 2 and 2, which makes 14
    // bytes: 13 are refused, and a fifteenth is left alone.
    std::vector<uint8_t> in, out;
    // A result of 0 does not mean untouched: a phoneme count that is too large or negative has
    // itself been converted, but nothing after it.
    int result;
  } cases[] = {
      {"PRO first two words", SYC_PRO, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 5, 6}, 1},
      {"CRY first two words", SYC_CRY, {1, 2, 3, 4}, {2, 1, 4, 3}, 1},
      {"CRY too short", SYC_CRY, {1, 2, 3}, {1, 2, 3}, 0},
      {"PHO n=0 converts only n", SYC_PHO, {0, 0, 'a', ' ', 1, 2, 3, 4}, {0, 0, 'a', ' ', 1, 2, 3, 4}, 1},
      {"PHO two segments", SYC_PHO,
       {0, 2, 'a', 'b', 0, 100, 0, 7, 30, 5, 0, 1, 40, 0xFB, 0xFF, 0xFE},
       {2, 0, 'a', 'b', 100, 0, 7, 0, 30, 5, 1, 0, 40, 0xFB, 0xFE, 0xFF}, 1},
      {"PHO_PROSO one segment", SYC_PHO_PROSO, {0, 1, 'i', ' ', 1, 2, 3, 4, 9, 8, 7, 6},
       {1, 0, 'i', ' ', 2, 1, 4, 3, 9, 8, 6, 7}, 1},
      // n larger than the segments the payload holds: only n is converted.
      {"PHO n beyond payload", SYC_PHO, {0, 3, 'a', ' ', 1, 2, 3, 4, 9, 8, 7, 6},
       {3, 0, 'a', ' ', 1, 2, 3, 4, 9, 8, 7, 6}, 0},
      {"PHO n above ten", SYC_PHO, {0, 11, 'a', ' ', 1, 2}, {11, 0, 'a', ' ', 1, 2}, 0},
      {"PHO negative n", SYC_PHO, {0xFF, 0xFE, 'a', ' ', 1, 2, 3, 4}, {0xFE, 0xFF, 'a', ' ', 1, 2, 3, 4}, 0},
      {"PHO one byte", SYC_PHO, {7}, {7}, 0},
      {"C_SIG seven words", SYC_C_SIG,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
       {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13, 20, 19, 18, 17, 24, 23, 22, 21, 28, 27, 26, 25, 29}, 1},
      {"C_SIG_FILE too short", SYC_C_SIG_FILE, std::vector<uint8_t>(27, 1), std::vector<uint8_t>(27, 1), 0},
      {"CMDINIT payload", SYC_CMDINIT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {2, 1, 4, 3, 8, 7, 6, 5, 10, 9, 12, 11, 14, 13, 15}, 1},
      {"CMDINIT too short", SYC_CMDINIT, std::vector<uint8_t>(13, 2), std::vector<uint8_t>(13, 2), 0},
      {"SGM payload unchanged", SYC_SGM, {1, 2, 3, 4}, {1, 2, 3, 4}, 1},
      {"TXT unchanged", SYC_TXT, {'a', 'b', 'c'}, {'a', 'b', 'c'}, 1},
      {"SIG unchanged", SYC_SIG, {1, 2, 3, 4}, {1, 2, 3, 4}, 1},
  };
  for (const Case& c : cases) {
    Held h(c.type, c.in);
    const SycItem before = h.item;
    EXPECT_EQ(item_swap(h.item), c.result) << c.what;
    EXPECT_EQ(h.now(), c.out) << c.what;
    // Only the bytes behind the address may change; address and length must survive for the block
    // to be found and released.
    EXPECT_EQ(h.item.data, before.data) << c.what;
    EXPECT_EQ(h.item.length, before.length) << c.what;
  }
}

// Most of the numeric types reverse all four bytes: 0x2C010000 becomes 0x0000012C, or 300.
// SYC_CMDINIT reverses each 16-bit half on its own, and types such as SYC_TXT and SYC_FLUSH keep
// the value as it is.
TEST(ItemSwap, InlineValues) {
  struct Case {
    uint16_t type;
    uint32_t in, out;
  } cases[] = {
      {SYC_SGM, 0x03003000u, 0x00300003u}, {SYC_PARAM, 0x11223344u, 0x44332211u},
      {SYC_NOTIF, 0x41424344u, 0x44434241u}, {SYC_LANG, 0x09000000u, 9u},
      {SYC_FIN, 0x02000000u, 2u},          {SYC_SIL, 0x2C010000u, 300u},
      {SYC_MTV_VIT, 0x01020304u, 0x04030201u}, {SYC_C_UAC, 0x80030000u, 896u},
      {SYC_CMDINIT, 0x11223344u, 0x22114433u}, {SYC_C_BOUT, 0x01000000u, 1u},
      {SYC_C_BOUT, 0u, 0u},                 {SYC_FLUSH, 0x01020304u, 0x01020304u},
      {SYC_TXT, 0x01020304u, 0x01020304u},  {SYC_VOX_NAME, 0x01020304u, 0x01020304u},
  };
  for (const Case& c : cases) {
    SycItem it = item_inline(c.type, c.in);
    EXPECT_EQ(item_swap(it), 1) << item_type_name(c.type);
    EXPECT_EQ(it.data, c.out) << item_type_name(c.type);
    EXPECT_EQ(it.length, 0);
  }
}

TEST(ItemSwap, PayloadNotYetRead) {
  // A positive length with no bytes in memory: nothing to convert.
  for (uint16_t type : {SYC_PHO, SYC_PRO, SYC_C_SIG, SYC_CMDINIT, SYC_SGM}) {
    SycItem it{type, 16, 0};
    // The address is 0, so item_swap must return before touching it. Having nothing to convert yet
    // is a success.
    EXPECT_EQ(item_swap(it), 1);
    EXPECT_EQ(it.data, 0u);
  }
}
