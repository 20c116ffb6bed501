// predoc's text path: the held text gathered from SYC_TXT pieces, the
// cutting of over-long words and sentences, the release of the held text at
// empty lines and sentence ends, and the prosodic entries that put phoneme
// items straight from the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/predoc.h"
#include "kernel/except_data.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"

namespace {
constexpr char kSource[] = "SYC_PPD";
constexpr char kProso[] = "\\proso";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_end_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// c is one of the (non-zero) characters of set.
bool one_of(char c, const char* set) { return c != '\0' && strchr(set, c) != nullptr; }

bool append(Predoc* pd, const char* bytes, int n) {
  if (n <= 0 || pd_text_insert(&pd->held, pd->held.length, bytes, n)) return true;
  SycWhere(pd->base.task, kSource, __LINE__);
  SycMessage(MSG_PERTE, "PREDOC: memoire insuffisante, texte perdu.\n");
  return false;
}

bool held_has(const Predoc* pd, const char* what) {
  return pd->held.length > 0 && strstr(pd->held.text, what) != nullptr;
}

bool begins(const PredocText& t, int at, const char* what) {
  const int n = static_cast<int>(strlen(what));
  return at + n <= t.length && memcmp(t.text + at, what, n) == 0;
}

// Scans and puts the first n characters of the held text and drops them.
void put_held(Predoc* pd, int n) {
  if (n > pd->held.length) n = pd->held.length;
  if (n <= 0) return;
  std::string part(pd->held.text, n);
  pd_text_erase(&pd->held, 0, n);
  predoc_scan(pd, part.data(), n);
}

// Paragraph and chapter marks at the empty lines (or lone CR) of the held
// text: the first empty line after text puts what stands before it and a
// PRG mark, the second a CHP mark.
void empty_line_marks(Predoc* pd) {
  int line = 0;
  for (;;) {
    const PredocText& h = pd->held;
    const char* lf = line < h.length ? static_cast<const char*>(memchr(h.text + line, '\n', h.length - line)) : nullptr;
    if (lf == nullptr) return;
    const int at = static_cast<int>(lf - h.text);
    const int content = at - line;
    const bool empty = content == 0 || (content == 1 && h.text[line] == '\r');
    line = at + 1;
    if (!empty) {
      pd->empty_lines = 0;
      continue;
    }
    // The empty line goes out with the text before it, so that no empty line
    // stays held to be counted again.
    put_held(pd, line);
    line = 0;
    if (pd->empty_lines <= 1) {
      const bool paragraph = pd->empty_lines == 0;
      int16_t* counter = paragraph ? &pd->paragraph : &pd->chapter;
      *counter = *counter >= INT16_MAX || *counter < 0 ? 1 : static_cast<int16_t>(*counter + 1);
      put_item(SYC_SGM, item_subcode_value(paragraph ? SGM_PRG : SGM_CHP, *counter), 0, pd->base.task);
      SycCommit(pd->base.task);
    }
    if (pd->empty_lines < 2) pd->empty_lines++;
  }
}

// A sentence end at i: one of ".;!?" followed by a blank, tab, LF or CR,
// not a full stop after a figure.
bool sentence_end(const char* s, int i, int length) {
  return one_of(s[i], ".;!?") && i + 1 < length && is_end_space(s[i + 1]) &&
         !(s[i] == '.' && i > 0 && is_digit(s[i - 1]));
}

// Puts the held text up to its last sentence end and the line end after it.
void release_sentences(Predoc* pd) {
  const PredocText& h = pd->held;
  for (int i = h.length - 2; i >= 1; --i) {
    if (!sentence_end(h.text, i, h.length)) continue;
    int end = i + 1;
    if (h.text[end] == '\r') {
      ++end;
      if (end < h.length && h.text[end] == '\n') ++end;
    } else if (h.text[end] == '\n') {
      ++end;
    }
    put_held(pd, end);
    return;
  }
}

// Empty-line marks, sentence-end release and the PHR mark of a cutting.
void release_held(Predoc* pd) {
  empty_line_marks(pd);
  release_sentences(pd);
  if (pd->sentence_cut) {
    int number = 0;
    put_mark(pd->base.task, &number);
    pd->sentence_cut = 0;
  }
}

int braces(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '{' ? 1 : c == '}' ? -1 : 0;
  return n;
}

// The last blank of s that stands before a word (not before a number), so
// that a phoneme and its numbers stay in one entry; npos when there is none.
size_t last_word_start(const std::string& s) {
  for (size_t i = s.size(); i-- > 1;) {
    if (s[i] != ' ' && s[i] != '\t') continue;
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (next != '\0' && !is_digit(next) && !one_of(next, "+- \t[,]")) return i;
  }
  return std::string::npos;
}

// Prosodic text that would pass the held text's limit: the held text is put
// up to a cut point (a line feed, else a blank), its brace closed, and the
// entry started again with what follows.
void prosodic_overflow(Predoc* pd, const std::string& piece) {
  PredocText& h = pd->held;
  std::string put(h.text, h.length), rest = piece, kept;
  int a = -1;
  for (int i = std::min<int>(PREDOC_HELD_PROSO - 1 - h.length, static_cast<int>(piece.size()) - 1); i >= 1; --i)
    if (piece[i] == '\n') {
      a = i;
      break;
    }
  if (a > 0) {
    put.append(piece, 0, a);
    rest = piece.substr(a);
  } else {
    size_t cut = put.find_last_of('\n');
    if (cut == std::string::npos || cut == 0) cut = last_word_start(put);
    if (cut == std::string::npos || cut == 0) cut = put.find_last_of(" \t");
    if (cut == std::string::npos || cut == 0) cut = put.size();
    kept = put.substr(cut);
    put.resize(cut);
  }
  const bool open = braces(put) > 0;
  if (open) put += '}';
  pd_text_clear(&h);
  predoc_scan(pd, put.data(), static_cast<int>(put.size()));
  if (open) append(pd, kProso, static_cast<int>(strlen(kProso))) && append(pd, "{", 1);
  append(pd, kept.data(), static_cast<int>(kept.size()));
  append(pd, rest.data(), static_cast<int>(rest.size()));
  pd->prosodic = held_has(pd, kProso);
}

// Tokens of a prosodic entry, with the notification markers they begin with.
struct Tokens {
  Predoc* pd;
  const std::string& s;
  size_t pos = 0;
  bool has_pending = false;
  std::string pending;

