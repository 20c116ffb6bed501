#include "lectorin/dest_wave_out.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace lectorin {

using plat::E_FAIL;
using plat::S_OK;

WaveOutSystem wave_out_system = {plat::waveOutOpen,    plat::waveOutPrepareHeader, plat::waveOutUnprepareHeader,
                                 plat::waveOutWrite,   plat::waveOutPause,         plat::waveOutRestart,
                                 plat::waveOutReset,   plat::waveOutClose,         plat::waveOutSetVolume};

namespace {

constexpr const char* kWindowClass = "SoreldaWaveOutWindow";
constexpr int kLastBlock = kWaveBlocks - 1;  // FLastBlock: the ring's spare place
constexpr int kLowWater = 2;
constexpr plat::MMRESULT kOk = plat::MMSYSERR_NOERROR;
// lParam of a WM_WAVEOUT_CLOSE posted by the callback: close only if the
// output is still released with nothing queued.
constexpr plat::LPARAM kWhenIdle = 1;

class WaveOutOutput;

// The output of each hidden window.
struct Windows {
  std::mutex m;
  std::map<plat::HWND, WaveOutOutput*> outputs;
};
Windows& windows() {
  static Windows* w = new Windows;
  return *w;
}

class WaveOutOutput final : public DestOutput {
 public:
  using DestOutput::DestOutput;
  // The device closes synchronously.
  ~WaveOutOutput() override {
    if (FNotifyWnd) plat::SendMessage(FNotifyWnd, WM_WAVEOUT_CLOSE, generation_, 0);
    FreeBlocks();
    DestroyNotifyWindow();
  }

  HRESULT WaveFormatSet(const plat::SDATA&) override {
    return wave_out_system.open(nullptr, plat::WAVE_MAPPER, &owner_.FWaveFormat, 0, 0, plat::WAVE_FORMAT_QUERY) == kOk
               ? S_OK
               : plat::AUDERR_INVALIDPARAM;
  }

  HRESULT Claim(uint8_t) override {
    TAudioDxTrevane& o = owner_;
    if (!FWaveOut) {
      if (!FNotifyWnd && !MakeNotifyWindow()) return E_FAIL;
      plat::HWAVEOUT device = nullptr;
      if (wave_out_system.open(&device, plat::WAVE_MAPPER, &o.FWaveFormat, uintptr_t(&DeviceProc), uintptr_t(this),
                               plat::CALLBACK_FUNCTION) != kOk) {
        DestroyNotifyWindow();
        return E_FAIL;
      }
      FreeBlocks();
      std::lock_guard<std::mutex> lock(lock_);
      FWaveOut = device;
      o.FBufferSize = kWaveBlockBytes;
      for (auto& b : FBlocks) {
        b = std::make_unique<Block>();
        b->header.lpData = reinterpret_cast<char*>(b->bytes);
        b->header.dwBufferLength = kWaveBlockBytes;
      }
      FFillPos = 0;
      FQueued = 0;
      FNearFull = false;
      FOutStopped = false;
      played_ = accepted_;  // what a closed device dropped is not waited for
      generation_++;
    } else {
      std::lock_guard<std::mutex> lock(lock_);
      FOutStopped = false;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      released_ = false;
    }
    if (!o.FBookFifo) o.FBookFifo = std::make_unique<TBookFifo>(o.FDestSink);
    wave_out_system.set_volume(FWaveOut, o.FLevel | uint32_t(o.FLevel) << 16);
    o.FClock->Factor = 0;
    o.FTotal = 0;
    return S_OK;
  }

  HRESULT UnClaim() override {
    plat::WAVEHDR* partial = nullptr;
    bool empty;
    {
      std::lock_guard<std::mutex> lock(lock_);
      FOutStopped = true;
      released_ = true;
      // The partly filled block plays too.
      if (FFillPos > 0 && FQueued <= kLastBlock && FBlocks[FQueued]) {
        partial = &FBlocks[FQueued]->header;
        partial->dwBufferLength = FFillPos;
        FFillPos = 0;
        Queued(+1);
      }
      empty = FQueued == 0;
    }
    if (partial && WriteBlock(partial)) empty = true;
    if (empty) CloseDevice();  // nothing left to play: the drain ends now
    return S_OK;
  }

