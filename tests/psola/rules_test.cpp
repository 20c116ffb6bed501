// Concatenation rule files: the compiled form of the reference file, the
// language's edge cases, the errors of the checker with their place, the
// saved base, mutated files under the sanitizers, and the voices' rus.rgl.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/dicophone.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/appr_voice.h"
#include "psola/rules_compile.h"
#include "psola/rules_dump.h"
#include "psola/rules_lexer.h"
#include "psola/unit_rules.h"
#include "test_support.h"

namespace {

// Checks the rule compiler by walking the records it leaves in the static data base, by comparing
// listings and by running the checker program on bad files. Voice opens the base and loads a
// descriptor and its phone set before compiling rule files against them; small helpers then turn
// stored offsets into records, names and lists. Records live in the base, so pointers to them are
// good only while their Voice exists. The later tests feed in mutated text and verify the built
// rule file of the voices against its allophone list and substitution log.
const std::string kRef = testsup::fixture("psola/data/rgl/ref.rgl");
const std::string kDsc = testsup::fixture("psola/data/rgl/ref.dsc");

// Compiled records refer to each other by offsets in the EXEC data, not by pointers, which lets a
// saved base be mapped again. This gives the typed pointer; list walks stop at offset 0 before
// calling it.
template <class T>
const T* rec(int32_t o) {
  return SycStaticDataRef<const T>(SYC_DATA_EXEC, o);
}
std::string txt(int32_t o) { return SycStaticDataText(SYC_DATA_EXEC, o); }

// A voice's phone set in a static data base, and rule files compiled
// against it the way the unit matcher loads them.
class Voice {
 public:
  // generate / load: base files for "/s" and "/d", null for the heap.
  explicit Voice(const std::string& dsc = kDsc, const char* load = nullptr, const char* generate = nullptr) {
    // Messages go to standard error so that load can capture them for one rule file.
    SycMessageReset();
    SycMessageOpen("stderr");
    // Each later step runs only if the ones before succeeded, and ok_ carries the result, because
    // a constructor cannot use the ASSERT macros.
    ok_ = SycStaticDataOpen(load, generate, 0, 0) == 1;
    SycStad* d = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, dsc.c_str(), nullptr);
    ok_ = ok_ && d && SycLoadStad(dicophone_read, SYC_DATA_INIT, d, nullptr);
    // The phone set is stored under the descriptor's path with ".pho" added, and is read with the
    // descriptor's own entry as its argument, so the descriptor has to be loaded first.
    SycStad* p = ok_ ? SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, (std::string(d->path) + ".pho").c_str(), nullptr)
                     : nullptr;
    ok_ = ok_ && p && SycLoadStad(phonemes_read, SYC_DATA_EXEC, p, d);
    desc_.descriptor = d;
    desc_.phones = p;
    voice_.language = ok_ ? SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, d->data)->language : 0;
    voice_.descriptor = &desc_;
  }
  // Frees the base, and with it the phone set and each compiled root handed out by load or
  // compile.
  ~Voice() {
    SycStaticDataFreeExec();
    SycMessageReset();
  }
  // To be asserted before set or load is used, since both rely on the descriptor and phone set
  // being loaded.
  bool ok() const { return ok_; }
  const SycPhoneSet* set() const { return appr_phone_set(&voice_); }
  ApprVoiceEntry* entry() { return &voice_; }

  // Loads the rule file at path; the root, or null. *err gets standard error.
  const RulesRoot* load(const std::string& path, std::string* err = nullptr) {
    SycStad* r = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, path.c_str(), nullptr);
    if (!r) return nullptr;
    // Set before the load because the loader is given voice_, and appr_rules finds the root
    // through it afterwards. A later load therefore changes the rule file that this voice answers
    // for.
    voice_.rules = r;
    // Capture wraps the load alone, so the text holds this file's messages and none of an earlier
    // one.
    testing::internal::CaptureStderr();
    int ok = SycLoadStad(appr_load_rules, SYC_DATA_EXEC, r, &voice_);
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return ok ? appr_rules(&voice_) : nullptr;
  }
  // Compiles text written to a fresh file.
  const RulesRoot* compile(const std::string& text, std::string* err = nullptr) {
    // A new name for each compilation keeps a test from getting the result of an earlier file.
    std::string path = dir_ + "/r" + std::to_string(++files_) + ".rgl";
    testsup::write_file(path, text);
    return load(path, err);
  }
  // The lister writes to a stdio stream, so its output goes through a temporary file. The file is
  // closed before reading, which flushes it.
  std::string dump(const RulesRoot* root) {
    std::string path = dir_ + "/dump" + std::to_string(++files_);
    FILE* f = std::fopen(path.c_str(), "w");
    rules_dump(f, root, set());
    std::fclose(f);
    return testsup::read_file(path);
  }

 private:
  bool ok_ = false;
  ApprDescriptor desc_;
  // Holds a pointer to desc_ next to it, so a copied or moved Voice would still point into the old
  // object.
  ApprVoiceEntry voice_;
  std::string dir_ = testsup::temp_dir();
  int files_ = 0;
};

