// The concatenation rule compiler: sections EXTERNE_PHONEMES, GROUPES,
// PHONEMES and UNITES of a rule file become the compiled records of
// psola/rules_records.h.
#include "psola/rules_compile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/rules_lexer.h"

namespace {

// The index is the error number passed to error() and rules_error(), so entries may be appended
// but not reordered: error(26) prints "Identificateur de groupe/variable deja utilise". Entry 0 is
// null because numbers start at 1.
const char* const kErrorTexts[] = {
    nullptr,
    "Syntaxe correcte : TORVELD fichier.reg fichier.dsc ",
    "Pb memoire non liberee",
    "Ouverture fichier regles (.rgl) impossible",
    "Caractere non reconnu",
    "Identificateur de groupe attendu",
    "Accolade ouvrante attendue",
    "Accolade fermante attendue",
    "Delimiteur de contexte '<' attendu",
    "Delimit. contexte '>' attendu ou ',' manquant ds contexte",
    "Identificateur d'objet attendu",
    "Operateur ':=' attendu dans le corps de la regle",
    "Nouvel objet attendu apres signe :=",
    "Parenthese ouvrante (infos prosodiques) attendue",
    "Valeur constante attendue dans les infos prosod.",
    "Parenthese fermante (infos prosodiques) attendue",
    "Virgule attendue",
    "Erreur dans l'expression du facteur de modif. prosod.",
    "SAUF est le seul autorise ici",
    "Separateur '|' ou ',' attendu dans le corps de l'objet",
    "Virgule attendue dans le corps du nouvel objet",
    "Operateur '+' ou '-' ou valeur constante attendue ds la refObjet",
    "Identificateur de groupe attendu apres SAUF",
    "Crochet ouvrant '[' attendu ds les infos pros.",
    "Crochet fermant ']' attendu ds les infos pros.",
    "Ouverture fichier descripteur (.DSC) impossible",
    "Identificateur de groupe/variable deja utilise",
    "Identificateur non defini",
    "Le groupe defini est vide",
    "Phonemes non trouves dans le fichier descripteur",
    "Le contexte est mal defini ou vide",
    "Objet apres genere est trop gros cf. FACTEUR_DILATATION",
    "Identificateur de variable deja utilise pour cette regle.",
    "Modification prosodique impossible avec variable globale.",
    "Le nouvel objet nomme un phoneme inconnu",
};

constexpr int kSeg = SYC_DATA_EXEC;

// Records are linked by offsets in the static data segment, and this turns one into a pointer.
// bracket() and factor() hold such pointers across further allocations, so the code relies on
// records staying where they are.
template <class T>
T* at(int32_t offset) {
  return SycStaticDataRef<T>(kSeg, offset);
}

// One token of an object or a context, kept until the whole list is read.
struct Tok {
  std::string text;
  int kind;
  int line;
};

// A lone "$" does not count as a variable: at least one character must follow it.
bool is_variable(const std::string& t) { return t.size() > 1 && t[0] == '$'; }
bool is_variable(const char* t) { return t[0] == '$' && t[1]; }

// Appends t padded to two characters with a blank.
void append_padded(std::string* out, const char* t) {
  *out += t;
  // Fixed two-character columns keep joined names unambiguous: "a" and "b" give "a b ". Longer
  // names are not cut.
  if (std::strlen(t) < 2) *out += std::string(2 - std::strlen(t), ' ');
}

// Recursive descent compiler with one token of lookahead: lex holds the current token, and a
// parsing method leaves the first token it did not use there. Methods that build a record return
// its offset, with 0 for failure, and the section methods return false. Once failed is set it
// stays set, and callers unwind without further messages; rules_compile then frees what blocks
// lists.
struct Compiler {
  RulesLexer lex;
  const SycPhoneSet* set = nullptr;
  RulesRoot* root = nullptr;
  std::vector<int32_t> blocks;  // everything allocated, freed on failure
  bool failed = false;
  // Variables of the rule being compiled (names, in order of binding).
  std::vector<std::string> rule_vars;
  // Head of the RulesVariable records that mirror rule_vars, newest first. rule() hands the list
  // over to the finished rule.
  int32_t rule_var_list = 0;

