/*
 * Turns text handed over by the client into items on the task's output stream. Open sets up the
 * private data and puts the starting voice, alphabet and DEB mark; kHooks gives the front layer
 * the two functions specific to this task, step for running and wininput_reset for resetting. Run
 * and interrupt go through that layer. The parts share WininputData, where the sign of log_mark
 * tells step that a mark is due and stop_seen keeps a client stop in force across resets.
 */
#include "front/wininput.h"
#include <cstdio>
#include <cstring>
#include "front/ini.h"
#include "kernel/item_stream.h"
#include "kernel/put_helpers.h"
#include "server/handover.h"

WininputModule wininput_mod;

namespace {
constexpr char kSource[] = "SYC_WIN";
constexpr int kMarkLast = 32767;

WininputData* data_of(SycTask* task) { return static_cast<WininputData*>(SycPrivate(task)); }

// Puts one item and clears the counts of items put and of commits; true
// when the put went through.
bool put(SycTask* task, int type, uintptr_t data, int length = 0) {
  int r = put_item(type, data, length, task);
  SycResetCounts(task);
  return r >= 0;
}

bool put_mark(SycTask* task, int kind, int number) {
  return put(task, SYC_SGM, item_subcode_value(kind, number));
}

void put_error(int line, const char* text) {
  std::fprintf(stderr, "%s, line %d:", kSource, line);
  std::fputs(text, stderr);
}

// One run step: a due LOG mark, then one chunk of text, a stop, or a wait.
void step(SycTask* task) {
  WininputData* d = data_of(task);
  // Open leaves -1 here, so the first step puts LOG 1 ahead of any text; the value then stays
  // positive until a reset makes it negative again.
  if (d->log_mark < 0) {
    d->log_mark = static_cast<int16_t>(-d->log_mark);
    put_mark(task, SGM_LOG, d->log_mark);
  }
  d->last = GetText(d->chunk, WININPUT_CHUNK);
  switch (d->last) {
    case 1:
    case 2: {
      // An empty last chunk puts no text item but still puts the flush, so the text still gets its
      // end.
      int length = static_cast<int>(std::strlen(d->chunk));
      if (length > 0) put(task, SYC_TXT, reinterpret_cast<uintptr_t>(d->chunk), length);
      if (d->last == 1) put(task, SYC_FLUSH, 0);
      SycCommit(task);
      break;
    }
    case -1:
      d->stop_seen = 1;
      SycCommit(task);
      SycFin(task, SYC_END_STREAM);
      break;
    default:
      WaitForText();
      SycWait(task);
      break;
  }
}

const FrontHooks kHooks = {nullptr, nullptr, wininput_reset, step};
}  // namespace

SycModule wininput_module = {
    wininput_init, wininput_open, wininput_run, ini_close, wininput_term, wininput_interrupt,
    "wininput", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int wininput_init(const int32_t*, int, const char* const*) {
  wininput_mod = WininputModule{};
  front_languages(wininput_mod.language);
  return InitWinInput();
}

void wininput_term() { CloseWinInput(); }

int wininput_open(SycTask* task, const int32_t* voice_flags, int, const char* const*) {
  WininputData* d = static_cast<WininputData*>(
      front_open(task, sizeof(WininputData), 0, &kHooks, voice_flags, wininput_mod.language, 0));
  if (d == nullptr) return 0;
  d->log_mark = -1;
  d->txt_mark = 1;
  if (!SycSetInput(task, 0)) {
    SycWhere(task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "Impossible de forcer a SYC_ITF_NULL la methode d'entree\n");
    front_close(task);
    return 0;
  }
  if (!put(task, SYC_VOX, static_cast<uint32_t>(d->base.channel_voice)) ||
      !put(task, SYC_ALPHA, ALPHA_PCDOS) || !put_mark(task, SGM_DEB, 1)) {
    put_error(__LINE__, " erreur d'ecriture d'item sur le stream de sortie a l'initialisation.\n");
    front_close(task);
    return 0;
  }
  return 1;
}

int wininput_run(SycTask* task) { return front_run(task); }

int wininput_interrupt(SycTask* task, int code, void* data) {
  int handled = front_interrupt(task, code, data);
  WininputData* d = data_of(task);
  if (handled && d != nullptr && d->stop_seen) SycFin(task, SYC_END_STREAM);
  return handled;
}

void wininput_reset(SycTask* task, const int32_t* voice) {
  ClearText();
  WininputData* d = data_of(task);
  if (d == nullptr) return;
  int number = d->log_mark < 0 ? -d->log_mark : d->log_mark;
  // Stores the next number negated to mark it due: 5 or -5 becomes -6, and 32767 wraps to -1. Zero
  // is left out because it has no sign, and the cap keeps the value within int16_t.
  d->log_mark = static_cast<int16_t>(-(number < kMarkLast ? number + 1 : 1));
  d->txt_mark = 1;
  bool ok = true;
  if (voice != nullptr) {
    int32_t index = *voice < 0 ? d->base.channel_voice : *voice;
    ok = put(task, SYC_VOX, static_cast<uint32_t>(index));
  }
  // The mark is put first and the result joined after, so a failed voice item does not suppress
  // it.
  ok = put_mark(task, SGM_TXT, d->txt_mark++) && ok;
  if (!ok) put_error(__LINE__, " erreur d'ecriture d'item sur le stream de sortie\n");
}
