// AD_MCI: the audio plays through the wave-out device in a ring of 16
// blocks of 4096 bytes. DataSet fills the block after the queued ones and
// writes it to the device when full; the device's callback, on its own
// thread, rotates each finished block to the back of the ring and posts
// the output's hidden window WM_WAVEOUT_DONE (bookmarks due) and, once the
// released output has played its last block, WM_WAVEOUT_CLOSE (the device
// closes and the drain ends). The ring's counters are shared with the
// callback under one lock.
#pragma once
#include <cstdint>
#include <memory>

#include "lectorin/audio_dx_trevane.h"
#include "platform/wave_out.h"
#include "platform/window.h"

namespace lectorin {

constexpr plat::UINT WM_WAVEOUT_CLOSE = plat::WM_APP + 400;  // 0x8190
constexpr plat::UINT WM_WAVEOUT_DONE = plat::WM_APP + 401;   // 0x8191

constexpr int kWaveBlocks = 16;
constexpr uint32_t kWaveBlockBytes = 4096;

// The wave-out calls of the output, replaceable by tests.
struct WaveOutSystem {
  decltype(&plat::waveOutOpen) open;
  decltype(&plat::waveOutPrepareHeader) prepare;
  decltype(&plat::waveOutUnprepareHeader) unprepare;
  decltype(&plat::waveOutWrite) write;
  decltype(&plat::waveOutPause) pause;
  decltype(&plat::waveOutRestart) restart;
  decltype(&plat::waveOutReset) reset;
  decltype(&plat::waveOutClose) close;
  decltype(&plat::waveOutSetVolume) set_volume;
};
extern WaveOutSystem wave_out_system;

std::unique_ptr<DestOutput> MakeWaveOutOutput(TAudioDxTrevane& owner);
// The wave-out output's open device (null when closed or for another kind
// of output).
plat::HWAVEOUT WaveOutDeviceOf(DestOutput* output);

}  // namespace lectorin
