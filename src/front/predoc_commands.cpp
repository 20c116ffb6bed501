// predoc's embedded commands: the command table, the matching of a name
// after a backslash, the argument handlers, the scan of a text for commands
// and markers, and the output of text lines with their code page and
// typographic mapping.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "front/predoc.h"
#include "kernel/code_pages.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"

// Turns a text with embedded commands into items in reading order. predoc_scan walks the text and
// puts the plain stretches through predoc_put_text; at a backslash predoc_parse finds the row with
// predoc_match, builds the item from the row's type and sub, and lets run_handler reshape it
// before predoc_item consumes it. An item with a payload points into the PredocParsed that holds
// its argument, so that record must stay alive and unchanged until the item is consumed. Between
// equally long partial matches the earlier row wins.
const PredocCommand predoc_commands[PREDOC_COMMANDS] = {
    {"u", SYC_SWITCH_TXT, 0, PD_NONE, 0},
    {"s", SYC_SWITCH_TXT, 1, PD_NONE, 0},
    {"c", SYC_SWITCH_TXT, 2, PD_NONE, 0},
    {"t", SYC_SWITCH_TXT, 3, PD_NONE, 0},
    {"d", SYC_SWITCH_TXT, 4, PD_NONE, 0},
    {"a", SYC_SWITCH_TXT, 6, PD_NONE, 0},
    {"R-", SYC_SWITCH_TXT, 5, PD_NONE, 0},
    {"R+", SYC_SWITCH_TXT, 5, PD_NONE, 0},
    {"R++", SYC_SWITCH_TXT, 5, PD_NONE, 0},
    {"P-", SYC_SWITCH_TXT, 7, PD_NONE, 0},
    {"P+", SYC_SWITCH_TXT, 7, PD_NONE, 0},
    {"P++", SYC_SWITCH_TXT, 7, PD_NONE, 0},
    {"alpha", SYC_ALPHA, -1, PD_CODEPAGE, 1},
    {"pitch", SYC_PARAM, 10, PD_NONE, -1},
    {"abspitch", SYC_PARAM, 18, PD_NONE, -1},
    {"tempo", SYC_PARAM, 11, PD_NEGATE, 1},
    {"duree", SYC_PARAM, 11, PD_NONE, -1},
    {"duration", SYC_PARAM, 11, PD_NONE, -1},
    {"speed", SYC_PARAM, 15, PD_SPEED, -1},
    {"vitesse", SYC_PARAM, 15, PD_SPEED, -1},
    {"dureeabs", SYC_PARAM, 16, PD_NONE, -1},
    {"absduration", SYC_PARAM, 16, PD_NONE, -1},
    {"absspeed", SYC_PARAM, 17, PD_ABSSPEED, -1},
    {"vitesseabs", SYC_PARAM, 17, PD_ABSSPEED, -1},
    {"gain", SYC_PARAM, 12, PD_NONE, 1},
    {"prompt", SYC_PROMPT, 0, PD_NONE, 1},
    {"pause", SYC_SIL, -1, PD_PAUSE, 1},
    {"vox", SYC_VOX, -1, PD_VOICE, 1},
    {"audio", SYC_SIG_FILE, -1, PD_FILENAME, 1},
    {"IGNORE", SYC_NOP, -1, PD_NONE, 1},
    {"", SYC_NOP, -1, PD_NONE, 1},
    {"diacr", SYC_DIACR, -1, PD_ACCENTS, 1},
    {"notif", SYC_NOTIF, -1, PD_NUMBER, 1},
    {"rspl<", SYC_SGM, SGM_SPD, PD_NONE, 1},
    {"rspl>", SYC_SGM, SGM_SPF, PD_NONE, 1},
    {"emph<", SYC_SGM, SGM_EMD, PD_NONE, 1},
    {"emph>", SYC_SGM, SGM_EMF, PD_NONE, 1},
    {"repr", SYC_SGM, 50, PD_NONE, 1},
    {"raw", SYC_NULL, -1, PD_RAW, 1},
    {"phone", SYC_EXCEPT, -1, PD_NONE, 1},
    {"proso", SYC_PHO, -1, PD_NONE, 1},
    {"ZZZZZZ", SYC_NULL, -1, PD_NONE, 1},
};

