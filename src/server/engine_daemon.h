// The engine server process: its hidden window, the ping that ends it when
// its client is gone, and the dispatcher of the protocol messages.
//
// One client is served: the process that attached first. ATTACH, CLIENT,
// calls, WM_CLOSE and WM_QUIT from any other process (this one's own
// re-posts excepted) are refused with a line on standard error and change
// nothing.
#pragma once
#include <atomic>
#include <cstddef>
#include "platform/objects.h"
#include "platform/window.h"

constexpr plat::UINT DAEMON_PING_TIMER = 1;
constexpr plat::UINT DAEMON_PING_MS = 30000;  // the period; SORELDA_PING_MS shortens it (tests)
constexpr plat::UINT DAEMON_PING_TIMEOUT_MS = 30000;
constexpr size_t DAEMON_MIN_VIEW = 96;         // a view must hold the call record

// State of the main thread (one per process).
struct DaemonState {
  plat::HWND window = 0;
  std::atomic<plat::DWORD> client_thread{0};  // from ATTACH, 0 until known
  plat::DWORD client_pid = 0;                 // from CLIENT, 0 until known
  plat::DWORD owner_pid = 0;                  // the served process: first to attach or identify itself
  plat::HANDLE client_process = 0;
  void* view = nullptr;                       // the client's mapping, the call record at its start
  size_t view_size = 0;
};
extern DaemonState daemon_state;

// Process entry: window, ping timer, message loop; at its end the worker is
// asked to stop and waited for at most 2 s. Answers 0.
int WinMain();
// Window procedure of the class "RERIRIRARAD".
plat::LRESULT DaemonWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// Handles one protocol message from process sender; its result.
plat::LRESULT DaemonDispatch(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam, plat::DWORD sender);
// Posts a thread message.
void DaemonPostThread(plat::DWORD thread_id, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// The trace sink: formats and discards; answers 0.
int DaemonTrace(const char* format, ...);
// Drops the client, the view and the window state (tests run several servers in one process).
void DaemonReset();
