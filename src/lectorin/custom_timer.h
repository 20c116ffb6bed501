// TCustomTimer: a timer with its own hidden window. While enabled, with a
// non-zero Interval and an OnTimer handler, timer 1 of the window posts
// WM_TIMER every Interval ms; every WM_TIMER the window gets (a posted one
// too) calls DoTimer on the thread that made the timer.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace lectorin {

class TCustomTimer;
using TimerEvent = void (*)(void* user, TCustomTimer* sender);

// The system timer calls, replaceable by tests.
struct TimerSystem {
  uintptr_t (*set_timer)(plat::HWND, uintptr_t, plat::UINT, plat::TIMERPROC);
  plat::BOOL (*kill_timer)(plat::HWND, uintptr_t);
};
extern TimerSystem timer_system;

class TCustomTimer {
 public:
  TCustomTimer();
  virtual ~TCustomTimer();
  TCustomTimer(const TCustomTimer&) = delete;
  TCustomTimer& operator=(const TCustomTimer&) = delete;

  // Calls OnTimer (self) when assigned.
  virtual void DoTimer();

  // The writers update the system timer when the value changes (SetOnTimer
  // always). They answer false, with Error "No more timers", when the system
  // refuses the timer.
  bool SetEnabled(bool enabled);
  bool SetInterval(uint32_t ms);
  bool SetOnTimer(TimerEvent handler, void* user);
  bool Enabled() const { return enabled_; }
  uint32_t Interval() const { return interval_; }
  plat::HWND Window() const { return window_; }
  const char* Error = nullptr;

 private:
  bool UpdateTimer();
  static plat::LRESULT WindowProc(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);

  uint32_t interval_ = 1000;
  bool enabled_ = true;
  TimerEvent on_timer_ = nullptr;
  void* user_ = nullptr;
  plat::HWND window_ = 0;
};

}  // namespace lectorin
