/*
 * Hands out handles for mutexes, events, threads and processes and lets a thread wait on one of
 * them. A handle names a slot in a process-wide table of shared pointers; a call copies the
 * pointer out and then works under the object's own lock, so the table lock is not held during a
 * wait. Mutex, event and thread waits sleep on the object's condition variable until the other
 * side signals it. Process waits poll a pidfd instead, and the first to see the end records it
 * and, for a child, collects the exit status.
 */
#include "platform/objects.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/msg_queue.h"
#include "platform/object_table.h"

extern char** environ;

namespace plat {
namespace detail {

// The handle table: slots 1..1023, never freed (threads may still use it at exit).
struct Table {
  std::mutex m;
  std::vector<std::shared_ptr<Object>> slots = std::vector<std::shared_ptr<Object>>(slot_count);
  // Where the next search starts, in 1..1023. A closed slot is reused only when the search comes
  // round to it.
  unsigned next = 1;
};
static Table& table() {
  static Table* t = new Table;
  return *t;
}

HANDLE table_add(std::shared_ptr<Object> object) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  for (unsigned i = 0; i < slot_count - 1; i++) {
    // The search goes round a ring of 1023 slots that leaves out slot 0. With next = 1023, i = 0
    // gives 1 + 1022 % 1023 = 1023 and i = 1 gives 1 + 1023 % 1023 = 1.
    unsigned slot = 1 + (t.next - 1 + i) % (slot_count - 1);
    if (!t.slots[slot]) {
      t.slots[slot] = std::move(object);
      t.next = slot % (slot_count - 1) + 1;
      return static_cast<HANDLE>(getpid()) << slot_bits | slot;
    }
  }
  return 0;
}

std::shared_ptr<Object> table_get(HANDLE h) {
  // The id is compared on each call, so a handle of another process, or one inherited through
  // fork, is unknown here instead of naming whatever sits in the same slot.
  if (owner_pid(h) != static_cast<DWORD>(getpid())) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  // The caller gets its own reference, so the object outlives a CloseHandle from another thread
  // during a wait.
  return t.slots[h & (slot_count - 1)];
}

bool table_remove(HANDLE h) {
  if (owner_pid(h) != static_cast<DWORD>(getpid())) return false;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  auto& slot = t.slots[h & (slot_count - 1)];
  if (!slot) return false;
  slot.reset();
  return true;
}

}  // namespace detail

using detail::Kind;
using detail::Object;
using Clock = std::chrono::steady_clock;