  // --- tokens
  int next() {
    // A lexer error only sets the flag here, so callers test failed after next() before they trust
    // the current token.
    int k = rules_next_token(&lex);
    if (k == RULES_TOKEN_ERROR) failed = true;
    return k;
  }
  bool end() const { return rules_at_end(&lex); }
  bool is(const char* text) const { return !end() && std::strcmp(lex.text, text) == 0; }
  bool op(char c) const { return lex.kind == RULES_OPERATOR && lex.text[0] == c; }
  bool ident() const { return lex.kind == RULES_IDENT && !end(); }
  bool keyword(const char* text) const { return lex.kind == RULES_KEYWORD && std::strcmp(lex.text, text) == 0; }

  bool error(int number) {
    // Only the first error is printed, since later ones would mostly follow from it. The constant
    // false lets callers write "return error(n)".
    if (!failed) rules_error(number);
    failed = true;
    return false;
  }

  // --- allocation
  int32_t alloc(int32_t size) {
    // Records must start zeroed: fields such as next, variable and prosody are left untouched when
    // absent, and 0 means "none" in every link.
    int32_t o = SycStaticDataCalloc(kSeg, 1, size);
    if (!o) {
      SycMessage(MSG_ATTENTION, " erreur d'allocation dans le fichier %s ligne %d\n", __FILE__, __LINE__);
      failed = true;
      return 0;
    }
    blocks.push_back(o);
    return o;
  }
  // Each call makes its own copy with the terminator, so no two records share a string and
  // rules_free can release each one separately.
  int32_t text(const char* s) {
    int32_t n = int32_t(std::strlen(s)) + 1;
    int32_t o = alloc(n);
    if (o) std::memcpy(at<char>(o), s, size_t(n));
    return o;
  }

  // --- names
  const RulesExternals* externals() const { return root->externals ? at<RulesExternals>(root->externals) : nullptr; }
  int phone(const char* name) const { return rules_phone_code(name, set, externals()); }
  // Group number (position in the list) of a name, or -1.
  int group(const char* name, int32_t* offset = nullptr) const {
    // The number is the distance from the head of the list, and group_definition() adds at the
    // head. With TOUT alone it is 0; after one more group the new one is 0 and TOUT is 1. All
    // groups must therefore be defined before leaf() stores a number in a rule.
    int n = 0;
    for (int32_t g = root->groups; g; g = at<RulesGroup>(g)->next, ++n) {
      if (std::strcmp(at<char>(at<RulesGroup>(g)->name), name) == 0) {
        if (offset) *offset = g;
        return n;
      }
    }
    return -1;
  }

  // --- sections
  bool externals_section() {
    if (!root->externals) {
      root->externals = alloc(sizeof(RulesExternals));
      if (!root->externals) return false;
      // External phones are numbered after those of the voice: with 40 voice phones the first
      // external is 40, the second 41.
      at<RulesExternals>(root->externals)->dictionary = set->count;
    }
    next();
    for (;;) {
      if (failed) return false;
      if (op(',')) {
        next();
      } else if (ident()) {
        RulesExternals* e = at<RulesExternals>(root->externals);
        // Keeps the total below RULES_MAX_PHONES, as phone numbers index the member arrays in
        // group_definition().
        if (set->count + e->count >= RULES_MAX_PHONES - 1) {
          SycMessage(MSG_ATTENTION, "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", set->count + e->count + 1,
                     RULES_MAX_PHONES);
          failed = true;
          return false;
        }
        // Stored in the two-character, blank-padded form that rules_phone_code() builds for its
        // lookup, so "a" is kept as "a ".
        e->code[e->count][0] = lex.text[0];
        e->code[e->count][1] = lex.text[1] ? lex.text[1] : ' ';
        ++e->count;
        next();
      } else if (end() || keyword("GROUPES") || keyword("PHONEMES") || keyword("UNITES")) {
        // The keyword of the next section stays current, because file() tests it to choose the
        // next step.
        return true;
      } else {
        return error(5);
      }
    }
  }

  // Adds the phone or the members of the group named by the current token.
  bool add_member(bool* to) {
    // A group is expanded to its present members, so the new group keeps no link to the one it
    // names. Marking flags makes repeated names harmless.
    int32_t g = 0;
    if (group(lex.text, &g) >= 0) {
      const RulesGroup* gr = at<RulesGroup>(g);
      const int32_t* m = at<int32_t>(gr->members);
      for (int i = 0; i < gr->count; ++i) to[m[i]] = true;
      return true;
    }
    int p = phone(lex.text);
    if (p < 0) return error(27);
    to[p] = true;
    return true;
  }

