// The record of an open audio sink, shared by the clock-paced kinds
// (audio_sink.cpp), the WAV file writer (audio_wav.cpp) and the ALSA kind
// (audio_alsa.cpp). Every field is guarded by mu.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/audio_sink.h"

namespace plat {

enum AudioKind { AUDIO_KIND_ALSA, AUDIO_KIND_NULL, AUDIO_KIND_FILE, AUDIO_KIND_MANUAL };

struct WavFile;
struct AlsaDevice;

struct AudioSink {
  AudioKind kind;
  std::string name;
  AudioFormat format;
  uint32_t frame_bytes;
  uint32_t period_frames, buffer_frames;
  std::mutex mu;
  std::condition_variable cv;  // room, play progress, pause, resume, close
  int users = 0;               // calls inside the sink
  bool closing = false, paused = false, draining = false;
  uint64_t written = 0, played = 0, underruns = 0, periods = 0;
  // Clock-paced and manual kinds: playing since `since`, of which
  // `clock_applied` frames were counted already.
  bool running = false;
  std::chrono::steady_clock::time_point since;
  uint64_t clock_applied = 0;
  WavFile* file = nullptr;
  AlsaDevice* alsa = nullptr;
};

// Nanoseconds that frames take at rate, rounded up.
uint64_t audio_frames_ns(uint64_t frames, uint32_t rate);

// WAV files, one per path and process. wav_open gives the file of path,
// created when first opened in this process, or null and a message.
WavFile* wav_open(const std::string& name, const std::string& path, const AudioFormat& format,
                  std::string* error);
// Appends bytes of samples and rewrites both size fields; false on failure.
bool wav_append(WavFile* file, const void* data, uint64_t bytes);
void wav_close(WavFile* file);

// The ALSA kind. Called with s.mu held by lock; the waits release it.
int alsa_open(AudioSink& s, const std::string& device, std::string* error);
int alsa_write(AudioSink& s, std::unique_lock<std::mutex>& lock, const uint8_t* data, uint64_t frames);
int alsa_drain(AudioSink& s, std::unique_lock<std::mutex>& lock);
void alsa_pause(AudioSink& s);
void alsa_resume(AudioSink& s);
void alsa_update(AudioSink& s);  // s.played from the device's delay
uint64_t alsa_room(AudioSink& s);
void alsa_wake(AudioSink& s);  // a waiting write looks at the flags again
void alsa_close(AudioSink& s);

}  // namespace plat
