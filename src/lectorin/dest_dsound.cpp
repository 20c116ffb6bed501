/*
 * Connects the audio object to a sound ring that can outlive UnClaim while it plays out. Claim
 * makes the ring or takes back one still draining, and UnClaim only marks it to free itself. Every
 * method therefore has to cope with FSound being null. The ring's events lead back to the owner,
 * and OnDestroy is the one place that clears FSound and ends the drain.
 */
#include "lectorin/dest_dsound.h"

#include <algorithm>
#include <cmath>

#include "lectorin/dsound.h"

namespace lectorin {

using plat::E_FAIL;
using plat::S_OK;

namespace {

// Half level gives round(10000 * -0.30103) = -3010, and a ratio of 0.1 already reaches the minimum
// of -10000. Zero is handled first because its logarithm is minus infinity.
int32_t volume_of(double ratio) {
  if (ratio <= 0) return plat::DSBVOLUME_MIN;
  double v = std::round(10000 * std::log10(ratio));
  return int32_t(std::clamp(v, double(plat::DSBVOLUME_MIN), double(plat::DSBVOLUME_MAX)));
}

constexpr uint32_t kRingSeconds = 2;

class SoundRingOutput final : public DestOutput {
 public:
  using DestOutput::DestOutput;
  ~SoundRingOutput() override { delete FSound; }  // OnDestroy clears FSound

  HRESULT WaveFormatSet(const plat::SDATA&) override {
    return owner_.FWaveFormat.wFormatTag == plat::WAVE_FORMAT_PCM ? S_OK : plat::AUDERR_INVALIDPARAM;
  }

  HRESULT Claim(uint8_t) override {
    TAudioDxTrevane& o = owner_;
    if (FSound) {
      FSound->SetFreeWhenDrained(false);  // still draining: it plays on
    } else {
      uint16_t rate = uint16_t(o.FWaveFormat.nSamplesPerSec);
      TDSound* s = new TDSound(false, rate);
      // The events are attached only after this succeeds, so deleting a failed ring does not end a
      // drain.
      if (!s->CreateBuffer(kRingSeconds, rate, false)) {
        delete s;
        return E_FAIL;
      }
      s->Events.user = this;
      s->Events.OnFreeSpace = [](void* u, TDSound*, uint32_t bytes) { self(u)->owner_.NotifyFreeSpace(bytes); };
      s->Events.OnBookmark = [](void* u, TDSound*, uint32_t id, uint32_t) { self(u)->owner_.NotifyBookMark(id); };
      // Runs both when the ring frees itself and when it is deleted here. FSound is cleared before
      // EndOfDrain, so nothing reached from there sees the dying ring.
      s->Events.OnDestroy = [](void* u, TDSound*) {
        self(u)->FSound = nullptr;
        self(u)->owner_.EndOfDrain();
      };
      FSound = s;
    }
    FSound->SetVolume(ClaimVolume(o.FLevel));
    o.FClock->Factor = 0;
    o.FTotal = 0;
    return S_OK;
  }

  HRESULT UnClaim() override {
    if (FSound) FSound->SetFreeWhenDrained(true);  // its OnDestroy ends the drain
    return S_OK;
  }

  HRESULT DataSet(const void* data, DWORD bytes) override {
    return FSound && FSound->Write(data, bytes) ? S_OK : E_FAIL;
  }

  HRESULT FreeSpace(DWORD* bytes, BOOL* eof) override {
    if (!FSound) {
      *bytes = 0;
      *eof = plat::TRUE;
      return E_FAIL;
    }
    *bytes = FSound->FreeBytes();
    return S_OK;
  }

  // Without a ring there is no audio to wait for, so the bookmark is reported at once.
  HRESULT BookMark(DWORD id) override {
    if (FSound)
      FSound->AddBookmark(id);
    else
      owner_.NotifyBookMark(id);
    return S_OK;
  }

  void Start() override {
    if (FSound) FSound->Play();
  }
  void Stop() override {
    if (FSound) FSound->Pause();
  }
  void Flush() override {
    if (!FSound) return;
    FSound->Halt();
    // OnDestroy resets FSound and ends the drain during this delete.
    delete FSound;
  }
  void LevelSet(uint16_t level) override {
    if (FSound) FSound->SetVolume(LevelSetVolume(level));
  }
  bool PlayPosition(QWORD* position) override {
    if (!FSound) return false;
    *position = FSound->PlayPos;
    return true;
  }
  QWORD Total() override { return FSound ? FSound->PlayPos : 0; }
  TDSound* Sound() const { return FSound; }

 private:
  static SoundRingOutput* self(void* u) { return static_cast<SoundRingOutput*>(u); }
  TDSound* FSound = nullptr;
};

}  // namespace

int32_t ClaimVolume(uint16_t level) { return volume_of(level / 65535.0); }
// The sum is made in int, so level 65535 gives 65536 instead of wrapping to 0; the slightly
// positive result rounds to 0.
int32_t LevelSetVolume(uint16_t level) { return volume_of((level + 1) / 65535.0); }

std::unique_ptr<DestOutput> MakeSoundRingOutput(TAudioDxTrevane& owner) {
  return std::make_unique<SoundRingOutput>(owner);
}

// Null for a null output too, as dynamic_cast passes it through.
TDSound* SoundRingOf(DestOutput* output) {
  auto* ring = dynamic_cast<SoundRingOutput*>(output);
  return ring ? ring->Sound() : nullptr;
}

}  // namespace lectorin
