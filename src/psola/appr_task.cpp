/*
 * Runs the unit matcher both as a module and as a task. At module start each voice in use gets a
 * descriptor record, shared through a chain by voices that name the same descriptor, and a rule
 * file; its bulk data is loaded then, or at selection for an on-demand voice. A running task goes
 * through step, which takes one item at a time, gathers phonemes into a phrase, and on a pause,
 * voice change, flush or end item closes, processes and puts that phrase before the item itself.
 * When the phrase cannot be put whole, the item waits in held for the next step. Tasks read the
 * shared module state, so appr_init must come before an open and appr_term after the last close.
 */
#include "psola/appr_task.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "kernel/channel_file.h"
#include "kernel/dicophone.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"
#include "kernel/resource.h"
#include "kernel/standard.h"
#include "psola/axm_tree.h"
#include "psola/voice_task.h"

ApprModuleState appr_mod;

SycModule appr_module = {
    appr_init, appr_open, appr_run, appr_close, appr_term, appr_interrupt,
    APPR_BANNER, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {
constexpr char kName[] = "appr";
constexpr char kSource[] = "SYC_APP";

ApprTaskData* data_of(SycTask* task) { return static_cast<ApprTaskData*>(SycPrivate(task)); }

// Text of a fixed-size name field.
std::string name_of(const char* field) { return std::string(field, strnlen(field, DICO_NAME)); }

// Origin of a message put outside a task.
void where_module() { SycWhereId(kName, SYC_SET_SYN, 0, 0, nullptr, 0); }

// Deletes the records only. The static data they point to is released by appr_unload_voice, which
// has to run first because it reads these records.
void free_chain() {
  for (ApprDescriptor* r = appr_mod.chain; r != nullptr;) {
    ApprDescriptor* next = r->next;
    delete r;
    r = next;
  }
  appr_mod.chain = nullptr;
}

// Assigning a fresh state also nulls both arrays and sets the voice count to zero, so in_range
// then refuses every index and a second call finds nothing to delete. The options go back to their
// defaults too, which is why appr_init calls this before it reads them.
void free_module() {
  delete[] appr_mod.voices;
  delete[] appr_mod.loads;
  free_chain();
  appr_mod = ApprModuleState{};
}

bool in_range(int voice) { return voice >= 0 && voice < appr_mod.voice_count && appr_mod.voices != nullptr; }

// These two are handed to voice_select. With init 0 and force 0 they act only on on-demand voices;
// a voice loaded at start answers 1 and keeps its data.
int loader(void*, int voice) { return appr_load_voice(voice, 0); }
void unloader(void*, int voice, int) { appr_unload_voice(voice, 0); }

// Releases the access table, crypto list and rules of a voice once per load.
void unload_rest(int voice) {
  // The count pairs releases with complete loads: after two loads, two calls release the data and
  // a third returns here. The forced unload relies on it to know when to stop.
  ApprVoiceLoad& l = appr_mod.loads[voice];
  if (l.loaded <= 0) return;
  --l.loaded;
  ApprVoiceEntry& e = appr_mod.voices[voice];
  ApprDescriptor* r = e.descriptor;
  if (r->unit_kind == DICO_CRYPTO) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->crypto, nullptr);
  SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->access, &e);
  SycUnloadStad(1, appr_unload_rules, SYC_DATA_EXEC, e.rules, &e);
}
}  // namespace

// ---- descriptors, rules, voices ----

