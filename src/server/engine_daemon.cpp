#include "server/engine_daemon.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "platform/mapping.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"
#include "server/handover.h"

using namespace plat;

DaemonState daemon_state;

namespace {

constexpr DWORD WORKER_STOP_MS = 2000;

void refused(const char* what, DWORD sender) {
  std::fprintf(stderr, "SORELDA_RUS: %s from process %u refused (serving process %u)\n", what,
               static_cast<unsigned>(sender), static_cast<unsigned>(daemon_state.owner_pid));
}

// True when sender may speak to the server: it is the served process, or
// no process is served yet, or it is the server itself.
bool from_owner(DWORD sender) {
  return sender == GetCurrentProcessId() || daemon_state.owner_pid == 0 || sender == daemon_state.owner_pid;
}

void unmap_view() {
  if (daemon_state.view != nullptr) UnmapViewOfFile(daemon_state.view);
  daemon_state.view = nullptr;
  daemon_state.view_size = 0;
}

LRESULT on_call(UINT message, WPARAM wParam, DWORD sender) {
  DaemonTrace("Ortanex : zephalCall re\xe7u ..\n");
  if (!from_owner(sender)) {
    refused("a call", sender);
    return 0;
  }
  if (daemon_state.view == nullptr) {
    MessageBox(0, "Unable to lock the zephalParam global memory handle or mapping file.", "SORELDA SAPI ENGINE",
               MB_ICONWARNING);
    DaemonTrace("NON TRAITE\n");
    return 0;
  }
  int code = static_cast<int>(wParam & 0xFFFF);
  bool deferred = (wParam & ENGINE_INIT_DEFER) != 0 && sender == GetCurrentProcessId();
  if (code == CALL_INIT && !deferred) {
    // The init never runs inside the message that brought it.
    PostMessage(daemon_state.window, WM_ENGINE_CALL_ASYNC, CALL_INIT | ENGINE_INIT_DEFER, 0);
    return 1;
  }
  int result = zephalCall(code, daemon_state.view, daemon_state.view_size, message == WM_ENGINE_CALL_ASYNC);
  DaemonTrace("TRAITE\n");
  return result;
}

LRESULT on_attach(WPARAM wParam, LPARAM lParam, DWORD sender) {
  DWORD thread = static_cast<DWORD>(lParam);
  DWORD known = daemon_state.client_thread;
  if (!from_owner(sender) || (known != 0 && thread != known)) {
    refused("WM_ENGINE_ATTACH", sender);
    if (thread != known && thread != 0) DaemonPostThread(thread, WM_ENGINE_REPLY, WM_ENGINE_ATTACH, -1);
    return 0;
  }
  daemon_state.client_thread = thread;
  if (sender != GetCurrentProcessId()) daemon_state.owner_pid = sender;
  unmap_view();
  HANDLE h = static_cast<HANDLE>(wParam);
  void* view = h != 0 ? MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0) : nullptr;
  int answer = 1;
  if (view == nullptr) {
    DaemonTrace("Ortanex: ERROR(%x) accessing FileMapping Zephal32Mem\n", GetLastError());
    answer = -1;
  } else if (ViewSize(view) < DAEMON_MIN_VIEW) {
    std::fprintf(stderr, "SORELDA_RUS: the mapping holds %zu bytes, fewer than the call record\n", ViewSize(view));
    UnmapViewOfFile(view);
    answer = -1;
  } else {
    daemon_state.view = view;
    daemon_state.view_size = ViewSize(view);
  }
  DaemonPostThread(thread, WM_ENGINE_REPLY, WM_ENGINE_ATTACH, answer);
  DaemonTrace("Caller_THREAD_ID=%d hFM(%d)\n", static_cast<int>(thread), static_cast<int>(h));
  return 1;
}

LRESULT on_client(LPARAM lParam, DWORD sender) {
  DWORD pid = static_cast<DWORD>(lParam);
  bool own = sender == GetCurrentProcessId();
  if (!from_owner(sender) || (!own && pid != sender) || (daemon_state.client_pid != 0 && pid != daemon_state.client_pid)) {
    // Nothing goes to the served client's thread: it would take it for its own refusal.
    refused("WM_ENGINE_CLIENT", sender);
    return 0;
  }
  if (!own) daemon_state.owner_pid = sender;
  bool first = daemon_state.client_pid == 0;
  daemon_state.client_pid = pid;
  if (DWORD t = daemon_state.client_thread) DaemonPostThread(t, WM_ENGINE_REPLY, WM_ENGINE_CLIENT, 1);
  DaemonTrace("Caller_PROCESS_H=%d\n", static_cast<int>(pid));
  if (first) {
    daemon_state.client_process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (daemon_state.client_process == 0) PostQuitMessage(2);
  }
  return 1;
}

