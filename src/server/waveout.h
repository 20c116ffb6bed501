// The waveout task: the last task of the server's chain. It reads the signal
// items (samples, phoneme records), the silences and the notifications and
// hands them to the audio output, and stops reading while the sample FIFO
// has no room or an utterance drains. It puts no items.
#pragma once
#include "kernel/module.h"

constexpr int WAVEOUT_SIL_STEP_MS = 500;  // longest silence pushed at once
constexpr int WAVEOUT_NAME_MAX = 260;

struct WaveoutData {
  int rate;          // Hz, 8000 unless "/n" says otherwise
  int format_tag;    // 1: PCM
  int exists;        // the audio output object was created
  int paused;
  int waiting;
  int wait_kind;     // 1 until the FIFO has room (AudioOutWaitRoom), 2 until it is empty
  SycItem held;      // handled when the wait ends; empty when its type is 0
  char sig_file[WAVEOUT_NAME_MAX + 1];
};

// "/n RATE" (1..49 read as kHz; 1001..49999 Hz accepted), a client window
// (none under divi32), then the audio output object: 1, or 0 with a level-4
// message.
int waveout_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
// Process step: the task's status.
int waveout_run(SycTask* task);
// Drains to a playing client and destroys the audio output, frees the rest.
void waveout_close(SycTask* task);
// Pause, resume, volume, clear and reset: 1 or 0.
int waveout_interrupt(SycTask* task, int code, void* data);
// Forgets the signal-file name, stops waiting, drops the held item and the FIFO.
void waveout_clear(SycTask* task, WaveoutData* d);

extern SycModule waveout_module;
