/*
 * Delivers audio without queueing it, either to a WAV file or to the client's callback. Claim
 * resets the owner's FTotal and checks that the target can be used, and DataSet passes each block
 * on and adds its size to FTotal. OpenOutputFile resolves the name and chooses between appending
 * and creating.
 */
#include "lectorin/dest_wave_file.h"

namespace lectorin {

using plat::E_FAIL;
using plat::S_OK;

bool OpenOutputFile(TAudioDxTrevane& owner, uint8_t previous, plat::WAVEFORMATEX* format, int* file,
                    WavWriterState* state) {
  // Resolved in a copy, so a name that fails leaves FFileName as it was.
  std::string name = owner.FFileName;
  if (!ResolveWaveFileName(&name)) return false;
  owner.FFileName = name;
  return previous != AS_UNCLAIMED ? OpenWaveAppend(name, file, format, state)
                                  : CreateWaveFile(name, file, format, state);
}

namespace {

class WaveFileOutput final : public ImmediateOutput {
 public:
  using ImmediateOutput::ImmediateOutput;
  ~WaveFileOutput() override {
    if (file_ != kNoFile) CloseWaveFile(&file_, &state_);
  }

  HRESULT Claim(uint8_t previous) override {
    owner_.FTotal = 0;
    if (file_ != kNoFile) CloseWaveFile(&file_, &state_);
    // The writer takes the extra bytes from directly behind the format; FWaveFormat is passed
    // alone, so the count must be 0.
    owner_.FWaveFormat.cbSize = 0;
    return OpenOutputFile(owner_, previous, &owner_.FWaveFormat, &file_, &state_) ? S_OK : E_FAIL;
  }
  HRESULT UnClaim() override {
    CloseWaveFile(&file_, &state_);
    return S_OK;
  }
  HRESULT DataSet(const void* data, DWORD bytes) override {
    WriteWaveData(file_, data, bytes);  // write errors are not reported
    owner_.FTotal += bytes;
    return S_OK;
  }

 private:
  int file_ = kNoFile;
  WavWriterState state_;
};

class CallbackOutput final : public ImmediateOutput {
 public:
  using ImmediateOutput::ImmediateOutput;

  // Fails when no callback is set, though FTotal is reset even then.
  HRESULT Claim(uint8_t) override {
    owner_.FTotal = 0;
    return owner_.FCallback ? S_OK : E_FAIL;
  }
  HRESULT UnClaim() override { return S_OK; }
  HRESULT DataSet(const void* data, DWORD bytes) override {
    if (owner_.FCallback) owner_.FCallback(const_cast<void*>(data), bytes, owner_.FCallbackUser);
    // Counted even if the callback has been removed since Claim.
    owner_.FTotal += bytes;
    return S_OK;
  }
};

}  // namespace

std::unique_ptr<DestOutput> MakeWaveFileOutput(TAudioDxTrevane& owner) {
  return std::make_unique<WaveFileOutput>(owner);
}
std::unique_ptr<DestOutput> MakeCallbackOutput(TAudioDxTrevane& owner) {
  return std::make_unique<CallbackOutput>(owner);
}

}  // namespace lectorin
