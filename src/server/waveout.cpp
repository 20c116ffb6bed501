// The waveout task (see waveout.h).
#include "server/waveout.h"
#include <cstdlib>
#include <cstring>
#include "kernel/item_stream.h"
#include "kernel/kernel_main.h"
#include "kernel/message.h"
#include "kernel/scheduler.h"
#include "psola/unit_items.h"
#include "server/audio_out.h"

namespace {
constexpr char kName[] = "waveout";
constexpr int kNotifTextMax = 24;

WaveoutData* data_of(SycTask* task) { return static_cast<WaveoutData*>(SycPrivate(task)); }

bool owned(const SycItem& item) { return item.length < 0 && item.data != 0; }

// Makes the payload the item's own block; false when it has none.
bool keep(SycTask* task, SycItem* item) {
  if (item->length == 0) return false;
  if (!owned(*item) && SycKeep(task, item) <= 0) return false;
  return owned(*item);
}

void hold(WaveoutData* d, const SycItem& item, int kind) {
  d->held = item;
  d->waiting = 1;
  d->wait_kind = kind;
}

void release_held(SycTask* task, WaveoutData* d) {
  if (d->held.type != 0) SycSkip(task, &d->held);
  d->held = SycItem{};
}

// After audio was taken: a FIFO that holds as much as the chain may run
// ahead of the client makes the task wait for room before it reads on.
void wait_when_ahead(WaveoutData* d) {
  if (d->waiting || !AudioOutAhead()) return;
  d->waiting = 1;
  d->wait_kind = 1;
}

void silence(WaveoutData* d, uint32_t ms) {
  if (ms == 0) return;
  uint32_t now = ms > WAVEOUT_SIL_STEP_MS ? WAVEOUT_SIL_STEP_MS : ms;
  uint32_t rest = ms - now;
  if (AudioOutPush(item_inline(SYC_SIL, now)) == 0) rest = ms;
  if (rest != 0) hold(d, item_inline(SYC_SIL, rest), 1);
  wait_when_ahead(d);
}

void bookmark(SycTask* task, SycItem* item) {
  char text[kNotifTextMax + 1] = {};
  if (keep(task, item)) {
    int n = item_bytes(*item) < kNotifTextMax ? item_bytes(*item) : kNotifTextMax;
    std::memcpy(text, item_ptr(*item), static_cast<size_t>(n));
  }
  SycSkip(task, item);
  if (std::strncmp(text, "QK:", 3) != 0) return;
  AudioOutNotif(task, static_cast<uintptr_t>(std::strtol(text + 3, nullptr, 10)), AUDIO_EV_BOOKMARK);
}

void handle(SycTask* task, WaveoutData* d, SycItem item) {
  if (!d->exists) {
    SycSkip(task, &item);
    return;
  }
  switch (item.type) {
    case SYC_NULL:
      SycWait(task);
      return;
    case SYC_SIL:
      silence(d, item_value(item));
      return;
    case SYC_SIG:
      if (item.length == 0 || !keep(task, &item)) return;
      if (AudioOutPush(item)) {
        SycSkip(task, &item);
        wait_when_ahead(d);
      } else {
        hold(d, item, 1);
      }
      return;
    case SYC_PHO_SYNC:
    case SYC_PHO_PROSO: {
      int size = item.type == SYC_PHO_SYNC ? int(sizeof(SycPhoSyncData)) : int(sizeof(SycPhoData));
      if (keep(task, &item) && item_bytes(item) >= size)
        AudioOutNotif(task, item.data, item.type == SYC_PHO_SYNC ? AUDIO_EV_PHOSYNC : AUDIO_EV_PROSO);
      SycSkip(task, &item);
      return;
    }
    case SYC_NOTIF:
      if (item.length == 0) AudioOutNotif(task, item_value(item), AUDIO_EV_NOTIF);
      else bookmark(task, &item);
      return;
    case SYC_SIG_FILE: {
      uint32_t value = item_value(item);
      if (item.length == 0) {
        std::memcpy(d->sig_file, &value, 4);
        d->sig_file[4] = 0;
      } else {
        int n = keep(task, &item) ? item_bytes(item) : 0;
        if (n > WAVEOUT_NAME_MAX) n = WAVEOUT_NAME_MAX;
        if (n > 0) std::memcpy(d->sig_file, item_ptr(item), static_cast<size_t>(n));
        d->sig_file[n] = 0;
        SycSkip(task, &item);
      }
      d->waiting = 1;
      d->wait_kind = 2;
      return;
    }
    case SYC_FLUSH:
      AudioOutNotif(task, 0, AUDIO_EV_END);
      d->waiting = 1;
      d->wait_kind = 2;
      return;
    case SYC_NIP:
      d->waiting = 1;
      d->wait_kind = 2;
      return;
    case SYC_FIN:
      SycFin(task, static_cast<int>(item_value(item)));
      return;
    case SYC_PARAM:
      if (item.length == 0 && item_subcode(item_value(item)) == MOD_VOLUM)
        AudioOutVolume(item_subvalue(item_value(item)));
      else SycSkip(task, &item);
      return;
    case SYC_SGM:
    case SYC_NOP:
      return;
    case SYC_C_SIG:
      // Silences would get the wrong length at another rate: say so.
      if (keep(task, &item) && item_bytes(item) >= int(sizeof(SycSigFormat))) {
        const auto* f = static_cast<const SycSigFormat*>(item_ptr(item));
        if (static_cast<int>(f->rate) != d->rate)
          SycMessage(MSG_ATTENTION, "Module %s : frequence du signal %u differente de %d\n", kName, f->rate,
                     d->rate);
      }
      SycSkip(task, &item);
      return;
    default:
      SycSkip(task, &item);
      return;
  }
}

// Step 2: answers true when an item (the held one) is to be handled now.
bool wait_step(WaveoutData* d, SycItem* item) {
  int r = AudioOutWaitRoom();
  bool goes_on = (d->wait_kind == 1 && r == 2) || (d->wait_kind == 2 && r != 0);
  if (goes_on) return false;
  d->waiting = 0;
  if (d->wait_kind == 2) d->sig_file[0] = 0;
  d->wait_kind = 0;
  if (d->held.type == 0) return false;
  *item = d->held;
  d->held = SycItem{};
  return true;
}
}  // namespace

