/*
 * Drives a speech engine through COM interfaces: it lists the installed modes, loads one, sends it
 * text and passes the engine's notifications on as events. Control runs from Enumerate, which
 * fills modes_ and finishes in EndEnumerate, through SetEnumAllItemIndex and Load, which obtain
 * the engine and its audio object, to Speak and Stop. These paths share speaking_, mode_loaded_
 * and mode_index_. A background enumeration changes the component through calls sent to a hidden
 * window, so the thread that made the component must handle messages. With AD_AGENT as
 * destination, an agent character speaks in place of the engine.
 */
#include "lectorin/speaker.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

#include "lectorin/all_languages.h"
#include "lectorin/user_locale.h"
#include "lectorin/various_utils.h"
#include "platform/objects.h"

namespace lectorin {

using plat::FAILED;
using plat::HRESULT;
using plat::S_OK;
using plat::SUCCEEDED;

// ---------------------------------------------------------------- combo box

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::SetItemIndex(int index) {
  // An index outside the list, -1 included, means no choice: the text is emptied along with it.
  if (index < 0 || index >= static_cast<int>(Items.size())) {
    ItemIndex = -1;
    Text.clear();
  } else {
    ItemIndex = index;
    Text = Items[index];
  }
  Changed();
}

// ---------------------------------------------------------------- helpers

namespace {

const char kSyncClass[] = "LectorinSpeakerSync";
enum : plat::UINT {
  WM_SPEAKER_SYNC = plat::WM_USER + 1,   // lParam: the call to run
  WM_SPEAKER_ENDED = plat::WM_USER + 2,  // wParam: the speaker whose thread ended
};
constexpr uintptr_t kPumpTimer = 7;

// The components by the 32-bit user value of the buffer callback.
std::mutex cookie_lock;
// The callback carries 32 bits of user data, too few for a 64-bit pointer, so it gets a number
// that is looked up here. Once the destructor has erased the number, speaker_of answers null and
// BufferCallback drops the buffer.
std::map<DWORD, TSpeaker*> cookies;
DWORD next_cookie = 1;

TSpeaker* speaker_of(DWORD cookie) {
  std::lock_guard<std::mutex> g(cookie_lock);
  auto it = cookies.find(cookie);
  return it == cookies.end() ? nullptr : it->second;
}

// Cuts blanks and control characters at both ends. The casts keep UTF-8 bytes above 127 from
// counting as such, and text made of blanks alone comes back empty.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') b++;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') e--;
  return s.substr(b, e - b);
}

// Raises ASCII letters alone, whatever the locale: 'a' (97) becomes 'A' (65), while the bytes of
// accented UTF-8 letters stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A name field of a mode record: at most 262 characters.
std::string field(const char* text) { return std::string(text, strnlen(text, plat::TTSI_NAMELEN)); }

// Splits a 64-bit stamp for the events that take it in two parts: 0x100000002 gives 1 and 2.
int32_t high_half(QWORD stamp) { return static_cast<int32_t>(stamp >> 32); }
DWORD low_half(QWORD stamp) { return static_cast<DWORD>(stamp); }

// An environment variable that is set but empty counts as unset, and the folder fixed at build
// time is used.
std::string data_folder() {
  const char* d = std::getenv("SORELDA_DATA");
  return d && *d ? d : SORELDA_DATA_DIR;
}

}  // namespace

// ---------------------------------------------------------------- sinks

// The engine's notifications of the loaded mode. The component clears
// owner before it lets the sink go.
class SpeakerNotifySink final : public plat::ITTSNotifySink {
 public:
  explicit SpeakerNotifySink(TSpeaker* owner) : owner(owner) {}
  TSpeaker* owner;

  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (iid == plat::IID_IUnknown || iid == plat::IID_ITTSNotifySink) {
      *out = static_cast<plat::ITTSNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  plat::ULONG AddRef() override { return refs_.add(); }
  // The engine may still hold a reference after the component has let go, so the sink lives until
  // the last one is released. With owner null, its late notifications do nothing.
  plat::ULONG Release() override {
    plat::ULONG n = refs_.release();
    if (n == 0) delete this;
    return n;
  }
  HRESULT AttribChanged(DWORD) override { return S_OK; }
  HRESULT AudioStart(QWORD time) override {
    if (owner) owner->NotifyAudioStart(time);
    return S_OK;
  }
  HRESULT AudioStop(QWORD time) override {
    if (owner) owner->NotifyAudioStop(time);
    return S_OK;
  }
  HRESULT Visual(QWORD time, char ipa, char engine, DWORD hints, const void* mouth) override {
    return owner ? owner->NotifyVisual(time, ipa, engine, hints, mouth) : S_OK;
  }

 private:
  plat::RefCount refs_;
};

// The notifications of each text; holds the last text given.
class SpeakerBufNotifySink final : public plat::ITTSBufNotifySink {
 public:
  explicit SpeakerBufNotifySink(TSpeaker* owner) : owner(owner) {}
  TSpeaker* owner;
  std::string text;

  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (iid == plat::IID_IUnknown || iid == plat::IID_ITTSBufNotifySink) {
      *out = static_cast<plat::ITTSBufNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  plat::ULONG AddRef() override { return refs_.add(); }
  plat::ULONG Release() override {
    plat::ULONG n = refs_.release();
    if (n == 0) delete this;
    return n;
  }
  HRESULT TextDataDone(QWORD time, DWORD flags) override {
    if (owner) owner->NotifyTextDataDone(time, flags);
    return S_OK;
  }
  HRESULT TextDataStarted(QWORD time) override {
    if (owner) owner->NotifyTextDataStarted(time);
    return S_OK;
  }
  HRESULT BookMark(QWORD time, DWORD mark) override {
    if (owner) owner->NotifyBookMark(time, mark);
    return S_OK;
  }
  HRESULT WordPosition(QWORD time, DWORD offset) override {
    if (owner) owner->NotifyWordPosition(time, offset);
    return S_OK;
  }

 private:
  plat::RefCount refs_;
};

// Unlike the two sinks above, this one has no reference count. The component owns it through
// agent_sink_ and unbinds the agent in its destructor before the sink goes.
class TSpeaker::AgentSink : public AgentEvents {
 public:
  explicit AgentSink(TSpeaker* owner) : owner_(owner) {}
  void RequestStart(int request) override { owner_->AgentRequestStart(request); }
  void RequestComplete(int request) override { owner_->AgentRequestComplete(request); }
  void IdleStart(const std::string&) override {}
  void BookMark(int mark) override { owner_->AgentBookMark(mark); }

