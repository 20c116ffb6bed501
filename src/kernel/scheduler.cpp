/*
 * Chooses which set of tasks runs, and tells a task at each SykGo call how to go on. SykLoop takes
 * a ready set from SykNextSet and runs its first task; a nonzero result goes to SykSetStatus,
 * which holds the set by making its activity negative. SykGo first lets the heartbeat serve the
 * master's requests and the periodic sets, then has decide answer from the task's counters, mode
 * and go state. SykExecute carries out requests by changing those same fields, so their effect
 * shows at the next decision or choice of a set. All of it shares syc_kernel.
 */
#include "kernel/scheduler.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "kernel/client_commands.h"
#include "kernel/item.h"
#include "kernel/item_stream.h"
#include "kernel/kernel_main.h"
#include "kernel/master.h"
#include "kernel/master_link.h"
#include "kernel/message.h"
#include "kernel/standard.h"
#include "kernel/voice_file.h"

namespace {
SycKernelState& K = syc_kernel;

int64_t ms_between(SycTime a, SycTime b) {
  // Gives a minus b, widened to 64 bits before subtracting: 5 s 100 ms minus 3 s 900 ms is 2000 -
  // 800 = 1200.
  return (static_cast<int64_t>(a.seconds) - b.seconds) * 1000 + (a.millis - b.millis);
}

bool reached(int32_t count, int32_t limit) { return limit != -1 && count >= limit; }

// The heartbeat: the tick, then the master's requests and the periodic sets.
void heartbeat() {
  // K.active is 0 while requests or periodic sets are being served, so a SykGo call made from
  // there returns here instead of nesting.
  if (!K.active) return;
  const bool polls = syk_link.polls != 0;
  if (K.master_due || polls || K.periodic_sets) {
    syc_msg.now = SycClock();
    // The absolute value lets a tick fall due also after the clock was set back by more than a
    // period.
    if ((polls || K.periodic_sets) && llabs(ms_between(syc_msg.now, K.tick_mark)) > K.tick_period) {
      // The mark is the tick itself, so a tick falls due once per period.
      K.tick_mark = syc_msg.now;
      if (polls) K.master_due = 1;
      if (K.periodic_sets) K.periodic_due = 1;
    }
  }
  if (!K.master_due && !K.periodic_due) return;
  K.active = 0;
  syk_link.poll_due = 1;  // one client command per service
  while (K.master_due) {
    // Cleared before serving, so that a request signalled meanwhile gives another pass.
    K.master_due = 0;
    SykSwapRequests();
    SykServeRequests();
  }
  if (K.periodic_due) SykPeriodic();
  K.periodic_due = 0;
  K.active = 1;
}

int mode_answer(SycTask* t) {
  if (t->mode == SYC_MODE_PASS) {
    // Uses up the pass: with empty_reads set and go_flag clear, the next decision in SYC_GO_NORMAL
    // is 2 or 3, not the mode, unless the counters are reset first.
    t->empty_reads = 1;
    t->go_flag = 0;
  }
  return t->mode;
}

int decide(SycTask* t) {
  // A task's own pause word, where it has one, replaces the kernel-wide flag.
  const int32_t paused = t->pause != nullptr ? *t->pause : K.paused;
  if (t->status != 0 || paused) return 3;
  const int32_t FIN = t->fins, FL = t->flushes, ER = t->empty_reads, PUT = t->put_count,
                CM = t->commits;
  const bool MF = reached(FL, t->flush_limit), MG = reached(t->go_calls, t->go_limit);
  const int M = t->mode;
  switch (t->go_state) {
    case SYC_GO_NORMAL:
      // go_flag bypasses every counter and limit test below.
      if (t->go_flag) return mode_answer(t);
      if (FIN != 0 && FL != 0) return 3;
      if (ER != 0 && PUT == 0 && CM == 0) return 3;
      if (MF && PUT == 0 && CM == 0 && FIN == 0) return 3;
      // With go_limit 5, go_calls 5 and nothing put: commits give 2, neither commits nor a fin
      // gives 3, and a fin alone falls through to the 2 below.
      if (MG && PUT == 0) {
        if (CM != 0) return 2;
        if (FIN == 0) return 3;
      }
      if (CM != 0 || FIN != 0 || ER != 0 || MF || MG) return 2;
      return mode_answer(t);
    case SYC_GO_RESUMED:
      // A resumed task gets one 2 where the normal state might say 3: with one empty read and
      // nothing put or committed, this answers 2 and the next call 3. If no condition holds, the
      // state stays resumed, except in pass mode.
      if (!(t->go_flag && M != SYC_MODE_PAUSE) &&
          (CM != 0 || FIN != 0 || ER != 0 || MF || MG || M == SYC_MODE_PAUSE)) {
        t->go_state = SYC_GO_NORMAL;
        return 2;
      }
      if (M == SYC_MODE_PASS) t->go_state = SYC_GO_NORMAL;
      return mode_answer(t);
    case SYC_GO_FULL:
      return FL > 0 ? 3 : 2;
    default:
      // SYC_GO_STOPPED ends here, as does a state without a case of its own.
      return 3;
  }
}

// Position of a task in channel order.
int order(const SycTask* t) { return t->set * 1000 + t->index; }

SycTask* task_at(int set, int index) {
  if (set < 0 || set > 2) return nullptr;
  const SycSet& s = K.sets[set];
  if (s.tasks == nullptr || index < 0 || index >= s.count) return nullptr;
  return s.tasks[index];
}

// Every task in channel order (IN, SYN, OUT).
template <class F>
void each_task(F f) {
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    for (int i = 0; i < K.sets[s].count && K.sets[s].tasks != nullptr; ++i) f(K.sets[s].tasks[i]);
  }
}

