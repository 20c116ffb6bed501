/*
 * Checks the one-line text that item_dump makes of an item, and with it the small helpers
 * prop_append, module_name and realloc_copy. Bytes assembles a payload, held stores it and wraps
 * its address in an item, and val makes items that carry their value inline. The tests compare the
 * resulting lines exactly, first for well-formed items, then for short payloads, wild offsets and
 * overlong texts. Payloads live in the shared store until the program ends, because an item holds
 * only an address.
 */
#include "kernel/item_dump.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Payload bytes built little-endian field by field.
struct Bytes {
  // Public so that held and lngst can take the finished bytes and the current size directly.
  std::string b;
  // Keeps only the low eight bits, so 0xFF and -1 store the same byte. Like the other builders it
  // returns the object, so fields can be chained in payload order.
  Bytes& u8(int v) { b.push_back(static_cast<char>(v)); return *this; }
  // Low byte first. Negative values work too: -3 becomes FD FF.
  Bytes& i16(int v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
  Bytes& i32(long v) { i16(static_cast<int>(v & 0xFFFF)); return i16(static_cast<int>((v >> 16) & 0xFFFF)); }
  // Copies the bit pattern, with no conversion to an integer: 1.5 is 0x3FC00000 and is stored as
  // 00 00 C0 3F.
  Bytes& f32(float f) { uint32_t w; std::memcpy(&w, &f, 4); return i32(w); }
  // Adds no terminating zero. Where a record needs one, the caller appends u8(0); several cases
  // leave it out on purpose.
  Bytes& text(const std::string& s) { b += s; return *this; }
  Bytes& zeros(size_t n) { b.append(n, '\0'); return *this; }
  // Writes over bytes at a fixed offset, first growing the payload with zeros if it is too short.
  // It suits records with fixed fields, which are laid out with zeros() and then filled.
  Bytes& at(size_t off, const std::string& s) {
    if (b.size() < off + s.size()) b.resize(off + s.size());
    b.replace(off, s.size(), s);
    return *this;
  }
};

// Keeps payloads alive for the items of a test.
std::deque<std::string> store;

// The item points into the stored copy, not into p, which may be a temporary. A deque does not
// move its elements on push_back, so earlier addresses stay valid; in a vector, short strings
// would move along with their bytes. The length is a signed 16-bit number, so payloads must stay
// below 32768 bytes.
SycItem held(uint16_t type, const Bytes& p) {
  store.push_back(p.b);
  return SycItem{type, static_cast<int16_t>(p.b.size()), reinterpret_cast<uintptr_t>(store.back().data())};
}
SycItem val(uint16_t type, uint32_t v) { return item_inline(type, v); }

// Builds a phoneme record: an 8-byte head with count, two-character name, pitch and a zero word,
// then four bytes per segment. A one-letter name is padded with a blank. By default the count is
// the real number of segments; passing n writes another one, to test a count the payload does not
// support.
Bytes pho(const char* ph, int pitch, std::initializer_list<std::array<int, 3>> segs, int n = -1) {
  Bytes p;
  p.i16(n >= 0 ? n : static_cast<int>(segs.size())).u8(ph[0]).u8(ph[1] ? ph[1] : ' ').i16(pitch).i16(0);
  // The second number is a signed step kept in one byte, so -10 is stored as F6.
  for (auto& s : segs) p.u8(s[0]).u8(s[1] & 0xFF).i16(s[2]);
  return p;
}

// Rebuilds the fallback form, length and address. The address changes from run to run, so the
// expected text cannot be a constant.
std::string generic(const SycItem& it) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%d -> 0x%lx)", it.length, static_cast<unsigned long>(it.data));
  return buf;
}

// SYC_LNGST-like payload: positions of the present texts in the area at P+28.
Bytes lngst(std::initializer_list<std::pair<int, std::string>> parts) {
  Bytes area;
  // The area starts with a zero byte and unused slots keep position 0, so an absent text reads as
  // empty.
  area.u8(0);
  long pos[7] = {0};
  // Positions count from the start of the area, and texts are placed in the order given. For
  // "a:b", "_WORD_" and "yes" they are 1, 5 and 12. The dump lists them by slot instead, so slot 2
  // comes before slot 6.
  for (auto& [slot, text] : parts) {
    pos[slot] = static_cast<long>(area.b.size());
    area.text(text).u8(0);
  }
  Bytes p;
  // Seven positions of four bytes make the 28 bytes that come before the area.
  for (long v : pos) p.i32(v);
  return p.text(area.b);
}

