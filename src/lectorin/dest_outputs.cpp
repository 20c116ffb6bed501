// The outputs of the audio object, one per destination value. Until an
// output is built here its destination takes no audio: Claim and DataSet
// fail, formats are refused and bookmarks are reported at once.
#include "lectorin/audio_dx_trevane.h"
#include "lectorin/dest_acm.h"
#include "lectorin/dest_dsound.h"
#include "lectorin/dest_pull.h"
#include "lectorin/dest_wave_file.h"
#include "lectorin/dest_wave_out.h"

namespace lectorin {

namespace {

class UnbuiltOutput final : public DestOutput {
 public:
  using DestOutput::DestOutput;
  HRESULT WaveFormatSet(const plat::SDATA&) override { return plat::AUDERR_INVALIDPARAM; }
  HRESULT Claim(uint8_t) override { return plat::E_FAIL; }
  HRESULT UnClaim() override { return plat::S_OK; }
  HRESULT DataSet(const void*, DWORD) override { return plat::E_FAIL; }
  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    *bytes = 0;
    return plat::E_FAIL;
  }
  HRESULT BookMark(DWORD id) override {
    owner_.NotifyBookMark(id);
    return plat::S_OK;
  }
  QWORD Total() override { return 0; }
};

}  // namespace

std::unique_ptr<DestOutput> MakeDestOutput(uint8_t dest, TAudioDxTrevane& owner) {
  switch (dest) {
    case AD_WAVEFILE:
      return MakeWaveFileOutput(owner);
    case AD_DIRECTX:
      return MakeSoundRingOutput(owner);
    case AD_CALLBACK:
      return MakeCallbackOutput(owner);
    case AD_FORMATED:
      return MakePullOutput(owner);
    case AD_ACM:
      return MakeConverterOutput(owner);
    case AD_MCI:
      return MakeWaveOutOutput(owner);
    default:
      return std::make_unique<UnbuiltOutput>(owner);
  }
}

}  // namespace lectorin
