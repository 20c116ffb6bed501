// Windows, queues, timers and sends between threads of one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objects.h"
#include "platform/window.h"

using namespace plat;
using Clock = std::chrono::steady_clock;

namespace {

// Private messages for test_proc, numbered up from WM_APP + 1 so that none collides with WM_TIMER,
// WM_COPYDATA or WM_CLOSE, which reach the same windows.
enum : UINT { MARK = WM_APP + 1, COUNT, ECHO, QUIT_WITH, SLOW, COPY_SEEN };

// Shared by the windows of all threads, hence atomic. The count carries over from test to test, so
// a test that expects an absolute count sets it to 0 first.
std::atomic<int> marks{0};
std::atomic<bool> slow_ran{false};
// Written by the window's thread and read by the test only once SendMessage has returned; that
// order stands in for a lock.
std::vector<uint8_t> copied;
const void* copied_at = nullptr;

LRESULT test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case MARK: return ++marks;
    case COUNT: return marks;
    // The factor makes swapped parameters show: 20 and 2 give 42, but 2 and 20 would give 24.
    case ECHO: return static_cast<LRESULT>(wp) * 2 + lp;
    case QUIT_WITH: PostQuitMessage(static_cast<int>(wp)); return 0;
    case SLOW:
      slow_ran = true;
      Sleep(static_cast<DWORD>(wp));
      return 42;
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(lp));
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      copied.assign(p, p + cds->cbData);
      // Only the address is kept, for comparison with the sender's buffer; the bytes were copied
      // above because they are needed after the handler has returned.
      copied_at = cds->lpData;
      return static_cast<LRESULT>(cds->dwData);
    }
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void register_class() {
  // The initialiser runs once per process, and other threads that arrive meanwhile wait for it, so
  // workers and the main thread may all call this. A second RegisterClass of the same name would
  // fail.
  static bool done = [] {
    WNDCLASS wc{CS_HREDRAW | CS_VREDRAW, test_proc, "SoreldaMessagesTest"};
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

// The window belongs to the thread that calls this, so a worker has to create its own for sends to
// be served on that worker.
HWND make_window(const char* title = "test") {
  register_class();
  return CreateWindowEx(0, "SoreldaMessagesTest", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 500,
                        500, 0, nullptr, nullptr, nullptr);
}

// A thread with a window of its own: it signals `ready`, waits for `go`
// (not serving anything meanwhile), then runs its message loop and answers
// the quit code as its exit code.
struct WindowThread {
  HANDLE ready = CreateEvent(TRUE, FALSE);
  HANDLE go = CreateEvent(TRUE, FALSE);
  // Written by the new thread before it sets `ready`, which start() waits for, so the test reads
  // the finished value.
  HWND hwnd = 0;
  DWORD tid = 0;
  HANDLE thread = 0;
  bool loop = true;  // false: the thread ends at `go` without serving anything

  static DWORD run(void* arg) {
    auto* self = static_cast<WindowThread*>(arg);
    self->hwnd = make_window("worker");
    SetEvent(self->ready);
    WaitForSingleObject(self->go, INFINITE);
    if (!self->loop) return 5;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    // GetMessage returned false on WM_QUIT, so msg holds that message and its wParam is the code
    // given to PostQuitMessage.
    return static_cast<DWORD>(msg.wParam);
  }
  // With running false the caller has to set `go` itself before it waits for the thread to end. A
  // failed ASSERT returns from start() only; the calling test goes on.
  void start(bool running) {
    thread = CreateThread(run, this, &tid);
    ASSERT_NE(thread, 0u);
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    if (running) SetEvent(go);
  }
  // Closes handles but does not wait: the thread works on this object through its argument, so a
  // test must see the thread end before the object goes out of scope.
  ~WindowThread() {
    CloseHandle(ready);
    CloseHandle(go);
    if (thread) CloseHandle(thread);
  }
};

}  // namespace

TEST(Timer, NeverFiresBeforeItsPeriodAndFires) {
  HWND hwnd = make_window();
  ASSERT_NE(hwnd, 0u);
  for (HWND owner : {hwnd, HWND(0)}) {
    // Taken before SetTimer, so a pause between the two calls can only lengthen the measured time
    // and never make a correct timer look early.
    auto start = Clock::now();
    uintptr_t id = SetTimer(owner, 7, 30, nullptr);
    ASSERT_NE(id, 0u);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.hwnd, owner);
    // Compared with the returned id, not with 7: a timer without a window need not get the id that
    // was asked for.
    EXPECT_EQ(msg.wParam, id);
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_TRUE(KillTimer(owner, id));
    EXPECT_FALSE(KillTimer(owner, id));
  }
  // A killed timer posts nothing more.
  Sleep(50);
  // The 50 ms slept are longer than the 30 ms period, so a timer still armed would have come due
  // by now.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST(Loop, PostedMessagesComeBeforeTheQuitCode) {
  HWND hwnd = make_window();
  ASSERT_TRUE(PostMessage(hwnd, MARK, 1, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), MARK, 2, 0));
  // Requested while both posts are still queued: GetMessage has to hand out wParam 1 and 2 before
  // it returns false with code 3.
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));  // looking leaves it there
  EXPECT_EQ(msg.wParam, 1u);
  std::vector<std::pair<HWND, WPARAM>> seen;
  while (GetMessage(&msg, 0, 0, 0)) seen.push_back({msg.hwnd, msg.wParam});
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, WPARAM>>{{hwnd, 1}, {0, 2}}));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // The quit is handed out once; after it the queue is empty.
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST(Loop, QuitCodeOfAThreadBecomesItsExitCode) {
  WindowThread w;
  w.start(true);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(w.thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // PostQuitMessage acts on the thread that calls it, so the request has to travel through the
  // worker's own window procedure.
  ASSERT_TRUE(PostMessage(w.hwnd, QUIT_WITH, 9, 0));
  ASSERT_EQ(WaitForSingleObject(w.thread, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(w.thread, &code));
  EXPECT_EQ(code, 9u);
  // The thread's window went with it.
  EXPECT_FALSE(IsWindow(w.hwnd));
  EXPECT_FALSE(PostMessage(w.hwnd, MARK, 0, 0));
}

TEST(Send, ToABlockedThreadTimesOutAndIsNeverDelivered) {
  marks = 0;
  WindowThread w;
  w.start(false);
  for (UINT flags : {SMTO_NORMAL, SMTO_BLOCK}) {
    LRESULT r = -1;
    // Cleared so that the ERROR_TIMEOUT read below must come from this round's call.
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(w.hwnd, MARK, 0, 0, flags, 50, &r));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  }
  SetEvent(w.go);
  // Had either timed-out MARK stayed queued, it could run once the loop starts and raise the
  // count. 0 here and 1 for the next MARK show that both were withdrawn.
  EXPECT_EQ(SendMessage(w.hwnd, COUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(w.hwnd, MARK, 0, 0), 1);
  PostMessage(w.hwnd, QUIT_WITH, 0, 0);
  ASSERT_EQ(WaitForSingleObject(w.thread, 10000), WAIT_OBJECT_0);
}

TEST(Send, TakenBeforeTheTimeOutWaitsForTheAnswer) {
  slow_ran = false;
  WindowThread w;
  w.start(true);
  LRESULT r = 0;
  SetLastError(0);
  auto start = Clock::now();
  // SLOW sleeps 300 ms against a time-out of 100 ms. Once the worker has taken the message, the
  // call must outlast its time-out and bring back 42; if it is not taken in time, it must never
  // run.
  BOOL ok = SendMessageTimeout(w.hwnd, SLOW, 300, 0, SMTO_NORMAL, 100, &r);
  // Delivered exactly when answered, whichever way the race went.
  if (ok) {
    EXPECT_TRUE(slow_ran);
    EXPECT_EQ(r, 42);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  } else {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    // The round trip through the worker gives a SLOW that was still queued the chance to run
    // before slow_ran is checked.
    EXPECT_EQ(SendMessage(w.hwnd, COUNT, 0, 0), marks.load());
    EXPECT_FALSE(slow_ran);
  }
  PostMessage(w.hwnd, QUIT_WITH, 0, 0);
  ASSERT_EQ(WaitForSingleObject(w.thread, 10000), WAIT_OBJECT_0);
}

namespace {
enum : UINT { DONE = WM_APP + 50 };
// One side of the pair. The window and thread id are filled in before `start` is set and read by
// the other side only after it; the test reads `wrong` once the thread has ended.
struct Mutual {
  HWND own = 0;
  DWORD tid = 0;
  Mutual* other = nullptr;
  HANDLE ready = 0, start = 0;
  int wrong = 0;
};

// Sends to the other thread while it sends to us, then serves it until it
// reports that it has finished too.
DWORD mutual_run(void* arg) {
  auto* m = static_cast<Mutual*>(arg);
  m->own = make_window("mutual");
  SetEvent(m->ready);
  WaitForSingleObject(m->start, INFINITE);
  // While it waits for its own answer, each thread must serve the other's ECHO, or both would wait
  // for ever. The last round, i = 299, expects 599.
  for (int i = 0; i < 300; i++)
    if (SendMessage(m->other->own, ECHO, i, 1) != i * 2 + 1) m->wrong++;
  // Posted after the last answer has come back, so whoever receives it knows that no more sends
  // will follow and can leave its loop.
  PostThreadMessage(m->other->tid, DONE, 0, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) && msg.message != DONE) DispatchMessage(&msg);
  return 0;
}
}  // namespace

TEST(Send, TwoThreadsSendingToEachOtherBothGetTheirAnswers) {
  Mutual a, b;
  a.other = &b;
  b.other = &a;
  HANDLE start = CreateEvent(TRUE, FALSE);
  HANDLE threads[2];
  Mutual* both[2] = {&a, &b};
  for (int i = 0; i < 2; i++) {
    both[i]->ready = CreateEvent(TRUE, FALSE);
    both[i]->start = start;
    threads[i] = CreateThread(mutual_run, both[i], &both[i]->tid);
    ASSERT_EQ(WaitForSingleObject(both[i]->ready, 10000), WAIT_OBJECT_0);
  }
  SetEvent(start);
  for (int i = 0; i < 2; i++) {
    // The limit turns a deadlock into a failed assertion instead of a test run that hangs.
    ASSERT_EQ(WaitForSingleObject(threads[i], 20000), WAIT_OBJECT_0) << "deadlock";
    EXPECT_EQ(both[i]->wrong, 0);
    CloseHandle(threads[i]);
    CloseHandle(both[i]->ready);
  }
  CloseHandle(start);
}

TEST(Send, WaitingSenderFailsWhenTheReceivingThreadEnds) {
  WindowThread w;
  w.loop = false;
  w.start(false);
  struct Args {
    HWND target;
    BOOL ok;
    DWORD error;
  } args{w.hwnd, 1, 0};
  // The send has no time-out, so it needs a thread of its own: this one must stay free to set
  // `go`.
  HANDLE sender = CreateThread(
      [](void* p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        LRESULT r;
        a->ok = SendMessageTimeout(a->target, MARK, 0, 0, SMTO_NORMAL, INFINITE, &r);
        // Read inside the sender because the last error is kept per thread.
        a->error = GetLastError();
        return 0;
      },
      &args, nullptr);
  // Time for the sender to get into its wait. If it comes too late, the window is already gone and
  // the call fails with the same error.
  Sleep(20);
  SetEvent(w.go);  // the window thread ends without ever serving
  ASSERT_EQ(WaitForSingleObject(sender, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(args.ok);
  EXPECT_EQ(args.error, DWORD(ERROR_INVALID_WINDOW_HANDLE));
  CloseHandle(sender);
  WaitForSingleObject(w.thread, 10000);
}

TEST(Send, CopyDataIsCopiedByValue) {
  WindowThread w;
  w.start(true);
  std::string bytes = "copied by value";
  COPYDATASTRUCT cds{77, static_cast<DWORD>(bytes.size()), bytes.data()};
  LPARAM lp = static_cast<LPARAM>(reinterpret_cast<intptr_t>(&cds));
  EXPECT_EQ(SendMessage(w.hwnd, WM_COPYDATA, 0, lp), 77);
  EXPECT_EQ(std::string(copied.begin(), copied.end()), bytes);
  // Even within one process the receiver gets a copy, not the sender's pointer.
  EXPECT_NE(copied_at, static_cast<const void*>(bytes.data()));
  // A post returns before the message is handled, so the sender could not tell when its buffer may
  // go; it is refused.
  EXPECT_FALSE(PostMessage(w.hwnd, WM_COPYDATA, 0, lp));
  PostMessage(w.hwnd, QUIT_WITH, 0, 0);
  ASSERT_EQ(WaitForSingleObject(w.thread, 10000), WAIT_OBJECT_0);
}

TEST(Send, OwnWindowIsCalledAndMissingWindowsFail) {
  HWND hwnd = make_window();
  // No loop runs on this thread: a send to its own window calls test_proc directly.
  EXPECT_EQ(SendMessage(hwnd, ECHO, 20, 2), 42);
  HWND gone = make_window();
  ASSERT_TRUE(DestroyWindow(gone));
  LRESULT r;
  for (HWND bad : {gone, HWND(0)}) {
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(bad, MARK, 0, 0, SMTO_NORMAL, 100, &r));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessage(gone, MARK, 0, 0));
  }
  EXPECT_FALSE(PostThreadMessage(1, MARK, 0, 0));  // no such thread of ours
  // WM_CLOSE through DefWindowProc destroys the window.
  EXPECT_TRUE(IsWindow(hwnd));
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Windows, FindWindowAndRegisteredMessages) {
  HWND hwnd = make_window("TTS Engine Local");
  // Class and title match without regard to case, and a null class name matches by title alone.
  EXPECT_EQ(FindWindow("soreldamessagestest", "tts engine local"), hwnd);
  EXPECT_EQ(FindWindow(nullptr, "TTS ENGINE LOCAL"), hwnd);
  EXPECT_EQ(FindWindow("SoreldaMessagesTest-none", nullptr), 0u);
  // Differs from the registered name only in case, so it counts as a duplicate.
  WNDCLASS again{0, test_proc, "SOreldaMessagesTest"};
  EXPECT_EQ(RegisterClass(&again), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr), 0u);

  UINT notif = RegisterWindowMessage("ZEPHAL_NOTIF");
  // 0xC000 to 0xFFFF is the range of registered messages, well above WM_APP and the private
  // numbers built on it.
  EXPECT_GE(notif, 0xC000u);
  EXPECT_LE(notif, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("zephal_notif"), notif);
  EXPECT_NE(RegisterWindowMessage("ZEPHAL_OTHER"), notif);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  DestroyWindow(hwnd);
}

TEST(Windows, MessageBoxWritesToTheErrorOutput) {
  testing::internal::CaptureStderr();
  // Must return IDOK without waiting for anybody to press a button.
  EXPECT_EQ(MessageBox(0, "Unable to lock the zephalParam global memory handle or mapping file.",
                       "SORELDA SAPI ENGINE", MB_OK | MB_ICONWARNING),
            IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SORELDA SAPI ENGINE: Unable to lock the zephalParam global memory handle or mapping file.\n");
}
