#include "front/abrev.h"
#include <cstring>
#include <string>
#include "kernel/item_stream.h"
#include "kernel/put_helpers.h"
#include "kernel/resource.h"
#include "kernel/standard.h"

AbrevModule abrev_mod;

namespace {
constexpr char kSource[] = "SYC_ABR";
constexpr char kName[] = "abrev";
constexpr int kLongWord = 512;  // word items this long are cut
constexpr int kCutWord = 510;

AbrevData* data_of(SycTask* task) { return static_cast<AbrevData*>(SycPrivate(task)); }

const AbrevTable* table_of(const AbrevData* d) {
  int voice = d->base.current_voice;
  if (voice < 0 || voice >= MAX_SYC_VOX) return nullptr;
  int language = abrev_mod.language[voice];
  if (language < 0 || language >= ABREV_LANGUAGES) return nullptr;
  return &abrev_mod.table[language];
}

void put_word(SycTask* task, const char* text, int n) {
  if (n > 0) put_item(SYC_PTM_WORD, reinterpret_cast<uintptr_t>(text), n, task);
}

void put_separator(SycTask* task) {
  static const char kBlank[] = " ";
  put_item(SYC_PTM_SEPR, reinterpret_cast<uintptr_t>(kBlank), 1, task);
}

// Puts text as word items split at blanks, a separator between two of them.
void put_split(SycTask* task, const char* text, int n) {
  bool first = true;
  for (int i = 0; i < n;) {
    while (i < n && text[i] == ' ') ++i;
    if (i == n) break;
    int start = i;
    while (i < n && text[i] != ' ') ++i;
    if (!first) put_separator(task);
    put_word(task, text + start, i - start);
    first = false;
  }
}

// Puts the expansion of a matched entry: split at blanks, or as one word that
// loses a final full stop (which then ends the moved full stop's state).
void put_expansion(SycTask* task, AbrevData* d, const AbrevTable* table, int entry, bool whole) {
  char text[ABREV_LINE];
  int n = abrev_expansion_text(abrev_expansion(table, entry), text, sizeof text);
  if (!whole) {
    put_split(task, text, n);
    return;
  }
  if (n > 0 && text[n - 1] == '.') {
    --n;
    d->state = ABREV_NONE;
  }
  put_word(task, text, n);
}

bool only_separators(const char* w, int n) {
  for (int i = 0; i < n; ++i)
    if (!abrev_separator(w[i])) return false;
  return true;
}

// Expands w[0, n) at top level (top) or as a piece of a word: the prefix
// before a match is expanded as a piece, the suffix after it in turn.
void expand(SycTask* task, AbrevData* d, const AbrevTable* table, const char* w, int n, bool top) {
  while (n > 0) {
    if (top && d->state == ABREV_STOP && n == 1 && w[0] == '.') {
      d->state = ABREV_NONE;
      return;
    }
    if (only_separators(w, n)) {
      put_word(task, w, n);
      put_separator(task);
      return;
    }
    AbrevMatch m;
    if (!abrev_lookup(w, n, table, &m)) {
      put_split(task, w, n);
      if (!top) put_separator(task);
      return;
    }
    const int rest = n - m.end;
    if (top && d->state == ABREV_STOP && rest == 0) {
      if (m.start > 0) expand(task, d, table, w, m.start, false);
      put_expansion(task, d, table, m.entry, true);
      return;
    }
    if (m.start > 0) expand(task, d, table, w, m.start, false);
    put_expansion(task, d, table, m.entry, false);
    if (!top || rest > 0) put_separator(task);
    w += m.end;
    n = rest;
  }
}

bool russian(const AbrevData* d) {
  const int voice = d->base.current_voice;
  return voice >= 0 && voice < MAX_SYC_VOX && abrev_mod.language[voice] == LANG_RUSSIAN;
}

// Reads d->word[0, n) by the context rules when they decide it; the next
// word, when the reading took it, is dropped from the held buffer with the
// separator queued before it. Returns false when the word is to be expanded.
bool read_in_context(SycTask* task, AbrevData* d, int n, int next_kind) {
  const AbrevTable* table = table_of(d);
  if (table == nullptr || !russian(d)) return false;
  char text[ABREV_LINE];
  int took_next = 0;
  const int got = abrev_context_reading(&d->before, d->word, n, next_kind, d->held, d->held_length, table, text,
                                        sizeof text, &took_next);
  if (got < 0) return false;
  put_split(task, text, got);
  if (took_next) {
    abrev_before_add(&d->before, d->word, n);
    std::memcpy(d->word, d->held, d->held_length);
    n = d->held_length;
    d->held_length = 0;
    queue_drop(&d->queue, task);
  }
  abrev_before_add(&d->before, d->word, n);
  return true;
}

// The word being expanded takes the held word; a word item just read becomes
// the held word. Then the word is expanded (or read by the context rules,
// which see the new word when the separator before it was held back) and the
// queued items put.
void at_held(SycTask* task, AbrevData* d, const SycItem* word_item) {
  const bool waited = d->state == ABREV_WAIT;
  int n = d->held_length;
  std::memcpy(d->word, d->held, n);
  d->held_length = 0;
  if (word_item != nullptr) {
    int length = item_bytes(*word_item);
    if (length >= kLongWord) {
      SycWhere(task, kSource, __LINE__);
      SycMessage(MSG_ATTENTION,
                 "Erreur: l'item lu depasse la longueur maximale fixee pour un mot prephonetise, lng = %d\n",
                 length);
      length = kCutWord;
    }
    int got = SycRead(task, d->held, length);
    if (got < 0) {
      SycWhere(task, kSource, __LINE__);
      SycMessage(MSG_PERTE, "ERREUR SycRead\n");
      got = 0;  // the word being expanded still goes out
    }
    d->held_length = got;
    if (d->state == ABREV_NOTIF && got > 0 && d->held[0] == '.') {
      d->state = ABREV_STOP;
      d->word[n++] = '.';
    } else {
      d->state = ABREV_NONE;
    }
  }
  if (n == 5 && std::memcmp(d->word, "bidon", 5) == 0) {
    put_word(task, d->word, n);
    return;
  }
  const int next_kind = !waited ? ABREV_NEXT_UNKNOWN : word_item != nullptr ? ABREV_NEXT_WORD : ABREV_NEXT_END;
  if (n > 0 && !read_in_context(task, d, n, next_kind)) {
    expand(task, d, table_of(d), d->word, n, true);
    abrev_before_add(&d->before, d->word, n);
  }
  if (d->state == ABREV_STOP && d->held_length > 0) {
    std::memmove(d->held, d->held + 1, d->held_length - 1);
    --d->held_length;
  }
  queue_flush(&d->queue, task);
}

void own(SycTask* task, SycItem* item) {
  AbrevData* d = data_of(task);
  if (item->type == SYC_PTM_WORD) {
    at_held(task, d, item);
    d->state = ABREV_WORD_LAST;
    return;
  }
  if (item->type == SYC_NOTIF && d->state == ABREV_WORD_LAST && queue_in(&d->queue, task, item)) {
    d->state = ABREV_NOTIF;
    return;
  }
  // A separator (or a run of them) after a word whose reading may depend on
  // the next word waits with it.
  if (item->type == SYC_PTM_SEPR &&
      (d->state == ABREV_WAIT ||
       (d->state == ABREV_WORD_LAST && russian(d) && abrev_waits_for_next(d->held, d->held_length, table_of(d)))) &&
      queue_in(&d->queue, task, item)) {
    d->state = ABREV_WAIT;
    return;
  }
  if (d->state != ABREV_WAIT || item->type == SYC_NOTIF) d->state = ABREV_NONE;
  at_held(task, d, nullptr);
  d->state = ABREV_NONE;
  front_pass(task, item);
}

void end_pending(SycTask* task) {
  AbrevData* d = data_of(task);
  if (d->held_length > 0) at_held(task, d, nullptr);
  queue_flush(&d->queue, task);
  d->state = ABREV_NONE;
  abrev_before_clear(&d->before);
}

struct LanguageFile {
  int language;
  int country;  // 0: any
  const char* folder;
  const char* file;
};
constexpr LanguageFile kFiles[] = {
    {LANG_FRENCH, 0, "Fandrel", "abb_fre.txt"},   {LANG_GERMAN, 0, "Gurnis", "abb_ger.txt"},
    {LANG_ITALIAN, 0, "Ombrace", "abb_ita.txt"},  {LANG_ENGLISH, 826, "Pellock", "abb_eng.txt"},
    {LANG_ENGLISH, 850, "PellockUS", "abb_usa.txt"}, {LANG_SPANISH, 0, "Trabbel", "abb_spa.txt"},
    {LANG_RUSSIAN, 0, "Russkij", "abb_rus.txt"},  {LANG_BRAZILIAN, 0, "Yostrim", "abb_bra.txt"},
    {LANG_POLISH, 0, "Polish", "abb_pol.txt"},
};

const FrontHooks kHooks = {own, end_pending, abrev_reset, nullptr};
}  // namespace

