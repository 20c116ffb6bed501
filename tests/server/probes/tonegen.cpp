/*
 * Makes predictable audio items from text, so the output behind it can be tested without real
 * speech. The run loop reads text in blocks and turns each byte into a record followed by samples,
 * both sent through one helper that takes room, copies and puts. The interrupt handler shares the
 * task's private data with the loop: a new speed applies from the next phoneme, and the cleared
 * flag stops the current item.
 */
#include "probes/tonegen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>
#include "kernel/item.h"
#include "kernel/item_stream.h"
#include "kernel/scheduler.h"
#include "psola/unit_items.h"

namespace {

constexpr int kSpeedSub = 17;

struct TonegenData {
  int rate;   // Hz
  int speed;  // percent
  bool silent;  // TONEGEN_SILENT: every phoneme is silence
  bool cleared;  // a purge came inside the puts of the item read: its rest is dropped
};

void put(SycTask* task, uint16_t type, const void* bytes, int length) {
  SycItem item{type, static_cast<int16_t>(length), 0};
  // When no room is granted the item is dropped and nothing is put.
  if (SycTake(task, &item) < 0) return;
  std::memcpy(item_ptr(item), bytes, static_cast<size_t>(length));
  SycPut(task, &item);
}

// One phoneme: its record, then its samples in items of at most 4000.
void phoneme(SycTask* task, const TonegenData* d, unsigned char byte) {
  // 16000 Hz * 20 ms / 1000 = 320 samples at speed 100 and 160 at speed 200. Speed must not be 0,
  // which the interrupt's range check ensures.
  const int count = static_cast<int>(int64_t(d->rate) * TONEGEN_PHONEME_MS / 1000 * 100 / d->speed);
  SycPhoSyncData sync{{static_cast<char>(byte), ' '}, static_cast<int16_t>(count), {1, 0}, {0, 0, 0, 0}};
  put(task, SYC_PHO_SYNC, &sync, sizeof sync);
  // 'a' (97) sounds at 100 + 4 * 97 = 488 Hz. The byte is unsigned, so values above 127 still
  // raise the pitch.
  const double hz = 100.0 + 4.0 * byte;
  // Starts as zeros, so a blank or silent phoneme keeps its full length without further work.
  std::vector<int16_t> samples(static_cast<size_t>(count));
  if (byte != ' ' && !d->silent)
    for (int i = 0; i < count; ++i)
      samples[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * hz * i / d->rate));
  for (int at = 0; at < count; at += TONEGEN_ITEM_SAMPLES) {
    int n = std::min(TONEGEN_ITEM_SAMPLES, count - at);
    put(task, SYC_SIG, samples.data() + at, 2 * n);
  }
}

int tonegen_open(SycTask* task, const int32_t*, int argc, const char* const* argv) {
  int rate = 16000;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if ((c != 'n' && c != 'N') || index + 1 >= argc) continue;
    int v = std::atoi(argv[++index]);
    // Values from 1 to 49 are kHz, others Hz: 16 becomes 16000 and 22050 stays. Text that is no
    // number gives 0 and is refused below.
    rate = v >= 1 && v <= 49 ? v * 1000 : v;
  }
  if (rate < 1001 || rate > 49999) return 0;
  auto* d = static_cast<TonegenData*>(SycOpen(task, sizeof(TonegenData), 0));
  if (d == nullptr) return 0;
  d->rate = rate;
  d->speed = 100;
  d->cleared = false;
  const char* silent = std::getenv("TONEGEN_SILENT");
  d->silent = silent != nullptr && *silent != '\0';
  return 1;
}

int tonegen_run(SycTask* task) {
  auto* d = static_cast<TonegenData*>(SycPrivate(task));
  for (;;) {
    int go = SykGo(task);
    if (go == SYC_MODE_PASS) {
      SycFlush(task);
      continue;
    }
    if (go != SYC_MODE_STANDARD) return SycStatus(task);
    SycItem item = SycGet(task);
    switch (item.type) {
      case SYC_NULL:
        SycWait(task);
        break;
      case SYC_FIN:
        SycFin(task, static_cast<int>(item_value(item)));
        break;
      case SYC_TXT: {
        char buffer[512];
        d->cleared = false;
        // The flag is tested before each read as well as each byte, because a clear can be served
        // inside the puts of phoneme(); the rest of that item must not be read on.
        for (int n; !d->cleared && (n = SycRead(task, buffer, sizeof buffer)) > 0;)
          for (int i = 0; i < n && !d->cleared; ++i)
            if (buffer[i] != '\n' && buffer[i] != '\r') phoneme(task, d, static_cast<unsigned char>(buffer[i]));
        break;
      }
      case SYC_SIL:
      case SYC_NOTIF:
      case SYC_FLUSH:
      case SYC_PARAM:
        // A payload that has a length but no data yet is kept before the item is passed on.
        if (item.length != 0 && item.data == 0) SycKeep(task, &item);
        SycPut(task, &item);
        if (item.type == SYC_FLUSH) SycCommit(task);
        break;
      default:
        SycSkip(task, &item);
        break;
    }
  }
}

void tonegen_close(SycTask* task) { SycClose(task); }

int tonegen_interrupt(SycTask* task, int code, void* data) {
  auto* d = static_cast<TonegenData*>(SycPrivate(task));
  if (code == SYC_INT_PARAM && data != nullptr && d != nullptr) {
    auto* p = static_cast<SycIntParam*>(data);
    // Other parameters are accepted without effect. A speed outside 10 to 1000 is refused and the
    // old one stays.
    if (p->sub != kSpeedSub) return 1;
    if (p->value < 10 || p->value > 1000) return 0;
    d->speed = p->value;
    return 1;
  }
  if ((code == SYC_INT_CLEAR || code == SYC_INT_RESET) && d != nullptr) d->cleared = true;
  return code == SYC_INT_PAUSE || code == SYC_INT_REPRISE || code == SYC_INT_CLEAR || code == SYC_INT_RESET;
}

}  // namespace

SycModule tonegen_module = {nullptr, tonegen_open, tonegen_run, tonegen_close, nullptr, tonegen_interrupt,
                            "tonegen", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
