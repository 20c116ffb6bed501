// Logical lines and tokens of a concatenation rule file.
#include "psola/rules_lexer.h"

#include <cstring>

#include "kernel/message.h"
#include "kernel/standard.h"
#include "psola/rules_compile.h"

namespace {

// Splits a rule file into tokens in two stages. read_line gathers physical lines into one logical
// line and records where each part starts, so that line_of can turn an offset back into a file
// line. rules_next_token scans that buffer and asks for another line once it is used up.
// rules_lexer_start must come first, since the position, end and failure state all live in the
// RulesLexer. Both the end of the tokens and a failure are lasting: later calls give the same
// answer.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The test of c comes first because strchr also finds the terminating zero; without it a scan
// would run past the end of the line. ':' and '=' belong to words, so "a:=b" without blanks is a
// single identifier.
bool is_ident_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c && std::strchr("#$&'/:=^_~@|", c));
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ident_char(int c) { return is_ident_start(c) || is_digit(c) || c == '.'; }
bool is_operator(int c) { return c && std::strchr("%*+,-;()<>[]{}", c); }

// Next useful logical line into lex->line: 1, 0 at the end, -1 when a
// physical line does not fit (reported).
int read_line(RulesLexer* lex) {
  char* buf = lex->line;
  int pos = 0;
  lex->parts = 0;
  buf[0] = '\0';
  for (;;) {
    int len = 0;
    ConfigLineRead r = config_read_physical(buf + pos, RULES_LINE - pos, lex->file, &len);
    if (r != CONFIG_END) {
      // Counted before the outcome is examined, so skipped comments still advance the line number.
      // The part entry stays provisional until parts is incremented; a skipped line's entry is
      // overwritten by the next.
      ++lex->physical;
      lex->part_start[lex->parts] = pos;
      lex->part_line[lex->parts] = lex->physical;
    }
    if (r == CONFIG_LONG_COMMENT) continue;
    if (r == CONFIG_TOO_LONG) {
      lex->token_line = lex->physical;
      SycMessage(MSG_ATTENTION, "STANDARD: line too long:\n%s...\n", buf);
      return -1;
    }
    // A read error also arrives as CONFIG_END, so ferror is needed to keep a cut-off file from
    // passing as complete.
    if (r == CONFIG_END && std::ferror(lex->file)) {
      lex->token_line = lex->physical;
      SycMessage(MSG_ATTENTION, "fgetuns() :ferror %d de fgets:fgetuns->[%s]\r\n", std::ferror(lex->file), buf);
      return -1;
    }
    if (r == CONFIG_END) {
      // A nonzero pos means a joined line was still waiting for its continuation; what was
      // gathered is used as the last line.
      if (pos == 0) return 0;
      buf[pos] = '\0';
    } else {
      char* p = buf + pos;
      if ((len == 1 && p[0] == '\n') || (len >= 2 && p[0] == '/' && p[1] == '/')) {
        p[0] = '\0';
        continue;  // skipped, even inside a joined line
      }
      // A backslash on a line containing "//" lies inside the comment, so it does not join.
      if (len >= 2 && p[len - 1] == '\n' && p[len - 2] == '\\' && !std::strstr(p, "//")) {
        // Trailing blanks, backslash and newline shrink to one blank, which keeps words on either
        // side apart: "ab \" leaves "ab " and the next part starts 3 characters on.
        int end = len - 2;
        while (end > 0 && is_blank(static_cast<unsigned char>(p[end - 1]))) --end;
        p[end] = ' ';
        ++lex->parts;
        pos += end + 1;
        buf[pos] = '\0';
        continue;
      }
    }
    if (r != CONFIG_END) ++lex->parts;
    if (char* comment = std::strstr(buf, "//")) *comment = '\0';
    // Blanks count as token separators, so the line is kept in place (the
    // offsets of the physical lines stay valid) and only scanned.
    const char* s = buf;
    while (*s && is_blank(static_cast<unsigned char>(*s))) ++s;
    if (*s) return 1;
    if (r == CONFIG_END) return 0;
    pos = 0;
    lex->parts = 0;
    buf[0] = '\0';
  }
}