  bool group_definition() {
    if (!ident()) return error(5);
    std::string name = lex.text;
    // Leaves and member lists look names up by text alone, so a name may stand for a phone or a
    // group but not both.
    if (phone(name.c_str()) >= 0 || group(name.c_str()) >= 0) return error(26);
    next();
    if (failed) return false;
    if (!op('{')) return error(6);
    // Inclusions and exclusions are gathered apart and combined at the closing brace, so their
    // order does not matter. SAUF covers just the one name after it: {TOUT, SAUF a, b} puts a in
    // the exclusions and b back among the inclusions, which leaves everything but a.
    bool in[RULES_MAX_PHONES] = {}, out[RULES_MAX_PHONES] = {};
    next();
    for (;;) {
      if (failed) return false;
      if (op('}')) break;
      if (op(',')) {
        next();
      } else if (keyword("SAUF")) {
        next();
        if (failed) return false;
        if (!ident()) return error(22);
        if (!add_member(out)) return false;
        next();
      } else if (lex.kind == RULES_KEYWORD) {
        return error(18);
      } else if (ident()) {
        if (!add_member(in)) return false;
        next();
      } else {
        return error(7);
      }
    }
    std::vector<int32_t> members;
    for (int i = 0; i < RULES_MAX_PHONES; ++i)
      if (in[i] && !out[i]) members.push_back(i);
    // Checked after the exclusions, so a group whose members are all excluded is refused just like
    // "{}".
    if (members.empty()) return error(28);
    int32_t g = alloc(sizeof(RulesGroup));
    int32_t n = text(name.c_str());
    int32_t m = alloc(int32_t(members.size() * sizeof(int32_t)));
    if (!g || !n || !m) return false;
    std::memcpy(at<int32_t>(m), members.data(), members.size() * sizeof(int32_t));
    RulesGroup* gr = at<RulesGroup>(g);
    gr->name = n;
    gr->count = int32_t(members.size());
    gr->members = m;
    // Linked only once the record is complete. Adding at the head shifts the number of every older
    // group by one.
    gr->next = root->groups;
    root->groups = g;
    next();
    return !failed;
  }

  bool groups_section() {
    for (;;) {
      if (failed) return false;
      if (keyword("GROUPES")) {
        // The keyword may come again between definitions; it is simply skipped.
        next();
      } else if (end() || keyword("PHONEMES") || keyword("UNITES")) {
        return true;
      } else if (!group_definition()) {
        return false;
      }
    }
  }

  // --- expressions
  // Index of the ")" that closes the "(" at lo, or -1.
  static int closing(const std::vector<Tok>& t, int lo, int hi) {
    // lo must be on a "(". For the tokens ( a + ( b ) ) with lo 0 the depth goes 1, 2, 1, 0 and
    // the result is 6.
    int depth = 0;
    for (int i = lo; i < hi; ++i) {
      if (t[size_t(i)].text == "(") ++depth;
      if (t[size_t(i)].text == ")" && --depth == 0) return i;
    }
    return -1;
  }
  // The lexer delivers "||" and variables as identifiers too, so the kind alone does not tell a
  // name.
  static bool is_name(const Tok& t) {
    return t.kind == RULES_IDENT && t.text != "||" && !is_variable(t.text);
  }

  int32_t leaf(const Tok& t, const std::string& var, bool report) {
    int32_t o = alloc(sizeof(RulesNode));
    if (!o) return 0;
    // The leading "$" is dropped here, in bind() and in the new objects, so the stored names can
    // be compared directly.
    int32_t v = var.empty() ? 0 : text(var.c_str() + 1);
    if (!var.empty() && !v) return 0;
    RulesNode* n = at<RulesNode>(o);
    n->variable = v;
    // Groups are tried before phones. The value is the group's list position for RULES_GROUP and
    // the phone number for RULES_PHONE.
    int g = group(t.text.c_str());
    if (g >= 0) {
      n->kind = RULES_GROUP;
      n->value = g;
      return o;
    }
    n->kind = RULES_PHONE;
    n->value = phone(t.text.c_str());
    if (n->value < 0) {
      // An unknown name does not stop the compilation: the leaf gets RULES_NO_MATCH. The message
      // is given only for objects of PHONEMES rules, the one case where report is set.
      n->value = RULES_NO_MATCH;
      if (report) SycMessage(MSG_ATTENTION, "%s (%d): unrecognised token '%s'\n", lex.path, t.line, t.text.c_str());
    }
    return o;
  }