namespace {

// owner and count change together: owner is 0 exactly when count is 0.
struct Mutex : Object {
  Mutex() : Object(Kind::mutex) {}
  std::mutex m;
  std::condition_variable cv;
  DWORD owner = 0;  // thread id, 0 = free
  unsigned count = 0;
};

struct Event : Object {
  Event() : Object(Kind::event) {}
  std::mutex m;
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;
};

// Held by the table slot and by the running thread itself, so the thread can still record its end
// here after the handle was closed.
struct Thread : Object {
  Thread() : Object(Kind::thread) {}
  std::mutex m;
  std::condition_variable cv;
  DWORD tid = 0;
  bool done = false;
  DWORD code = STILL_ACTIVE;
};

struct Process : Object {
  Process() : Object(Kind::process) {}
  ~Process() override {
    if (pidfd >= 0) close(pidfd);
  }
  std::mutex m;
  pid_t pid = 0;
  int pidfd = -1;
  bool child = false;
  bool ended = false;
  bool code_known = false;
  DWORD code = STILL_ACTIVE;
};

template <class T>
std::shared_ptr<T> get_as(HANDLE h, Kind kind) {
  auto o = detail::table_get(h);
  if (!o || o->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

HANDLE add_or_fail(std::shared_ptr<Object> o) {
  HANDLE h = detail::table_add(std::move(o));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// Waits on cv until ready() holds or ms pass; answers ready().
template <class Pred>
bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Pred ready) {
  // INFINITE is a marker, not a length, so it must not enter the deadline sum. ready() is checked
  // under the lock before sleeping and after each wake-up, so ms = 0 is a plain test.
  if (ms == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(ms), ready);
}

int pidfd_open(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Records the end of a process once its pidfd is readable; reaps a child.
void note_end(Process& p) {
  // The caller holds p.m. Several waits can see the same end, but only the first may reap, since
  // the pid of a reaped child can later belong to another process.
  if (p.ended) return;
  p.ended = true;
  if (!p.child) return;
  int status = 0;
  if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
    p.code_known = true;
    // An exit status of 3 gives 3; a child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status))
      p.code = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      p.code = 128u + static_cast<DWORD>(WTERMSIG(status));
  }
}

// Waits at most ms for the process to end; true when it has.
bool wait_process(Process& p, DWORD ms) {
  {
    std::lock_guard<std::mutex> lock(p.m);
    if (p.ended) return true;
  }
  // Fixed once, so that a poll restarted after EINTR waits for the time that is left and not for
  // ms again.
  auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    int timeout = -1;
    if (ms != INFINITE) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd pfd{p.pidfd, POLLIN, 0};
    int n = poll(&pfd, 1, timeout);
    if (n > 0) {
      std::lock_guard<std::mutex> lock(p.m);
      note_end(p);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The pidfd stays bound to this one process, so later waits cannot hit a new process that got the
// same pid.
std::shared_ptr<Process> make_process(pid_t pid, bool child) {
  int fd = pidfd_open(pid);
  if (fd < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  auto p = std::make_shared<Process>();
  p->pid = pid;
  p->pidfd = fd;
  p->child = child;
  return p;
}

}  // namespace

BOOL CloseHandle(HANDLE h) {
  if (!detail::table_remove(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE CreateMutex(BOOL initial_owner) {
  auto m = std::make_shared<Mutex>();
  if (initial_owner) {
    m->owner = GetCurrentThreadId();
    m->count = 1;
  }
  return add_or_fail(m);
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = get_as<Mutex>(h, Kind::mutex);
  if (!m) return 0;
  std::lock_guard<std::mutex> lock(m->m);
  if (m->owner != GetCurrentThreadId() || m->count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  // Only the last release frees the mutex: taken twice, the first release leaves count 1 and the
  // same owner. One wake-up is enough, as only one waiter can take it.
  if (--m->count == 0) {
    m->owner = 0;
    m->cv.notify_one();
  }
  return 1;
}

HANDLE CreateEvent(BOOL manual_reset, BOOL initial_state) {
  auto e = std::make_shared<Event>();
  e->manual = manual_reset != 0;
  e->signalled = initial_state != 0;
  return add_or_fail(e);
}

BOOL SetEvent(HANDLE h) {
  auto e = get_as<Event>(h, Kind::event);
  if (!e) return 0;
  std::lock_guard<std::mutex> lock(e->m);
  // A flag, not a counter: two sets before a wait let only one wait through on an auto-reset
  // event.
  e->signalled = true;
  if (e->manual)
    e->cv.notify_all();
  else
    e->cv.notify_one();
  return 1;
}

BOOL ResetEvent(HANDLE h) {
  auto e = get_as<Event>(h, Kind::event);
  if (!e) return 0;
  std::lock_guard<std::mutex> lock(e->m);
  e->signalled = false;
  return 1;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  auto o = detail::table_get(h);
  if (!o || o->kind == Kind::mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  switch (o->kind) {
    case Kind::mutex: {
      auto& m = static_cast<Mutex&>(*o);
      DWORD me = GetCurrentThreadId();
      std::unique_lock<std::mutex> lock(m.m);
      // A free mutex and one the caller owns both pass. The lock is held again on return, so no
      // other thread can take the mutex before owner is set.
      if (!wait_for(m.cv, lock, ms, [&] { return m.owner == 0 || m.owner == me; })) return WAIT_TIMEOUT;
      m.owner = me;
      m.count++;
      return WAIT_OBJECT_0;
    }
    case Kind::event: {
      auto& e = static_cast<Event&>(*o);
      std::unique_lock<std::mutex> lock(e.m);
      if (!wait_for(e.cv, lock, ms, [&] { return e.signalled; })) return WAIT_TIMEOUT;
      // Cleared under the lock that saw it set, so a second waiter finds it clear and sleeps on.
      if (!e.manual) e.signalled = false;
      return WAIT_OBJECT_0;
    }
    case Kind::thread: {
      auto& t = static_cast<Thread&>(*o);
      std::unique_lock<std::mutex> lock(t.m);
      return wait_for(t.cv, lock, ms, [&] { return t.done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    case Kind::process:
      return wait_process(static_cast<Process&>(*o), ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    case Kind::mapping:
      break;
  }
  return WAIT_FAILED;
}

HANDLE CreateThread(THREAD_START start, void* arg, DWORD* thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto t = std::make_shared<Thread>();
  // Entered before the thread starts, so a full table fails while nothing runs yet.
  HANDLE h = add_or_fail(t);
  if (!h) return 0;
  try {
    std::thread([t, start, arg] {
      {
        std::lock_guard<std::mutex> lock(t->m);
        t->tid = GetCurrentThreadId();
        t->cv.notify_all();
      }
      DWORD code = start(arg);
      detail::drop_thread_queue();  // its windows are gone once the handle signals
      std::lock_guard<std::mutex> lock(t->m);
      t->code = code;
      t->done = true;
      t->cv.notify_all();
    }).detach();
  } catch (...) {
    detail::table_remove(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::unique_lock<std::mutex> lock(t->m);
  // The thread reports its own id, so this returns only after it has begun to run. tid stays set,
  // so the wait also passes when start has already finished.
  t->cv.wait(lock, [&] { return t->tid != 0; });
  if (thread_id) *thread_id = t->tid;
  return h;
}

BOOL GetExitCodeThread(HANDLE h, DWORD* code) {
  auto t = get_as<Thread>(h, Kind::thread);
  if (!t || !code) return 0;
  std::lock_guard<std::mutex> lock(t->m);
  *code = t->done ? t->code : STILL_ACTIVE;
  return 1;
}

BOOL CreateProcess(const char* path, const char* const* argv, const char* current_dir,
                   PROCESS_INFORMATION* info) {
  if (!path || !argv || !argv[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (current_dir) posix_spawn_file_actions_addchdir_np(&actions, current_dir);
  pid_t pid = 0;
  int err = posix_spawn(&pid, path, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return 0;
  }
  auto p = make_process(pid, true);
  HANDLE h = p ? add_or_fail(p) : 0;
  // Without a handle the caller could not wait for the child, so it is killed and then reaped,
  // which keeps it from staying a zombie.
  if (!h) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  if (info) {
    info->hProcess = h;
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  } else {
    CloseHandle(h);
  }
  return 1;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
  // kill takes 0 and negative ids as process groups, so they are refused first; a DWORD above
  // 0x7FFFFFFF turns negative in the cast.
  if (pid == 0 || static_cast<pid_t>(pid) <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A process of another user is refused as it would be by the system.
  if (kill(static_cast<pid_t>(pid), 0) != 0) {
    SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return 0;
  }
  siginfo_t info{};
  // Succeeds only for a child of the caller, running or ended. WNOWAIT leaves an ended one
  // unreaped, so note_end can still collect its status.
  bool child = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  auto p = make_process(static_cast<pid_t>(pid), child);
  return p ? add_or_fail(p) : 0;
}

BOOL GetExitCodeProcess(HANDLE h, DWORD* code) {
  auto p = get_as<Process>(h, Kind::process);
  if (!p || !code) return 0;
  // A wait of zero length records an end not yet noticed; without it such a process would still
  // read STILL_ACTIVE.
  wait_process(*p, 0);
  std::lock_guard<std::mutex> lock(p->m);
  if (!p->ended) {
    *code = STILL_ACTIVE;
    return 1;
  }
  if (!p->code_known) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  *code = p->code;
  return 1;
}

}  // namespace plat
