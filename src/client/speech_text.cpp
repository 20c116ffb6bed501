/*
 * Turns an application's UTF-8 text into CP866 bytes with the server's bookmark commands in it.
 * EngineText rewrites the tags first, then hands the result to Utf8ToCp866, which decodes one
 * sequence at a time and looks its code point up in the table of high characters. No state is kept
 * between calls.
 */
#include "client/speech_text.h"

#include <cctype>
#include <cstdint>

#include "kernel/code_pages.h"

namespace {

// The characters of CP866 bytes 0x80..0xFF.
const uint16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Searches the table linearly and returns 0x80 plus the index, so the order of the entries is the
// encoding; -1 means no such character.
int cp866_of(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; i++)
    if (kCp866High[i] == cp) return 0x80 + i;
  return -1;
}

// The code point of the UTF-8 sequence at s[i] and its length; 0 when the
// bytes there are no valid sequence.
size_t decode(const std::string& s, size_t i, uint32_t* cp) {
  unsigned char c = s[i];
  // Lead bytes 0xC0 and 0xC1 are refused because they could only start overlong forms.
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: for D0 90 it leaves 0x10, and the loop makes
  // 0x410, which becomes byte 0x80.
  uint32_t v = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    v = v << 6 | (d & 0x3F);
  }
  *cp = v;
  return n;
}

}  // namespace

// Adds to *missing without clearing it, so the caller sets the starting count.
std::string Utf8ToCp866(const std::string& utf8, int* missing) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    size_t n = decode(utf8, i, &cp);
    if (const char* sign = n ? sign_spelling(utf8.data() + i, n) : nullptr) {
      // The spelling is converted by the same function, so characters missing from it are counted
      // too.
      out += Utf8ToCp866(sign, missing);
      i += n;
      continue;
    }
    int b = n ? cp866_of(cp) : -1;
    if (b < 0) {
      out += ' ';
      if (missing) ++*missing;
      // A bad byte advances by one so decoding can resume at the next; a truncated E2 82 thus
      // gives two blanks.
      i += n ? n : 1;
      continue;
    }
    out += static_cast<char>(b);
    i += n;
  }
  return out;
}

std::string BookmarkTagsToNotif(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\' && i + 5 < text.size() && std::tolower(static_cast<unsigned char>(text[i + 1])) == 'm' &&
        std::tolower(static_cast<unsigned char>(text[i + 2])) == 'r' &&
        std::tolower(static_cast<unsigned char>(text[i + 3])) == 'k' && text[i + 4] == '=') {
      size_t j = i + 5;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) j++;
      // Without a figure and the closing backslash, only the first backslash is copied and
      // scanning resumes after it.
      if (j > i + 5 && j < text.size() && text[j] == '\\') {
        // The figures are copied as text, so leading zeros survive and no length overflows.
        out += "\\notif{QK:" + text.substr(i + 5, j - i - 5) + "}";
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string EngineText(const std::string& utf8, int* missing) {
  return Utf8ToCp866(BookmarkTagsToNotif(utf8), missing);
}