// Knows only index 2; null for the others makes the dump fall back to its question mark form.
const char* voice_name(int index) { return index == 2 ? "anna" : nullptr; }

struct Case {
  SycItem item;
  std::string line;
};

TEST(ItemDump, EveryFormGivesItsLine) {
  // Holds two marks, 1.5 and 0.8, which the line shows between square brackets, with the words
  // around them giving 0 and 160.
  const SycItem fac = held(SYC_UAC_FAC, Bytes()
      .i32(1234).u8(0).u8(2).i16(2).i32(0).i16(0).i16(1)
      .f32(1.5f).f32(0.8f).i32(0).i32(160).i16(1).i16(1).i16(1).text("a "));
  // The first field is 0x4d2, the same number as 1234 above. This form prints it in hexadecimal
  // after an arrow, the other in decimal after a number sign.
  const SycItem fac_addr = held(SYC_UAC_FAC, Bytes()
      .i32(0x4d2).u8(0xFF).u8(0).i16(1).i32(0).i16(0).i16(1).i32(77).i16(0).i16(0).text("b "));
  // Some rows need arithmetic. Voice 3 prints as 4, since numbers without a name are shown one
  // higher. In the first phoneme the pitch steps add up: 120, then 125 after +5, then 115 after
  // -10. With 0x2000 added to the pitch, 150 appears on the last segment instead; with 0x6000
  // added, 130 appears only at the start. The third numbers add up too: 1, then 1 + 2 = 3. For the
  // signal reference, 20 bytes print as 10 samples.
  const Case cases[] = {
      // Inline values.
      {val(SYC_SIL, 120), "SYC_SIL          120 ms"},
      {val(SYC_NULL, 0), "SYC_NULL         "},
      {val(SYC_NIP, 0), "SYC_NIP          "},
      {val(SYC_LANG, 9), "SYC_LANG         Russkij"},
      {val(SYC_LANG, 8), "SYC_LANG         Danish "},
      {val(SYC_LANG, 6), "SYC_LANG         ? (# 6)"},
      {val(SYC_DIACR, 1), "SYC_DIACR        Texte accentues"},
      {val(SYC_ALPHA, 12), "SYC_ALPHA        Russian Code Page 866"},
      {val(SYC_ALPHA, 0), "SYC_ALPHA        dos Code PC/DOS"},
      {val(SYC_C_SEX, 1), "SYC_C_SEX        Voix masculine"},
      {val(SYC_C_PRO, 1), "SYC_C_PRO        Prosodie \"Pub.\""},
      {val(SYC_C_PRO, 7), "SYC_C_PRO        ? (# 7)"},
      {val(SYC_C_PHO, 0), "SYC_C_PHO        Code Phonetique CNET"},
      {val(SYC_C_UAC, 897), "SYC_C_UAC        UAC polyphones"},
      {val(SYC_VOX, 3), "SYC_VOX          ? (# 4)"},
      {val(SYC_C_BOUT, 1), "SYC_C_BOUT       petit-boutien"},
      {val(SYC_C_BOUT, 0), "SYC_C_BOUT       gros-boutien"},
      {val(F_SYC_C_DECODE_SPE, 0), "F_SYC_C_DECODE_SPE Pas de decodage \"[number]\""},
      {val(F_SYC_C_NONACC, 2), "F_SYC_C_NONACC   Suppression des accents des lettres"},
      {val(SYC_FLUSH, 5), "SYC_FLUSH        5"},
      {val(SYC_MTV_TON, static_cast<uint32_t>(-3)), "SYC_MTV_TON      -3"},
      {val(SYC_ALL_PHRID, 4), "SYC_ALL_PHRID    4"},
      {val(SYC_EOS, 2), "SYC_EOS          {2}"},
      {val(SYC_SGM, item_subcode_value(48, 3)), "SYC_SGM          PHR # 3"},
      {val(SYC_SGM, item_subcode_value(0, -1)), "SYC_SGM          DEB # -1"},
      {val(SYC_SGM, item_subcode_value(50, 7)), "SYC_SGM          50 # 7"},
      {val(SYC_PARAM, item_subcode_value(10, 5)), "SYC_PARAM        MOD_PITCH # 5"},
      {val(SYC_PARAM, item_subcode_value(3, 1)), "SYC_PARAM        F2S_PARAGRAPHE # 1"},
      {val(SYC_PARAM, item_subcode_value(7, 1)), "SYC_PARAM        ?7 # 1"},
      {val(SYC_SWITCH_TXT, item_subcode_value(2, 0)), "SYC_SWITCH_TXT   Commercial"},
      {val(SYC_SWITCH_TXT, item_subcode_value(4, 3)), "SYC_SWITCH_TXT   Date = 3"},
      {val(SYC_SWITCH_TXT, item_subcode_value(7, 2)), "SYC_SWITCH_TXT   Punct Prononciation Level = 2"},
      {val(SYC_SWITCH_TXT, item_subcode_value(6, 1)), "SYC_SWITCH_TXT   ?6 # 1"},
      {val(SYC_FIN, 2), "SYC_FIN          STREAM "},
      {val(SYC_FIN, 0x23), "SYC_FIN          ERR (0x23)"},
      {val(SYC_NOP, 7), "SYC_NOP          (0 / 7)"},
      {val(SYC_NOTIF, 0x64636261), "SYC_NOTIF        (0 / abcd)"},
      {val(SYC_TXT, 0x6968), "SYC_TXT          {hi}"},
      {val(SYC_MTV_NAMEFIC, 0x6261), "SYC_MTV_NAMEFIC  ab"},
      {val(SYC_PREPROC, item_subcode_value(34, 5)), "SYC_PREPROC      LXM # 5"},
      {val(SYC_PREPROC, item_subcode_value(99, 5)), "SYC_PREPROC      UNK # 5"},
      {val(SYC_PREPROC, 5), "SYC_PREPROC      (0 -> 0x5)"},
      {val(SYC_CMDINIT, item_subcode_value(1, 2)),
       "SYC_CMDINIT      {SYC_CINIT_SOCKOUT_ASK2, SYC_CMD_AUD (audio deportee)}"},
      {val(57, 9), "SYC_?_57         9"},
      {val(SYC_PHO, 3), "SYC_PHO          3"},
      // Payload records.
      {held(SYC_TXT, Bytes().text("abc\n").u8(0)), "SYC_TXT          {abc}"},
      {held(SYC_ORTHO, Bytes().text("mot")), "SYC_ORTHO        {mot}"},
      {held(SYC_PHO, pho("a", 120, {{40, 5, 0}, {60, -10, 0}})),
       "SYC_PHO          a  [120,0]  40 [125,0]  60 [115,0]"},
      {held(SYC_PHO_PROSO, pho("a1", 0x2000 + 150, {{40, 5, 1}, {60, -10, 2}})),
       "SYC_PHO_PROSO    a1 [0,0]  40 [   0,1]  60 [150,3]"},
      {held(SYC_PHO, pho("o", 0x6000 + 130, {{40, 5, 1}, {260 - 256, -10, 2}})),
       "SYC_PHO          o  [130,0]  40 [0,1]   4 [0,3]"},
      {held(SYC_PHO, pho("i", 100, {})), "SYC_PHO          i "},
      // A count larger than the payload holds prints only the segments there.
      {held(SYC_PHO, pho("e", 100, {{10, 1, 0}}, 10)), "SYC_PHO          e  [100,0]  10 [101,0]"},
      {held(SYC_PAROLA, Bytes().u8(200).u8(23).i16(4).i16(0).text("abc").u8(0)), "SYC_PAROLA       {abc}"},
      {held(SYC_PAROLA, Bytes().u8(200).u8(23).i16(999).i16(0).text("ab")), "SYC_PAROLA       {ab}"},
      {held(SYC_PRO, Bytes().i16(5).i16(7).text("abc")), "SYC_PRO          abc,5,7"},
      {held(SYC_PRO, Bytes().i16(5).i16(0).text("abc")), "SYC_PRO          abc,5"},
      {held(SYC_CRY, Bytes().i16(3).i16(5)), "SYC_CRY            5 [3]"},
      {held(SYC_PHO_SYNC, Bytes().text("a ").i16(123).zeros(20)), "SYC_PHO_SYNC     a  123 ech."},
      {held(SYC_C_SIG, Bytes().i32(8000).i32(2).i32(1).i32(16).i32(1).i32(3).i32(1)),
       "SYC_C_SIG        lineaire 16 bits 8000Hz "},
      {held(SYC_C_SIG_FILE, Bytes().i32(16000).i32(1).i32(1).i32(8).i32(0).i32(9).i32(1)),
       "SYC_C_SIG_FILE   code de codage inconnu 8 bits 16000Hz (gros-boutien)"},
      {held(SYC_C_SIG, Bytes().i32(8000).i32(1).i32(1).i32(8).i32(5).i32(2).i32(1)),
       "SYC_C_SIG        loi A 8 bits 8000Hz (code d'ordre d'octet inconnu)"},
      {held(SYC_EXCEPT, Bytes().zeros(1292).at(0, "N").at(10, "p r i").at(778, "r").at(1034, "pri").at(1290, "x")),
       "SYC_EXCEPT       {ortho[pri]\n\t\t  phone[p r i]\n\t\t  reglo[r]\n\t\t  gram[N]\n\t\t  pars[x]}"},
      {held(SYC_LNGST, lngst({{0, "a:b"}, {6, "_WORD_"}, {2, "yes"}})),
       "SYC_LNGST        {word=a\\:b:eos=yes:comment=_WORD_:}"},
      {held(SYC_RUS_HLP, lngst({{1, ","}})), "SYC_RUS_HLP      {punct=,:}"},
      {held(SYC_BRA_HLP, Bytes().zeros(657).at(0, "casa").at(51, "kaza").at(302, "ka-za").at(655, "\x02\x05")),
       "SYC_BRA_HLP      {ortho. : casa / phone. : kaza / sylla. : ka-za / accent : 2 / gramm. : 5}"},
      {held(SYC_PREPROC, Bytes().i32(item_subcode_value(35, 2)).i16(2).i16(10).i16(0).text("xy").u8(0)),
       "SYC_PREPROC      RTM # 2 {xy} {}"},
      {held(SYC_CMDINIT, Bytes().i16(0).i16(3).i32(70000).i16(1).i16(2).i16(-3)),
       "SYC_CMDINIT      {SYC_CINIT_SOCKOUT_ASK, SYC_CMD_SUPL (tache deportee), 70000, 1, 2, -3}"},
      {held(SYC_MTV_NAMEFIC, Bytes().text("voix.wav")), "SYC_MTV_NAMEFIC  voix.wav"},
      // A notice with a payload shows its first bytes, never its address.
      {held(SYC_NOTIF, Bytes().text("QK12xyz")), "SYC_NOTIF        (7 / QK12)"},
      {held(SYC_DEF_SPELL, Bytes().text("a\x03" "b\x04")), "SYC_DEF_SPELL    [a,3] [b,4]"},
      {held(SYC_UAC_ID, Bytes().i16(2).i16(1).i32(100).i32(2212).zeros(192)), "SYC_UAC_ID        #  100  2212 / 1"},
      {held(SYC_UAC_ID2, Bytes().u8(4).u8(5).u8(6).u8(0).i32(42)), "SYC_UAC_ID2       #    42 / 6 / 4 - 5"},
      {held(SYC_UAC_REF, Bytes().i16(0).i16(1).i32(8000)), "SYC_UAC_REF      pointeur memoire [8000 Hz, loi mu]"},
      {held(SYC_UAC_REF, Bytes().i16(1).i16(2).i32(8000)), "SYC_UAC_REF      offset / base [8000 Hz, loi A]"},
      {held(SYC_UAC_REF, Bytes().i16(2).i16(80).i32(16000)), "SYC_UAC_REF      dicophone [16000 Hz, codage inconnu]"},
      {held(SYC_UAC_REF, Bytes().i16(3).i16(3).i32(8000).text("f.sig")), "SYC_UAC_REF      fichier f.sig [8000 Hz, lineaire]"},
      {held(SYC_UAC_REF, Bytes().i16(4).i16(3).i32(8000).zeros(20)), "SYC_UAC_REF      10 ech. signal [8000 Hz, lineaire]"},
      {fac, "SYC_UAC_FAC      (0 [ 1.5 0.8 ] 160) # 1234/0 a suivre"},
      {fac_addr, "SYC_UAC_FAC      (77) -> 0x4d2 final"},
  };
  // The expected line is a std::string, so this compares text and not addresses. The type number
  // in the message tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(item_dump(c.item, 1, 1), c.line) << "type " << c.item.type;
}

