/*
 * Records the text items and interrupts that reach it as lines of a file, in the order they come.
 * Opening the task empties the file and reads the delay; the run loop then gathers each text item
 * into one line, while the interrupt handler adds its own lines. Both append through one helper
 * that opens and closes the file each time, so a finished line is on file even if the process is
 * killed later.
 */
#include "probes/textrec.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include "kernel/item.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/scheduler.h"
#include "platform/base.h"

namespace {

constexpr char kFile[] = "textrec.txt";

struct TextrecData {
  int item_ms;  // time taken per text item
};

void line(const std::string& text) {
  if (FILE* f = std::fopen(kFile, "ab")) {
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

int textrec_open(SycTask* task, const int32_t*, int, const char* const*) {
  auto* d = static_cast<TextrecData*>(SycOpen(task, sizeof(TextrecData), SYC_ROLE_SYNCHRO | SYC_ROLE_MARK));
  if (d == nullptr) return 0;
  const char* ms = std::getenv("TEXTREC_ITEM_MS");
  long v = ms != nullptr ? std::strtol(ms, nullptr, 10) : 0;
  // Unset, unreadable or out of range all mean no delay: "250" gives 250, "10000" gives 0.
  d->item_ms = v > 0 && v < 10000 ? static_cast<int>(v) : 0;
  if (FILE* f = std::fopen(kFile, "wb")) std::fclose(f);
  return 1;
}

int textrec_run(SycTask* task) {
  auto* d = static_cast<TextrecData*>(SycPrivate(task));
  for (;;) {
    int go = SykGo(task);
    if (go == SYC_MODE_PAUSE) return SycStatus(task);
    if (go == SYC_MODE_PASS) {
      SycFlush(task);
      continue;
    }
    if (go != SYC_MODE_STANDARD) return SycStatus(task);
    SycItem item = SycGet(task);
    if (item.type == SYC_NULL) {
      SycWait(task);
    } else if (item.type == SYC_FIN) {
      SycFin(task, static_cast<int>(item_value(item)));
    } else if (item.type == SYC_TXT && item.length != 0) {
      // An item may exceed the buffer, so its pieces are joined first and make a single line.
      std::string text;
      char buffer[512];
      int n;
      while ((n = SycRead(task, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
      // The delay precedes the writing, so a line appears only once its item's time has passed.
      if (d != nullptr && d->item_ms > 0) plat::Sleep(static_cast<plat::DWORD>(d->item_ms));
      line(text);
    } else {
      SycSkip(task, &item);
      // A flush is committed only after its item is skipped. Empty text items also end in this
      // branch, without a line.
      if (item.type == SYC_FLUSH) SycCommit(task);
    }
  }
}

void textrec_close(SycTask* task) { SycClose(task); }

int textrec_interrupt(SycTask*, int code, void* data) {
  switch (code) {
    case SYC_INT_PAUSE: line("pause"); return 1;
    case SYC_INT_REPRISE: line("resume"); return 1;
    case SYC_INT_CLEAR: line("clear"); return 1;
    case SYC_INT_RESET: return 1;
    case SYC_INT_PARAM: {
      auto* p = static_cast<SycIntParam*>(data);
      if (p != nullptr) line("param " + std::to_string(p->sub) + " " + std::to_string(p->value));
      return 1;
    }
    default: return 0;  // MARK among them, as the audio output
  }
}

}  // namespace

SycModule textrec_module = {nullptr, textrec_open, textrec_run, textrec_close, nullptr, textrec_interrupt,
                            "textrec", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
