// The text form of items. Every form begins with the name column; inline
// values are read from the low 32 bits of data, payload fields through a
// bounded view so that a short or inconsistent payload never reads past its
// length.
#include "kernel/item_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns one item into a line of readable text. item_dump writes the name column, then picks a form
// by item type: text types first, then inline values, then payload records through dump_payload,
// with "(length -> 0xaddress)" as the fallback. The helpers append through a Line to the one
// shared buffer dump_line, and read payload bytes through a Payload view that knows the length.
// The returned line lives in that buffer, so a caller must use or copy it before the next call.
// The closing functions are independent helpers for property text, module banners and growing a
// block.
SycVoiceLookup syc_voice_lookup = {nullptr, nullptr};

namespace {

// The formatter's line; each call of item_dump starts it anew.
char dump_line[ITEM_DUMP_SIZE];

// Appends formatted text to dump_line, cutting at ITEM_DUMP_SIZE - 1 characters.
struct Line {
  // Index of the terminating zero in dump_line, so the next add overwrites that zero and carries
  // on. It never passes ITEM_DUMP_SIZE - 1.
  size_t pos = 0;
  // Creating a Line wipes the shared buffer, so the dump helpers take the caller's Line by
  // reference. A second Line made halfway would erase the text already written.
  Line() { dump_line[0] = '\0'; }
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (pos >= ITEM_DUMP_SIZE - 1) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dump_line + pos, ITEM_DUMP_SIZE - pos, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write, not what fitted, so the sum is clamped. At
    // pos 2040 a 20-character piece leaves pos at 2047, and later calls to add return at once. A
    // negative result, an encoding error, leaves pos unchanged.
    if (n > 0) pos = pos + n < ITEM_DUMP_SIZE - 1 ? pos + n : ITEM_DUMP_SIZE - 1;
  }
};

// A payload seen through its length: every read outside it gives 0.
struct Payload {
  // Borrowed address of the payload bytes; the view neither copies nor frees them, so the item
  // must outlive it.
  const unsigned char* p;
  int n;
  // Tests whether width bytes starting at off lie inside the payload. With n = 8 and width 4,
  // offsets 0 to 4 pass and 5 fails. Width is subtracted from n rather than added to off, so a
  // huge offset cannot overflow the sum.
  bool has(int off, int width) const { return off >= 0 && width >= 0 && off <= n - width; }
  int16_t i16(int off) const {
    // Copied with memcpy because a payload field may sit at an unaligned address; v keeps its 0
    // when the field lies outside.
    int16_t v = 0;
    if (has(off, 2)) std::memcpy(&v, p + off, 2);
    return v;
  }
  int32_t i32(int off) const {
    int32_t v = 0;
    if (has(off, 4)) std::memcpy(&v, p + off, 4);
    return v;
  }
  uint32_t u32(int off) const { return static_cast<uint32_t>(i32(off)); }
  float f32(int off) const {
    float v = 0;
    if (has(off, 4)) std::memcpy(&v, p + off, 4);
    return v;
  }
  int u8(int off) const { return has(off, 1) ? p[off] : 0; }
  // Does no bounds check, unlike the numeric readers. Callers pair it with a length from text(),
  // or test the size first.
  const char* at(int off) const { return reinterpret_cast<const char*>(p + off); }
  // Length of the zero-terminated text at off, looking at most max bytes and
  // never past the payload.
  int text(int off, int max) const {
    // Width 0 lets off equal n through: the text is then empty and room below becomes 0.
    if (!has(off, 0)) return 0;
    // The search stops at the field size or at the payload end, whichever comes first, so a text
    // without a terminating zero gets the length of that room.
    int room = n - off < max ? n - off : max;
    const void* zero = std::memchr(p + off, 0, room);
    return zero ? static_cast<int>(static_cast<const unsigned char*>(zero) - (p + off)) : room;
  }
};

// One row of the code-to-text tables below. The texts go into the output unchanged, so editing one
// changes the dumped lines.
struct Named {
  int code;
  const char* text;
};

// Linear search that takes the table size from the array type, so a table can grow without a
// separate count. Null means the code has no row, and each caller chooses its own fallback text.
template <size_t N>
const char* lookup(const Named (&table)[N], long code) {
  for (const Named& e : table)
    if (e.code == code) return e.text;
  return nullptr;
}

