// The audio output object and its entry points (see audio_out.h).
#include "server/audio_out.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include "kernel/client_commands.h"
#include "kernel/message.h"
#include "platform/registry.h"
#include "psola/unit_items.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"
#include "server/handover.h"
#include "server/sample_fifo.h"

plat::LRESULT (*audio_out_send)(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM, plat::UINT, plat::UINT,
                                plat::LRESULT*) = plat::SendMessageTimeout;
plat::HWND (*audio_out_client)() = [] { return win_input.client.load(); };

namespace {

constexpr int DRAIN_GIVE_UP_MS = 5000;
constexpr int MIN_RECORD_MS = 50;  // smallest samples record inside an utterance, but its first

class IAudioOut {
 public:
  IAudioOut(int rate, int tag);
  bool ok() const { return fifo_.Capacity() != 0; }

  int SafeSendMessage(plat::UINT message, plat::WPARAM w, plat::LPARAM l, plat::LRESULT* answer);
  int SafeCopyDataMsg(int kind, const void* data, uint32_t bytes);
  int Notif(const SycTask* channel, uintptr_t data, int kind);
  int PopToWaveOut(bool from_pump);
  int PushItem(const SycItem& item);
  void Drain(size_t count, bool wait);
  bool FifoBelowHalf() const { return fifo_.BelowHalf(); }
  void ResetCounters() {
    pushed_ = sync_pos_ = sent_ = 0;
    pops_ = 0;
    sound_ = false;
  }
  void SetVolume(int v) {
    uint32_t both = (static_cast<uint32_t>(v) & 0xFFFFu) | (static_cast<uint32_t>(v) << 16);
    SafeSendMessage(WM_AUDIO_NOTIFY, 4, both, nullptr);
  }
  // The phoneme-sync gate, not the client, holds the audio back: less than
  // a record's worth of the audio held has been announced.
  bool GateClosed() const {
    return ctrl_pho_sync_ && !end_ && sync_pos_ < sent_ + std::max<uint32_t>(MinRecord(), 1);
  }
  // The FIFO holds as much as the chain may run ahead of the client.
  bool Ahead() const { return fifo_.Count() >= static_cast<size_t>(dbuf_size_); }
  // No room for the chain: the FIFO is half full, or holds DBufSize bytes
  // (with CtrlPhoSync it grows instead of refusing).
  bool Full() const { return !fifo_.BelowHalf() || Ahead(); }
  void MarkEnd() { end_ = true; }
  void ClearEnd() { end_ = false; }
  size_t Held() const { return fifo_.Count(); }
  size_t Capacity() const { return fifo_.Capacity(); }
  int FifoSize() const { return fifo_size_; }

 private:
  // Inside an utterance samples go out in records of at least this many
  // bytes; the first record of an utterance and its last go as they are.
  uint32_t MinRecord() const {
    if (end_ || sent_ == 0 || flush_) return 0;
    uint32_t n = static_cast<uint32_t>(format_.bytes_per_second) * MIN_RECORD_MS / 1000;
    return n - n % static_cast<uint32_t>(format_.block_size);
  }
  // A text with words that made no sound sample is said to the client before
  // its end: the run failed, though no task said so.
  void SendEnd() {
    plat::UINT notif = win_input.notif_message.load();
    if (TakeTextWords() && !sound_ && notif != 0)
      SafeSendMessage(notif, static_cast<plat::WPARAM>(ZEPHAL_NOTIF_NO_AUDIO), 0, nullptr);
    SafeSendMessage(WM_AUDIO_END, 0, 0, nullptr);
    ResetCounters();
    end_ = false;
  }