// Looks a code up without a rule file's externals; a negative result means the voice has no such
// phone.
int phone(const SycPhoneSet* set, const char* code) { return rules_phone_code(code, set, nullptr); }

// Names in the order of the stored list, which is the order that group numbers count in.
std::vector<std::string> group_names(const RulesRoot* r) {
  std::vector<std::string> names;
  for (int32_t g = r->groups; g; g = rec<RulesGroup>(g)->next) names.push_back(txt(rec<RulesGroup>(g)->name));
  return names;
}
// Copies the member codes of a named group. An unknown name gives an empty list, so a test that
// needs members must also check the size.
std::vector<int32_t> members(const RulesRoot* r, const std::string& name) {
  for (int32_t g = r->groups; g; g = rec<RulesGroup>(g)->next) {
    const RulesGroup* gr = rec<RulesGroup>(g);
    if (txt(gr->name) == name) {
      const int32_t* m = rec<int32_t>(gr->members);
      return std::vector<int32_t>(m, m + gr->count);
    }
  }
  return {};
}
// Counts from 1: rule(list, 1) is the first. A list shorter than k gives null.
const RulesRule* rule(int32_t list, int k) {
  for (; list && k > 1; --k) list = rec<RulesRule>(list)->next;
  return list ? rec<RulesRule>(list) : nullptr;
}

TEST(RulesLexer, TokenKindsAndLines) {
  std::string path = testsup::temp_dir() + "/t.rgl";
  // Blanks decide much here: "a:=b" and "/2" stay single identifiers, whereas "%" and the braces
  // are split off without any. The backslash continues the line for the reader, yet the lines are
  // still counted, so "x" is on 4 and "$1" on 5.
  testsup::write_file(path, "a:=b := /2 || _ 1.5%{\r\n// comment\n\n  x \\\n $1}\tSAUF EOF more\n");
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  RulesLexer lex;
  rules_lexer_start(&lex, f, path.c_str());
  struct Want { const char* text; int kind; int line; };
  // EOF is expected twice because the lexer keeps returning it once the word has been met,
  // whatever follows. The word "more" behind it is reported by rules_text_after_end.
  const Want want[] = {
      {"a:=b", RULES_IDENT, 1}, {":=", RULES_KEYWORD, 1}, {"/2", RULES_IDENT, 1}, {"||", RULES_IDENT, 1},
      {"_", RULES_IDENT, 1},    {"1.5", RULES_NUMBER, 1}, {"%", RULES_OPERATOR, 1}, {"{", RULES_OPERATOR, 1},
      {"x", RULES_IDENT, 4},    {"$1", RULES_IDENT, 5},   {"}", RULES_OPERATOR, 5}, {"SAUF", RULES_KEYWORD, 5},
      {"EOF", RULES_IDENT, 5},  {"EOF", RULES_IDENT, 5},
  };
  for (const Want& w : want) {
    EXPECT_EQ(rules_next_token(&lex), w.kind) << w.text;
    EXPECT_STREQ(lex.text, w.text);
    EXPECT_EQ(lex.token_line, w.line) << w.text;
  }
  EXPECT_TRUE(rules_at_end(&lex));
  EXPECT_EQ(rules_text_after_end(&lex), 1);
  std::fclose(f);
}