const Named kLanguages[] = {
    {0, "Unknown language"}, {1, "Francais"}, {2, "Deutsch"}, {3, "Italien"},
    {4, "English"}, {5, "Espanol"}, {8, "Danish "}, {9, "Russkij"},
    {10, "Bresilien"}, {11, "Polonais"},
};
const Named kDiacritics[] = {{0, "Texte sans accents"}, {1, "Texte accentues"}};
// Code 14 (ALPHA_LATIN2) has no row here, so such an item prints as "? (# 14)".
const Named kAlphabets[] = {
    {0, "dos Code PC/DOS"}, {11, "iso Code ISO 8859/Latin 1"},
    {12, "Russian Code Page 866"}, {13, "Russian Code Page 1251"},
};
const Named kSexes[] = {{0, "Voix feminine"}, {1, "Voix masculine"}};
const Named kProsodies[] = {
    {0, "Prosodie de lecture"}, {1, "Prosodie \"Pub.\""}, {2, "Prosodie de dialogue"},
    {3, "Prosodie Hibrido"}, {4, "Prosodie RedeNeural"}, {5, "Prosodie Regras"},
    {6, "Prosodie Concatenacao"},
};
const Named kPhonetics[] = {{0, "Code Phonetique CNET"}};
const Named kUnitKinds[] = {
    {0, "UAC TD du printemps 92"}, {3, "UAC V1"}, {4, "UAC V1.fix.ampl"},
    {5, "UAC V1.mod.ampl"}, {896, "UAC diphones ou crypto-polyphones"}, {897, "UAC polyphones"},
};
const Named kSegmentKinds[] = {
    {0, "DEB"}, {10, "SLB"}, {13, "MOR"}, {16, "FOT"}, {20, "MOT"}, {24, "SPD"},
    {25, "SPF"}, {28, "MCD"}, {29, "MCF"}, {32, "EMD"}, {33, "EMF"}, {34, "LXM"},
    {35, "RTM"}, {36, "MEL"}, {38, "STG"}, {40, "GRS"}, {44, "PRP"}, {48, "PHR"},
    {49, "DLP"}, {56, "PRG"}, {68, "CHP"}, {72, "TXT"}, {76, "ENO"}, {127, "LOG"},
};
const Named kParams[] = {
    {1, "F2S_DOUBLE_INTERLIGNE"}, {2, "F2S_LAISSE_TIRET"}, {3, "F2S_PARAGRAPHE"},
    {4, "F2S_DEBUG_TRANSCRIPTION"}, {5, "F2S_DEBUG_PHONETIQUE"}, {6, "F2S_DEBUG_LINGUISTIQUE"},
    {10, "MOD_PITCH"}, {11, "MOD_DUREE"}, {12, "MOD_VOLUM"},
};
const Named kSignalCodings[] = {
    {1, "loi mu"}, {2, "loi A"}, {3, "lineaire"}, {7, "lineaire non signe"},
    {31, "hdu"}, {33, "hdl"}, {40, "P40"}, {48, "P48"}, {100, "lineaire float"},
    {101, "G721"}, {102, "G722"},
};
const Named kUnitCodings[] = {{1, "loi mu"}, {2, "loi A"}, {3, "lineaire"}};
// These texts carry their own leading blank because dump_preproc prints them with "%s # %d", which
// adds none.
const Named kPreprocKinds[] = {
    {34, " LXM"}, {35, " RTM"}, {36, " MEL"}, {38, " STG"}, {40, " GRS"}, {48, " PHR"}, {49, " DLP"},
};
const Named kInitKinds[] = {
    {0, "SYC_CINIT_SOCKOUT_ASK"}, {1, "SYC_CINIT_SOCKOUT_ASK2"}, {2, "SYC_CINIT_SOCKOUT_ANSW"},
};
const Named kChannelKinds[] = {
    {0, "SYC_CMD_CHAR (controle usager)"}, {1, "SYC_CMD_REQ (application)"},
    {2, "SYC_CMD_AUD (audio deportee)"}, {3, "SYC_CMD_SUPL (tache deportee)"},
};
// Indexed directly by a payload byte rather than searched, so the reader must check that the byte
// is at most 2.
const char* const kPositions[] = {"final", "a concatener", "a suivre"};
// Names of the seven texts of SYC_LNGST and the language helper records.
const char* const kLngstParts[] = {"word", "punct", "eos", "tag", "xsc", "bracket", "comment"};