SycTask* last_task() {
  for (int s = SYC_SET_COUNT - 1; s >= 0; --s) {
    if (K.sets[s].count > 0 && K.sets[s].tasks != nullptr) return K.sets[s].tasks[K.sets[s].count - 1];
  }
  return nullptr;
}

int intr(SycTask* t, int code, void* data) {
  return t->module != nullptr && t->module->TaskIntr != nullptr ? t->module->TaskIntr(t, code, data)
                                                                 : 0;
}

void role_intr(SycMasterMsg* m, int role_bit, int code) {
  SycTask* t = SykRoleTask(role_bit);
  if (t == nullptr) {
    m->status = SYC_MSG_NO_IRQ;
    return;
  }
  // The handler works on the payload in place, so what it writes there is in m when the answer is
  // sent.
  m->status = intr(t, code, m->payload) ? SYC_MSG_OK : SYC_MSG_ECHEC;
}

void put_purge(SycTask* t) {
  SycItem purge = item_inline(SYC_PURGE, 0);
  SycPut(t, &purge);
}

void exec_param(SycMasterMsg* m) {
  SycIntParam result;
  memcpy(&result, m->payload, sizeof result);
  // Each task sees a fresh copy of the request, so one task's changes do not reach the next. The
  // last task that accepts supplies the answer; if none does, the status set by SykExecute stands.
  each_task([&](SycTask* t) {
    SycIntParam copy;
    memcpy(&copy, m->payload, sizeof copy);
    if (intr(t, SYC_INT_PARAM, &copy)) {
      m->status = SYC_MSG_OK;
      result = copy;
    }
  });
  memcpy(m->payload, &result, sizeof result);
}