TEST(RulesCompile, ReferenceFileCompiledForm) {
  Voice v;
  ASSERT_TRUE(v.ok());
  const SycPhoneSet* set = v.set();
  // A byte copy taken before compiling, so that any write to the shared phone set shows up.
  const SycPhoneSet before = *set;
  std::string err;
  const RulesRoot* r = v.load(kRef, &err);
  ASSERT_NE(r, nullptr) << err;
  // The phone set is never written; the externals are the rules' own.
  EXPECT_EQ(std::memcmp(&before, set, sizeof before), 0);
  const RulesExternals* ext = rules_externals(r);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->dictionary, set->count);
  EXPECT_EQ(ext->count, 4);
  // Externals are numbered on from the dictionary phones, in order of declaration: the first is
  // set->count and the fourth set->count + 3. Without the root they are unknown and give -1.
  EXPECT_EQ(appr_phone_code("A0", set, r), set->count);
  EXPECT_EQ(appr_phone_code("X", set, r), set->count + 3);
  EXPECT_EQ(appr_phone_code("a0", set, r), 1);
  EXPECT_EQ(appr_phone_code("a0x", set, r), -1);
  EXPECT_EQ(appr_phone_code("A0", set, nullptr), -1);
  EXPECT_EQ(appr_rules_have_externals(r), 1);
  SycPhoData pho{};
  // The phoneme field is two characters padded with a blank and has no terminator, hence the copy
  // of exactly two bytes.
  std::memcpy(pho.phoneme, "C ", 2);
  EXPECT_EQ(appr_phone_index(&pho, set, r), set->count + 1);

  // Groups: most recent first, "TOUT" last, members ascending, exclusions
  // applied at the end of the list.
  EXPECT_EQ(group_names(r), (std::vector<std::string>{"EXT", "CONS", "SON", "DUR", "VOY", "TOUT"}));
  // TOUT holds the dictionary phones 0 to count - 1; the four externals are not in it.
  std::vector<int32_t> tout = members(r, "TOUT");
  ASSERT_EQ(int(tout.size()), set->count);
  for (int i = 0; i < set->count; ++i) EXPECT_EQ(tout[size_t(i)], i);
  std::vector<int32_t> dur = members(r, "DUR");
  EXPECT_TRUE(std::is_sorted(dur.begin(), dur.end()));
  EXPECT_EQ(std::count(dur.begin(), dur.end(), phone(set, "a3")), 0);
  EXPECT_EQ(std::count(dur.begin(), dur.end(), phone(set, "i1")), 0);
  EXPECT_EQ(dur.size(), 7u);
  std::vector<int32_t> cons = members(r, "CONS");
  EXPECT_EQ(std::count(cons.begin(), cons.end(), phone(set, "a0")), 0);
  EXPECT_EQ(std::count(cons.begin(), cons.end(), phone(set, "#")), 0);
  EXPECT_EQ(std::count(cons.begin(), cons.end(), phone(set, "p")), 1);

  // Rule 6: ( p $1 + ( a0 $2 || a1 $3 ) ) || b  :=  $3 $2 $1
  const RulesRule* r6 = rule(r->phonemes, 6);
  // The checks descend the tree from the outer alternative. Variables are listed latest first, so
  // $1, $2, $3 read back as 3, 2, 1.
  ASSERT_NE(r6, nullptr);
  const RulesNode* top = rec<RulesNode>(r6->object);
  EXPECT_EQ(top->kind, RULES_ALT);
  EXPECT_EQ(rec<RulesNode>(top->right)->value, phone(set, "b"));
  const RulesNode* seq = rec<RulesNode>(top->left);
  EXPECT_EQ(seq->kind, RULES_SEQ);
  EXPECT_EQ(txt(rec<RulesNode>(seq->left)->variable), "1");
  EXPECT_EQ(rec<RulesNode>(seq->right)->kind, RULES_ALT);
  std::vector<std::string> vars;
  for (int32_t x = r6->variables; x; x = rec<RulesVariable>(x)->next) vars.push_back(txt(rec<RulesVariable>(x)->name));
  EXPECT_EQ(vars, (std::vector<std::string>{"3", "2", "1"}));
  // Rule 4: < VOY > X < CONS + # >: group numbers are list positions.
  const RulesRule* r4 = rule(r->phonemes, 4);
  EXPECT_EQ(rec<RulesNode>(r4->left)->kind, RULES_GROUP);
  // Counting the group list above from 0 gives EXT 0, CONS 1, SON 2, DUR 3 and VOY 4. Adding or
  // reordering groups in the reference file changes this number.
  EXPECT_EQ(rec<RulesNode>(r4->left)->value, 4);
  // The single name that is neither phone nor group matches nothing.
  EXPECT_EQ(rec<RulesNode>(rule(r->phonemes, 11)->object)->value, RULES_NO_MATCH);
  EXPECT_NE(err.find(kRef + " (34): unrecognised token 'qq'"), std::string::npos) << err;
  // Factors of rule 7: [ 120 , _ ] 50% [ +10 , -5 ] ...
  const RulesProsody* p = rec<RulesProsody>(rec<RulesElement>(rule(r->phonemes, 7)->new_object)->prosody);
  EXPECT_EQ(p->duration, 0);
  EXPECT_EQ(rec<RulesFactor>(p->pitch)->op, '=');
  EXPECT_EQ(rec<RulesFactor>(p->aux)->op, '_');
  const RulesProsody* p2 = rec<RulesProsody>(p->next);
  EXPECT_EQ(rec<RulesFactor>(p2->duration)->percent, 1);
  EXPECT_EQ(rec<RulesFactor>(p2->duration)->value, 50.0f);
  EXPECT_EQ(rec<RulesFactor>(p2->aux)->op, '-');
  const RulesProsody* p3 = rec<RulesProsody>(p2->next);  // *2 [ /2 , $1 ]
  EXPECT_EQ(rec<RulesFactor>(p3->duration)->op, '*');
  EXPECT_EQ(rec<RulesFactor>(p3->pitch)->op, '/');
  EXPECT_EQ(rec<RulesFactor>(p3->pitch)->value, 2.0f);
  EXPECT_EQ(rec<RulesFactor>(p3->aux)->op, '=');
  EXPECT_EQ(txt(rec<RulesFactor>(p3->aux)->variable), "1");
  // The listing is the golden one.
  EXPECT_EQ(v.dump(r), testsup::read_file(testsup::fixture("psola/data/rgl/ref.dump")));
}