// Ends the session when the client is gone. A known client process is
// judged by whether it runs: its window is not asked, since an unanswered
// ping would change nothing and would hold this loop (and a WM_CLOSE the
// client posts meanwhile) for up to DAEMON_PING_TIMEOUT_MS while the client
// waits for the server's end without pumping its queue. Only a client whose
// process is not known is judged by its window's answer.
void ping() {
  DWORD code = 0;
  if (daemon_state.client_process != 0) {
    if (!GetExitCodeProcess(daemon_state.client_process, &code) || code != STILL_ACTIVE) PostQuitMessage(1);
    return;
  }
  LRESULT answer = 0;
  HWND client = engine.client_window;
  if (client == 0 || !SendMessageTimeout(client, WM_ENGINE_PING, 0, 0, SMTO_NORMAL, DAEMON_PING_TIMEOUT_MS, &answer))
    PostQuitMessage(1);
}

UINT ping_period() {
  const char* v = std::getenv("SORELDA_PING_MS");
  long ms = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
  return ms > 0 && ms < static_cast<long>(DAEMON_PING_MS) ? static_cast<UINT>(ms) : DAEMON_PING_MS;
}

}  // namespace

int DaemonTrace(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  return 0;
}

void DaemonPostThread(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  PostThreadMessage(thread_id, message, wParam, lParam);
}

LRESULT DaemonDispatch(UINT message, WPARAM wParam, LPARAM lParam, DWORD sender) {
  switch (message) {
    case WM_CLOSE:
    case WM_QUIT:
      if (!from_owner(sender)) {
        refused(message == WM_CLOSE ? "WM_CLOSE" : "WM_QUIT", sender);
        return 0;
      }
      PostQuitMessage(0);
      return 0;
    case WM_ENGINE_CALL:
    case WM_ENGINE_CALL_ASYNC:
      return on_call(message, wParam, sender);
    case WM_ENGINE_ATTACH:
      return on_attach(wParam, lParam, sender);
    case WM_ENGINE_CLIENT:
      return on_client(lParam, sender);
    case WM_ENGINE_REPLY: {
      DWORD t = daemon_state.client_thread;
      if (t == 0 || sender != GetCurrentProcessId()) return 0;
      DaemonPostThread(t, WM_ENGINE_REPLY, wParam, lParam);
      return 1;
    }
    default:
      return 0;
  }
}

LRESULT DaemonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_QUIT:
      // Only the served client (or the server itself) ends the session.
      if (!from_owner(GetMessageSenderProcessId())) {
        refused(message == WM_CLOSE ? "WM_CLOSE" : "WM_QUIT", GetMessageSenderProcessId());
        return 0;
      }
      KillTimer(hwnd, DAEMON_PING_TIMER);
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == DAEMON_PING_TIMER) {
        ping();
        return 0;
      }
      break;
    default:
      if (message >= WM_ENGINE_CALL && message <= WM_ENGINE_CLIENT)
        return DaemonDispatch(message, wParam, lParam, GetMessageSenderProcessId());
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void DaemonReset() {
  unmap_view();
  if (daemon_state.client_process != 0) CloseHandle(daemon_state.client_process);
  daemon_state.client_process = 0;
  daemon_state.client_thread = 0;
  daemon_state.client_pid = 0;
  daemon_state.owner_pid = 0;
  engine.client_window = 0;
  win_input.client = 0;
}

int WinMain() {
  static bool registered = [] {
    WNDCLASS wc{CS_HREDRAW | CS_VREDRAW, DaemonWndProc, ENGINE_WINDOW_CLASS};
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return 0;
  daemon_state.window = CreateWindowEx(0, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE, WS_OVERLAPPEDWINDOW,
                                       CW_USEDEFAULT, CW_USEDEFAULT, 500, 500, 0, nullptr, nullptr, nullptr);
  if (daemon_state.window == 0) return 0;
  if (SetTimer(daemon_state.window, DAEMON_PING_TIMER, ping_period(), nullptr) == 0) {
    DaemonTrace("Ortanex: ERROR creating Ping Timer\nEXITING\n");
    return 0;
  }
  MSG msg;
  for (;;) {
    BOOL got = GetMessage(&msg, 0, 0, 0);
    if (got == 0) {
      // A WM_QUIT ends the loop only from the served client or this process
      // (its own quit request); another process's is refused like WM_CLOSE.
      if (from_owner(msg.sender_pid)) break;
      refused("WM_QUIT", msg.sender_pid);
      continue;
    }
    if (got < 0) break;
    if (msg.hwnd != 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      DaemonDispatch(msg.message, msg.wParam, msg.lParam, msg.sender_pid);
    }
  }
  if (!EngineShutdown(WORKER_STOP_MS)) std::fprintf(stderr, "SORELDA_RUS: the worker did not stop within 2 s\n");
  KillTimer(daemon_state.window, DAEMON_PING_TIMER);
  DestroyWindow(daemon_state.window);
  daemon_state.window = 0;
  DaemonReset();
  return 0;
}
