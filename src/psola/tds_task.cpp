/*
 * Sets up the voices of a diphone synthesiser and feeds its tasks item by item. tds_init reads the
 * options, builds one record per descriptor file in a chain, fills a voice table that points into
 * that chain, and checks the window table. tds_open gives a task its output item and first voice,
 * and tds_run passes items to step, which hands references and units to the synthesis or flushes
 * pending signal before sending an item on, so output keeps the order of input. Records, voice
 * table and windows live in tds_mod and are shared by the tasks. The chain owns the records, so
 * tds_term unloads through the voice table before it frees them.
 */
#include "psola/tds_task.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include "kernel/channel_file.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"
#include "kernel/resource.h"
#include "kernel/standard.h"
#include "psola/tds_psola.h"
#include "psola/tds_signal.h"
#include "psola/voice_task.h"

TdsModuleState tds_mod;

SycModule tds_module = {
    tds_init, tds_open, tds_run, tds_close, tds_term, tds_interrupt,
    "tds 1.0.3 24/02/97 (trait. psola - psolav1)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {
constexpr char kName[] = "tds";
constexpr char kSource[] = "SYC_TDS";
constexpr const char* kWindows = "Fenetres_de_Hanning";

TdsData* data_of(SycTask* task) { return static_cast<TdsData*>(SycPrivate(task)); }

SycStad* find_beside(const char* name, const std::string& folder) {
  return SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, name, folder.c_str(), "", static_cast<const char*>(nullptr));
}

// Frees the records themselves; the voice table may hold several pointers to one record, so
// records are deleted from here and not from the table. The link is read before its record is
// deleted.
void free_chain() {
  for (TdsDescriptor* r = tds_mod.chain; r != nullptr;) {
    TdsDescriptor* next = r->next;
    tds_free_decomp_set(r->decomp, 1);
    delete r;
    r = next;
  }
  tds_mod.chain = nullptr;
}

// These two adapt the module functions to the callbacks of voice_select; the context argument is
// ignored because voice data belongs to tds_mod, not to a task.
int loader(void*, int voice) { return tds_load_voice(voice); }
void unloader(void*, int voice, int final) { tds_unload_voice(voice, final); }

