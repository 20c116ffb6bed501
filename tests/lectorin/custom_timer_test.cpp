// The timer on its hidden window: it ticks through the thread's message
// loop, a posted WM_TIMER ticks too, and a refused system timer is reported.
#include <gtest/gtest.h>

#include "lectorin/custom_timer.h"

using namespace lectorin;
using namespace plat;

namespace {

void count(void* user, TCustomTimer*) { ++*static_cast<int*>(user); }

void pump_one() {
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  DispatchMessage(&msg);
}

TEST(CustomTimer, TicksAndTakesPostedTimerMessages) {
  int ticks = 0;
  TCustomTimer t;
  EXPECT_TRUE(t.Enabled());
  EXPECT_EQ(t.Interval(), 1000u);
  ASSERT_TRUE(t.SetInterval(5));
  ASSERT_TRUE(t.SetOnTimer(count, &ticks));
  pump_one();
  EXPECT_EQ(ticks, 1);
  ASSERT_TRUE(t.SetEnabled(false));
  PostMessage(t.Window(), WM_TIMER, 1, 0);
  pump_one();
  EXPECT_EQ(ticks, 2);
}

TEST(CustomTimer, RefusedTimerSaysNoMoreTimers) {
  TimerSystem saved = timer_system;
  timer_system.set_timer = [](HWND, uintptr_t, UINT, TIMERPROC) -> uintptr_t { return 0; };
  int ticks = 0;
  TCustomTimer t;
  EXPECT_FALSE(t.SetOnTimer(count, &ticks));
  ASSERT_NE(t.Error, nullptr);
  EXPECT_STREQ(t.Error, "No more timers");
  timer_system = saved;
}

}  // namespace
