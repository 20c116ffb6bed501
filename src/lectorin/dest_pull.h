// AD_FORMATED: the audio waits in a pull buffer until the client reads it
// (ReadFormatted, ReadFormattedWait); bookmarks are reported once the client
// has read up to their position.
#pragma once
#include <memory>

#include "lectorin/audio_dx_trevane.h"

namespace lectorin {

// How long ReadFormattedWait waits without new audio before it answers with
// what the buffer holds.
constexpr uint32_t kPullWaitMs = 5000;

// wait_ms: the wait of ReadFormattedWait (tests shorten it).
std::unique_ptr<DestOutput> MakePullOutput(TAudioDxTrevane& owner, uint32_t wait_ms = kPullWaitMs);

}  // namespace lectorin
