/*
 * Plays 16-bit mono samples through a byte ring that Write fills and a thread running Drain
 * empties into the audio sink. One mutex guards the ring, the flags and the statistics; it is
 * released during sink writes and the wake callback. Sound still to be heard may be in the ring,
 * in the thread's hands (writing_) or queued in the sink, so Status and WaitEmpty look at all
 * three. Open starts the thread and Close ends it.
 */
#include "client/player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPeriodMs = 20;  // the thread hands the sink this much at a time

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace

bool Player::Open(const char* name, uint32_t rate, int ring_ms, std::string* error) {
  Close();
  if (ring_ms < kPeriodMs || ring_ms > 60000) {
    if (error) *error = "the ring must hold 20 to 60000 ms";
    return false;
  }
  plat::AudioFormat format{rate, 1, 16};
  std::string why;
  if (plat::audio_sink_open(name, format, &sink_, &why) != plat::AUDIO_OK) {
    sink_ = nullptr;
    if (error) *error = why;
    return false;
  }
  rate_ = rate;
  // Frames are counted first and then doubled, so the ring holds whole samples: 500 ms at 16000 Hz
  // is 8000 frames, or 16000 bytes.
  ring_.assign(static_cast<size_t>(uint64_t(rate) * ring_ms / 1000) * 2, 0);
  head_ = count_ = writing_ = 0;
  stop_ = in_utterance_ = dry_ = paused_ = wake_armed_ = begun_ = primed_ = false;
  stats_ = PlayerStats{};
  thread_ = std::thread([this] { Drain(); });
  return true;
}

void Player::Close() {
  if (sink_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the thread cannot miss it between testing stop_ and starting to wait.
    // The join must precede closing the sink, which Drain still uses.
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  plat::audio_sink_close(sink_);
  sink_ = nullptr;
}

// Rounded up, so a single unplayed frame still counts as 1 ms and the result is 0 only when the
// sink has played everything.
int64_t Player::QueuedMsLocked() {
  plat::AudioSinkStats s = plat::audio_sink_stats(sink_);
  uint64_t frames = s.written - s.played;
  return static_cast<int64_t>((frames * 1000 + rate_ - 1) / rate_);
}

uint32_t Player::Space() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.space_requests;
  size_t free_bytes = std::min<size_t>(FreeLocked(), PLAYER_SPACE_MAX) & ~size_t{1};
  return PLAYER_PLAYING << 24 | static_cast<uint32_t>(free_bytes);
}

uint32_t Player::Status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_ > 0 || writing_ > 0 || QueuedMsLocked() > 0 ? PLAYER_PLAYING : 0;
}

// Takes what fits and returns that number; the caller keeps the rest.
size_t Player::Write(const void* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  n = std::min(n, FreeLocked());
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t tail = (head_ + count_) % ring_.size();
  // The copy may wrap. With a ring of 16000, tail 15000 and n 3000, 1000 bytes go to the end and
  // 2000 to the start.
  size_t first = std::min(n, ring_.size() - tail);
  std::memcpy(ring_.data() + tail, p, first);
  std::memcpy(ring_.data(), p + first, n - first);
  count_ += n;
  if (n > 0) in_utterance_ = true, dry_ = false;
  cv_.notify_all();
  return n;
}

void Player::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first Begin after Open sets the start time; later ones leave it, as first_audio_ms is
  // measured once.
  if (!begun_) begun_ = true, begin_ms_ = now_ms();
}

void Player::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  in_utterance_ = primed_ = false;
}

void Player::Pause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
  }
  plat::audio_sink_pause(sink_);
}

void Player::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
  }
  plat::audio_sink_resume(sink_);
  cv_.notify_all();
}

// Empties the ring only. Samples already handed to the sink are not withdrawn.
void Player::Purge() {
  std::unique_lock<std::mutex> lock(mutex_);
  head_ = count_ = 0;
  in_utterance_ = primed_ = dry_ = false;
  WakeIfRoomLocked(lock);
}

void Player::ArmWake() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_armed_ = true;
  WakeIfRoomLocked(lock);
}

// Wakes once a quarter of the ring is free, 4000 bytes of 16000. Disarming first gives one wake
// for each ArmWake, and unlocking lets the callback use the player's methods. Callers must expect
// the ring to have changed on return.
void Player::WakeIfRoomLocked(std::unique_lock<std::mutex>& lock) {
  if (!wake_armed_ || FreeLocked() < ring_.size() / 4) return;
  wake_armed_ = false;
  lock.unlock();
  if (on_wake_) on_wake_();
  lock.lock();
}

bool Player::WaitEmpty(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int64_t queued = QueuedMsLocked();
    if (count_ == 0 && writing_ == 0 && queued == 0) return true;
    if (Clock::now() >= until) return false;
    // The thread tells when it has handed over a period; the device's queue
    // empties at its pace.
    cv_.wait_until(lock, std::min(until, Clock::now() + std::chrono::milliseconds(std::max<int64_t>(queued, 1))));
  }
}

PlayerStats Player::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void Player::Drain() {
  // At 16000 Hz this is 320 frames, or 640 bytes.
  const size_t period = std::max<size_t>(2, static_cast<size_t>(rate_) * kPeriodMs / 1000 * 2);
  std::vector<uint8_t> buffer(period);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!stop_ && (count_ == 0 || paused_)) {
      if (count_ == 0 && in_utterance_ && !paused_ && !dry_) {
        // Inside an utterance with nothing left: the device runs dry once
        // what it holds has played, unless samples come first.
        int64_t queued = QueuedMsLocked();
        if (queued == 0) {
          ++stats_.underruns;
          // Keeps one gap from being counted again on each turn; the next Write that takes samples
          // clears it.
          dry_ = true;
          stats_.lowest_fill_ms = 0;
          continue;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(queued));
      } else {
        cv_.wait(lock);
      }
    }
    if (stop_) return;
    // The thread never waits inside the sink: a close would have to wake
    // it there. While the device is full it waits half a period.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(plat::audio_sink_room(sink_), period / 2)) * 2;
    if (room == 0) {
      cv_.wait_for(lock, std::chrono::milliseconds(kPeriodMs / 2));
      continue;
    }
    if (in_utterance_) {
      // The lowest fill counts once the ring has first held a quarter of
      // its length in this utterance (it starts empty).
      int64_t fill = static_cast<int64_t>(count_ / 2 * 1000 / rate_) + QueuedMsLocked();
      if (count_ >= ring_.size() / 4) primed_ = true;
      if (primed_ && (stats_.lowest_fill_ms < 0 || fill < stats_.lowest_fill_ms)) stats_.lowest_fill_ms = fill;
    }
    // Stops at the ring's end; samples that wrapped to the start go out on the next turn.
    size_t n = std::min({count_, room, ring_.size() - head_}) & ~size_t{1};
    if (n == 0) n = std::min(count_, size_t{2});
    std::memcpy(buffer.data(), ring_.data() + head_, n);
    head_ = (head_ + n) % ring_.size();
    count_ -= n;
    // These bytes have left the ring but are not yet in the sink's figures, so without this Status
    // could report silence too early.
    writing_ = n;
    if (begun_ && stats_.first_audio_ms < 0) stats_.first_audio_ms = now_ms() - begin_ms_;
    WakeIfRoomLocked(lock);
    // The samples are already in buffer and head_ has moved on, so Write and Purge may change the
    // ring during the sink write.
    lock.unlock();
    plat::audio_sink_write(sink_, buffer.data(), n / 2);
    lock.lock();
    writing_ = 0;
    cv_.notify_all();
  }
}