SycModule abrev_module = {
    abrev_init, abrev_open, abrev_run, abrev_close, nullptr, abrev_interrupt,
    kName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool abrev_file_of(int language, int country, const char** folder, const char** file) {
  for (const LanguageFile& f : kFiles) {
    if (f.language != language || (f.country != 0 && f.country != country)) continue;
    *folder = f.folder;
    *file = f.file;
    return true;
  }
  return false;
}

int abrev_init(const int32_t* voice_flags, int argc, const char* const* argv) {
  SycMessage(MSG_TRACE, "Module %s, Acces et chargements globaux :\n", kName);
  abrev_mod = AbrevModule{};
  front_languages(abrev_mod.language);
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;)
    if (c == 'h') return 1;
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    const SycVoice* voice = voice_flags[i] != 0 ? vox_voice(i) : nullptr;
    if (voice == nullptr) continue;
    const int language = voice->language;
    const char* folder = nullptr;
    const char* file = nullptr;
    if (language < 0 || language >= ABREV_LANGUAGES || abrev_mod.table[language].header != 0 ||
        !abrev_file_of(language, voice->country, &folder, &file))
      continue;
    const char* value = rsrc_get(nullptr, "Syc", folder, "Abrev", "Abreviations", static_cast<const char*>(nullptr));
    // The built-in folder is the installed data folder.
    std::string path = value != nullptr && *value ? value : std::string(syc_data_dir()) + "/" + file;
    abrev_load(path.c_str(), language, &abrev_mod.table[language]);
  }
  return 1;
}

int abrev_open(SycTask* task, const int32_t* voice_flags, int, const char* const*) {
  AbrevData* d = static_cast<AbrevData*>(front_open(task, sizeof(AbrevData), 0, &kHooks, voice_flags,
                                                    abrev_mod.language, FRONT_FLAGS));
  if (d == nullptr) return 0;
  queue_init(&d->queue);
  return 1;
}

int abrev_run(SycTask* task) { return front_run(task); }

void abrev_close(SycTask* task) {
  if (AbrevData* d = data_of(task)) queue_drop(&d->queue, task);
  front_close(task);
}

int abrev_interrupt(SycTask* task, int code, void* data) { return front_interrupt(task, code, data); }

void abrev_reset(SycTask* task, const int32_t* voice) {
  AbrevData* d = data_of(task);
  if (d == nullptr) return;
  queue_drop(&d->queue, task);
  d->state = ABREV_NONE;
  d->held_length = 0;
  d->word[0] = d->held[0] = '\0';
  abrev_before_clear(&d->before);
  front_reset_flag(&d->base, voice);
}
