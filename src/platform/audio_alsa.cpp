// The "alsa" sink: a playback PCM of libasound in non-blocking mode. A write
// that finds the device full waits in poll() on the device's descriptors and
// on an eventfd that pause and close signal; a drain waits on the sink's
// condition for the device's delay. Underruns are recovered by preparing
// the device again and counted.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio_sink_impl.h"

namespace plat {

struct AlsaDevice {
  snd_pcm_t* pcm = nullptr;
  int wake = -1;  // eventfd: readable while a pause or a close is pending
  bool hw_paused = false;
};

namespace {

// The sink reports its own errors; libasound's lines on standard error stay off.
void quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t alsa_format(uint32_t bits) {
  switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
  }
}

void wake_clear(AlsaDevice& d) {
  uint64_t v;
  while (read(d.wake, &v, sizeof v) == ssize_t(sizeof v)) {
  }
}

// Waits until the device may take frames or the eventfd is signalled.
void wait_room(AudioSink& s, std::unique_lock<std::mutex>& lock) {
  AlsaDevice& d = *s.alsa;
  int n = snd_pcm_poll_descriptors_count(d.pcm);
  std::vector<pollfd> fds(size_t(n > 0 ? n : 0) + 1);
  if (n > 0) snd_pcm_poll_descriptors(d.pcm, fds.data(), unsigned(n));
  fds.back() = {d.wake, POLLIN, 0};
  // A period's time bounds the wait, in case a plugin's descriptor lags.
  int ms = int(audio_frames_ns(s.period_frames, s.format.rate) / 1000000) + 1;
  lock.unlock();
  poll(fds.data(), fds.size(), ms);
  lock.lock();
}

// The device ran dry: everything written has played.
void recover_underrun(AudioSink& s) {
  s.played = s.written;
  s.underruns++;
  snd_pcm_prepare(s.alsa->pcm);
}

}  // namespace

int alsa_open(AudioSink& s, const std::string& device, std::string* error) {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(quiet); });
  std::string lead = "audio sink \"" + s.name + "\": the ALSA device \"" + device + "\" ";
  std::string others = "; other kinds: \"null\", \"file:PATH\", \"manual\" (SORELDA_AUDIO)";
  snd_pcm_t* pcm = nullptr;
  int r = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (r < 0) {
    if (error) *error = lead + "cannot be opened: " + snd_strerror(r) + others;
    return AUDIO_OPEN_FAILED;
  }
  r = snd_pcm_set_params(pcm, alsa_format(s.format.bits), SND_PCM_ACCESS_RW_INTERLEAVED, s.format.channels,
                         s.format.rate, 1, 100000);
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (r >= 0) r = snd_pcm_get_params(pcm, &buffer, &period);
  if (r < 0) {
    if (error)
      *error = lead + "refuses " + std::to_string(s.format.rate) + " Hz, " + std::to_string(s.format.channels) +
               " channel(s), " + std::to_string(s.format.bits) + " bits: " + snd_strerror(r) + others;
    snd_pcm_close(pcm);
    return AUDIO_BAD_FORMAT;
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    if (error) *error = lead + "cannot be waited on: " + strerror(errno);
    snd_pcm_close(pcm);
    return AUDIO_OPEN_FAILED;
  }
  s.alsa = new AlsaDevice{pcm, wake, false};
  s.buffer_frames = uint32_t(buffer);
  s.period_frames = uint32_t(period ? period : buffer);
  return AUDIO_OK;
}

