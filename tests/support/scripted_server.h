// An engine server played by a thread of the test process: a window of the
// server's class and title that answers ATTACH, CLIENT and the calls as the
// server does (CALL_INIT 1 and then the worker's ready reply (0, 2),
// CALL_STATUS 2, other calls 1), and runs scripted steps on its own thread,
// where they send to the client window as the audio output does. One at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/window.h"

namespace testsup {

// The reply (SCRIPT_DONE, 0) posted to the client's thread after each step.
constexpr int SCRIPT_DONE = 900;

class ScriptedServer {
 public:
  ScriptedServer();  // its window exists on return
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Runs step on the server's thread, then posts (SCRIPT_DONE, 0) to the
  // client's thread (which pumps meanwhile: Pump(ms, SCRIPT_DONE)).
  void Run(std::function<void(ScriptedServer&)> step);
  // On the server's thread: a send to the client window (SMTO_BLOCK,
  // 5000 ms) and its answer, or -1 when it failed.
  int64_t Send(plat::UINT message, plat::WPARAM w = 0, plat::LPARAM l = 0);
  // A WM_COPYDATA record of that kind.
  int64_t Copy(int kind, const void* data, size_t n);
  // Posts a notice to the client window.
  void Post(plat::UINT message, plat::WPARAM w = 0, plat::LPARAM l = 0);
  // Codes of the calls served so far, in order.
  std::vector<int> calls();

 private:
  static plat::LRESULT Proc(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);
  plat::LRESULT Serve(plat::UINT, plat::WPARAM, plat::LPARAM);

  std::thread thread_;
  plat::HWND window_ = 0;
  plat::HWND client_window_ = 0;
  plat::DWORD client_thread_ = 0;
  uint8_t* view_ = nullptr;
  std::mutex mu_;
  std::vector<int> calls_;
};

}  // namespace testsup