 private:
  TSpeaker* owner_;
};

// ---------------------------------------------------------------- thread

// The background enumeration: every change of the component is a call run
// on the component's thread.
class TEnumThread {
 public:
  TEnumThread(TSpeaker* owner, bool class_ok, const plat::CLSID& clsid)
      : owner_(owner), class_ok_(class_ok), clsid_(clsid) {}
  bool Start() {
    handle = plat::CreateThread(&TEnumThread::Run, this, nullptr);
    return handle != 0;
  }
  plat::HANDLE handle = 0;
  // Set by the destructor on the component's thread and read here between modes, hence atomic. It
  // asks the thread to finish early; the end notice is posted all the same.
  std::atomic<bool> terminated{false};

 private:
  static DWORD Run(void* self) {
    static_cast<TEnumThread*>(self)->Execute();
    return 0;
  }
  void Execute();

  TSpeaker* owner_;
  bool class_ok_;
  plat::CLSID clsid_;
};

// Collects the modes one by one. Synchronize returns after the call has run on the component's
// thread, so modes_ and no_modes_ are changed there and the handlers run there too.
void TEnumThread::Execute() {
  // COM is set up per thread, so this thread needs its own call, paired with CoUninitialize at the
  // end.
  plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
  TSpeaker* s = owner_;
  plat::ITTSEnum* e = nullptr;
  if (class_ok_) {
    void* out = nullptr;
    if (SUCCEEDED(plat::CoCreateInstance(clsid_, nullptr, plat::CLSCTX_ALL, plat::IID_ITTSEnum, &out)))
      e = static_cast<plat::ITTSEnum*>(out);
  }
  if (!e || terminated) {
    s->Synchronize([s] { s->no_modes_ = true; });
  } else {
    s->Synchronize([s] { s->no_modes_ = false; });
    for (;;) {
      plat::TTSMODEINFOA mode;
      std::memset(&mode, 0, sizeof mode);
      plat::ULONG fetched = 0;
      // Any result but S_OK ends the list. The enumerator is released and set to null at once, so
      // that the release after the loop does not happen twice.
      if (e->Next(1, &mode, &fetched) != S_OK) {
        e->Release();
        e = nullptr;
        s->Synchronize([s] { s->RefreshAgentList(); });
        break;
      }
      if (terminated) {
        s->Synchronize([s] { s->no_modes_ = true; });
        break;
      }
      auto copy = std::make_unique<plat::TTSMODEINFOA>(mode);
      // Capturing the local by reference works because Synchronize waits for the call. The name is
      // taken first, since the move leaves copy empty. The handler's last argument is the count so
      // far, so the first mode reports 1.
      s->Synchronize([s, &copy] {
        std::string name = field(copy->szModeName);
        s->modes_.push_back(std::move(copy));
        if (s->OnLocutorFound) s->OnLocutorFound(s, name, static_cast<int>(s->modes_.size()));
      });
    }
  }
  if (e) e->Release();
  plat::CoUninitialize();
  // The termination handler runs on the component's thread.
  plat::PostMessage(s->sync_window_, WM_SPEAKER_ENDED, reinterpret_cast<plat::WPARAM>(s), 0);
}

// ---------------------------------------------------------------- life

TSpeaker::TSpeaker() {
  plat::CoInitialize(nullptr);
  plat::WNDCLASS wc{0, &TSpeaker::SyncProc, kSyncClass};
  plat::RegisterClass(&wc);  // once per process; later calls find it made
  // The window belongs to the thread that runs this constructor. Calls sent by the enumeration
  // thread are therefore carried out on this one.
  sync_window_ = plat::CreateWindowEx(0, kSyncClass, "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> g(cookie_lock);
    cookie_ = next_cookie++;
    cookies[cookie_] = this;
  }
  callback_ = &TSpeaker::BufferCallback;
  callback_user_ = cookie_;
  AgentFolder = data_folder() + "/agents";
  SetDestination(AD_DIRECTX);
}

TSpeaker::~TSpeaker() {
  // Makes ThreadEnded skip EndEnumerate, so that no end-of-enumeration event fires from a
  // component that is being destroyed.
  destroying_ = true;
  if (thread_) {
    thread_->terminated = true;
    // The thread may be in a send to this window: serve it until its end
    // notice arrives.
    while (thread_) {
      plat::MSG msg;
      if (plat::GetMessage(&msg, sync_window_, 0, 0) > 0) {
        plat::DispatchMessage(&msg);
      } else {
        // GetMessage took the quit message, so it is posted again for the application's own loop.
        // From then on GetMessage would return at once, so the thread is awaited in steps of 10 ms
        // while its calls to this window are still served.
        plat::PostQuitMessage(static_cast<int>(msg.wParam));
        while (thread_ && plat::WaitForSingleObject(thread_->handle, 10) == plat::WAIT_TIMEOUT)
          while (plat::PeekMessage(&msg, sync_window_, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
        // The thread is over but its notice may not have been dispatched; cleaning up here also
        // ends the outer loop.
        if (thread_) ThreadEnded();
      }
    }
  }
  Unload();
  if (kept_enum_) kept_enum_->Release();
  if (audio_) audio_->Release();
  if (buf_sink_) {
    // The engine may outlive this component with a reference to the sink, so the way back is cut
    // before the release.
    buf_sink_->owner = nullptr;
    buf_sink_->Release();
  }
  ReleaseCharacter();
  if (agent_) agent_->Bind(nullptr);
  {
    std::lock_guard<std::mutex> g(cookie_lock);
    cookies.erase(cookie_);
  }
  plat::DestroyWindow(sync_window_);
  plat::CoUninitialize();
}

// The address of the caller's own function object is sent. It stays valid because SendMessage does
// not return until SyncProc has run the call.
void TSpeaker::Synchronize(const std::function<void()>& call) {
  plat::SendMessage(sync_window_, WM_SPEAKER_SYNC, 0, reinterpret_cast<plat::LPARAM>(&call));
}

plat::LRESULT TSpeaker::SyncProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == WM_SPEAKER_SYNC) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  }
  if (message == WM_SPEAKER_ENDED) {
    reinterpret_cast<TSpeaker*>(wParam)->ThreadEnded();
    return 0;
  }
  // A timer message has done its work by waking GetMessage in Pump.
  if (message == plat::WM_TIMER) return 0;
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

void TSpeaker::ThreadEnded() {
  // The posted notice and the destructor can both lead here; the second one finds nothing left to
  // do.
  if (!thread_) return;
  // The notice is posted just before the thread returns, so a short wait may remain before the
  // handle can be closed and the object deleted.
  plat::WaitForSingleObject(thread_->handle, plat::INFINITE);
  plat::CloseHandle(thread_->handle);
  delete thread_;
  thread_ = nullptr;
  if (!destroying_) EndEnumerate();
}

void TSpeaker::Pump(DWORD max_ms) {
  // Handles at most one message per call. The timer makes GetMessage return after about max_ms
  // even if nothing else arrives, and a wait of 0 is raised to 1. A replacement set in pump_ takes
  // over the whole job.
  if (pump_) {
    pump_(max_ms);
    return;
  }
  // One message, or the timer at max_ms.
  plat::SetTimer(sync_window_, kPumpTimer, max_ms ? max_ms : 1, nullptr);
  plat::MSG msg;
  if (plat::GetMessage(&msg, 0, 0, 0) > 0) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessage(&msg);
  } else {
    // Hands the quit message on to the outer message loop, which would otherwise not see it.
    plat::PostQuitMessage(static_cast<int>(msg.wParam));
  }
  plat::KillTimer(sync_window_, kPumpTimer);
}

// ---------------------------------------------------------------- errors

void TSpeaker::ReportError(const std::string& text) {
  // Stored before the handler runs, so the handler can already read it. The log keeps its newest
  // entry first.
  last_error_ = text;
  if (UseErrorLog) error_log_.insert(error_log_.begin(), text);
  if (OnError) OnError(this, text);
}

// ---------------------------------------------------------------- enumeration

// The class of the enumerator: EnumeratorID (given its braces) or the
// standard one. False when the id is no class id.
static bool enumerator_class(std::string* id, plat::CLSID* clsid) {
  if (id->empty()) {
    *clsid = plat::CLSID_TTSEnumerator;
    return true;
  }
  // Each brace is added just where it is missing, and the change stays in the caller's string:
  // "ABC" becomes "{ABC}", and a second call leaves that alone.
  if (id->front() != '{') id->insert(id->begin(), '{');
  if (id->back() != '}') id->push_back('}');
  return plat::GuidFromText(id->c_str(), clsid);
}

// The caller owns the enumerator it gets and has to release it. An id that can't be parsed gives
// null with E_INVALIDARG, which Enumerate reports as Error 0002.
plat::ITTSEnum* TSpeaker::MakeEnumerator(HRESULT* result) {
  plat::CLSID clsid;
  if (!enumerator_class(&enumerator_id_, &clsid)) {
    *result = plat::E_INVALIDARG;
    return nullptr;
  }
  void* out = nullptr;
  *result = plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, plat::IID_ITTSEnum, &out);
  return SUCCEEDED(*result) ? static_cast<plat::ITTSEnum*>(out) : nullptr;
}