ApprDescriptor* appr_find_descriptor(const char* given, const char* folder) {
  SycStad* stad = nullptr;
  const SycDicophone* dico = voice_task_descriptor(given, folder, kName, &stad);
  if (dico == nullptr) return nullptr;
  // Records are compared by the SycStad pointer and not by the given name, so the names may differ
  // as long as they lead to the same stad.
  for (ApprDescriptor* r = appr_mod.chain; r != nullptr; r = r->next)
    if (r->descriptor == stad) return r;
  auto* r = new (std::nothrow) ApprDescriptor{};
  if (r == nullptr) {
    SycMessage(MSG_PERTE, "Allocation memoire impossible pour le descripteur de dicophone %s, ", stad->path);
    return nullptr;
  }
  r->descriptor = stad;
  // The whole fixed-size field is copied and its last byte forced to zero, so the name can be used
  // as a C string even when the field came without a terminator.
  std::memcpy(r->rules, dico->rules, DICO_NAME);
  r->rules[DICO_NAME - 1] = '\0';
  r->language = dico->language;
  r->unit_kind = dico->unit_kind;
  r->compression = dico->compression ? 1 : 0;
  r->parts = dico->parts;
  r->on_demand = 1;
  const std::string own = voice_task_folder(stad->path);
  // The phone file sits beside the descriptor: a path "a/b" gives "a/b.pho". The crypto list and
  // access table are named inside the descriptor and searched for, with its own folder first.
  const std::string pho = std::string(stad->path) + ".pho";
  r->phones = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, pho.c_str(), own.c_str(), static_cast<const char*>(nullptr));
  if (r->phones == nullptr) {
    SycMessage(MSG_PERTE, "Impossible de localiser les phonemes de %s, ", stad->path);
    delete r;
    return nullptr;
  }
  SycMessage(MSG_TRACE, "\tliste de phonemes\t%s\n", r->phones->path);
  // Only this unit kind has a crypto list. For the others r->crypto stays null, so each load and
  // unload of it must test unit_kind first.
  if (r->unit_kind == DICO_CRYPTO) {
    const std::string cry = name_of(dico->crypto);
    r->crypto = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, cry.c_str(), own.c_str(), "",
                           static_cast<const char*>(nullptr));
    if (r->crypto == nullptr) {
      SycMessage(MSG_PERTE, "Impossible de localiser la liste de crypto-polyphones %s, descripteur %s, ", cry.c_str(),
                 stad->path);
      delete r;
      return nullptr;
    }
    SycMessage(MSG_TRACE, "\tliste crypto-polyph.\t%s\n", r->crypto->path);
  }
  const std::string axm = name_of(dico->access);
  r->access = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, axm.c_str(), own.c_str(), "",
                         static_cast<const char*>(nullptr));
  if (r->access == nullptr) {
    SycMessage(MSG_PERTE, "Impossible de localiser la table d'acces %s, descripteur %s, ", axm.c_str(), stad->path);
    delete r;
    return nullptr;
  }
  SycMessage(MSG_TRACE, "\ttable d'acces\t\t%s\n", r->access->path);
  // The record is linked only once all its files are found. That lets the failure paths above
  // simply delete it, and keeps a half-filled record from being found by a later voice.
  ApprDescriptor** tail = &appr_mod.chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  return r;
}

SycStad* appr_find_rules(const char* name, const char* first) {
  // The folder set under V1 is preferred to the general one. A folder that is absent is passed
  // below as an empty string, because a null pointer ends the argument list and would cut off the
  // folders after it.
  const char* dir = rsrc_get(nullptr, "Syc", "Synthe", "V1", "RglDir", static_cast<const char*>(nullptr));
  if (dir == nullptr) dir = rsrc_get(nullptr, "Syc", "Synthe", "RglDir", static_cast<const char*>(nullptr));
  SycStad* stad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, name, first != nullptr ? first : "", "",
                             dir != nullptr ? dir : "", syc_data_dir(), static_cast<const char*>(nullptr));
  if (stad == nullptr) {
    SycMessage(MSG_PERTE, "Impossible de localiser les regles  de concatenation %s, ", name);
    return nullptr;
  }
  SycMessage(MSG_TRACE, "\tregles de concat.\t%s\n", stad->path);
  return stad;
}

