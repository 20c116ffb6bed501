#include "client/speech_engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "client/engine_client.h"
#include "client/speech_text.h"
#include "platform/wave_format.h"

using namespace plat;

namespace {

// ---------------------------------------------------------------- registry

std::string read_text(HKEY key, const char* name) {
  char text[1024];
  if (RegGetString(key, name, text, sizeof text) != ERROR_SUCCESS) return "";
  return text;
}

DWORD read_number(HKEY key, const char* name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueEx(key, name, &type, &value, &size) != ERROR_SUCCESS || type != REG_DWORD) return 0;
  return value;
}

void copy_field(char* to, size_t room, const std::string& text) { std::snprintf(to, room, "%s", text.c_str()); }

std::string mode_key(int n) { return std::string(SPEECH_MODES_KEY) + "\\Mode" + std::to_string(n); }

}  // namespace

std::vector<SpeechMode> ReadSpeechModes() {
  std::vector<SpeechMode> modes;
  for (int n = 1;; n++) {
    HKEY key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, mode_key(n).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) break;
    SpeechMode m{};
    TTSMODEINFOA& i = m.info;
    std::memset(&i, 0, sizeof i);
    copy_field(i.szModeName, sizeof i.szModeName, read_text(key, "ModeName"));
    copy_field(i.szMfgName, sizeof i.szMfgName, read_text(key, "MfgName"));
    copy_field(i.szProductName, sizeof i.szProductName, read_text(key, "ProductName"));
    copy_field(i.szSpeaker, sizeof i.szSpeaker, read_text(key, "Speaker"));
    copy_field(i.szStyle, sizeof i.szStyle, read_text(key, "Style"));
    copy_field(i.language.szDialect, sizeof i.language.szDialect, read_text(key, "Dialect"));
    GuidFromText(read_text(key, "ModeID").c_str(), &i.gModeID);
    GuidFromText(read_text(key, "EngineID").c_str(), &i.gEngineID);
    i.language.LanguageID = static_cast<LANGID>(read_number(key, "Language"));
    i.wGender = static_cast<WORD>(read_number(key, "Gender"));
    i.wAge = static_cast<WORD>(read_number(key, "Age"));
    i.dwFeatures = read_number(key, "Features");
    i.dwInterfaces = read_number(key, "Interfaces");
    i.dwEngineFeatures = read_number(key, "EngineFeatures");
    m.server = read_text(key, "Server");
    m.voice = read_text(key, "Voice");
    RegCloseKey(key);
    modes.push_back(m);
  }
  return modes;
}