void TSpeaker::Enumerate(bool background) {
  // A second call while one enumeration runs is ignored. The flag falls in EndEnumerate, so each
  // way out from here has to reach that method.
  if (enumerating_) return;
  Enabled = false;
  Changed();
  // Unloads the current voice too, because mode_index_ and the loaded engine refer to the list
  // about to be replaced.
  ClearModes();
  enumerating_ = true;
  if (OnStartTTsEnum) OnStartTTsEnum(this);

  if (background) {
    plat::CLSID clsid{};
    bool ok = enumerator_class(&enumerator_id_, &clsid);
    thread_ = new TEnumThread(this, ok, clsid);
    // Without a thread no end notice will come, so the enumeration is closed here; otherwise
    // enumerating_ would stay set and block later ones.
    if (!thread_->Start()) {
      delete thread_;
      thread_ = nullptr;
      FailEnumeration();
    }
    return;
  }

  HRESULT r;
  plat::ITTSEnum* e = MakeEnumerator(&r);
  if (!e) {
    // These two results mean that the class is missing or is no enumerator, and the message
    // depends on whether a custom id was given. Other failures get the general text.
    if (r == plat::E_NOINTERFACE || r == plat::REGDB_E_CLASSNOTREG) {
      ReportError(enumerator_id_.empty()
                      ? "Error 0003 : TTSEnum creation failed : SAPI is not installed"
                      : "Error 0001 : TTSEnum creation failed : " + enumerator_id_ +
                            " doesn't expose a ITTsEnum");
    } else {
      ClearModes();
      ReportError("Error 0002 : Couldn't obtain a ITTSEnum on this system");
    }
    FailEnumeration();
    return;
  }
  for (;;) {
    auto mode = std::make_unique<plat::TTSMODEINFOA>();
    std::memset(mode.get(), 0, sizeof *mode);
    plat::ULONG fetched = 0;
    if (e->Next(1, mode.get(), &fetched) != S_OK) break;
    modes_.push_back(std::move(mode));
  }
  e->Release();
  no_modes_ = modes_.empty();
  EndEnumerate();
  // The agents are read here after OnEndTTsEnum has run; the background path reads them before
  // that event.
  RefreshAgentList();
}

// A failed enumeration still ends, so that another can start.
void TSpeaker::FailEnumeration() {
  no_modes_ = true;
  EndEnumerate();
}

// The common end of both kinds of enumeration and of the failed ones. It publishes the names,
// applies the filter if it is on and tells the listener whether any mode was found.
void TSpeaker::EndEnumerate() {
  if (kept_enum_) {
    kept_enum_->Release();
    kept_enum_ = nullptr;
  }
  if (!modes_.empty()) {
    HRESULT r;
    // A fresh enumerator is kept because Load needs one to select a mode. If none can be made, the
    // modes found are of no use and the list is emptied.
    kept_enum_ = MakeEnumerator(&r);
    if (!kept_enum_) ClearModes();
  }
  SetItems(NameList());
  if (enum_filtered_) ApplyFilter();
  Enabled = !modes_.empty();
  // Cleared before the event, so that a handler may start another enumeration.
  enumerating_ = false;
  Changed();
  if (OnEndTTsEnum) OnEndTTsEnum(this, !modes_.empty());
}

// Name i belongs to modes_[i]. Items may lose that match through the filter, which is why the code
// goes from an item to its mode by name.
std::vector<std::string> TSpeaker::NameList() const {
  std::vector<std::string> names;
  names.reserve(modes_.size());
  for (const auto& m : modes_) names.push_back(field(m->szModeName));
  return names;
}

void TSpeaker::SetItems(const std::vector<std::string>& items) {
  Items = items;
  // A choice beyond the end of a shorter list is dropped.
  if (ItemIndex >= static_cast<int>(Items.size())) ItemIndex = -1;
  Changed();
}

// Keeps the names that contain a restrict_ entry, then drops those that contain an exclude_ entry;
// exclusion wins. With "French" restricted and "Varrik" excluded, "Sorelda French Lunessa" stays
// and "Sorelda French Varrik" goes. Case counts, an empty restrict_ keeps all names, and a blank
// entry matches all of them.
void TSpeaker::ApplyFilter() {
  std::vector<std::string> kept;
  auto hit = [](const std::vector<std::string>& list, const std::string& name) {
    std::string text = " " + name;
    for (const std::string& entry : list)
      if (text.find(trim(entry)) != std::string::npos) return true;
    return false;
  };
  for (const std::string& name : NameList())
    if (restrict_.empty() || hit(restrict_, name)) kept.push_back(name);
  if (!exclude_.empty()) std::erase_if(kept, [&](const std::string& name) { return hit(exclude_, name); });
  SetItems(kept);
  if (!kept.empty()) {
    Text = kept.front();
    Changed();
  }
}