// Descriptor chain: the record of a descriptor file (read and added when
// new), or null after the level-4 messages.
TdsDescriptor* read_descriptor(const char* given) {
  SycStad* stad = nullptr;
  const SycDicophone* dico = voice_task_descriptor(given, tds_mod.folder.c_str(), kName, &stad);
  if (dico == nullptr) return nullptr;
  // The found path is the key: two voices that name the same file get the same record, and so
  // share its load flag and its data.
  for (TdsDescriptor* r = tds_mod.chain; r != nullptr; r = r->next)
    if (r->path == stad->path) return r;
  // The braces zero the record, so signal entries that are not filled below stay null, which
  // tds_unload_voice relies on.
  auto* r = new (std::nothrow) TdsDescriptor{};
  if (r == nullptr) {
    SycMessage(MSG_PERTE, "Allocation memoire impossible pour le descripteur de dicophone %s, ", stad->path);
    return nullptr;
  }
  r->path = stad->path;
  r->desc = *stad;  // the phone reader reads the descriptor's path from here
  r->load = 1;
  // Copies seven consecutive words starting at the sampling field. rate() reads word 0 and
  // coding() word 5, so the order of these fields in the dictionary record matters here.
  std::memcpy(r->format, &dico->sampling, sizeof r->format);
  r->unit_kind = dico->unit_kind;
  r->compression = dico->compression;
  // Held within 0..DICO_PARTS because the loops over sig[] use it as their bound: -1 becomes 0,
  // DICO_PARTS + 1 becomes DICO_PARTS.
  r->parts = dico->parts < 0 ? 0 : dico->parts > DICO_PARTS ? DICO_PARTS : dico->parts;
  const std::string own = voice_task_folder(stad->path);
  const std::string pho = r->path + ".pho";
  r->pho = find_beside(pho.c_str(), own);
  if (r->pho == nullptr) {
    SycMessage(MSG_PERTE, "Impossible de localiser les phonemes de %s, ", stad->path);
    delete r;
    return nullptr;
  }
  SycMessage(MSG_TRACE, "\tliste de phonemes\t%s\n", r->pho->path);
  // Parts numbered from signal_parts upward get no file record. With signal_parts at its default
  // of 0 the loop does not run.
  for (int i = 0; i < r->parts && i < tds_mod.signal_parts; ++i) {
    char file[DICO_NAME];
    std::memcpy(file, dico->signal[i], DICO_NAME);
    // A name may fill its whole field without a terminator, so the last byte of the copy is forced
    // to zero.
    file[DICO_NAME - 1] = '\0';
    r->sig[i] = find_beside(file, own);
    if (r->sig[i] == nullptr) {
      SycMessage(MSG_PERTE, "Impossible de localiser le signal de parole[%d] %s, descripteur %s, ", i, file,
                 stad->path);
      // The record is linked into the chain only once it is complete, so a failure here has just
      // the record itself to delete.
      delete r;
      return nullptr;
    }
    SycMessage(MSG_TRACE, "\tsignal de parole[%d]\t%s\n", i, r->sig[i]->path);
  }
  if (r->coding() == DICO_FRAME) {
    char file[DICO_NAME];
    std::memcpy(file, dico->decompression, DICO_NAME);
    file[DICO_NAME - 1] = '\0';
    // The name is kept because the initialisation data is gone when tds_load_voice needs it for
    // its messages.
    r->decompression = file;
    r->decomp = tds_read_decomp_set(file, own.c_str());
    if (r->decomp == nullptr) {
      delete r;
      return nullptr;
    }
  }
  TdsDescriptor** tail = &tds_mod.chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  return r;
}

// The window table as tds_fill_windows writes it (a mapped base may hold
// anything): its header, each length's offset inside the values with room
// for its window, and every value within 0..1.
bool windows_sound(const uint8_t* table, int32_t size) {
  // Reads the k-th 32-bit word by copying, so the table need not be aligned.
  auto word = [&](int k) {
    int32_t v;
    std::memcpy(&v, table + 4 * k, 4);
    return v;
  };
  const int lengths = TDS_MAX_WINDOW - TDS_MIN_WINDOW + 1;
  // Bytes before the first window value: two header words and one offset per length, 4 * (2 + 381)
  // = 1532 for lengths 20 to 400.
  const int32_t values = 4 * (2 + lengths);
  if (word(0) != size || word(1) != 2 || values > size) return false;
  for (int n = TDS_MIN_WINDOW; n <= TDS_MAX_WINDOW; ++n) {
    // The offset for length 20 is word 2, the one for length 400 word 382. A window of n floats
    // takes 4 * n bytes, so length 400 must start at least 1600 bytes before the end.
    const int32_t at = word(2 + n - TDS_MIN_WINDOW);
    if (at < values || at % 4 != 0 || at > size - 4 * n) return false;
  }
  for (int32_t at = values; at + 4 <= size; at += 4) {
    float v;
    std::memcpy(&v, table + at, 4);
    // Written as a negated range test so that a value that is not a number is refused too.
    if (!(v >= 0.0f && v <= 1.0f)) return false;
  }
  return true;
}

