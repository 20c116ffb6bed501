/*
 * Plays ring buffers in a loop by copying their bytes into an audio sink, and works out the play
 * position from what the sink reports as played. Each ring opens its own sink, paused, and starts
 * a feeder thread unless the sink is manual. Play, Stop, the volume calls and the position query
 * share the ring's state with that thread under the mutex m. Data moves in feed(), called by Play,
 * the feeder and Advance. Release ends the thread before it closes the sink.
 */
#include "platform/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_sink.h"

namespace plat {

struct SoundDevice {
  std::string name;
  DWORD level = DSSCL_NORMAL;
};

struct SoundBuffer {
  bool primary = false;
  WAVEFORMATEX format{};
  // Ring buffers only.
  std::mutex m;
  std::condition_variable cv;
  std::vector<uint8_t> ring;
  uint32_t frame_bytes = 0;
  AudioSink* sink = nullptr;
  bool manual = false;
  bool playing = false;
  bool quit = false;
  LONG volume = 0;
  double gain = 1.0;
  DWORD feed_pos = 0;  // ring offset of the next byte handed to the sink
  std::thread feeder;
};

namespace {

// Bytes the sink has taken and not yet played (caller holds b.m).
uint64_t held_bytes(SoundBuffer& b) {
  AudioSinkStats s = audio_sink_stats(b.sink);
  // written and played count frames, so the difference is turned into bytes to match feed_pos.
  return (s.written - s.played) * b.frame_bytes;
}

// Hands the sink as many frames from the cursor on as it takes without
// waiting, scaled by the gain (caller holds b.m).
void feed(SoundBuffer& b) {
  uint64_t frames = audio_sink_room(b.sink);
  size_t ring = b.ring.size();
  // Room and ring are both whole numbers of frames, so the copy never ends inside one. The cap
  // keeps one call from taking the same bytes twice: with a 1000-byte ring and room for 1600
  // bytes, 1000 go out.
  std::vector<uint8_t> out(static_cast<size_t>(std::min<uint64_t>(frames * b.frame_bytes, ring)));
  for (size_t i = 0; i < out.size(); i++) out[i] = b.ring[(b.feed_pos + i) % ring];
  if (b.gain < 1.0) {
    if (b.format.wBitsPerSample == 16) {
      for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &out[i], 2);
        v = static_cast<int16_t>(std::lround(v * b.gain));
        std::memcpy(&out[i], &v, 2);
      }
    } else {
      // 8-bit samples are unsigned around 128, so the distance from 128 is scaled: at gain 0.5 a
      // 28 becomes 78.
      for (uint8_t& v : out) v = static_cast<uint8_t>(128 + std::lround((v - 128) * b.gain));
    }
  }
  if (out.empty()) return;
  // The cursor moves only when the write succeeds; after a failure the next call starts again from
  // the same offset.
  if (audio_sink_write(b.sink, out.data(), out.size() / b.frame_bytes) == AUDIO_OK)
    b.feed_pos = static_cast<DWORD>((b.feed_pos + out.size()) % ring);
}

// The feeder of a ring on a sink that plays by itself: tops the sink up each
// few milliseconds while the ring plays (the sink holds 100 ms, so the
// interval only needs to be well below that).
void feeder(SoundBuffer* b) {
  std::unique_lock<std::mutex> lock(b->m);
  while (!b->quit) {
    if (b->playing) feed(*b);
    // The wait gives up the mutex, which lets the other calls in; an early wake only means an
    // extra top-up.
    b->cv.wait_for(lock, std::chrono::milliseconds(10));
  }
}

}  // namespace

HRESULT SoundDeviceCreate(const char* name, SoundDevice** device) {
  if (!device) return E_POINTER;
  *device = nullptr;
  std::string s = name ? name : audio_sink_name();
  std::string kind = s.substr(0, s.find(':'));
  if (kind != "alsa" && kind != "null" && kind != "file" && kind != "manual") return DSERR_NODRIVER;
  *device = new SoundDevice{s};
  return S_OK;
}

HRESULT SoundDeviceSetCooperativeLevel(SoundDevice* device, uint32_t, DWORD level) {
  if (!device) return E_POINTER;
  device->level = level;
  return S_OK;
}

