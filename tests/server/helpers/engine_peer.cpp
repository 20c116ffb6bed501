// A client process for the engine server tests: engine_peer SERVER_PID MODE.
// It attaches its own mapping and identifies itself, then:
//   rogue  makes a status call, asks the server's window to close and ends;
//   hold   writes "ready" to peer.txt and waits until it is killed;
//   quit   (without attaching) posts WM_QUIT to the server's window and to
//          its main thread, prints "quit R R" (the posts' results) and ends.
// Every answer goes to standard output as "attach R", "client R", "call R".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/mapping.h"
#include "platform/objects.h"
#include "platform/window.h"
#include "server/engine_protocol.h"

using namespace plat;

namespace {
// The next reply to this thread (at most 5 s); -99 when none came.
LPARAM reply(WPARAM* what) {
  uintptr_t timer = SetTimer(0, 0, 5000, nullptr);
  MSG msg;
  LPARAM r = -99;
  while (GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.hwnd == 0 && msg.message == WM_ENGINE_REPLY) {
      *what = msg.wParam;
      r = msg.lParam;
      break;
    }
    if (msg.hwnd == 0 && msg.message == WM_TIMER && msg.wParam == timer) break;
  }
  KillTimer(0, timer);
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HWND server = 0;
  for (int i = 0; i < 100 && server == 0; ++i) {
    server = FindProcessWindow(pid, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
    if (server == 0) Sleep(50);
  }
  if (server == 0) return 3;
  if (std::strcmp(argv[2], "quit") == 0) {
    // A process's first thread id is its pid.
    BOOL to_window = PostMessage(server, WM_QUIT, 0, 0);
    BOOL to_thread = PostThreadMessage(pid, WM_QUIT, 0, 0);
    std::printf("quit %d %d\n", to_window, to_thread);
    return 0;
  }
  HANDLE mapping = CreateFileMapping(-1, PAGE_READWRITE, 4096);
  PostMessage(server, WM_ENGINE_ATTACH, mapping, GetCurrentThreadId());
  WPARAM what = 0;
  LPARAM r = reply(&what);
  std::printf("attach %lld %lld\n", static_cast<long long>(what), static_cast<long long>(r));
  LRESULT c = 0;
  SendMessageTimeout(server, WM_ENGINE_CLIENT, 0, GetCurrentProcessId(), SMTO_NORMAL, 5000, &c);
  std::printf("client %lld\n", static_cast<long long>(c));
  if (std::strcmp(argv[2], "hold") == 0) {
    r = reply(&what);
    std::printf("client reply %lld\n", static_cast<long long>(r));
    std::fflush(stdout);
    if (FILE* f = std::fopen("peer.txt", "w")) {
      std::fputs(r == 1 ? "ready\n" : "refused\n", f);
      std::fclose(f);
    }
    for (;;) Sleep(1000);
  }
  LRESULT s = -99;
  SendMessageTimeout(server, WM_ENGINE_CALL, CALL_STATUS, 0, SMTO_NORMAL, 5000, &s);
  std::printf("call %lld\n", static_cast<long long>(s));
  PostMessage(server, WM_CLOSE, 0, 0);
  SendMessageTimeout(server, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &s);
  return 0;
}
