// TRTC: a byte clock. It counts the bytes handed to an output and, with a
// pacing factor (255 = real time, 0 = no pacing) and a byte rate, knows when
// the counted audio is due: Busy is true while the output runs ahead of
// that time, and the clock's timer then ticks once the due time has come.
// Times are kept on a steady clock in nanoseconds.
#pragma once
#include <cstdint>

#include "lectorin/custom_timer.h"

namespace lectorin {

// The steady clock the byte clocks read, replaceable by tests.
struct RtcClock {
  int64_t (*now_ns)();
};
extern RtcClock rtc_clock;

class TRTC;
using RtcEvent = void (*)(void* user, TRTC* sender);

class TRTC {
 public:
  // Factor 0: no pacing. The timer is made disabled.
  TRTC(uint32_t byte_rate = 0, uint32_t factor = 0);
  TRTC(const TRTC&) = delete;
  TRTC& operator=(const TRTC&) = delete;

  // Counts n bytes; with a factor and a byte rate, the due time moves to
  // StartTime + Count / ByteRate / (Factor / 255) (StartTime is taken at
  // the first count).
  void AddBytes(uint64_t n);
  // False without a factor or once the due time has come; otherwise true,
  // and the timer (when not running) is set to tick at the due time. A wait
  // below 1 ms counts as due.
  bool Busy();
  // Forgets the count and the times; disables the timer.
  void Reset();
  // Makes the tick run on the thread that made the clock; callable from
  // any thread (it only posts WM_TIMER to the timer's window).
  void Kick();
  void SetOnTick(RtcEvent handler, void* user) {
    on_tick_ = handler;
    user_ = user;
  }

  uint32_t ByteRate;
  uint32_t Factor;
  int64_t StartTime = 0;  // ns on rtc_clock; 0: not yet counting
  int64_t DueTime = 0;
  uint64_t Count = 0;
  TCustomTimer Timer;

 private:
  static void TimerTick(void* user, TCustomTimer* sender);
  RtcEvent on_tick_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace lectorin
