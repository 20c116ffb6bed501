// AD_ACM: the audio is converted by the format converter into the format
// SetFormat asked for (the first driver that can, its formats completed
// from the driver's lists) and written into a WAV file in blocks: 4096
// bytes of converted audio from each full source block, and the partly
// filled last block at UnClaim.
#pragma once
#include <memory>

#include "lectorin/audio_dx_trevane.h"

namespace lectorin {

// A format block of the converter output: the 18-byte format and up to 100
// extra bytes.
constexpr size_t kAcmFormatBytes = 118;
constexpr uint16_t kAcmMaxExtra = kAcmFormatBytes - 18;

std::unique_ptr<DestOutput> MakeConverterOutput(TAudioDxTrevane& owner);

}  // namespace lectorin