namespace {
constexpr char kSource[] = "SYC_PPD";
constexpr char kWordEnds[] = " \t\r\n\v\f";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The argument as a decimal integer (leading blanks and a sign allowed),
// clamped to the int range; 0 when it holds no number.
int decimal(const char* text) {
  errno = 0;
  long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A sub-code item keeps its number in the low 16 bits; 40000 has to become 32767 here instead of
// wrapping to a negative number.
int16_t clamp16(long long v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// First word of text, split at any of ends, at most limit characters.
std::string first_word(const std::string& text, const char* ends, size_t limit = std::string::npos) {
  size_t b = text.find_first_not_of(ends);
  if (b == std::string::npos) return std::string();
  size_t e = text.find_first_of(ends, b);
  std::string w = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  if (w.size() > limit) w.resize(limit);
  return w;
}

bool starts(const std::string& word, const char* prefix) {
  return word.compare(0, strlen(prefix), prefix) == 0;
}

// Milliseconds of a pause argument: a number and an optional unit ("s"
// seconds, "mn" minutes, else milliseconds), computed in 64 bits and capped
// at PREDOC_PAUSE_MAX; 0 or less when there is no positive pause.
long long pause_ms(const std::string& arg) {
  size_t i = 0;
  while (i < arg.size() && (arg[i] == ' ' || arg[i] == '\t' || arg[i] == '\n')) ++i;
  // The number ends at a blank or a unit letter: "2 s" reads 2, then finds s and gives 2000; "1mn"
  // gives 60000; "500ms" meets the m with no n after it and stays 500.
  size_t end = i;
  while (end < arg.size() && strchr(" ms\t\n}", arg[end]) == nullptr) ++end;
  std::string number = arg.substr(i, end - i);
  // Digits beyond the cap saturate; the sign and leading blanks as for atoi.
  size_t k = 0;
  while (k < number.size() && (number[k] == ' ' || number[k] == '\t')) ++k;
  bool negative = false;
  if (k < number.size() && (number[k] == '-' || number[k] == '+')) negative = number[k++] == '-';
  long long v = 0;
  // Reading stops at the first non-digit, so "1.5s" counts as 1 second. Holding v at one past the
  // cap keeps long digit strings from overflowing, and the later product with 60000 still fits.
  for (; k < number.size() && is_digit(number[k]); ++k) {
    v = v * 10 + (number[k] - '0');
    if (v > PREDOC_PAUSE_MAX) v = PREDOC_PAUSE_MAX + 1LL;
  }
  if (negative) v = -v;
  long long factor = 1;
  size_t unit = arg.find_first_of("sm", end);
  if (unit != std::string::npos) {
    if (arg[unit] == 's') factor = 1000;
    else if (unit + 1 < arg.size() && arg[unit + 1] == 'n') factor = 60000;
  }
  v *= factor;
  // The cap is applied again after the unit: "90mn" is 5400000 and comes out as 3600000.
  return v > PREDOC_PAUSE_MAX ? PREDOC_PAUSE_MAX : v;
}

// Whether a raw item of this type and inline value is harmless to put.
bool raw_allowed(int type, uint32_t value, int length) {
  switch (type) {
    case SYC_NOTIF:
      return true;  // a number or the bytes of a text notification
    case SYC_SGM: case SYC_PARAM: case SYC_SWITCH_TXT: case SYC_SIL: case SYC_ALPHA:
    case SYC_DIACR: case SYC_PROMPT:
      // With a length, data would be an address and not a number, so these types pass only in
      // inline form.
      return length == 0;
    case SYC_VOX:
      // The unsigned comparison turns away negative indexes as well: -1 reads as 4294967295.
      return length == 0 && value < static_cast<uint32_t>(syc_vox.count);
    default:
      return false;
  }
}

// "\raw{type, length, bytes}": reads the type, the length and hexadecimal
// bytes; the length is clamped to 0..bytes read. Only with "/r", and only
// for the harmless types; anything else becomes a no-operation.
void raw_item(Predoc* pd, PredocParsed* p) {
  SycItem& it = p->item;
  // Starting as SYC_NULL makes each early return below a no-operation, which predoc_scan does not
  // hand on.
  it.type = SYC_NULL;
  it.length = 0;
  it.data = 0;
  if (!pd->raw) {
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "PREDOC: commande raw ignoree.\n");
    return;
  }
  const char* s = p->arg.c_str();
  char* end;
  // Base 0 accepts decimal, hexadecimal and octal: "0x10" is 16 and "010" is 8.
  long type = strtol(s, &end, 0);
  if (end == s) return;
  s = end;
  while (is_space(*s)) ++s;
  if (*s != ',') return;
  ++s;
  long length = strtol(s, &end, 0);
  if (end == s) return;
  s = end;
  if (*s == ',') ++s;
  std::string bytes;
  for (;;) {
    while (is_space(*s)) ++s;
    int digits = 0, value = 0;
    // Takes one or two digits per byte, so "123" gives 0x12 and 0x03. The second character is
    // looked at only after a first digit matched, which keeps the read inside the string.
    while (digits < 2 && isxdigit(static_cast<unsigned char>(s[digits]))) {
      char c = s[digits];
      value = value * 16 + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    if (digits == 0) break;
    bytes.push_back(static_cast<char>(value));
    s += digits;
  }
  int count = static_cast<int>(bytes.size());
  int n = length < 0 ? 0 : length > count ? count : static_cast<int>(length);
  uint32_t value = 0;
  if (n == 0) {
    // With length 0 the first four bytes form the inline number, lowest byte first: "01 02" gives
    // 0x0201, or 513.
    for (int i = 0; i < 4 && i < count; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  }
  if (type < 0 || type > 0xFFFF || !raw_allowed(static_cast<int>(type), value, n)) {
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "PREDOC: commande raw ignoree.\n");
    return;
  }
  it.type = static_cast<uint16_t>(type);
  if (n == 0) {
    it.data = value;
  } else {
    // The decoded bytes replace the argument text so that they live as long as the record; the
    // pointer is taken afterwards, since the assignment may move the buffer.
    p->arg = bytes.substr(0, n);
    it.length = static_cast<int16_t>(n);
    it.data = reinterpret_cast<uintptr_t>(p->arg.data());
  }
}

void run_handler(Predoc* pd, PredocParsed* p) {
  const PredocCommand& row = predoc_commands[p->row];
  SycItem& it = p->item;
  // Read back as a signed 16-bit number. For payload commands the data is an address and v means
  // nothing; the handlers that use v belong to rows with a positive sub.
  int16_t v = static_cast<int16_t>(it.data & 0xFFFF);
  switch (row.handler) {
    case PD_CODEPAGE: {
      std::string w = first_word(p->arg, kWordEnds);
      int cp = -1;
      if (starts(w, "iso") || starts(w, "ISO")) cp = ALPHA_LATIN1;
      else if (starts(w, "dos") || starts(w, "DOS")) cp = ALPHA_PCDOS;
      else if (starts(w, "cp1251") || starts(w, "CP1251")) cp = ALPHA_CP1251;
      else if (starts(w, "cp866") || starts(w, "CP866")) cp = ALPHA_CP866;
      it = cp < 0 ? SycItem{SYC_NULL, 0, 0} : item_inline(SYC_ALPHA, cp);
      break;
    }
    case PD_NEGATE:
      // Widening before the sign change lets -32768 become 32768, which clamp16 then brings to
      // 32767.
      it.data = item_subcode_value(row.sub, clamp16(-static_cast<long long>(v)));
      break;
    case PD_SPEED: {
      // Turns a speed change into the matching duration change: 25 gives 10000 / 125 - 100 = -20.
      // The guard keeps -100 from dividing by zero.
      int r = v == -100 ? 0 : static_cast<int>(10000.0 / (v + 100) - 100);
      it.data = item_subcode_value(MOD_DUREE, clamp16(r));
      break;
    }
    case PD_ABSSPEED:
      // Goes out under the sub-code that "absduration" uses, as a reciprocal: 200 gives 50. Zero
      // stays zero instead of dividing.
      it.data = item_subcode_value(16, v == 0 ? 0 : 10000 / v);
      break;
    case PD_PAUSE: {
      long long ms = pause_ms(p->arg);
      it = ms <= 0 ? SycItem{SYC_NULL, 0, 0} : item_inline(SYC_SIL, static_cast<uint32_t>(ms));
      break;
    }
    case PD_VOICE: {
      std::string w = first_word(p->arg, " \t\n", 62);
      int index = vox_index(w.c_str());
      it = index < 0 ? SycItem{SYC_NULL, 0, 0} : item_inline(SYC_VOX, index);
      break;
    }
    case PD_FILENAME: {
      std::string w = first_word(p->arg, kWordEnds);
      if (w.empty()) {
        it = SycItem{SYC_NULL, 0, 0};
      } else {
        // The argument shrinks to its first word, so a name with blanks is cut; the length counts
        // the string end, making "a.wav" 6 bytes.
        p->arg = w;
        it.length = static_cast<int16_t>(w.size() + 1);
        it.data = reinterpret_cast<uintptr_t>(p->arg.c_str());
      }
      break;
    }
    case PD_ACCENTS: {
      std::string w = first_word(p->arg, kWordEnds);
      if (starts(w, "acc") || starts(w, "Acc")) it = item_inline(SYC_DIACR, 1);
      else if (starts(w, "non") || starts(w, "NON")) it = item_inline(SYC_DIACR, 0);
      else it = SycItem{SYC_NULL, 0, 0};
      break;
    }
    case PD_NUMBER: {
      int n = decimal(p->arg.c_str());
      // A nonzero number goes inline. Text without one, and "0" itself, keeps the payload built by
      // predoc_parse: "12" gives the number 12, "start" five characters.
      if (n != 0) it = item_inline(row.type, static_cast<uint32_t>(n));
      else if (p->arg.empty()) it = SycItem{SYC_NULL, 0, 0};
      break;
    }
    case PD_RAW:
      raw_item(pd, p);
      break;
    default:
      break;
  }
}
}  // namespace

// Looks for the longest matching row: "dureeabs{3}" first meets "duree" with 5 characters, then
// "dureeabs" with 8. A name cut off by the end of the text matches by its beginning, so "pit" with
// count 3 finds "pitch".
int predoc_match(const char* text, int count) {
  int best = -1, best_n = 0;
  for (int r = 0; r < PREDOC_COMMANDS; ++r) {
    const PredocCommand& row = predoc_commands[r];
    const int nl = static_cast<int>(strlen(row.name));
    if (row.type == SYC_SWITCH_TXT) {
      if (count > nl && memcmp(text, row.name, nl) == 0) {
        char next = text[nl];
        // A switch needs a blank or line end after its name, and that character stays in the text;
        // this also keeps "R+" from claiming "R++".
        if (next == ' ' || next == '\t' || next == '\n' ||
            (next == '\r' && count > nl + 1 && text[nl + 1] == '\n'))
          return r;
      }
      continue;
    }
    if (nl == 0) {
      if (count > 0 && text[0] == '{') return best >= 0 ? best : r;
      continue;
    }
    // An exact match is the longest possible one: it wins.
    if (count == nl && memcmp(text, row.name, nl) == 0) return r;
    int n = nl < count ? nl : count;
    if (n > best_n && memcmp(text, row.name, n) == 0) {
      best = r;
      best_n = n;
    }
  }
  return best;
}

int predoc_parse(Predoc* pd, const char* text, int count, PredocParsed* out) {
  if (count < 1 || text[0] != '\\') return 0;
  const char* after = text + 1;
  const int c = count - 1;
  int row = predoc_match(after, c);
  if (row < 0) return 0;
  const PredocCommand& cmd = predoc_commands[row];
  const int nl = static_cast<int>(strlen(cmd.name));
  const int pos = nl < c ? nl : c;
  const bool brace = pos < c && after[pos] == '{';
  out->row = row;
  out->arg.clear();
  // A bare command carries the value 1, the minus switches 0 and the double plus switches 2;
  // run_handler is not reached on this path.
  if (cmd.mode == 0 || (cmd.mode < 0 && !brace)) {
    int value = 1;
    if (!strcmp(cmd.name, "R-") || !strcmp(cmd.name, "P-")) value = 0;
    else if (!strcmp(cmd.name, "R++") || !strcmp(cmd.name, "P++")) value = 2;
    out->item = item_inline(cmd.type, item_subcode_value(cmd.sub, value));
    out->used = 1 + pos;
    return 1;
  }
  // Returning 0 leaves the backslash and what follows it as ordinary text.
  if (!brace) return 0;
  // The first closing brace ends the argument, so braces do not nest.
  const void* close = memchr(after + pos + 1, '}', c - pos - 1);
  if (close == nullptr) return 0;
  const int close_at = static_cast<int>(static_cast<const char*>(close) - after);
  out->arg.assign(after + pos + 1, close_at - pos - 1);
  // The argument ends at a string end, as if the braces were cut out.
  out->arg.resize(strlen(out->arg.c_str()));
  // Counts the backslash and both braces: "\gain{5}" uses 8 characters.
  out->used = 1 + close_at + 1;
  if (cmd.type == SYC_NOP) {
    out->item = item_inline(SYC_NOP, 0);
    return 1;
  }
  if (cmd.sub < 0) {
    int n = static_cast<int>(out->arg.size());
    if (n > SYC_MAX_PAYLOAD) n = SYC_MAX_PAYLOAD;
    out->item = SycItem{cmd.type, static_cast<int16_t>(n), reinterpret_cast<uintptr_t>(out->arg.c_str())};
  } else if (cmd.sub == 0) {
    out->item = item_inline(cmd.type, static_cast<uint32_t>(decimal(out->arg.c_str())));
  } else {
    out->item = item_inline(cmd.type, item_subcode_value(cmd.sub, decimal(out->arg.c_str())));
  }
  run_handler(pd, out);
  return 1;
}

void predoc_scan(Predoc* pd, const char* text, int length) {
  int start = 0, i = 0;
  while (i < length) {
    // The marker can be a byte value up to 255, which a signed char would never equal above 127.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (static_cast<int>(c) == pd->marker) {
      // A marker needs four bytes after it; with fewer, the rest of the text, marker included,
      // goes out through the last call.
      if (length - i - 1 < 4) break;  // too short: stays in the text
      predoc_put_text(pd, text + start, i - start);
      uint32_t value = 0;
      // The four bytes form the number, lowest first. A backslash or marker value among them has
      // no meaning of its own, since i steps over all five bytes.
      for (int k = 0; k < 4; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1 + k])) << (8 * k);
      put_item(SYC_NOTIF, value, 0, pd->base.task);
      i += 5;
      start = i;
      continue;
    }
    if (c == '\\') {
      PredocParsed p;
      if (predoc_parse(pd, text + i, length - i, &p)) {
        predoc_put_text(pd, text + start, i - start);
        // A command whose item became SYC_NULL is a no-operation.
        if (p.item.type != SYC_NULL) predoc_item(pd, &p.item);
        i += p.used;
        start = i;
        continue;
      }
    }
    ++i;
  }
  predoc_put_text(pd, text + start, length - start);
}