bool windows_ready() {
  SycStad* stad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, kWindows, static_cast<const char*>(nullptr));
  if (stad == nullptr) {
    SycMessage(MSG_INTERVENTION, "Impossible de trouver les fenetres de Hanning.\n");
    return false;
  }
  SycMessage(MSG_TRACE, "\tfenetrage\t\t%s\n", "Hanning");
  int32_t range[2] = {TDS_MIN_WINDOW, TDS_MAX_WINDOW};
  const int32_t size = tds_window_table_size(TDS_MIN_WINDOW, TDS_MAX_WINDOW);
  int32_t word = 0;
  // The first word of the table is its size. It is read only when the load worked and the segment
  // really holds that many bytes; otherwise word stays 0 and the size test below fails.
  if (SycLoadStad(tds_build_windows, SYC_DATA_EXEC, stad, range) && stad->state == SYC_STAD_LOADED &&
      SycStaticDataHas(SYC_DATA_EXEC, stad->data, size)) {
    std::memcpy(&word, SycStaticDataPtr(SYC_DATA_EXEC, stad->data), 4);
  }
  // A table of the right size with bad contents is refused here, apart from the case of one that
  // could not be computed.
  if (word == size && !windows_sound(SycStaticDataRef<const uint8_t>(SYC_DATA_EXEC, stad->data), size)) {
    SycStaticDataRefuse("incorrect window table");
    return false;
  }
  if (word != size) {
    SycMessage(MSG_INTERVENTION, "Impossible de calculer les fenetres de Hanning.\n");
    return false;
  }
  // Called only after both checks, because it works from the offsets inside the table.
  tds_take_windows(SycStaticDataRef<const uint8_t>(SYC_DATA_EXEC, stad->data));
  return true;
}

// Loads a signal file into static data even while the readers keep signal
// files open: references into tds's own parts are offsets in it.
int load_signal(SycStad* stad) {
  const int keep = syc_dico.keep_open;
  syc_dico.keep_open = 0;
  const int ok = SycLoadStad(ana_read, SYC_DATA_EXEC, stad, nullptr);
  // Restored before the result is looked at, so a failed load also leaves the shared setting as it
  // was.
  syc_dico.keep_open = keep;
  return ok && stad->state == SYC_STAD_LOADED;
}
}  // namespace

// ---- voices ----

TdsDescriptor* tds_voice(int voice) {
  return voice >= 0 && voice < tds_mod.voice_count && tds_mod.voices != nullptr ? tds_mod.voices[voice] : nullptr;
}

