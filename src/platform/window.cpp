/*
 * Gives threads message queues, and lets windows be created, found, posted to and sent to, inside
 * the process or in another one through the ipc_ calls. A window handle carries its process id, by
 * which PostMessage and SendMessageTimeout choose between a local queue and the other process.
 * Posted messages wait until GetMessage or PeekMessage takes them; sent ones are run inside those
 * calls, or inside await() while the receiver itself waits for an answer, and finish() returns the
 * result to the sender. No window procedure is called with the state's or a queue's mutex held, so
 * procedures may call back into these functions.
 */
#include "platform/window.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/msg_queue.h"
#include "platform/object_table.h"
#include "platform/objects.h"

namespace plat {
namespace detail {
namespace {

struct Window {
  std::string class_name;
  std::string title;
  // Copied from the class when the window is created.
  WNDPROC proc = nullptr;
  DWORD tid = 0;
  // The queue of the creating thread. Comparing this pointer is how ownership is tested when a
  // window is destroyed or its thread ends.
  std::shared_ptr<ThreadQueue> queue;
};

struct WindowClass {
  std::string name;
  WNDPROC proc;
  UINT atom;
};

// The process's windows, classes and thread queues. Lock order: this mutex
// before any queue's mutex. Never freed: threads may use it during exit.
struct State {
  std::mutex m;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::map<HWND, Window> windows;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  // Where the search for a free handle slot starts; it runs from 1 to slot_count - 1, and slot 0
  // is not given out.
  unsigned next_slot = 1;
  uintptr_t next_timer = 1;
};
State& state() {
  static State* s = new State;
  return *s;
}

// Process id behind the message being handled on this thread; 0 outside a dispatched or delivered
// message.
thread_local DWORD current_sender = 0;

// Folds ASCII letters only and leaves other bytes alone; null gives an empty string.
std::string lower(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool same_text(const std::string& a, const char* b) { return lower(a.c_str()) == lower(b); }

// Answers a sent message by the way it came: straight into the sender's completion, or through its
// connection. Call it with no queue locked, because complete() locks the sender's queue.
void finish(SentRecord& r, LRESULT result, DWORD error) {
  if (r.local)
    complete(*r.local, result, error);
  else
    ipc_reply(r.conn, r.seq, result, error);
}

// Drops the thread's queue when the thread ends: its windows go, and the
// sends still waiting for it fail.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder() { release(); }
  void release() {
    if (!q) return;
    State& s = state();
    {
      std::lock_guard<std::mutex> lock(s.m);
      // Removed from the maps first so that no new lookup finds the queue. A thread that already
      // holds a pointer to it is turned away by the alive flag below.
      s.queues.erase(q->tid);
      for (auto it = s.windows.begin(); it != s.windows.end();)
        it = it->second.queue == q ? s.windows.erase(it) : std::next(it);
    }
    std::deque<std::shared_ptr<SentRecord>> left;
    {
      std::lock_guard<std::mutex> lock(q->m);
      q->alive = false;
      // Taken out under the lock but answered after it, since answering locks another thread's
      // queue and two threads ending together could otherwise block each other.
      left.swap(q->sent);
      for (int* fd : {&q->poll_fd, &q->event_fd, &q->timer_fd})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
    for (auto& r : left) {
      int expected = SENT_QUEUED;
      // A send that its sender has cancelled is no longer SENT_QUEUED and gets no answer.
      if (r->state.compare_exchange_strong(expected, SENT_TAKEN)) finish(*r, 0, ERROR_INVALID_WINDOW_HANDLE);
    }
    q.reset();
  }
};
thread_local QueueHolder holder;

}  // namespace

// A later call that needs a queue makes a new, empty one for the thread.
void drop_thread_queue() { holder.release(); }

// The calling thread's queue, made on first use; the process's message
// socket is opened with the first queue.
static std::shared_ptr<ThreadQueue> me() {
  if (!holder.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->tid = GetCurrentThreadId();
    State& s = state();
    {
      // me() takes the state's mutex here, so callers must not hold it already.
      std::lock_guard<std::mutex> lock(s.m);
      s.queues[q->tid] = q;
    }
    holder.q = q;
    ipc_start();
  }
  return holder.q;
}

void complete(Completion& c, LRESULT result, DWORD error, bool cancelled) {
  // done is set under the waiter's own mutex, the one it holds between testing done and sleeping,
  // so the wake-up cannot fall in between.
  std::lock_guard<std::mutex> lock(c.waiter->m);
  c.result = result;
  c.error = error;
  c.cancelled = cancelled;
  c.done = true;
  c.waiter->cv.notify_all();
}

// Called with the queue locked, as event_fd can be closed by the owning thread under that lock. It
// wakes both a thread asleep on cv and one polling the descriptor.
void wake(ThreadQueue& q) {
  q.cv.notify_all();
  if (q.event_fd >= 0) {
    uint64_t one = 1;
    ssize_t n = ::write(q.event_fd, &one, sizeof one);
    (void)n;  // a full counter is still readable
  }
}

// Called with the queue locked after a change to the timers. Sets the timer descriptor to the
// earliest due time; with no timers the zero value disarms it.
void arm_timers(ThreadQueue& q) {
  if (q.timer_fd < 0) return;
  Clock::time_point due = Clock::time_point::max();
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  itimerspec when{};
  if (due != Clock::time_point::max()) {
    // steady_clock counts CLOCK_MONOTONIC; 0 would disarm, so a due timer waits 1 ns.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    if (ns <= 0) ns = 1;
    // 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  ::timerfd_settime(q.timer_fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

// Hands out a shared pointer, so the queue outlives the state's lock even if its thread ends;
// users must then check alive. Null for a handle not in this process's map.
static std::shared_ptr<ThreadQueue> window_queue(HWND hwnd) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second.queue;
}

static bool push_posted(const std::shared_ptr<ThreadQueue>& q, const MSG& msg) {
  std::lock_guard<std::mutex> lock(q->m);
  if (!q->alive) return false;
  q->posted.push_back(msg);
  wake(*q);
  return true;
}

bool post_local_window(const MSG& msg) {
  auto q = window_queue(msg.hwnd);
  return q && push_posted(q, msg);
}

bool post_local_thread(DWORD tid, const MSG& msg) {
  std::shared_ptr<ThreadQueue> q;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.queues.find(tid);
    if (it != s.queues.end()) q = it->second;
  }
  return q && push_posted(q, msg);
}

// On false the record was not queued and nobody will answer it, so the caller must not wait.
bool send_local(const std::shared_ptr<SentRecord>& r) {
  auto q = window_queue(r->hwnd);
  if (!q) return false;
  std::lock_guard<std::mutex> lock(q->m);
  if (!q->alive) return false;
  q->sent.push_back(r);
  wake(*q);
  return true;
}

HWND find_local(const char* class_name, const char* title) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  // Null matches any class or title. The map is ordered by handle, so the lowest matching handle
  // wins.
  for (auto& [h, w] : s.windows)
    if ((!class_name || same_text(w.class_name, class_name)) && (!title || same_text(w.title, title))) return h;
  return 0;
}

// Runs one sent message in the calling (receiving) thread.
static void deliver(SentRecord& r) {
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(r.hwnd);
    // The window may have been destroyed since the send was queued; the sender then gets an error
    // instead of waiting on.
    if (it != s.windows.end() && it->second.tid == GetCurrentThreadId()) proc = it->second.proc;
  }
  if (!proc) {
    finish(r, 0, ERROR_INVALID_WINDOW_HANDLE);
    return;
  }
  LPARAM lp = r.lParam;
  COPYDATASTRUCT cds{};
  if (r.copydata) {
    // The structure and its bytes last only for this call, so the procedure must copy what it
    // wants to keep.
    cds = {r.copy_kind, static_cast<DWORD>(r.bytes.size()), r.bytes.data()};
    lp = static_cast<LPARAM>(reinterpret_cast<intptr_t>(&cds));
  }
  // Saved because calls nest: a procedure that sends a message can be handed another one while it
  // waits.
  DWORD saved = current_sender;
  current_sender = r.sender_pid;
  LRESULT result = proc(r.hwnd, r.message, r.wParam, lp);
  current_sender = saved;
  finish(r, result, 0);
}

// Serves the oldest sent message, if any; the lock is released meanwhile.
static bool serve_one(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
  if (q.sent.empty()) return false;
  auto r = std::move(q.sent.front());
  q.sent.pop_front();
  int expected = SENT_QUEUED;
  // The receiver and a timed-out sender race for this state and only one wins. True is returned
  // for a cancelled send too, as one entry was used up and the caller should look again.
  if (!r->state.compare_exchange_strong(expected, SENT_TAKEN)) return true;  // cancelled by its sender
  lock.unlock();
  deliver(*r);
  lock.lock();
  return true;
}

static bool matches(HWND want, UINT first, UINT last, HWND hwnd, UINT message) {
  if (want && hwnd != want) return false;
  // A range of 0 to 0 lets every message through; otherwise both ends are included.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Takes (or looks at) the next posted message, quit request or due timer.
// Called with the queue locked; *next_due gets the earliest pending timer.
static bool take(ThreadQueue& q, MSG* msg, HWND hwnd, UINT first, UINT last, bool remove,
                 Clock::time_point* next_due) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matches(hwnd, first, last, it->hwnd, it->message)) continue;
    *msg = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  // Comes after the posted messages and ignores the filter, so a quit request is seen once no
  // matching message is left.
  if (q.quit) {
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(), GetCurrentProcessId()};
    if (remove) q.quit = false;
    return true;
  }
  auto now = Clock::now();
  *next_due = Clock::time_point::max();
  for (Timer& t : q.timers) {
    if (!matches(hwnd, first, last, t.hwnd, WM_TIMER)) continue;
    if (t.due <= now) {
      *msg = MSG{t.hwnd, WM_TIMER, static_cast<WPARAM>(t.id), 0, GetTickCount(), GetCurrentProcessId()};
      if (remove) {
        // Counted from now, not from the missed time: a 10 ms timer found 35 ms late gives one
        // message and is next due 10 ms from now.
        t.due = now + std::chrono::milliseconds(t.period);
        arm_timers(q);
      }
      return true;
    }
    if (t.due < *next_due) *next_due = t.due;
  }
  return false;
}