// One walk in channel order applies a running mode and purge flag, which the entries change on the
// way. The payload starts with the count (byte 0), the mode (4), the purge flag (8) and the role
// of the first entry's task (12). Entries of 16 bytes follow: the task's own mode, then the mode
// and purge flag for the tasks after it, then the role for the next entry.
void exec_mode(SycMasterMsg* m) {
  const uint8_t* p = m->payload;
  constexpr int kMaxEntries = (SYC_MSG_PAYLOAD - 16) / 16;
  int count = msg_word16(p);
  // Keeps the last entry read inside the payload.
  if (count > kMaxEntries) count = kMaxEntries;
  int32_t mode = msg_word32(p + 4);
  int purge = msg_word16(p + 8);
  int entry = 0;
  bool failed = false;
  SycTask* target = count >= 1 ? SykRoleTask(msg_word16(p + 12)) : nullptr;
  if (count >= 1 && target == nullptr) failed = true;
  SycTask* previous = nullptr;
  for (int s = 0; s < SYC_SET_COUNT && !failed; ++s) {
    SycSet& set = K.sets[s];
    if (set.activity < 0) set.activity = -set.activity;
    for (int i = 0; i < set.count && set.tasks != nullptr && !failed; ++i) {
      SycTask* t = set.tasks[i];
      t->status &= ~1;
      if (purge) {
        SycPurge(t, 2);
        intr(t, SYC_INT_CLEAR, nullptr);
        if (previous != nullptr) {
          // After the purge the task before starts again with no puts counted, and one that was
          // held as full is released.
          previous->put_count = 0;
          if (previous->go_state == SYC_GO_FULL) previous->go_state = SYC_GO_RESUMED;
        }
        t->flow_notice = 0;
      }
      bool own = false;
      while (entry < count && target == t) {
        const uint8_t* e = p + 16 + 16 * entry;
        t->mode = msg_word32(e);
        // These two take effect from the next task on; this task's purge was decided above.
        mode = msg_word32(e + 4);
        purge = msg_word16(e + 8);
        const int role = msg_word16(e + 12);
        ++entry;
        own = true;
        target = entry < count ? SykRoleTask(role) : nullptr;
        // Entries must follow channel order, since the walk does not turn back; the same task may
        // be named again.
        if (entry < count && (target == nullptr || order(target) < order(t))) failed = true;
      }
      if (!own) t->mode = mode;
      previous = t;
    }
  }
  if (failed) {
    // Some tasks may already have new modes, so a refused list stops them all in standard mode
    // rather than leave a mixture.
    each_task([](SycTask* t) {
      t->mode = SYC_MODE_STANDARD;
      t->go_state = SYC_GO_STOPPED;
      t->flow_notice = 0;
    });
    m->status = SYC_MSG_ECHEC;
    return;
  }
  if (purge) {
    SycTask* last = last_task();
    if (last != nullptr) put_purge(last);
  }
  m->answer = 0;
  m->status = SYC_MSG_OK;
}

// The task after t in channel order (the first task of the next set with tasks).
SycTask* after(int set, int index) {
  if (SycTask* t = task_at(set, index + 1)) return t;
  for (int s = set + 1; s < SYC_SET_COUNT; ++s) {
    if (SycTask* t = task_at(s, 0)) return t;
  }
  return nullptr;
}

void exec_smod(SycMasterMsg* m) {
  const uint8_t* p = m->payload;
  const int32_t v = msg_word32(p);
  const int all = msg_word16(p + 4), back = msg_word16(p + 6);
  int set = msg_word16(p + 8), channel = msg_word16(p + 10), index = msg_word16(p + 12);
  // 1 when the new state holds the task; the task after it is told through flow_notice.
  const int n = v == SYC_GO_FULL || v == SYC_GO_STOPPED ? 1 : 0;
  const int orig_set = set, orig_index = index;
  // Moves the target one task back, across empty sets if need be: set 1, index 0 becomes set 0,
  // index 2 when set 0 has three tasks.
  if (back && set >= 0 && set <= 2) {
    if (index > 0) {
      --index;
    } else {
      int s = set - 1;
      while (s >= 0 && K.sets[s].count == 0) --s;
      if (s < 0) {
        m->status = SYC_MSG_NO_IRQ;
        return;
      }
      set = s;
      index = K.sets[s].count - 1;
    }
  }
  SycTask* at = task_at(set, index);
  if (set < 0 || channel < 0 || index < 0 || at == nullptr) {
    m->status = SYC_MSG_NO_IRQ;
    return;
  }
  if (all) {
    bool left_full = false;
    each_task([&](SycTask* t) {
      if (order(t) >= order(at)) return;
      if (n) {
        t->go_state = v;
        t->flow_notice = 1;
      } else if (t->go_state == SYC_GO_FULL) {
        left_full = true;
      } else {
        t->go_state = v;
        t->flow_notice = left_full ? 1 : 0;
        left_full = false;
      }
    });
  }
  at->go_state = v;
  m->status = SYC_MSG_OK;
  // With back, the task first named is the one that follows the target.
  SycTask* next = back ? task_at(orig_set, orig_index) : after(set, index);
  if (next != nullptr) next->flow_notice = n;
  if (syc_msg.kernel_trace >= 2) SycMasterDump();
}

