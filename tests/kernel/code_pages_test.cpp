// Code-page comment lines, the PC/DOS and CP866 conversions and the letters
// of a code page, checked byte by byte against the system's iconv; the
// recognition of UTF-8 Cyrillic text.
#include <gtest/gtest.h>
#include <iconv.h>
#include <algorithm>
#include <clocale>
#include <cwctype>
#include <map>
#include <string>
#include "kernel/code_pages.h"
#include "kernel/item.h"
#include "test_support.h"

namespace {

// The byte iconv gives for one byte, or 0 when it has no equivalent.
int iconv_byte(const char* from, const char* to, int byte) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || op - out != 1) return 0;
  return static_cast<unsigned char>(out[0]);
}

// Converts "A<byte>B" and returns what stands between A and B.
template <typename F>
std::string middle(F convert, int byte) {
  char text[4] = {'A', static_cast<char>(byte), 'B', '\0'};
  convert(text);
  std::string s(text);
  EXPECT_EQ(s.front(), 'A');
  EXPECT_EQ(s.back(), 'B');
  return s.substr(1, s.size() - 2);
}

void check_table(char* (*convert)(char*), const char* from, const char* to,
                 const std::map<int, int>& overrides) {
  ASSERT_GE(iconv_byte(from, to, 0x41), 0) << "iconv knows " << from;
  for (int b = 0x80; b <= 0xFF; ++b) {
    auto o = overrides.find(b);
    int want = o != overrides.end() ? o->second : iconv_byte(from, to, b);
    std::string got = middle(convert, b);
    if (want == 0) EXPECT_EQ(got, "") << std::hex << "byte 0x" << b;
    else EXPECT_EQ(got, std::string(1, static_cast<char>(want))) << std::hex << "byte 0x" << b;
  }
}

// The wide character iconv gives for one byte of a code page, or 0.
wchar_t iconv_wide(const char* from, int byte) {
  iconv_t cd = iconv_open("WCHAR_T", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  wchar_t out[2] = {0, 0};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? 0 : out[0];
}

// The letters and figures of a code page are those the C library classes
// as such in Unicode (what a UTF-8 text's [[:alnum:]] finds): never its
// punctuation (… « » — №), every Cyrillic letter of CP1251.
TEST(CodePages, LettersAreTheAlphanumericsOfTheCodePage) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const auto& [page, name] : {std::pair{ALPHA_CP1251, "CP1251"}, std::pair{ALPHA_LATIN1, "ISO-8859-1"}}) {
    for (int b = 1; b <= 0xFF; ++b) {
      const wchar_t w = iconv_wide(name, b);
      EXPECT_EQ(codepage_letter(static_cast<unsigned char>(b), page), w != 0 && std::iswalnum(static_cast<wint_t>(w)) != 0)
          << name << std::hex << " byte 0x" << b;
    }
  }
  std::setlocale(LC_CTYPE, "C");
  // A code page not known: ASCII letters and figures only.
  EXPECT_TRUE(codepage_letter('7', ALPHA_PCDOS));
  EXPECT_TRUE(codepage_letter('q', ALPHA_PCDOS));
  EXPECT_FALSE(codepage_letter(0xE0, ALPHA_PCDOS));
}

TEST(CodePages, DosToIsoIsIconvPlusTheEngineDifferences) {
  check_table(dos_to_iso, "CP437", "ISO-8859-1",
              {{0x9F, 0x83}, {0xF9, 0xB7}, {0xFC, 0xB3}, {0xAA, 0}, {0xFA, 0}, {0xFF, 0}});
  // Box drawing has no Latin-1 equivalent.
  EXPECT_EQ(syc_dos_to_iso_table[0xC4 - 0x80], 0);
  EXPECT_EQ(syc_dos_to_iso_table[0x82 - 0x80], 0xE9);
}

TEST(CodePages, Cp866ToCp1251IsIconvPlusTheEngineDifferences) {
  check_table(cp866_to_cp1251, "CP866", "CP1251", {{0xF9, 0x95}, {0xFF, 0}});
  EXPECT_EQ(syc_cp866_to_cp1251_table[0x80 - 0x80], 0xC0);
  EXPECT_EQ(syc_cp866_to_cp1251_table[0xB3 - 0x80], 0);
}

TEST(CodePages, ConversionsKeepAsciiAndShortenInPlace) {
  char text[] = "a\xB0\xB1z\x80\xF1!";  // two box-drawing bytes dropped
  cp866_to_cp1251(text);
  EXPECT_STREQ(text, "az\xC0\xB8!");
  char dos[] = "\x82t\x82";
  dos_to_iso(dos);
  EXPECT_STREQ(dos, "\xE9t\xE9");
}