int alsa_write(AudioSink& s, std::unique_lock<std::mutex>& lock, const uint8_t* data, uint64_t frames) {
  AlsaDevice& d = *s.alsa;
  while (frames > 0) {
    if (s.closing) return AUDIO_CLOSED;
    if (s.paused) {
      s.cv.wait(lock);
      continue;
    }
    snd_pcm_sframes_t n = snd_pcm_writei(d.pcm, data, snd_pcm_uframes_t(frames));
    if (n > 0) {
      s.written += uint64_t(n);
      s.periods = s.written / s.period_frames;
      data += uint64_t(n) * s.frame_bytes;
      frames -= uint64_t(n);
    } else if (n == 0 || n == -EAGAIN) {
      wait_room(s, lock);
    } else if (n == -EPIPE) {
      recover_underrun(s);
    } else if (snd_pcm_recover(d.pcm, int(n), 1) < 0) {
      return AUDIO_IO_ERROR;
    }
  }
  return AUDIO_OK;
}

int alsa_drain(AudioSink& s, std::unique_lock<std::mutex>& lock) {
  AlsaDevice& d = *s.alsa;
  s.draining = true;
  int result = AUDIO_OK;
  for (;;) {
    if (s.closing) {
      result = AUDIO_CLOSED;
      break;
    }
    if (s.paused) {
      s.cv.wait(lock);
      continue;
    }
    snd_pcm_state_t state = snd_pcm_state(d.pcm);
    if (state == SND_PCM_STATE_XRUN) {
      recover_underrun(s);
      break;
    }
    snd_pcm_sframes_t avail = 0, delay = 0;
    if (snd_pcm_avail_delay(d.pcm, &avail, &delay) < 0 || delay <= 0 ||
        avail >= snd_pcm_sframes_t(s.buffer_frames))
      break;
    // Frames below the start threshold wait for a start.
    if (state == SND_PCM_STATE_PREPARED) snd_pcm_start(d.pcm);
    alsa_update(s);
    s.cv.wait_for(lock, std::chrono::nanoseconds(audio_frames_ns(uint64_t(delay), s.format.rate)));
  }
  if (result == AUDIO_OK) {
    // What is left is the plugin's own latency: let it play out.
    snd_pcm_nonblock(d.pcm, 0);
    snd_pcm_drain(d.pcm);
    snd_pcm_nonblock(d.pcm, 1);
    snd_pcm_prepare(d.pcm);
    s.played = s.written;
  }
  s.draining = false;
  return result;
}

void alsa_pause(AudioSink& s) {
  AlsaDevice& d = *s.alsa;
  alsa_update(s);
  s.paused = true;
  // A device that cannot pause plays out what it holds.
  if (snd_pcm_state(d.pcm) == SND_PCM_STATE_RUNNING && snd_pcm_pause(d.pcm, 1) == 0) d.hw_paused = true;
  alsa_wake(s);
}

void alsa_resume(AudioSink& s) {
  AlsaDevice& d = *s.alsa;
  s.paused = false;
  if (d.hw_paused) snd_pcm_pause(d.pcm, 0);
  d.hw_paused = false;
  // Run dry during the pause: prepared again, not an underrun.
  if (snd_pcm_state(d.pcm) == SND_PCM_STATE_XRUN) {
    s.played = s.written;
    snd_pcm_prepare(d.pcm);
  }
  wake_clear(d);
}

void alsa_update(AudioSink& s) {
  snd_pcm_sframes_t delay = 0;
  uint64_t played = s.written;
  if (snd_pcm_delay(s.alsa->pcm, &delay) == 0 && delay > 0)
    played = uint64_t(delay) < s.written ? s.written - uint64_t(delay) : 0;
  if (played > s.played) s.played = played;
}

uint64_t alsa_room(AudioSink& s) {
  if (s.paused) return 0;
  snd_pcm_sframes_t avail = snd_pcm_avail_update(s.alsa->pcm);
  if (avail < 0) return s.buffer_frames;
  return uint64_t(avail);
}

void alsa_wake(AudioSink& s) {
  uint64_t one = 1;
  (void)!write(s.alsa->wake, &one, sizeof one);
}

void alsa_close(AudioSink& s) {
  snd_pcm_drop(s.alsa->pcm);
  snd_pcm_close(s.alsa->pcm);
  close(s.alsa->wake);
  delete s.alsa;
  s.alsa = nullptr;
}

}  // namespace plat