void TSpeaker::SetEnumFiltered(bool v) {
  if (v)
    ApplyFilter();
  else
    SetItems(NameList());
  enum_filtered_ = v;
}

void TSpeaker::ClearModes() {
  // The engine is let go before the records and the enumerator it was selected from.
  Unload();
  if (kept_enum_) {
    kept_enum_->Release();
    kept_enum_ = nullptr;
  }
  mode_index_ = -1;
  modes_.clear();
  no_modes_ = true;
}

void TSpeaker::SetAutoLoad(bool v) {
  auto_load_ = v;
  // While the form is being read nothing is enumerated here; Loaded then does it in the
  // background.
  if (v && no_modes_ && !FormReading) Enumerate();
}

void TSpeaker::Loaded() {
  FormReading = false;
  if (auto_load_ && no_modes_) Enumerate(true);
}

void TSpeaker::Change() {
  // The voice is loaded before the OnChange handler runs, so the handler already sees the new
  // mode.
  if (auto_load_) SelectByName(Text);
  TComboBox::Change();
}

// ---------------------------------------------------------------- selection

void TSpeaker::SetEnumAllItemIndex(int v) {
  if (no_modes_) {
    ReportError("Error 1003 : no speech engines availables");
    return;
  }
  // A negative index means no voice. It unloads without raising OnLocutorChange, so a listener
  // keeps what it last heard.
  if (v < 0) {
    Unload();
    mode_index_ = -1;
    return;
  }
  if (v == mode_index_ || v >= static_cast<int>(modes_.size())) return;
  Unload();
  int old = mode_index_;
  // The index is set before Load because Load reads the mode through Selected. If loading fails it
  // falls back to -1: a change from 2 to 7 reports (2, 7) on success and (2, -1) on failure.
  mode_index_ = v;
  Load();
  if (mode_loaded_) {
    Text = field(modes_[v]->szModeName);
    Changed();
  } else {
    mode_index_ = -1;
  }
  if (OnLocutorChange) OnLocutorChange(this, old, mode_index_);
}

bool TSpeaker::SelectByName(const std::string& name) {
  // Case and outer blanks are ignored, so " sorelda french varrik" finds "Sorelda French Varrik".
  // Of two equal names the first wins. Choosing the mode that is already loaded also answers true.
  std::string key = upper(trim(name));
  for (size_t i = 0; i < modes_.size(); i++)
    if (upper(trim(field(modes_[i]->szModeName))) == key) {
      SetEnumAllItemIndex(static_cast<int>(i));
      return mode_loaded_;
    }
  ReportError("Error 1006 : \"" + key + "\" is not installed. Could not select");
  return false;
}

bool TSpeaker::SelectByLocale() {
  uint16_t language = UserDefaultLanguage();
  std::string same_primary;
  if (language != 0) {
    // A copy, so that items[i] stays valid while the selection below runs event handlers.
    const std::vector<std::string> items = Items;
    for (size_t i = 0; i < items.size(); i++) {
      const plat::TTSMODEINFOA* mode = nullptr;
      for (const auto& m : modes_)
        if (field(m->szModeName) == items[i]) {
          mode = m.get();
          break;
        }
      if (!mode) continue;
      if (mode->language.LanguageID == language) {
        SetItemIndex(static_cast<int>(i));
        return SelectByName(items[i]);
      }
      // The low ten bits of a language id hold the primary language: 0x080C and 0x040C both give
      // 0x00C, French. Such a match is a fallback, used if no mode has the exact id, and the last
      // one found counts.
      if ((mode->language.LanguageID & 0x3FF) == (language & 0x3FF)) same_primary = items[i];
    }
  }
  if (!same_primary.empty()) return SelectByName(same_primary);
  ReportError("Error 1027 : Could not select a language that match the user's locale language set on your system");
  return false;
}

std::string TSpeaker::ModeNameAt(int index) {
  if (!InRange(index, 0, static_cast<int32_t>(modes_.size()))) {
    ReportError("Error 1007 : Given Index is out of bounds");
    return {};
  }
  return field(modes_[index]->szModeName);
}

// The pointer holds until ClearModes. The records are allocated one by one, so growth of modes_
// does not move them.
const plat::TTSMODEINFOA* TSpeaker::Selected() const {
  return InRange(mode_index_, 0, static_cast<int32_t>(modes_.size())) ? modes_[mode_index_].get() : nullptr;
}

// These getters answer from the selected mode's record and not from the engine. With no selection
// the texts are empty and the numbers 0.
std::string TSpeaker::MfgName() const { return Selected() ? field(Selected()->szMfgName) : ""; }
std::string TSpeaker::ProductName() const { return Selected() ? field(Selected()->szProductName) : ""; }
std::string TSpeaker::ModeName() const { return Selected() ? field(Selected()->szModeName) : ""; }
std::string TSpeaker::Speaker() const { return Selected() ? field(Selected()->szSpeaker) : ""; }
std::string TSpeaker::VoiceStyle() const { return Selected() ? field(Selected()->szStyle) : ""; }
std::string TSpeaker::LanguageName() const {
  if (!Selected()) return "";
  TLAnguage l;
  l.Lookup(Selected()->language.LanguageID);
  return l.GetName();
}
DWORD TSpeaker::LanguageID() const { return Selected() ? Selected()->language.LanguageID : 0; }
DWORD TSpeaker::Features() const { return Selected() ? Selected()->dwFeatures : 0; }
DWORD TSpeaker::interfaces() const { return Selected() ? Selected()->dwInterfaces : 0; }
DWORD TSpeaker::EngineFeatures() const { return Selected() ? Selected()->dwEngineFeatures : 0; }
WORD TSpeaker::Gender() const { return Selected() ? Selected()->wGender : 0; }
WORD TSpeaker::Age() const { return Selected() ? Selected()->wAge : 0; }

// ---------------------------------------------------------------- loading

bool TSpeaker::DefaultFileName(std::string* name) {
  *name = "AUDST***.WAV";
  return NumberedFileName(name);
}