// An on-demand voice comes here with init 1 for its phones and with init 0, at selection, for the
// rest; a voice loaded at start does everything under init. The order is phones, crypto list,
// access table, rules. A failure after the phones releases what this call had loaded since, so the
// loaded count stands for complete loads only.
int appr_load_voice(int voice, int init) {
  if (!in_range(voice)) {
    SycMessage(MSG_INTERVENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  ApprVoiceEntry& e = appr_mod.voices[voice];
  ApprVoiceLoad& l = appr_mod.loads[voice];
  ApprDescriptor* r = e.descriptor;
  if (r == nullptr) return 0;
  if (init) {
    if (!SycLoadStad(phonemes_read, SYC_DATA_EXEC, r->phones, r->descriptor)) {
      where_module();
      SycMessage(MSG_PERTE, "Impossible de lire les phonemes de %s, ", r->phones->path);
      return 0;
    }
    const SycPhoneSet* set = appr_phone_set(&e);
    if (const char* why = set != nullptr ? phones_fault(set) : nullptr) {
      // The reader keeps the count in range: only a saved base brings another.
      char text[DICO_NAME + 64];
      std::snprintf(text, sizeof text, "%s in %s", why, r->phones->path);
      return SycStaticDataRefuse(text);
    }
    bool pause = false;
    for (int i = 0; set != nullptr && i < set->count && i < DICO_PHONES; ++i) pause = pause || set->manner[i] == 9;
    if (set != nullptr && !pause)
      SycMessage(MSG_ATTENTION, "Pas de phoneme de pause dans %s: \"%.2s\" en tient lieu.\n", r->phones->path,
                 set->code[0]);
    // The phones alone stay loaded for an on-demand voice; the rest waits until a task selects it.
    if (l.on_demand) return 1;
  } else if (!l.on_demand) {
    return 1;
  }
  if (r->unit_kind == DICO_CRYPTO) {
    int32_t words[2] = {r->unit_kind, r->compression};
    if (!SycLoadStad(cry_read, SYC_DATA_EXEC, r->crypto, words)) {
      SycMessage(MSG_ATTENTION, "Impossible de lire la liste de crypto-polyphones %s.\n", r->crypto->path);
      return 0;
    }
  }
  if (!SycLoadStad(appr_read_axm, SYC_DATA_EXEC, r->access, &e)) {
    SycMessage(MSG_ATTENTION, "Construction de la table d'acces impossible (axm: %s).\n", r->access->path);
    if (r->unit_kind == DICO_CRYPTO) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->crypto, nullptr);
    return 0;
  }
  // Rules compiled now (not brought by a saved base) are checked once read.
  const bool fresh = e.rules != nullptr && e.rules->state != SYC_STAD_LOADED;
  // The fresh flag has to be taken before this call, because a successful load sets the state to
  // SYC_STAD_LOADED and the two cases could no longer be told apart.
  if (!SycLoadStad(appr_load_rules, SYC_DATA_EXEC, e.rules, &e)) {
    SycMessage(MSG_ATTENTION, "Chargement des regles impossible (%s).\n", e.rules != nullptr ? e.rules->path : "");
    if (r->unit_kind == DICO_CRYPTO) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->crypto, nullptr);
    SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->access, &e);
    return 0;
  }
  // The check needs both the access table and the compiled rules, so it comes after their loads. A
  // refusal releases everything here and leaves the count alone, so unload_rest will not release
  // it again.
  if (fresh && !appr_rules_reach_units(&e)) {
    if (r->unit_kind == DICO_CRYPTO) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->crypto, nullptr);
    SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->access, &e);
    SycUnloadStad(1, appr_unload_rules, SYC_DATA_EXEC, e.rules, &e);
    return 0;
  }
  ++l.loaded;
  return 1;
}