void exec_purge(SycMasterMsg* m) {
  int32_t voice = -1;
  // Bytes after the header are a voice name; without them the handlers receive -1.
  if (m->length > SYC_MSG_HEADER) {
    char name[SYC_MSG_PAYLOAD + 1];
    int n = m->length - SYC_MSG_HEADER;
    if (n > SYC_MSG_PAYLOAD) n = SYC_MSG_PAYLOAD;
    memcpy(name, m->payload, n);
    // The name may fill the whole payload without a null, hence the extra byte in the buffer.
    name[n] = '\0';
    voice = vox_index(name);
  }
  m->status = SYC_MSG_OK;
  bool first = true;
  for (int s = SYC_SET_COUNT - 1; s >= 0; --s) {
    SycSet& set = K.sets[s];
    for (int i = set.count - 1; i >= 0 && set.tasks != nullptr; --i) {
      SycTask* t = set.tasks[i];
      SycPurge(t, 3);
      int32_t data = voice;
      // One refusal makes the whole answer a failure, but the remaining tasks are still purged and
      // reset.
      if (!intr(t, SYC_INT_CLEAR, &data)) m->status = SYC_MSG_ECHEC;
      t->mode = SYC_MODE_STANDARD;
      t->go_state = SYC_GO_NORMAL;
      t->flow_notice = 0;
      t->status &= ~1;
      // The walk runs backwards, so this is the last task of the channel, and the purge item is
      // put once.
      if (first) put_purge(t);
      first = false;
    }
  }
}

void resume_sets() {
  for (SycSet& set : K.sets) {
    if (set.activity < 0) set.activity = -set.activity;
  }
}

// Waits for the next tick (or the host's event): never a turn of the loop
// without either.
void wait_for_tick() {
  int ms = 200;
  if (K.tick_period > 0) {
    const int64_t since = ms_between(SycClock(), K.tick_mark);
    // The heartbeat wants more than a full period, hence the + 1: with period 20 and a mark 5 ms
    // old, the wait is 16 ms. The limits below cover a late tick and a clock set back.
    ms = static_cast<int>(K.tick_period + 1 - since);
    if (ms < 1) ms = 1;
    if (ms > K.tick_period + 1) ms = K.tick_period + 1;
  }
  if (syk_hooks.wait != nullptr) {
    syk_hooks.wait(ms);
    return;
  }
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}
}  // namespace

SycTask* SykRoleTask(int role_bit) {
  const int r = SycMasterRoleIndex(role_bit);
  return task_at(K.role_set[r], K.role_index[r]);
}

int SykGo(SycTask* t) {
  ScruteWindows(1);
  // Comes before the decision so that a request served now already counts, and before the null
  // test because SykLoop passes null just to have requests served.
  heartbeat();
  if (t == nullptr) return 0;
  bool trace = false;
  // go_calls 0 marks the start of a run; whoever calls TaskRun sets it. put_count is not reset
  // here.
  if (t->go_calls == 0) {
    t->read_count = t->flushes = t->commits = t->empty_reads = t->fins = 0;
    t->idle = 0;
    t->status = 0;
    if (t->go_limit == -1 && t->flush_limit == -1) t->go_flag = 1;
    trace = K.active && syc_msg.kernel_trace >= 3 && t != K.last_traced;
  } else {
    trace = K.active && syc_msg.kernel_trace >= 4 && t != K.last_traced;
  }
  const int answer = decide(t);
  // A turn that ends leaves none of its output waiting in a block.
  if (answer == SYC_MODE_PAUSE) SykFlushOut(t);
  if (trace) {
    K.last_traced = t;
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "%s\n", SycModeName(answer));
  }
  // Counted after the decision, so a go_limit of 1 is first reached on the second call.
  t->go_calls++;
  return answer;
}