  // Registers the variable of an object leaf: error 26 when named like a
  // phone or a group, 32 when the rule already binds it.
  bool bind(const std::string& var) {
    std::string name = var.substr(1);
    if (phone(name.c_str()) >= 0 || group(name.c_str()) >= 0) return error(26);
    for (const std::string& v : rule_vars)
      if (v == name) return error(32);
    int32_t o = alloc(sizeof(RulesVariable));
    int32_t n = text(name.c_str());
    if (!o || !n) return false;
    at<RulesVariable>(o)->name = n;
    at<RulesVariable>(o)->next = rule_var_list;
    rule_var_list = o;
    rule_vars.push_back(name);
    return true;
  }

  // Tree of tokens [lo, hi): the first operand, then "+" or "||" and the
  // whole rest. 0 when it does not compile (no message: the caller's error).
  int32_t tree(const std::vector<Tok>& t, int lo, int hi, int depth, bool object, bool report) {
    // Strips parentheses that enclose the whole range. "(a)+(b)" keeps its own, because the first
    // one closes at token 2 and not at the last token, 6. Each stripped pair counts as depth, so
    // nesting cannot get round the limit.
    for (;;) {
      if (depth > RULES_MAX_DEPTH || lo >= hi) return 0;
      if (t[size_t(lo)].text == "(" && closing(t, lo, hi) == hi - 1) {
        ++lo, --hi, ++depth;
        continue;
      }
      break;
    }
    int e;
    std::string var;
    if (t[size_t(lo)].text == "(") {
      e = closing(t, lo, hi);
      if (e < 0) return 0;
      // e is now one past the first operand. It is still below hi, since a pair reaching the last
      // token was stripped above, so reading t[e] stays in range.
      ++e;
    } else if (is_name(t[size_t(lo)])) {
      e = lo + 1;
      if (e < hi && is_variable(t[size_t(e)].text)) {
        // Only the object of a rule may bind variables; in a context the expression fails and
        // context() reports error 30.
        if (!object) return 0;
        var = t[size_t(e)].text;
        ++e;
      }
      if (e == hi) {
        // Bound only when the operand is the whole range. With an operator after it, the recursive
        // call for the left operand comes back here with the shorter range; binding earlier would
        // register the name twice and raise error 32.
        if (!var.empty() && !bind(var)) return 0;
        return leaf(t[size_t(lo)], var, report);
      }
    } else {
      return 0;
    }
    const std::string& o = t[size_t(e)].text;
    if ((o != "+" && o != "||") || e + 1 >= hi) return 0;
    int32_t left = tree(t, lo, e, depth + 1, object, report);
    if (!left) return 0;
    // The rest goes to the right, with no precedence between the operators: "a + b || c" is a + (b
    // || c), and "a || b + c" is a || (b + c). Each further operand adds one level, so long flat
    // lists also meet RULES_MAX_DEPTH.
    int32_t right = tree(t, e + 1, hi, depth + 1, object, report);
    if (!right) return 0;
    int32_t n = alloc(sizeof(RulesNode));
    if (!n) return 0;
    RulesNode* node = at<RulesNode>(n);
    node->left = left;
    node->right = right;
    node->kind = o == "+" ? RULES_SEQ : RULES_ALT;
    return n;
  }

  // "<" expression ">" from the current "<"; the token after ">" is current.
  int32_t context(bool unites) {
    std::vector<Tok> t;
    next();
    for (;;) {
      if (failed) return 0;
      if (op('>')) break;
      if (!(ident() || op('+') || op('(') || op(')'))) {
        error(9);
        return 0;
      }
      if (unites && is_name(Tok{lex.text, lex.kind, 0}) && !t.empty() && is_name(t.back())) {
        // Adjacent names of a UNITES context are one element.
        std::string joined = t.back().text;
        // The first name was stored as read and gets its padding only now: "a" then "b" gives "a b
        // ", and a third name "c" gives "a b c ".
        if (joined.size() < 2) joined += ' ';
        append_padded(&joined, lex.text);
        t.back().text = joined;
      } else {
        t.push_back(Tok{lex.text, lex.kind, lex.token_line});
      }
      next();
    }
    int32_t n = t.empty() ? 0 : tree(t, 0, int(t.size()), 0, false, false);
    if (!n) {
      // tree() mostly fails without a message, so the error is given here, also for an empty "<>".
      if (!failed) error(30);
      return 0;
    }
    next();
    return failed ? 0 : n;
  }