  SampleFormat format_;
  int bookmark_ext_, dbuf_size_, fifo_size_, debug_, fifo_fill_, ctrl_pho_sync_, optim_;
  SampleFifo fifo_;
  uint32_t pushed_ = 0, sync_pos_ = 0, sent_ = 0;
  int pops_ = 0;
  uint32_t largest_free_ = 0;
  uint32_t flags_ = 0;
  bool end_ = false;
  bool flush_ = false;  // an event follows: the audio before it goes out whatever its size
  bool sound_ = false;  // a sample not 0 was pushed in this utterance
  const SycTask* channel_ = nullptr;
  friend int ::PopSigToWaveOut();
};

int setting(const char* subkey, const char* name, int def) {
  return ReadSettingInt(plat::HKEY_LOCAL_MACHINE, ENGINE_REGISTRY_KEY, subkey, name, def);
}

int dbuf_of(int rate, int cycl) {
  int bps = 2 * rate;
  int d = setting("WAVEOUT", "DBufSize", 0x8000);
  if (cycl) {
    if (d == 0x8000) d = 2 * bps;
    d = std::max(d, bps);
  }
  return d;
}

IAudioOut::IAudioOut(int rate, int)
    : format_{2, 16, 2 * rate},
      bookmark_ext_(setting("Server Configuration", "BookmarkExt", 1)),
      dbuf_size_(dbuf_of(rate, setting("WAVEOUT", "CyclFifo", 1))),
      fifo_size_(0), debug_(setting("WAVEOUT", "Debug", 0)), fifo_fill_(0),
      ctrl_pho_sync_(setting("WAVEOUT", "CtrlPhoSync", 1)),
      optim_(setting("WAVEOUT", "OptimDataSet", 0)),
      fifo_(nullptr, static_cast<size_t>(std::max(dbuf_size_, 0)), &format_) {
  // FifoSize follows DBufSize as the cyclic FIFO has set it.
  fifo_size_ = setting("WAVEOUT", "FifoSize", -1);
  if (fifo_size_ == -1) fifo_size_ = std::max(4, dbuf_size_ > 0 ? 0x40000 / dbuf_size_ : 4);
  fifo_fill_ = std::clamp(setting("WAVEOUT", "FifoFill", 0), 0, std::max(fifo_size_ - 1, 0));
  setting("WAVEOUT", "FifoPop", 3);
  setting("WAVEOUT", "SamplesInitial", 16000);
  if (ctrl_pho_sync_) optim_ = 0;
  else if (optim_ == 0) optim_ = dbuf_size_ / 4;
}

int IAudioOut::SafeSendMessage(plat::UINT message, plat::WPARAM w, plat::LPARAM l, plat::LRESULT* answer) {
  plat::HWND client = audio_out_client();
  // A closing server's client has stopped listening: a send would only wait.
  // After a stop nothing more is told: the stopped text is dropped whole.
  if (client == 0 || win_input.closing || win_input.stopped) return 1;
  plat::LRESULT result = 0;
  if (audio_out_send(client, message, w, l, plat::SMTO_BLOCK, AUDIO_SEND_TIMEOUT_MS, &result) == 0) {
    if (debug_) SycMessage(1, "IAudioOut SafeSendMessage Error (%d)\n", 1);
    return 1;
  }
  if (answer) *answer = result;
  return 0;
}

int IAudioOut::SafeCopyDataMsg(int kind, const void* data, uint32_t bytes) {
  plat::COPYDATASTRUCT cd{static_cast<uint64_t>(kind), bytes, data};
  int r = SafeSendMessage(plat::WM_COPYDATA, 0, reinterpret_cast<plat::LPARAM>(&cd), nullptr);
  if (debug_) {
    if (r == 0) SycMessage(1, "IAudioOut SafeCopyDataMsg OK\n");
    else SycMessage(1, "IAudioOut SafeCopyDataMsg(%u) Error (%d)\n", bytes, r);
  }
  return r;
}

int IAudioOut::Notif(const SycTask* channel, uintptr_t data, int kind) {
  if (audio_out_client() == 0) return 0;
  if (channel_ == nullptr) channel_ = channel;
  else if (channel != channel_ && debug_)
    SycMessage(1, "IAudioOut Notif() : multiple channel descriptor not supported\n");
  int r = 0;
  if (kind == AUDIO_EV_PROSO) {
    r = SafeCopyDataMsg(AUDIO_CD_PROSO, reinterpret_cast<const void*>(data), 48);
  } else if (kind == AUDIO_EV_PHOSYNC) {
    const auto* s = reinterpret_cast<const SycPhoSyncData*>(data);
    if (!bookmark_ext_) {
      r = SafeCopyDataMsg(AUDIO_CD_PHOSYNC, s, sizeof(*s));
    } else if (s->part[0] != 0) {
      // A phoneme's audio starts after every byte pushed before its record:
      // silences push bytes but announce no phoneme, so the position first
      // catches up with them (else it trails the audio by every pause so far).
      if (sync_pos_ < pushed_) sync_pos_ = pushed_;
      int parts = s->part[1] == 0 ? 1 : 2;
      int counts[2] = {s->count, 0};
      if (parts == 2) counts[0] = s->count / 2, counts[1] = s->count / 2 + s->count % 2;
      for (int p = 0; p < parts; ++p) {
        PhoSyncPosRecord rec{};
        if (p == 0) std::memcpy(rec.code, s->code, 2), rec.count = s->count;
        rec.part = s->part[p];
        rec.param[0] = s->param[2 * p];
        rec.param[1] = s->param[2 * p + 1];
        rec.position = sync_pos_;
        r = SafeCopyDataMsg(AUDIO_CD_PHOSYNC_POS, &rec, sizeof(rec));
        sync_pos_ += static_cast<uint32_t>(counts[p]) * format_.block_size;
      }
    }
  } else {
    // The client sees an event after the audio before it.
    flush_ = true;
    PopToWaveOut(false);
    flush_ = false;
    if (bookmark_ext_) {
      AudioEventRecord ev{static_cast<uint32_t>(kind), static_cast<int32_t>(data), pushed_};
      r = SafeCopyDataMsg(AUDIO_CD_EVENT, &ev, sizeof(ev));
    } else {
      r = SafeSendMessage(WM_AUDIO_NOTIFY, static_cast<plat::WPARAM>(kind), static_cast<int32_t>(data), nullptr);
    }
  }
  return r == 0 ? 1 : 0;
}

int IAudioOut::PopToWaveOut(bool from_pump) {
  if (from_pump) ++pops_;
  else if (pops_ > 0) --pops_;
  auto stop = [this] { pops_ = 0; return 0; };
  if (end_ && fifo_.IsEmpty()) {
    SendEnd();
    return stop();
  }
  size_t t = end_ ? 0 : static_cast<size_t>(optim_);
  if (fifo_.Count() <= t) return stop();
  plat::LRESULT answer = 0;
  if (SafeSendMessage(WM_AUDIO_SPACE, 0, 0, &answer) != 0) answer = 0;
  flags_ = static_cast<uint32_t>(answer) >> 24;
  uint32_t free_bytes = static_cast<uint32_t>(answer) & 0xFFFFFFu;
  if ((flags_ & 2) == 0 || free_bytes == 0) return stop();
  largest_free_ = std::max(largest_free_, free_bytes);
  if (ctrl_pho_sync_ && !end_ && sync_pos_ < sent_ + free_bytes)
    free_bytes = sync_pos_ > sent_ ? sync_pos_ - sent_ : 0;
  if (!end_ && free_bytes <= t) {
    size_t h = largest_free_ / 2;
    if (t <= h) return stop();
    t = h;
    optim_ = static_cast<int>(h);
    if (free_bytes <= h) return stop();
  }
  if (free_bytes == 0 || fifo_.IsEmpty()) return stop();
  // Audio trickling in by small pushes waits until a record's worth is there.
  if (free_bytes < MinRecord()) return stop();
  // The bytes leave the FIFO only once the client has them.
  const uint8_t* bytes = nullptr;
  size_t n = fifo_.Peek(free_bytes, &bytes, std::max<size_t>(t, MinRecord()));
  if (n == 0) return stop();
  if (SafeCopyDataMsg(AUDIO_CD_SAMPLES, bytes, static_cast<uint32_t>(n)) != 0) return stop();
  fifo_.Consume(n);
  sent_ += static_cast<uint32_t>(n);
  if (end_ && fifo_.IsEmpty()) SendEnd();
  return 1;
}

int IAudioOut::PushItem(const SycItem& item) {
  size_t n = fifo_.Push(item, ctrl_pho_sync_ != 0);
  if (n == 0) return 0;
  pushed_ += static_cast<uint32_t>(n);
  if (item.type == SYC_SIG && item.length != 0 && item.data != 0 && !sound_) {
    const auto* bytes = static_cast<const uint8_t*>(item_ptr(item));
    sound_ = std::any_of(bytes, bytes + item_bytes(item), [](uint8_t b) { return b != 0; });
  }
  if (pops_ == 0) {
    if (debug_) SycMessage(1, "PopToWaveOut Direct from PushItem \r\n");
    PopToWaveOut(false);
  }
  return 1;
}

void IAudioOut::Drain(size_t count, bool wait) {
  if (!wait) {
    if (fifo_.Count() > count) fifo_.Pop(nullptr, fifo_.Count(), nullptr, 0);
    return;
  }
  plat::LRESULT answer = 0;
  if (SafeSendMessage(WM_AUDIO_STATUS, 0, 0, &answer) != 0) answer = 0;
  flags_ = static_cast<uint32_t>(answer);
  // Gives up after DRAIN_GIVE_UP_MS without a byte sent: a client that says
  // it plays but takes nothing would hold the close for ever.
  auto last = std::chrono::steady_clock::now();
  size_t held = fifo_.Count();
  while ((flags_ & 2) != 0 && fifo_.Count() > count) {
    WaitForText();
    ScruteWindows(1);
    if (fifo_.Count() < held) {
      held = fifo_.Count();
      last = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(DRAIN_GIVE_UP_MS)) {
      break;
    }
  }
}

IAudioOut* audio = nullptr;

}  // namespace