TEST(ItemDump, FlagsAndGenericForms) {
  const SycItem sil = val(SYC_SIL, 120);
  // The second argument switches the type name and its padding. The blank in front of the value
  // stays when the name is left out.
  EXPECT_STREQ(item_dump(sil, 0, 1), " 120 ms");
  const SycItem ph = held(SYC_PHO, pho("a", 120, {{40, 5, 0}}));
  // With the third argument 0 the payload is not interpreted, even though the record is complete.
  EXPECT_EQ(item_dump(ph, 0, 0), generic(ph));
  const SycItem sig = held(SYC_SIG, Bytes().zeros(8));
  // Signal data has no readable form, so it prints length and address even with both flags set.
  // The name is padded to 16 characters, and the fallback brings its own leading blank.
  EXPECT_EQ(item_dump(sig, 1, 1), "SYC_SIG         " + generic(sig));
  // A payload too short for its record prints in the generic form.
  for (uint16_t type : {SYC_PHO, SYC_C_SIG, SYC_BRA_HLP, SYC_UAC_REF, SYC_UAC_FAC, SYC_LNGST, SYC_CRY}) {
    // Two bytes are fewer than the head of these records needs. The dump must notice that before
    // it reads a field.
    const SycItem shortp = held(type, Bytes().i16(5));
    EXPECT_EQ(item_dump(shortp, 0, 1), generic(shortp)) << "type " << type;
  }
  // A payload item whose bytes were not acquired.
  EXPECT_STREQ(item_dump(SycItem{SYC_PHO, 16, 0}, 0, 1), " (16 -> ?)");
  EXPECT_STREQ(item_dump(SycItem{SYC_TXT, -3, 0}, 0, 1), " (-3 -> ?)");
  // A held block (negative length) reads the same as a writer's buffer.
  SycItem neg = held(SYC_TXT, Bytes().text("xyz"));
  // Only the sign changes: -3 still means three bytes at the same address.
  neg.length = -neg.length;
  EXPECT_STREQ(item_dump(neg, 0, 1), " {xyz}");
}