// Waits for the answer of a send; see window.h for the time-out rules.
static BOOL await(ThreadQueue& q, Completion& c, SentRecord* local, UINT flags, UINT timeout, LRESULT* result) {
  std::unique_lock<std::mutex> lock(q.m);
  bool limited = timeout != INFINITE;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
  while (!c.done) {
    // Serving incoming sends here lets two threads send to each other without both waiting
    // forever; SMTO_BLOCK gives that up.
    if (!(flags & SMTO_BLOCK) && serve_one(q, lock)) continue;
    if (limited && Clock::now() >= deadline) {
      // The time-out acts once. If the receiver has already taken the message, the wait goes on
      // without limit: with a 100 ms limit, a message taken at 90 ms and handled for 500 ms
      // returns its result after about 590 ms.
      limited = false;
      if (local) {
        int expected = SENT_QUEUED;
        if (local->state.compare_exchange_strong(expected, SENT_CANCELLED)) {
          c.done = c.cancelled = true;
          break;
        }
      } else {
        // complete() needs this mutex, so it is not held across the call. The loop then waits for
        // the completion to be marked done.
        lock.unlock();
        ipc_cancel(c);
        lock.lock();
      }
      continue;
    }
    if (limited)
      q.cv.wait_until(lock, deadline);
    else
      q.cv.wait(lock);
  }
  if (c.cancelled) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (c.error) {
    SetLastError(c.error);
    return 0;
  }
  if (result) *result = c.result;
  return 1;
}