  static bool separator(char c) { return one_of(c, " \t\n\r\v\f[,]"); }

  // The next token; at a place where a phoneme or silence word is expected
  // (word) a marker puts SYC_NOTIF with its four bytes, elsewhere it is skipped.
  bool take(bool word, std::string* out) {
    if (has_pending) {
      has_pending = false;
      *out = pending;
      return true;
    }
    for (;;) {
      while (pos < s.size() && separator(s[pos])) ++pos;
      if (pos >= s.size()) return false;
      if (static_cast<unsigned char>(s[pos]) != pd->marker) break;
      if (s.size() - pos - 1 >= 4) {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + 1 + k])) << (8 * k);
        if (word) put_item(SYC_NOTIF, value, 0, pd->base.task);
        pos += 5;
      } else {
        pos += 1;  // a marker without its four bytes is skipped
      }
      if (pos < s.size() && !separator(s[pos])) {
        size_t e = pos;
        while (e < s.size() && !separator(s[e])) ++e;
        *out = s.substr(pos, e - pos);
        pos = e;
        return true;
      }
    }
    size_t e = pos;
    while (e < s.size() && !separator(s[e])) ++e;
    *out = s.substr(pos, e - pos);
    pos = e;
    return true;
  }
  void push_back(const std::string& t) {
    pending = t;
    has_pending = true;
  }
};

// A whole token as a decimal integer within low..high.
bool number(const std::string& t, long low, long high, long* out) {
  if (t.empty()) return false;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i >= t.size() || t.size() - i > 9) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (!is_digit(t[k])) return false;
  long v = strtol(t.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool silence_word(const std::string& t) {
  static const char* const kWords[] = {"sil", "SIL", "Sil", "silence", "SILENCE", "Silence"};
  for (const char* w : kWords)
    if (t == w) return true;
  return false;
}
}  // namespace

void pd_text_clear(PredocText* t) {
  t->length = 0;
  if (t->text != nullptr) t->text[0] = '\0';
}

void pd_text_free(PredocText* t) {
  free(t->text);
  *t = PredocText{};
}

int pd_text_insert(PredocText* t, int at, const char* bytes, int n) {
  if (n <= 0) return 1;
  if (at < 0 || at > t->length) return 0;
  if (t->length + n + 1 > t->size) {
    int size = t->size < 256 ? 256 : t->size;
    while (size < t->length + n + 1) size *= 2;
    char* grown = static_cast<char*>(realloc(t->text, size));
    if (grown == nullptr) return 0;
    t->text = grown;
    t->size = size;
  }
  memmove(t->text + at + n, t->text + at, t->length - at);
  memcpy(t->text + at, bytes, n);
  t->length += n;
  t->text[t->length] = '\0';
  return 1;
}

