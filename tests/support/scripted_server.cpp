/*
 * Runs a window on a thread of its own that answers the engine protocol in place of a server
 * process. Client messages arrive at Proc, which passes them to the one running instance; Serve
 * answers them and posts replies to the client's thread. Test steps travel through the same
 * message queue, so they never overlap with a call being served. The client must attach and then
 * make the init call before a step can reach its window.
 */
#include "scripted_server.h"

#include <future>
#include "platform/mapping.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"

using namespace plat;

namespace testsup {

namespace {
constexpr UINT kStep = WM_APP + 1, kQuit = WM_APP + 2;
ScriptedServer* running = nullptr;
}  // namespace

ScriptedServer::ScriptedServer() {
  std::promise<void> made;
  // Set before the thread starts, since Proc finds the instance through it.
  running = this;
  thread_ = std::thread([this, &made] {
    WNDCLASS wc{0, Proc, ENGINE_WINDOW_CLASS};
    RegisterClass(&wc);  // already there for a later server of the process
    window_ = CreateWindowEx(0, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE, 0, 0, 0, 1, 1, 0, nullptr, nullptr,
                             nullptr);
    made.set_value();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) DispatchMessage(&msg);
  });
  // Waits until the window exists; this also keeps made alive while the thread refers to it.
  made.get_future().get();
}

// The join comes before the unmapping because Serve reads the view, and running is cleared last
// because Proc needs it until the loop ends.
ScriptedServer::~ScriptedServer() {
  PostMessage(window_, kQuit, 0, 0);
  thread_.join();
  if (view_ != nullptr) UnmapViewOfFile(view_);
  running = nullptr;
}

void ScriptedServer::Run(std::function<void(ScriptedServer&)> step) {
  // The message carries a bare pointer, so the step is copied to the heap; the kStep case deletes
  // it after running it.
  auto* copy = new std::function<void(ScriptedServer&)>(std::move(step));
  PostMessage(window_, kStep, 0, reinterpret_cast<LPARAM>(copy));
}

int64_t ScriptedServer::Send(UINT message, WPARAM w, LPARAM l) {
  LRESULT r = 0;
  if (SendMessageTimeout(client_window_, message, w, l, SMTO_BLOCK, 5000, &r) == 0) return -1;
  return r;
}

int64_t ScriptedServer::Copy(int kind, const void* data, size_t n) {
  COPYDATASTRUCT cd{static_cast<uint64_t>(kind), static_cast<DWORD>(n), data};
  return Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
}

void ScriptedServer::Post(UINT message, WPARAM w, LPARAM l) { PostMessage(client_window_, message, w, l); }

std::vector<int> ScriptedServer::calls() {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

LRESULT ScriptedServer::Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // Messages sent while the window is being created come before window_ is set, and get the
  // default handling.
  if (running == nullptr || hwnd != running->window_) return DefWindowProc(hwnd, message, w, l);
  return running->Serve(message, w, l);
}

LRESULT ScriptedServer::Serve(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ENGINE_ATTACH:
      view_ = static_cast<uint8_t*>(MapViewOfFile(static_cast<HANDLE>(w), FILE_MAP_ALL_ACCESS, 0, 0));
      client_thread_ = static_cast<DWORD>(l);
      PostThreadMessage(client_thread_, WM_ENGINE_REPLY, WM_ENGINE_ATTACH, view_ != nullptr ? 1 : -1);
      return 0;
    case WM_ENGINE_CLIENT:
      PostThreadMessage(client_thread_, WM_ENGINE_REPLY, WM_ENGINE_CLIENT, 1);
      return 0;
    case WM_ENGINE_CALL: {
      int code = static_cast<int>(w & 0xFFFF);
      {
        // calls() reads the list from the test's thread.
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(code);
      }
      if (code == CALL_INIT && view_ != nullptr) {
        // The client's window is known only from here on, read from the shared mapping.
        client_window_ = reinterpret_cast<zephalParam*>(view_)->client_window;
        PostThreadMessage(client_thread_, WM_ENGINE_REPLY, CALL_INIT, REPLY_READY);
      }
      if (code == CALL_STATUS) return ENGINE_IDLE;
      return ENGINE_OK;
    }
    case kStep: {
      auto* step = reinterpret_cast<std::function<void(ScriptedServer&)>*>(l);
      (*step)(*this);
      // Deleted before the reply is posted, so whatever the step captured is gone once the client
      // sees SCRIPT_DONE.
      delete step;
      PostThreadMessage(client_thread_, WM_ENGINE_REPLY, SCRIPT_DONE, 0);
      return 0;
    }
    case kQuit:
      DestroyWindow(window_);
      // Ends the GetMessage loop, which lets the destructor's join return.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window_, message, w, l);
  }
}

}  // namespace testsup