int SykNextSet(int* set) {
  if (K.paused) {
    K.last_set = 0;
    return 0;
  }
  // Schedule -1 means run whenever possible; sets with a positive period are left to SykPeriodic.
  auto ready = [](int s) { return K.schedule[s] == -1 && K.sets[s].activity > 0 && K.sets[s].count > 0; };
  // The search starts at the set chosen last, which keeps its turn while it is ready: after set 1
  // the order is 1, 2, 0.
  for (int s = K.last_set; s < SYC_SET_COUNT; ++s) {
    if (ready(s)) {
      K.last_set = *set = s;
      return 1;
    }
  }
  for (int s = 0; s < K.last_set; ++s) {
    if (ready(s)) {
      K.last_set = *set = s;
      return 1;
    }
  }
  K.last_set = 0;
  return 0;
}

// A held set, with negative activity, still counts as able to run, because a request can make it
// positive again.
int SykCanRun() {
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    if (K.sets[s].count == 0) continue;
    // The first set with tasks reads the input: the sets after it only read
    // what it puts, so the run goes on only when it is run itself.
    return K.sets[s].activity != 0 && (K.schedule[s] == -1 || K.schedule[s] > 0);
  }
  return 0;
}

void SykSetStatus(int set, int s) {
  SycSet& rec = K.sets[set];
  SycTask* first = rec.count > 0 && rec.tasks != nullptr ? rec.tasks[0] : nullptr;
  if (syc_msg.kernel_trace >= 2) {
    SycWhere(first, nullptr, 0);
    // Splits the status into its low four bits and the rest: 0x23 prints as x23= x3+(x2*x10).
    SycMessage(MSG_TRACE, "<<< x%x= x%x+(x%x*x%x)\n", s, s & 15, s / 16, 16);
  }
  // Activity above 1 asks for every status to be reported; otherwise only those from 16 up are.
  if (rec.activity > 1 || s >= 16) {
    if (!(s == 1 && SykRoleTask(SYC_ROLE_MARK) == nullptr))
      SykAck(2, 0, 0, 0, SYC_CMD_MODE, s, 0, nullptr);
    if (s != 1) SycMasterHoldAll();
    if (s >= 16) {
      K.lost = 1;
      SycMessage(MSG_PERTE, "Perte de flux sur erreur x%x= x%x+(x%x*x%x)\n", s, s & 15, s / 16, 16);
    }
  }
  // The sign alone holds the set, so resume_sets or exec_mode can restore the same value. It
  // changes last because the test above needs it positive.
  if (rec.activity > 0) rec.activity = -rec.activity;
}

void SykLoop() {
  for (;;) {
    int s = 0;
    bool nothing = true;
    if (SykNextSet(&s)) {
      SycTask* first = K.sets[s].tasks[0];
      first->go_calls = 0;
      if (syc_msg.kernel_trace == 1) {
        SycWhere(first, nullptr, 0);
        SycMessage(MSG_TRACE, ">>>\n");
      }
      const int status = first->module->TaskRun != nullptr ? first->module->TaskRun(first) : 0;
      if (status != 0) SykSetStatus(s, status);
      // Input that found nothing (an empty ring, a null or quiet line) leaves
      // nothing to do until the next tick or event.
      nothing = status == 0 && (first->idle || first->empty_reads > 0);
    }
    if (nothing) {
      // SykExecute sets this again when the heartbeat serves a request; the loop then goes round
      // at once instead of waiting, as more may be queued.
      K.served = 0;
      const bool beat = syk_link.polls || K.periodic_sets || K.master_due;
      if (beat) SykGo(nullptr);
      if (!beat || !K.served) {
        if (syk_hooks.idle != nullptr) syk_hooks.idle();
        if (K.run) wait_for_tick();
      }
    }
    if (!K.run) break;
  }
}

void SykPeriodic() {
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    SycSet& set = K.sets[s];
    if (K.schedule[s] <= 0 || set.activity <= 0 || K.paused || set.count == 0) continue;
    if (ms_between(set.deadline, syc_msg.now) >= 0) continue;
    // Counted from now, not from the old deadline, so missed periods are dropped: deadline 1000,
    // now 1070 and period 50 give 1120.
    set.deadline = time_add_ms(syc_msg.now, K.schedule[s]);
    SycTask* first = set.tasks[0];
    first->go_calls = 0;
    const int status = first->module->TaskRun != nullptr ? first->module->TaskRun(first) : 0;
    if (status != 0) SykSetStatus(s, status);
  }
}

