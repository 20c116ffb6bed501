// The file outputs of the audio destination: AD_WAVEFILE writes the audio
// as it comes into a WAV file; AD_CALLBACK hands every block to the
// client's callback.
#pragma once
#include <memory>

#include "lectorin/audio_dx_trevane.h"
#include "lectorin/wave_file.h"

namespace lectorin {

// Opens owner.FFileName for a file output in format (followed by its extra
// bytes): the name is resolved (ResolveWaveFileName) and stored back; a
// claim made while draining (previous not AS_UNCLAIMED) appends to the file
// when its format is the same, any other makes the file anew. False when
// the name has no file part or the folder or file cannot be made.
bool OpenOutputFile(TAudioDxTrevane& owner, uint8_t previous, plat::WAVEFORMATEX* format, int* file,
                    WavWriterState* state);

std::unique_ptr<DestOutput> MakeWaveFileOutput(TAudioDxTrevane& owner);
std::unique_ptr<DestOutput> MakeCallbackOutput(TAudioDxTrevane& owner);

}  // namespace lectorin