  // --- prosody
  int32_t factor() {
    // One value in the forms "_", "$x", "/n", "n" or operator and number, each with its own op
    // code. A constant may carry a percent sign: "+ 10 %" gives op '+', value 10 and percent 1.
    // The token after the factor is left current.
    int32_t o = alloc(sizeof(RulesFactor));
    if (!o) return 0;
    RulesFactor* f = at<RulesFactor>(o);
    bool number = false;
    if (ident() && std::strcmp(lex.text, "_") == 0) {
      f->op = '_';
    } else if (ident() && is_variable(lex.text)) {
      f->op = '=';  // the bound phoneme's value replaces the constant
      f->variable = text(lex.text + 1);
      // The "/" form arrives as a single identifier, unlike the other operators, so the digits are
      // checked and converted from its second character on.
      if (!f->variable) return 0;
    } else if (ident() && lex.text[0] == '/' && lex.text[1] &&
               std::strspn(lex.text + 1, "0123456789.") == std::strlen(lex.text + 1)) {
      f->op = '/';
      f->value = std::strtof(lex.text + 1, nullptr);
      number = true;
    } else if (lex.kind == RULES_NUMBER) {
      f->op = '=';
      f->value = std::strtof(lex.text, nullptr);
      number = true;
    } else if (lex.kind == RULES_OPERATOR) {
      f->op = std::strchr("+-*", lex.text[0]) ? lex.text[0] : 0;
      next();
      if (failed) return 0;
      if (lex.kind != RULES_NUMBER) {
        error(14);
        return 0;
      }
      f->value = std::strtof(lex.text, nullptr);
      number = true;
    } else {
      error(17);
      return 0;
    }
    next();
    if (number && !failed && op('%')) {
      f->percent = 1;
      next();
    }
    return failed ? 0 : o;
  }

  // "[" pitch operator aux "]" into the record p, from the current "[".
  bool bracket(RulesProsody* p) {
    next();
    if (failed) return false;
    if (!(p->pitch = factor())) return false;
    if (lex.kind != RULES_OPERATOR) return error(16);
    next();
    if (failed) return false;
    if (!(p->aux = factor())) return false;
    if (!op(']')) return error(24);
    next();
    return !failed;
  }

  // Prosody records from the current "(" up to ")" (consumed) or ";".
  int32_t prosody() {
    next();
    if (failed) return 0;
    // The first record has no duration, and each later one has the duration that leads to its
    // bracket: "([100,1] 50 [120,1])" gives two records, the second with duration 50.
    int32_t first = alloc(sizeof(RulesProsody));
    if (!first) return 0;
    if (ident() && is_variable(lex.text)) {
      // "($x)" gives a single record that holds just the variable name, with no factors of its
      // own.
      at<RulesProsody>(first)->variable = text(lex.text + 1);
      if (!at<RulesProsody>(first)->variable) return 0;
      next();
      if (failed) return 0;
      if (op(')')) next();
      else if (!op(';') && !end()) error(23);
      return failed ? 0 : first;
    }
    if (!op('[')) {
      error(23);
      return 0;
    }
    if (!bracket(at<RulesProsody>(first))) return 0;
    int32_t last = first;
    for (;;) {
      if (op(')')) {
        next();
        break;
      }
      // A missing ")" is tolerated before ";". The ";" is not consumed, as it also ends the new
      // object and rule() takes it.
      if (op(';') || end()) break;
      int32_t r = alloc(sizeof(RulesProsody));
      if (!r) return 0;
      if (!(at<RulesProsody>(r)->duration = factor())) return 0;
      if (!op('[')) {
        error(23);
        return 0;
      }
      if (!bracket(at<RulesProsody>(r))) return 0;
      at<RulesProsody>(last)->next = r;
      last = r;
    }
    return failed ? 0 : first;
  }

  // --- new objects
  bool append_element(int32_t* first, int32_t* last, const char* name, bool variable, int32_t prosody_list) {
    int32_t o = alloc(sizeof(RulesElement));
    int32_t n = text(name);
    if (!o || !n) return false;
    RulesElement* e = at<RulesElement>(o);
    // name keeps the "$" of a variable, while the variable field holds the same text without it.
    e->name = n;
    e->prosody = prosody_list;
    if (variable && !(e->variable = text(name + 1))) return false;
    if (*last) at<RulesElement>(*last)->next = o;
    else *first = o;
    *last = o;
    return true;
  }