// Reads the process that a thread belongs to; 0 when unknown.
static DWORD thread_process(DWORD tid) {
  char path[64];
  // /proc also answers for the id of a single thread: for thread 503 of process 500 the Tgid line
  // reads 500.
  std::snprintf(path, sizeof path, "/proc/%u/status", tid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[256];
  DWORD pid = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Tgid: %u", &pid) == 1) break;
  std::fclose(f);
  return pid;
}

}  // namespace detail

using namespace detail;

UINT RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  std::string key = lower(wc->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The first class gets 0xC000 and the next 0xC001. Classes are never removed, so the count does
  // not repeat.
  UINT atom = 0xC000u + static_cast<UINT>(s.classes.size());
  s.classes[key] = WindowClass{wc->lpszClassName, wc->lpfnWndProc, atom};
  return atom;
}

HWND CreateWindowEx(DWORD, const char* class_name, const char* title, DWORD, int, int, int, int, HWND, void*,
                    void*, void*) {
  // Fetched before locking, because me() locks the same mutex.
  auto q = me();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  auto cls = s.classes.find(lower(class_name));
  if (cls == s.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  HWND base = static_cast<HWND>(getpid()) << slot_bits;
  for (unsigned i = 0; i < slot_count - 1; i++) {
    // Tries each slot from 1 to slot_count - 1 once, starting at next_slot and wrapping. Moving
    // next_slot past the one used keeps a destroyed window's handle from being given out again at
    // once.
    unsigned slot = 1 + (s.next_slot - 1 + i) % (slot_count - 1);
    if (s.windows.count(base | slot)) continue;
    s.next_slot = slot % (slot_count - 1) + 1;
    s.windows[base | slot] = Window{cls->second.name, title ? title : "", cls->second.proc, q->tid, q};
    return base | slot;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

BOOL DestroyWindow(HWND hwnd) {
  auto q = me();
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(hwnd);
    // Only the thread that created the window may destroy it; to others the handle is invalid.
    if (it == s.windows.end() || it->second.queue != q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    s.windows.erase(it);
  }
  std::lock_guard<std::mutex> lock(q->m);
  // Done after the state's lock is released. Posted messages for the window stay in the queue, and
  // DispatchMessage drops them.
  std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  arm_timers(*q);
  return 1;
}

// Knows this process's windows only.
BOOL IsWindow(HWND hwnd) { return window_queue(hwnd) != nullptr; }

HWND FindProcessWindow(DWORD pid, const char* class_name, const char* title) {
  if (pid == GetCurrentProcessId()) return find_local(class_name, title);
  auto q = me();
  auto c = std::make_shared<Completion>();
  // Set before the request goes out, because complete() locks the queue through it.
  c->waiter = q;
  if (!ipc_find(pid, class_name, title, c)) return 0;
  std::unique_lock<std::mutex> lock(q->m);
  // Gives up after 2 s and reports no window. Messages sent to this thread are not served during
  // the wait.
  q->cv.wait_for(lock, std::chrono::seconds(2), [&] { return c->done; });
  return c->done && !c->error ? static_cast<HWND>(c->result) : 0;
}

HWND FindWindow(const char* class_name, const char* title) {
  if (HWND h = find_local(class_name, title)) return h;
  // Peers are asked one after another, so three that do not answer can cost 6 s of waiting.
  for (DWORD pid : ipc_peers())
    if (HWND h = FindProcessWindow(pid, class_name, title)) return h;
  return 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

UINT RegisterWindowMessage(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // FNV-1a over the lower-case name: the same number in every process.
  uint32_t h = 2166136261u;
  for (char c : lower(name)) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  // The low 14 bits place the number in 0xC000 to 0xFFFF: a hash ending in 0x1234 gives 0xD234.
  return 0xC000u + (h & 0x3FFFu);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  auto q = me();
  std::unique_lock<std::mutex> lock(q->m);
  for (;;) {
    // Sent messages go before posted ones. The lock was released meanwhile, so everything is
    // looked at afresh.
    if (serve_one(*q, lock)) continue;
    Clock::time_point due;
    if (take(*q, msg, hwnd, first, last, true, &due)) return msg->message != WM_QUIT;
    // A timer set later by another thread still shortens the sleep, since SetTimer wakes the
    // queue.
    if (due == Clock::time_point::max())
      q->cv.wait(lock);
    else
      q->cv.wait_until(lock, due);
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  auto q = me();
  std::unique_lock<std::mutex> lock(q->m);
  // Serves the waiting sends even when nothing is then found for the caller.
  while (serve_one(*q, lock)) {
  }
  Clock::time_point due;
  return take(*q, msg, hwnd, first, last, (remove & PM_REMOVE) != 0, &due);
}

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(msg->hwnd);
    // A message for a destroyed window, or for one of another thread, is dropped with a result of
    // 0.
    if (it != s.windows.end() && it->second.tid == GetCurrentThreadId()) proc = it->second.proc;
  }
  if (!proc) return 0;
  DWORD saved = current_sender;
  current_sender = msg->sender_pid;
  LRESULT result = proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  current_sender = saved;
  return result;
}

void PostQuitMessage(int code) {
  auto q = me();
  std::lock_guard<std::mutex> lock(q->m);
  // A flag rather than a queued message: calls repeated before it is read merge into one, with the
  // last code.
  q->quit = true;
  q->quit_code = code;
  wake(*q);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  me();
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  // lParam points to the caller's data, which need not exist any more when a posted message is
  // read.
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ok;
  if (owner_pid(hwnd) == GetCurrentProcessId())
    ok = post_local_window(MSG{hwnd, message, wParam, lParam, GetTickCount(), GetCurrentProcessId()});
  else
    ok = ipc_post(owner_pid(hwnd), false, hwnd, message, wParam, lParam);
  if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return ok;
}

BOOL PostThreadMessage(DWORD tid, UINT message, WPARAM wParam, LPARAM lParam) {
  me();
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (post_local_thread(tid, MSG{0, message, wParam, lParam, GetTickCount(), GetCurrentProcessId()})) return 1;
  DWORD pid = thread_process(tid);
  // A thread of this process that gets here has no queue, so that is an error as well.
  if (pid == 0 || pid == GetCurrentProcessId() || !ipc_post(pid, true, tid, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return 0;
  }
  return 1;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // On failure result keeps its 0, which the caller cannot tell from an answer of 0.
  SendMessageTimeout(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           LRESULT* result) {
  auto q = me();
  const COPYDATASTRUCT* copy = nullptr;
  if (message == WM_COPYDATA) {
    copy = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(lParam));
    if (!copy || copy->cbData > COPYDATA_MAX || (copy->cbData && !copy->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  auto c = std::make_shared<Completion>();
  c->waiter = q;
  if (owner_pid(hwnd) != GetCurrentProcessId()) {
    if (!hwnd || !ipc_send(owner_pid(hwnd), hwnd, message, wParam, lParam, copy, c)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return await(*q, *c, nullptr, flags, timeout, result);
  }
  WNDPROC own = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (it->second.queue == q) own = it->second.proc;
  }
  // Runs with the lock released, and neither the flags nor the time-out apply.
  if (own) {  // the caller's own window: a plain call
    LRESULT r = own(hwnd, message, wParam, lParam);
    if (result) *result = r;
    return 1;
  }
  auto r = std::make_shared<SentRecord>();
  r->hwnd = hwnd;
  r->message = message;
  r->wParam = wParam;
  r->lParam = lParam;
  r->sender_pid = GetCurrentProcessId();
  r->local = c;
  if (copy) {
    r->copydata = true;
    r->copy_kind = copy->dwData;
    const uint8_t* p = static_cast<const uint8_t*>(copy->lpData);
    // deliver() points the receiver at this copy and not at the caller's memory.
    r->bytes.assign(p, p + copy->cbData);
  }
  if (!send_local(r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return await(*q, *c, r.get(), flags, timeout, result);
}

DWORD GetMessageSenderProcessId() { return current_sender ? current_sender : GetCurrentProcessId(); }

// Setting the same window and id again replaces the timer. The procedure argument is not used; a
// timer shows up as WM_TIMER in the queue of the window's thread, or of the caller without a
// window.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT ms, TIMERPROC) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    q = window_queue(hwnd);
    if (!q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  } else {
    q = me();
    if (!id) {
      State& s = state();
      std::lock_guard<std::mutex> lock(s.m);
      id = s.next_timer++;
    }
  }
  // With a period of 0 the timer would be due again at every look.
  if (ms == 0) ms = 1;
  std::lock_guard<std::mutex> lock(q->m);
  std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  q->timers.push_back(Timer{hwnd, id, ms, Clock::now() + std::chrono::milliseconds(ms)});
  arm_timers(*q);
  wake(*q);
  // A window timer with id 0 returns 1, because 0 means failure; it is still stored, and killed,
  // under id 0.
  return hwnd && !id ? 1 : id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
  auto q = hwnd ? window_queue(hwnd) : me();
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(q->m);
  // WM_TIMER is made up when the queue is read, so none is left waiting after this.
  auto n = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  arm_timers(*q);
  return n > 0;
}

// Returns one epoll descriptor that becomes readable for a new message or a due timer. The queue
// owns it and closes it when the thread ends, so callers must not close it; later calls return the
// same one.
int GetQueueDescriptor() {
  auto q = me();
  std::lock_guard<std::mutex> lock(q->m);
  if (q->poll_fd >= 0) return q->poll_fd;
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  int ev = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int tm = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  bool ok = ep >= 0 && ev >= 0 && tm >= 0;
  for (int fd : {ev, tm}) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    if (ok && ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e) != 0) ok = false;
  }
  if (!ok) {
    // Saved because close() may overwrite it.
    int err = errno;
    for (int fd : {ep, ev, tm})
      if (fd >= 0) ::close(fd);
    errno = err;
    return -1;
  }
  q->poll_fd = ep;
  q->event_fd = ev;
  q->timer_fd = tm;
  arm_timers(*q);
  // Whatever is already waiting shows at once.
  if (!q->posted.empty() || !q->sent.empty() || q->quit) wake(*q);
  return ep;
}

// Call this before emptying the queue with PeekMessage. A message that arrives between emptying
// and resetting would have its signal erased and stay unnoticed.
void ResetQueueDescriptor() {
  auto q = me();
  std::lock_guard<std::mutex> lock(q->m);
  uint64_t count;
  // The descriptor is non-blocking, so the loop ends with a failing read once the counter is back
  // to 0.
  if (q->event_fd >= 0) while (::read(q->event_fd, &count, sizeof count) > 0) {
    }
  if (q->timer_fd >= 0) {
    while (::read(q->timer_fd, &count, sizeof count) > 0) {
    }
    arm_timers(*q);  // a timer still due signals again
  }
}

DWORD GetNextTimerDelay() {
  auto q = me();
  std::lock_guard<std::mutex> lock(q->m);
  if (q->timers.empty()) return INFINITE;
  Clock::time_point due = Clock::time_point::max();
  for (const Timer& t : q->timers) due = std::min(due, t.due);
  auto now = Clock::now();
  if (due <= now) return 0;
  // Rounded up, so a wait of this length finds the timer due.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  // 1.2 ms is returned as 2. Very long delays stop one short of INFINITE, which stands for no
  // timer at all.
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace plat
