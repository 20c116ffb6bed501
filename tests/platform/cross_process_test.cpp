// Messages, copied data and mappings between this test and a peer process.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/peer_protocol.h"
#include "platform/mapping.h"
#include "platform/objects.h"
#include "platform/window.h"

using namespace plat;

namespace {

// What the test window has seen from the peer.
struct Seen {
  HWND peer = 0;
  bool blocked_seen = false;
  bool blocked_send_ok = true;
  DWORD blocked_send_error = 0;
  std::vector<uint8_t> echo;
  DWORD echo_sender = 0;
  int marks = 0;
  bool watchdog = false;
} seen;
HWND peer_window_for_block = 0;

LRESULT test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case peer::READY: seen.peer = static_cast<HWND>(wp); return 0;
    case peer::BLOCKED: {
      // The peer is now stuck in its SMTO_BLOCK send to us: it cannot take
      // this one, which must time out and never arrive.
      LRESULT r = 0;
      seen.blocked_seen = true;
      SetLastError(0);
      seen.blocked_send_ok = SendMessageTimeout(peer_window_for_block, peer::MARK, 0, 0, SMTO_BLOCK, 100, &r);
      seen.blocked_send_error = GetLastError();
      PostMessage(hwnd, WM_NULL, 0, 0);  // wakes pump_until, which only sees posted messages
      return 1;
    }
    case peer::PING: return 41;
    case peer::MARK: ++seen.marks; return 0;
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(lp));
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      seen.echo.assign(p, p + cds->cbData);
      seen.echo_sender = GetMessageSenderProcessId();
      return 1;
    }
    case WM_TIMER: seen.watchdog = true; return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Pumps messages until done() holds or the 20 s watchdog fires.
template <class Pred>
bool pump_until(HWND hwnd, Pred done) {
  seen.watchdog = false;
  SetTimer(hwnd, 99, 20000, nullptr);
  MSG msg;
  while (!done() && !seen.watchdog && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  KillTimer(hwnd, 99);
  return done();
}

class CrossProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASS wc{0, test_proc, "SoreldaCrossTest"};
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd_ = CreateWindowEx(0, "SoreldaCrossTest", "cross", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, 0u);
    seen = Seen{};
    std::string arg = std::to_string(hwnd_);
    const char* argv[] = {"platform_peer", "serve", arg.c_str(), nullptr};
    ASSERT_TRUE(CreateProcess(PLATFORM_PEER, argv, nullptr, &info_));
    ASSERT_TRUE(pump_until(hwnd_, [] { return seen.peer != 0; })) << "the peer did not start";
    peer_ = seen.peer;
    peer_window_for_block = peer_;
  }
  void TearDown() override {
    if (info_.hProcess) {
      PostThreadMessage(info_.dwThreadId, peer::EXIT, 0, 0);
      if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0) kill(info_.dwProcessId, SIGKILL);
      WaitForSingleObject(info_.hProcess, 10000);
      CloseHandle(info_.hProcess);
    }
    DestroyWindow(hwnd_);
  }
  HWND hwnd_ = 0;
  HWND peer_ = 0;
  PROCESS_INFORMATION info_{};
};

}  // namespace

TEST_F(CrossProcess, OneMiBOfCopyDataComesBackWithItsChecksum) {
  std::vector<uint8_t> bytes(1u << 20);
  std::mt19937 rng(12);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  COPYDATASTRUCT cds{1, static_cast<DWORD>(bytes.size()), bytes.data()};
  LRESULT sum = 0;
  ASSERT_TRUE(SendMessageTimeout(peer_, WM_COPYDATA, hwnd_, static_cast<LPARAM>(reinterpret_cast<intptr_t>(&cds)),
                                 SMTO_NORMAL, 20000, &sum));
  EXPECT_EQ(static_cast<uint32_t>(sum), peer::checksum(bytes.data(), bytes.size()));
  // The peer sent the bytes back to us while we waited.
  ASSERT_EQ(seen.echo.size(), bytes.size());
  EXPECT_EQ(peer::checksum(seen.echo.data(), seen.echo.size()), static_cast<uint32_t>(sum));
  EXPECT_EQ(seen.echo_sender, info_.dwProcessId);
}