  int32_t phonemes_new_object() {
    int32_t first = 0, last = 0;
    for (;;) {
      if (failed) return 0;
      if (op(';') || end()) break;
      // "+" is only a separator here and may be left out between phonemes.
      if (op('+')) {
        next();
        continue;
      }
      if (!ident()) {
        error(12);
        return 0;
      }
      // Copied because next() replaces the lexer's text, and the name is still needed after the
      // prosody is read.
      std::string name = lex.text;
      bool var = is_variable(name);
      // A new phoneme is a phone of the voice, an external one, "_" (the
      // phoneme kept) or a variable: any other name would drop the phoneme.
      if (!var && name != "_" && phone(name.c_str()) < 0) {
        SycMessage(MSG_ATTENTION, "%s (%d): '%s' is no phone\n", lex.path, lex.token_line, name.c_str());
        error(34);
        return 0;
      }
      next();
      if (failed) return 0;
      int32_t pros = 0;
      if (op('(')) {
        if (var) {
          error(33);
          return 0;
        }
        if (!(pros = prosody())) return 0;
      }
      if (!append_element(&first, &last, name.c_str(), var, pros)) return 0;
    }
    // An empty right side is an error, so a rule always has at least one new element.
    if (!first) error(12);
    return first;
  }

  int32_t unites_new_object() {
    int32_t first = 0, last = 0;
    for (;;) {
      if (failed) return 0;
      if (op(';') || end()) break;
      if (!ident()) {
        error(12);
        return 0;
      }
      std::string joined;
      int names = 0;
      bool var = false;
      // Names up to the next "+" make one element: "a b + c" gives "a b " and "c ". A variable
      // counts as one only when it stands alone.
      while (ident() && !failed) {
        var = names == 0 && is_variable(lex.text);
        append_padded(&joined, lex.text);
        ++names;
        next();
      }
      if (failed) return 0;
      var = var && names == 1;
      std::string name = var ? joined.substr(0, joined.find_last_not_of(' ') + 1) : joined;
      if (!append_element(&first, &last, name.c_str(), var, 0)) return 0;
      if (op('+')) next();
      else if (!op(';') && !end()) {
        error(12);
        return 0;
      }
    }
    if (!first) error(12);
    return first;
  }

  // --- rules
  bool rule(bool unites) {
    // Variables belong to one rule, so the next rule may bind the same names again.
    rule_vars.clear();
    rule_var_list = 0;
    int32_t r = alloc(sizeof(RulesRule));
    if (!r) return false;
    int32_t left = 0, object = 0, right = 0, news = 0;
    if (op('<')) {
      if (!(left = context(unites))) return false;
    }
    if (!(ident() || op('('))) return error(10);
    std::vector<Tok> t;
    while (!failed && (ident() || op('+') || op('(') || op(')'))) {
      t.push_back(Tok{lex.text, lex.kind, lex.token_line});
      next();
    }
    if (failed) return false;
    // bind() may already have reported error 26 or 32 inside tree(), in which case no second
    // message is wanted.
    if (!(object = tree(t, 0, int(t.size()), 0, true, !unites))) return failed ? false : error(10);
    if (op('<') && !(right = context(unites))) return false;
    // The lexer classes ":=" as a keyword, which is also what ends the loop that collects the
    // object's tokens.
    if (!keyword(":=")) return error(11);
    next();
    if (failed) return false;
    if (!(news = unites ? unites_new_object() : phonemes_new_object())) return false;
    if (op(';')) next();
    RulesRule* rr = at<RulesRule>(r);
    rr->left = left;
    rr->object = object;
    rr->right = right;
    rr->new_object = news;
    rr->variables = rule_var_list;
    int32_t* list = unites ? &root->unites : &root->phonemes;
    int32_t* lastp = unites ? &root->last_unite : &root->last_phoneme;
    // Rules are appended through the last-rule offset, so each list keeps the order of the rule
    // file. The link is made only when the rule is complete.
    if (*lastp) at<RulesRule>(*lastp)->next = r;
    else *list = r;
    *lastp = r;
    return !failed;
  }

  bool rules_section(bool unites) {
    next();
    for (;;) {
      if (failed) return false;
      if (end()) return true;
      if (!unites && keyword("UNITES")) return true;
      // A rule starts with a left context, a parenthesis or a name; any other operator is refused
      // before a record is allocated.
      if (lex.kind == RULES_OPERATOR && !op('<') && !op('(')) return error(8);
      if (!rule(unites)) return false;
    }
  }

