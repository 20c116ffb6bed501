// The 18-byte description of a stream of sampled audio shared by the audio
// objects, the wave-out device and the format converter.
#pragma once
#include <cstdint>

#include "platform/base.h"

namespace plat {

// Results of the wave-out device and the format converter.
using MMRESULT = UINT;
enum : MMRESULT {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_BADDEVICEID = 2,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_INVALFLAG = 10,
  MMSYSERR_INVALPARAM = 11,
  WAVERR_BADFORMAT = 32,
  WAVERR_STILLPLAYING = 33,
  WAVERR_UNPREPARED = 34,
  ACMERR_NOTPOSSIBLE = 512,
  ACMERR_UNPREPARED = 514,
};

enum : uint16_t { WAVE_FORMAT_PCM = 1, WAVE_FORMAT_ALAW = 6, WAVE_FORMAT_MULAW = 7 };

#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // bytes of extra format data that follow
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// PCM format of the given shape, with its block align and byte rate.
inline WAVEFORMATEX pcm_format(uint32_t rate, uint16_t bits, uint16_t channels) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

}  // namespace plat
