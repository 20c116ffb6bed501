// Audio sinks: naming, the calls every kind shares, and the kinds paced by
// the clock ("null", "file:") or by the test ("manual"). Those three keep
// no samples: `written - played` frames are queued, at most buffer_frames,
// and the device plays them at the rate from `since` while running.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/audio_sink_impl.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

const char kKinds[] = "the kinds are \"alsa[:DEVICE]\", \"null\", \"file:PATH\" and \"manual\"";

bool format_ok(const AudioFormat& f) {
  return f.rate >= 1000 && f.rate <= 384000 && f.channels >= 1 && f.channels <= 8 &&
         (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
}

// Marks a call inside the sink, holding its lock; close waits for none.
struct Use {
  AudioSink& s;
  std::unique_lock<std::mutex> lock;
  explicit Use(AudioSink* sink) : s(*sink), lock(sink->mu) { s.users++; }
  // Runs before the lock member is released, so users changes under mu and a waiting close cannot
  // free the sink until this call has unlocked it.
  ~Use() {
    if (--s.users == 0 && s.closing) s.cv.notify_all();
  }
};

// The device plays frames more frames: a device asked for more than is
// queued ran dry, which counts as an underrun unless it was draining.
void paced_play(AudioSink& s, uint64_t frames) {
  if (!s.running || s.paused || frames == 0) return;
  uint64_t queued = s.written - s.played;
  // Playing exactly what is queued leaves the device running; only a step past it stops it. With
  // 100 frames queued, 100 is no underrun, 101 is.
  if (frames > queued) {
    s.played = s.written;
    s.running = false;
    if (!s.draining) s.underruns++;
  } else {
    s.played += frames;
  }
  s.cv.notify_all();
}

// Brings the clock-paced kinds up to now.
void paced_update(AudioSink& s) {
  if (s.kind == AUDIO_KIND_MANUAL || !s.running || s.paused) return;
  uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.since).count());
  // The total since the start is computed anew and only its growth applied, so rounding down does
  // not add up: at 44100 Hz, ten updates 1 ms apart play 441 frames, not ten times 44. The 128-bit
  // product keeps long runs from overflowing.
  uint64_t total = uint64_t((unsigned __int128)ns * s.format.rate / 1000000000u);
  uint64_t step = total - s.clock_applied;
  s.clock_applied = total;
  paced_play(s, step);
}

void paced_start(AudioSink& s) {
  s.running = true;
  s.since = Clock::now();
  // Must be reset together with since: an old count could exceed the new total and make the
  // unsigned step in paced_update wrap.
  s.clock_applied = 0;
}

// Waits until about `frames` more frames have played, or until something
// changes when the clock does not move them (manual kind, paused).
void paced_wait(AudioSink& s, std::unique_lock<std::mutex>& lock, uint64_t frames) {
  // Both waits release mu and may end early, so callers loop and look at the state again. The
  // untimed one relies on the notify_all calls of paced_play, pause, resume and close.
  if (s.kind == AUDIO_KIND_MANUAL || s.paused || !s.running)
    s.cv.wait(lock);
  else
    s.cv.wait_for(lock, std::chrono::nanoseconds(audio_frames_ns(frames, s.format.rate)));
}

int paced_write(AudioSink& s, std::unique_lock<std::mutex>& lock, const uint8_t* data, uint64_t frames) {
  while (frames > 0) {
    paced_update(s);
    if (s.closing) return AUDIO_CLOSED;
    uint64_t chunk = frames < s.period_frames ? frames : s.period_frames;
    uint64_t room = s.buffer_frames - (s.written - s.played);
    // Waits for room for the whole chunk. At 48000 Hz a full chunk is 960 frames and the buffer
    // 4800: with 4500 queued, room is 300, so it waits for 660 frames, 13.75 ms.
    if (room < chunk) {
      paced_wait(s, lock, chunk - room);
      continue;
    }
    if (s.file && !wav_append(s.file, data, chunk * s.frame_bytes)) return AUDIO_IO_ERROR;
    s.written += chunk;
    s.periods++;
    data += chunk * s.frame_bytes;
    frames -= chunk;
    // Starts the clock for the first chunk and again after the sink ran dry. While paused, chunks
    // still fill the buffer and the resume starts the clock.
    if (!s.running && !s.paused) paced_start(s);
  }
  return AUDIO_OK;
}

int paced_drain(AudioSink& s, std::unique_lock<std::mutex>& lock) {
  s.draining = true;
  int result = AUDIO_OK;
  for (;;) {
    paced_update(s);
    if (s.closing) {
      result = AUDIO_CLOSED;
      break;
    }
    if (s.played == s.written) break;
    paced_wait(s, lock, s.written - s.played);
  }
  s.draining = false;
  // Stopped so that idle time after the drain does not count as an underrun; the next write starts
  // the clock again.
  s.running = false;
  return result;
}

int set_error(std::string* error, const std::string& text, int code) {
  if (error) *error = text;
  return code;
}

}  // namespace

// Rounding up makes a wait long enough for paced_update, which rounds down: one frame at 44100 Hz
// gives 22676 ns, while 22675 ns would still count as 0 frames.
uint64_t audio_frames_ns(uint64_t frames, uint32_t rate) {
  return uint64_t(((unsigned __int128)frames * 1000000000u + rate - 1) / rate);
}

const char* audio_sink_name() {
  const char* name = getenv("SORELDA_AUDIO");
  return name && *name ? name : "alsa";
}

