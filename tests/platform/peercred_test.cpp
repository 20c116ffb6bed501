// A process of another user cannot reach this process's windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/objects.h"
#include "platform/runtime_dir.h"
#include "platform/window.h"
#include "test_support.h"

using namespace plat;

namespace {
int marks = 0;
LRESULT count_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 12) return ++marks;
  return DefWindowProc(hwnd, msg, wp, lp);
}
}  // namespace

TEST(PeerCredentials, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  // A runtime folder that the other user can reach, so that only the
  // credential check stands in its way.
  std::string dir = testsup::temp_dir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  setenv("SORELDA_RUNTIME_DIR", dir.c_str(), 1);
  ASSERT_EQ(runtime_dir(), dir);

  WNDCLASS wc{0, count_proc, "SoreldaPeerCredTest"};
  ASSERT_NE(RegisterClass(&wc), 0u);
  HWND hwnd = CreateWindowEx(0, "SoreldaPeerCredTest", "target", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, 0u);
  std::string socket = dir + "/" + std::to_string(getpid());
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);

  std::string window = std::to_string(hwnd);
  const char* argv[] = {"platform_peer", "intrude", socket.c_str(), window.c_str(), nullptr};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(4);
    execv(PLATFORM_PEER, const_cast<char* const*>(argv));
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: could not connect, 5: could not start";

  // Nothing of it was delivered: the posted mark never arrives.
  ASSERT_TRUE(PostMessage(hwnd, WM_NULL, 0, 0));
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(marks, 0);
  // The same user still gets through.
  EXPECT_EQ(SendMessage(hwnd, WM_APP + 12, 0, 0), 1);
}