TEST(ItemDump, VoiceNamesComeFromTheLookup) {
  // The lookup is a global hook, so this setting reaches beyond the test; it is put back to null
  // at the end.
  syc_voice_lookup.name = voice_name;
  EXPECT_STREQ(item_dump(val(SYC_VOX, 2), 1, 1), "SYC_VOX          anna");
  // Index 5 makes the lookup itself return null, which must read the same as having no lookup.
  EXPECT_STREQ(item_dump(val(SYC_VOX, 5), 1, 1), "SYC_VOX          ? (# 6)");
  syc_voice_lookup.name = nullptr;
}

TEST(ItemDump, OffsetsAndCountsStayInsideThePayload) {
  // Positions, counts and offsets pointing past the payload are not followed.
  Bytes l;
  // Three positions and 16 zero bytes make up the 28-byte head. The area is a zero and "abc", so
  // 1000 lies behind it, -4 before it, and 3 leads to the final c. Nothing terminates that c, so
  // the reader has to stop at the payload's end.
  l.i32(1000).i32(-4).i32(3).zeros(16).u8(0).text("abc");  // eos at 3: "c", unterminated
  EXPECT_STREQ(item_dump(held(SYC_LNGST, l), 0, 1), " {eos=c:}");
  // The count says 50 but the payload ends after eight bytes. The fields that are there are
  // printed and the missing one is left out.
  EXPECT_STREQ(item_dump(held(SYC_UAC_ID, Bytes().i16(50).i16(1).i32(7)), 0, 1), "  #    7 / 1");
  // The head is 10 bytes long, so offset 10 is the first byte of the text and gives q. Offset 400
  // lies outside and gives an empty pair of braces.
  EXPECT_STREQ(item_dump(held(SYC_PREPROC, Bytes().i32(item_subcode_value(48, 1)).i16(9).i16(400).i16(10).text("q")), 0, 1),
               " PHR # 1 {} {q}");
  // Twelve bytes cover the 10-byte gram field and two bytes of phone. The fields that would start
  // further on print as empty.
  const SycItem ex = held(SYC_EXCEPT, Bytes().text("gram").zeros(6).text("ph"));
  EXPECT_STREQ(item_dump(ex, 0, 1), " {ortho[]\n\t\t  phone[ph]\n\t\t  reglo[]\n\t\t  gram[gram]\n\t\t  pars[]}");
  // A mark count larger than the payload holds.
  const SycItem fac = held(SYC_UAC_FAC, Bytes().i32(0).u8(0).u8(0).i16(200).zeros(40));
  EXPECT_EQ(item_dump(fac, 0, 1), generic(fac));
}