int predoc_typographic(char* text, int length) {
  static const char kMap[128] = {
      // 0x80
      0, 0, ',', 'F', ',', '.', '+', '+', '^', 0, 'S', '<', 'E', 0, 0, 0,
      // 0x90
      0, 0, 0, '"', '"', '*', '-', '-', '~', 0, 's', '>', 'e', 0, 0, 'Y',
      // 0xA0
      0, '!', '$', '$', 0, '$', 0, 0, 0, 0, 'a', '"', 0, '-', 0, 0,
      // 0xB0
      0, 0, '2', '3', 0, 'm', 0, '*', ',', '1', '0', '"', 0, 0, 0, '?',
      // 0xC0
      'A', 'A', 'A', 'A', 'A', 'A', 'E', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
      // 0xD0
      'D', 'n', 'O', 'O', 'O', 'O', 'O', '*', 0, 'U', 'U', 'U', 'U', 'Y', 0, 'b',
      // 0xE0
      'a', 'a', 'a', 'a', 'a', 'a', 'e', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
      // 0xF0
      0, 'n', 'o', 'o', 'o', 'o', 'o', '/', 0, 'u', 'u', 'u', 'u', 'y', 0, 'y',
  };
  // Works in place because a byte yields at most one character, so out never passes i; bytes with
  // a 0 entry are dropped and the text shrinks.
  int out = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) text[out++] = static_cast<char>(c);
    else if (kMap[c - 0x80] != 0) text[out++] = kMap[c - 0x80];
  }
  if (out < length) text[out] = '\0';
  return out;
}