// Loads in steps that each return 0 on failure: the phone table, the signal parts, then for frame
// coding the decompression files and their initialisation. What earlier steps loaded stays loaded
// after a failure.
int tds_load_voice(int voice) {
  if (voice < 0 || voice >= tds_mod.voice_count || tds_mod.voices == nullptr) {
    SycMessage(MSG_INTERVENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  TdsDescriptor* r = tds_mod.voices[voice];
  if (r == nullptr) return 0;
  if (tds_mod.pass) return 1;
  if (!SycLoadStad(phonemes_read, SYC_DATA_EXEC, r->pho, &r->desc)) {
    SycMessage(MSG_PERTE, "Impossible de lire les phonemes de %s, ", r->path.c_str());
    return 0;
  }
  // The flag falls to 0 once tds_init has loaded the voice, so a later selection does not load
  // signal files that were never dropped.
  if (r->load == 1) {
    for (int i = 0; i < r->parts && i < tds_mod.signal_parts; ++i) {
      if (!load_signal(r->sig[i])) {
        SycMessage(MSG_ATTENTION, "Chargement du signal de parole pour la voix %d impossible (%s).\n", voice + 1,
                   r->sig[i]->path);
        return 0;
      }
    }
  }
  if (r->coding() != DICO_FRAME) return 1;
  if (r->decomp == nullptr || !tds_load_decomp_files(r->decomp)) {
    SycMessage(MSG_ATTENTION, "Chargement des donnees de decompression  pour la voix %d impossible (%s).\n",
               voice + 1, r->decompression.c_str());
    return 0;
  }
  // Initialisation works on the files loaded just above, so the two calls cannot change places.
  if (!tds_init_decomp(r->decomp)) {
    SycMessage(MSG_ATTENTION, "Initialisation des donnees de decompression  pour la voix %d impossible (%s).\n",
               voice + 1, r->decompression.c_str());
    return 0;
  }
  return 1;
}

int tds_unload_voice(int voice, int final) {
  if (voice < 0 || voice >= tds_mod.voice_count || tds_mod.voices == nullptr) {
    SycMessage(MSG_ATTENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  if (tds_mod.pass) return 1;
  TdsDescriptor* r = tds_mod.voices[voice];
  if (r == nullptr) return 0;
  // A final call drops everything, phone table included. Otherwise a voice loaded at init (load 0)
  // is left alone, and an on-demand voice loses its signal and decompression data but keeps its
  // phone table.
  if (final) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->pho, nullptr);
  else if (r->load == 0) return 1;
  for (int i = 0; i < r->parts && i < tds_mod.signal_parts; ++i)
    if (r->sig[i] != nullptr) SycUnloadStad(1, nullptr, SYC_DATA_EXEC, r->sig[i], nullptr);
  if (r->decomp != nullptr) {
    tds_free_decomp_set(r->decomp, final);
    // Voices can share this record and free_chain passes the pointer once more, so it is cleared
    // to keep the set from being freed twice.
    if (final) r->decomp = nullptr;
  }
  return 1;
}

int tds_select_voice(TdsData* d, int voice) {
  if (tds_mod.pass) {
    // No voice data under pass-through: the index is kept, items pass.
    d->voice.current = voice;
    d->voice.enabled = 0;
    return 1;
  }
  const VoiceSelectOps ops{kName, loader, unloader, d};
  if (!voice_select(d->task, ops, d->flags, d->standard, voice, &d->voice)) return 0;
  // A selection that succeeds but leaves the voice disabled keeps the previous descriptor and
  // sends no format.
  if (!d->voice.enabled) return 1;
  d->descriptor = tds_voice(d->voice.current);
  if (d->descriptor != nullptr) tds_put_signal_format(d, d->descriptor->rate());
  return 1;
}

// Empties both unit slots and the synthesis state but leaves the reference slots; tds_reset
// decides about those.
void tds_clear(TdsData* d) {
  tds_release_unit(d, &d->unit[0]);
  tds_release_unit(d, &d->unit[1]);
  d->current = 0;
  tds_synth_clear(d);
}

namespace {
int tds_reset(TdsData* d, int voice) {
  // Units go first: their sample views can point into static data that the voice change below may
  // unload.
  tds_clear(d);
  const int before = d->voice.current;
  const int result = tds_select_voice(d, voice);
  // References survive only when a voice was asked for and the selection succeeded without
  // changing the current one.
  if (d->voice.current != before || voice < 0 || !result) tds_release_refs(d);
  return result;
}
}  // namespace

// ---- module ----

int tds_init(const int32_t* voice_flags, int argc, const char* const* argv) {
  tds_term();
  // Noted before a voice is taken; tds_term compares it to learn whether the segment holding the
  // voices' data is still the same.
  tds_mod.generation = SycStaticDataGeneration(SYC_DATA_EXEC);
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    const char* next = index + 1 < argc ? argv[index + 1] : nullptr;
    switch (c) {
      case 'C':
        // The number is optional: "/C 3" gives 3 and skips the argument, while "/C /H" gives 6 and
        // leaves "/H" to be read as an option.
        if (next != nullptr && std::isdigit(static_cast<unsigned char>(next[0]))) {
          tds_mod.signal_parts = std::atoi(next);
          ++index;
        } else {
          tds_mod.signal_parts = 6;
        }
        break;
      case 'H':
        tds_mod.pass = 1;
        break;
      case 'S':
      case 's':
        if (next != nullptr) {
          tds_mod.folder = next;
          ++index;
        }
        break;
      default:
        break;
    }
  }
  tds_mod.voice_count = syc_vox.count > 0 ? syc_vox.count : MAX_SYC_VOX;
  tds_mod.voices = static_cast<TdsDescriptor**>(std::calloc(size_t(tds_mod.voice_count), sizeof(TdsDescriptor*)));
  if (tds_mod.voices == nullptr) {
    SycMessage(MSG_INTERVENTION, "Module %s : allocation memoire impossible pour le stockage des voix.\n", kName);
    return 0;
  }
  for (int i = 0; i < tds_mod.voice_count && voice_flags != nullptr && !tds_mod.pass; ++i) {
    if (voice_flags[i] == 0) continue;
    const SycVoice* voice = vox_voice(i);
    SycMessage(MSG_TRACE, "Module %s, Acces a la voix #%d (%s):\n", kName, i + 1, vox_get(i));
    TdsDescriptor* r = voice != nullptr ? read_descriptor(voice->descriptor) : nullptr;
    if (r == nullptr) {
      SycMessage(MSG_INTERVENTION, "Acces impossible a la voix #%d (%s), module %s.\n", i + 1, vox_get(i), kName);
      // Records and voices taken so far stay in tds_mod until tds_term, which the next tds_init
      // also calls first.
      return 0;
    }
    tds_mod.voices[i] = r;
    // A VOX_FLAG_AFTER voice is only located here; its data is loaded when a task selects it.
    if (voice_flags[i] != VOX_FLAG_AFTER) {
      if (!tds_load_voice(i)) {
        SycMessage(MSG_INTERVENTION, "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n", i + 1,
                   vox_get(i), kName);
        return 0;
      }
      // This applies to the record, so another voice that shares it also counts as loaded for
      // good.
      r->load = 0;
    }
  }
  return windows_ready() ? 1 : 0;
}

void tds_term() {
  // Voices taken from a segment since released (a start that failed after
  // taking them) have no descriptors left to unload.
  const bool held = tds_mod.generation == SycStaticDataGeneration(SYC_DATA_EXEC);
  for (int i = 0; held && i < tds_mod.voice_count && tds_mod.voices != nullptr; ++i)
    if (tds_mod.voices[i] != nullptr) tds_unload_voice(i, 1);
  std::free(tds_mod.voices);
  free_chain();
  // Also puts options, window pointers and counters back to their defaults, so nothing carries
  // over into the next tds_init.
  tds_mod = TdsModuleState{};
}

// ---- task ----

int tds_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv) {
  auto* d = static_cast<TdsData*>(SycOpen(task, sizeof(TdsData), 0));
  if (d == nullptr) return 0;
  d->task = task;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if (c != 'k') continue;
    // The option's value is skipped too, so that it is not read as an option.
    if (index + 1 < argc) ++index;
    SycMessage(MSG_ATTENTION, "Parametre de codage ignore.\n");
  }
  d->standard = -1;
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    // A voice is offered to selection only if it was asked for and tds_init made a descriptor for
    // it.
    d->flags.flags[i] = voice_flags[i] != 0 && tds_voice(i) != nullptr;
    if (d->standard < 0 && voice_flags[i] == VOX_FLAG_FIRST) d->standard = i;
  }
  if (d->standard < 0) d->standard = syc_vox.default_index;
  d->voice.current = -1;
  // Slots must be marked empty before tds_reset, whose tds_clear releases both.
  d->unit[0].item = d->unit[1].item = item_inline(SYC_NOP, 0);
  // Room for 4000 samples of two bytes, 8000 bytes in all, which fits the 16-bit length.
  d->syn.out = SycItem{SYC_SIG, int16_t(TDS_OUT_SAMPLES * 2), 0};
  if (SycTake(task, &d->syn.out) < 0) {
    SycWhere(task, nullptr, 0);
    SycMessage(MSG_INTERVENTION, "SycTake() initial de sortie impossible, fichier %s, ligne %d", kSource, __LINE__);
    SycClose(task);
    return 0;
  }
  if (!tds_reset(d, tds_mod.pass ? -1 : d->standard)) {
    SycWhere(task, nullptr, 0);
    SycMessage(MSG_INTERVENTION, "Impossible de parametrer la voix standard #%i.\n", d->standard + 1);
    // Undoes the opening by hand: units and references first, then the output item, and the task
    // last because the private data hangs on it.
    tds_clear(d);
    tds_release_refs(d);
    SycSkip(task, &d->syn.out);
    SycClose(task);
    return 0;
  }
  return 1;
}