HRESULT SoundDeviceCreateBuffer(SoundDevice* device, const DSBUFFERDESC& desc, SoundBuffer** buffer) {
  if (!device || !buffer) return E_POINTER;
  *buffer = nullptr;
  if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (desc.dwBufferBytes || desc.lpwfxFormat) return DSERR_INVALIDCALL;
    SoundBuffer* b = new SoundBuffer;
    b->primary = true;
    *buffer = b;
    return S_OK;
  }
  const WAVEFORMATEX* f = desc.lpwfxFormat;
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
      f->nChannels == 0 || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
    return DSERR_BADFORMAT;
  if (desc.dwBufferBytes == 0 || desc.dwBufferBytes % f->nBlockAlign) return DSERR_INVALIDCALL;
  AudioSink* sink = nullptr;
  AudioFormat af{f->nSamplesPerSec, f->nChannels, f->wBitsPerSample};
  int rc = audio_sink_open(device->name.c_str(), af, &sink, nullptr);
  if (rc == AUDIO_BAD_FORMAT) return DSERR_BADFORMAT;
  if (rc != AUDIO_OK) return DSERR_NODRIVER;
  SoundBuffer* b = new SoundBuffer;
  b->format = *f;
  // Silence is 128 in unsigned 8-bit samples and 0 in signed 16-bit ones.
  b->ring.assign(desc.dwBufferBytes, f->wBitsPerSample == 8 ? 128 : 0);
  b->frame_bytes = f->nBlockAlign;
  b->sink = sink;
  b->manual = device->name.compare(0, 6, "manual") == 0;
  audio_sink_pause(sink);
  // Started last, since the thread uses the ring, the sink and the frame size set above.
  if (!b->manual) b->feeder = std::thread(feeder, b);
  *buffer = b;
  return S_OK;
}

void SoundDeviceRelease(SoundDevice* device) { delete device; }

HRESULT SoundBufferSetFormat(SoundBuffer* buffer, const WAVEFORMATEX& format) {
  if (!buffer) return E_POINTER;
  if (!buffer->primary) return DSERR_INVALIDCALL;
  if (format.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
  buffer->format = format;
  return S_OK;
}

HRESULT SoundBufferLock(SoundBuffer* b, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2) {
  if (!b || !p1 || !n1) return E_POINTER;
  size_t ring = b->ring.size();
  if (b->primary || offset >= ring || bytes > ring) return DSERR_INVALIDCALL;
  // A span past the end is split: in a 1000-byte ring, 300 bytes at offset 900 give 100 here and
  // 200 from the start. The pointers go straight into the ring, whose size never changes after
  // creation.
  DWORD first = static_cast<DWORD>(std::min<size_t>(bytes, ring - offset));
  *p1 = b->ring.data() + offset;
  *n1 = first;
  if (p2) *p2 = bytes > first ? b->ring.data() : nullptr;
  if (n2) *n2 = bytes - first;
  if (!p2 && bytes > first) return DSERR_INVALIDCALL;
  return S_OK;
}

HRESULT SoundBufferUnlock(SoundBuffer* b, void*, DWORD, void*, DWORD) {
  return b && !b->primary ? S_OK : DSERR_INVALIDCALL;
}

HRESULT SoundBufferPlay(SoundBuffer* b, DWORD flags) {
  if (!b || b->primary || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  if (!b->playing) {
    b->playing = true;
    audio_sink_resume(b->sink);
    // Fills the sink at once instead of waiting for the feeder's next round; a manual ring has no
    // feeder, so this is its first data.
    feed(*b);
  }
  b->cv.notify_all();
  return S_OK;
}

HRESULT SoundBufferStop(SoundBuffer* b) {
  if (!b || b->primary) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  if (b->playing) {
    b->playing = false;
    audio_sink_pause(b->sink);
  }
  return S_OK;
}

HRESULT SoundBufferGetCurrentPosition(SoundBuffer* b, DWORD* play, DWORD* write) {
  if (!b || b->primary) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  uint64_t ring = b->ring.size();
  uint64_t held = held_bytes(*b) % ring;
  // The play cursor trails feed_pos by the held bytes; adding the ring length first keeps the
  // unsigned subtraction from going below zero. With a ring of 1000, feed_pos 100 and 300 held,
  // play is 800.
  if (play) *play = static_cast<DWORD>((b->feed_pos + ring - held) % ring);
  if (write) *write = b->feed_pos;
  return S_OK;
}

HRESULT SoundBufferSetVolume(SoundBuffer* b, LONG volume) {
  if (!b || b->primary) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  b->volume = std::clamp<LONG>(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
  // A volume of -2000 gives a gain of 0.1; the minimum, -10000, gives 0.00001, at which 16-bit
  // samples round to 0.
  b->gain = std::pow(10.0, b->volume / 2000.0);
  return S_OK;
}

HRESULT SoundBufferGetVolume(SoundBuffer* b, LONG* volume) {
  if (!b || b->primary || !volume) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  *volume = b->volume;
  return S_OK;
}

HRESULT SoundBufferAdvance(SoundBuffer* b, uint64_t frames) {
  if (!b || b->primary || !b->manual) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(b->m);
  if (!b->playing) return S_OK;
  audio_sink_advance(b->sink, frames);
  feed(*b);
  return S_OK;
}

void SoundBufferRelease(SoundBuffer* b) {
  if (!b) return;
  if (b->feeder.joinable()) {
    {
      // Set under the mutex, so the feeder either sees quit at its loop test or is already waiting
      // and gets the notify. The join must come before the close because the thread uses the sink.
      std::lock_guard<std::mutex> lock(b->m);
      b->quit = true;
    }
    b->cv.notify_all();
    b->feeder.join();
  }
  if (b->sink) audio_sink_close(b->sink);
  delete b;
}

}  // namespace plat