bool is_text_type(unsigned t) {
  switch (t) {
    case SYC_TXT: case SYC_VOX_NAME: case SYC_ORTHO: case SYC_GRAPHON: case SYC_TAG:
    case SYC_WORD: case SYC_PUNCT: case SYC_XSC: case SYC_SLCTUAC: case SYC_SIG_FILE:
    case SYC_EXCEPT_ORTHO: case SYC_EXCEPT_PHONE: case SYC_ESP_FRA:
      return true;
    default:
      // Codes 60 to 69 also print as text. The numeric codes 70 to 75 must stay out of this range,
      // because item_dump tests for text before it reaches its switch.
      return t >= 60 && t <= 69;
  }
}

// The four bytes of an inline value in memory order.
void value_bytes(uint32_t v, char out[4]) {
  // Shifting takes the low byte first whatever the byte order of the host: 0x64636261 gives 'a',
  // 'b', 'c', 'd'. No terminating zero is added, so callers print with a limit of 4.
  for (int i = 0; i < 4; i++) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A name of a small table, or "?code" in buf.
const char* name_or_code(const char* name, long code, char* buf, size_t size) {
  // The result may point into buf, so two codes printed in the same call need two separate
  // buffers.
  if (name) return name;
  std::snprintf(buf, size, "?%ld", code);
  return buf;
}

// Prints a phoneme as its start point followed by a duration and end point for each segment. Steps
// are relative, so pitch and the auxiliary value are running sums: a start of 100 with steps 5 and
// -3 shows 100, 105, 102. The range of the pitch code decides which points show a real pitch; the
// others show 0.
void dump_pho(Line& out, const Payload& p) {
  out.add(" %*.*s", 2, 2, p.at(2));
  int n = p.i16(0);
  if (n < 1) return;
  // The stored segment count is cut to what the length can hold, 4 bytes each after the 8-byte
  // header: 16 bytes allow 2 segments.
  if (n > (p.n - 8) / 4) n = (p.n - 8) / 4;
  const int code = p.i16(4);
  int a = p.i16(6);
  auto dur = [&](int i) { return p.u8(8 + 4 * i); };
  // The pitch step is a signed byte, so a stored 251 means -5; without the cast falling pitches
  // would rise.
  auto step = [&](int i) { return static_cast<int8_t>(p.u8(9 + 4 * i)); };
  auto aux_step = [&](int i) { return p.i16(10 + 4 * i); };
  if (code < PHO_PITCH_NOSTART) {
    int pitch = code;
    out.add(" [%3d,%d]", pitch, a);
    for (int i = 0; i < n; i++) {
      pitch += step(i);
      a += aux_step(i);
      out.add(" %3d [%3d,%d]", dur(i), pitch, a);
    }
  } else if (code >= PHO_PITCH_NOEND) {
    // Only the start point has a pitch here, stored with the range base added: 0x6078 shows 0x78 =
    // 120.
    out.add(" [%3d,%d]", code - PHO_PITCH_NOEND, a);
    for (int i = 0; i < n; i++) {
      a += aux_step(i);
      out.add(" %3d [0,%d]", dur(i), a);
    }
  } else {
    out.add(" [0,%d]", a);
    for (int i = 0; i + 1 < n; i++) {
      a += aux_step(i);
      out.add(" %3d [   0,%d]", dur(i), a);
    }
    // In the middle range only the closing point carries a pitch, so the last segment is printed
    // apart from the loop: 0x206E shows 0x6E = 110.
    out.add(" %3d [%3d,%d]", dur(n - 1), code - PHO_PITCH_NOSTART, a + aux_step(n - 1));
  }
}

// Reads seven 32-bit positions at the start of the payload, each counted from byte 28 where the
// table ends. A position of 1 therefore means payload byte 29. Zero or negative marks a missing
// part, which is skipped. prop_append builds the list, so ':' , '=' and '\' inside a part come out
// with a backslash.
void dump_lngst(Line& out, const Payload& p) {
  char text[ITEM_DUMP_SIZE] = "";
  for (int i = 0; i < 7; i++) {
    int pos = p.i32(4 * i);
    if (pos <= 0 || !p.has(28 + pos, 1)) continue;
    char value[ITEM_DUMP_SIZE];
    // One byte of value is kept back for the terminating zero added below.
    int len = p.text(28 + pos, ITEM_DUMP_SIZE - 1);
    std::memcpy(value, p.at(28 + pos), len);
    value[len] = '\0';
    prop_append(text, sizeof text, kLngstParts[i], value);
  }
  out.add(" {%s}", text);
}

void dump_except(Line& out, const Payload& p) {
  struct Field {
    int off, size;
  };
  // The fields follow one another without gaps: gram at 0, phone at 10, reglo at 778, ortho at
  // 1034, pars at 1290, ending at 1292. A changed size must move every later offset. The printed
  // order differs from the stored order.
  const Field ortho{1034, 256}, phone{10, 768}, reglo{778, 256}, gram{0, 10}, pars{1290, 2};
  auto f = [&](Field x) { return p.text(x.off, x.size); };
  // A field that starts beyond the payload gets an empty string, so no pointer outside the payload
  // is formed for it; f gives length 0 in the same case.
  auto s = [&](Field x) { return p.has(x.off, 0) ? p.at(x.off) : ""; };
  out.add(" {ortho[%.*s]\n\t\t  phone[%.*s]\n\t\t  reglo[%.*s]\n\t\t  gram[%.*s]\n\t\t  pars[%.*s]}",
          f(ortho), s(ortho), f(phone), s(phone), f(reglo), s(reglo), f(gram), s(gram), f(pars),
          s(pars));
}

// Serves both storage forms: p is null for an inline item, and the control word then comes from
// the item itself instead of the payload's first four bytes. The high half is the kind and the low
// half a signed number, so 0x0022FFFF prints " LXM # -1".
void dump_preproc(Line& out, const SycItem& it, const Payload* p) {
  uint32_t word = p ? p->u32(0) : item_value(it);
  int kind = static_cast<int>(word >> 16);
  int low = static_cast<int16_t>(word & 0xFFFF);
  if (kind == 0) {
    out.add(" (%d -> 0x%lx)", it.length, static_cast<unsigned long>(it.data));
  } else {
    const char* name = lookup(kPreprocKinds, kind);
    out.add("%s # %d", name ? name : " UNK", low);
  }
  if (!p) return;
  int count = p->i16(4);
  // After the word and the 16-bit count, 6 bytes in all, come 2-byte offsets; the count is cut to
  // those that fit.
  if (count > (p->n - 6) / 2) count = (p->n - 6) / 2;
  for (int i = 0; i < count; i++) {
    // Offsets count from the payload start and are read as unsigned, so one above 32767 does not
    // turn negative. An offset of 0 marks an empty part and prints {}.
    int off = static_cast<uint16_t>(p->i16(6 + 2 * i));
    if (off == 0 || !p->has(off, 1)) {
      out.add(" {}");
    } else {
      out.add(" {%.*s}", p->text(off, p->n), p->at(off));
    }
  }
}

// Needs n of at least 1 and 8 + 12 * n bytes, which dump_payload checks before calling. The n
// integers start at 8 + 8 * n, and a pair of floats is printed between neighbours. With n = 2 the
// integers are at 24 and 28, the floats at 16 and 20, and the record ends at 32.
void dump_uac_fac(Line& out, const Payload& p) {
  const int n = p.i16(6);
  out.add(" (");
  for (int k = 0; k + 1 < n; k++)
    out.add("%ld [ %.1f %.1f ] ", static_cast<long>(p.i32(8 + 8 * n + 4 * k)),
            static_cast<double>(p.f32(16 + 4 * k)), static_cast<double>(p.f32(12 + 4 * n + 4 * k)));
  out.add("%s%ld)", "", static_cast<long>(p.i32(8 + 8 * n + 4 * (n - 1))));
  const int kind = static_cast<int8_t>(p.u8(4));
  // Kind -1 prints the first field as a hexadecimal address, any other kind as a decimal number
  // followed by the kind.
  if (kind == -1)
    out.add(" -> 0x%lx", static_cast<unsigned long>(p.u32(0)));
  else
    out.add(" # %ld/%d", static_cast<long>(p.i32(0)), kind);
  const int position = p.u8(5);
  out.add(" %s", position <= 2 ? kPositions[position] : "?");
}

// Forms of the payload records; false when the payload is too short for its
// record, which then prints in the generic form.
bool dump_payload(Line& out, const SycItem& it, const Payload& p) {
  char buf[32];
  // A case must return false before it appends anything, because the caller then adds the generic
  // form to the same line.
  switch (it.type) {
    case SYC_PHO:
    case SYC_PHO_PROSO:
      if (p.n < 8) return false;
      dump_pho(out, p);
      return true;
    case SYC_PAROLA: {
      if (p.n < 6) return false;
      int count = p.i16(2);
      // The text starts at byte 6, and its stored count is held between 0 and the bytes that
      // remain.
      if (count < 0) count = 0;
      if (count > p.n - 6) count = p.n - 6;
      out.add(" {%.*s}", count, p.at(6));
      return true;
    }
    case SYC_PRO:
      if (p.n < 4) return false;
      out.add(" %.*s,%d", p.n - 4, p.at(4), p.i16(0));
      // The second number is shown only when it is not zero.
      if (p.i16(2) != 0) out.add(",%d", p.i16(2));
      return true;
    case SYC_CRY:
      if (p.n < 4) return false;
      out.add(" %3d [%d]", p.i16(2), p.i16(0));
      return true;
    case SYC_PHO_SYNC:
      if (p.n < 4) return false;
      out.add(" %*.*s %hd ech.", 2, 2, p.at(0), p.i16(2));
      return true;
    case SYC_C_SIG:
    case SYC_C_SIG_FILE: {
      if (p.n < 28) return false;
      const char* coding = lookup(kSignalCodings, p.u32(20));
      uint32_t order = p.u32(16);
      out.add(" %s %lu bits %luHz %s", coding ? coding : "code de codage inconnu",
              static_cast<unsigned long>(p.u32(12)), static_cast<unsigned long>(p.u32(0)),
              order == 1 ? "" : order == 0 ? "(gros-boutien)" : "(code d'ordre d'octet inconnu)");
      return true;
    }
    case SYC_EXCEPT:
      dump_except(out, p);
      return true;
    case SYC_LNGST: case SYC_GER_HLP: case SYC_SPA_HLP: case SYC_FRA_HLP:
    case SYC_ITA_HLP: case SYC_RUS_HLP: case SYC_POL_HLP:
      if (p.n < 28) return false;
      dump_lngst(out, p);
      return true;
    case SYC_BRA_HLP:
      // The three text fields take 51, 251 and 353 bytes, which puts the two single-byte fields at
      // 655 and 656 and makes 657 the smallest full record.
      if (p.n < 657) return false;
      out.add(" {ortho. : %.*s / phone. : %.*s / sylla. : %.*s / accent : %d / gramm. : %d}",
              p.text(0, 51), p.at(0), p.text(51, 251), p.at(51), p.text(302, 353), p.at(302),
              p.u8(655), p.u8(656));
      return true;
    case SYC_PREPROC:
      if (p.n < 6) return false;
      dump_preproc(out, it, &p);
      return true;
    case SYC_CMDINIT: {
      if (p.n < 14) return false;
      // A second buffer, because both names may be unknown and both are used by the one call
      // below.
      char other[32];
      out.add(" {%s, %s, %lu, %d, %d, %d}",
              name_or_code(lookup(kInitKinds, p.i16(0)), p.i16(0), buf, sizeof buf),
              name_or_code(lookup(kChannelKinds, p.i16(2)), p.i16(2), other, sizeof other),
              static_cast<unsigned long>(p.u32(4)), p.i16(8), p.i16(10), p.i16(12));
      return true;
    }
    case SYC_MTV_NAMEFIC:
      out.add(" %.*s", p.n, p.at(0));
      return true;
    case SYC_DEF_SPELL:
      // Entries are pairs of a character and a number; an odd last byte is ignored, so 5 bytes
      // print 2 pairs.
      for (int i = 0; i + 1 < p.n; i += 2) out.add(" [%c,%u]", p.u8(i), static_cast<unsigned>(p.u8(i + 1)));
      return true;
    case SYC_UAC_ID: {
      if (p.n < 4) return false;
      int count = p.i16(0);
      // Cut to the 4-byte numbers that fit after the 4-byte header: 12 bytes allow 2.
      if (count > (p.n - 4) / 4) count = (p.n - 4) / 4;
      out.add("  #");
      for (int i = 0; i < count; i++) out.add("%5ld ", static_cast<long>(p.i32(4 + 4 * i)));
      out.add("/ %d", p.i16(2));
      return true;
    }
    case SYC_UAC_ID2:
      if (p.n < 8) return false;
      out.add("  #%6ld / %d / %d - %d", static_cast<long>(p.i32(4)), p.u8(2), p.u8(0), p.u8(1));
      return true;
    case SYC_UAC_REF: {
      if (p.n < 8) return false;
      const char* coding = lookup(kUnitCodings, p.i16(2));
      if (!coding) coding = "codage inconnu";
      const long rate = p.i32(4);
      switch (p.i16(0)) {
        case 0: out.add(" pointeur memoire [%ld Hz, %s]", rate, coding); return true;
        case 1: out.add(" offset / base [%ld Hz, %s]", rate, coding); return true;
        case 2: out.add(" dicophone [%ld Hz, %s]", rate, coding); return true;
        case 3:
          out.add(" fichier %.*s [%ld Hz, %s]", p.text(8, 259), p.at(8), rate, coding);
          return true;
        // Samples take 2 bytes each after the 8-byte header, so a payload of 2008 bytes reports
        // 1000.
        case 4: out.add(" %d ech. signal [%ld Hz, %s]", (p.n - 8) / 2, rate, coding); return true;
        default: return false;
      }
    }
    case SYC_UAC_FAC: {
      const int n = p.i16(6);
      // Each of the n entries takes 12 bytes after the 8-byte header. This check makes the offsets
      // computed in dump_uac_fac fall inside the payload.
      if (p.n < 16 || n < 1 || n > (p.n - 8) / 12) return false;
      dump_uac_fac(out, p);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

const char* sgm_kind_name(int kind) { return lookup(kSegmentKinds, kind); }
const char* param_name(int sub) { return lookup(kParams, sub); }

// Handles the cases in a fixed order: payload bytes not in memory, payloads the caller wants
// unexpanded, text types, then the switch on type. The first three return early, so the switch
// sees neither a missing payload nor a text type.
const char* item_dump(const SycItem& it, int with_name, int with_payload) {
  Line out;
  const int width = with_name ? ITEM_DUMP_NAME_WIDTH : 0;
  out.add("%-*s", width, with_name ? item_name(it) : "");
  const int L = it.length;
  // The value is read as signed 32 bits, so 0xFFFFFFFF prints as -1.
  const long V = static_cast<int32_t>(item_value(it));
  const unsigned long D = static_cast<unsigned long>(it.data);
  auto generic = [&] { out.add(" (%d -> 0x%lx)", L, D); };

  // A length with no address means the bytes are still in the stream; there is nothing to read,
  // and the line shows only the length, as in "(12 -> ?)".
  if (L != 0 && it.data == 0) {
    out.add(" (%d -> ?)", L);
    return dump_line;
  }
  const bool payload = L != 0;
  if (payload && !with_payload) {
    generic();
    return dump_line;
  }
  const Payload p{static_cast<const unsigned char*>(item_ptr(it)), item_bytes(it)};
  // The forms that print an inline value keep the generic form for an item
  // that carries a payload in its place.
  auto inline_only = [&](auto&& form) {
    if (payload)
      generic();
    else
      form();
  };
  auto named = [&](const char* text) {
    if (text)
      out.add(" %s", text);
    else
      out.add(" ? (# %ld)", V);
  };
  const unsigned type = it.type;
  if (is_text_type(type)) {
    const char* text;
    int len;
    char bytes[4];
    if (payload) {
      text = p.at(0);
      len = p.n;
      // One terminating zero and then one newline are dropped, in that order, so "abc\n" stored
      // with its zero prints as {abc}.
      if (len > 0 && text[len - 1] == '\0') len--;
      if (len > 0 && text[len - 1] == '\n') len--;
    } else {
      value_bytes(item_value(it), bytes);
      text = bytes;
      // Up to four characters fit inline; a shorter text stops at its first zero byte.
      len = 4;
    }
    if (len > 2046 - width) len = 2046 - width;
    out.add(" {%.*s}", len, text);
    return dump_line;
  }
  switch (type) {
    case SYC_NULL: case SYC_STRESS: case SYC_NIP:
      out.add(" ");
      break;
    case SYC_LANG: inline_only([&] { named(lookup(kLanguages, V)); }); break;
    case SYC_DIACR: inline_only([&] { named(lookup(kDiacritics, V)); }); break;
    case SYC_ALPHA: inline_only([&] { named(lookup(kAlphabets, V)); }); break;
    case SYC_C_SEX: inline_only([&] { named(lookup(kSexes, V)); }); break;
    case SYC_C_PRO: inline_only([&] { named(lookup(kProsodies, V)); }); break;
    case SYC_C_PHO: inline_only([&] { named(lookup(kPhonetics, V)); }); break;
    case SYC_C_UAC: inline_only([&] { named(lookup(kUnitKinds, V)); }); break;
    case SYC_VOX:
      inline_only([&] {
        // The lookup may be unset until a voice file is loaded. Names are asked for by the stored
        // index, but an unknown voice is printed as index + 1, so a stored 4 shows "? (# 5)".
        const char* name = syc_voice_lookup.name ? syc_voice_lookup.name(static_cast<int>(V)) : nullptr;
        if (name)
          out.add(" %s", name);
        else
          out.add(" ? (# %ld)", V + 1);
      });
      break;
    case SYC_C_BOUT:
      inline_only([&] { out.add(" %s", V ? "petit-boutien" : "gros-boutien"); });
      break;
    case F_SYC_C_DECODE_SPE:
      inline_only([&] { out.add(" %s", V ? "Decode \"[number]\"" : "Pas de decodage \"[number]\""); });
      break;
    case F_SYC_C_NONACC:
      inline_only([&] {
        out.add(" %s", V ? "Suppression des accents des lettres" : "Lettres accentuees conservees");
      });
      break;
    case SYC_SUPSIL: case SYC_SWITCH: case SYC_PROMPT: case SYC_PURGE: case SYC_FLUSH:
    case SYC_MTV_TON: case SYC_MTV_VIT:
    case 70: case 71: case 72: case 73: case 74: case 75:
      inline_only([&] { out.add(" %ld", V); });
      break;
    case SYC_CHARACT: case SYC_PARTIAL: case SYC_EOS: case SYC_BRACKET:
      inline_only([&] { out.add(" {%d}", static_cast<int>(V)); });
      break;
    case SYC_SIL:
      inline_only([&] { out.add(" %ld ms", V); });
      break;
    case SYC_SGM:
      inline_only([&] {
        // The kind is the high half and the number the signed low half: 0x0014FFFF prints " MOT #
        // -1".
        const int kind = item_subcode(item_value(it));
        const int low = item_subvalue(item_value(it));
        if (const char* name = lookup(kSegmentKinds, kind))
          out.add(" %s # %d", name, low);
        else
          out.add(" %d # %d", kind, low);
      });
      break;
    case SYC_PARAM:
      inline_only([&] {
        const int sub = item_subcode(item_value(it));
        const int low = item_subvalue(item_value(it));
        if (const char* name = lookup(kParams, sub))
          out.add(" %s # %d", name, low);
        else
          out.add(" ?%d # %d", sub, low);
      });
      break;
    case SYC_SWITCH_TXT:
      inline_only([&] {
        const int sub = item_subcode(item_value(it));
        const int low = item_subvalue(item_value(it));
        switch (sub) {
          case SWT_USUEL: out.add(" Usuel"); break;
          case SWT_SCIENTIFIQUE: out.add(" Scientifique"); break;
          case SWT_COMMERCIAL: out.add(" Commercial"); break;
          case SWT_TELEPHONE: out.add(" Telephone"); break;
          case SWT_DATE: out.add(" Date = %d", low); break;
          case SWT_NOMBRE_ROMAIN: out.add(" Nombre Romain = %d", low); break;
          case SWT_PUNCT_LEVEL: out.add(" Punct Prononciation Level = %d", low); break;
          default: out.add(" ?%d # %d", sub, low); break;
        }
      });
      break;
    case SYC_FIN:
      inline_only([&] {
        // The whole status is compared, not single bits, so a value carrying an error number, such
        // as 0x40, prints in hexadecimal.
        switch (V) {
          case SYC_END_MODE: out.add(" MODE "); break;
          case SYC_END_STREAM: out.add(" STREAM "); break;
          case SYC_END_USER: out.add(" USER "); break;
          case SYC_END_MASTER: out.add(" MASTER "); break;
          default: out.add(" ERR (0x%x)", static_cast<unsigned>(V)); break;
        }
      });
      break;
    case SYC_NOP:
      out.add(" (%d / %ld)", L, V);
      break;
    case SYC_NOTIF: {
      // With a payload, data is an address: its first four bytes stand for
      // the inline characters, so the line does not change from run to run.
      char c[4];
      if (payload) {
        for (int i = 0; i < 4; i++) c[i] = static_cast<char>(p.u8(i));
      } else {
        value_bytes(item_value(it), c);
      }
      out.add(" (%d / %c%c%c%c)", L, c[0], c[1], c[2], c[3]);
      break;
    }
    case SYC_PREPROC:
      if (payload) {
        if (!dump_payload(out, it, p)) generic();
      } else {
        dump_preproc(out, it, nullptr);
      }
      break;
    case SYC_CMDINIT:
      if (payload) {
        if (!dump_payload(out, it, p)) generic();
      } else {
        char a[32], b[32];
        // An inline item packs both codes in one word: 0x00010002 prints SYC_CINIT_SOCKOUT_ASK2
        // and the SYC_CMD_AUD text. The four numbers of the payload form have no inline
        // counterpart.
        const int init = item_subcode(item_value(it)), chan = item_value(it) & 0xFFFF;
        out.add(" {%s, %s}", name_or_code(lookup(kInitKinds, init), init, a, sizeof a),
                name_or_code(lookup(kChannelKinds, chan), chan, b, sizeof b));
      }
      break;
    case SYC_MTV_NAMEFIC:
      if (payload) {
        dump_payload(out, it, p);
      } else {
        char c[4];
        value_bytes(item_value(it), c);
        out.add(" %.*s", 4, c);
      }
      break;
    case SYC_DEF_SPELL:
      // An inline item of this type leaves just the name column.
      if (payload) dump_payload(out, it, p);
      break;
    case SYC_UAC:
    case SYC_SIG:
      // These two types are never expanded, even inline, where the value appears as the
      // hexadecimal number.
      generic();
      break;
    default:
      // Types without a form of their own end here: a decimal value when inline, otherwise the
      // record form, or the generic one when dump_payload refuses it.
      if (!payload)
        out.add(" %ld", V);
      else if (!dump_payload(out, it, p))
        generic();
      break;
  }
  return dump_line;
}

int prop_append(char* line, size_t size, const char* name, const char* value) {
  if (!line || size == 0) return 0;
  size_t pos = strnlen(line, size);
  // No terminating zero was found within size bytes. The last byte is overwritten to make the text
  // valid, and nothing is appended.
  if (pos >= size) {
    line[size - 1] = '\0';
    return 0;
  }
  bool ok = true;
  // Writes the n characters as one piece, or nothing once space runs out.
  auto put = [&](const char* s, size_t n) {
    // The strict comparison keeps one byte for the terminating zero. Once a piece fails, ok stays
    // false and later pieces are dropped too, so a short one cannot slip in after a gap.
    if (ok && pos + n < size) {
      std::memcpy(line + pos, s, n);
      pos += n;
    } else {
      ok = false;
    }
  };
  if (name) put(name, std::strlen(name));
  put("=", 1);
  for (const char* v = value ? value : ""; *v; v++) {
    // The backslash and its character go in as one piece, so a cut never leaves a lone backslash
    // at the end. The value "a:b" is stored as "a\:b"; the name is not escaped.
    const char quoted[2] = {'\\', *v};
    if (*v == ':' || *v == '=' || *v == '\\')
      put(quoted, 2);
    else
      put(v, 1);
  }
  put(":", 1);
  // pos stays below size, so the zero always fits; after a cut the part already written remains in
  // line.
  line[pos] = '\0';
  return ok ? 1 : 0;
}

// Both loops share the index i, so leading blanks use up part of the 15 characters and the word
// always fits name with its zero. "  kernel 2" gives "kernel". A null banner comes back as null.
const char* module_name(const char* banner) {
  static char name[16];
  if (!banner) return banner;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  int i = 0;
  while (i < 15 && banner[i] && blank(banner[i])) i++;
  int n = 0;
  while (i < 15 && banner[i] && !blank(banner[i])) name[n++] = banner[i++];
  name[n] = '\0';
  return n ? name : banner;
}

void* realloc_copy(void* old_block, size_t new_size, size_t n) {
  // At least one byte is requested because malloc(0) may return null, which a caller would take
  // for a lack of memory.
  void* block = std::malloc(new_size ? new_size : 1);
  if (!block) return nullptr;
  // old_block must hold at least n bytes whenever n is below new_size; its real size is not known
  // here. A null old_block simply gives a fresh, uninitialised block.
  if (old_block && n) std::memcpy(block, old_block, n < new_size ? n : new_size);
  // Freed only after the copy. From here the caller owns just the new block, and the old pointer
  // must not be used again.
  std::free(old_block);
  return block;
}