void tds_close(SycTask* task) {
  TdsData* d = data_of(task);
  if (d == nullptr) return;
  // Not final, so only data loaded on demand is dropped. The range test covers a task without a
  // voice and the indexes kept under pass-through.
  if (d->voice.current >= 0 && d->voice.current < tds_mod.voice_count) tds_unload_voice(d->voice.current, 0);
  d->voice.current = -1;
  tds_clear(d);
  tds_release_refs(d);
  if (d->syn.out.type == SYC_SIG) SycSkip(task, &d->syn.out);
  SycClose(task);
}

int tds_interrupt(SycTask* task, int code, void* data) {
  voice_task_trace_interrupt(nullptr, code, false);
  return voice_task_interrupt(data_of(task), code, data, tds_clear, tds_reset);
}

namespace {
// Ends the run when the reason is not 0; true tells the caller to leave the item unhandled.
bool ended(SycTask* task, int reason) {
  if (reason == 0) return false;
  SycFin(task, reason);
  return true;
}

void step(SycTask* task, void* data) {
  auto* d = static_cast<TdsData*>(data);
  SycItem item = SycGet(task);
  switch (item.type) {
    case SYC_NULL:
      SycWait(task);
      return;
    case SYC_VOX: {
      // The old voice's last record and samples must leave before the item is passed on, and the
      // item before the selection, which may send a new signal format.
      tds_put_pending_sync(d);
      if (ended(task, tds_flush_signal(d, 1))) return;
      SycPut(task, &item);
      if (!tds_select_voice(d, int32_t(item_value(item)))) {
        SycWhere(task, nullptr, 0);
        SycMessage(MSG_PERTE, "Perte complete de voix sur requete en ligne.\n");
        SycFin(task, TDS_ERROR);
      }
      return;
    }
    case SYC_C_UAC:
      if (item_value(item) != 3) {
        SycWhere(task, nullptr, 0);
        SycMessage(MSG_PERTE, "Code d'UAC incorrect: desaccord Regulateur-Tds.\n");
        SycFin(task, TDS_ERROR);
      }
      return;
    case SYC_FLUSH:
    case SYC_NIP:
      tds_put_pending_sync(d);
      if (ended(task, tds_flush_signal(d, 1))) return;
      SycPut(task, &item);
      SycCommit(task);
      return;
    case SYC_FIN: {
      tds_put_pending_sync(d);
      const int r = tds_flush_signal(d, 1);
      // Joins both reasons, so a failed flush still shows when the item carries 0: 1776 | 0 =
      // 1776.
      SycFin(task, r | int(item_value(item)));
      return;
    }
    case SYC_UAC_REF:
      if (item.length == 0) return;
      ended(task, tds_take_ref(d, &item));
      return;
    case SYC_UAC_FAC:
      if (item.length == 0) return;
      ended(task, tds_take_unit(d, &item));
      return;
    default:
      break;
  }
  // A payload not yet acquired is taken hold of before the flush, so that the item can be sent on
  // or skipped below.
  if (item.length != 0 && item.data == 0) SycKeep(task, &item);
  if (ended(task, tds_flush_signal(d, 0))) {
    SycSkip(task, &item);
    return;
  }
  // Copied first because SycPut is given the item by address.
  const uint16_t type = item.type;
  const uint32_t value = item_value(item);
  SycPut(task, &item);
  if (type == SYC_SIL && d->descriptor != nullptr)
    d->syn.c += int32_t(int64_t(d->descriptor->rate()) * value / 1000);
  if (type == SYC_SGM && item_subcode(value) >= SGM_MOT) SycCommit(task);
}
}  // namespace

int tds_run(SycTask* task) { return voice_task_run(task, kSource, data_of(task), step); }