int line_of(const RulesLexer* lex, int offset) {
  int line = lex->parts ? lex->part_line[0] : lex->physical;
  for (int i = 0; i < lex->parts; ++i)
    if (lex->part_start[i] <= offset) line = lex->part_line[i];
  return line;
}

void set_end(RulesLexer* lex) {
  std::strcpy(lex->text, "EOF");
  lex->kind = RULES_IDENT;
  lex->at_end = true;
}

}  // namespace

void rules_lexer_start(RulesLexer* lex, FILE* file, const char* path) {
  *lex = RulesLexer{};
  lex->file = file;
  lex->path = path ? path : "";
}

int rules_next_token(RulesLexer* lex) {
  if (lex->failed) return RULES_TOKEN_ERROR;
  if (lex->at_end) {
    set_end(lex);
    return lex->kind;
  }
  for (;;) {
    if (!lex->have_line) {
      int r = read_line(lex);
      if (r < 0) {
        lex->failed = true;
        return RULES_TOKEN_ERROR;
      }
      if (r == 0) {
        // Places messages about an unexpected end at the last line read.
        lex->token_line = lex->physical;
        set_end(lex);
        return lex->kind;
      }
      lex->have_line = true;
      lex->pos = 0;
    }
    while (lex->line[lex->pos] && is_blank(static_cast<unsigned char>(lex->line[lex->pos]))) ++lex->pos;
    if (lex->line[lex->pos]) break;
    lex->have_line = false;
  }
  const char* s = lex->line + lex->pos;
  int c = static_cast<unsigned char>(s[0]);
  int n = 0;
  lex->token_line = line_of(lex, lex->pos);
  if (is_ident_start(c)) {
    while (is_ident_char(static_cast<unsigned char>(s[n]))) ++n;
    lex->kind = RULES_IDENT;
  } else if (is_digit(c) || c == '.') {
    while (is_digit(s[n]) || s[n] == '.') ++n;
    // Digits and points are taken in any mix, so "1.2.3" is one number token. A sign is a separate
    // operator token.
    lex->kind = RULES_NUMBER;
  } else if (is_operator(c)) {
    n = 1;
    lex->kind = RULES_OPERATOR;
  } else {
    // Keeps the offending character as the token text, in place of the previous token.
    lex->text[0] = static_cast<char>(c);
    lex->text[1] = '\0';
    lex->failed = true;
    rules_error(4);
    return RULES_TOKEN_ERROR;
  }
  // Fits with its terminator, because text is as large as the zero-terminated line it is copied
  // from.
  std::memcpy(lex->text, s, size_t(n));
  lex->text[n] = '\0';
  lex->pos += n;
  if (lex->kind == RULES_IDENT) {
    // Keywords are compared as whole words after the scan, so "PHONEMES2" stays an identifier.
    static const char* const keywords[] = {"PHONEMES", "UNITES", "GROUPES", "EXTERNE_PHONEMES", ":=", "SAUF"};
    for (const char* k : keywords)
      if (std::strcmp(lex->text, k) == 0) lex->kind = RULES_KEYWORD;
    // Stops tokenising although input may remain; eof_word records that difference for
    // rules_text_after_end.
    if (std::strcmp(lex->text, "EOF") == 0) {
      lex->at_end = true;
      lex->eof_word = true;
    }
  }
  return lex->kind;
}

int rules_at_end(const RulesLexer* lex) {
  return lex->at_end && lex->kind == RULES_IDENT && std::strcmp(lex->text, "EOF") == 0;
}

// Continues from just behind the "EOF" word, first on its own line and then on later ones. It
// moves the reading position, but blank lines and comments do not count as text.
int rules_text_after_end(RulesLexer* lex) {
  if (!lex->eof_word || lex->failed) return 0;
  for (;;) {
    if (lex->have_line) {
      while (lex->line[lex->pos] && is_blank(static_cast<unsigned char>(lex->line[lex->pos]))) ++lex->pos;
      if (lex->line[lex->pos]) return 1;
      lex->have_line = false;
    }
    int r = read_line(lex);
    if (r != 0) return 1;  // a line, or one too long: text either way
    return 0;
  }
}