TEST(ItemDump, LinesStopAt2047Characters) {
  // The text alone is longer than the limit, so the cut line also loses its closing brace.
  const SycItem txt = held(SYC_TXT, Bytes().text(std::string(5000, 'x')));
  const std::string t = item_dump(txt, 1, 1);
  EXPECT_EQ(t.size(), 2047u);
  EXPECT_EQ(t.substr(0, 18), "SYC_TXT          {");
  // 30000 bytes is long enough to overflow the line and still fits the signed 16-bit length.
  const SycItem spell = held(SYC_DEF_SPELL, Bytes().text(std::string(30000, 'a')));
  EXPECT_EQ(std::strlen(item_dump(spell, 1, 1)), 2047u);
  // Each colon is escaped and takes two characters, so 3000 of them need 6000. The limit has to
  // hold for the escaped text, not for the length of the source.
  Bytes l = lngst({{0, std::string(3000, ':')}, {1, std::string(3000, 'b')}});
  const std::string lt = item_dump(held(SYC_LNGST, l), 1, 1);
  EXPECT_EQ(lt.size(), 2047u);
  EXPECT_EQ(lt.substr(0, 27), "SYC_LNGST        {word=\\:\\:");
}

TEST(ItemDump, PropAppendQuotesAndStaysInItsBuffer) {
  // Starts with a property already in place: the new one must be added behind it, with the colon,
  // equals sign and backslash of its value escaped.
  char line[64] = "x=1:";
  EXPECT_EQ(prop_append(line, sizeof line, "word", "a:b=c\\d"), 1);
  EXPECT_STREQ(line, "x=1:word=a\\:b\\=c\\\\d:");
  // Ten bytes hold nine characters and the zero. "word=" takes five, which leaves room for abcd;
  // the 0 returned reports the cut.
  char small[10] = "";
  EXPECT_EQ(prop_append(small, sizeof small, "word", "abcdef"), 0);
  EXPECT_STREQ(small, "word=abcd");
  // After one escaped colon the text has six characters. A second pair would need two more and the
  // zero, nine bytes in all. One character would still fit, but a pair is never split, so no lone
  // backslash is left at the end.
  char tight[8] = "";
  EXPECT_EQ(prop_append(tight, sizeof tight, "ab", "x::"), 0);
  EXPECT_STREQ(tight, "ab=x\\:");
}