int appr_unload_voice(int voice, int force) {
  if (!in_range(voice)) {
    SycMessage(MSG_ATTENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  ApprVoiceEntry& e = appr_mod.voices[voice];
  if (e.descriptor == nullptr) return 0;
  // The forced release at module end also drops the phone set, which init loads once for each
  // voice, and repeats the rest until the count reaches zero, whatever the on-demand flag says.
  if (force) {
    SycUnloadStad(1, nullptr, SYC_DATA_EXEC, e.descriptor->phones, nullptr);
    while (appr_mod.loads[voice].loaded > 0) unload_rest(voice);
    return 1;
  }
  if (!appr_mod.loads[voice].on_demand) return 1;
  unload_rest(voice);
  return 1;
}

// ---- module ----

int appr_init(const int32_t* voice_flags, int argc, const char* const* argv) {
  // What a run that never reached its module end left: its data went with
  // that run's static data, only the memory is freed here.
  free_module();
  int index = 0;
  // An S option takes the next argument as its folder and steps over it, so the folder is not read
  // as an option itself. With no argument left it is ignored; when given twice, the last one
  // holds.
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if (c == 'H') {
      appr_mod.no_voice = 1;
    } else if (c == 'S' || c == 's') {
      if (index + 1 < argc) appr_mod.folder = argv[++index];
    }
  }
  appr_mod.voice_count = syc_vox.count > 0 ? syc_vox.count : MAX_SYC_VOX;
  // The empty braces zero the entries, so a voice not yet set up has a null descriptor and a zero
  // load count, which the other functions test for.
  appr_mod.voices = new (std::nothrow) ApprVoiceEntry[static_cast<size_t>(appr_mod.voice_count)]{};
  appr_mod.loads = new (std::nothrow) ApprVoiceLoad[static_cast<size_t>(appr_mod.voice_count)]{};
  if (appr_mod.voices == nullptr || appr_mod.loads == nullptr) {
    SycMessage(MSG_INTERVENTION, "Module %s : allocation memoire impossible pour le stockage des voix.\n", kName);
    free_module();
    return 0;
  }
  for (int i = 0; i < appr_mod.voice_count; ++i) {
    const SycVoice* voice = vox_voice(i);
    ApprVoiceEntry& e = appr_mod.voices[i];
    if (voice != nullptr) e.language = voice->language;
    const int flag = voice_flags != nullptr ? voice_flags[i] : 0;
    // A voice switched off keeps its language but no descriptor, and appr_open and appr_check_code
    // then treat it as not handled here.
    if (flag == VOX_FLAG_OFF) continue;
    SycMessage(MSG_TRACE, "Module %s, Acces a la voix #%d (%s):\n", kName, i + 1, vox_get(i));
    ApprDescriptor* r = voice != nullptr ? appr_find_descriptor(voice->descriptor, appr_mod.folder.c_str()) : nullptr;
    SycStad* rules = nullptr;
    if (r != nullptr) {
      // A rule name of "-" stands for the default the descriptor names, looked for first in the
      // descriptor's folder. Another name is looked for first in the voice file's folder.
      if (std::strcmp(voice->rules, "-") == 0) {
        const std::string own = voice_task_folder(r->descriptor->path);
        rules = appr_find_rules(r->rules, own.c_str());
      } else {
        rules = appr_find_rules(voice->rules, vox_folder());
      }
    }
    // The rules are also null when no descriptor was found, so this one test covers both failures
    // and r can be used below.
    if (rules == nullptr) {
      SycMessage(MSG_INTERVENTION, "Acces impossible a la voix #%d (%s), module %s.\n", i + 1, vox_get(i), kName);
      return 0;
    }
    // The flag in the shared descriptor is overwritten by each voice that uses it; load decisions
    // therefore read the copy kept for the voice itself.
    r->on_demand = flag == VOX_FLAG_AFTER ? 1 : 0;
    appr_mod.loads[i].on_demand = r->on_demand;
    // Both pointers must be in the entry before the load, which finds its files through them.
    e.descriptor = r;
    e.rules = rules;
    if (!appr_load_voice(i, 1)) {
      where_module();
      SycMessage(MSG_INTERVENTION,
                 "Chargement du dicophone ou des regles de concatenation impossible pour la voix #%d (%s), module %s.\n",
                 i + 1, vox_get(i), kName);
      return 0;
    }
  }
  return 1;
}

void appr_term() {
  for (int i = 0; i < appr_mod.voice_count && appr_mod.voices != nullptr; ++i)
    if (appr_mod.voices[i].descriptor != nullptr) appr_unload_voice(i, 1);
  free_module();
}

// ---- selection, clearing, codes ----

int appr_select_voice(ApprTaskData* d, int voice) {
  const VoiceSelectOps ops{kName, loader, unloader, d};
  const int result = voice_select(d->task, ops, d->flags, d->standard, voice, &d->voice);
  if (!result) return 0;
  // The cached entry and descriptor stay valid while the voice is unchanged, and no SYC_C_UAC is
  // put then. A current index out of range, such as -1 for no voice, leaves both null.
  if (!d->voice.changed) return 1;
  d->entry = in_range(d->voice.current) ? &appr_mod.voices[d->voice.current] : nullptr;
  d->descriptor = d->entry != nullptr ? d->entry->descriptor : nullptr;
  put_item(SYC_C_UAC, 3, 0, d->task);
  return 1;
}

// The held item is skipped only while pending is set, since otherwise it has already been handled.
// Resetting done to 1 tells step that nothing waits to be processed.
void appr_clear(ApprTaskData* d) {
  for (PhraseBuffer& b : d->buffers)
    if (b.slots != nullptr) phrase_release(d, &b);
  if (d->pending) SycSkip(d->task, &d->held);
  d->pending = 0;
  d->held = SycItem{SYC_NULL, 0, 0};
  d->done = 1;
}

int appr_reset(ApprTaskData* d, int voice) {
  // Clearing comes first, so no item buffered under the old voice is processed with the new
  // voice's rules.
  appr_clear(d);
  return appr_select_voice(d, voice);
}

int appr_check_code(const SycItem& item, int voice) {
  if (!in_range(voice) || appr_mod.voices[voice].descriptor == nullptr) return 0;
  // Items of other types agree with a voice that has a descriptor. Rules compiled by
  // appr_load_rules carry phonetic code 0, so a SYC_C_PHO item matches them only with the value 0.
  if (item.type != SYC_LANG && item.type != SYC_C_PHO) return 1;
  const RulesRoot* rules = appr_rules(&appr_mod.voices[voice]);
  if (rules == nullptr) return 0;
  const int32_t value = static_cast<int32_t>(item_value(item));
  return item.type == SYC_LANG ? value == rules->language : value == rules->phonetic_code;
}

// ---- task ----

int appr_open(SycTask* task, const int32_t* voice_flags, int, const char* const*) {
  auto* d = static_cast<ApprTaskData*>(SycOpen(task, sizeof(ApprTaskData), 0));
  if (d == nullptr) return 0;
  d->task = task;
  d->standard = -1;
  // The loop runs over the full flag table, which may be longer than the voice count; in_range
  // stops the read of a missing entry. If several voices are flagged first, the last becomes
  // standard, and without one the voice file's default is used.
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    d->flags.flags[i] = voice_flags[i] != 0 && in_range(i) && appr_mod.voices[i].descriptor != nullptr;
    if (voice_flags[i] == VOX_FLAG_FIRST) d->standard = i;
  }
  if (d->standard < 0) d->standard = syc_vox.default_index;
  d->voice.current = -1;
  d->done = 1;
  if (!phrase_buffers_open(d, APPR_SLOTS)) {
    SycWhere(task, nullptr, 0);
    SycMessage(MSG_INTERVENTION, "Impossible de parametrer la voix standard #%i. MALLOC IMPOSSIBLE \n", d->standard + 1);
    SycClose(task);
    return 0;
  }
  // With the H option the task opens on voice -1. A failure is undone in reverse order: the
  // buffers are closed before the task that owns them.
  if (!appr_reset(d, appr_mod.no_voice ? -1 : d->standard)) {
    SycWhere(task, nullptr, 0);
    SycMessage(MSG_INTERVENTION, "Impossible de parametrer la voix standard #%i.\n", d->standard + 1);
    phrase_buffers_close(d);
    SycClose(task);
    return 0;
  }
  return 1;
}