void predoc_put_text(Predoc* pd, const char* text, int length) {
  // The channel voice's language picks the mapping, even while another voice is current.
  const int language = predoc_language(pd->base.channel_voice);
  char line[PREDOC_LINE + 1];
  int i = 0;
  while (i < length) {
    int n = 0;
    while (i + n < length && n < PREDOC_LINE && text[i + n] != '\n') ++n;
    // The line feed stays with its line: "ab", line feed, "cd" gives a line of 3 characters and
    // one of 2. A line that fills the buffer leaves its line feed for the next round.
    if (i + n < length && n < PREDOC_LINE && text[i + n] == '\n') ++n;  // the line feed ends it
    memcpy(line, text + i, n);
    line[n] = '\0';
    i += n;
    if (pd->convert && language != LANG_BRAZILIAN && language != LANG_ITALIAN) {
      if (language == LANG_RUSSIAN) cp866_to_cp1251(line);
      else dos_to_iso(line);
    }
    // A zero byte in the text ends the line here, and what stood behind it up to the line end is
    // dropped.
    int m = static_cast<int>(strlen(line));
    // The Latin-1 table would destroy CP1251 text: never for Russian.
    if (pd->typographic && language != LANG_RUSSIAN) m = predoc_typographic(line, m);
    // A line can lose all its characters in the mapping; no empty item is put for it.
    if (m <= 0) continue;
    // Only the text itself holds words: commands and markers are gone here.
    SycNoteTextWords(line, m, language == LANG_RUSSIAN ? ALPHA_CP1251 : ALPHA_LATIN1);
    put_item(SYC_TXT, reinterpret_cast<uintptr_t>(line), m, pd->base.task);
  }
}