TEST(RulesCompile, SavedAndMappedBaseDumpsTheSame) {
  std::string base = testsup::temp_dir() + "/rules.dat";
  std::string saved;
  {
    // The third argument asks for a base that can be saved. The block ends this Voice before the
    // next one opens the file, since both use the same global base.
    Voice v(kDsc, nullptr, base.c_str());
    ASSERT_TRUE(v.ok());
    const RulesRoot* r = v.load(kRef);
    ASSERT_NE(r, nullptr);
    saved = v.dump(r);
    ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  }
  // Opens the saved base instead of a heap one. Comparing listings, not bytes, shows that offsets
  // still lead to the same records after mapping.
  Voice v(kDsc, base.c_str(), nullptr);
  ASSERT_TRUE(v.ok());
  const RulesRoot* r = v.load(kRef);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(v.dump(r), saved);
  EXPECT_EQ(saved, testsup::read_file(testsup::fixture("psola/data/rgl/ref.dump")));
}

TEST(RulesCompile, OffsetsOffFourBytesReadAsNoRecord) {
  // A damaged base may hold any offset; one off a 4-byte boundary is no
  // record (read as one it is a misaligned access), whatever lies there.
  Voice v;
  ASSERT_TRUE(v.ok());
  // The const is cast away because the test damages the root in place, in the same way a corrupt
  // file would.
  auto* root = const_cast<RulesRoot*>(v.load(kRef));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(rules_record<RulesRule>(root->unites), nullptr);
  const RulesGroup* group = rules_record<RulesGroup>(root->groups);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(rules_members(group->members, group->count), nullptr);
  for (int32_t skew : {1, 2, 3}) {
    SCOPED_TRACE(skew);
    EXPECT_EQ(rules_record<RulesRule>(root->unites + skew), nullptr);
    EXPECT_EQ(rules_members(group->members + skew, group->count), nullptr);
  }
  // Offset 0 is the list end and must read as no record too. A member list is also refused for a
  // negative count or one far larger than the base can hold.
  EXPECT_EQ(rules_record<RulesRule>(0), nullptr);
  EXPECT_EQ(rules_members(group->members, -1), nullptr);
  EXPECT_EQ(rules_members(group->members, INT32_MAX), nullptr);
  struct Case {
    int32_t* field;
    const char* shown;
  };
  const Case cases[] = {{&root->groups, "group <bad>\n"},
                        {&root->phonemes, "PHONEMES 0\n"},
                        {&root->unites, "UNITES 0\n"},
                        {&root->externals, "externals none\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // A link that is 0 would stay aligned as the end of a list, so 8 takes its place before 2 is
    // added; the result is nonzero and off the boundary. The old value is put back so that each
    // case damages one link.
    const int32_t kept = *c.field;
    *c.field = (kept ? kept : 8) + 2;
    EXPECT_NE(v.dump(root).find(c.shown), std::string::npos);
    *c.field = kept;
  }
  const UnitEntry unit{2, {1, 2}, 1, nullptr};
  std::vector<UnitEntry> out;
  root->unites += 2;
  // With its rule list unreadable, the unit must pass through unchanged, as if there were no
  // UNITES rules.
  EXPECT_EQ(unirule_apply(v.set(), &unit, &out, root, 1), 1);
  root->unites -= 2;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].phones[0], 1);
  EXPECT_EQ(out[0].phones[1], 2);
}

