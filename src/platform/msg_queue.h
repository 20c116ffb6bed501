// Thread queues, sent-message records and the calls between the message
// layer (window.cpp) and the socket layer (ipc.cpp). Internal.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window.h"

namespace plat::detail {

using Clock = std::chrono::steady_clock;
struct ThreadQueue;

// The answer to a send or a query, awaited by one thread; guarded by that
// thread's queue mutex. For a request to another process, seq names it on
// the connection conn.
struct Completion {
  std::shared_ptr<ThreadQueue> waiter;
  bool done = false;
  bool cancelled = false;
  DWORD error = 0;  // non-zero: failed
  LRESULT result = 0;
  uint64_t conn = 0;
  uint64_t seq = 0;
};
// Fills the answer and wakes the waiting thread.
void complete(Completion& c, LRESULT result, DWORD error, bool cancelled = false);

// A sent message waiting in its receiver's queue. state moves once from
// queued to taken (by the receiver) or to cancelled (by the timed-out sender).
enum : int { SENT_QUEUED, SENT_TAKEN, SENT_CANCELLED };
struct SentRecord {
  std::atomic<int> state{SENT_QUEUED};
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool copydata = false;  // bytes and copy_kind replace lParam
  uint64_t copy_kind = 0;
  std::vector<uint8_t> bytes;
  DWORD sender_pid = 0;
  std::shared_ptr<Completion> local;  // sender in this process
  uint64_t conn = 0, seq = 0;         // sender in another process
};

struct Timer {
  HWND hwnd;
  uintptr_t id;
  UINT period;
  Clock::time_point due;
};

struct ThreadQueue {
  DWORD tid = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentRecord>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  bool alive = true;
  // The pollable descriptor (made on first request): an epoll set over an
  // eventfd written at each change and a timerfd armed for the earliest timer.
  int poll_fd = -1, event_fd = -1, timer_fd = -1;
};
// With the queue locked: wakes its waiting thread and signals its descriptor.
void wake(ThreadQueue& q);
// With the queue locked: arms the descriptor's timer for the earliest timer.
void arm_timers(ThreadQueue& q);

// Ends the calling thread's queue and windows now (before its thread handle
// signals); a later use makes a new queue.
void drop_thread_queue();

// Called by the socket layer for messages from other processes.
bool post_local_window(const MSG& msg);            // false: no such window
bool post_local_thread(DWORD tid, const MSG& msg);  // false: no such queue
bool send_local(const std::shared_ptr<SentRecord>& r);  // false: no such window
HWND find_local(const char* class_name, const char* title);

// The socket layer (ipc.cpp). All answer false when the process cannot be reached.
bool ipc_start();
bool ipc_post(DWORD pid, bool to_thread, DWORD target, UINT message, WPARAM wParam, LPARAM lParam);
bool ipc_send(DWORD pid, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const COPYDATASTRUCT* copy,
              const std::shared_ptr<Completion>& c);
void ipc_cancel(const Completion& c);
bool ipc_find(DWORD pid, const char* class_name, const char* title, const std::shared_ptr<Completion>& c);
void ipc_reply(uint64_t conn, uint64_t seq, LRESULT result, DWORD error);
// Process ids that own a message socket in the runtime folder, ours excluded.
std::vector<DWORD> ipc_peers();

}  // namespace plat::detail
