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
#include "platform/window.h"

namespace lectorin {

constexpr plat::UINT WM_WAVEOUT_CLOSE = plat::WM_APP + 400;  // 0x8190
constexpr plat::UINT WM_WAVEOUT_DONE = plat::WM_APP + 401;   // 0x8191

constexpr int kWaveBlocks = 16;
constexpr uint32_t kWaveBlockBytes = 4096;

// One block as the device sees it.
struct WaveBlock {
  uint8_t* data;
  uint32_t length;  // bytes to play
  bool prepared;
  void* device;  // the device layer's own record of the block
};

// Called on the device's thread for every block that has finished playing
// (or was returned by a reset).
using WaveBlockDone = void (*)(void* user, WaveBlock* block);

// The wave-out device calls of the output (the wave mapper's device),
// replaceable by tests. Calls answer true on success.
struct WaveOutSystem {
  bool (*query)(const plat::WAVEFORMATEX& format);  // could the format be opened
  bool (*open)(uintptr_t* device, const plat::WAVEFORMATEX& format, WaveBlockDone done, void* user);
  bool (*prepare)(uintptr_t device, WaveBlock* block);
  bool (*unprepare)(uintptr_t device, WaveBlock* block);
  bool (*write)(uintptr_t device, WaveBlock* block);
  void (*reset)(uintptr_t device);  // every queued block is returned as done before it returns
  void (*close)(uintptr_t device);
  void (*pause)(uintptr_t device);
  void (*restart)(uintptr_t device);
  void (*set_volume)(uintptr_t device, uint32_t left_right);  // left | right << 16
};
extern WaveOutSystem wave_out_system;

std::unique_ptr<DestOutput> MakeWaveOutOutput(TAudioDxTrevane& owner);

}  // namespace lectorin