// Each small file isolates one point of the language. The same Voice compiles them in turn, and r
// moves to the newest root, so records must be read before the next compile.
TEST(RulesCompile, EdgeCases) {
  Voice v;
  ASSERT_TRUE(v.ok());
  const SycPhoneSet* set = v.set();
  // An empty file, and one of comments only, compile to empty rule lists.
  for (const char* text : {"", "// nothing\n\n   \n"}) {
    const RulesRoot* r = v.compile(text);
    ASSERT_NE(r, nullptr) << text;
    EXPECT_EQ(r->phonemes, 0);
    EXPECT_EQ(r->unites, 0);
    EXPECT_EQ(appr_rules_have_externals(r), 0);
    EXPECT_EQ(group_names(r), std::vector<std::string>{"TOUT"});
  }
  // a + b || c is a followed by (b or c).
  const RulesRoot* r = v.compile("PHONEMES\na0 + a1 || a3 := _ ;\n");
  ASSERT_NE(r, nullptr);
  // The alternative binds tighter than the sequence: the top node is the sequence and its right
  // side holds the alternative.
  const RulesNode* n = rec<RulesNode>(rec<RulesRule>(r->phonemes)->object);
  EXPECT_EQ(n->kind, RULES_SEQ);
  EXPECT_EQ(rec<RulesNode>(n->left)->value, phone(set, "a0"));
  EXPECT_EQ(rec<RulesNode>(n->right)->kind, RULES_ALT);
  // One pair of parentheses around the whole expression changes nothing.
  r = v.compile("PHONEMES\n((a0 + a1)) := _ ;\n");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rec<RulesNode>(rec<RulesRule>(r->phonemes)->object)->kind, RULES_SEQ);
  // A new phoneme that is no phone would drop the phonemes the rule matches:
  // the file is refused. The rules are in file order; GROUPES, PHONEMES,
  // UNITES in order compile.
  EXPECT_EQ(v.compile("PHONEMES\na0 := abc ;\n"), nullptr);
  EXPECT_EQ(v.compile("PHONEMES\na0 := a1 + zz ;\n"), nullptr);
  r = v.compile("GROUPES V { a0 a1 }\nPHONEMES\nV := a3 ;\np := b\n;\nUNITES\na0 + a1 := a0 + a0 ;\n");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(txt(rec<RulesElement>(rec<RulesRule>(r->phonemes)->new_object)->name), "a3");
  // The last-rule links let a rule be found without walking the list: here the second PHONEMES
  // rule, and below the single UNITES rule, where first and last coincide.
  EXPECT_EQ(rule(r->phonemes, 2), rec<RulesRule>(r->last_phoneme));
  EXPECT_NE(r->unites, 0);
  EXPECT_EQ(r->last_unite, r->unites);
  // "a0:=a1" is one identifier: no ":=" follows the object.
  std::string err;
  EXPECT_EQ(v.compile("PHONEMES\na0:=a1\n", &err), nullptr);
  // ERR11 is the missing ":=" error, which proves the text was taken as one name and not split.
  EXPECT_NE(err.find("ERR11 "), std::string::npos) << err;
  // The word EOF ends the file.
  r = v.compile("PHONEMES\na0 := a1 ; EOF this is ignored\n");
  ASSERT_NE(r, nullptr);
  // Only the rule before the word EOF may be in the list.
  EXPECT_EQ(rec<RulesRule>(r->phonemes)->next, 0);
  // A { TOUT SAUF V, a } leaves a out when a belongs to V.
  r = v.compile("GROUPES\nV { a0 a1 }\nW { TOUT SAUF V, a0 }\n");
  ASSERT_NE(r, nullptr);
  std::vector<int32_t> w = members(r, "W");
  // V already removes a0 and a1. Naming a0 again takes nothing further away, so two phones are
  // missing and not three.
  EXPECT_EQ(int(w.size()), set->count - 2);
  EXPECT_EQ(std::count(w.begin(), w.end(), phone(set, "a0")), 0);
  // Externals declared: the lookup finds them after the dictionary phones.
  r = v.compile("EXTERNE_PHONEMES\nQQQ\n");
  ASSERT_NE(r, nullptr);
  // QQQ is found under its first two characters, the length of a phone code.
  EXPECT_EQ(appr_phone_code("QQ", set, r), set->count);
}

// Runs the checker on a file; its exit status and standard error.
int check(const std::string& rules, const std::string& dsc, std::string* err, const std::string& more = "") {
  // Arguments go to the shell unquoted, so empty ones vanish and produce a call without arguments.
  // Paths must therefore contain no blanks.
  std::string out = testsup::temp_dir() + "/err.txt";
  int rc = std::system((std::string(RULES_CHECK_PATH) + " " + rules + " " + dsc + " " + more + " > /dev/null 2> " +
                        out).c_str());
  *err = testsup::read_file(out);
  // Death by a signal gives -1, which keeps a crash apart from the checker's own exit status 1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(RulesCheck, UsageAndWarning) {
  std::string err;
  EXPECT_EQ(check("", "", &err), 1);
  EXPECT_EQ(err,
            "\nERR1 Syntaxe correcte : TORVELD fichier.reg fichier.dsc  ! \n"
            "usage: rules-check RULES.rgl VOICE.dsc [--dump] [--units NAMES]\n");
  std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/end.rgl", "PHONEMES\na0 := a1 ;\nEOF\nb := p ;\n");
  EXPECT_EQ(check(dir + "/end.rgl", kDsc, &err), 0);
  EXPECT_NE(err.find(dir + "/end.rgl line 3: the word EOF ends the rules"), std::string::npos) << err;
  EXPECT_EQ(check(dir + "/none.rgl", kDsc, &err), 1);
}

