// TDSound: streaming output over a looping sound ring. The writer appends
// audio behind WritePos; the first writes are held until more than an
// eighth of the ring is filled, then the ring plays in a loop. A timer tick
// (20 per ring length) follows the play cursor: it silences what was
// played, counts it in Played, stops the ring once everything written has
// played (Drained), reports free room and releases the bookmarks whose
// audio has played.
//
// The object is made with new: with FreeWhenDrained set it deletes itself
// once drained (OnDestroy tells its owner). It belongs to the thread that
// made it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "lectorin/custom_timer.h"
#include "platform/sound_buffer.h"

namespace lectorin {

class TDSound;

struct DSoundEvents {
  void (*OnFreeSpace)(void* user, TDSound* sender, uint32_t free_bytes) = nullptr;
  void (*OnBookmark)(void* user, TDSound* sender, uint32_t id, uint32_t position) = nullptr;
  void (*OnDestroy)(void* user, TDSound* sender) = nullptr;
  void* user = nullptr;
};

class TDSound {
 public:
  // The device on the audio sink (SORELDA_AUDIO), a disabled timer, and the
  // primary buffer in 16-bit PCM of 1 or 2 channels at rate; Initialised
  // tells whether all of it was made.
  TDSound(bool stereo, uint32_t rate);
  // Reports every bookmark left, releases the rings, the device and the
  // timer, and fires OnDestroy last.
  ~TDSound();
  TDSound(const TDSound&) = delete;
  TDSound& operator=(const TDSound&) = delete;

  // The ring: seconds of 16-bit PCM at rate; the tick every seconds x 50 ms.
  // False when not Initialised or the ring cannot be made.
  bool CreateBuffer(uint32_t seconds, uint32_t rate, bool stereo);
  // Copies count bytes into the ring at WritePos. Refused whole (false,
  // nothing written) when count exceeds FreeBytes, so audio that has not
  // played is never overwritten. A ring that cannot be locked disables the
  // timer and fails with Error "Couldn't lock DirectSound buffer - Stopping app".
  bool Write(const void* data, uint32_t count);
  // Bytes that may be written now: Played + RingSize - Written.
  uint32_t FreeBytes() const;
  // The first call arms the prebuffer (totals to 0); later ones resume.
  void Play();
  void Pause();
  void Halt();
  // Hundredths of a decibel, applied to the ring when it exists.
  void SetVolume(int32_t volume);
  // Reports id once the audio written so far has played.
  void AddBookmark(uint32_t id);
  // Reports every bookmark now, in order.
  void FlushBookmarks();
  // Set: the output frees itself once drained. Set while prebuffering it
  // starts playback at once (a short utterance plays out); set on an
  // output that has drained already it frees it through a posted tick.
  void SetFreeWhenDrained(bool on);
  // The timer's step (see above); may delete the object.
  void Tick();
  plat::HWND TimerWindow() const { return timer_->Window(); }

  DSoundEvents Events;
  uint32_t RingSize = 0;
  uint32_t AvgBytes = 0;
  bool Prebuffering = false;
  bool Started = false;
  bool Initialised = false;
  bool BufferMade = false;
  bool FreeWhenDrained = false;
  bool Drained = false;
  uint32_t WritePos = 0;
  uint32_t PlayPos = 0;  // play offset at the last tick
  uint32_t Written = 0;  // byte totals since the first Play (wrapping)
  uint32_t Played = 0;
  const char* Error = nullptr;
  plat::SoundBuffer* Ring() const { return ring_; }

 private:
  struct Bookmark {
    uint32_t position;  // Written when it was added
    uint32_t id;
  };
  void LockFailed();
  void StartLooping();
  static void TimerTick(void* user, TCustomTimer* sender);

  plat::SoundDevice* device_ = nullptr;
  plat::SoundBuffer* primary_ = nullptr;
  plat::SoundBuffer* ring_ = nullptr;
  std::unique_ptr<TCustomTimer> timer_;
  std::vector<Bookmark> bookmarks_;
};

}  // namespace lectorin
