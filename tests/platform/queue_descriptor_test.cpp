// The pollable descriptor of a thread's queue and the delay to its next
// timer, as a loop of another toolkit uses them.
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "platform/objects.h"
#include "platform/window.h"

using namespace plat;

namespace {

bool readable(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, wait_ms) == 1 && (p.revents & POLLIN);
}

LRESULT answer(HWND, UINT message, WPARAM wParam, LPARAM) { return message == WM_USER ? wParam * 2 : 0; }

TEST(QueueDescriptor, PostsSendsAndQuitSignalIt) {
  int fd = GetQueueDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(GetQueueDescriptor(), fd);
  ResetQueueDescriptor();
  EXPECT_FALSE(readable(fd, 0));

  DWORD me = GetCurrentThreadId();
  std::thread([me] { PostThreadMessage(me, WM_APP, 7, 0); }).join();
  EXPECT_TRUE(readable(fd, 5000));
  ResetQueueDescriptor();
  EXPECT_FALSE(readable(fd, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // reset never drops a message
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_EQ(msg.wParam, 7u);

  WNDCLASS wc{0, answer, "QueueDescriptorTest"};
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "QueueDescriptorTest", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(w, 0u);
  LRESULT got = 0;
  std::thread sender([&] { SendMessageTimeout(w, WM_USER, 21, 0, SMTO_NORMAL, 5000, &got); });
  EXPECT_TRUE(readable(fd, 5000));
  ResetQueueDescriptor();
  PeekMessage(&msg, 0, 0, 0, PM_REMOVE);  // serves the send
  sender.join();
  EXPECT_EQ(got, 42);

  PostQuitMessage(3);
  EXPECT_TRUE(readable(fd, 0));
  ResetQueueDescriptor();
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  DestroyWindow(w);
}

TEST(QueueDescriptor, DueTimersSignalItAndTheDelayCountsDown) {
  int fd = GetQueueDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(GetNextTimerDelay(), INFINITE);
  uintptr_t id = SetTimer(0, 0, 40, nullptr);
  ASSERT_NE(id, 0u);
  DWORD delay = GetNextTimerDelay();
  EXPECT_GT(delay, 0u);
  EXPECT_LE(delay, 40u);
  ResetQueueDescriptor();  // the change of timers signalled it
  EXPECT_FALSE(readable(fd, 0));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(readable(fd, 5000));  // the timer fell due
  EXPECT_EQ(GetNextTimerDelay(), 0u);
  ResetQueueDescriptor();
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_GT(GetNextTimerDelay(), 0u);
  ResetQueueDescriptor();
  EXPECT_FALSE(readable(fd, 0));  // taken: armed for the next period
  KillTimer(0, id);
  EXPECT_EQ(GetNextTimerDelay(), INFINITE);
}

}  // namespace