// One faulty file with the message and place the checker must print. A line of 0 is for generated
// texts, where the test works the place out itself.
struct BadFile {
  const char* what;
  std::string text;
  const char* message;  // "ERR<n> " or the message's start
  int line;             // physical line of the place; 0: that of the first ":="
};

// n nested parentheses around a0, spread over lines that fit the buffer.
std::string nested(int n) {
  std::string open, close;
  for (int i = 0; i < n; ++i) {
    // A line break after each 50 brackets keeps the lines below the 128-character limit, so that
    // the nesting and not the line length is refused.
    open += i % 50 == 49 ? "(\n" : "(";
    close += i % 50 == 49 ? ")\n" : ")";
  }
  return open + "a0" + close;
}

std::string many_externals(int n) {
  std::string t = "EXTERNE_PHONEMES\n";
  // Ten names to a line, repeating Q0 to Q9. A repeated name still counts as one more phone, so n
  // declarations raise the total by n.
  for (int i = 0; i < n; ++i) t += "Q" + std::to_string(i % 10) + (i % 10 == 9 ? "\n" : " ");
  return t;
}

TEST(RulesCheck, BadFilesNameTheirErrorAndLine) {
  std::string chain = "PHONEMES\na0";
  // 210 additions make 211 operands. The breaks keep each line short, as in nested.
  for (int i = 0; i < 210; ++i) chain += i % 20 == 19 ? " +\n a0" : " + a0";
  chain += " := _ ;\n";
  const std::vector<BadFile> cases = {
      {"byte above 127", "PHONEMES\na0 := \xe9 ;\n", "ERR4 ", 2},
      {"first token no keyword", "// head\na0 := a1 ;\n", "ERR4 ", 2},
      {"GROUPES after PHONEMES", "PHONEMES\na0 := a1 ;\nGROUPES\nV { a0 }\n", "ERR10 ", 3},
      {"group without name", "GROUPES\n{ a0 }\n", "ERR5 ", 2},
      {"group without {", "GROUPES\nV a0 }\n", "ERR6 ", 2},
      {"group without }", "GROUPES\nV { a0 ;\n", "ERR7 ", 2},
      {"group named like a phone", "GROUPES\na0 { a1 }\n", "ERR26 ", 2},
      {"empty group", "GROUPES\nV { a0\n SAUF a0 }\n", "ERR28 ", 3},
      {"SAUF alone", "GROUPES\nV { SAUF }\n", "ERR22 ", 2},
      {"keyword in a member list", "GROUPES\nV { a0 UNITES }\n", "ERR18 ", 2},
      {"unknown member", "GROUPES\nV { a0 zz }\n", "ERR27 ", 2},
      {"no :=", "PHONEMES\na0 ;\n", "ERR11 ", 2},
      {"no new object", "PHONEMES\na0 := ;\n", "ERR12 ", 2},
      {"no >", "PHONEMES\n< a0 a1 := b ;\n", "ERR9 ", 2},
      {"empty context", "PHONEMES\n< > a0 := a1 ;\n", "ERR30 ", 2},
      {"operator where a context may begin", "PHONEMES\n> a0 := a1 ;\n", "ERR8 ", 2},
      {"+ without number", "PHONEMES\na0 := a0 ( [ + , 1 ] ) ;\n", "ERR14 ", 2},
      {"=50", "PHONEMES\na0 := a0 ( [ =50 , 1 ] ) ;\n", "ERR17 ", 2},
      {"no [", "PHONEMES\na0 := a0 ( 50 , 1 ] ) ;\n", "ERR23 ", 2},
      {"no ]", "PHONEMES\na0 := a0 ( [ 50 , 1 ) ;\n", "ERR24 ", 2},
      {"no operator in a bracket", "PHONEMES\na0 := a0 ( [ 50 1 ] ) ;\n", "ERR16 ", 2},
      {"prosody on a variable element", "PHONEMES\na0 $1 := $1 ( [ 1 , 1 ] ) ;\n", "ERR33 ", 2},
      {"repeated variable", "PHONEMES\na0 $1 + a1\n $1 := _ ;\n", "ERR32 ", 3},
      {"variable named like a phone", "PHONEMES\na0 $a1 := _ ;\n", "ERR26 ", 2},
      {"variable in a context", "PHONEMES\n< a0 $1 > a1 := _ ;\n", "ERR30 ", 2},
      {"external not an identifier", "EXTERNE_PHONEMES\nA0 5\n", "ERR5 ", 2},
      {"place on a continued line", "PHONEMES\n// comment\n\na0 \\\n := \\\n ;\n", "ERR12 ", 6},
      {"nesting too deep", "PHONEMES\n" + nested(201) + " := _ ;\n", "ERR10 ", 0},
      {"context nesting too deep", "PHONEMES\n<" + nested(201) + " > a0 := _ ;\n", "ERR30 ", 0},
      {"chain too long", chain, "ERR10 ", 0},
      {"129-character line", "PHONEMES\na0 := a1 ;\n" + std::string(129, 'a') + "\nb := p ;\n",
       "STANDARD: line too long:", 3},
      {"128-character line", "PHONEMES\n" + std::string(128, 'a') + "\n", "STANDARD: line too long:", 2},
      {"128th phone", many_externals(99), "Trop de phonemes : 128 (max MAX_NBPHON=128)", 11},
  };
  std::string dir = testsup::temp_dir();
  for (const BadFile& c : cases) {
    std::string path = dir + "/bad.rgl";
    testsup::write_file(path, c.text);
    std::string err;
    // The status must be 1 exactly; a sanitizer stop or a signal would give something else.
    EXPECT_EQ(check(path, kDsc, &err), 1) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ":\n" << err;
    int line = c.line;
    // The place is where the faulty expression ends. Counting the line breaks before that spot and
    // adding 1 gives its line.
    if (!line) {
      // The object ends at ":="; a context at its ">".
      size_t at = c.text.find(" > a0 :=");
      if (at == std::string::npos) at = c.text.find(":=");
      line = 1 + int(std::count(c.text.begin(), c.text.begin() + long(at), '\n'));
    }
    std::string place = " fichier de regles " + path + " ligne " + std::to_string(line) + "\n";
    EXPECT_NE(err.find(place), std::string::npos) << c.what << ":\n" << err;
  }
  // A phone set of 128 dictionary phones fails at once.
  std::string dsc = testsup::read_file(kDsc);
  // Keeps the reference descriptor up to and including its PHONEMES heading, nine characters with
  // the line break, and then supplies a phone table of its own.
  dsc = dsc.substr(0, dsc.find("PHONEMES\n") + 9);
  for (int i = 0; i < 128; ++i)
    dsc += std::string(1, char('A' + i / 10)) + char('0' + i % 10) + (i ? " CO PS" : " SI SI") + " 60 0.060 0 0\n";
  testsup::write_file(dir + "/big.dsc", dsc);
  // With no rules at all, the failure can only come from the size of the phone set.
  testsup::write_file(dir + "/empty.rgl", "");
  std::string big;
  EXPECT_EQ(check(dir + "/empty.rgl", dir + "/big.dsc", &big), 1);
  EXPECT_NE(big.find("Trop de phonemes : 128 (max MAX_NBPHON=128)"), std::string::npos) << big;
  // 127 phones in all still compile; a 127-character line too.
  testsup::write_file(dir + "/ok.rgl", many_externals(98) + "PHONEMES\n" + std::string(118, ' ') + "a0 := _ ;\n");
  std::string err;
  // The accepted side of both limits: 29 + 98 = 127 phones, and a line of 118 blanks plus nine
  // characters, 127 in all.
  EXPECT_EQ(check(dir + "/ok.rgl", kDsc, &err), 0) << err;
}