int audio_sink_open(const char* given, const AudioFormat& format, AudioSink** out, std::string* error) {
  *out = nullptr;
  std::string name = given ? given : audio_sink_name();
  AudioKind kind;
  std::string arg;
  if (name == "alsa" || name.rfind("alsa:", 0) == 0) {
    kind = AUDIO_KIND_ALSA;
    arg = name.size() > 5 ? name.substr(5) : "default";
  } else if (name == "null") {
    kind = AUDIO_KIND_NULL;
  } else if (name == "manual") {
    kind = AUDIO_KIND_MANUAL;
  } else if (name.rfind("file:", 0) == 0 && name.size() > 5) {
    kind = AUDIO_KIND_FILE;
    arg = name.substr(5);
  } else {
    return set_error(error, "audio sink \"" + name + "\": unknown kind; " + kKinds, AUDIO_BAD_NAME);
  }
  if (!format_ok(format))
    return set_error(error,
                     "audio sink \"" + name + "\": unsupported format (" + std::to_string(format.rate) +
                         " Hz, " + std::to_string(format.channels) + " channel(s), " +
                         std::to_string(format.bits) +
                         " bits); a sink takes 1000 to 384000 Hz, 1 to 8 channels of 8, 16, 24 or 32 bits",
                     AUDIO_BAD_FORMAT);
  AudioSink* s = new AudioSink;
  s->kind = kind;
  s->name = name;
  s->format = format;
  s->frame_bytes = format.channels * (format.bits / 8);
  // Periods of 1/50 s, five to the buffer: 882 and 4410 frames at 44100 Hz. alsa_open replaces
  // both with the device's own.
  s->period_frames = format.rate / 50;
  s->buffer_frames = 5 * s->period_frames;
  int result = AUDIO_OK;
  if (kind == AUDIO_KIND_ALSA) {
    result = alsa_open(*s, arg, error);
  } else if (kind == AUDIO_KIND_FILE) {
    s->file = wav_open(name, arg, format, error);
    if (!s->file) result = AUDIO_OPEN_FAILED;
  }
  if (result != AUDIO_OK) {
    delete s;
    return result;
  }
  *out = s;
  return AUDIO_OK;
}

int audio_sink_write(AudioSink* sink, const void* frames, uint64_t count) {
  // The lock is handed down so that waits can release mu, while u still counts the call and holds
  // off the freeing in close.
  Use u(sink);
  const uint8_t* data = static_cast<const uint8_t*>(frames);
  if (u.s.kind == AUDIO_KIND_ALSA) return alsa_write(u.s, u.lock, data, count);
  return paced_write(u.s, u.lock, data, count);
}

uint64_t audio_sink_room(AudioSink* sink) {
  Use u(sink);
  if (u.s.kind == AUDIO_KIND_ALSA) return alsa_room(u.s);
  paced_update(u.s);
  return u.s.buffer_frames - (u.s.written - u.s.played);
}

int audio_sink_pause(AudioSink* sink) {
  Use u(sink);
  if (u.s.paused) return AUDIO_OK;
  if (u.s.kind == AUDIO_KIND_ALSA) {
    alsa_pause(u.s);
  } else {
    // Must come before the flag: paced_update does nothing once paused, so frames played up to
    // this moment would be lost from the count.
    paced_update(u.s);
    u.s.paused = true;
  }
  u.s.cv.notify_all();
  return AUDIO_OK;
}

int audio_sink_resume(AudioSink* sink) {
  Use u(sink);
  if (!u.s.paused) return AUDIO_OK;
  if (u.s.kind == AUDIO_KIND_ALSA) {
    alsa_resume(u.s);
  } else {
    u.s.paused = false;
    // Restarting the clock from now keeps the paused time out of played.
    if (u.s.written > u.s.played) paced_start(u.s);
  }
  u.s.cv.notify_all();
  return AUDIO_OK;
}

int audio_sink_drain(AudioSink* sink) {
  Use u(sink);
  if (u.s.kind == AUDIO_KIND_ALSA) return alsa_drain(u.s, u.lock);
  return paced_drain(u.s, u.lock);
}

AudioSinkStats audio_sink_stats(AudioSink* sink) {
  Use u(sink);
  if (u.s.kind == AUDIO_KIND_ALSA)
    alsa_update(u.s);
  else
    paced_update(u.s);
  return {u.s.written, u.s.played, u.s.underruns, u.s.periods, u.s.period_frames, u.s.buffer_frames};
}

int audio_sink_advance(AudioSink* sink, uint64_t frames) {
  Use u(sink);
  if (u.s.kind != AUDIO_KIND_MANUAL) return AUDIO_NOT_MANUAL;
  paced_play(u.s, frames);
  return AUDIO_OK;
}

void audio_sink_close(AudioSink* sink) {
  {
    // Locks directly, since a Use would count close itself and users would never reach 0.
    std::unique_lock<std::mutex> lock(sink->mu);
    sink->closing = true;
    sink->cv.notify_all();
    // An ALSA write may be asleep in poll(), which the condition variable cannot end.
    if (sink->kind == AUDIO_KIND_ALSA) alsa_wake(*sink);
    sink->cv.wait(lock, [sink] { return sink->users == 0; });
    if (sink->kind == AUDIO_KIND_ALSA) alsa_close(*sink);
    if (sink->file) wav_close(sink->file);
  }
  // Outside the block, because the lock must be released before its mutex is destroyed with the
  // sink.
  delete sink;
}

}  // namespace plat
