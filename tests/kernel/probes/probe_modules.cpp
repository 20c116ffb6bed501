/*
 * Probe tasks that pass items through the kernel and write what happens to them into one global
 * log. The kernel reaches them through syc_module_table: init hooks run per module, open_task()
 * per task, then run() or run_speaker() moves items until a pause, while record() notes
 * interrupts. The log also carries switches, such as fail_init and fail_open, that make a chosen
 * step fail. Since log is shared by every probe, a test calls reset() before it sets switches or
 * reads counts.
 */
#include "probe_modules.h"
#include <cstring>
#include "kernel/item.h"
#include "kernel/item_stream.h"
#include "kernel/scheduler.h"

namespace probe {
Log log;
void reset() { log = Log{}; }

namespace {
// The run loop every task follows: ask SykGo, read and pass items on.
int run(SycTask* t) {
  // Counts entries into run(), not items: one entry can move many items before a pause.
  if (std::strcmp(t->name, "source") == 0) log.source_runs++;
  for (;;) {
    int go = SykGo(t);
    if (go == SYC_MODE_STANDARD) {
      SycItem item = SycGet(t);
      if (item.type == SYC_NULL) {
        SycWait(t);
      } else if (item.type == SYC_FIN) {
        // Ending the task does not leave the loop; the only return is on SYC_MODE_PAUSE.
        SycFin(t, static_cast<int>(item_value(item)));
      } else {
        // An item with bytes has to be kept before it is passed on; if that fails, it is not put.
        if (item.length != 0 && SycKeep(t, &item) < 0) continue;
        // Set 2, index 3 is logged as 203.
        if (item.type == SYC_PURGE) log.purges.push_back(t->set * 100 + t->index);
        SycPut(t, &item);
        // These two item types are committed at once after the put.
        if (item.type == SYC_FLUSH || item.type == SYC_NIP) SycCommit(t);
      }
    } else if (go == SYC_MODE_PASS) {
      SycFlush(t);
    } else if (go == SYC_MODE_PAUSE) {
      return SycStatus(t);
    } else {
      SycWhere(t, nullptr, 0);
      SycMessage(MSG_PERTE, "Unknown SykGo return value \n");
      SycFin(t, 48);
    }
  }
}

int open_task(SycTask* t, const int32_t*, int argc, const char* const* argv, int roles) {
  log.opens++;
  std::vector<std::string> args;
  // A std::string cannot be built from a null pointer, so a null argument is logged as an empty
  // one.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  log.open_args.push_back(args);
  log.events.push_back(std::string("open ") + t->name);
  // Opens are counted from 1 and logged first: with fail_open at 2 the second open appears in
  // events but returns 0 before SycOpen(). At 0 no open fails.
  if (log.fail_open == log.opens) return 0;
  SycOpen(t, 16, roles);
  if (log.put_at_open) {
    // The value tells the sets apart: a task of set 2 puts 201.
    SycItem item = item_inline(SYC_SIL, static_cast<uint32_t>(100 * t->set + 1));
    if (SycPut(t, &item) < 0) return 0;
  }
  return 1;
}
int open_plain(SycTask* t, const int32_t* f, int argc, const char* const* argv) {
  return open_task(t, f, argc, argv, 0);
}
int open_sink(SycTask* t, const int32_t* f, int argc, const char* const* argv) {
  return open_task(t, f, argc, argv, SYC_ROLE_SYNCHRO | SYC_ROLE_MARK);
}
void close_task(SycTask* t) {
  log.events.push_back(std::string("close ") + t->name);
  SycClose(t);
}

// Without data, sub and value stay 0. For SYC_INT_CLEAR, sub 1 marks that a voice was given, and
// its 4 bytes are copied into value.
int record(SycTask* t, int code, void* data) {
  Intr r{t->name, t->set, t->index, code, 0, 0};
  if (code == SYC_INT_PARAM && data != nullptr) {
    auto* p = static_cast<SycIntParam*>(data);
    r.sub = p->sub;
    r.value = p->value;
  } else if (code == SYC_INT_CLEAR && data != nullptr) {
    memcpy(&r.value, data, 4);
    r.sub = 1;
  }
  log.intrs.push_back(r);
  return 1;
}
// Accepts SYC_INT_CLEAR and answers 0 to every other code, after logging it.
int intr_plain(SycTask* t, int code, void* data) {
  record(t, code, data);
  return code == SYC_INT_CLEAR ? 1 : 0;
}
int intr_sink(SycTask* t, int code, void* data) {
  // Logging comes first, so a refused mark is still seen and a parameter is logged as received: 7
  // in the log, 8 left in the block.
  record(t, code, data);
  if (code == SYC_INT_MARK) return 0;  // as the audio output does
  if (code == SYC_INT_PARAM) static_cast<SycIntParam*>(data)->value++;
  return 1;
}

// The speaker's run: each text item becomes the signal format and a signal
// of the text's bytes, every byte but '7' made 0 (a text without a 7 is
// silent); every other item passes on.
int run_speaker(SycTask* t) {
  for (;;) {
    int go = SykGo(t);
    if (go == SYC_MODE_PAUSE) return SycStatus(t);
    if (go != SYC_MODE_STANDARD) {
      SycFlush(t);
      continue;
    }
    SycItem item = SycGet(t);
    if (item.type == SYC_NULL) {
      SycWait(t);
      continue;
    }
    if (item.type == SYC_FIN) {
      SycFin(t, static_cast<int>(item_value(item)));
      continue;
    }
    if (item.length != 0 && SycKeep(t, &item) < 0) continue;
    if (item.type != SYC_TXT) {
      SycPut(t, &item);
      continue;
    }
    auto* text = static_cast<uint8_t*>(item_ptr(item));
    // Rounds down to an even count: 5 bytes give 4, and a single byte gives the format item
    // without a signal.
    const int n = item_bytes(item) & ~1;
    for (int i = 0; i < n; ++i)
      if (text[i] != '7') text[i] = 0;
    SycItem format = item_inline(SYC_C_SIG, 0);
    SycPut(t, &format);
    if (n > 0) {
      SycItem sig{SYC_SIG, static_cast<int16_t>(n), 0};
      // Only a positive result gives room to copy into; otherwise no signal is put.
      if (SycTake(t, &sig) > 0) {
        memcpy(item_ptr(sig), text, n);
        SycPut(t, &sig);
      }
    }
    // The text is skipped last because the signal is copied from its bytes.
    SycSkip(t, &item);
  }
}

template <int N>
int init_m(const int32_t*, int, const char* const*) {
  // Logged even when the init is set to fail. Modules count from 1, so fail_init 0 fails none.
  log.events.push_back("init m" + std::to_string(N));
  return log.fail_init == N ? 0 : 1;
}
template <int N>
void term_m() {
  log.events.push_back("term m" + std::to_string(N));
}
}  // namespace

#define PROBE(var, name, init, term, open, intr) \
  SycModule var = {init, open, run, close_task, term, intr, name, \
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
PROBE(m1, "m1 1.0 first probe", init_m<1>, term_m<1>, open_plain, intr_plain);
PROBE(m2, "m2", init_m<2>, term_m<2>, open_plain, intr_plain);
PROBE(m3, "m3", init_m<3>, term_m<3>, open_plain, intr_plain);
PROBE(m4, "m4", init_m<4>, term_m<4>, open_plain, intr_plain);
PROBE(m5, "m5", init_m<5>, term_m<5>, open_plain, intr_plain);
PROBE(source, "source 2.0 probe source", nullptr, nullptr, open_plain, intr_plain);
PROBE(sink, "sink", nullptr, nullptr, open_sink, intr_sink);
SycModule speaker = {nullptr, open_plain, run_speaker, close_task, nullptr, intr_plain, "speaker",
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace probe

SycModule* syc_module_table[] = {&probe::m1,     &probe::m2,   &probe::m3, &probe::m4, &probe::m5,
                                 &probe::source, &probe::sink, &probe::speaker, &syc_null_module};
// Kept by hand: it must equal the number of entries above, five numbered probes, three named ones
// and the null module.
int syc_module_count = 9;
