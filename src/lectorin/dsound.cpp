/*
 * Streams 16-bit PCM into a looping ring and lets a timer, not the writer, follow what has been
 * heard. CreateBuffer makes the ring, Play zeroes the counters, Write fills the ring and starts
 * it, and Tick then trails the play cursor. WritePos and PlayPos are offsets inside the ring,
 * while Written and Played are running totals whose difference is the audio still queued. Tick may
 * delete the object, so nothing may touch it after a tick that drained it.
 */
#include "lectorin/dsound.h"

#include <cstring>

namespace lectorin {

using namespace plat;

namespace {
constexpr const char* kLockFailed = "Couldn't lock DirectSound buffer - Stopping app";
constexpr DWORD kRingFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;

WAVEFORMATEX format_of(uint32_t rate, bool stereo) {
  return pcm_format(rate, 16, stereo ? 2 : 1);
}
}  // namespace

TDSound::TDSound(bool stereo, uint32_t rate) : timer_(std::make_unique<TCustomTimer>()) {
  timer_->SetEnabled(false);
  if (FAILED(SoundDeviceCreate(nullptr, &device_))) return;
  // DirectSound lets the primary buffer's format be set only at priority level or above, so this
  // precedes SoundBufferSetFormat.
  SoundDeviceSetCooperativeLevel(device_, timer_->Window(), DSSCL_PRIORITY);
  if (FAILED(SoundDeviceCreateBuffer(device_, DSBUFFERDESC{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary_)))
    return;
  if (SUCCEEDED(SoundBufferSetFormat(primary_, format_of(rate, stereo)))) Initialised = true;
}

TDSound::~TDSound() {
  FlushBookmarks();
  if (ring_) SoundBufferRelease(ring_);
  if (primary_) SoundBufferRelease(primary_);
  if (device_) SoundDeviceRelease(device_);
  timer_->SetOnTimer(nullptr, nullptr);
  timer_->SetEnabled(false);
  timer_.reset();
  if (Events.OnDestroy) Events.OnDestroy(Events.user, this);
}

bool TDSound::CreateBuffer(uint32_t seconds, uint32_t rate, bool stereo) {
  if (!Initialised) return false;
  WAVEFORMATEX format = format_of(rate, stereo);
  // For example, 2 seconds of mono at 22050 Hz take 2 x 44100 = 88200 bytes, and the tick below
  // comes every 100 ms.
  DSBUFFERDESC desc{kRingFlags, seconds * format.nAvgBytesPerSec, &format};
  if (FAILED(SoundDeviceCreateBuffer(device_, desc, &ring_))) return false;
  AvgBytes = format.nAvgBytesPerSec;
  RingSize = desc.dwBufferBytes;
  timer_->SetInterval(seconds * 1000 / 20);
  timer_->SetOnTimer(TimerTick, this);
  BufferMade = true;
  return true;
}

void TDSound::LockFailed() {
  timer_->SetEnabled(false);
  Error = kLockFailed;
}

void TDSound::StartLooping() { SoundBufferPlay(ring_, DSBPLAY_LOOPING); }

bool TDSound::Write(const void* data, uint32_t count) {
  if (!ring_ || count > FreeBytes()) return false;
  if (count == 0) return true;
  void *p1, *p2;
  DWORD n1, n2;
  // A span that crosses the ring's end comes back in two pieces. With RingSize 1000, WritePos 900
  // and count 300, n1 is 100, n2 is 200 and WritePos becomes 200.
  if (FAILED(SoundBufferLock(ring_, WritePos, count, &p1, &n1, &p2, &n2))) {
    LockFailed();
    return false;
  }
  std::memcpy(p1, data, n1);
  if (p2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
  SoundBufferUnlock(ring_, p1, n1, p2, n2);
  WritePos = (WritePos + count) % RingSize;
  Written += count;
  if (Prebuffering && Written > RingSize / 8) {
    Prebuffering = false;
    StartLooping();
    timer_->SetEnabled(true);
  }
  // After a drain, playback waits for more than half a ring of new audio. The signed difference
  // keeps the test right when the totals wrap.
  if (Drained && static_cast<int32_t>(Written - (Played + RingSize / 2)) > 0) {
    Drained = false;
    StartLooping();
  }
  return true;
}

// Unsigned arithmetic survives the wrap: Played 0xFFFFFF00, Written 0x100 and RingSize 0x1000 give
// 0xE00 free.
uint32_t TDSound::FreeBytes() const { return Played + RingSize - Written; }

void TDSound::Play() {
  if (!Started) {
    WritePos = PlayPos = Written = Played = 0;
    Prebuffering = true;
    Started = true;
    Drained = false;
    return;
  }
  if (!Prebuffering && ring_) StartLooping();
  Drained = false;
  timer_->SetEnabled(true);
}

void TDSound::Pause() {
  if (ring_) SoundBufferStop(ring_);
  timer_->SetEnabled(false);
}

void TDSound::Halt() {
  if (!Started) return;
  Started = false;
  if (ring_) SoundBufferStop(ring_);
  timer_->SetEnabled(false);
}

void TDSound::SetVolume(int32_t volume) {
  if (ring_) SoundBufferSetVolume(ring_, volume);
}

void TDSound::AddBookmark(uint32_t id) { bookmarks_.push_back(Bookmark{Written, id}); }

void TDSound::FlushBookmarks() {
  std::vector<Bookmark> all;
  // The list is emptied first, so a handler that adds a bookmark does not disturb the loop.
  all.swap(bookmarks_);
  for (const Bookmark& b : all)
    if (Events.OnBookmark) Events.OnBookmark(Events.user, this, b.id, b.position);
}

void TDSound::SetFreeWhenDrained(bool on) {
  FreeWhenDrained = on;
  if (!on) return;
  if (Started && Prebuffering && ring_) {
    Prebuffering = false;
    StartLooping();
    timer_->SetEnabled(true);
  } else if (Drained) {
    // Posting leaves the deletion to a later message, so the object outlives this call.
    PostMessage(timer_->Window(), WM_TIMER, 1, 0);
  }
}

void TDSound::TimerTick(void* user, TCustomTimer*) { static_cast<TDSound*>(user)->Tick(); }

void TDSound::Tick() {
  if (FreeWhenDrained && Drained) {
    delete this;
    return;
  }
  if (!Started || !ring_) return;
  DWORD cursor = 0;
  SoundBufferGetCurrentPosition(ring_, &cursor, nullptr);
  // With RingSize 88200, PlayPos 88000 and cursor 400, this gives 600. A full lap between ticks
  // would read as 0, so ticks must come well within one ring length.
  uint32_t played = cursor >= PlayPos ? cursor - PlayPos : cursor + RingSize - PlayPos;
  if (played == 0) return;
  void *p1, *p2;
  DWORD n1, n2;
  if (FAILED(SoundBufferLock(ring_, PlayPos, played, &p1, &n1, &p2, &n2))) {
    LockFailed();
    return;
  }
  // Zero is silence in 16-bit PCM, so a cursor that overruns the written audio does not repeat old
  // sound.
  std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  SoundBufferUnlock(ring_, p1, n1, p2, n2);
  PlayPos = cursor;
  Played += played;
  if (static_cast<int32_t>(Written - Played) < 0) {
    SoundBufferStop(ring_);
    Drained = true;
    // What comes next is written at the cursor, where playback resumes:
    // behind it, it would be skipped.
    Written = Played;
    WritePos = PlayPos;
    if (FreeWhenDrained) {
      // The destructor reports the remaining bookmarks, so skipping the loop below loses none.
      delete this;
      return;
    }
  }
  if (Events.OnFreeSpace && FreeBytes() > (RingSize / 3) * 2)
    Events.OnFreeSpace(Events.user, this, FreeBytes());
  while (!bookmarks_.empty() &&
         (Prebuffering || static_cast<int32_t>(bookmarks_.front().position - Played) <= 0)) {
    // Copied and removed before the call, so the handler may change the list.
    Bookmark b = bookmarks_.front();
    bookmarks_.erase(bookmarks_.begin());
    if (Events.OnBookmark) Events.OnBookmark(Events.user, this, b.id, b.position);
  }
}

}  // namespace lectorin
