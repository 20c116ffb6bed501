// Plain item files. The reader takes one text line at a time: a line that
// does not begin with "SYC_" is text, any other names an item type and is
// read by that type's form. Payloads are built in a buffer of their own, large
// enough for what any line can hold, so no line can overrun it.
#include "kernel/plain_items.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernel/item_dump.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"

namespace {

const char kSource[] = "plain_items";

// Largest payload a line can produce (a 511-character line with the record
// headers around it), with room to spare.
constexpr int PLAIN_PAYLOAD_MAX = 1024;

struct PlainInput {
  FILE* file;
  bool owned;                              // opened here (not standard input)
  bool ended;                              // the end of the file was seen
  char line[PLAIN_LINE_MAX + 1];           // the line last read, zero-terminated
  unsigned char payload[PLAIN_PAYLOAD_MAX];  // payload of the item last read
  int length;                              // its byte count
  int pos;                                 // bytes already copied out
  bool cut;                                // the line last read goes on in the next block
  int text_type;                           // type of the text the next block continues, 0 none
  bool braced;                             // that text is an item line's, closed by '}'
};

// A level-n message with the task's place in front.
void say(SycTask* task, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void say(SycTask* task, int level, const char* format, ...) {
  SycWhere(task, nullptr, 0);
  va_list args;
  va_start(args, format);
  SycMessageV(level, format, args);
  va_end(args);
}

// Reports a refused or dropped line: its message (which may hold the type's
// name as %s), then the rest of the line.
void refuse(SycTask* task, const char* message, const char* name, const char* rest) {
  SycWhere(task, nullptr, 0);
  char text[PLAIN_LINE_MAX + 64];
  std::snprintf(text, sizeof text, message, name);
  SycMessage(MSG_ATTENTION, "%s", text);
  SycMessage(MSG_ATTENTION, "nosy line ignored: ... %s\n", rest);
}

// Type codes by name, built once from the item type names.
struct TypeNames {
  struct Entry {
    const char* name;
    unsigned code;
  };
  Entry entries[256];
  int count = 0;
  TypeNames() {
    static char names[256][32];
    for (unsigned code = 0; code < 1024 && count < 256; code++) {
      const char* name = item_type_name(code);
      if (std::strncmp(name, "SYC_?_", 6) == 0) continue;
      std::snprintf(names[count], sizeof names[count], "%s", name);
      entries[count] = {names[count], code};
      count++;
    }
  }
  int find(const char* name) const {
    for (int i = 0; i < count; i++)
      if (std::strcmp(entries[i].name, name) == 0) return static_cast<int>(entries[i].code);
    return -1;
  }
};

int type_code(const char* name) {
  static const TypeNames names;
  return names.find(name);
}

// The words of a line.
struct Words {
  const char* w[PLAIN_LINE_MAX / 2 + 2];
  int n = 0;
  const char* operator[](int i) const { return i < n ? w[i] : nullptr; }
};

// Splits text (modified in place) at the separators.
void split(char* text, const char* separators, Words* words) {
  char* save = nullptr;
  for (char* w = strtok_r(text, separators, &save); w; w = strtok_r(nullptr, separators, &save))
    words->w[words->n++] = w;
}

// A whole word read as a decimal number.
bool number(const char* word, long* value) {
  if (!word || !*word) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(word, &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

// A number that fits a 16-bit field, signed or unsigned.
bool number16(const char* word, long* value) {
  return number(word, value) && *value >= -32768 && *value <= 65535;
}

// Builds a payload in the reader's buffer; ok turns false instead of
// writing past it.
struct Builder {
  PlainInput* in;
  int n = 0;
  bool ok = true;
  explicit Builder(PlainInput* s) : in(s) { s->length = 0; }
  void bytes(const void* p, int count) {
    if (!ok || count < 0 || count > PLAIN_PAYLOAD_MAX - n) {
      ok = false;
      return;
    }
    std::memcpy(in->payload + n, p, count);
    n += count;
  }
  void u8(int v) {
    unsigned char b = static_cast<unsigned char>(v);
    bytes(&b, 1);
  }
  void i16(long v) {
    uint16_t w = static_cast<uint16_t>(v);
    bytes(&w, 2);
  }
  void i32(long v) {
    uint32_t w = static_cast<uint32_t>(v);
    bytes(&w, 4);
  }
  void set16(int off, long v) {
    uint16_t w = static_cast<uint16_t>(v);
    if (off >= 0 && off + 2 <= n) std::memcpy(in->payload + off, &w, 2);
  }
  void set32(int off, long v) {
    uint32_t w = static_cast<uint32_t>(v);
    if (off >= 0 && off + 4 <= n) std::memcpy(in->payload + off, &w, 4);
  }
};

// The item of a built payload: positive length, data 0. An empty payload
// gives an inline item of value 0.
SycItem payload_item(PlainInput* in, unsigned type, const Builder& b) {
  in->length = b.n;
  in->pos = 0;
  if (type == SYC_TXT) SycNoteInputText(reinterpret_cast<const char*>(in->payload), b.n);
  return SycItem{static_cast<uint16_t>(type), static_cast<int16_t>(b.n), 0};
}

bool is_text_read(int t) {
  switch (t) {
    case SYC_TXT: case SYC_VOX_NAME: case SYC_ORTHO: case SYC_GRAPHON: case SYC_SLCTUAC:
    case SYC_SIG_FILE: case SYC_EXCEPT_ORTHO: case SYC_EXCEPT_PHONE: case SYC_ESP_FRA:
      return true;
    default:
      return t >= 60 && t <= 69;
  }
}

bool is_text_as_txt(int t) {
  switch (t) {
    case SYC_CHARACT: case SYC_PARTIAL: case SYC_EOS: case SYC_TAG: case SYC_WORD:
    case SYC_PUNCT: case SYC_XSC: case SYC_BRACKET:
      return true;
    default:
      return false;
  }
}

const char* const kLngstParts[] = {"word", "punct", "eos", "tag", "xsc", "bracket", "comment"};

// SYC_LNGST: parts name=value separated by ':' up to '}', '\' quoting the next
// character of a value. Payload: seven positions, then per part its name and
// value, each zero-terminated; a position is the value's offset in that area.
void read_lngst(SycTask* task, const char* s, Builder* b) {
  long positions[7] = {0};
  for (int i = 0; i < 7; i++) b->i32(0);
  int area = 0;
  char name[PLAIN_LINE_MAX + 1], value[PLAIN_LINE_MAX + 1];
  while (*s) {
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '}' || *s == '\0') break;
    int nn = 0, nv = 0;
    while (*s && *s != '=' && *s != ':' && *s != '}') name[nn++] = *s++;
    while (nn > 0 && (name[nn - 1] == ' ' || name[nn - 1] == '\t')) nn--;
    name[nn] = '\0';
    if (*s == '=') {
      s++;
      while (*s && *s != ':' && *s != '}') {
        if (*s == '\\' && s[1]) s++;
        value[nv++] = *s++;
      }
    }
    value[nv] = '\0';
    const bool last = *s != ':';
    if (*s == ':') s++;
    int part = -1;
    for (int i = 0; i < 7; i++)
      if (std::strcmp(name, kLngstParts[i]) == 0) part = i;
    if (part < 0 || positions[part] != 0) {
      say(task, MSG_ATTENTION, "item SYC_LNGST -> partie %s non acceptable\n", name);
    } else {
      b->bytes(name, nn + 1);
      positions[part] = area + nn + 1;
      b->bytes(value, nv + 1);
      area += nn + 1 + nv + 1;
    }
    if (last) break;
  }
  for (int i = 0; i < 7; i++) b->set32(4 * i, positions[i]);
}

// SYC_PHO: phoneme [start pitch, start aux [, triples of duration, pitch,
// aux]]. Returns false for a value out of range or a missing one.
bool read_pho(const Words& w, Builder* b) {
  const char* ph = w[1];
  if (!ph || std::strlen(ph) > 2) return false;
  SycPhoData pho{};
  pho.phoneme[0] = ph[0];
  pho.phoneme[1] = ph[1] ? ph[1] : ' ';
  pho.pitch = 100;
  if (w.n > 2) {
    long pitch, aux;
    if ((w.n - 4) % 3 != 0 || w.n < 4) return false;
    if (!number(w[2], &pitch) || pitch < 0 || pitch > 1000) return false;
    if (!number(w[3], &aux) || aux < INT16_MIN || aux > INT16_MAX) return false;
    pho.pitch = static_cast<int16_t>(pitch);
    pho.aux = static_cast<int16_t>(aux);
    for (int i = 4, k = 0; i < w.n; i += 3, k++) {
      long dur, p, a;
      if (!number(w[i], &dur) || dur < 0 || dur > 255) return false;
      if (!number(w[i + 1], &p) || p < 0 || p > 1000 || labs(p - pitch) > 127) return false;
      if (!number(w[i + 2], &a) || labs(a - aux) > 32767) return false;
      const long step = p - pitch, aux_step = a - aux;
      pitch = p;
      aux = a;
      if (k < MAX_SEGMENT) {
        pho.seg[k] = {static_cast<uint8_t>(dur), static_cast<int8_t>(step),
                      static_cast<int16_t>(aux_step)};
        pho.n = static_cast<int16_t>(k + 1);
      } else {
        // Later triples are summed into the last segment, saturated to its fields.
        SycPhoSegment& s = pho.seg[MAX_SEGMENT - 1];
        long d = s.dur + dur, st = s.step + step, as = s.aux_step + aux_step;
        s.dur = static_cast<uint8_t>(d > 255 ? 255 : d);
        s.step = static_cast<int8_t>(st > INT8_MAX ? INT8_MAX : st < INT8_MIN ? INT8_MIN : st);
        s.aux_step = static_cast<int16_t>(as > INT16_MAX ? INT16_MAX : as < INT16_MIN ? INT16_MIN : as);
      }
    }
  }
  b->bytes(&pho, pho_length(pho.n));
  return true;
}

// The message of a line that names a type without a number it needs.
const char* missing_number_message(int t) {
  switch (t) {
    case SYC_PROMPT: return " incorrect item SYC_PROMPT, ";
    case SYC_ALL_ACC_WORD: return " incorrect item SYC_ALL_ACC_WORD , ";
    case SYC_ALL_ACCNT: return "item SYC_ALL_ACCNT incorrect, ";
    case SYC_ALL_GRAPH: return "item SYC_ALL_GRAPH incorrect, ";
    case SYC_ALL_GROUP: return "item SYC_ALL_GROUP incorrect, ";
    case SYC_ALL_CONST: return "item SYC_ALL_CONST incorrect, ";
    default: return "item SYC_ALL_PHRID incorrect, ";
  }
}

// The text of a text item: from after the line's first '{' (from the start of
// a block that continues the line) to the last '}' of the block that ends the
// line; a block cut before the line's end keeps all of it. SYC_TXT gets a
// newline where the line ends.
void text_payload(const PlainInput* in, const char* text, unsigned type, Builder* b) {
  const char* close = in->cut ? nullptr : std::strrchr(text, '}');
  b->bytes(text, static_cast<int>(close ? close - text : std::strlen(text)));
  if (type == SYC_TXT && !in->cut) b->u8('\n');
}

// Reads a line that begins with "SYC_". True with the item built; false when
// the line was refused or dropped (and reported).
bool read_syc_line(SycTask* task, PlainInput* in, SycItem* out) {
  const char* line = in->line;
  char words_text[PLAIN_LINE_MAX + 1];
  std::memcpy(words_text, line, sizeof words_text);
  static const char kSeparators[] = " \t\n,[]#{}";
  const size_t name_len = std::strcspn(line, kSeparators);
  words_text[name_len] = '\0';
  const char* name = words_text;
  const char* rest = line + name_len;
  while (*rest == ' ' || *rest == '\t') rest++;
  const int t = type_code(name);

  Words w;
  w.w[w.n++] = name;
  if (line[name_len] != '\0')
    split(words_text + name_len + 1, t == SYC_PHO ? " \t\n,[]#{}\r\v\f" : kSeparators, &w);
  Builder b(in);
  long v = 0;
  auto inline_item = [&](long value) {
    in->length = 0;
    *out = item_inline(static_cast<uint16_t>(t), static_cast<uint32_t>(value));
    return true;
  };
  auto built = [&](unsigned type) {
    if (!b.ok) {
      refuse(task, "item %s not acceptable, ", name, rest);
      return false;
    }
    *out = payload_item(in, type, b);
    return true;
  };
  auto no = [&](const char* message) {
    refuse(task, message, name, rest);
    return false;
  };

  if (t < 0) return no(" incorrect code SYC (%s), ");
  if (is_text_read(t) || is_text_as_txt(t)) {
    const char* open = std::strchr(line, '{');
    if (!open) return no("text item  -> %s not acceptable, ");
    const unsigned type = is_text_as_txt(t) ? SYC_TXT : t;
    text_payload(in, open + 1, type, &b);
    if (in->cut) {
      in->text_type = static_cast<int>(type);
      in->braced = true;
    }
    return built(type);
  }
  switch (t) {
    case SYC_SGM: {
      int kind = -1;
      long value = 0;
      if (w[1]) {
        for (int k = 0; k < 128 && kind < 0; k++)
          if (sgm_kind_name(k) && std::strcmp(sgm_kind_name(k), w[1]) == 0) kind = k;
        if (kind < 0 && number(w[1], &v) && v >= 0 && v <= 65535) kind = static_cast<int>(v);
      }
      if (kind < 0 || (w[2] && !number16(w[2], &value))) return no("item %s not acceptable, ");
      return inline_item(static_cast<long>(item_subcode_value(kind, static_cast<int>(value))));
    }
    case SYC_ALPHA: {
      static const struct { const char* a; const char* b; int code; } kAlpha[] = {
          {"iso", "ISO", ALPHA_LATIN1}, {"dos", "DOS", ALPHA_PCDOS},
          {"cp1251", "CP1251", ALPHA_CP1251}, {"cp866", "CP866", ALPHA_CP866},
      };
      for (const auto& a : kAlpha)
        if (w[1] && (std::strcmp(w[1], a.a) == 0 || std::strcmp(w[1], a.b) == 0))
          return inline_item(a.code);
      return no("item code alpha-> %s non acceptable, ");
    }
    case SYC_VOX: {
      const char* voice = w[1] ? w[1] : "";
      int index = -1;
      if (std::strlen(voice) <= 62 && syc_voice_lookup.index) index = syc_voice_lookup.index(voice);
      if (index < 0) return no("item param voix -> %s non acceptable, ");
      return inline_item(index);
    }
    case SYC_LNGST: {
      const char* open = std::strchr(line, '{');
      if (!open) return no("item textuel -> %s not acceptable, ");
      read_lngst(task, open + 1, &b);
      return built(t);
    }
    case SYC_PRO: {
      long first, second = 0;
      if (!w[1] || !number16(w[2], &first) || (w[3] && !number16(w[3], &second)))
        return no("item %s not acceptable, ");
      b.i16(first);
      b.i16(second);
      const int len = static_cast<int>(std::strlen(w[1]));
      b.bytes(w[1], len + 1);
      b.n = 4 + len;  // the zero byte ends the text in the buffer only
      return built(t);
    }
    case SYC_PHO:
      if (!read_pho(w, &b)) {
        say(task, MSG_ATTENTION, "%s%s\n", "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\t", rest);
        return false;
      }
      return built(t);
    case SYC_CRY: {
      long first, second;
      if (!number16(w[1], &first) || !number16(w[2], &second)) return no("item %s not acceptable, ");
      b.i16(second);
      b.i16(first);
      return built(t);
    }
    case SYC_SIL:
      if (!number(w[1], &v) || v <= 0) return no("incorrect item SYC_SIL , ");
      return inline_item(v);
    case SYC_SUPSIL:
      if (!number(w[1], &v) || v < 0) return no("incorrect item SYC_SUPSIL , ");
      return inline_item(v);
    case SYC_PARAM: {
      int sub = -1;
      for (int s : {MOD_PITCH, MOD_DUREE, MOD_VOLUM})
        if (w[1] && std::strcmp(w[1], param_name(s)) == 0) sub = s;
      if (sub < 0 || !number16(w[2], &v)) return no("item %s not acceptable, ");
      return inline_item(static_cast<long>(item_subcode_value(sub, static_cast<int>(v))));
    }
    case SYC_PROMPT: case SYC_ALL_ACC_WORD: case SYC_ALL_ACCNT: case SYC_ALL_GRAPH:
    case SYC_ALL_GROUP: case SYC_ALL_CONST: case SYC_ALL_PHRID:
      if (!number(w[1], &v)) return no(missing_number_message(t));
      return inline_item(v);
    case SYC_FLUSH:
      if (w[1] && (!number(w[1], &v) || v < 0)) return no("incorrect item SYC_FLUSH , ");
      return inline_item(v);
    case SYC_PAROLA: {
      const char* open = std::strchr(line, '{');
      if (!open) return no("item SYC_PAROLA -> %s not acceptable, ");
      const int len = static_cast<int>(std::strcspn(open + 1, ":()}"));
      b.u8(200);
      b.u8(23);
      b.i16(len + 1);
      b.i16(0);
      b.bytes(open + 1, len);
      b.u8(0);
      return built(t);
    }
    case SYC_DEF_SPELL: {
      if ((w.n - 1) % 2 != 0) return no("item %s not acceptable, ");
      for (int i = 1; i < w.n; i += 2) {
        if (std::strlen(w[i]) != 1 || !number(w[i + 1], &v) || v < 0 || v > 255)
          return no("item %s not acceptable, ");
        b.u8(w[i][0]);
        b.u8(static_cast<int>(v));
      }
      return built(t);
    }
    case SYC_SWITCH:
      return no("ignored item SYC_SWITCH , ");
    case SYC_LANG: case SYC_DIACR: case SYC_C_SEX: case SYC_C_PRO: case SYC_C_PHO:
    case SYC_C_SIG: case SYC_NOTIF: case SYC_C_SIG_FILE: case SYC_CMDINIT:
    case SYC_BRA_HLP: case SYC_GER_HLP: case SYC_SPA_HLP: case SYC_FRA_HLP:
    case SYC_ITA_HLP: case SYC_RUS_HLP: case SYC_POL_HLP:
      return no("item %s ignored, ");
    case SYC_NULL: case SYC_C_UAC: case SYC_UAC: case SYC_UAC_ID: case SYC_UAC_ID2:
    case SYC_UAC_REF: case SYC_UAC_FAC: case SYC_PHO_SYNC:
      return no("item %s non acceptable, ");
    case SYC_SIG: case SYC_NIP: case SYC_NOP: case SYC_FIN:
      return no("item %s not acceptable, ");
    default:
      return no(" incorrect code SYC (%s), ");
  }
}

// Reads one line of at most PLAIN_LINE_MAX characters into in->line. A line
// of exactly that length keeps its newline; a longer one sets in->cut and
// goes on in the next read. Returns the character count, or -1 at the end of
// the file.
int read_line(PlainInput* in, bool* newline) {
  int n = 0, c = 0;
  *newline = false;
  in->cut = false;
  while (n < PLAIN_LINE_MAX && (c = std::getc(in->file)) != EOF) {
    if (c == '\n') {
      *newline = true;
      break;
    }
    in->line[n++] = static_cast<char>(c);
  }
  if (n == PLAIN_LINE_MAX && !*newline) {
    c = std::getc(in->file);
    if (c == '\n')
      *newline = true;
    else if (c != EOF)
      in->cut = std::ungetc(c, in->file) != EOF;
  }
  in->line[n] = '\0';
  return n == 0 && !*newline ? -1 : n;
}

constexpr SycItem kEnd = {SYC_FIN, 0, SYC_END_STREAM};

}  // namespace

void* fopen_nos_in(SycTask* task, const char* name) {
  PlainInput* in = static_cast<PlainInput*>(std::calloc(1, sizeof(PlainInput)));
  if (!in) {
    SycMessage(MSG_PERTE, "-> malloc() error in fopen_nos_in() in :\n");
    SycWhere(task, kSource, __LINE__);
    return nullptr;
  }
  if (!name || !*name) {
    in->file = stdin;
  } else {
    in->file = std::fopen(name, "r");
    in->owned = true;
    if (!in->file) {
      SycMessage(MSG_PERTE, "-> impossible to open input %s in fopen_nos_in() in :\n", name);
      SycWhere(task, kSource, __LINE__);
      std::free(in);
      return nullptr;
    }
  }
  return in;
}

void fclose_nos_in(SycTask*, void* state) {
  PlainInput* in = static_cast<PlainInput*>(state);
  if (!in) return;
  if (in->owned) std::fclose(in->file);
  std::free(in);
}

SycItem fread_nos_item(SycTask* task, void* state) {
  PlainInput* in = static_cast<PlainInput*>(state);
  if (!in) return kEnd;
  in->length = 0;
  in->pos = 0;
  for (;;) {
    if (in->ended) {
      say(task, MSG_TRACE, "Lecture plain sur stream fermé.\n");
      return kEnd;
    }
    bool newline;
    // A block that continues a cut line is more of that line's text, never
    // a line of its own: the blocks of a long line read as the line would.
    const int continued = in->text_type;
    const bool braced = in->braced;
    in->text_type = 0;
    const int n = read_line(in, &newline);
    if (n < 0) {
      const int eof = std::feof(in->file), error = std::ferror(in->file);
      if (!eof || error) {
        const int err = errno;
        say(task, MSG_TRACE, "Erreur de lecture plain%s,\n\tferror= %d, errno= %d,\n\t%s .\n",
            eof ? " (eof detecte)" : "", error, err, std::strerror(err));
      }
      in->ended = true;
      return kEnd;
    }
    if (continued != 0) {
      if (in->cut) in->text_type = continued;
      Builder b(in);
      if (braced) {
        text_payload(in, in->line, static_cast<unsigned>(continued), &b);
      } else {
        b.bytes(in->line, n);
        if (newline) b.u8('\n');
      }
      return payload_item(in, static_cast<unsigned>(continued), b);
    }
    if (std::strncmp(in->line, "SYC_", 4) != 0) {
      if (n == 1 && in->line[0] == '}') continue;
      Builder b(in);
      b.bytes(in->line, n);
      if (newline) b.u8('\n');
      if (in->cut) {
        in->text_type = SYC_TXT;
        in->braced = false;
      }
      return payload_item(in, SYC_TXT, b);
    }
    SycItem item;
    if (read_syc_line(task, in, &item)) return item;
  }
}

int fread_nos_data(SycTask*, void* state, int n, void* buffer) {
  PlainInput* in = static_cast<PlainInput*>(state);
  if (!in || !buffer || n <= 0) return 0;
  const int count = n < in->length - in->pos ? n : in->length - in->pos;
  std::memcpy(buffer, in->payload + in->pos, count);
  in->pos += count;
  return count;
}

void* fopen_nos_out(SycTask* task, const char* name) {
  if (!name || !*name) return stdout;
  FILE* out = std::fopen(name, "w");
  if (!out) {
    const int err = errno;  // kept for the caller's message
    SycMessage(MSG_PERTE, "-> impossible to open output %s in fopen_nos_out() in :\n", name);
    SycWhere(task, kSource, __LINE__);
    errno = err;
  }
  return out;
}

void fclose_nos_out(SycTask* task, void* stream) {
  FILE* out = static_cast<FILE*>(stream);
  if (!out) return;
  // What the stream still holds is written here: a failure loses it.
  const bool failed = out == stdout ? std::fflush(out) != 0 : std::fclose(out) != 0;
  if (failed) {
    const int err = errno;
    SycWhere(task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "-> erreur a la fermeture de la sortie.\n-> %s\n", std::strerror(err));
  }
}

int fwrite_nos_item(SycTask*, void* stream, SycItem item) {
  FILE* out = static_cast<FILE*>(stream);
  if (!out) return -1;
  std::fputs(item_dump(item, 1, 1), out);
  std::fputc('\n', out);
  if (std::fflush(out) != 0 || std::ferror(out)) return -1;
  return item_bytes(item);
}

std::string plain_text_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    size_t stop = end;  // the line's text: before its CR LF or LF
    if (stop > at && text[stop - 1] == '\n') --stop;
    if (stop > at && text[stop - 1] == '\r') --stop;
    if (text.compare(at, 4, "SYC_") == 0)
      out += "SYC_TXT {" + text.substr(at, stop - at) + "}" + text.substr(stop, end - stop);
    else
      out += text.substr(at, end - at);
    at = end;
  }
  return out;
}