// Random edits must end in a root or a refusal, never in a crash. One Voice takes all 400 files,
// so the base also has to survive whatever a refused file leaves behind.
TEST(RulesCompile, MutatedFilesEndCleanly) {
  Voice v;
  ASSERT_TRUE(v.ok());
  const std::string ref = testsup::read_file(kRef);
  const std::string alphabet = "<>()[]{}+;,%*-/$_:= \n\\\t#|aA0.9\x80\xff";
  // The fixed seed makes the edits repeat on a rerun of the same build, so a failing index can be
  // found again.
  std::mt19937 rng(24);
  int compiled = 0;
  for (int i = 0; i < 400; ++i) {
    std::string t = ref;
    int edits = 1 + int(rng() % 6);
    for (int k = 0; k < edits; ++k) {
      // Replaces, deletes, inserts repeated characters or duplicates a piece of the text. The
      // alphabet adds bytes above 127 to the language's own signs.
      size_t at = rng() % t.size();
      switch (rng() % 4) {
        case 0: t[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: t.erase(at, 1 + rng() % 8); break;
        case 2: t.insert(at, std::string(1 + rng() % 3, alphabet[rng() % alphabet.size()])); break;
        default: t.insert(at, t.substr(rng() % t.size(), 1 + rng() % 40)); break;
      }
      // An emptied text would make the next modulo divide by zero.
      if (t.empty()) t = "x";
    }
    if (v.compile(t)) ++compiled;
  }
  // Requiring both outcomes shows that the edits reach the accepting and the refusing path.
  EXPECT_GT(compiled, 0);
  EXPECT_LT(compiled, 400);
}

// The voices' rule file (built by the voices target).
TEST(RusRules, MapsEveryAllophoneAndNamesSubstitutes) {
  const std::string vdir = std::string(SORELDA_BINARY_DIR) + "/voices";
  const std::string rgl = vdir + "/rus.rgl";
  if (!std::ifstream(rgl)) GTEST_SKIP() << "no voices in " << vdir << " (the voices target builds them)";
  std::string text = testsup::read_file(rgl);
  // The reader refuses lines of 128 characters or more, so the generated file must stay below
  // that. A last line without a break is measured too.
  for (size_t s = 0, e; s < text.size(); s = e + 1) {
    e = text.find('\n', s);
    if (e == std::string::npos) e = text.size();
    EXPECT_LT(e - s, 128u);
  }
  std::set<std::string> logged;
  {
    std::ifstream log(vdir + "/ru16.sub");
    // The first two words of a log line name a diphone and the third is skipped, as is the rest. A
    // set keeps each pair once.
    for (std::string a, b, arrow, rest; log >> a >> b >> arrow && std::getline(log, rest);) logged.insert(a + " " + b);
  }
  for (const char* name : {"ru16", "ru08"}) {
    Voice v(vdir + "/" + name + ".dsc");
    ASSERT_TRUE(v.ok()) << name;
    const SycPhoneSet* set = v.set();
    std::string err;
    const RulesRoot* r = v.load(rgl, &err);
    ASSERT_NE(r, nullptr) << err;
    EXPECT_EQ(err.find("unrecognised"), std::string::npos) << err;
    std::ifstream allo(testsup::fixture("../data/ru/src/allophones.txt"));
    int names = 0;
    for (std::string line; std::getline(allo, line);) {
      if (line.empty() || line[0] == '#') continue;
      // The code is the first tab-separated column; a line without a tab is taken whole.
      std::string code = line.substr(0, line.find('\t'));
      ++names;
      // A phone the voice has needs no rule. Each of the others must be turned into one it does
      // have.
      if (phone(set, code.c_str()) >= 0) continue;
      int rules = 0;
      for (int32_t x = r->phonemes; x; x = rec<RulesRule>(x)->next) {
        const RulesRule* ru = rec<RulesRule>(x);
        const RulesNode* o = rec<RulesNode>(ru->object);
        // Counts only rules without context whose object is this single phone. The lookup takes
        // the root because an allophone missing from the voice is known as an external.
        if (ru->left || ru->right || o->kind != RULES_PHONE || o->value != appr_phone_code(code.c_str(), set, r))
          continue;
        ++rules;
        const RulesElement* e = rec<RulesElement>(ru->new_object);
        // The replacement is one single phone, and it must belong to the dictionary, not to the
        // externals.
        EXPECT_EQ(e->next, 0) << code;
        EXPECT_GE(phone(set, txt(e->name).c_str()), 0) << code;
      }
      // None would leave the allophone without a sound, and a second rule for it would be a
      // duplicate.
      EXPECT_EQ(rules, 1) << code;
    }
    // Guards against an empty or unread list, with which the loop would pass without checking
    // anything.
    EXPECT_GT(names, 70);
    int unites = 0;
    for (int32_t x = r->unites; x; x = rec<RulesRule>(x)->next, ++unites) {
      const RulesElement* a = rec<RulesElement>(rec<RulesRule>(x)->new_object);
      // Stored names may carry padding blanks, while the log's words have none. A name of blanks
      // alone becomes empty, because npos + 1 wraps to 0.
      auto trim = [](std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
      std::string pair = trim(txt(a->name)) + " " + trim(txt(rec<RulesElement>(a->next)->name));
      // The pair a rule puts in must not itself be logged as substituted, or the replacement would
      // need replacing.
      EXPECT_EQ(logged.count(pair), 0u) << pair;
    }
    // One UNITES rule for each distinct pair in the log, for both voices, although the log read is
    // that of ru16.
    EXPECT_EQ(unites, int(logged.size()));
  }
}

}  // namespace
