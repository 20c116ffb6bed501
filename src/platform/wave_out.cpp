/*
 * Plays queued blocks of PCM through an audio sink and gives each block back once it has been
 * played. waveOutWrite puts a header on the queue; the device's thread in run() calls feed(),
 * which copies frames to the sink and moves played blocks to the finished list, and run() then
 * marks them done and calls the callback. Callers and that thread share the queue, the sink
 * pointer and the flags under the mutex m, which is released around each callback. A header and
 * its data must stay in place from the write until the block comes back.
 */
#include "platform/wave_out.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_sink.h"

namespace plat {

namespace {

struct Queued {
  WAVEHDR* header;
  // Meaningful only once done_feeding is set; until then it is 0.
  uint64_t end_frame;  // frames written to the sink once this block is taken
  DWORD fed;           // bytes of the block handed to the sink
  bool done_feeding;
};

}  // namespace

struct WaveOut {
  WAVEFORMATEX format{};
  std::string sink_name;
  bool manual = false;
  WAVEOUTPROC callback = nullptr;
  uintptr_t instance = 0;

  std::mutex m;
  std::condition_variable cv;
  AudioSink* sink = nullptr;
  std::deque<Queued> queue;       // in play order; the front is being fed or played
  // Headers here still carry WHDR_INQUEUE until run() hands them back, so they can be neither
  // unprepared nor written again yet.
  std::deque<WAVEHDR*> finished;  // blocks to hand back, in order
  // Compared with the sink's own played count, so it has to go back to 0 whenever the sink is
  // replaced.
  uint64_t frames_written = 0;    // since the sink was opened
  bool paused = false;
  bool closing = false;
  DWORD volume = 0xFFFFFFFFu;
  std::thread thread;
};

namespace {

// The block align must agree with the shape, for example 2 channels of 16 bits give 4. That leaves
// only 1, 2 or 4, so feed() can divide by it.
bool playable(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 1000 &&
         f->nSamplesPerSec <= 384000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

AudioFormat sink_format(const WAVEFORMATEX& f) { return AudioFormat{f.nSamplesPerSec, f.nChannels, f.wBitsPerSample}; }

// Copies bytes of a block scaled by the channel gains.
void scaled(const WaveOut& w, const uint8_t* in, size_t bytes, std::vector<uint8_t>& out) {
  out.assign(in, in + bytes);
  if (w.volume == 0xFFFFFFFFu) return;
  // A volume of 0x00008000 gives the left channel 32768 / 65535, about 0.5, and the right 0: a
  // left sample of 1000 becomes 500.
  double gain[2] = {(w.volume & 0xFFFF) / 65535.0, (w.volume >> 16) / 65535.0};
  int channels = w.format.nChannels;
  if (w.format.wBitsPerSample == 16) {
    // feed() passes whole frames only, so the first sample is a left one and i / 2 modulo the
    // channel count finds the channel.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      int16_t v;
      std::memcpy(&v, &out[i], 2);
      v = static_cast<int16_t>(std::lround(v * gain[(i / 2) % channels]));
      std::memcpy(&out[i], &v, 2);
    }
  } else {
    // 8-bit samples are unsigned with silence at 128, so the distance from 128 is scaled: at half
    // gain 200 becomes 128 + 36 = 164.
    for (size_t i = 0; i < bytes; ++i)
      out[i] = static_cast<uint8_t>(128 + std::lround((out[i] - 128) * gain[i % channels]));
  }
}

// Hands the sink what it takes of the queued blocks without waiting, and
// moves the blocks it has played to `finished` (caller holds w.m).
void feed(WaveOut& w) {
  uint32_t align = w.format.nBlockAlign;
  std::vector<uint8_t> frames;
  for (Queued& q : w.queue) {
    if (q.done_feeding) continue;
    // Rounded down to whole frames: 10 bytes at an align of 4 play as 8. A block with no whole
    // frame skips the copy and counts as fed at once.
    DWORD whole = q.header->dwBufferLength / align * align;
    if (q.fed < whole) {
      uint64_t room = audio_sink_room(w.sink) * align;
      DWORD n = static_cast<DWORD>(std::min<uint64_t>(room, whole - q.fed));
      if (n == 0) break;
      scaled(w, reinterpret_cast<uint8_t*>(q.header->lpData) + q.fed, n, frames);
      // On failure q.fed has not moved, so the next pass offers the same bytes again.
      if (audio_sink_write(w.sink, frames.data(), n / align) != AUDIO_OK) break;
      q.fed += n;
      w.frames_written += n / align;
      // The sink is full. Going on to the next block would play it ahead of the rest of this one.
      if (q.fed < whole) break;
    }
    q.end_frame = w.frames_written;
    q.done_feeding = true;
  }
  uint64_t played = audio_sink_stats(w.sink).played;
  while (!w.queue.empty()) {
    Queued& q = w.queue.front();
    // Blocks of 100 and 50 frames end at 100 and 150; with 120 frames played only the first goes
    // back. Stopping at the first unplayed block keeps the order of return.
    if (!q.done_feeding || q.end_frame > played) break;
    w.finished.push_back(q.header);
    w.queue.pop_front();
  }
}

// Called with the lock held and before the callback, so the owner finds the block already marked
// done and may write it again.
void hand_back(WAVEHDR* h) {
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

// The device's thread: feeds the sink, returns finished blocks, and sends
// WOM_CLOSE at the end.
void run(WaveOut* w) {
  std::unique_lock<std::mutex> lock(w->m);
  for (;;) {
    if (!w->paused && !w->queue.empty()) feed(*w);
    while (!w->finished.empty()) {
      WAVEHDR* h = w->finished.front();
      w->finished.pop_front();
      hand_back(h);
      if (w->callback) {
        // Other threads can queue, pause or reset during the callback. Their changes are seen
        // afterwards, because the finished list, the closing flag and the queue are all checked
        // again before waiting.
        lock.unlock();
        w->callback(w, WOM_DONE, w->instance, reinterpret_cast<uintptr_t>(h), 0);
        lock.lock();
      }
    }
    // Checked only after the finished list is empty, so blocks returned by a reset just before the
    // close still get WOM_DONE ahead of WOM_CLOSE.
    if (w->closing) break;
    if (!w->paused && !w->queue.empty())
      w->cv.wait_for(lock, std::chrono::milliseconds(10));
    else
      w->cv.wait(lock);
  }
  lock.unlock();
  if (w->callback) w->callback(w, WOM_CLOSE, w->instance, 0, 0);
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags) {
  if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
  DWORD kind = flags & 0x70000;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  if (!playable(format)) return WAVERR_BADFORMAT;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  auto* w = new WaveOut;
  w->format = *format;
  w->format.cbSize = 0;
  w->sink_name = audio_sink_name();
  // Only the first six characters are compared, so a name that goes on after "manual" counts too.
  w->manual = w->sink_name.compare(0, 6, "manual") == 0;
  if (kind == CALLBACK_FUNCTION) w->callback = reinterpret_cast<WAVEOUTPROC>(callback);
  w->instance = instance;
  if (audio_sink_open(w->sink_name.c_str(), sink_format(w->format), &w->sink, nullptr) != AUDIO_OK) {
    delete w;
    return MMSYSERR_NODRIVER;
  }
  // Started last, since run() uses the sink and the format without checking them.
  w->thread = std::thread(run, w);
  *out = w;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT w, WAVEHDR* h, UINT size) {
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->m);
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags = (h->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT w, WAVEHDR* h, UINT size) {
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->m);
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT w, WAVEHDR* h, UINT size) {
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->m);
  if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  w->queue.push_back(Queued{h, 0, 0, false});
  w->cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT w) {
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->m);
  w->paused = true;
  audio_sink_pause(w->sink);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT w) {
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->m);
  w->paused = false;
  audio_sink_resume(w->sink);
  w->cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT w) {
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->m);
  // A fresh sink drops what the old one still held.
  AudioSink* fresh = nullptr;
  // The new sink is opened before the old one is closed, so a failure leaves the device and its
  // queue as they were.
  if (audio_sink_open(w->sink_name.c_str(), sink_format(w->format), &fresh, nullptr) != AUDIO_OK) return MMSYSERR_ERROR;
  audio_sink_close(w->sink);
  w->sink = fresh;
  if (w->paused) audio_sink_pause(w->sink);
  w->frames_written = 0;
  // The device's thread hands these back, so the blocks may still count as queued when this call
  // returns.
  for (const Queued& q : w->queue) w->finished.push_back(q.header);
  w->queue.clear();
  w->cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT w) {
  if (!w) return MMSYSERR_INVALHANDLE;
  // The device's thread would be joining itself here.
  if (std::this_thread::get_id() == w->thread.get_id()) return MMSYSERR_ERROR;
  {
    std::lock_guard<std::mutex> lock(w->m);
    if (!w->queue.empty()) return WAVERR_STILLPLAYING;
    w->closing = true;
    w->cv.notify_all();
  }
  w->thread.join();
  audio_sink_close(w->sink);
  delete w;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT w, DWORD volume) {
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->m);
  // Applied as frames are copied to the sink, so those already handed over keep the earlier
  // volume.
  w->volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT w, DWORD* volume) {
  if (!w) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(w->m);
  *volume = w->volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutAdvance(HWAVEOUT w, uint64_t frames) {
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(w->m);
  if (!w->manual) return MMSYSERR_ERROR;
  // The sink takes what is queued first, so the frames played are the blocks'.
  if (!w->paused) feed(*w);
  if (audio_sink_advance(w->sink, frames) != AUDIO_OK) return MMSYSERR_ERROR;
  // The blocks this advance finished are collected and returned by the device's thread, not by
  // this call.
  w->cv.notify_all();
  return MMSYSERR_NOERROR;
}

}  // namespace plat
