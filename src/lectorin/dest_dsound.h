// AD_DIRECTX: the reader's own output. The audio streams into a looping
// sound ring (TDSound) of 2 seconds, played as 16-bit mono at the format's
// sample rate; the ring reports free room and played bookmarks, and once
// released it frees itself when everything written has played, which ends
// the drain.
#pragma once
#include <cstdint>
#include <memory>

#include "lectorin/audio_dx_trevane.h"

namespace lectorin {

// Ring volumes in hundredths of a decibel, within -10000..0: for Claim,
// round(10000 log10(level / 65535)); for LevelSet, of level + 1.
int32_t ClaimVolume(uint16_t level);
int32_t LevelSetVolume(uint16_t level);

class TDSound;

std::unique_ptr<DestOutput> MakeSoundRingOutput(TAudioDxTrevane& owner);
// The ring output's TDSound while it exists (null otherwise or for another
// kind of output).
TDSound* SoundRingOf(DestOutput* output);

}  // namespace lectorin
