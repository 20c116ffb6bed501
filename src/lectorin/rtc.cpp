/*
 * Paces audio by comparing the play time of the bytes counted so far with a steady clock. AddBytes
 * moves the due time, Busy arms the timer while that time lies ahead, and TimerTick passes the
 * tick to the owner's handler.
 */
#include "lectorin/rtc.h"

#include <chrono>

namespace lectorin {

namespace {
int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RtcClock rtc_clock = {steady_now_ns};

TRTC::TRTC(uint32_t byte_rate, uint32_t factor) : ByteRate(byte_rate), Factor(factor) {
  Timer.SetEnabled(false);
  Timer.SetOnTimer(TimerTick, this);
}

void TRTC::AddBytes(uint64_t n) {
  Count += n;
  if (Factor == 0 || ByteRate == 0) return;
  if (StartTime <= 0) StartTime = rtc_clock.now_ns();
  // Count / ByteRate seconds of audio, stretched by 255 / Factor.
  unsigned __int128 ns = static_cast<unsigned __int128>(Count) * 255u * 1000000000u;
  // The 128-bit product is needed: 64 bits would overflow after about 72 million bytes.
  ns /= static_cast<unsigned __int128>(ByteRate) * Factor;
  DueTime = StartTime + static_cast<int64_t>(ns);
}

bool TRTC::Busy() {
  if (Factor == 0) return false;
  int64_t now = rtc_clock.now_ns();
  if (now >= DueTime) return false;
  if (!Timer.Enabled()) {
    // Rounds to the nearest millisecond: 1.6 ms waits 2.
    int64_t wait_ms = (DueTime - now + 500000) / 1000000;
    if (wait_ms < 1) return false;
    Timer.SetInterval(static_cast<uint32_t>(wait_ms));
    Timer.SetEnabled(true);
  }
  return true;
}

void TRTC::Reset() {
  StartTime = 0;
  DueTime = 0;
  Count = 0;
  Timer.SetEnabled(false);
}

void TRTC::Kick() { plat::PostMessage(Timer.Window(), plat::WM_TIMER, 1, 0); }

void TRTC::TimerTick(void* user, TCustomTimer*) {
  TRTC* self = static_cast<TRTC*>(user);
  // Disabled before the handler runs, so a Busy call inside it can arm the timer again.
  self->Timer.SetEnabled(false);
  if (self->on_tick_) self->on_tick_(self->user_, self);
}

}  // namespace lectorin
