#include "lectorin/dest_pull.h"

#include "platform/window.h"

namespace lectorin {

using plat::E_FAIL;
using plat::S_OK;

namespace {

class PullOutput final : public DestOutput {
 public:
  PullOutput(TAudioDxTrevane& owner, uint32_t wait_ms) : DestOutput(owner), wait_ms_(wait_ms) {}

  HRESULT WaveFormatSet(const plat::SDATA&) override { return S_OK; }

  HRESULT Claim(uint8_t) override {
    TAudioDxTrevane& o = owner_;
    if (o.FBufferSize == 0) return E_FAIL;
    FPullEnd = ~QWORD(0);
    o.FHasData = false;
    if (!o.FPullBuffer) {
      o.FPullBuffer = std::make_unique<TBigBuffer>(o.FBufferSize);
      written_ = 0;
    } else if (!o.FDataPending) {
      o.FPullBuffer->Clear();
      written_ = 0;
    }
    o.FBookFifo.reset();
    o.FBookFifo = std::make_unique<TBookFifo>(o.FDestSink);
    o.FClock->Factor = 0;
    FPullEmpty = true;
    return S_OK;
  }

  HRESULT UnClaim() override {
    FPullEnd = written_;
    return S_OK;
  }

  HRESULT DataSet(const void* data, DWORD bytes) override {
    TAudioDxTrevane& o = owner_;
    o.FHasData = true;
    if (bytes != 0) FPullEmpty = false;
    if (!o.FPullBuffer || !o.FPullBuffer->Append(data, bytes)) return E_FAIL;
    written_ += bytes;
    return S_OK;
  }

  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    *bytes = owner_.FPullBuffer ? owner_.FPullBuffer->FreeSpace() : 0;
    return S_OK;
  }

  HRESULT BookMark(DWORD id) override {
    if (FPullEmpty || !owner_.FBookFifo)
      owner_.NotifyBookMark(id);
    else
      owner_.FBookFifo->Add(id, written_);
    return S_OK;
  }

  void Flush() override {
    if (owner_.FBookFifo) owner_.FBookFifo->FlushAll();
    if (owner_.FPullBuffer) owner_.FPullBuffer->Clear();
    written_ = 0;
  }

  QWORD Total() override { return owner_.FPullBuffer ? owner_.FPullBuffer->TotalRead : 0; }

  HRESULT ReadFormatted(void* buffer, DWORD* bytes, bool wait) override {
    return wait ? ReadWait(buffer, bytes) : Read(buffer, bytes);
  }

 private:
  void Release(QWORD position) {
    if (owner_.FBookFifo) owner_.FBookFifo->ReleaseUpTo(position);
  }

  void NotifyRoom() {
    DWORD room = owner_.FPullBuffer->FreeSpace();
    if (room > 0 && owner_.FDestSink) owner_.NotifyFreeSpace(room);
  }

  HRESULT Read(void* buffer, DWORD* bytes) {
    TAudioDxTrevane& o = owner_;
    if (!o.FPullBuffer) return *bytes = 0, E_FAIL;
    TBigBuffer& b = *o.FPullBuffer;
    if (o.FState == AS_UNCLAIMED && b.Held == 0) {
      // Read empty while unclaimed: the output ends.
      o.FBookFifo.reset();
      o.FPullBuffer.reset();
      o.FDataPending = false;
      o.FHasData = false;
      *bytes = 0;
      o.EndOfDrain();
      return S_OK;
    }
    b.Read(buffer, bytes);
    Release(b.TotalRead);
    if (o.FState == AS_UNCLAIMED) return S_OK;
    if (b.TotalRead >= FPullEnd) {
      o.FDataPending = false;
      o.FHasData = false;
      if (b.Held == 0) o.FPullBuffer.reset();
      o.EndOfDrain();
    } else {
      NotifyRoom();
    }
    return S_OK;
  }

  // Waits on the thread's queue, serving what comes, until the buffer holds
  // the asked count or all the audio there will be, the output is unclaimed,
  // or wait_ms_ pass without new audio; then reads as ReadFormatted does.
  HRESULT ReadWait(void* buffer, DWORD* bytes) {
    TAudioDxTrevane& o = owner_;
    uintptr_t timer = 0;
    uint32_t held = 0;
    enum { kGoOn, kTimeOut, kQuit } step = kGoOn;
    int quit_code = 0;
    auto serve = [&](plat::MSG& msg) {
      if (msg.message == plat::WM_QUIT) {
        quit_code = int(msg.wParam);
        return kQuit;
      }
      if (msg.hwnd == 0 && msg.message == plat::WM_TIMER && msg.wParam == timer) return kTimeOut;
      plat::TranslateMessage(&msg);
      plat::DispatchMessage(&msg);
      return kGoOn;
    };
    auto waiting = [&] {
      const TBigBuffer* b = o.FPullBuffer.get();
      return o.FState != AS_UNCLAIMED && b && b->Held < *bytes && b->TotalRead + b->Held < FPullEnd;
    };
    while (step == kGoOn && waiting()) {
      if (!timer || o.FPullBuffer->Held != held) {
        if (timer) plat::KillTimer(0, timer);
        timer = plat::SetTimer(0, 0, wait_ms_, nullptr);
        held = o.FPullBuffer->Held;
        if (!timer) break;
      }
      plat::MSG msg;
      if (!plat::GetMessage(&msg, 0, 0, 0)) msg.message = plat::WM_QUIT;
      step = serve(msg);
      while (step == kGoOn && plat::PeekMessage(&msg, 0, 0, 0, plat::PM_REMOVE)) step = serve(msg);
      Release(written_);
      if (step == kTimeOut && o.FPullBuffer && o.FPullBuffer->Held != held) step = kGoOn;  // audio came meanwhile
    }
    if (timer) plat::KillTimer(0, timer);
    if (step == kQuit) plat::PostQuitMessage(quit_code);  // the thread's own loop still ends
    return Read(buffer, bytes);
  }

  uint32_t wait_ms_;
  QWORD FPullEnd = ~QWORD(0);  // the byte count at which the output ends
  bool FPullEmpty = true;      // nothing written since Claim
  // Bytes appended since the buffer was last emptied: the positions of the
  // bookmarks and of FPullEnd, in the same count as the buffer's read total.
  QWORD written_ = 0;
};

}  // namespace

std::unique_ptr<DestOutput> MakePullOutput(TAudioDxTrevane& owner, uint32_t wait_ms) {
  return std::make_unique<PullOutput>(owner, wait_ms);
}

}  // namespace lectorin
