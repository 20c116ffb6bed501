// The wave-out device: blocks of PCM audio queued in order and played on an
// audio sink (SORELDA_AUDIO, see audio_sink.h) in the device's format. The
// caller prepares each block header, writes it, and gets it back through the
// callback once the sink has played it (WOM_DONE, header in p1); closing
// the device sends WOM_CLOSE. The callback runs on the device's own thread,
// in order, and must call no wave-out function.
//
// The device's thread tops the sink up every 10 ms while blocks are queued
// and not paused, and sleeps otherwise. With the "manual" sink nothing plays
// until waveOutAdvance moves it.
#pragma once
#include <cstdint>

#include "platform/base.h"
#include "platform/wave_format.h"

namespace plat {

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
enum : DWORD { WAVE_FORMAT_QUERY = 0x1, CALLBACK_NULL = 0x0, CALLBACK_FUNCTION = 0x30000 };
enum : UINT { WOM_OPEN = 0x3BB, WOM_CLOSE = 0x3BC, WOM_DONE = 0x3BD };
enum : DWORD { WHDR_DONE = 0x1, WHDR_PREPARED = 0x2, WHDR_INQUEUE = 0x10 };

struct WaveOut;
using HWAVEOUT = WaveOut*;

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  uintptr_t dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  uintptr_t reserved;
};

// The callback: device, message (WOM_DONE, WOM_CLOSE), the instance value
// given at open, p1 (the finished header for WOM_DONE), p2 (0).
using WAVEOUTPROC = void (*)(HWAVEOUT device, UINT message, uintptr_t instance, uintptr_t p1, uintptr_t p2);

// Opens device 0 or WAVE_MAPPER on 8 or 16-bit PCM of 1 or 2 channels.
// flags: CALLBACK_FUNCTION with callback (a WAVEOUTPROC), or CALLBACK_NULL;
// WAVE_FORMAT_QUERY only answers whether the format could be opened (out
// may then be null). WAVERR_BADFORMAT for another format,
// MMSYSERR_BADDEVICEID for another device, MMSYSERR_NODRIVER when the sink
// cannot be opened.
MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags);
// Marks the header prepared (its data and length are used as they are).
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// Queues a prepared block (WAVERR_UNPREPARED otherwise; WAVERR_STILLPLAYING
// when it is queued already). A trailing partial frame is not played.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// Pause holds playback where it is; restart goes on.
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Drops what has not played and returns every queued block (WOM_DONE).
MMRESULT waveOutReset(HWAVEOUT device);
// WAVERR_STILLPLAYING while blocks are queued. Otherwise delivers what is
// pending and WOM_CLOSE, ends the device's thread and frees the device;
// when it returns, the close callback has run. Not from the callback.
MMRESULT waveOutClose(HWAVEOUT device);
// Volume: left channel in the low word, right in the high word, 0..0xFFFF
// (mono plays the left), applied as a gain of value / 0xFFFF.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
// "manual" sink only: plays frames more frames now (MMSYSERR_ERROR on
// other sinks).
MMRESULT waveOutAdvance(HWAVEOUT device, uint64_t frames);

}  // namespace plat