int AudioOutCreate(int rate, int format_tag) {
  if (audio) return 1;
  auto* a = new (std::nothrow) IAudioOut(rate, format_tag);
  if (a == nullptr || !a->ok()) {
    delete a;
    SycMessage(1, "IAudioOut instanciation ERROR(%d)\r\n", -2);
    return 0;
  }
  audio = a;
  win_input.pop_audio = PopSigToWaveOut;
  return 1;
}

void AudioOutDestroy() {
  if (!audio) return;
  audio->MarkEnd();
  audio->Drain(0, true);
  win_input.pop_audio = nullptr;
  delete audio;
  audio = nullptr;
}

int AudioOutPush(const SycItem& item) { return audio ? audio->PushItem(item) : 0; }

int AudioOutNotif(const SycTask* channel, uintptr_t data, int kind) {
  if (!audio) return 0;
  if (kind == AUDIO_EV_END) {
    audio->MarkEnd();
    return 1;
  }
  return audio->Notif(channel, data, kind);
}

void AudioOutVolume(int v) {
  if (audio) audio->SetVolume(v);
}

int AudioOutExists() { return audio ? 1 : 0; }

int AudioOutDiscard() {
  if (!audio) return 0;
  audio->Drain(0, false);
  // A purge after the utterance's end was marked must not announce its end.
  audio->ClearEnd();
  audio->ResetCounters();
  return 1;
}

int AudioOutWaitRoom() {
  if (!audio) return 0;
  if (win_input.closing || win_input.stopped) audio->Drain(0, false);
  if (audio->Held() == 0) return 0;
  ScruteWindows(1);
  WaitForText();
  ScruteWindows(1);
  // With the gate closed only more phoneme records can open it: a wait for
  // room must end, or the chain would stop for ever.
  return !audio->Full() || audio->GateClosed() ? 1 : 2;
}

int AudioOutAhead() { return audio && audio->Ahead() ? 1 : 0; }

int PopSigToWaveOut() {
  if (!audio || audio->fifo_fill_ != 0) return 0;
  int r = audio->PopToWaveOut(true);
  if (r && audio->debug_) SycMessage(1, "PopSigToWaveOut From ScruteWindows()\n");
  return r;
}

AudioOutFigures AudioOutGetFigures() {
  if (!audio) return {0, 0, 0};
  return {audio->Capacity(), audio->Held(), audio->FifoSize()};
}