void pd_text_erase(PredocText* t, int at, int n) {
  if (at < 0 || at >= t->length || n <= 0) return;
  if (n > t->length - at) n = t->length - at;
  memmove(t->text + at, t->text + at + n, t->length - at - n);
  t->length -= n;
  t->text[t->length] = '\0';
}

void predoc_cut_words(Predoc* pd) {
  PredocText& h = pd->held;
  const char m = static_cast<char>(pd->marker);
  int pos = 0;
  while (pos < h.length) {
    const int start = pos;
    const bool marked = h.text[start] == m;
    const bool audio = begins(h, start, "\\audio") || (marked && begins(h, start + 1, "\\audio"));
    const char* ends = audio ? " ,;!?\t\n\r" : " ,.;!?\t\n\r";
    int end = start;
    while (end < h.length && !one_of(h.text[end], ends)) ++end;
    if (audio) {
      pos = end + 1;
      continue;
    }
    int limit = pd->word_limit;
    if (begins(h, start, "\\phone")) limit = 256;
    else if (marked && begins(h, start + 1, "\\phone")) limit = 261;
    else if (marked) limit = pd->word_limit + 5;
    const int length = end - start;
    if (length <= limit) {
      pos = end + 1;
      continue;
    }
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "PREDOC: mot trop long, decoupe du mot.\n");
    int cut = start + limit;
    if (cut >= 4)
      for (int k = cut - 4; k < cut; ++k)
        if (h.text[k] == m) {
          cut = k;
          break;
        }
    if (!pd_text_insert(&h, cut, " ", 1)) return;
    pos = length + 1 > 2 * limit ? 0 : end + 2;
  }
}

void predoc_cut_sentences(Predoc* pd) {
  PredocText& h = pd->held;
  const int limit = pd->sentence_limit;
  int stretch = 0, rounds = 0;
  do {
    ++rounds;
    const char* s = h.text + stretch;
    const int length = h.length - stretch;
    const std::string view(s, length);
    int cut = -1;
    size_t blank_lines = view.find("\n\n");
    if (blank_lines == std::string::npos) blank_lines = view.find("\r\n\r\n");
    if (blank_lines != std::string::npos && static_cast<int>(blank_lines) < limit) {
      cut = static_cast<int>(blank_lines);
    } else {
      for (int j = 0; j < limit && j < length; ++j)
        if (sentence_end(s, j, length)) {
          cut = j;
          break;
        }
      if (cut < 0 && length < limit) cut = length;
    }
    if (cut >= 0) {
      while (cut < length && one_of(s[cut], ".;!?\r\n")) ++cut;
    } else {
      SycWhere(pd->base.task, kSource, __LINE__);
      SycMessage(MSG_ATTENTION, "PREDOC: phrase trop longue, decoupe de la phrase.\n");
      int word_end = -1;
      for (int j = limit; j >= 1; --j) {
        if (j >= length || !is_end_space(s[j])) continue;
        int r = j;
        while (r > 0 && is_end_space(s[r - 1])) --r;
        if (r > 0) word_end = r;  // a run that reaches the stretch start follows no word
        break;
      }
      bool ok;
      if (word_end > 0) {
        ok = pd_text_insert(&h, stretch + word_end, " .", 2);
        cut = word_end + 2;
      } else {
        const int at = limit < length ? limit : length;
        ok = pd_text_insert(&h, stretch + at, " . ", 3);
        cut = at + 3;
      }
      if (!ok) break;
    }
    stretch += cut;
  } while (h.length - stretch >= limit);
  pd->sentence_cut = rounds > 1;
}

