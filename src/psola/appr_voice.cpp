// Loading of a voice's concatenation rules and the phone lookups of appr.
#include "psola/appr_voice.h"

#include <cstdio>
#include <cstring>

#include "kernel/message.h"
#include "psola/appr_buffer.h"
#include "psola/axm_tree.h"
#include "psola/phoneme_rules.h"
#include "psola/rules_compile.h"
#include "psola/unit_rules.h"

namespace {

// Marks the file as failed and gives the 0 that the loader returns, so each error path ends in the
// same state.
int load_failed(SycStad* stad) {
  stad->state = SYC_STAD_FAILED;
  return 0;
}

}  // namespace

// The stored data value is turned into a reference only when the file is loaded and
// SycStaticDataHas accepts room for a whole SycPhoneSet; callers must be ready for null.
const SycPhoneSet* appr_phone_set(const ApprVoiceEntry* voice) {
  if (!voice || !voice->descriptor || !voice->descriptor->phones) return nullptr;
  const SycStad* p = voice->descriptor->phones;
  if (p->state != SYC_STAD_LOADED || !SycStaticDataHas(SYC_DATA_EXEC, p->data, sizeof(SycPhoneSet))) return nullptr;
  return SycStaticDataRef<const SycPhoneSet>(SYC_DATA_EXEC, p->data);
}

const RulesRoot* appr_rules(const ApprVoiceEntry* voice) {
  if (!voice || !voice->rules) return nullptr;
  const SycStad* r = voice->rules;
  return r->state == SYC_STAD_LOADED ? rules_record<RulesRoot>(r->data) : nullptr;
}

// The data and the loaded state are recorded only at the very end, so appr_rules does not hand out
// rules that are half built. The phone set must be loaded first, since the groups, the compiler
// and the pairs all work from it.
int appr_load_rules(int segment, SycStad* stad, void* user) {
  auto* voice = static_cast<ApprVoiceEntry*>(user);
  if (!stad) return 0;
  // The compiled rules live in the execution segment with the phone set.
  const SycPhoneSet* set = appr_phone_set(voice);
  if (segment != SYC_DATA_EXEC || !set) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", __FILE__, __LINE__);
    SycMessage(MSG_ATTENTION, "phonemes de la voix absents pour les regles %s\n", stad->path);
    return load_failed(stad);
  }
  FILE* f = std::fopen(stad->path, "r");
  if (!f) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", __FILE__, __LINE__);
    SycMessage(MSG_ATTENTION, "ouverture du fichier de regles %s impossible\n", stad->path);
    return load_failed(stad);
  }
  int32_t root = SycStaticDataCalloc(segment, 1, sizeof(RulesRoot));
  if (!root) {
    std::fclose(f);
    SycMessage(MSG_ATTENTION, " erreur dans le fichier %s ligne %d\n", __FILE__, __LINE__);
    SycMessage(MSG_ATTENTION, " allocation de memoire pour les regles de l'apparieur impossible\n");
    return load_failed(stad);
  }
  RulesRoot* r = SycStaticDataRef<RulesRoot>(segment, root);
  if (!rules_init_groups(r, set)) {
    std::fclose(f);
    SycStaticDataFree(segment, root);
    return load_failed(stad);
  }
  // From here on the root may own further records, so failures go through rules_free, where the
  // step above could free the root alone.
  if (rules_compile(set, f, r, stad->path) != 0) {
    std::fclose(f);
    SycMessage(MSG_INTERVENTION, " le fichier de regles contient des erreurs (%s).\n", APPR_BANNER);
    rules_free(root);
    return load_failed(stad);
  }
  std::fclose(f);
  if (!unirule_make_pairs(set, r)) {
    SycMessage(MSG_ATTENTION, " erreur dans le fichier %s ligne %d\n", __FILE__, __LINE__);
    SycMessage(MSG_ATTENTION, " allocation de memoire pour les regles de l'apparieur impossible\n");
    rules_free(root);
    return load_failed(stad);
  }
  r->language = static_cast<int16_t>(voice->language);
  r->phonetic_code = 0;
  stad->data = root;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

void appr_unload_rules(int segment, SycStad* stad, void*) {
  // The state test keeps a failed or never loaded file from having its data value freed.
  if (segment == SYC_DATA_EXEC && stad && stad->state == SYC_STAD_LOADED) rules_free(stad->data);
}

int appr_rules_reach_units(const ApprVoiceEntry* voice) {
  const SycPhoneSet* set = appr_phone_set(voice);
  const RulesRoot* rules = appr_rules(voice);
  const AxmBlock t = axm_block(voice);
  // Anything missing counts as a pass, because only a complete set of phones, rules and table can
  // show that the rules reach nothing.
  if (!set || !rules || !t.base) return 1;
  const int pause = appr_pause_phone(set);
  const int n = set->count < DICO_PHONES ? set->count : DICO_PHONES;
  bool reached = false;
  try {
    for (int p = 0; p < n && !reached; ++p) {
      if (p == pause) continue;
      // The phone between pauses through both passes of the phoneme rules,
      // then each pair holding a phone other than the pause through the unit
      // rules and the access table, as a phrase goes.
      UnitNode nodes[3];
      std::vector<PhraseEntry> phrase = {{pause, &nodes[0]}, {p, &nodes[1]}, {pause, &nodes[2]}};
      // The result a is the index of the last position, so the count is a + 1. A phrase left at
      // three entries gives a = 2, and the second pass, marked by the negative sign, gets -3. A
      // negative result leaves the pair loop below without a turn.
      int a = phorule_apply(&phrase, rules, set, 3);
      if (a >= 0 && appr_rules_have_externals(rules)) a = phorule_apply(&phrase, rules, set, -(a + 1));
      for (int k = 0; k < a && !reached; ++k) {
        const int x = phrase[size_t(k)].phone, y = phrase[size_t(k + 1)].phone;
        if (x < 0 || y < 0 || (x == pause && y == pause)) continue;
        UnitEntry u;
        u.count = 2;
        u.phones[0] = x;
        u.phones[1] = y;
        std::vector<UnitEntry> out;
        SycUacIdData id{};
        // One pair is enough, but it must pass all three tests: the unit rules accept it, the
        // table lookup returns 1, and the unit found has a part other than -1. The order matters,
        // as out[0] is read only after the rules have succeeded.
        reached = unirule_apply(set, &u, &out, rules, 1) && appr_lookup_unit(t, out[0].phones, 2, &id) == 1 &&
                  id.part != -1;
      }
      for (UnitNode& node : nodes) unit_node_release(&node);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the rules, so the voice is not refused for it.
    return 1;
  }
  if (reached) return 1;
  SycMessage(MSG_FATALE, "Rule file %s refused: under its rules no phone of the voice reaches a unit of %s\n",
             voice->rules->path, voice->descriptor->access->path);
  return 0;
}

int appr_rules_have_externals(const RulesRoot* rules) {
  const RulesExternals* e = rules_externals(rules);
  return e && e->count > 0 ? 1 : 0;
}

int appr_phone_code(const char* text, const SycPhoneSet* set, const RulesRoot* rules) {
  return rules_phone_code(text, set, rules_externals(rules));
}

// Null gives -1, the same answer as a code that matches no phone.
int appr_phone_index(const SycPhoData* pho, const SycPhoneSet* set, const RulesRoot* rules) {
  return pho ? rules_phone_pair(pho->phoneme, set, rules_externals(rules)) : -1;
}
