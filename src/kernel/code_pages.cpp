#include "kernel/code_pages.h"
#include <cstring>
#include "kernel/item.h"

namespace {
bool is_figure(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* first_figure(const char* p) {
  while (*p != '\0' && !is_figure(*p)) ++p;
  return p;
}

// True when p reads word and the character after it is no figure.
bool reads(const char* p, const char* word) {
  size_t n = strlen(word);
  return strncmp(p, word, n) == 0 && !is_figure(p[n]);
}

char* convert(char* text, const uint8_t* table) {
  if (text == nullptr) return text;
  unsigned char* in = reinterpret_cast<unsigned char*>(text);
  unsigned char* out = in;
  for (; *in != 0; ++in) {
    unsigned char c = *in;
    if (c >= 0x80) c = table[c - 0x80];
    if (c != 0) *out++ = c;
  }
  *out = 0;
  return text;
}
}  // namespace

int charset_comment(char* line) {
  if (line == nullptr) return 0;
  for (char* p = line; *p != '\0'; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  const char* p = line;
  while (is_space(*p)) ++p;
  if (p[0] != '/' || p[1] != '/') return 0;
  p += 2;
  while (is_space(*p)) ++p;
  if (strncmp(p, "iso", 3) == 0) {
    p = first_figure(p + 3);
    if (!reads(p, "8859")) return 0;
    p = first_figure(p + 4);
    if (reads(p, "1")) return ALPHA_LATIN1;
    if (reads(p, "2")) return ALPHA_LATIN2;
    return 0;
  }
  if (strncmp(p, "cp", 2) == 0) {
    p = first_figure(p + 2);
    if (reads(p, "1251")) return ALPHA_CP1251;
    if (reads(p, "866")) return ALPHA_CP866;
  }
  return 0;
}

bool codepage_letter(unsigned char c, int codepage) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (codepage == ALPHA_CP1251) {
    // Below 0xC0 (А..я from there): Ђ Ѓ ѓ Љ Њ Ќ Ћ Џ ђ љ њ ќ ћ џ Ў ў Ј Ґ Ё Є Ї І і ґ µ ё є ј Ѕ ѕ ї.
    static const char kLetters[] = "\x80\x81\x83\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F\xA1\xA2\xA3\xA5\xA8"
                                   "\xAA\xAF\xB2\xB3\xB4\xB5\xB8\xBA\xBC\xBD\xBE\xBF";
    return c >= 0xC0 || (c >= 0x80 && std::strchr(kLetters, static_cast<char>(c)) != nullptr);
  }
  if (codepage == ALPHA_LATIN1) return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0xAA || c == 0xB5 || c == 0xBA;
  return false;
}

char* dos_to_iso(char* text) { return convert(text, syc_dos_to_iso_table); }
char* cp866_to_cp1251(char* text) { return convert(text, syc_cp866_to_cp1251_table); }

int alpha_convert(char* text, int codepage) {
  if (text == nullptr) return 0;
  if (text[0] == '\0') return 1;  // too short a buffer to receive the mark
  if (codepage == ALPHA_PCDOS) dos_to_iso(text);
  else if (codepage == ALPHA_CP866) cp866_to_cp1251(text);
  if (text[0] == '\0') {
    text[0] = '\x7F';
    text[1] = '\0';
  }
  return 1;
}

namespace {
// Takes the next byte of a text: s->invalid is set on a byte that UTF-8
// does not allow there.
void sniff_byte(Utf8Sniff* s, uint8_t b) {
  if (s->need > 0) {
    // The byte after E0, ED, F0 and F4 has a narrower range: no over-long
    // forms, surrogates or code points past U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    switch (s->lead) {
      case 0xE0: low = 0xA0; break;
      case 0xED: high = 0x9F; break;
      case 0xF0: low = 0x90; break;
      case 0xF4: high = 0x8F; break;
      default: break;
    }
    if (b < low || b > high) {
      s->invalid = 1;
      return;
    }
    if (s->lead == 0xD0 || s->lead == 0xD1) ++s->cyrillic;  // a two-byte sequence ends here
    --s->need;
    s->lead = 0;
    return;
  }
  if (b < 0x80) return;
  if (b >= 0xC2 && b <= 0xDF) s->need = 1;
  else if (b >= 0xE0 && b <= 0xEF) s->need = 2;
  else if (b >= 0xF0 && b <= 0xF4) s->need = 3;
  else {
    s->invalid = 1;
    return;
  }
  s->lead = b;
}
}  // namespace

void utf8_sniff(Utf8Sniff* s, const char* bytes, int n) {
  for (int i = 0; i < n && s->seen < UTF8_SNIFF_BLOCK && !s->invalid; ++i) {
    sniff_byte(s, static_cast<uint8_t>(bytes[i]));
    if (!s->invalid) ++s->seen;
  }
}

int utf8_valid(const char* bytes, size_t n) {
  Utf8Sniff s{};
  for (size_t i = 0; i < n && !s.invalid; ++i) sniff_byte(&s, static_cast<uint8_t>(bytes[i]));
  return !s.invalid && s.need == 0 ? 1 : 0;
}

int utf8_sniff_cyrillic(const Utf8Sniff* s) { return !s->invalid && s->cyrillic > 0 ? 1 : 0; }
