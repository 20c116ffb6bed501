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

// The bytes DataSet may take at any time on the outputs that take the audio at once.
constexpr DWORD kTakesAll = 128000;

// The steps shared by the outputs that take the audio at once (the file,
// callback and converter outputs): any format is taken, bookmarks are
// reported at once, TotalGet answers FTotal.
class ImmediateOutput : public DestOutput {
 public:
  using DestOutput::DestOutput;
  HRESULT WaveFormatSet(const plat::SDATA&) override { return plat::S_OK; }
  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    *bytes = kTakesAll;
    return plat::S_OK;
  }
  HRESULT BookMark(DWORD id) override {
    owner_.NotifyBookMark(id);
    return plat::S_OK;
  }
  QWORD Total() override { return owner_.FTotal; }
};

std::unique_ptr<DestOutput> MakeWaveFileOutput(TAudioDxTrevane& owner);
std::unique_ptr<DestOutput> MakeCallbackOutput(TAudioDxTrevane& owner);

}  // namespace lectorin