LONG WriteSpeechMode(const SpeechMode& mode) {
  std::vector<SpeechMode> modes = ReadSpeechModes();
  size_t n = 0;
  while (n < modes.size() && std::strcmp(modes[n].info.szModeName, mode.info.szModeName) != 0) n++;
  HKEY key;
  LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, mode_key(static_cast<int>(n) + 1).c_str(), 0, KEY_WRITE, &key,
                           nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  const TTSMODEINFOA& i = mode.info;
  char mode_id[GUID_TEXT_SIZE], engine_id[GUID_TEXT_SIZE];
  GuidToText(i.gModeID, mode_id);
  GuidToText(i.gEngineID, engine_id);
  const std::pair<const char*, std::string> texts[] = {
      {"ModeName", i.szModeName}, {"MfgName", i.szMfgName},  {"ProductName", i.szProductName},
      {"Speaker", i.szSpeaker},   {"Style", i.szStyle},      {"Dialect", i.language.szDialect},
      {"ModeID", mode_id},        {"EngineID", engine_id},   {"Server", mode.server},
      {"Voice", mode.voice},
  };
  for (const auto& [name, text] : texts)
    if (rc == ERROR_SUCCESS)
      rc = RegSetValueEx(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  const std::pair<const char*, DWORD> numbers[] = {
      {"Language", i.language.LanguageID}, {"Gender", i.wGender},         {"Age", i.wAge},
      {"Features", i.dwFeatures},          {"Interfaces", i.dwInterfaces}, {"EngineFeatures", i.dwEngineFeatures},
  };
  for (const auto& [name, value] : numbers)
    if (rc == ERROR_SUCCESS) rc = RegSetValueEx(key, name, REG_DWORD, &value, 4);
  RegCloseKey(key);
  return rc;
}

int SpeedPercent(DWORD words_per_minute) {
  return static_cast<int>(std::lround(words_per_minute * 100.0 / kNormalWordsPerMinute));
}
int GainPercent(DWORD volume) { return static_cast<int>(std::lround(volume * 100.0 / 65535.0)); }

namespace {

QWORD now_stamp() {
  return static_cast<QWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

// The reference counting every object here shares.
template <class Base>
class Counted : public Base {
 public:
  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    ULONG n = refs_.release();
    if (n == 0) Free();
    return n;
  }

 protected:
  virtual void Free() = 0;

 private:
  RefCount refs_;
};

class SpeechCentral;

// The audio object's notices to the engine. It holds the engine without a
// reference (the engine holds the audio object), and is told when the
// engine goes.
class DestSink final : public Counted<IAudioDestNotifySink> {
 public:
  explicit DestSink(SpeechCentral* owner) : owner(owner) {}
  SpeechCentral* owner;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IAudioDestNotifySink) {
      *out = static_cast<IAudioDestNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT AudioStop(WORD reason) override;
  HRESULT AudioStart() override;
  HRESULT FreeSpace(DWORD bytes, BOOL eof) override;
  HRESULT BookMark(DWORD mark, BOOL flushed) override;

 private:
  void Free() override { delete this; }
};

const char kCentralClass[] = "SoreldaSpeechEngine";
enum : UINT { WM_CENTRAL_WORK = WM_USER + 1 };
constexpr uintptr_t kRetryTimer = 1;
constexpr uintptr_t kWatchTimer = 2;
constexpr UINT kWatchMs = 250;
constexpr UINT kRetryMs = 50;
// The longest waits for the worker to take a parameter command and a purge.
constexpr DWORD kParamWaitMs = 1000;
constexpr DWORD kPurgeWaitMs = 2000;

// One loaded mode: its server, the texts in order, the audio object.
class SpeechCentral final : public Counted<ITTSCentral>, public ITTSAttributes, public EngineConsumer {
 public:
  SpeechCentral(const SpeechMode& mode, IAudio* audio, IAudioDest* dest)
      : mode_(mode), client_(this), audio_(audio), dest_(dest), sink_(new DestSink(this)) {}

  // Starts the server and waits for its engine: false when it did not start.
  bool Start() {
    static bool registered = [] {
      WNDCLASS wc{0, &SpeechCentral::WindowProc, kCentralClass};
      return RegisterClass(&wc) != 0;
    }();
    if (!registered) return false;
    window_ = CreateWindowEx(0, kCentralClass, "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    if (window_ == 0 || mode_.server.empty()) return false;
    centrals().push_back(this);
    if (!client_.Start(mode_.server.c_str())) return false;
    int64_t attach = -99, client = -99;
    if (!client_.Connect(&attach, &client) || attach != 1 || client != 1) return false;
    client_.Init(mode_.voice.empty() ? "default" : mode_.voice.c_str());
    if (client_.Pump(ENGINE_CLIENT_WAIT_MS, CALL_INIT) != REPLY_READY) return false;
    rate_ = EngineOutputRate();
    return SUCCEEDED(audio_->PassNotify(static_cast<IAudioDestNotifySink*>(sink_), IID_IAudioDestNotifySink));
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ITTSCentral) {
      *out = static_cast<ITTSCentral*>(this);
    } else if (iid == IID_ITTSAttributes) {
      *out = static_cast<ITTSAttributes*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return Counted<ITTSCentral>::AddRef(); }
  ULONG Release() override { return Counted<ITTSCentral>::Release(); }

  // ITTSCentral.
  HRESULT TextData(DWORD charset, DWORD, SDATA text, void* sink, IID sink_iid) override {
    if (charset != CHARSET_TEXT || (!text.pData && text.dwSize)) return E_INVALIDARG;
    if (sink && sink_iid != IID_ITTSBufNotifySink) return E_NOINTERFACE;
    // A server that ended (killed, crashed) takes no text; asking reaps it.
    if (client_.ServerEnded(nullptr)) return TTS_E_ENGINE_ENDED;
    const char* bytes = static_cast<const char*>(text.pData);
    size_t n = bytes ? strnlen(bytes, text.dwSize) : 0;
    Text t{EngineText(std::string(bytes ? bytes : "", n)), static_cast<ITTSBufNotifySink*>(sink), ++last_serial_};
    if (t.sink) t.sink->AddRef();
    texts_.push_back(t);
    holding_ = true;
    const bool taken = Feed(t.serial);
    holding_ = false;
    if (!held_.empty()) PostMessage(window_, WM_CENTRAL_WORK, 4, 0);
    // A text the server refuses outright is refused here.
    if (!taken) {
      auto refused = Find(t.serial);
      if (refused != texts_.end()) {
        if (refused->sink) refused->sink->Release();
        texts_.erase(refused);
      }
      return E_FAIL;
    }
    // While texts are open, the server is watched: one that ends ends them.
    SetTimer(window_, kWatchTimer, kWatchMs, nullptr);
    return S_OK;
  }

  HRESULT AudioReset() override {
    bool busy = !texts_.empty();
    // The purge's notice is posted while audio is sent, so a text given at
    // once could send its first audio before the notice: texts wait for the
    // notice (or kPurgeWaitMs), and audio of the old text is dropped.
    ++calls_;
    if (client_.Call(CALL_PURGE) == ENGINE_OK) {
      purging_ = true;
      purge_start_ = GetTickCount();
    }
    --calls_;
    feed_again_ = false;  // the texts all end here
    discarding_ = busy;
    bool was_claimed = EndTexts(0);
    // Nothing claimed: no stop notice comes, so the end of audio is told
    // here (an idle engine tells nothing).
    if (!was_claimed && busy) AudioStopToSinks();
    return S_OK;
  }

  HRESULT Register(void* sink, IID iid, DWORD* key) override {
    if (!sink || !key) return E_INVALIDARG;
    if (iid != IID_ITTSNotifySink) return E_NOINTERFACE;
    auto* s = static_cast<ITTSNotifySink*>(sink);
    s->AddRef();
    *key = ++last_key_;
    sinks_.push_back({*key, s});
    return S_OK;
  }
  HRESULT UnRegister(DWORD key) override {
    for (size_t i = 0; i < sinks_.size(); i++)
      if (sinks_[i].first == key) {
        sinks_[i].second->Release();
        sinks_.erase(sinks_.begin() + static_cast<long>(i));
        return S_OK;
      }
    return E_INVALIDARG;
  }

  // ITTSAttributes.
  HRESULT PitchGet(WORD* pitch) override { return pitch ? (*pitch = pitch_, S_OK) : E_POINTER; }
  HRESULT PitchSet(WORD pitch) override {
    if (!SetParam(CALL_SET_PITCH, pitch)) return E_FAIL;
    pitch_ = pitch;
    return S_OK;
  }
  HRESULT RealTimeGet(DWORD* value) override { return value ? (*value = realtime_, S_OK) : E_POINTER; }
  HRESULT RealTimeSet(DWORD value) override { return realtime_ = value, S_OK; }
  HRESULT SpeedGet(DWORD* speed) override { return speed ? (*speed = speed_, S_OK) : E_POINTER; }
  HRESULT SpeedSet(DWORD speed) override {
    if (!SetParam(CALL_SET_SPEED, SpeedPercent(speed))) return E_FAIL;
    speed_ = speed;
    return S_OK;
  }
  HRESULT VolumeGet(DWORD* volume) override { return volume ? (*volume = volume_, S_OK) : E_POINTER; }
  HRESULT VolumeSet(DWORD volume) override {
    if (volume > 65535) return E_INVALIDARG;
    if (!SetParam(CALL_SET_GAIN, GainPercent(volume))) return E_FAIL;
    volume_ = volume;
    return S_OK;
  }

  // EngineConsumer: the server's output.
  void OnWaiting() override {
    waitings_++;
    Feed();
  }
  void OnPurged() override {
    purging_ = discarding_ = false;
    Feed();
  }
  uint32_t OnSpace() override {
    if (!claimed_) return AUDIO_SPACE_ACCEPTING | 128000u;
    DWORD free = 0;
    BOOL eof = FALSE;
    if (FAILED(dest_->FreeSpace(&free, &eof))) free = 0;
    uint64_t room = free > pending_bytes() ? free - pending_bytes() : 0;
    if (room == 0) {
      wake_wanted_ = true;
      return 0;
    }
    const uint64_t most = AUDIO_SPACE_FREE;
    return AUDIO_SPACE_ACCEPTING | static_cast<uint32_t>(room < most ? room : most);
  }
  uint32_t OnStatus() override { return claimed_ || !held_.empty() ? uint32_t{AUDIO_STATUS_PLAYING} : 0u; }
  void OnSamples(const uint8_t* bytes, size_t n, uint32_t) override {
    if (discarding_ || n == 0) return;
    if (Hold({HELD_SAMPLES, std::vector<uint8_t>(bytes, bytes + n), 0, 0})) return;
    Samples(bytes, n);
  }
  void OnEvent(const AudioEventRecord& r, uint32_t pos) override {
    if (r.kind == 2) OnMark(static_cast<DWORD>(r.value), pos);
  }
  void OnAudioNotify(int what, int32_t value, uint32_t pos) override {
    if (what == 2) OnMark(static_cast<DWORD>(value), pos);
  }
  void OnEnd(uint32_t) override {
    if (discarding_ || Hold({HELD_END, {}, 0, 0})) return;
    End();
  }

  // The audio object's notices.
  void ObjectStart() {
    QWORD stamp = now_stamp();
    for (auto& [key, s] : sinks_) s->AudioStart(stamp);
  }
  void ObjectStop() { AudioStopToSinks(); }
  void ObjectFreeSpace() {
    WriteAudio();
    if (wake_wanted_) {
      wake_wanted_ = false;
      PostMessage(window_, WM_CENTRAL_WORK, 1, 0);  // the wake, outside this notice
    }
  }
  void ObjectBookMark(DWORD mark) {
    QWORD stamp = now_stamp();
    while (!routed_.empty()) {
      auto [m, sink] = routed_.front();
      routed_.pop_front();
      if (sink) {
        if (m == mark) sink->BookMark(stamp, mark);
        sink->Release();
      }
      if (m == mark) break;
    }
  }

 private:
  enum HeldKind { HELD_SAMPLES, HELD_MARK, HELD_END };
  struct Held {
    HeldKind kind;
    std::vector<uint8_t> bytes;  // the samples
    DWORD mark;
    uint32_t pos;
  };
  struct Text {
    std::string bytes;
    ITTSBufNotifySink* sink;
    uint64_t serial;  // names the text across changes of texts_
    bool sent = false;
  };

  void Free() override { delete this; }

  ~SpeechCentral() {
    if (claimed_) audio_->UnClaim();
    client_.Close();
    sink_->owner = nullptr;
    sink_->Release();
    for (Text& t : texts_)
      if (t.sink) t.sink->Release();
    for (auto& r : routed_)
      if (r.second) r.second->Release();
    for (auto& [key, s] : sinks_) s->Release();
    dest_->Release();
    audio_->Release();
    if (window_) {
      KillTimer(window_, kRetryTimer);
      KillTimer(window_, kWatchTimer);
      DestroyWindow(window_);
    }
    auto& all = centrals();
    for (size_t i = 0; i < all.size(); i++)
      if (all[i] == this) all.erase(all.begin() + static_cast<long>(i--));
  }

  static std::vector<SpeechCentral*>& centrals() {
    static thread_local std::vector<SpeechCentral*> all;
    return all;
  }
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    for (SpeechCentral* c : centrals())
      if (c->window_ == hwnd) {
        if (message == WM_TIMER && wParam == kWatchTimer) {
          c->Watch();
          return 0;
        }
        if (message == WM_TIMER) {
          c->Feed();
          return 0;
        }
        if (message == WM_CENTRAL_WORK) {
          if (wParam == 1) c->client_.Call(CALL_WAKE);
          if (wParam == 3) c->EmptyDone();
          if (wParam == 4) c->Replay();
          return 0;
        }
      }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }

  // The server's samples, marks and utterance ends, as they come or as held.
  void Samples(const uint8_t* bytes, size_t n) {
    if (audio_failed_) return;
    if (!claimed_) {
      WAVEFORMATEX f = pcm_format(static_cast<uint32_t>(rate_), 16, 1);
      audio_->WaveFormatSet(SDATA{&f, sizeof f});
      if (FAILED(audio_->Claim())) {
        // The rest of the utterance is dropped; its end tells the text's
        // sink that it had no sound.
        audio_failed_ = true;
        return;
      }
      claimed_ = true;
      audio_->Start();
      for (Text& t : texts_)
        if (t.sent) {
          if (t.sink) t.sink->TextDataStarted(now_stamp());
          break;
        }
    }
    pending_.insert(pending_.end(), bytes, bytes + n);
    received_ += n;
    WriteAudio();
  }
  void OnMark(DWORD mark, uint32_t pos) {
    if (discarding_ || Hold({HELD_MARK, {}, mark, pos})) return;
    Mark(mark, pos);
  }
  void End() {
    end_pending_ = true;
    WriteAudio();
  }

  // The server's output that comes while TextData runs (its call serves the
  // server's sends), and after it until it is handled: it is held, and
  // handled in order from the window's queue once TextData has returned, so
  // that the application hears of a text only after TextData took it.
  // True when the record was held.
  bool Hold(Held record) {
    if (!holding_ && held_.empty()) return false;
    held_bytes_ += record.bytes.size();
    held_.push_back(std::move(record));
    return true;
  }
  void Replay() {
    while (!held_.empty() && !holding_) {
      Held h = std::move(held_.front());
      held_.pop_front();
      held_bytes_ -= h.bytes.size();
      if (h.kind == HELD_SAMPLES) Samples(h.bytes.data(), h.bytes.size());
      else if (h.kind == HELD_MARK) Mark(h.mark, h.pos);
      else End();
    }
  }
  void DropHeld() {
    held_.clear();
    held_bytes_ = 0;
  }

  uint64_t pending_bytes() const { return pending_.size() + held_bytes_; }

  // The watch over open texts: once none is open it stops; a server that
  // ended (and is reaped here) ends every open text with
  // TEXTDONE_ENGINE_ENDED, then the audio as AudioReset does.
  void Watch() {
    if (texts_.empty()) {
      KillTimer(window_, kWatchTimer);
      return;
    }
    if (!client_.ServerEnded(nullptr)) return;
    KillTimer(window_, kWatchTimer);
    KillTimer(window_, kRetryTimer);
    written_ = received_ = 0;
    if (!EndTexts(TEXTDONE_ENGINE_ENDED)) AudioStopToSinks();
  }

  // Drops the audio held and ends every open text with DONE_FLAGS. True when
  // the device was claimed: its stop notice then gives AudioStop.
  bool EndTexts(DWORD done_flags) {
    audio_failed_ = false;
    DropHeld();
    pending_.clear();
    marks_.clear();
    end_pending_ = false;
    bool was_claimed = claimed_;
    if (claimed_) {
      audio_->Flush();
      claimed_ = false;
      audio_->UnClaim();
    }
    QWORD stamp = now_stamp();
    std::deque<Text> ended;
    ended.swap(texts_);
    for (Text& t : ended) {
      if (t.sink) {
        t.sink->TextDataDone(stamp, done_flags);
        t.sink->Release();
      }
    }
    return was_claimed;
  }

  // A parameter call. The worker, which may be waiting for text, takes the
  // command only between its steps: it is woken, and its next wait notice
  // (bounded by kParamWaitMs) tells that the command was taken, so that a
  // text given next is spoken with it. Texts wait meanwhile: one that ends
  // has the next sent after the wait.
  bool SetParam(int code, int value) {
    ++calls_;
    bool ok = client_.Call(code, value) == ENGINE_OK;
    if (ok) {
      int seen = waitings_;
      client_.Call(CALL_WAKE);
      DWORD start = GetTickCount();
      while (waitings_ == seen && GetTickCount() - start < kParamWaitMs) client_.Pump(20);
    }
    --calls_;
    if (feed_again_ && calls_ == 0 && !feeding_) Feed();
    return ok;
  }

  // The text of that serial, or texts_.end().
  std::deque<Text>::iterator Find(uint64_t serial) {
    auto t = texts_.begin();
    while (t != texts_.end() && t->serial != serial) ++t;
    return t;
  }

  // Hands the texts not yet sent to the server, in order. False when the
  // server refused the text `fresh` (TextData's new one) outright, not as a
  // wait for the text before; it is then left in place for the caller.
  //
  // While a call waits for its answer the server's sends are served, the
  // audio and the end of a text among them. A Feed they ask for then (or
  // while Feed runs) is noted and runs once the call is answered: calls
  // share the call record and must not nest, and a text sent twice would be
  // spoken twice.
  bool Feed(uint64_t fresh = 0) {
    if (feeding_ || calls_ > 0) {
      feed_again_ = true;
      return true;
    }
    feeding_ = true;
    bool refused = false;
    do {
      feed_again_ = false;
      if (FeedPass(fresh)) refused = true;
    } while (feed_again_);
    feeding_ = false;
    return !refused;
  }

  // One pass of Feed; true when the text `fresh` was refused. A text is
  // marked sent before its call: its audio, its end and its done notice may
  // all come while the call waits, and it is found again by its serial.
  bool FeedPass(uint64_t fresh) {
    if (purging_ && GetTickCount() - purge_start_ >= kPurgeWaitMs) purging_ = discarding_ = false;
    bool retry = purging_;
    bool refused = false;
    while (!purging_) {
      size_t i = 0;
      while (i < texts_.size() && texts_[i].sent) i++;
      if (i == texts_.size()) break;
      if (texts_[i].bytes.empty()) {
        // Nothing to say: done once the texts before it are.
        if (i == 0) PostMessage(window_, WM_CENTRAL_WORK, 3, 0);
        break;
      }
      const uint64_t serial = texts_[i].serial;
      const std::string bytes = texts_[i].bytes;
      texts_[i].sent = true;
      ++calls_;
      int64_t r = client_.Speak(bytes);
      --calls_;
      if (r == ENGINE_OK) continue;
      auto t = Find(serial);
      if (t == texts_.end()) continue;  // ended meanwhile (a reset)
      t->sent = false;
      if (r == ENGINE_ERR_TEXT_PENDING) {
        retry = true;
        break;
      }
      if (serial == fresh) {
        refused = true;
        break;
      }
      // A later refusal: the text is done without audio.
      if (t->sink) {
        t->sink->TextDataDone(now_stamp(), 0);
        t->sink->Release();
      }
      texts_.erase(t);
    }
    if (retry)
      SetTimer(window_, kRetryTimer, kRetryMs, nullptr);
    else
      KillTimer(window_, kRetryTimer);
    return refused;
  }

  void Mark(DWORD mark, uint32_t pos) {
    if (discarding_) return;
    marks_.push_back({pos, mark});
    WriteAudio();
  }

  // Writes what the object has room for; each bookmark once the audio
  // before it is written; the end once everything is.
  void WriteAudio() {
    while (claimed_ && !pending_.empty()) {
      DWORD free = 0;
      BOOL eof = FALSE;
      if (FAILED(dest_->FreeSpace(&free, &eof)) || free == 0) break;
      DWORD n = static_cast<DWORD>(free < pending_.size() ? free : pending_.size());
      if (FAILED(dest_->DataSet(pending_.data(), n))) break;
      pending_.erase(pending_.begin(), pending_.begin() + n);
      written_ += n;
    }
    while (!marks_.empty() && marks_.front().first <= written_) {
      DWORD mark = marks_.front().second;
      marks_.pop_front();
      ITTSBufNotifySink* sink = CurrentSink();
      if (sink) sink->AddRef();
      routed_.push_back({mark, sink});
      dest_->BookMark(mark);
    }
    if (end_pending_ && pending_.empty() && marks_.empty()) FinishUtterance();
  }

  ITTSBufNotifySink* CurrentSink() {
    for (Text& t : texts_)
      if (t.sent) return t.sink;
    return nullptr;
  }

  // The end of the first sent text: TextDataDone, then the object is
  // released (its stop notice gives AudioStop), or AudioStop at once when
  // nothing was claimed.
  void FinishUtterance() {
    end_pending_ = false;
    written_ = received_ = 0;
    for (size_t i = 0; i < texts_.size(); i++)
      if (texts_[i].sent) {
        Text t = texts_[i];
        texts_.erase(texts_.begin() + static_cast<long>(i));
        Done(t);
        break;
      }
    Feed();
  }

  void Done(Text& t) {
    DWORD flags = audio_failed_ ? TEXTDONE_AUDIO_FAILED : 0;
    audio_failed_ = false;
    if (t.sink) {
      t.sink->TextDataDone(now_stamp(), flags);
      t.sink->Release();
    }
    if (claimed_) {
      claimed_ = false;
      audio_->UnClaim();
    } else {
      AudioStopToSinks();
    }
  }

 public:
  // The first text is empty: it is done.
  void EmptyDone() {
    if (texts_.empty() || texts_.front().sent || !texts_.front().bytes.empty()) return;
    Text t = texts_.front();
    texts_.pop_front();
    Done(t);
    Feed();
  }

 private:
  void AudioStopToSinks() {
    QWORD stamp = now_stamp();
    for (auto& [key, s] : sinks_) s->AudioStop(stamp);
  }

  SpeechMode mode_;
  EngineClient client_;
  IAudio* audio_;
  IAudioDest* dest_;
  DestSink* sink_;
  HWND window_ = 0;
  int rate_ = 8000;
  std::vector<std::pair<DWORD, ITTSNotifySink*>> sinks_;
  DWORD last_key_ = 0;
  std::deque<Text> texts_;
  std::vector<uint8_t> pending_;               // received audio not yet written
  std::deque<std::pair<uint64_t, DWORD>> marks_;  // (position, mark) not yet written
  std::deque<std::pair<DWORD, ITTSBufNotifySink*>> routed_;  // marks in the object
  uint64_t written_ = 0, received_ = 0;
  int waitings_ = 0;
  uint64_t last_serial_ = 0;
  int calls_ = 0;            // calls to the server under way
  bool feeding_ = false;     // Feed is running
  bool feed_again_ = false;  // a Feed was asked for while one or a call ran
  bool audio_failed_ = false;  // this utterance's claim failed
  bool claimed_ = false, end_pending_ = false, wake_wanted_ = false, discarding_ = false, purging_ = false;
  bool holding_ = false;         // TextData runs: the server's output is held
  std::deque<Held> held_;        // in order
  uint64_t held_bytes_ = 0;      // samples held
  DWORD purge_start_ = 0;
  WORD pitch_ = 100;
  DWORD speed_ = kNormalWordsPerMinute, volume_ = 65535, realtime_ = 0;
};

HRESULT DestSink::AudioStop(WORD) {
  if (owner) owner->ObjectStop();
  return S_OK;
}
HRESULT DestSink::AudioStart() {
  if (owner) owner->ObjectStart();
  return S_OK;
}
HRESULT DestSink::FreeSpace(DWORD, BOOL) {
  if (owner) owner->ObjectFreeSpace();
  return S_OK;
}
HRESULT DestSink::BookMark(DWORD mark, BOOL) {
  if (owner) owner->ObjectBookMark(mark);
  return S_OK;
}

// ---------------------------------------------------------------- enumerator

class SpeechEnum final : public Counted<ITTSEnum> {
 public:
  SpeechEnum() : modes_(ReadSpeechModes()) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ITTSEnum) {
      *out = static_cast<ITTSEnum*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Next(ULONG count, TTSMODEINFOA* modes, ULONG* fetched) override {
    if (!modes && count) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < modes_.size()) modes[n++] = modes_[next_++].info;
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override { return next_ = 0, S_OK; }
  HRESULT Select(GUID mode_id, ITTSCentral** central, IUnknown* audio) override {
    if (!central || !audio) return E_POINTER;
    *central = nullptr;
    const SpeechMode* mode = nullptr;
    for (const SpeechMode& m : modes_)
      if (m.info.gModeID == mode_id) mode = &m;
    if (!mode) return E_INVALIDARG;
    void *a = nullptr, *d = nullptr;
    if (FAILED(audio->QueryInterface(IID_IAudio, &a))) return E_POINTER;
    if (FAILED(audio->QueryInterface(IID_IAudioDest, &d))) {
      static_cast<IAudio*>(a)->Release();
      return E_POINTER;
    }
    auto* c = new SpeechCentral(*mode, static_cast<IAudio*>(a), static_cast<IAudioDest*>(d));
    if (!c->Start()) {
      c->Release();
      return E_FAIL;
    }
    *central = c;
    return S_OK;
  }

 private:
  void Free() override { delete this; }
  std::vector<SpeechMode> modes_;
  size_t next_ = 0;
};

class SpeechEnumFactory final : public Counted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* e = new SpeechEnum;
    HRESULT r = e->QueryInterface(iid, out);
    e->Release();
    return r;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  void Free() override { delete this; }
};

}  // namespace

HRESULT RegisterSpeechEnumerator(DWORD* cookie) {
  auto* f = new SpeechEnumFactory;
  HRESULT r = CoRegisterClassObject(CLSID_TTSEnumerator, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
  f->Release();
  return r;
}

HRESULT RevokeSpeechEnumerator(DWORD cookie) { return CoRevokeClassObject(cookie); }
