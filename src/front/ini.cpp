#include "front/ini.h"
#include <cstring>
#include "kernel/item_stream.h"
#include "kernel/put_helpers.h"

IniModule ini_mod;

namespace {
constexpr char kSource[] = "SYC_PTM";
constexpr int kReadError = 0x710;  // reason of the run ended on a payload read error

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

IniData* data_of(SycTask* task) { return static_cast<IniData*>(SycPrivate(task)); }

// One text item can give more words than the ring to the next task holds:
// once that ring is at high water, the next task takes what is queued before
// more is put, so no word is refused by a full ring.
void relieve(SycTask* task) {
  if (task->go_state == SYC_GO_FULL) SycFlush(task);
}

void put_separator(SycTask* task) {
  static const char kBlank[] = " ";
  put_item(SYC_PTM_SEPR, reinterpret_cast<uintptr_t>(kBlank), 1, task);
  relieve(task);
}

// Puts a word as word items of at most the limit, each followed by a
// separator; the last one's separator comes from the text when one follows.
void put_word(SycTask* task, const IniData* d, const char* text, int n, bool separator_follows) {
  while (n > 0) {
    int piece = n < d->limit ? n : d->limit;
    put_item(SYC_PTM_WORD, reinterpret_cast<uintptr_t>(text), piece, task);
    relieve(task);
    text += piece;
    n -= piece;
    if (n > 0 || !separator_follows) put_separator(task);
  }
}

void end_pending(SycTask* task) {
  IniData* d = data_of(task);
  if (d->length > 0) put_word(task, d, d->word, d->length, false);
  d->length = 0;
  d->hyphen = 0;
}

void hold(IniData* d, const char* text, int n, int hyphen) {
  memmove(d->word, text, n);
  d->length = n;
  d->hyphen = hyphen;
}

// Splits the window work[0, total). Words that end before the window's last
// separator are put; what follows that separator is held as the pending word.
// Without a separator the whole window is put. A word hyphenated at a line end
// is held with its hyphen when the window ends there, and otherwise joined,
// without the hyphen, with what follows the line end.
void split(SycTask* task, IniData* d, int total) {
  const char* w = d->work;
  int cut = total;
  while (cut > 0 && !is_separator(w[cut - 1])) --cut;
  const bool held_tail = cut > 0;
  if (!held_tail) cut = total;

  char word[INI_WINDOW];
  int i = 0;
  while (i < cut) {
    if (is_separator(w[i])) {
      while (i < cut && is_separator(w[i])) ++i;
      put_separator(task);
      continue;
    }
    int n = 0;
    for (;;) {
      while (i < total && !is_separator(w[i]) && n < d->limit) word[n++] = w[i++];
      if (n == d->limit && i < total && !is_separator(w[i])) {
        put_word(task, d, word, n, false);  // cut at the limit: the rest is a new word
        n = 0;
        continue;
      }
      if (n >= 2 && word[n - 1] == '-' && n < d->limit && (i == total || is_line_end(w[i]))) {
        int next = i;
        if (next < total) next += w[next] == '\r' && next + 1 < total && w[next + 1] == '\n' ? 2 : 1;
        if (next >= total) {
          hold(d, word, n, 1);
          return;
        }
        --n;  // joined with the next line: the hyphen goes
        i = next;
        if (!is_separator(w[i])) continue;
      }
      break;
    }
    if (i >= total && held_tail) {
      hold(d, word, n, 0);  // ran on into the tail: it may go on in the next window
      return;
    }
    put_word(task, d, word, n, i < total);
  }
  hold(d, w + cut, total - cut, 0);
}

// Splits the payload of the SYC_TXT item just read, a window at a time.
void split_text(SycTask* task) {
  IniData* d = data_of(task);
  for (;;) {
    int kept = d->length - (d->hyphen ? 1 : 0);
    memcpy(d->work, d->word, kept);
    int n = SycRead(task, d->work + kept, INI_WINDOW - kept);
    if (n < 0) {
      SycWhere(task, kSource, __LINE__);
      SycMessage(MSG_PERTE, "ERREUR SycRead\n");
      SycFin(task, kReadError);
      return;
    }
    if (n == 0) break;
    d->length = 0;
    d->hyphen = 0;
    split(task, d, kept + n);
  }
  SycCommit(task);
}

void own(SycTask* task, SycItem* item) {
  if (item->type == SYC_TXT) {
    split_text(task);
    return;
  }
  if (item->length != 0 && item->data == 0) SycKeep(task, item);
  end_pending(task);
  const bool exception = item->type == SYC_EXCEPT;
  SycPut(task, item);
  if (exception) put_separator(task);
}

const FrontHooks kHooks = {own, end_pending, ini_reset, nullptr};
}  // namespace

SycModule ini_module = {
    ini_init, ini_open, ini_run, ini_close, nullptr, ini_interrupt,
    "ini", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int ini_init(const int32_t*, int, const char* const*) {
  ini_mod = IniModule{};
  front_languages(ini_mod.language);
  return 1;
}

int ini_open(SycTask* task, const int32_t* voice_flags, int, const char* const*) {
  IniData* d = static_cast<IniData*>(front_open(task, sizeof(IniData), 0, &kHooks, voice_flags,
                                                ini_mod.language, FRONT_FLAGS));
  if (d == nullptr) return 0;
  int voice = d->base.channel_voice;
  int language = voice >= 0 && voice < MAX_SYC_VOX ? ini_mod.language[voice] : 0;
  d->limit = front_worked_language(language) ? INI_LIMIT_LONG : INI_LIMIT_SHORT;
  return 1;
}

int ini_run(SycTask* task) { return front_run(task); }

void ini_close(SycTask* task) { front_close(task); }

int ini_interrupt(SycTask* task, int code, void* data) { return front_interrupt(task, code, data); }

void ini_reset(SycTask* task, const int32_t* voice) {
  IniData* d = data_of(task);
  if (d == nullptr) return;
  d->length = 0;
  d->hyphen = 0;
  front_reset_flag(&d->base, voice);
}