int SykExecute(SycMasterMsg* m) {
  if (m->cls != SYC_CLASS_RQT && m->cls != SYC_CLASS_RAK) return 1;
  if (m->cls == SYC_CLASS_RAK) {
    // An acknowledgement goes to the task whose set and index it carries; without a matching task
    // it is dropped.
    SycTask* t = m->answer ? task_at(m->set, m->task) : nullptr;
    if (t != nullptr) {
      intr(t, SYC_INT_ACK, m);
      m->answer = 0;
      K.served = 1;
    }
    return 1;
  }
  if (syc_msg.master_trace >= 5) {
    SycMessage(MSG_TRACE, "Syc     ");
    SykTrace(m);
  }
  // The default answer: a case that breaks without setting a status reports this one. The message
  // itself becomes the reply.
  m->status = SYC_MSG_NO_IRQ;
  m->cls = SYC_CLASS_ACK;
  uint8_t* p = m->payload;
  switch (m->kind) {
    case SYC_CMD_DBGIT:
    case SYC_CMD_DEBUG: {
      // The master's or the kernel's trace level moves by the word; the
      // answer carries the new level.
      int& trace = m->kind == SYC_CMD_DBGIT ? syc_msg.master_trace : syc_msg.kernel_trace;
      int32_t level = trace + msg_word32(p);
      trace = level;
      memcpy(p, &level, 4);
      m->status = SYC_MSG_OK;
      break;
    }
    case SYC_CMD_SYNCHRO:
      role_intr(m, SYC_ROLE_SYNCHRO, SYC_INT_SYNCHRO);
      break;
    case SYC_CMD_MARK:
      role_intr(m, SYC_ROLE_MARK, SYC_INT_MARK);
      break;
    case SYC_CMD_PAUSE:
      // Remembered so that a resume request older than this pause is ignored.
      K.pause_number = m->sequence;
      K.paused = 1;
      if (syc_msg.kernel_trace >= 2) SycMasterDump();
      role_intr(m, SYC_ROLE_SYNCHRO, SYC_INT_PAUSE);
      break;
    case SYC_CMD_REPRISE:
      // Request numbers wrap at 16 bits: "older" is a negative difference.
      if (static_cast<int16_t>(m->sequence - K.pause_number) < 0) break;
      K.paused = 0;
      resume_sets();
      each_task([](SycTask* t) {
        // Full and stopped tasks keep their state through a resume.
        if (t->go_state == SYC_GO_NORMAL) t->go_state = SYC_GO_RESUMED;
      });
      if (syc_msg.kernel_trace >= 2) SycMasterDump();
      role_intr(m, SYC_ROLE_SYNCHRO, SYC_INT_REPRISE);
      break;
    case SYC_CMD_PARAM:
      exec_param(m);
      break;
    case SYC_CMD_MEMO:
      role_intr(m, SYC_ROLE_MEMO, SYC_INT_MEMO);
      break;
    case SYC_CMD_MODE:
      exec_mode(m);
      break;
    case SYC_CMD_SMOD:
      exec_smod(m);
      break;
    case SYC_CMD_PURGE:
      exec_purge(m);
      break;
    case SYC_CMD_CFLUX:
    case SYC_CMD_FLUSW:
      break;
    case SYC_CMD_FLUXM:
      if (msg_word32(p) == 0) {
        SycMasterHoldAll();
        m->status = SYC_MSG_OK;
      }
      break;
    case SYC_CMD_STOP:
      if (m->stack != 1) break;
      m->status = SYC_MSG_OK;
      // The first stop lets SykLoop end after its current pass. One that arrives with K.run
      // already 0 stops every task, so that decide answers 3.
      if (K.run) {
        K.run = 0;
      } else {
        each_task([](SycTask* t) { t->go_state = SYC_GO_STOPPED; });
      }
      break;
    default:
      // An unknown kind is neither answered nor counted as served.
      return K.run;
  }
  K.served = 1;
  if (m->answer) SykAckToMaster(m);
  return K.run;
}