SycModule waveout_module = {
    SycInitNone, waveout_open, waveout_run, waveout_close, SycNothing, waveout_interrupt,
    kName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int waveout_open(SycTask* task, const int32_t*, int argc, const char* const* argv) {
  int rate = 8000;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if ((c != 'n' && c != 'N') || index + 1 >= argc) continue;
    const char* word = argv[++index];
    int v = std::atoi(word);
    if (v >= 1 && v <= 49) v *= 1000;
    if (v < 1001 || v > 49999) {
      SycMessage(MSG_PERTE, "Frequence d'echantillonnage %s non acceptee par le module %s (parametre -n)\n",
                 word, kName);
      return 0;
    }
    rate = v;
  }
  // divi32 runs the kernel without a client window: nothing would take the
  // audio and the first FLUSH would wait for ever. A base being saved ("/s")
  // never runs, so the server's chain can be saved by divi32: the task is
  // then opened without its audio object.
  const bool saving = syc_kernel.generating != 0;
  if (audio_out_client() == 0 && !saving) {
    SycMessage(MSG_PERTE, "Pas de fenetre client : le module %s ne s'utilise que dans le serveur\n", kName);
    return 0;
  }
  auto* d = static_cast<WaveoutData*>(SycOpen(task, sizeof(WaveoutData), SYC_ROLE_SYNCHRO | SYC_ROLE_MARK));
  if (d == nullptr) return 0;
  d->rate = rate;
  d->format_tag = 1;
  if (saving) return 1;
  if (!AudioOutCreate(rate, 1)) {
    SycMessage(MSG_PERTE, "Erreur d'initialisation Audio Destination Object(%d,%d), module %s \n", rate, 1,
               kName);
    SycClose(task);
    return 0;
  }
  d->exists = 1;
  return 1;
}

int waveout_run(SycTask* task) {
  WaveoutData* d = data_of(task);
  for (;;) {
    int go = SykGo(task);
    if (go == SYC_MODE_PASS) {
      SycFlush(task);
      continue;
    }
    if (go != SYC_MODE_STANDARD) return SycStatus(task);
    if (d == nullptr) {
      SycWait(task);
      continue;
    }
    if (d->paused) {
      SycWait(task);
      continue;
    }
    SycItem item{};
    if (d->waiting) {
      if (!wait_step(d, &item)) {
        // A wait for the end of an utterance ends the activation: the kernel
        // comes back after its tick instead of turning this loop. A wait
        // for room stays in it (the tasks before this one come back only
        // with more items, and those may all be queued already): each turn
        // blocks in AudioOutWaitRoom on the input event, which the client
        // sets once it has room, and SykGo serves the commands meanwhile.
        if (d->waiting && d->wait_kind != 1) SycWait(task);
        continue;
      }
    } else {
      item = SycGet(task);
    }
    handle(task, d, item);
  }
}

void waveout_close(SycTask* task) {
  WaveoutData* d = data_of(task);
  if (d != nullptr && d->exists) AudioOutDestroy();
  if (d != nullptr) release_held(task, d);
  SycClose(task);
}

void waveout_clear(SycTask* task, WaveoutData* d) {
  d->sig_file[0] = 0;
  d->waiting = 0;
  d->wait_kind = 0;
  release_held(task, d);
  AudioOutDiscard();
}

int waveout_interrupt(SycTask* task, int code, void* data) {
  WaveoutData* d = data_of(task);
  if (d == nullptr) return 0;
  switch (code) {
    case SYC_INT_PAUSE:
      if (!d->paused) d->paused = AudioOutExists();
      return 1;
    case SYC_INT_REPRISE:
      if (!d->paused) return 1;
      if (AudioOutExists()) {
        d->paused = 0;
        return 1;
      }
      SycWhere(task, __FILE__, __LINE__);
      SycMessage(MSG_INTERVENTION, "reprise de sortie audio impossible\n");
      return 0;
    case SYC_INT_PARAM: {
      const auto* p = static_cast<const SycIntParam*>(data);
      if (p != nullptr && p->sub == MOD_VOLUM) AudioOutVolume(p->value);
      return 1;
    }
    case SYC_INT_CLEAR:
    case SYC_INT_RESET:
      waveout_clear(task, d);
      return 1;
    default:
      return 0;
  }
}
