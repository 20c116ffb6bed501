/*
 * Routes WM_TIMER from hidden windows to the objects that own them. The constructor enters its
 * window in a shared map, WindowProc looks the object up there, and the destructor removes it
 * before the window goes. The setters only store a value and leave the system timer to
 * UpdateTimer, so with the defaults of enabled and 1000 ms, assigning a handler is enough to start
 * it.
 */
#include "lectorin/custom_timer.h"

#include <map>
#include <mutex>

namespace lectorin {

TimerSystem timer_system = {plat::SetTimer, plat::KillTimer};

namespace {

constexpr const char* kClassName = "SoreldaTimerWindow";
constexpr uintptr_t kTimerId = 1;

// The timer of each hidden window.
struct Windows {
  std::mutex m;
  std::map<plat::HWND, TCustomTimer*> timers;
};
Windows& windows() {
  // Not freed at exit, so a timer with static lifetime can still remove itself from the map.
  static Windows* w = new Windows;
  return *w;
}

}  // namespace

plat::LRESULT TCustomTimer::WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                       plat::LPARAM lParam) {
  if (message != plat::WM_TIMER) return plat::DefWindowProc(hwnd, message, wParam, lParam);
  TCustomTimer* t = nullptr;
  {
    Windows& w = windows();
    std::lock_guard<std::mutex> lock(w.m);
    auto it = w.timers.find(hwnd);
    if (it != w.timers.end()) t = it->second;
  }
  // Called after the lock is dropped: the handler may create or delete timers, which takes the
  // same non-recursive mutex.
  if (t) t->DoTimer();
  return 0;
}

TCustomTimer::TCustomTimer() {
  static plat::WNDCLASS wc = {0, WindowProc, kClassName};
  plat::RegisterClass(&wc);  // the first timer of the process registers it
  window_ = plat::CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  Windows& w = windows();
  std::lock_guard<std::mutex> lock(w.m);
  w.timers[window_] = this;
}

TCustomTimer::~TCustomTimer() {
  // With enabled_ false, UpdateTimer only kills the system timer.
  enabled_ = false;
  UpdateTimer();
  {
    Windows& w = windows();
    std::lock_guard<std::mutex> lock(w.m);
    w.timers.erase(window_);
  }
  plat::DestroyWindow(window_);
}

void TCustomTimer::DoTimer() {
  if (on_timer_) on_timer_(user_, this);
}

bool TCustomTimer::UpdateTimer() {
  // The old timer is killed first, so an interval of 0, a null handler or a disabled state leaves
  // none running.
  timer_system.kill_timer(window_, kTimerId);
  if (interval_ != 0 && enabled_ && on_timer_ &&
      timer_system.set_timer(window_, kTimerId, interval_, nullptr) == 0) {
    Error = "No more timers";
    return false;
  }
  return true;
}

bool TCustomTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return true;
  enabled_ = enabled;
  return UpdateTimer();
}

bool TCustomTimer::SetInterval(uint32_t ms) {
  if (ms == interval_) return true;
  interval_ = ms;
  return UpdateTimer();
}

bool TCustomTimer::SetOnTimer(TimerEvent handler, void* user) {
  on_timer_ = handler;
  user_ = user;
  return UpdateTimer();
}

}  // namespace lectorin