void TSpeaker::Load() {
  if (speaking_) {
    ReportError("Error 1009 : Cannot Load a speaker while synthesis is already speaking. Do Audioreset before Load.");
    return;
  }
  mode_loaded_ = false;
  // The steps sit in a lambda so that each early return still reaches OnLoad below, which then
  // reports failure. mode_loaded_ turns true after the engine has been obtained, or through the
  // agent.
  [&] {
    if (destination_ >= 7) {
      ReportError("Error 1010 : Unknown audio destination.");
      return;
    }
    if (destination_ == AD_AGENT) {
      if (!agent_ready_) {
        PrepareCharacter();
      } else if (Selected() && agent_) {
        plat::Sleep(AgentPauseMs);
        mode_loaded_ = agent_->SetTTSModeID(Name, GuidText(Selected()->gModeID));
      }
      if (!mode_loaded_) ReportError("Error 1000 : Unable to Attach the speaker to the current agent character.");
      return;
    }
    if (auto_load_) {
      if (!Selected()) {
        // SelectByLocale comes back into Load through SetEnumAllItemIndex. The inner call finds a
        // selected mode, skips this branch and does the loading.
        if (!SelectByLocale()) {
          ReportError("Error 1012 : Unable to Autoselect a speaker with a computer's locale language.");
          return;
        }
        // The selection loaded the mode already.
        if (mode_loaded_) {
          auto it = std::find(Items.begin(), Items.end(), ModeName());
          SetItemIndex(it == Items.end() ? -1 : static_cast<int>(it - Items.begin()));
          return;
        }
        if (!Selected()) return;
      }
      // Brings the combo box in line with the loaded mode. A filter may have removed the name from
      // Items; the box then shows no choice.
      auto it = std::find(Items.begin(), Items.end(), ModeName());
      SetItemIndex(it == Items.end() ? -1 : static_cast<int>(it - Items.begin()));
    } else if (!Selected()) {
      ReportError("Error 1013 : No speaker selected, and autoload feature is disabled.");
      return;
    }
    if (!audio_) {
      void* out = nullptr;
      if (FAILED(plat::CoCreateInstance(CLSID_AudioDxTrevane, nullptr, plat::CLSCTX_ALL, IID_IAudioDxTrevane,
                                        &out)) ||
          !out) {
        ReportError("Error 1014 : Trevane's audio destination object is not registered. Please reinstall");
        return;
      }
      audio_ = static_cast<IAudioDxTrevane*>(out);
    }
    // Destination, format and file are set before Select hands the audio object to the engine. A
    // refusal here adds no error text of its own; OnLoad carries the result.
    if (FAILED(audio_->SetDestination(destination_))) return;
    if (FAILED(audio_->SetFormat(acm_target_.tag, acm_target_.rate, acm_target_.bits, acm_target_.channels,
                                 acm_target_.avg_bytes)))
      return;
    if (destination_ == AD_WAVEFILE || destination_ == AD_ACM) {
      if (file_name_.empty()) {
        std::string name;
        if (!DefaultFileName(&name)) {
          ReportError("Error 1026 : Unable to set a default filename in the current directory");
          return;
        }
        file_name_ = name;
      }
      if (FAILED(audio_->Set(file_name_.c_str(), 0))) return;
    }
    if (central_) {
      // A load over a loaded mode: the old engine's sink goes with it.
      if (attributes_) attributes_->Release();
      attributes_ = nullptr;
      if (notify_sink_) {
        // The key was issued by this engine object, so the sink is unregistered before the object
        // is released.
        central_->UnRegister(sink_key_);
        notify_sink_->owner = nullptr;
        notify_sink_->Release();
        notify_sink_ = nullptr;
      }
      central_->Release();
      central_ = nullptr;
    }
    // Without a kept enumerator the result is E_POINTER, which the branch below turns into Error
    // 1002.
    HRESULT r = kept_enum_ ? kept_enum_->Select(Selected()->gModeID, &central_, audio_) : plat::E_POINTER;
    if (FAILED(r) || !central_) {
      if (central_) central_->Release();
      central_ = nullptr;
      // The audio object is dropped as well, so the next Load creates a new one.
      audio_->Release();
      audio_ = nullptr;
      ReportError(r == plat::E_POINTER
                      ? "Error 1002 : Erroneous Audio destination object"
                      : "Error 1001 : The audio destination object has signaled an error during initialization, "
                        "therefore cannot start");
      return;
    }
    notify_sink_ = new SpeakerNotifySink(this);
    // A failed registration is reported but does not stop the load: the voice can speak, though
    // notifications may be missing. The same holds for the attributes below, whose getters then
    // answer the stored values.
    if (FAILED(central_->Register(static_cast<plat::ITTSNotifySink*>(notify_sink_), plat::IID_ITTSNotifySink,
                                  &sink_key_))) {
      notify_sink_->owner = nullptr;
      notify_sink_->Release();
      notify_sink_ = nullptr;
      ReportError("Error 1016 : Unable to instanciate event sink. Some events may not be triggered");
    }
    void* attributes = nullptr;
    if (FAILED(central_->QueryInterface(plat::IID_ITTSAttributes, &attributes)) || !attributes)
      ReportError("Error 1017 : Unable to instanciate attributes sink. Bookmarks and Wordpositions will be "
                  "unavailable");
    else
      attributes_ = static_cast<plat::ITTSAttributes*>(attributes);
    mode_loaded_ = true;
    // A new engine does not know the volume chosen earlier, so the stored one is passed on.
    SetVolume(volume_);
    mode_unloaded_ = false;
  }();
  if (OnLoad) OnLoad(this, mode_loaded_);
}

void TSpeaker::Unload() {
  // Makes repeated calls harmless, since several paths unload without asking first.
  if (mode_unloaded_) return;
  if (central_) {
    bool failed = false;
    if (destination_ == AD_AGENT && speaking_ && agent_) {
      if (!agent_->Stop(Name, agent_request_)) ReportError("Error 1018 : Unable to unload MS agent character");
      speaking_ = false;
      ReleaseCharacter();
    }
    // Failures are collected and the teardown goes on, so one refusal does not keep the other
    // references from being released. One message at the end covers them all.
    failed |= FAILED(central_->AudioReset());
    if (attributes_) {
      attributes_->Release();
      attributes_ = nullptr;
    }
    if (notify_sink_) {
      failed |= FAILED(central_->UnRegister(sink_key_));
      // The engine may keep the sink beyond this point; with owner cleared it can no longer reach
      // the component.
      notify_sink_->owner = nullptr;
      notify_sink_->Release();
      notify_sink_ = nullptr;
    }
    central_->Release();
    central_ = nullptr;
    if (audio_) {
      audio_->Release();
      audio_ = nullptr;
    }
    if (failed) ReportError("Error 1019 : Global unload failure. Memory leaks may occur.");
  }
  speaking_ = false;
  mode_loaded_ = false;
  mode_unloaded_ = true;
}

// ---------------------------------------------------------------- speaking