  bool file() {
    // Phone numbers index arrays of RULES_MAX_PHONES flags, so a voice with too many phones is
    // turned away before anything is read.
    if (set->count < 0 || set->count >= RULES_MAX_PHONES) {
      SycMessage(MSG_ATTENTION, "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", set->count, RULES_MAX_PHONES);
      failed = true;
      return false;
    }
    next();
    if (failed) return false;
    if (!end() && lex.kind != RULES_KEYWORD) return error(4);
    // Sections are optional but their order is fixed: groups may name external phones, and rules
    // store group numbers that a later group would shift. A section out of order ends in error 4
    // at the latest check below.
    if (keyword("EXTERNE_PHONEMES") && !externals_section()) return false;
    if (keyword("GROUPES") && !groups_section()) return false;
    if (keyword("PHONEMES") && !rules_section(false)) return false;
    if (keyword("UNITES") && !rules_section(true)) return false;
    if (!end()) return error(4);
    return true;
  }
};

}  // namespace

const char* rules_error_text(int number) {
  if (number >= 1 && number < int(sizeof kErrorTexts / sizeof kErrorTexts[0])) return kErrorTexts[number];
  return "non identifiee";
}

void rules_error(int number) { std::fprintf(stderr, "\nERR%d %s ! \n", number, rules_error_text(number)); }

// Creates the group TOUT with the voice's phones 0 to count - 1; externals are not in it. It sets
// the group list outright, so it belongs before rules_compile(), whose groups are then added in
// front. Returns 1, or 0 with the root unchanged.
int rules_init_groups(RulesRoot* root, const SycPhoneSet* set) {
  if (!root || !set) return 0;
  int count = set->count < 0 ? 0 : set->count > DICO_PHONES ? DICO_PHONES : set->count;
  int32_t g = SycStaticDataCalloc(kSeg, 1, sizeof(RulesGroup));
  const char* failure = nullptr;
  int32_t name = 0, members = 0;
  if (!g) failure = " allocation de memoire pour les groupes impossible\n";
  else if (!(name = SycStaticDataMalloc(kSeg, 5))) failure = " allocation de memoire pour les libelles des groupes impossible\n";
  else if (!(members = SycStaticDataCalloc(kSeg, count ? count : 1, sizeof(int32_t))))
    failure = " allocation de memoire pour les phonemes impossible\n";
  // The steps run in order and the last one is members, so on failure only name and g can need
  // freeing.
  if (failure) {
    SycMessage(MSG_ATTENTION, " erreur dans le fichier %s ligne %d\n", __FILE__, __LINE__);
    SycMessage(MSG_ATTENTION, "%s", failure);
    if (name) SycStaticDataFree(kSeg, name);
    if (g) SycStaticDataFree(kSeg, g);
    return 0;
  }
  std::memcpy(at<char>(name), "TOUT", 5);
  int32_t* m = at<int32_t>(members);
  for (int i = 0; i < count; ++i) m[i] = i;
  RulesGroup* gr = at<RulesGroup>(g);
  gr->name = name;
  gr->count = count;
  gr->members = members;
  gr->next = 0;
  root->groups = g;
  return 1;
}

int rules_compile(const SycPhoneSet* set, FILE* file, RulesRoot* root, const char* path) {
  if (!set || !file || !root) return -1;
  Compiler c;
  c.set = set;
  c.root = root;
  rules_lexer_start(&c.lex, file, path);
  // On failure the blocks are freed newest first and this copy puts back the root's offsets, so
  // its fields do not lead to freed records. On success the records stay in the segment until
  // rules_free(). The file is left open for the caller.
  RulesRoot saved = *root;
  if (c.file()) return 0;
  std::fprintf(stderr, " fichier de regles %s ligne %d\n", c.lex.path, c.lex.token_line);
  for (auto it = c.blocks.rbegin(); it != c.blocks.rend(); ++it) SycStaticDataFree(kSeg, *it);
  *root = saved;
  return -1;
}

// Both characters must match, including the padding blank. The voice's phones are searched first
// and win over an external with the same code; external k returns dictionary + k, for example 42
// for k = 2 after 40 voice phones.
int rules_phone_pair(const char code[2], const SycPhoneSet* set, const RulesExternals* externals) {
  if (!code || !set) return -1;
  int count = set->count < 0 ? 0 : set->count > DICO_PHONES ? DICO_PHONES : set->count;
  for (int i = 0; i < count; ++i)
    if (set->code[i][0] == code[0] && set->code[i][1] == code[1]) return i;
  if (externals) {
    int n = externals->count < 0 ? 0 : externals->count > RULES_MAX_PHONES ? RULES_MAX_PHONES : externals->count;
    for (int k = 0; k < n; ++k)
      if (externals->code[k][0] == code[0] && externals->code[k][1] == code[1]) return externals->dictionary + k;
  }
  return -1;
}