void predoc_read_text(Predoc* pd) {
  char buffer[PREDOC_PIECE];
  const int want = pd->remaining < PREDOC_PIECE ? pd->remaining : PREDOC_PIECE;
  const int n = SycRead(pd->base.task, buffer, want);
  if (n <= 0) {
    pd->remaining = 0;
    pd_text_clear(&pd->held);
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_INTERVENTION, "PREDOC: erreur sur SycRead.\n");
    return;
  }
  predoc_sniff(pd, buffer, n);
  std::string piece;
  for (int i = 0; i < n; ++i) {
    const char c = buffer[i];
    if (c == 0) {
      // A zero byte between two words keeps them apart: a run of them is one
      // blank, and one next to a blank or a line end is dropped.
      const char before = i > 0 ? buffer[i - 1] : 'x';
      const char after = i + 1 < n ? buffer[i + 1] : 'x';
      if (!one_of(before, " \t\r\n") && after != 0 && !one_of(after, " \t\r\n")) piece += ' ';
    } else if (!(c == 3 || c == 4 || c == 5)) {
      piece += c;
    }
  }
  if (piece.find(kProso) != std::string::npos || (pd->held.length > 6 && held_has(pd, kProso)))
    pd->prosodic = 1;
  std::string aside;
  if (!pd->prosodic) {
    const int room = pd->held.length < PREDOC_HELD_TEXT ? PREDOC_HELD_TEXT - pd->held.length : 0;
    if (static_cast<int>(piece.size()) > room) {
      aside = piece.substr(room);
      piece.resize(room);
    }
    append(pd, piece.data(), static_cast<int>(piece.size()));
  } else if (pd->held.length + static_cast<int>(piece.size()) <= PREDOC_HELD_PROSO) {
    append(pd, piece.data(), static_cast<int>(piece.size()));
  } else {
    prosodic_overflow(pd, piece);
  }
  pd->remaining -= n;
  // The end of a piece with text ends a run of empty lines; a piece of line
  // ends only (an empty line of a text read line by line) goes on counting,
  // so that its second empty line still gives the chapter mark.
  const bool text = piece.find_first_not_of("\r\n") != std::string::npos;
  if (pd->prosodic) {
    if (text) pd->empty_lines = 0;
    return;
  }
  predoc_cut_words(pd);
  predoc_cut_sentences(pd);
  release_held(pd);
  if (text) pd->empty_lines = 0;
  append(pd, aside.data(), static_cast<int>(aside.size()));
}

void predoc_end_text(Predoc* pd) {
  predoc_sniff(pd, nullptr, 0);
  if (pd->held.length == 0) return;
  if (!pd->prosodic) {
    release_held(pd);
  } else if (braces(std::string(pd->held.text, pd->held.length)) > 0) {
    append(pd, "}", 1);  // closes the entry without dropping any of it
  }
  put_held(pd, pd->held.length);
  pd->prosodic = 0;
}

int predoc_prosodic_entry(Predoc* pd, const char* text, int length) {
  const std::string s(text, length);
  const std::string kept = s.substr(0, 64);
  const int language = predoc_language(pd->base.channel_voice);
  Tokens tokens{pd, s, 0, false, std::string()};
  std::string t;
  auto syntax = [&]() {
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "%s%s...\n", "syntax error on prosodic entry : ", kept.c_str());
    return 0;
  };
  while (tokens.take(true, &t)) {
    if (silence_word(t)) {
      long ms;
      if (!tokens.take(false, &t) || !number(t, 0, 999999999, &ms)) return syntax();
      put_item(SYC_SIL, static_cast<uint32_t>(ms > PREDOC_PAUSE_MAX ? PREDOC_PAUSE_MAX : ms), 0, pd->base.task);
      continue;
    }
    const char* symbol = except_label(language, t.c_str(), static_cast<int>(t.size()));
    if (symbol == nullptr) return syntax();
    SycPhoData pho{};
    pho.phoneme[0] = symbol[0] != '\0' ? symbol[0] : ' ';
    pho.phoneme[1] = symbol[0] != '\0' && symbol[1] != '\0' ? symbol[1] : ' ';
    if (!tokens.take(false, &t)) return 1;  // a phoneme without numbers at the end is dropped
    if (!is_digit(t[0])) {
      pho.pitch = 100;
      put_item(SYC_PHO, reinterpret_cast<uintptr_t>(&pho), pho_length(0), pd->base.task);
      tokens.push_back(t);
      continue;
    }
    long pitch, aux;
    if (!number(t, 0, 1000, &pitch)) return syntax();
    if (!tokens.take(false, &t) || !number(t, -32768, 32767, &aux)) return syntax();
    pho.pitch = static_cast<int16_t>(pitch);
    pho.aux = static_cast<int16_t>(aux);
    bool more = true;
    while (pho.n < MAX_SEGMENT) {
      if (!tokens.take(false, &t)) {
        more = false;
        break;
      }
      if (!is_digit(t[0])) {
        tokens.push_back(t);
        break;
      }
      long dur, end, third;
      if (!number(t, 0, 255, &dur)) return syntax();
      if (!tokens.take(false, &t) || !number(t, 0, 1000, &end) || labs(end - pitch) > 127) return syntax();
      if (!tokens.take(false, &t) || !number(t, -32768, 32767, &third) || labs(third - aux) > 32767)
        return syntax();
      SycPhoSegment& seg = pho.seg[pho.n++];
      seg.dur = static_cast<uint8_t>(dur);
      seg.step = static_cast<int8_t>(end - pitch);
      seg.aux_step = static_cast<int16_t>(third - aux);
      pitch = end;
      aux = third;
    }
    put_item(SYC_PHO, reinterpret_cast<uintptr_t>(&pho), pho_length(pho.n), pd->base.task);
    if (!more) return 1;
  }
  return 1;
}