void appr_close(SycTask* task) {
  ApprTaskData* d = data_of(task);
  if (d == nullptr) return;
  // The voice is released while its index is still known, and the buffers are cleared while the
  // task is still open, because skipping a held item needs it.
  if (in_range(d->voice.current)) appr_unload_voice(d->voice.current, 0);
  appr_clear(d);
  d->voice.current = -1;
  d->entry = nullptr;
  d->descriptor = nullptr;
  phrase_buffers_close(d);
  SycClose(task);
}

int appr_interrupt(SycTask* task, int code, void* data) {
  voice_task_trace_interrupt(task, code, false);
  return voice_task_interrupt(data_of(task), code, data, appr_clear, appr_reset);
}

namespace {
// False for a phrase already processed but still being put, which keeps end_phrase from closing it
// a second time.
bool holds_items(ApprTaskData* d) { return !phrase_current(d)->empty && !d->done; }

// Ends the buffered phrase before the item: 0 go on with the item, 1 the
// item is pending (the phrase is still being put), -1 the run has ended.
int end_phrase(ApprTaskData* d, SycItem* item) {
  if (!holds_items(d)) return 0;
  // on_phoneme opened the phrase with a pause; this one closes it, so the phrase is processed
  // between two pauses.
  int status = appr_add_pause(d);
  if (status == 0) status = appr_process_phrase(d);
  if (status != 0) {
    SycFin(d->task, status);
    return -1;
  }
  if (appr_put_phrase(d)) return 0;
  // The item outlives this step, so a payload not yet stored with it (a length but no data) is
  // secured by SycKeep. This must come before the copy into held, which has to show the item as
  // kept.
  if (item->length != 0 && item->data == 0) SycKeep(d->task, item);
  d->pending = 1;
  d->held = *item;
  return 1;
}

// A phoneme's payload as the buffer keeps it: 48 bytes, the segment count
// cut to what the item carries, the bytes after the segments zero.
bool own_phoneme(ApprTaskData* d, SycItem* item) {
  const int bytes = item_bytes(*item);
  const SycPhoData* pho = item->data != 0 ? static_cast<const SycPhoData*>(item_ptr(*item)) : nullptr;
  // The count is read only if the 8 bytes before the segments are present. An item of 20 bytes has
  // room for (20 - 8) / 4 = 3 segments, so a count of 5 is cut to 3 and a negative one becomes 0.
  int n = pho != nullptr && bytes >= 8 ? pho->n : 0;
  const int room = bytes >= 8 ? (bytes - 8) / 4 : 0;
  const int limit = room < MAX_SEGMENT ? room : MAX_SEGMENT;
  if (n < 0 || n > limit) {
    SycWhere(d->task, nullptr, 0);
    SycMessage(MSG_ATTENTION, "SYC_PHO de %d segments sur %d octets: %d segments retenus.\n", n, bytes,
               n < 0 ? 0 : limit);
    n = n < 0 ? 0 : limit;
  }
  SycItem copy{SYC_PHO, static_cast<int16_t>(sizeof(SycPhoData)), 0};
  if (SycTake(d->task, &copy) < 0) return false;
  // The copy is bounded by the bytes the item really carries. The count is written afterwards,
  // because the copied bytes still hold the old one, and the original is dropped last; when
  // SycTake fails it is left for the caller to skip.
  if (pho != nullptr) std::memcpy(item_ptr(copy), pho, static_cast<size_t>(pho_length(n) < bytes ? pho_length(n) : bytes));
  static_cast<SycPhoData*>(item_ptr(copy))->n = static_cast<int16_t>(n);
  SycSkip(d->task, item);
  *item = copy;
  return true;
}

void fail(ApprTaskData* d, int line, const char* text, int reason) {
  SycWhere(d->task, kSource, line);
  SycMessage(MSG_PERTE, "%s", text);
  SycFin(d->task, reason);
}

void on_phoneme(ApprTaskData* d, SycItem* item, bool held) {
  if (!held && item->length != 0 && item->data == 0) SycKeep(d->task, item);
  if (!d->voice.enabled) {
    SycPut(d->task, item);
    return;
  }
  // A held phoneme passes over this copy and the SYC_PHO_PROSO put below, so that item does not go
  // out twice.
  if (!held && !own_phoneme(d, item)) {
    SycSkip(d->task, item);
    fail(d, __LINE__, "pb reservation memoire.\n", APPR_ERROR);
    return;
  }
  if (phrase_current(d)->empty) {
    const int status = appr_add_pause(d);
    if (status != 0) {
      SycSkip(d->task, item);
      SycFin(d->task, status);
      return;
    }
  }
  if (!held) {
    // The prosody copy goes on at once, ahead of the phrase, with a payload of its own because the
    // item itself stays in the buffer. own_phoneme has limited the segment count, so the bytes
    // copied fit.
    SycItem copy{SYC_PHO_PROSO, static_cast<int16_t>(sizeof(SycPhoData)), 0};
    if (SycTake(d->task, &copy) < 0) {
      SycSkip(d->task, item);
      fail(d, __LINE__, "pb reservation memoire.\n", -1);
      return;
    }
    const auto* pho = static_cast<const SycPhoData*>(item_ptr(*item));
    std::memcpy(item_ptr(copy), pho, static_cast<size_t>(pho_length(pho->n)));
    SycPut(d->task, &copy);
  }
  const int status = appr_buffer_item(d, item);
  if (status != 0) {
    SycSkip(d->task, item);
    SycFin(d->task, status);
  }
}

void step(SycTask* task, void* data) {
  auto* d = static_cast<ApprTaskData*>(data);
  // A processed phrase that could not be put whole is continued before new input is read. If it
  // still does not finish, no item is taken.
  if (d->done && !phrase_current(d)->empty && !appr_put_phrase(d)) return;
  const bool held = d->pending != 0;
  SycItem item = held ? d->held : SycGet(task);
  // The held item is moved out and its place cleared before the switch, so end_phrase can park the
  // same item again.
  d->pending = 0;
  d->held = SycItem{SYC_NULL, 0, 0};
  switch (item.type) {
    case SYC_NULL:
      SycWait(task);
      return;
    case SYC_PHO:
      on_phoneme(d, &item, held);
      return;
    case SYC_SIL:
      if (d->voice.enabled && end_phrase(d, &item) != 0) return;
      SycPut(task, &item);
      return;
    case SYC_SGM:
      // The mark's level is the signed upper half of the value: 0x00020005 gives 2. Below SGM_GRS,
      // or with no open phrase, the mark takes the common path at the end instead of closing a
      // phrase.
      if (!d->voice.enabled || !holds_items(d) || static_cast<int16_t>(item_value(item) >> 16) < SGM_GRS) break;
      if (end_phrase(d, &item) != 0) return;
      SycPut(task, &item);
      return;
    case SYC_VOX: {
      if (end_phrase(d, &item) != 0) return;
      // The number is read before the item is given away by SycPut. The old phrase has gone out by
      // now under its own voice, and the SYC_VOX precedes the SYC_C_UAC that the selection puts.
      const int voice = static_cast<int32_t>(item_value(item));
      SycPut(task, &item);
      if (!appr_select_voice(d, voice)) fail(d, __LINE__, "perte complete de voix. on se tait!\n", APPR_ERROR);
      return;
    }
    case SYC_FLUSH:
    case SYC_NIP:
      if (end_phrase(d, &item) != 0) return;
      SycPut(task, &item);
      SycCommit(task);
      return;
    case SYC_FIN:
      if (end_phrase(d, &item) != 0) return;
      SycFin(task, static_cast<int>(item_value(item)));
      return;
    case SYC_LANG:
    case SYC_C_PHO:
      if (!appr_check_code(item, d->voice.current)) {
        SycWhere(task, kSource, __LINE__);
        SycMessage(MSG_ATTENTION, "resultats bizarres attendus: incompatibilite entre les codes phonetiques de "
                                  "l'entree et des regles.\n");
      }
      // Code items are used up here and not passed on; a mismatch brings a warning but does not
      // stop the run.
      SycSkip(task, &item);
      return;
    default:
      break;
  }
  if (item.length != 0 && item.data == 0) SycKeep(task, &item);
  // Items inside an open phrase are buffered with the phonemes, so they cannot overtake them. With
  // no phrase open they are passed straight on.
  if (d->voice.enabled && !phrase_current(d)->empty) {
    const int status = appr_buffer_item(d, &item);
    if (status != 0) {
      SycSkip(task, &item);
      SycFin(task, status);
    }
    return;
  }
  SycPut(task, &item);
}
}  // namespace

int appr_run(SycTask* task) { return voice_task_run(task, kSource, data_of(task), step); }