TEST(CodePages, AlphaConvertByCodePage) {
  struct Case {
    std::string in;
    int code;
    std::string out;
  } cases[] = {
      {"\x82", 0, "\xE9"},
      {"\x80", 12, "\xC0"},
      {"\x80", 13, "\x80"},   // CP1251 text stays
      {"\x80", 11, "\x80"},
      {"\xFF", 0, "\x7F"},    // dropped, then the empty text is marked
      {"\xB0\xB1", 12, "\x7F"},
      {"abc", 0, "abc"},
      {"", 0, ""},            // an empty text has no room for the mark
  };
  for (const Case& c : cases) {
    char buffer[16] = {};
    c.in.copy(buffer, c.in.size());
    EXPECT_EQ(alpha_convert(buffer, c.code), 1);
    EXPECT_EQ(std::string(buffer), c.out) << c.in << " code " << c.code;
  }
  EXPECT_EQ(alpha_convert(nullptr, 0), 0);
}

TEST(CodePages, CharsetComment) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"// ISO-8859-1", 11},
      {"//iso 8859 2", 14},
      {"// iso8859-15", 0},
      {"// CP1251", 13},
      {"// cp 866", 12},
      {"  \t//\tCp866\r\n", 12},
      {"// cp12510", 0},
      {"// cp8660", 0},
      {"// iso8859", 0},
      {"// iso88591", 0},
      {"// windows-1251", 0},
      {"iso-8859-1", 0},
      {"/ iso-8859-1", 0},
      {"", 0},
      {"// latin", 0},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(charset_comment(line.data()), c.code) << c.line;
  }
  char folded[] = "// ISO-8859-1 Text";
  charset_comment(folded);
  EXPECT_STREQ(folded, "// iso-8859-1 text");
}

}  // namespace

namespace {
int sniff(const std::string& text, size_t piece = std::string::npos) {
  Utf8Sniff s{};
  for (size_t at = 0; at < text.size(); at += piece)
    utf8_sniff(&s, text.data() + at, static_cast<int>(std::min(piece, text.size() - at)));
  return utf8_sniff_cyrillic(&s);
}
}  // namespace

TEST(CodePages, Utf8CyrillicIsToldFromTheSingleByteCodePages) {
  const std::string sample = testsup::read_file(std::string(SORELDA_SOURCE_DIR) + "/data/demo/sample.txt");
  const char* const russian[] = {
      "Привет, мир.", "ЁЖ ЩИТ ЪЫЬ ЭЮЯ", "р", "ё", "Цена 100 руб., 3 шт.\n",
  };
  for (const char* t : russian) {
    SCOPED_TRACE(t);
    EXPECT_EQ(sniff(t), 1);
    EXPECT_EQ(sniff(t, 1), 1) << "fed byte by byte";
    EXPECT_EQ(sniff(testsup::to_cp1251(t)), 0);
    EXPECT_EQ(sniff(testsup::to_cp866(t)), 0);
  }
  const std::string marks = "ТАСС: «СССР» и №5 — Ёлки.";  // signs CP866 lacks
  EXPECT_EQ(sniff(marks), 1);
  EXPECT_EQ(sniff(testsup::to_cp1251(marks)), 0);
  EXPECT_EQ(sniff(sample), 1);
  EXPECT_EQ(sniff(testsup::to_cp1251(sample)), 0);
  EXPECT_EQ(sniff(testsup::to_cp866(sample)), 0);
  // No two-letter word of either page passes for UTF-8 Cyrillic, but for
  // CP1251 "РЁ", "Рё", "СЁ" and "Сё" standing alone (the UTF-8 letters "Ш",
  // "и", "Ѩ", "Ѹ"); any text around them decides.
  std::string cp1251_letters = "\xa8\xb8", cp866_letters = "\xf0\xf1";
  for (int b = 0xC0; b <= 0xFF; ++b) cp1251_letters += static_cast<char>(b);
  for (int b = 0x80; b <= 0xAF; ++b) cp866_letters += static_cast<char>(b);
  for (int b = 0xE0; b <= 0xEF; ++b) cp866_letters += static_cast<char>(b);
  for (const std::string* letters : {&cp1251_letters, &cp866_letters})
    for (char a : *letters)
      for (char b : *letters) {
        const std::string word{' ', a, b, ' '};
        const bool alike = letters == &cp1251_letters && (a == '\xd0' || a == '\xd1') &&
                           (b == '\xa8' || b == '\xb8');
        ASSERT_EQ(sniff(word), alike ? 1 : 0) << std::hex << (a & 0xFF) << ' ' << (b & 0xFF);
        if (alike) {
          EXPECT_EQ(sniff(testsup::to_cp1251("Сказал: ") + word), 0);
        }
      }
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"plain ASCII text\n", 0},
      {"caf\xc3\xa9 na\xc3\xafve", 0},                      // UTF-8 without Cyrillic
      {std::string(UTF8_SNIFF_BLOCK, 'a') + "Привет", 0},      // past the first block
      {std::string(UTF8_SNIFF_BLOCK - 3, 'a') + "Привет", 1},  // cut inside a sequence at its end
      {std::string(UTF8_SNIFF_BLOCK - 4, 'a') + "Пр\xff", 1},  // a bad byte past the block is not seen
      {"Привет \xc0\x80", 0},                                // over-long form
      {"Привет \xed\xa0\x80", 0},                           // surrogate
      {"Привет \xf4\x90\x80\x80", 0},                      // past U+10FFFF
      {"Привет \xd0", 1},                                     // text cut inside its last sequence
      {"Привет \xd0 ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff(c.text), c.want) << c.text.substr(0, 40);
}