TEST_F(CrossProcess, SendThatTimedOutIsNeverDelivered) {
  ASSERT_TRUE(PostMessage(peer_, peer::BLOCK, 0, 0));
  ASSERT_TRUE(pump_until(hwnd_, [] { return seen.blocked_seen; }));
  EXPECT_FALSE(seen.blocked_send_ok);
  EXPECT_EQ(seen.blocked_send_error, DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(SendMessage(peer_, peer::COUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(peer_, peer::MARK, 0, 0), 1);
}

TEST_F(CrossProcess, MappingWrittenByOneProcessIsReadByTheOther) {
  const size_t size = 64 << 10;
  HANDLE map = CreateFileMapping(-1, PAGE_READWRITE, size);
  ASSERT_NE(map, 0u);
  auto* view = static_cast<uint8_t*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0));
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < size / 2; i++) view[i] = static_cast<uint8_t>(i * 7 + 3);
  EXPECT_EQ(static_cast<uint32_t>(SendMessage(peer_, peer::MAP, map, size)), peer::checksum(view, size / 2));
  EXPECT_EQ(std::vector<uint8_t>(view + size / 2, view + size), std::vector<uint8_t>(size / 2, 0x5A));
  UnmapViewOfFile(view);
  CloseHandle(map);
  // Once closed by its creator the mapping is gone for the others.
  EXPECT_EQ(SendMessage(peer_, peer::MAP, map, size), -1);
}

TEST_F(CrossProcess, IdentitiesAndNestedSends) {
  EXPECT_EQ(SendMessage(peer_, peer::SENDER, 0, 0), static_cast<LRESULT>(GetCurrentProcessId()));
  EXPECT_EQ(SendMessage(peer_, peer::THREAD, 0, 0), static_cast<LRESULT>(info_.dwThreadId));
  EXPECT_EQ(SendMessage(peer_, peer::REGISTER, 0, 0), static_cast<LRESULT>(RegisterWindowMessage("zephal_notif")));
  EXPECT_EQ(SendMessage(peer_, peer::ECHO, 40, 2), 42);
  // The peer's send back to us is served while we wait for its answer.
  EXPECT_EQ(SendMessage(peer_, peer::PING_BACK, 0, 0), 42);
  EXPECT_EQ(FindWindow("SOreldaTestPeer", "Peer"), peer_);
}

// A process that posts and exits at once has its messages delivered: the
// peer stops this process, posts and exits, so that this process reads the
// posts together with the end of the connection.
TEST_F(CrossProcess, PostsOfAProcessThatExitedAreDelivered) {
  std::string pid = std::to_string(getpid()), window = std::to_string(hwnd_);
  const char* argv[] = {"platform_peer", "post-and-exit", pid.c_str(), window.c_str(), "3", nullptr};
  PROCESS_INFORMATION poster{};
  ASSERT_TRUE(CreateProcess(PLATFORM_PEER, argv, nullptr, &poster));
  ASSERT_EQ(WaitForSingleObject(poster.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeProcess(poster.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(poster.hProcess);
  EXPECT_TRUE(pump_until(hwnd_, [] { return seen.marks == 3; })) << seen.marks << " of 3 posts";
}

TEST_F(CrossProcess, QuitCodeBecomesTheExitCode) {
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info_.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(PostThreadMessage(info_.dwThreadId, peer::EXIT, 7, 0));
  ASSERT_EQ(WaitForSingleObject(info_.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info_.hProcess, &code));
  EXPECT_EQ(code, 7u);
}

TEST_F(CrossProcess, KilledPeerSignalsItsProcessHandles) {
  HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, info_.dwProcessId);
  ASSERT_NE(opened, 0u);
  EXPECT_EQ(WaitForSingleObject(opened, 0), DWORD(WAIT_TIMEOUT));
  ASSERT_EQ(kill(info_.dwProcessId, SIGKILL), 0);
  for (HANDLE h : {info_.hProcess, opened}) EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info_.hProcess, &code));
  EXPECT_EQ(code, 128u + SIGKILL);
  // Its window is gone with it.
  LRESULT r;
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeout(peer_, peer::ECHO, 1, 1, SMTO_NORMAL, 10000, &r));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  CloseHandle(opened);
}
