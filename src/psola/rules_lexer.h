// Reading of a concatenation rule file: logical lines (the configuration
// line rules: "//" comments, "\" joins, blanks trimmed) with the physical
// line of every character, and the tokens of the rule language.
#pragma once
#include <cstdio>

#include "psola/rules_records.h"

// Token kinds.
enum : int {
  RULES_TOKEN_ERROR = -1,  // an unknown character or a line too long (reported)
  RULES_KEYWORD = 0,       // PHONEMES UNITES GROUPES EXTERNE_PHONEMES ":=" SAUF
  RULES_IDENT = 1,
  RULES_NUMBER = 2,
  RULES_OPERATOR = 3,      // one of % * + , - ; ( ) < > [ ] { }
};

struct RulesLexer {
  FILE* file = nullptr;
  const char* path = "";          // rule file path, for messages
  char line[RULES_LINE] = {};     // current logical line
  int part_start[RULES_LINE] = {};  // offset in line of each joined physical line
  int part_line[RULES_LINE] = {};   // its physical line number
  int parts = 0;
  int pos = 0;                    // next character of line
  int physical = 0;               // physical lines read
  bool have_line = false;
  bool at_end = false;            // the file (or an "EOF" word) ended the tokens
  bool eof_word = false;          // the end came from an "EOF" word in the file
  bool failed = false;
  char text[RULES_LINE] = {};     // current token
  int kind = RULES_IDENT;
  int token_line = 0;             // physical line of the current token
};

// Starts reading file (path for messages).
void rules_lexer_start(RulesLexer* lex, FILE* file, const char* path);
// Reads the next token into lex->text / lex->kind and returns its kind. At
// the end of the file the token is the identifier "EOF" (an "EOF" word of
// the file ends it the same way). An unknown character is error 4 (written),
// a line longer than the buffer the reader's "line too long" message: both
// return RULES_TOKEN_ERROR and leave the lexer failed.
int rules_next_token(RulesLexer* lex);
// 1 when the current token is the end of the file.
int rules_at_end(const RulesLexer* lex);
// After an "EOF" word: 1 when the file still holds text after it (the rest of
// its line or later lines), else 0.
int rules_text_after_end(RulesLexer* lex);