bool TSpeaker::Speak(const std::string& text) {
  if (!mode_loaded_) {
    ReportError("Error 0004 : Cannot speak if already speaking or no speakers are loaded.");
    return false;
  }
  if (destination_ == AD_AGENT) {
    if (agent_index_ == -1 || !agent_) {
      ReportError("Error 0005 : Unable to get the selected Ms agent character.");
      return false;
    }
    speaking_ = true;
    agent_->Show(Name, 100);
    if (!trim(text).empty()) {
      speak_start_tick_ = plat::GetTickCount();
      agent_->Speak(Name,
                    "\\SPD=" + std::to_string(speed_) + "\\ \\PIT=" + std::to_string(pitch_) + "\\ " + text,
                    &agent_request_);
    }
    return false;
  }
  if (engine_ended_) {
    // The last engine's server ended: this read starts a new one.
    engine_ended_ = false;
    // Load refuses with Error 1009 while speaking_ is set, so the flag left by the ended engine is
    // cleared first.
    speaking_ = false;
    Load();
    if (!mode_loaded_) return false;
  }
  if (!central_ || !audio_) {
    ReportError("Error 0004 : Cannot speak if already speaking or no speakers are loaded.");
    return false;
  }
  std::vector<char> copy;
  try {
    // One byte more than the text and filled with zeros, so the data ends in a zero that the size
    // includes: "Hello" is sent as 6 bytes.
    copy.assign(text.size() + 1, 0);
  } catch (const std::bad_alloc&) {
    ReportError("Error 1020 : Unable to allocate memory for the text to synthesize.");
    return false;
  }
  std::memcpy(copy.data(), text.data(), text.size());
  // One sink serves all texts of this component and is made at the first read.
  if (!buf_sink_) buf_sink_ = new SpeakerBufNotifySink(this);
  buf_sink_->text = text;
  if (destination_ == AD_WAVEFILE || destination_ == AD_ACM)
    audio_->Set(file_name_.c_str(), 0);
  else if (destination_ == AD_CALLBACK)
    audio_->SetCallback(callback_, callback_user_);
  if (FAILED(audio_->RealTimeSet(static_cast<WORD>(realtime_ & 0xFFFF)))) return false;
  audio_->SetBufferSize(buffer_size_);

  // The earlier state is kept because a previous text may still be playing; a refusal of this one
  // must not mark that speech as over. The flag is raised before the text is sent, so that a
  // notification arriving during the call is not overwritten afterwards.
  bool was = speaking_;
  speaking_ = true;
  bool accepted = false;
  try {
    // central_ is read when the lambda runs, so the second send reaches the engine that Load has
    // just obtained.
    auto send = [&] {
      return central_->TextData(plat::CHARSET_TEXT, plat::TTSDATAFLAG_TAGGED,
                                plat::SDATA{copy.data(), static_cast<DWORD>(copy.size())},
                                static_cast<plat::ITTSBufNotifySink*>(buf_sink_), plat::IID_ITTSBufNotifySink);
    };
    HRESULT r = send();
    bool reload_failed = false;
    if (r == plat::TTS_E_ENGINE_ENDED) {
      // The engine's server ended while nothing was spoken: the mode is
      // loaded again (a new server) and this same text goes to it.
      speaking_ = false;
      Load();
      reload_failed = !mode_loaded_ || !central_ || !audio_;  // Load said why
      if (!reload_failed) {
        speaking_ = true;
        r = send();
      }
    }
    accepted = SUCCEEDED(r);
    if (reload_failed || r == plat::TTS_E_ENGINE_ENDED) {
      // Not a refusal: the next read loads the mode again.
      engine_ended_ = true;
      speaking_ = false;
      if (!reload_failed) ReportError(kEngineStopped);
    } else if (!accepted) {
      speaking_ = was;
      ReportError("Error 1021 : Engine has rejected the current speaker. Cannot speak.");
    }
  } catch (...) {
    speaking_ = was;
    ReportError("Error 1023 : Exception raised while trying to speak. Cannot speak.");
  }
  // The start events fire after the engine has accepted the text. A text it did not accept raises
  // OnVCLSpeakEnd with no start from here.
  if (accepted) {
    speak_start_tick_ = plat::GetTickCount();
    if (OnVclSpeakStart) OnVclSpeakStart(this, 0);
    if (OnSpeakStart) OnSpeakStart(this, 0, 0);
  } else if (OnVCLSpeakEnd) {
    OnVCLSpeakEnd(this, 0, 0);
  }
  return accepted;
}

void TSpeaker::Stop() {
  if (central_) {
    // The reset asks the engine to fall silent, and NotifyAudioStop clears speaking_ once it has.
    // Messages are pumped meanwhile so that the notification can arrive, for at most kStopWaitMs.
    central_->AudioReset();
    DWORD start = plat::GetTickCount();
    for (;;) {
      // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives
      // 32. The test below keeps the remaining wait above 0.
      DWORD spent = plat::GetTickCount() - start;
      if (!speaking_ || spent >= kStopWaitMs) break;
      Pump(kStopWaitMs - spent);
    }
    // Also covers a wait that ran out, after which Load would otherwise keep refusing.
    speaking_ = false;
  }
  if (destination_ == AD_AGENT && agent_index_ != -1 && agent_) {
    agent_->Stop(Name, agent_request_);
    speaking_ = false;
  }
}

// ---------------------------------------------------------------- attributes

WORD TSpeaker::Pitch() {
  // The live value is asked for and stored when there is a source for it; failing that, the last
  // stored value is the answer. Speed and Volume work the same way with the engine's attributes.
  if (destination_ == AD_AGENT) {
    int pitch;
    if (agent_ && InRange(agent_index_, 0, static_cast<int32_t>(agent_list_.size())) && speaking_ &&
        agent_->Pitch(Name, &pitch))
      pitch_ = static_cast<WORD>(pitch);
  } else if (attributes_) {
    WORD pitch;
    if (SUCCEEDED(attributes_->PitchGet(&pitch))) pitch_ = pitch;
  }
  return pitch_;
}

void TSpeaker::SetPitch(WORD v) {
  pitch_ = v;
  if (destination_ != AD_AGENT && attributes_) attributes_->PitchSet(v);
}

DWORD TSpeaker::Speed() {
  DWORD speed;
  if (destination_ != AD_AGENT && attributes_ && SUCCEEDED(attributes_->SpeedGet(&speed))) speed_ = speed;
  return speed_;
}

void TSpeaker::SetSpeed(DWORD v) {
  // Stored even with no engine loaded, when there is nobody to pass it to.
  speed_ = v;
  if (destination_ != AD_AGENT && attributes_) attributes_->SpeedSet(v);
}

DWORD TSpeaker::Volume() {
  DWORD volume;
  if (destination_ != AD_AGENT && attributes_ && SUCCEEDED(attributes_->VolumeGet(&volume))) volume_ = volume;
  return volume_;
}

