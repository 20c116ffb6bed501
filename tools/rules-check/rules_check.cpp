// rules-check: compiles a concatenation rule file against the phone set of
// a voice descriptor, as the unit matcher loads it, and optionally lists
// the compiled rules.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/dicophone.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/appr_voice.h"
#include "psola/rules_compile.h"
#include "psola/rules_dump.h"
#include "psola/rules_lexer.h"
#include "psola/axm_tree.h"
#include "units_check.h"

namespace {

// Gives 1, the same status as a failed check, so a caller cannot tell the two apart by status.
int usage() {
  rules_error(1);
  std::fprintf(stderr, "usage: rules-check RULES.rgl VOICE.dsc [--dump] [--units NAMES]\n");
  return 1;
}

// Warns when an "EOF" word ends the rules before the end of the file.
void warn_text_after_end(const char* path) {
  // Opens the file a second time, apart from the compiler's own reading. If that fails, the
  // warning is skipped and the result of the check does not change.
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  RulesLexer lex;
  rules_lexer_start(&lex, f, path);
  while (rules_next_token(&lex) != RULES_TOKEN_ERROR && !rules_at_end(&lex)) {
  }
  // Saved before the next call, which is handed the lexer and may move it on.
  int line = lex.token_line;
  if (rules_at_end(&lex) && rules_text_after_end(&lex))
    std::fprintf(stderr, "rules-check: %s line %d: the word EOF ends the rules; the text after it is ignored\n",
                 path, line);
  std::fclose(f);
}

// Loads in order of need: the descriptor, its phones, then the rules, and the access table only
// when unit names are given. The first failure ends the check with 1.
int check(const char* rules, const char* dsc, bool dump, const char* names) {
  SycStad* d = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, dsc, nullptr);
  if (!d || !SycLoadStad(dicophone_read, SYC_DATA_INIT, d, nullptr)) {
    rules_error(25);
    std::fprintf(stderr, "rules-check: cannot read the descriptor %s\n", dsc);
    return 1;
  }
  std::string pho = std::string(d->path) + ".pho";
  SycStad* p = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, pho.c_str(), nullptr);
  if (!p || !SycLoadStad(phonemes_read, SYC_DATA_EXEC, p, d)) {
    rules_error(29);
    std::fprintf(stderr, "rules-check: cannot read the phones of %s\n", dsc);
    return 1;
  }
  ApprDescriptor desc;
  desc.descriptor = d;
  desc.phones = p;
  ApprVoiceEntry voice;
  voice.language = SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, d->data)->language;
  voice.descriptor = &desc;
  SycStad* r = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, rules, nullptr);
  if (!r) {
    rules_error(3);
    std::fprintf(stderr, "rules-check: cannot open %s\n", rules);
    return 1;
  }
  // The rule loader gets the whole voice as its argument, so the language, descriptor and phones
  // must be filled in by now.
  voice.rules = r;
  if (!SycLoadStad(appr_load_rules, SYC_DATA_EXEC, r, &voice)) return 1;
  // Reached only when the rules compiled, so the warning never accompanies a failed compilation.
  warn_text_after_end(r->path);
  if (dump) rules_dump(stdout, appr_rules(&voice), appr_phone_set(&voice));
  // The access table serves only the unit check; without names the work ends here with success.
  if (!names) return 0;
  if (!axm_load_table(&voice, nullptr)) {
    std::fprintf(stderr, "rules-check: cannot build the access table of %s\n", dsc);
    return 1;
  }
  return units_check(stdout, &voice, names) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* files[2] = {nullptr, nullptr};
  int n = 0;
  bool dump = false;
  const char* names = nullptr;
  for (int i = 1; i < argc; ++i) {
    // Options and files may come in any order. A third file, an unknown option or a final --units
    // without its value falls through to the usage text.
    if (std::strcmp(argv[i], "--dump") == 0) dump = true;
    else if (std::strcmp(argv[i], "--units") == 0 && i + 1 < argc) names = argv[++i];
    else if (n < 2 && argv[i][0] != '-') files[n++] = argv[i];
    else return usage();
  }
  if (n != 2) return usage();
  SycMessageOpen("stderr");
  if (!SycStaticDataOpen(nullptr, nullptr, 0, 0)) return 1;
  int rc = check(files[0], files[1], dump, names);
  std::fflush(stdout);
  SycStaticDataFreeExec();
  SycMessageClose();
  return rc;
}
