// The client's player: a ring of 16-bit mono samples that the server fills
// (no faster than the ring's free space, which the client reports on
// WM_AUDIO_SPACE) and a thread that drains it into an audio sink at the
// device's pace. The calls may come from any thread; the sink is written by
// the player's own thread only.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/audio_sink.h"

constexpr int PLAYER_RING_MS = 2000;       // default ring length
constexpr uint32_t PLAYER_PLAYING = 2;     // client flag bit 1: accepting audio / playing
constexpr uint32_t PLAYER_SPACE_MAX = 0xFFFFFF;  // free bytes fit in bits 0-23 of the answer

struct PlayerStats {
  uint64_t underruns = 0;       // times the ring ran dry inside an utterance
  int64_t first_audio_ms = -1;  // from the first Begin to the first samples handed to the sink
  int64_t lowest_fill_ms = -1;  // lowest audio ahead of the device inside an utterance
  uint64_t space_requests = 0;  // Space answers given
};

class Player {
 public:
  Player() = default;
  ~Player() { Close(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens the sink (name: SORELDA_AUDIO's form, null for audio_sink_name())
  // at rate Hz and starts the thread; the ring holds ring_ms of audio.
  // false and *error (the sink's message) on failure.
  bool Open(const char* name, uint32_t rate, int ring_ms, std::string* error);
  // Stops the thread and closes the sink; what has not played is dropped.
  void Close();
  bool open() const { return sink_ != nullptr; }
  plat::AudioSink* sink() const { return sink_; }  // tests move a "manual" sink

  // The answer to WM_AUDIO_SPACE: flags 2 in bits 24-31, the ring's free
  // bytes (even, at most PLAYER_SPACE_MAX) in bits 0-23.
  uint32_t Space();
  // The answer to WM_AUDIO_STATUS: PLAYER_PLAYING while the ring or the
  // device holds audio, else 0.
  uint32_t Status();
  // Takes the bytes of a sample record: the count taken (all of them unless
  // the server sent more than the free space reported).
  size_t Write(const void* bytes, size_t n);
  // A text was sent: the first one starts the time to first audio.
  void Begin();
  // WM_AUDIO_END: the utterance ended; the ring running dry is no underrun.
  void End();
  // Pause stops the device where it is; resume goes on.
  void Pause();
  void Resume();
  // Empties the ring and ends the utterance.
  void Purge();
  // After WM_ENGINE_WAITING: on_wake is called once (from any thread, the
  // player's among them) as soon as a quarter of the ring is free, at once
  // when it is already.
  void ArmWake();
  void set_on_wake(std::function<void()> f) { on_wake_ = std::move(f); }
  // Waits at most ms until the ring and the device are empty: true when they are.
  bool WaitEmpty(int ms);

  PlayerStats stats();

 private:
  void Drain();
  size_t FreeLocked() const { return ring_.size() - count_; }
  int64_t QueuedMsLocked();
  void WakeIfRoomLocked(std::unique_lock<std::mutex>& lock);

  plat::AudioSink* sink_ = nullptr;
  uint32_t rate_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<uint8_t> ring_;
  size_t head_ = 0, count_ = 0;  // oldest byte, bytes held
  bool stop_ = false;
  bool in_utterance_ = false;  // samples came and no END yet
  bool dry_ = false;           // the thread found the ring empty inside the utterance
  bool paused_ = false;
  bool wake_armed_ = false;
  bool begun_ = false;
  bool primed_ = false;        // the ring has held a quarter of its length in this utterance
  int64_t begin_ms_ = 0;
  size_t writing_ = 0;         // bytes the thread has taken and not yet handed over
  PlayerStats stats_;
  std::function<void()> on_wake_;
};