void TSpeaker::SetVolume(DWORD v) {
  volume_ = v;
  if (destination_ == AD_AGENT) {
    if (v != 65535) ReportError("Error 1031 : Cannot get or set volume of the Ms Agents");
    return;
  }
  if (attributes_) attributes_->VolumeSet(v);
}

DWORD TSpeaker::Realtime() {
  if (destination_ == AD_AGENT) return 255;
  DWORD value;
  if (attributes_ && SUCCEEDED(attributes_->RealTimeGet(&value))) realtime_ = value & 0xFFFF;
  return realtime_;
}

void TSpeaker::SetRealtime(DWORD v) {
  // Kept to 16 bits, the width Speak hands to the audio object: 0x100FF becomes 0xFF.
  realtime_ = v & 0xFFFF;
  if (destination_ != AD_AGENT && attributes_) attributes_->RealTimeSet(realtime_);
}

void TSpeaker::SetFileName(const std::string& v) {
  if (!v.empty()) {
    std::string name = v;
    // A bare name is placed in the current folder, while a name with a slash of either kind is
    // taken as given. Missing folders are then created; the error_code form reports a failure
    // without throwing.
    if (name.find_first_of("/\\") == std::string::npos) {
      std::error_code ec;
      name = AddBackslash(std::filesystem::current_path(ec).string()) + name;
    }
    std::filesystem::path folder = std::filesystem::path(name).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    file_name_ = name;
  } else {
    std::string name;
    if (!DefaultFileName(&name)) {
      ReportError("Error 1026 : Unable to set a default filename in the current directory");
      return;
    }
    file_name_ = name;
  }
  if (audio_) audio_->Set(file_name_.c_str(), 0);
}

void TSpeaker::SetDestination(TDest v) {
  if (v == destination_) return;
  if (destination_ == AD_AGENT) {
    ReleaseCharacter();
    // Set before Load, which chooses between agent and engine by this field.
    destination_ = v;
    if (Selected()) Load();
  } else if (v == AD_AGENT) {
    // The engine is unloaded under the old destination. The new one has to be in place before
    // PrepareCharacter, which refuses any but AD_AGENT.
    if (mode_loaded_) Unload();
    destination_ = AD_AGENT;
    PrepareCharacter();
  }
  if (speaking_) Stop();
  destination_ = v;
  if ((v == AD_WAVEFILE || v == AD_ACM) && file_name_.empty()) {
    std::string name;
    if (!DefaultFileName(&name)) {
      ReportError("Error 1026 : Unable to set a default filename in the current directory");
      return;
    }
    file_name_ = name;
  }
  if (audio_) audio_->SetDestination(v);
  // Changing to AD_CALLBACK puts the component's own callback back, so a callback given through
  // SetCallbackProc has to be set after the destination.
  if (v == AD_CALLBACK) {
    callback_ = &TSpeaker::BufferCallback;
    callback_user_ = cookie_;
  }
}

void TSpeaker::SetCallbackProc(AudioCallbackProc proc, DWORD user) {
  callback_ = proc;
  callback_user_ = user;
}

void TSpeaker::BufferCallback(void* buffer, DWORD bytes, DWORD user) {
  // The user value is the component's number from cookies. The buffer goes to one receiver:
  // OnVarbuffer if FireVariant is on and it is set, else OnBuffer, else an error is reported.
  TSpeaker* s = speaker_of(user);
  if (!s) return;
  if (s->FireVariant && s->OnVarbuffer) {
    // Bytes become 16-bit samples and an odd last byte is dropped: 5 bytes give 2 samples. The
    // copy also gives the handler aligned data.
    std::vector<int16_t> samples(bytes / 2);
    if (!samples.empty()) std::memcpy(samples.data(), buffer, samples.size() * 2);
    s->OnVarbuffer(s, std::span<const int16_t>(samples));
  } else if (s->OnBuffer) {
    s->OnBuffer(s, buffer, bytes, user);
  } else {
    s->ReportError("Error 1004 : No buffer event sink. Samples trashed");
  }
}

// ---------------------------------------------------------------- notifications

void TSpeaker::NotifyAudioStart(QWORD stamp) {
  // The notifications below mostly raise two events, one with the whole 64-bit stamp and one with
  // its halves, so a listener can use either.
  if (OnVCLAudioStart) OnVCLAudioStart(this, static_cast<int64_t>(stamp));
  if (OnAudioStart) OnAudioStart(this, high_half(stamp), low_half(stamp));
}

void TSpeaker::NotifyAudioStop(QWORD stamp) {
  // Cleared before the events, so a handler may load another voice at once. It also ends the wait
  // in Stop.
  speaking_ = false;
  if (OnVCLAudioEnd) OnVCLAudioEnd(this, static_cast<int64_t>(stamp));
  if (OnAudioEnd) OnAudioEnd(this, high_half(stamp), low_half(stamp));
}

HRESULT TSpeaker::NotifyVisual(QWORD stamp, char ipa, char engine, DWORD hints, const void* mouth) {
  // An exception from a handler must not pass through the engine's COM call, so it becomes E_FAIL.
  try {
    if (OnVCLVisual)
      OnVCLVisual(this, static_cast<int64_t>(stamp), static_cast<unsigned char>(ipa),
                  static_cast<unsigned char>(engine), hints, mouth);
  } catch (...) {
    return plat::E_FAIL;
  }
  return S_OK;
}

void TSpeaker::NotifyTextDataStarted(QWORD) { speaking_ = true; }

void TSpeaker::NotifyTextDataDone(QWORD stamp, DWORD flags) {
  speak_end_tick_ = plat::GetTickCount();
  // The engine could not open the sound device: the text went unheard.
  if (flags & plat::TEXTDONE_ENGINE_ENDED) {
    // Just noted here. Speak does the reloading, because Load releases the very engine object this
    // notification concerns.
    engine_ended_ = true;
    ReportError(kEngineStopped);
  }
  if (flags & plat::TEXTDONE_AUDIO_FAILED)
    ReportError("Error 1001 : The audio destination object has signaled an error during initialization, therefore "
                "cannot start");
  if (OnVCLSpeakEnd) OnVCLSpeakEnd(this, static_cast<int64_t>(stamp), flags);
  if (OnSpeakEnd) OnSpeakEnd(this, high_half(stamp), low_half(stamp), flags);
}

void TSpeaker::NotifyBookMark(QWORD stamp, DWORD mark) {
  if (OnVCLBookMark) OnVCLBookMark(this, static_cast<int64_t>(stamp), mark);
  if (OnBookMark) OnBookMark(this, high_half(stamp), low_half(stamp), mark);
}