int rules_phone_code(const char* text, const SycPhoneSet* set, const RulesExternals* externals) {
  // Only names of one or two characters can be phones. text[2] is read only when text[1] is not
  // the terminator, so a one-character name is not read past its end.
  if (!text || !text[0] || (text[1] && text[2])) return -1;
  char code[2] = {text[0], text[1] ? text[1] : ' '};
  return rules_phone_pair(code, set, externals);
}

const RulesExternals* rules_externals(const RulesRoot* root) {
  return root ? rules_record<RulesExternals>(root->externals) : nullptr;
}

namespace {

void free_text(int32_t o) { SycStaticDataFree(kSeg, o); }

void free_tree(int32_t o, int depth) {
  // tree() builds no node deeper than RULES_MAX_DEPTH, so this wider limit never cuts a compiled
  // tree; it ends the recursion when links are damaged. Both children go before the node that
  // holds their offsets.
  if (!o || depth > 2 * RULES_MAX_DEPTH + 2 || !SycStaticDataHasRecord(kSeg, o, sizeof(RulesNode))) return;
  const RulesNode* n = at<RulesNode>(o);
  free_tree(n->left, depth + 1);
  free_tree(n->right, depth + 1);
  free_text(n->variable);
  SycStaticDataFree(kSeg, o);
}

void free_factor(int32_t o) {
  if (!o || !SycStaticDataHasRecord(kSeg, o, sizeof(RulesFactor))) return;
  free_text(at<RulesFactor>(o)->variable);
  SycStaticDataFree(kSeg, o);
}

void free_rules(int32_t r) {
  while (r && SycStaticDataHasRecord(kSeg, r, sizeof(RulesRule))) {
    // Every loop here copies the record first, because its links are still needed after the record
    // itself has been freed.
    const RulesRule rule = *at<RulesRule>(r);
    free_tree(rule.left, 0);
    free_tree(rule.object, 0);
    free_tree(rule.right, 0);
    for (int32_t e = rule.new_object; e && SycStaticDataHasRecord(kSeg, e, sizeof(RulesElement));) {
      const RulesElement el = *at<RulesElement>(e);
      for (int32_t p = el.prosody; p && SycStaticDataHasRecord(kSeg, p, sizeof(RulesProsody));) {
        const RulesProsody pr = *at<RulesProsody>(p);
        free_factor(pr.duration);
        free_factor(pr.pitch);
        free_factor(pr.aux);
        free_text(pr.variable);
        SycStaticDataFree(kSeg, p);
        p = pr.next;
      }
      free_text(el.name);
      free_text(el.variable);
      SycStaticDataFree(kSeg, e);
      e = el.next;
    }
    for (int32_t v = rule.variables; v && SycStaticDataHasRecord(kSeg, v, sizeof(RulesVariable));) {
      const RulesVariable var = *at<RulesVariable>(v);
      free_text(var.name);
      SycStaticDataFree(kSeg, v);
      v = var.next;
    }
    SycStaticDataFree(kSeg, r);
    r = rule.next;
  }
}

}  // namespace

// Takes the offset of the root, not a pointer, and frees the root as well, so the offset must not
// be used afterwards. The root is copied first and released last; an offset without a valid record
// is ignored.
void rules_free(int32_t root) {
  if (!root || !SycStaticDataHasRecord(kSeg, root, sizeof(RulesRoot))) return;
  const RulesRoot r = *at<RulesRoot>(root);
  for (int32_t g = r.groups; g && SycStaticDataHasRecord(kSeg, g, sizeof(RulesGroup));) {
    const RulesGroup gr = *at<RulesGroup>(g);
    free_text(gr.name);
    SycStaticDataFree(kSeg, gr.members);
    SycStaticDataFree(kSeg, g);
    g = gr.next;
  }
  free_rules(r.phonemes);
  free_rules(r.unites);
  SycStaticDataFree(kSeg, r.externals);
  SycStaticDataFree(kSeg, r.unit_pairs);
  SycStaticDataFree(kSeg, root);
}
