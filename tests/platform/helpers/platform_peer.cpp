// The peer process of the cross-process tests.
//   platform_peer serve TEST_WINDOW   -- a window that answers peer_protocol.h
//   platform_peer intrude SOCKET TEST_WINDOW
//                                    -- writes a post and a send frame straight to
//                                       SOCKET; exit 0 when the connection is closed
//                                       unanswered, 1 when it is answered or stays
//                                       open, 3 when it cannot connect
//   platform_peer post-and-exit TEST_PID TEST_WINDOW N
//                                    -- stops the test process, posts N MARKs to
//                                       TEST_WINDOW and exits; a child of its own
//                                       lets the test go on once it has exited, so
//                                       the test reads the posts with the end of the
//                                       connection
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "peer_protocol.h"
#include "platform/ipc_frame.h"
#include "platform/mapping.h"
#include "platform/objects.h"

using namespace plat;

static HWND test_window = 0;
static LRESULT marks = 0;

static LRESULT peer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(lp));
      if (cds->dwData == 1) {
        COPYDATASTRUCT back{2, cds->cbData, cds->lpData};
        SendMessage(test_window, WM_COPYDATA, hwnd, static_cast<LPARAM>(reinterpret_cast<intptr_t>(&back)));
      }
      return peer::checksum(cds->lpData, cds->cbData);
    }
    case peer::BLOCK: {  // posted: block in a send that the test answers when it likes
      LRESULT r = 0;
      SendMessageTimeout(test_window, peer::BLOCKED, 0, 0, SMTO_BLOCK, 20000, &r);
      return 0;
    }
    case peer::MARK: return ++marks;
    case peer::COUNT: return marks;
    case peer::MAP: {
      auto* view = static_cast<uint8_t*>(MapViewOfFile(static_cast<HANDLE>(wp), FILE_MAP_ALL_ACCESS, 0, 0));
      if (!view) return -1;
      size_t half = static_cast<size_t>(lp) / 2;
      LRESULT sum = peer::checksum(view, half);
      std::memset(view + half, 0x5A, half);
      UnmapViewOfFile(view);
      return sum;
    }
    case peer::SENDER: return GetMessageSenderProcessId();
    case peer::THREAD: return GetCurrentThreadId();
    case peer::PING_BACK: return SendMessage(test_window, peer::PING, 0, 0) + 1;
    case peer::ECHO: return static_cast<LRESULT>(wp) + lp;
    case peer::REGISTER: return RegisterWindowMessage("ZEPHAL_NOTIF");
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

static int serve() {
  WNDCLASS wc{0, peer_proc, "SoreldaTestPeer"};
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "SoreldaTestPeer", "peer", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  if (!hwnd || !PostMessage(test_window, peer::READY, hwnd, 0)) return 100;
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (!msg.hwnd && msg.message == peer::EXIT) PostQuitMessage(static_cast<int>(msg.wParam));
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

static int intrude(const char* path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 3;
  detail::FrameHeader frames[2]{};
  frames[0].kind = detail::F_POST_WINDOW;
  frames[1].kind = detail::F_SEND;
  frames[1].seq = 1;
  for (auto& f : frames) {
    f.target = test_window;
    f.message = peer::MARK;
  }
  if (send(fd, frames, sizeof frames, MSG_NOSIGNAL) < 0) return 0;
  // Refused: the connection is closed at once. Answered or left open: not refused.
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char answer[sizeof(detail::FrameHeader)];
  ssize_t n = read(fd, answer, sizeof answer);
  return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1;
}

// Whether process pid is stopped (state T in /proc/PID/stat).
static bool stopped(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[512] = {};
  size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  const char* close = static_cast<const char*>(memrchr(line, ')', n));
  return close && close[1] == ' ' && close[2] == 'T';
}

static int post_and_exit(pid_t test, int n) {
  pid_t self = getpid();
  pid_t watcher = fork();
  if (watcher < 0) return 3;
  if (watcher == 0) {
    while (getppid() == self) usleep(1000);
    kill(test, SIGCONT);
    _exit(0);
  }
  if (kill(test, SIGSTOP) != 0) return 3;
  for (int i = 0; i < 10000 && !stopped(test); ++i) usleep(1000);
  for (int i = 1; i <= n; ++i)
    if (!PostMessage(test_window, peer::MARK, static_cast<WPARAM>(i), 0)) return 4;
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "post-and-exit")) {
    test_window = static_cast<HWND>(std::strtoul(argv[3], nullptr, 0));
    return post_and_exit(static_cast<pid_t>(std::atoi(argv[2])), std::atoi(argv[4]));
  }
  if (argc == 3 && !std::strcmp(argv[1], "serve")) {
    test_window = static_cast<HWND>(std::strtoul(argv[2], nullptr, 0));
    return serve();
  }
  if (argc == 4 && !std::strcmp(argv[1], "intrude")) {
    test_window = static_cast<HWND>(std::strtoul(argv[3], nullptr, 0));
    return intrude(argv[2]);
  }
  std::fprintf(stderr, "usage: platform_peer serve WINDOW | intrude SOCKET WINDOW | post-and-exit PID WINDOW N\n");
  return 2;
}