TEST(ItemDump, ModuleNameIsTheBannersFirstWord) {
  // Blanks in front are skipped, and a blank, tab, newline or the end of the text closes the name.
  // The alphabet row shows the limit of 15 characters.
  const struct {
    const char* banner;
    const char* name;
  } cases[] = {
      {"rppr   1.0    11/27/99 (pre-processing - RUSSIAN)", "rppr"},
      {"predoc\t2.1", "predoc"},
      {"  tds\n", "tds"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
      {"kalinor", "kalinor"},
  };
  for (const auto& c : cases) EXPECT_STREQ(module_name(c.banner), c.name) << c.banner;
  const char* blank = "   ";
  // A banner without a word comes back as the same pointer, so this compares addresses; null
  // likewise comes back as null.
  EXPECT_EQ(module_name(blank), blank);
  EXPECT_EQ(module_name(nullptr), nullptr);
}

TEST(ItemDump, ReallocCopyKeepsTheFirstBytes) {
  // Filled without a terminating zero, so the checks below build their strings with an explicit
  // length.
  char* a = static_cast<char*>(std::malloc(4));
  std::memcpy(a, "abcd", 4);
  // The arguments are the block, its new size and the number of old bytes to keep. From here on
  // only the returned pointer is used; the test never frees a or b itself.
  char* b = static_cast<char*>(realloc_copy(a, 100, 4));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(b, 4), "abcd");
  // Asks to keep four bytes in a block of two, so the copy has to be limited by the smaller of the
  // two sizes.
  char* c = static_cast<char*>(realloc_copy(b, 2, 4));  // shrinking copies what fits
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c, 2), "ab");
  std::free(c);
  // With a null block and nothing to keep, the call acts as a plain allocation, which the caller
  // frees.
  void* fresh = realloc_copy(nullptr, 8, 0);
  EXPECT_NE(fresh, nullptr);
  std::free(fresh);
}

}  // namespace