  HRESULT DataSet(const void* data, DWORD bytes) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
      plat::WAVEHDR* full = nullptr;
      plat::WAVEHDR* reuse = nullptr;
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (FOutStopped || FQueued > kLastBlock - 1 || !FBlocks[FQueued]) return S_OK;  // the rest is dropped
        Block& b = *FBlocks[FQueued];
        if (FFillPos == 0 && (b.header.dwFlags & plat::WHDR_PREPARED)) reuse = &b.header;
        if (!reuse) {
          uint32_t n = std::min<uint32_t>(bytes, kWaveBlockBytes - FFillPos);
          std::copy(p, p + n, b.bytes + FFillPos);
          FFillPos += n;
          accepted_ += n;
          p += n, bytes -= n;
          if (FFillPos == kWaveBlockBytes) {
            full = &b.header;
            full->dwBufferLength = kWaveBlockBytes;
            FFillPos = 0;
            Queued(+1);
          }
        }
      }
      // A block back from the device is unprepared here, on the object's
      // thread, before it is filled again.
      if (reuse && wave_out_system.unprepare(FWaveOut, reuse, sizeof *reuse) != kOk) return S_OK;
      if (full) WriteBlock(full);
    }
    return S_OK;
  }

  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    std::lock_guard<std::mutex> lock(lock_);
    *bytes = FNearFull || FOutStopped ? 0 : DWORD(kLastBlock - FQueued) * kWaveBlockBytes;
    return S_OK;
  }

  HRESULT BookMark(DWORD id) override {
    if (!owner_.FBookFifo) {
      owner_.NotifyBookMark(id);
    } else {
      std::lock_guard<std::mutex> lock(lock_);
      owner_.FBookFifo->Add(id, accepted_);
    }
    return S_OK;
  }

  void Start() override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (!released_) FOutStopped = false;  // a restart takes audio again
    }
    if (FWaveOut) wave_out_system.restart(FWaveOut);
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      FOutStopped = true;
    }
    if (FWaveOut) wave_out_system.pause(FWaveOut);
  }

  void Flush() override {
    if (FNotifyWnd) plat::PostMessage(FNotifyWnd, WM_WAVEOUT_CLOSE, generation_, 0);
    owner_.FBookFifo.reset();
  }

  void LevelSet(uint16_t level) override {
    if (FWaveOut) wave_out_system.set_volume(FWaveOut, level | uint32_t(level) << 16);
  }

  QWORD Total() override { return owner_.FClock->Count; }
  plat::HWAVEOUT Device() const { return FWaveOut; }

 private:
  struct Block {
    plat::WAVEHDR header{};
    uint8_t bytes[kWaveBlockBytes];
  };

  bool Idle() {
    std::lock_guard<std::mutex> lock(lock_);
    return FQueued == 0 && released_;
  }

  // Under lock_.
  void Queued(int change) {
    FQueued += change;
    if (change > 0 && FQueued == kLastBlock - 2) FNearFull = true;
  }

  // Hands the block last queued to the device. A block the device refuses
  // leaves the queue again and is filled anew (its audio is lost). Answers
  // whether the queue is empty then.
  bool WriteBlock(plat::WAVEHDR* b) {
    if (wave_out_system.prepare(FWaveOut, b, sizeof *b) == kOk && wave_out_system.write(FWaveOut, b, sizeof *b) == kOk)
      return false;
    std::lock_guard<std::mutex> lock(lock_);
    FQueued--;
    accepted_ -= b->dwBufferLength;
    return FQueued == 0;
  }

  // The device's callback, on its thread: only the ring, its counters and
  // FTotal change here, and messages are posted.
  static void DeviceProc(plat::HWAVEOUT, plat::UINT message, uintptr_t instance, uintptr_t, uintptr_t) {
    if (message != plat::WOM_DONE) return;  // the close is handled where it is asked for
    WaveOutOutput* self = reinterpret_cast<WaveOutOutput*>(instance);
    TAudioDxTrevane& o = self->owner_;
    bool kick = false, close = false;
    QWORD played, generation;
    {
      std::lock_guard<std::mutex> lock(self->lock_);
      if (self->FQueued == 0) return;
      self->FQueued--;
      // The finished block is the first of the ring: it moves to the back.
      std::unique_ptr<Block> first = std::move(self->FBlocks[0]);
      for (int i = 0; i < kLastBlock; i++) self->FBlocks[i] = std::move(self->FBlocks[i + 1]);
      self->FBlocks[kLastBlock] = std::move(first);
      DWORD length = self->FBlocks[kLastBlock]->header.dwBufferLength;
      o.FTotal += length;
      self->played_ += length;
      played = self->played_;
      generation = self->generation_;
      if (self->FQueued <= kLowWater) {
        self->FNearFull = false;
        kick = !self->FOutStopped;
      }
      close = self->FQueued == 0 && self->released_;
    }
    plat::PostMessage(self->FNotifyWnd, WM_WAVEOUT_DONE, played & 0xFFFFFFFFu, plat::LPARAM(played >> 32));
    if (kick) o.FClock->Kick();
    if (close) plat::PostMessage(self->FNotifyWnd, WM_WAVEOUT_CLOSE, generation, kWhenIdle);
  }

  // WM_WAVEOUT_CLOSE: the device is reset and closed, its blocks freed, the
  // window destroyed and the drain ended.
  void CloseDevice() {
    TAudioDxTrevane& o = owner_;
    if (FWaveOut) {
      wave_out_system.reset(FWaveOut);
      for (auto& b : FBlocks)
        if (b) wave_out_system.unprepare(FWaveOut, &b->header, sizeof b->header);
      wave_out_system.close(FWaveOut);  // every callback has run when it returns
      FWaveOut = nullptr;
    }
    FreeBlocks();
    o.FBookFifo.reset();  // the bookmarks left are reported
    DestroyNotifyWindow();
    o.FDataPending = false;
    o.EndOfDrain();
  }

  void FreeBlocks() {
    std::lock_guard<std::mutex> lock(lock_);
    FQueued = 0;
    FFillPos = 0;
    for (auto& b : FBlocks) b.reset();
  }

  bool MakeNotifyWindow() {
    static plat::WNDCLASS wc = {0, WindowProc, kWindowClass};
    plat::RegisterClass(&wc);  // the first output of the process registers it
    FNotifyWnd = plat::CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    if (!FNotifyWnd) return false;
    Windows& w = windows();
    std::lock_guard<std::mutex> lock(w.m);
    w.outputs[FNotifyWnd] = this;
    return true;
  }

  void DestroyNotifyWindow() {
    if (!FNotifyWnd) return;
    {
      Windows& w = windows();
      std::lock_guard<std::mutex> lock(w.m);
      w.outputs.erase(FNotifyWnd);
    }
    plat::DestroyWindow(FNotifyWnd);
    FNotifyWnd = 0;
  }

  static plat::LRESULT WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam) {
    WaveOutOutput* self = nullptr;
    {
      Windows& w = windows();
      std::lock_guard<std::mutex> lock(w.m);
      auto it = w.outputs.find(hwnd);
      if (it != w.outputs.end()) self = it->second;
    }
    if (self && message == WM_WAVEOUT_CLOSE) {
      // Not one left from a device closed before, nor an idle close that a
      // new claim has overtaken.
      if (wParam == self->generation_ && (lParam != kWhenIdle || self->Idle())) self->CloseDevice();
      return 0;
    }
    if (self && message == WM_WAVEOUT_DONE) {
      if (self->owner_.FBookFifo) self->owner_.FBookFifo->ReleaseUpTo(QWORD(wParam & 0xFFFFFFFFu) | QWORD(lParam) << 32);
      return 0;
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
  }

  std::mutex lock_;  // shared with the device's callback
  std::unique_ptr<Block> FBlocks[kWaveBlocks];
  int FQueued = 0;          // blocks at the device
  uint32_t FFillPos = 0;    // bytes in the block being filled
  bool FNearFull = false;   // FreeSpace answers 0 until the queue is low again
  bool FOutStopped = false; // no more audio is taken
  bool released_ = false;   // UnClaim: the device closes once the queue is empty
  // Bytes taken into blocks and bytes played, both since the device opened:
  // the positions of the bookmarks and of WM_WAVEOUT_DONE.
  QWORD accepted_ = 0, played_ = 0;
  QWORD generation_ = 0;  // counts the devices opened; WM_WAVEOUT_CLOSE names one
  plat::HWAVEOUT FWaveOut = nullptr;
  plat::HWND FNotifyWnd = 0;
};

}  // namespace

std::unique_ptr<DestOutput> MakeWaveOutOutput(TAudioDxTrevane& owner) {
  return std::make_unique<WaveOutOutput>(owner);
}

plat::HWAVEOUT WaveOutDeviceOf(DestOutput* output) {
  auto* out = dynamic_cast<WaveOutOutput*>(output);
  return out ? out->Device() : nullptr;
}

}  // namespace lectorin
