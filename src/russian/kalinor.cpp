// The kalinor task shell: module init and term, task open and close, the run
// loop, the interrupt and the kept-item queue.
#include "russian/kalinor.h"

#include <cstdlib>

#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "russian/kalinor_data.h"

RusControl rus_control;
KalinorObserver kalinor_observer = nullptr;
void* kalinor_observer_user = nullptr;

// The scheduler's answer for the task: 0 read on, 2 flush, 3 return.
int SykGo(SycTask* task);

float kalinor_param(int n) {
  switch (n) {
    case 7: return rus_control.place[0];
    case 12: return rus_control.place[1];
    case 17: return rus_control.place[2];
    case 22: return rus_control.rgrup;
    case 28: return rus_control.band;
    case 29: return rus_control.time;
    default: break;
  }
  if (n < 0 || n >= RUS_WORDSTR_VALUES || rus_data.wordstr == nullptr) return 0;
  return rus_data.wordstr->s[n];
}

int kalinor_init(const int32_t*, int, const char* const*) { return 1; }

int kalinor_open(SycTask* task, const int32_t*, int, const char* const*) {
  RusCan* c = static_cast<RusCan*>(SycOpen(task, sizeof(RusCan), 0));
  if (c == nullptr) return 0;
  c->task = task;
  return 1;
}

int kalinor_run(SycTask* t) {
  for (;;) {
    int go = SykGo(t);
    if (go == SYC_MODE_PASS) {
      SycFlush(t);
    } else if (go == SYC_MODE_PAUSE) {
      return SycStatus(t);
    } else if (go != SYC_MODE_STANDARD) {
      SycMessage(MSG_PERTE, "Unknown SykGo return value \n");
      SycFin(t, 48);
    } else {
      SycItem item = SycGet(t);
      if (item.type == SYC_NULL) {
        SycWait(t);
      } else {
        if (item.length > 0) SycKeep(t, &item);
        SycPut(t, &item);
      }
    }
  }
}

void kalinor_close(SycTask* task) {
  SycClose(task);
}

void kalinor_term() {}

int kalinor_interrupt(SycTask*, int code, void*) {
  return code == SYC_INT_CLEAR || code == SYC_INT_RESET;
}

int kalinor_put(RusCan* c, SycItem* item) {
  int result = SycPut(c->task, item);
  if (c->task->go_state == SYC_GO_FULL) SycFlush(c->task);
  return result;
}

void kalinor_flush_kept(int, RusCan*, int) {}

SycModule kalinor_module = {
    kalinor_init, kalinor_open, kalinor_run, kalinor_close, kalinor_term, kalinor_interrupt,
    "kalinor 1.1.0  1er Mai 1996 ",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