void TSpeaker::NotifyWordPosition(QWORD stamp, DWORD offset) {
  // Updated before the events, so a handler that asks the component finds the new position.
  word_position_ = offset;
  if (OnVCLWordPositionChange) OnVCLWordPositionChange(this, static_cast<int64_t>(stamp), offset);
  if (OnWordPositionChange) OnWordPositionChange(this, high_half(stamp), low_half(stamp), offset);
}

// ---------------------------------------------------------------- agent path

void TSpeaker::RefreshAgentList() {
  // Emptied first, so a missing folder leaves no agents and not the old list.
  agent_list_.clear();
  DIR* d = opendir(AgentFolder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The length test protects the substr calls below, which count back four characters. A leading
    // dot rules out "." and ".." as well as hidden files.
    if (name.empty() || name[0] == '.' || name.size() < 4) continue;
    if (upper(name.substr(name.size() - 4)) != ".ACS") continue;
    agent_list_.push_back(name.substr(0, name.size() - 4));
  }
  closedir(d);
  // readdir promises no order, and agent_index_ counts positions in this list, so sorting keeps
  // them steady between runs.
  std::sort(agent_list_.begin(), agent_list_.end());
}

std::string TSpeaker::Agent() const {
  return InRange(agent_index_, 0, static_cast<int32_t>(agent_list_.size())) ? agent_list_[agent_index_] : "";
}

void TSpeaker::SetAgent(const std::string& v) {
  if (agent_list_.empty()) {
    ReportError("Error 0006 : No Microsoft Agent installed ");
    return;
  }
  int index = -1;
  if (!v.empty()) {
    std::string wanted = v;
    // The wanted name is shortened from its end until an agent's name contains it: with "Robin"
    // alone installed, "Robby" fails, "Robb" fails and "Rob" matches. The first agent in sorted
    // order wins.
    while (index < 0 && !wanted.empty()) {
      std::string key = FoldAccents(wanted);
      for (size_t i = 0; i < agent_list_.size() && index < 0; i++)
        if (FoldAccents(agent_list_[i]).find(key) != std::string::npos) index = static_cast<int>(i);
      if (index < 0) wanted.pop_back();
    }
    // No beginning of the name matched, so an agent is drawn at random. An empty name skips the
    // search and leaves -1, which PrepareCharacter turns into the first agent.
    if (index < 0)
      index = std::uniform_int_distribution<int>(0, static_cast<int>(agent_list_.size()) - 1)(rng_);
  }
  if (agent_ready_ && index != agent_index_) ReleaseCharacter();
  agent_index_ = index;
  PrepareCharacter();
}

void TSpeaker::SetAgentIndex(int v) {
  // Choosing the current agent again does nothing if its character is ready and retries if it
  // isn't. An index outside the list releases the character and leaves none chosen.
  if (InRange(v, 0, static_cast<int32_t>(agent_list_.size()))) {
    if (v != agent_index_) {
      if (agent_ready_) ReleaseCharacter();
      agent_ready_ = false;
      agent_index_ = v;
      PrepareCharacter();
    } else if (!agent_ready_) {
      PrepareCharacter();
    }
  } else {
    if (agent_ready_) ReleaseCharacter();
    agent_ready_ = false;
    agent_index_ = -1;
  }
}

void TSpeaker::PrepareCharacter() {
  if (agent_ready_) return;
  if (destination_ != AD_AGENT) {
    ReportError("Error 1028 : Can\xE2\x80\x99t load Agent if Output destination is not set to AD_AGENT");
    return;
  }
  if (agent_list_.empty()) {
    ReportError("Error 1024 : No agent found on this system");
    return;
  }
  if (!InRange(agent_index_, 0, static_cast<int32_t>(agent_list_.size()))) agent_index_ = 0;
  bool ok = true;
  // The control is created and bound once, then kept across characters until a step fails.
  if (!agent_) {
    agent_ = AgentFactory ? AgentFactory() : MakeNullAgentControl();
    if (!agent_sink_) agent_sink_ = std::make_unique<AgentSink>(this);
    ok = agent_ && agent_->Bind(agent_sink_.get());
    // Request start, request complete, idle start and bookmark.
    for (int i = 0; ok && i < 4; i++) plat::Sleep(AgentPauseMs);
  }
  // With no mode selected the character is not loaded yet, though the control stays. A later Load
  // finds agent_ready_ false and comes back here.
  if (ok && Selected()) {
    plat::Sleep(AgentPauseMs);
    ok = agent_->Load(Name, agent_list_[agent_index_] + ".ACS");
    if (ok) plat::Sleep(AgentPauseMs);
    ok = ok && agent_->Character(Name);
    if (ok) plat::Sleep(AgentPauseMs);
    ok = ok && agent_->SetTTSModeID(Name, GuidText(Selected()->gModeID));
    // Sets mode_loaded_ too, because Speak tests it before it looks at the destination.
    if (ok) agent_ready_ = mode_loaded_ = true;
  }
  if (!ok) {
    agent_ready_ = false;
    // A control that failed at any step is discarded, so the next attempt builds a new one.
    agent_.reset();
  }
}

void TSpeaker::ReleaseCharacter() {
  // Unloads the character but keeps the control, which the next PrepareCharacter can use again.
  if (!agent_ready_) return;
  if (agent_) agent_->Unload(Name);
  agent_ready_ = false;
}

void TSpeaker::AgentRequestStart(int request) {
  // Requests other than the one kept from the last Speak are ignored.
  if (request != agent_request_) return;
  if (OnVCLAudioStart) OnVCLAudioStart(this, 0);
  if (OnVclSpeakStart) OnVclSpeakStart(this, 0);
}

void TSpeaker::AgentRequestComplete(int request) {
  if (request != agent_request_) return;
  speak_end_tick_ = plat::GetTickCount();
  speaking_ = false;
  // The agent supplies no audio stamp, so the milliseconds since Speak take its place. They fit
  // the low half, and the high half is passed as 0.
  DWORD elapsed = speak_end_tick_ - speak_start_tick_;
  if (OnVCLAudioEnd) OnVCLAudioEnd(this, 0);
  if (OnAudioEnd) OnAudioEnd(this, 0, 0);
  if (OnVCLSpeakEnd) OnVCLSpeakEnd(this, elapsed, 0);
  if (OnSpeakEnd) OnSpeakEnd(this, 0, elapsed, 0);
}

void TSpeaker::AgentBookMark(int mark) {
  // Bookmarks use the same substitute stamp, measured from the start of the last Speak.
  speak_end_tick_ = plat::GetTickCount();
  DWORD elapsed = speak_end_tick_ - speak_start_tick_;
  if (OnVCLBookMark) OnVCLBookMark(this, elapsed, static_cast<DWORD>(mark));
  if (OnBookMark) OnBookMark(this, 0, elapsed, static_cast<DWORD>(mark));
}

}  // namespace lectorin
