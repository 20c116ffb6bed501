// The voice component over a fake enumerator, a fake engine and a fake
// audio object whose every result a test chooses: enumeration at once and
// in the background, filter, selection by index, name and locale, loading,
// speaking, the engine's notices, the agent path and the error texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lectorin/speaker.h"
#include "lectorin/various_utils.h"
#include "platform/objects.h"
#include "test_support.h"

using namespace lectorin;
using namespace plat;

namespace {

// What the fakes answer and what they saw.
struct Script {
  // Name and language of each mode, in the order FakeEnum lists them.
  std::vector<std::pair<std::string, LANGID>> modes;
  bool enum_exposed = true;  // the class answers ITTSEnum
  // The results below are handed back by the fakes unchanged. All start as success, so a test sets
  // only the one that should fail.
  HRESULT select = S_OK;
  HRESULT reg = S_OK;
  bool attributes = true;
  HRESULT text_data = S_OK;
  bool text_data_throws = false;
  HRESULT audio_reset = S_OK;
  HRESULT set_destination = S_OK;
  // Seen.
  std::vector<std::string> texts;  // TextData bytes, string end included
  // Lets a test play the engine and send notices itself. This pointer is held without a reference
  // and is usable only while the component keeps its sink; notify_sink is held with a reference
  // from Register to UnRegister.
  ITTSBufNotifySink* buf_sink = nullptr;
  ITTSNotifySink* notify_sink = nullptr;
  DWORD volume_set = 0;
  int resets = 0;
  bool stop_on_reset = false;  // AudioReset posts the end of audio
};
// Global because the fakes are created through class factories, which have no way to pass a test's
// data. It outlives each test, so SetUp replaces it.
Script S;

// Reference counting and interface lookup for an object with one interface. The derived class
// names that interface in Accepts and deletes itself by its own type in Delete, so the base needs
// no virtual destructor. The fakes rely on the count starting at one: a new object already belongs
// to whoever created it.
template <class Iface>
class Unknown : public Iface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || Accepts(iid)) {
      *out = static_cast<Iface*>(this);
      // The pointer handed out carries its own reference, which the caller has to release.
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    // The count is kept in a local because the object, and refs_ with it, is gone after Delete.
    ULONG n = refs_.release();
    if (n == 0) Delete();
    return n;
  }
  virtual bool Accepts(REFIID iid) = 0;
  virtual void Delete() = 0;

 private:
  RefCount refs_;
};

class FakeAttributes final : public Unknown<ITTSAttributes> {
 public:
  bool Accepts(REFIID iid) override { return iid == IID_ITTSAttributes; }
  void Delete() override { delete this; }
  // The comma stores the value first and then yields S_OK as the result; the other short methods
  // work the same way.
  HRESULT PitchGet(WORD* p) override { return *p = pitch, S_OK; }
  HRESULT PitchSet(WORD p) override { return pitch = p, S_OK; }
  HRESULT RealTimeGet(DWORD* v) override { return *v = rt, S_OK; }
  HRESULT RealTimeSet(DWORD v) override { return rt = v, S_OK; }
  HRESULT SpeedGet(DWORD* v) override { return *v = speed, S_OK; }
  HRESULT SpeedSet(DWORD v) override { return speed = v, S_OK; }
  // Volume lives in the script rather than in the object, so a test can see what reached the
  // engine without holding this object.
  HRESULT VolumeGet(DWORD* v) override { return *v = S.volume_set, S_OK; }
  HRESULT VolumeSet(DWORD v) override { return S.volume_set = v, S_OK; }
  WORD pitch = 100;
  // The real-time value has a bit set above the low 16, so a caller that keeps only those 16 bits
  // gets 5.
  DWORD rt = 0x10005, speed = 150;
};

// Posted by AudioReset and recognised by the pump hook of the stop test, which then sends the end
// of audio.
enum : UINT { WM_FAKE_STOP = WM_APP + 5 };

class FakeCentral final : public Unknown<ITTSCentral> {
 public:
  bool Accepts(REFIID iid) override { return iid == IID_ITTSCentral; }
  void Delete() override { delete this; }
  // Attributes come from a separate new object whose first reference goes to the caller, hence no
  // AddRef. Pitch and speed set on one such object don't show in the next. With S.attributes off
  // the request falls through to the base and is refused, which leads to Error 1017.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_ITTSAttributes && S.attributes) {
      *out = static_cast<ITTSAttributes*>(new FakeAttributes);
      return S_OK;
    }
    return Unknown<ITTSCentral>::QueryInterface(iid, out);
  }
  HRESULT TextData(DWORD, DWORD flags, SDATA text, void* sink, IID iid) override {
    // Thrown before anything is recorded, so the text doesn't appear in S.texts.
    if (S.text_data_throws) throw std::runtime_error("engine fault");
    EXPECT_EQ(flags, TTSDATAFLAG_TAGGED);
    EXPECT_EQ(iid, IID_ITTSBufNotifySink);
    // Copies by dwSize and not up to the first null, so the string end shows up if the component
    // counts it: an empty text arrives as one byte.
    S.texts.emplace_back(static_cast<const char*>(text.pData), text.dwSize);
    S.buf_sink = static_cast<ITTSBufNotifySink*>(sink);
    return S.text_data;
  }
  HRESULT AudioReset() override {
    S.resets++;
    // Posted instead of calling the sink directly, so the end of audio arrives only if the caller
    // of AudioReset goes on to pump messages.
    if (S.stop_on_reset) PostThreadMessage(GetCurrentThreadId(), WM_FAKE_STOP, 0, 0);
    return S.audio_reset;
  }
  HRESULT Register(void* sink, IID iid, DWORD* key) override {
    // Refuses before it takes the sink, so a failed registration leaves no reference to give back.
    if (FAILED(S.reg)) return S.reg;
    EXPECT_EQ(iid, IID_ITTSNotifySink);
    S.notify_sink = static_cast<ITTSNotifySink*>(sink);
    // The engine's own reference on the sink, released in UnRegister.
    S.notify_sink->AddRef();
    *key = 77;
    return S_OK;
  }
  HRESULT UnRegister(DWORD key) override {
    // The key must be the one Register gave out.
    EXPECT_EQ(key, 77u);
    if (S.notify_sink) S.notify_sink->Release();
    S.notify_sink = nullptr;
    return S_OK;
  }
};

class FakeEnum final : public Unknown<ITTSEnum> {
 public:
  bool Accepts(REFIID iid) override { return iid == IID_ITTSEnum && S.enum_exposed; }
  void Delete() override { delete this; }
  HRESULT Next(ULONG, TTSMODEINFOA* m, ULONG* fetched) override {
    // Past the last mode the answer is S_FALSE with nothing fetched, which ends the caller's loop.
    // Each call gives one mode, whatever number is asked for.
    if (next_ >= S.modes.size()) return *fetched = 0, S_FALSE;
    // Fields not filled in below then read as zero or empty.
    std::memset(m, 0, sizeof *m);
    const auto& [name, lang] = S.modes[next_];
    std::snprintf(m->szModeName, sizeof m->szModeName, "%s", name.c_str());
    std::snprintf(m->szMfgName, sizeof m->szMfgName, "Sorelda");
    std::snprintf(m->szSpeaker, sizeof m->szSpeaker, "Speaker %zu", next_);
    m->language.LanguageID = lang;
    // The index goes into the first field, so every mode has an id of its own: 0x1000, 0x1001 and
    // so on.
    m->gModeID = GUID{0x1000u + static_cast<uint32_t>(next_), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    m->wGender = 2;
    next_++;
    return *fetched = 1, S_OK;
  }
  HRESULT Reset() override { return next_ = 0, S_OK; }
  // The mode id is ignored. The audio object must already exist at this point, and the new
  // engine's first reference passes to the caller.
  HRESULT Select(GUID, ITTSCentral** central, IUnknown* audio) override {
    EXPECT_NE(audio, nullptr);
    if (FAILED(S.select)) return S.select;
    *central = new FakeCentral;
    return S_OK;
  }

 private:
  size_t next_ = 0;
};

// Only SetDestination follows the script; the others give fixed answers, enough for a load to go
// through.
class FakeAudio final : public Unknown<IAudioDxTrevane> {
 public:
  bool Accepts(REFIID iid) override { return iid == IID_IAudioDxTrevane; }
  void Delete() override { delete this; }
  HRESULT SetDestination(DWORD) override { return S.set_destination; }
  HRESULT GetDestination(DWORD* d) override { return *d = 0, S_OK; }
  HRESULT SetCallback(AudioCallbackProc, DWORD) override { return S_OK; }
  HRESULT SetBufferSize(DWORD) override { return S_OK; }
  HRESULT ReadFormatted(void*, DWORD*) override { return E_FAIL; }
  HRESULT ReadFormattedWait(void*, DWORD*) override { return E_FAIL; }
  HRESULT HasData() override { return 0; }
  HRESULT SetFormat(DWORD, DWORD, DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT GetVersion(DWORD* v) override { return *v = 0x02010000, S_OK; }
  HRESULT Register(IAudioFileNotifySink*) override { return S_OK; }
  HRESULT Set(const void*, DWORD) override { return S_OK; }
  HRESULT Add(const void*, DWORD) override { return E_NOTIMPL; }
  HRESULT Flush() override { return S_OK; }
  HRESULT RealTimeSet(WORD) override { return S_OK; }
  HRESULT RealTimeGet(WORD* v) override { return *v = 0, S_OK; }
};

template <class T>
class Factory final : public Unknown<IClassFactory> {
 public:
  bool Accepts(REFIID iid) override { return iid == IID_IClassFactory; }
  void Delete() override { delete this; }
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    // The new object starts with one reference, QueryInterface adds the caller's and Release drops
    // the first. When the interface is refused, as with FakeEnum while enum_exposed is off, that
    // same Release deletes the object.
    T* t = new T;
    HRESULT r = t->QueryInterface(iid, out);
    t->Release();
    return r;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// An enumerator class that only the failed-enumeration test registers. In text form it is
// {12345678-1111-2222-0102-030405060708}.
const CLSID kOtherEnum{0x12345678u, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// A scripted agent control: it records the calls and can fail one of them.
class FakeAgent : public AgentControl {
 public:
  // Belongs to the test, so the record is still there after the component has destroyed the
  // control.
  std::vector<std::string>* calls;
  std::string fail;
  AgentEvents* events = nullptr;
  FakeAgent(std::vector<std::string>* c, std::string f) : calls(c), fail(std::move(f)) {}
  bool Did(const std::string& what) {
    // Recorded before the outcome is decided, so a refused call is listed too.
    calls->push_back(what);
    // Fails on a matching start: "Character" refuses "Character Speaker1". An empty fail matches
    // at the start of every text, so the second condition is what lets all calls pass then.
    return what.rfind(fail, 0) != 0 || fail.empty();
  }
  bool Bind(AgentEvents* e) override { return events = e, Did("Bind"); }
  bool Load(const std::string& id, const std::string& file) override { return Did("Load " + id + " " + file); }
  bool Character(const std::string& id) override { return Did("Character " + id); }
  bool SetTTSModeID(const std::string&, const std::string& m) override { return Did("Mode " + m); }
  bool Show(const std::string&, int fast) override { return Did("Show " + std::to_string(fast)); }
  // The request number is fixed at 5, so the tests know which number their RequestStart and
  // RequestComplete must carry.
  bool Speak(const std::string&, const std::string& text, int* request) override {
    *request = 5;
    return Did("Speak " + text);
  }
  bool Stop(const std::string&, int request) override { return Did("Stop " + std::to_string(request)); }
  // 120 differs from the component's default of 100, so the two sources of the pitch can be told
  // apart.
  bool Pitch(const std::string&, int* p) override { return *p = 120, Did("Pitch"); }
  bool Unload(const std::string& id) override { return Did("Unload " + id); }
};

// One process-wide set of factories; each test starts from a fresh script.
// Enters a factory in the table, which keeps the only reference.
void enter(const CLSID& clsid, IClassFactory* f, DWORD* cookie) {
  // Must come before the Release: the table takes its own reference here, and in the other order
  // the factory would be deleted before it was registered. Revoking the cookie later drops that
  // last reference.
  CoRegisterClassObject(clsid, f, CLSCTX_ALL, REGCLS_MULTIPLEUSE, cookie);
  f->Release();
}

// The members are public because the error cases are lambdas that reach log, dir_ and c2_ through
// a SpeakerTest pointer.
class SpeakerTest : public ::testing::Test {
 public:
  void SetUp() override {
    S = Script{};
    // The three ids share the primary language French and differ in the country: 0x040C is France,
    // 0x080C Belgium and 0x0C0C Canada.
    S.modes = {{"Sorelda French Varrik", 0x040C}, {"Sorelda French Lunessa", 0x080C}, {"Sorelda Quebec", 0x0C0C}};
    CoInitialize(nullptr);
    enter(CLSID_TTSEnumerator, new Factory<FakeEnum>, &c1_);
    enter(CLSID_AudioDxTrevane, new Factory<FakeAudio>, &c2_);
    dir_ = testsup::temp_dir();
    char cwd[4096];
    cwd_ = getcwd(cwd, sizeof cwd);
    // Default wave file names are looked up in the current folder, so each test works inside its
    // temporary one.
    EXPECT_EQ(chdir(dir_.c_str()), 0);
    // LC_ALL and LC_MESSAGES take precedence over LANG; with both removed, LANG alone sets the
    // locale. Russian matches none of the modes above.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "ru_RU.UTF-8", 1);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    // The factories leave the table before CoUninitialize ends the use of COM.
    CoRevokeClassObject(c1_);
    CoRevokeClassObject(c2_);
    CoUninitialize();
  }
  // Records every event of sp as one line.
  void Watch(TSpeaker& sp) {
    sp.OnStartTTsEnum = [this](TSpeaker*) { log.push_back("StartEnum"); };
    sp.OnLocutorFound = [this](TSpeaker*, const std::string& n, int c) {
      log.push_back("Found " + n + " " + std::to_string(c));
    };
    sp.OnEndTTsEnum = [this](TSpeaker*, bool e) { log.push_back(std::string("EndEnum ") + (e ? "1" : "0")); };
    sp.OnLocutorChange = [this](TSpeaker*, int o, int n) {
      log.push_back("Change " + std::to_string(o) + " " + std::to_string(n));
    };
    // Cuts the four-digit code out of the text: "Error 1001 : ..." has it from position 6.
    sp.OnError = [this](TSpeaker*, const std::string& t) { log.push_back("Error " + t.substr(6, 4)); };
    sp.OnLoad = [this](TSpeaker*, bool ok) { log.push_back(std::string("Load ") + (ok ? "1" : "0")); };
    sp.OnVclSpeakStart = [this](TSpeaker*, int64_t t) { log.push_back("SpeakStart " + std::to_string(t)); };
    sp.OnVCLSpeakEnd = [this](TSpeaker*, int64_t t, DWORD f) {
      log.push_back("SpeakEnd " + std::to_string(t) + " " + std::to_string(f));
    };
    sp.OnVCLBookMark = [this](TSpeaker*, int64_t, DWORD m) { log.push_back("BookMark " + std::to_string(m)); };
    sp.OnVCLAudioStart = [this](TSpeaker*, int64_t) { log.push_back("AudioStart"); };
    sp.OnVCLAudioEnd = [this](TSpeaker*, int64_t) { log.push_back("AudioEnd"); };
    // Carries the same end of speech with its time split into two halves; the Ax prefix keeps it
    // apart from SpeakEnd in the log.
    sp.OnSpeakEnd = [this](TSpeaker*, int32_t hi, DWORD lo, DWORD) {
      log.push_back("AxSpeakEnd " + std::to_string(hi) + " " + std::to_string(lo));
    };
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : log) all += l + "; ";
    return all;
  }
  // A component with the modes listed and the first one loaded.
  void LoadFirst(TSpeaker& sp) {
    sp.Enumerate();
    sp.SetEnumAllItemIndex(0);
    // A failed ASSERT returns from this helper only; the calling test still runs on.
    ASSERT_TRUE(sp.ModeLoaded()) << Log();
  }
  void PumpUntil(const std::function<bool()>& done) {
    // GetMessage blocks until a message comes, so the 10 ms timer makes sure done() is looked at
    // again even when nothing else arrives.
    uintptr_t timer = SetTimer(0, 0, 10, nullptr);
    // The bound ends a wait that would otherwise hang: with timer messages alone, 1000 rounds take
    // about ten seconds.
    for (int i = 0; i < 1000 && !done(); i++) {
      MSG msg;
      // GetMessage gives 0 for WM_QUIT and -1 for an error; neither leaves a message to dispatch.
      if (GetMessage(&msg, 0, 0, 0) > 0) DispatchMessage(&msg);
    }
    KillTimer(0, timer);
  }

  std::vector<std::string> log;
  DWORD c1_ = 0, c2_ = 0;
  std::string dir_, cwd_;
};

TEST_F(SpeakerTest, StartsWithItsDefaults) {
  TSpeaker sp;
  EXPECT_EQ(sp.EnumAllItemIndex(), -1);
  EXPECT_FALSE(sp.AutoLoad());
  EXPECT_TRUE(sp.NoModes());
  EXPECT_EQ(sp.Pitch(), 100);
  EXPECT_EQ(sp.Speed(), 100u);
  EXPECT_EQ(sp.Volume(), 65535u);
  EXPECT_EQ(sp.Realtime(), 255u);
  EXPECT_EQ(sp.Destination(), AD_DIRECTX);
  EXPECT_EQ(sp.AgentIndex(), -1);
  EXPECT_FALSE(sp.AgentReady());
  EXPECT_FALSE(sp.Speaking());
  EXPECT_EQ(sp.FileName(), "");
  EXPECT_EQ(sp.ModeName(), "");
  EXPECT_EQ(sp.LanguageID(), 0u);
}

TEST_F(SpeakerTest, EnumeratesAtOnceAndInTheBackground) {
  for (bool background : {false, true}) {
    log.clear();
    TSpeaker sp;
    Watch(sp);
    sp.Enumerate(background);
    if (background) {
      // Must hold right after the start, before this thread has dispatched a single message; the
      // flag is then expected to clear while PumpUntil runs.
      EXPECT_TRUE(sp.Enumerating());
      PumpUntil([&] { return !sp.Enumerating(); });
    }
    EXPECT_FALSE(sp.Enumerating());
    EXPECT_EQ(sp.ModeCount(), 3u);
    EXPECT_FALSE(sp.NoModes());
    EXPECT_TRUE(sp.Enabled);
    EXPECT_EQ(sp.Items, sp.NameList());
    EXPECT_EQ(sp.Items.at(2), "Sorelda Quebec");
    std::vector<std::string> want = {"StartEnum"};
    if (background)
      for (int i = 0; i < 3; i++) want.push_back("Found " + S.modes[i].first + " " + std::to_string(i + 1));
    // The Found lines are expected in the background run only, with a count that starts at 1. The
    // closing line is the same for both.
    want.push_back("EndEnum 1");
    EXPECT_EQ(log, want) << background;
    EXPECT_EQ(sp.ModeNameAt(1), "Sorelda French Lunessa");
  }
}

TEST_F(SpeakerTest, DestroyedDuringABackgroundEnumerationWaitsForItsThread) {
  for (int i = 0; i < 3; i++) {
    // Destroyed at the end of each pass without any message being pumped, so the destructor meets
    // an enumeration that may still be running. A crash or a hang is what would fail this test.
    TSpeaker sp;
    sp.Enumerate(true);
  }
  SUCCEED();
}

TEST_F(SpeakerTest, FailedEnumerationsReportAndCanBeRepeated) {
  struct Case {
    const char* id;
    bool exposed;
    const char* error;
  } cases[] = {
      {"12345678-1111-2222-0102-030405060708", false,
       "Error 0001 : TTSEnum creation failed : {12345678-1111-2222-0102-030405060708} doesn't expose a ITTsEnum"},
      {"", false, "Error 0003 : TTSEnum creation failed : SAPI is not installed"},
      {"{not a class id}", true, "Error 0002 : Couldn't obtain a ITTSEnum on this system"},
  };
  DWORD c3;
  enter(kOtherEnum, new Factory<FakeEnum>, &c3);
  for (const Case& c : cases) {
    log.clear();
    // When off, FakeEnum is still created but refuses the enumerator interface.
    S.enum_exposed = c.exposed;
    TSpeaker sp;
    Watch(sp);
    sp.SetEnumeratorID(c.id);
    sp.Enumerate();
    EXPECT_EQ(sp.LastError(), c.error);
    EXPECT_TRUE(sp.NoModes());
    EXPECT_FALSE(sp.Enumerating()) << c.id;
    EXPECT_TRUE(Logged("EndEnum 0")) << Log();
    // Another enumeration runs: the braces were added once.
    S.enum_exposed = true;
    sp.Enumerate();
    // The malformed id, the only one that starts with a brace, finds nothing on the second run
    // either; the other two now list all three modes.
    EXPECT_EQ(sp.ModeCount(), c.id[0] == '{' ? 0u : 3u) << c.id;
    if (c.id[0] == '1') {
      // Set without braces and read back after two enumerations with exactly one pair.
      EXPECT_EQ(sp.EnumeratorID(), "{12345678-1111-2222-0102-030405060708}");
    }
  }
  CoRevokeClassObject(c3);
}

TEST_F(SpeakerTest, FilterKeepsRestrictedAndDropsExcludedNames) {
  TSpeaker sp;
  sp.Enumerate();
  // The blanks belong to the pattern: " French " is found in the first two names and not in
  // "Sorelda Quebec". The exclusion of "Lunessa" then leaves one.
  sp.SetEnumRestrictList({" French "});
  sp.SetEnumExcludeList({"Lunessa"});
  sp.SetEnumFiltered(true);
  EXPECT_EQ(sp.Items, std::vector<std::string>{"Sorelda French Varrik"});
  EXPECT_EQ(sp.Text, "Sorelda French Varrik");
  // The filter holds for the next enumeration; off, every name comes back.
  sp.Enumerate();
  EXPECT_EQ(sp.Items.size(), 1u);
  sp.SetEnumFiltered(false);
  EXPECT_EQ(sp.Items.size(), 3u);
  // "Sorelda" is a word of every name; " Sorelda" matches at the start.
  sp.SetEnumRestrictList({"Sorelda"});
  // Names are matched as if a blank stood before them, so this drops "Sorelda Quebec" although the
  // name itself starts with the word. Three names less one leaves two.
  sp.SetEnumExcludeList({" Sorelda Q"});
  sp.SetEnumFiltered(true);
  EXPECT_EQ(sp.Items.size(), 2u);
}

TEST_F(SpeakerTest, SelectsByIndexAndByName) {
  TSpeaker sp;
  Watch(sp);
  sp.Enumerate();
  log.clear();
  sp.SetEnumAllItemIndex(1);
  // The load is reported before the change of index.
  EXPECT_EQ(log, (std::vector<std::string>{"Load 1", "Change -1 1"}));
  EXPECT_EQ(sp.Text, "Sorelda French Lunessa");
  EXPECT_EQ(sp.LanguageName(), "French (Belgian)");
  EXPECT_EQ(sp.Speaker(), "Speaker 1");
  EXPECT_EQ(sp.MfgName(), "Sorelda");
  EXPECT_EQ(sp.Gender(), 2);
  log.clear();
  sp.SetEnumAllItemIndex(1);  // the current index: nothing
  sp.SetEnumAllItemIndex(7);  // beyond the list: nothing
  EXPECT_TRUE(log.empty()) << Log();

  // Blanks around the name and its case don't matter. The error below shows the form used for the
  // search, trimmed and in capitals.
  EXPECT_TRUE(sp.SelectByName("  sorelda QUEBEC "));
  EXPECT_EQ(sp.EnumAllItemIndex(), 2);
  EXPECT_FALSE(sp.SelectByName(" sorelda nowhere"));
  EXPECT_EQ(sp.LastError(), "Error 1006 : \"SORELDA NOWHERE\" is not installed. Could not select");

  sp.SetEnumAllItemIndex(-1);
  EXPECT_FALSE(sp.ModeLoaded());
  EXPECT_EQ(sp.EnumAllItemIndex(), -1);
  // A load that fails leaves no mode selected, and says so.
  S.select = E_FAIL;
  log.clear();
  sp.SetEnumAllItemIndex(0);
  EXPECT_EQ(sp.EnumAllItemIndex(), -1);
  // The index was already -1 after the unload above and the failed load leaves it there, yet the
  // change is still reported.
  EXPECT_EQ(log, (std::vector<std::string>{"Error 1001", "Load 0", "Change -1 -1"}));
}

TEST_F(SpeakerTest, SelectsByTheUsersLocale) {
  struct Case {
    std::vector<std::pair<std::string, LANGID>> modes;
    const char* lang;
    int chosen;
  } cases[] = {
      {{{"A", 0x040C}, {"B", 0x080C}, {"C", 0x0C0C}}, "fr_CA.UTF-8", 2},
      {{{"C", 0x0C0C}, {"A", 0x040C}, {"B", 0x080C}}, "fr_CA.UTF-8", 0},  // exact at once
      {{{"A", 0x040C}, {"B", 0x080C}}, "fr_CA", 1},                      // the later same language
      {{{"A", 0x040C}, {"B", 0x080C}}, "de_DE.UTF-8", -1},
      {{{"A", 0x0000}}, "C", -1},  // no language set up
  };
  for (const Case& c : cases) {
    S.modes = c.modes;
    setenv("LANG", c.lang, 1);
    TSpeaker sp;
    sp.Enumerate();
    // fr_CA stands for 0x0C0C. That id wins wherever it stands in the list; without it, the last
    // mode with the same primary language is taken, so 0x040C followed by 0x080C gives index 1.
    // With no match the result is false and the index stays -1.
    EXPECT_EQ(sp.SelectByLocale(), c.chosen >= 0) << c.lang;
    EXPECT_EQ(sp.EnumAllItemIndex(), c.chosen) << c.lang;
    if (c.chosen < 0) {
      EXPECT_EQ(sp.LastError(),
                "Error 1027 : Could not select a language that match the user's locale language set on your "
                "system");
    }
  }
  // LANG is still "C" from the last row, so only LC_ALL can give the Canadian match below.
  setenv("LC_ALL", "fr_CA.UTF-8", 1);  // LC_ALL comes first
  S.modes = {{"A", 0x040C}, {"C", 0x0C0C}};
  TSpeaker sp;
  sp.Enumerate();
  EXPECT_TRUE(sp.SelectByLocale());
  EXPECT_EQ(sp.EnumAllItemIndex(), 1);
  unsetenv("LC_ALL");
}

TEST_F(SpeakerTest, AutoLoadEnumeratesAndSelectsTheLocaleLanguage) {
  // Set before the component exists, so its automatic selection works with the Canadian locale and
  // not the Russian one of SetUp.
  setenv("LANG", "fr_CA.UTF-8", 1);
  TSpeaker sp;
  Watch(sp);
  sp.SetAutoLoad(true);  // enumerates at once
  EXPECT_EQ(sp.ModeCount(), 3u);
  log.clear();
  // No index has been chosen, so the load falls back on the locale: fr_CA picks 0x0C0C at index 2,
  // and the picked item follows.
  sp.Load();
  EXPECT_TRUE(sp.ModeLoaded());
  EXPECT_EQ(sp.EnumAllItemIndex(), 2);
  EXPECT_EQ(sp.ItemIndex, 2);
  // The picked item is selected by name.
  sp.SetItemIndex(0);
  sp.Change();
  EXPECT_EQ(sp.EnumAllItemIndex(), 0);
}

TEST_F(SpeakerTest, LoadFiresOnLoadOnceAndNoneWhileSpeaking) {
  TSpeaker sp;
  Watch(sp);
  LoadFirst(sp);
  log.clear();
  sp.Load();
  sp.Load();
  EXPECT_EQ(log, (std::vector<std::string>{"Load 1", "Load 1"}));
  // The fake sends no notice of its own, so the component goes on speaking and the next Load is
  // refused: one error and no Load event.
  ASSERT_TRUE(sp.Speak("text"));
  log.clear();
  sp.Load();
  EXPECT_EQ(log, (std::vector<std::string>{"Error 1009"}));
}

TEST_F(SpeakerTest, SpeaksTheTextWithItsStringEndAndTurnsNoticesIntoEvents) {
  TSpeaker sp;
  Watch(sp);
  LoadFirst(sp);
  EXPECT_EQ(S.volume_set, 65535u);  // the cached volume reaches the engine
  log.clear();
  ASSERT_TRUE(sp.Speak(""));
  ASSERT_EQ(S.texts.size(), 1u);
  EXPECT_EQ(S.texts[0], std::string(1, '\0'));
  ASSERT_TRUE(sp.Speak("ab\\Mrk=5\\cd"));
  // The bookmark tag goes to the engine unchanged, followed by the string end.
  EXPECT_EQ(S.texts[1], std::string("ab\\Mrk=5\\cd") + '\0');
  EXPECT_TRUE(sp.Speaking());
  // The fake has sent no notice yet, so both events come from Speak itself. The second text was
  // taken while the first was still unfinished.
  EXPECT_EQ(log, (std::vector<std::string>{"SpeakStart 0", "SpeakStart 0"}));

  log.clear();
  // High half 3, low half 9: 3 * 4294967296 + 9 = 12884901897. SpeakEnd carries the whole number,
  // AxSpeakEnd the two halves.
  QWORD stamp = (QWORD{3} << 32) | 9;
  // From here the test plays the engine and calls the component's sinks directly, in the order
  // start, bookmark, text done, stop.
  S.notify_sink->AudioStart(stamp);
  S.buf_sink->BookMark(stamp, 5);
  S.buf_sink->TextDataDone(stamp, 0);
  S.notify_sink->AudioStop(stamp);
  EXPECT_EQ(log, (std::vector<std::string>{"AudioStart", "BookMark 5", "SpeakEnd 12884901897 0",
                                           "AxSpeakEnd 3 9", "AudioEnd"}));
  EXPECT_FALSE(sp.Speaking());
  S.buf_sink->TextDataStarted(stamp);
  EXPECT_TRUE(sp.Speaking());
}

TEST_F(SpeakerTest, RefusedTextFiresSpeakEndAndLeavesSpeaking) {
  for (bool throws : {false, true}) {
    log.clear();
    TSpeaker sp;
    Watch(sp);
    LoadFirst(sp);
    S.text_data = E_FAIL;
    S.text_data_throws = throws;
    log.clear();
    EXPECT_FALSE(sp.Speak("x"));
    EXPECT_FALSE(sp.Speaking());
    // An exception from the engine gives 1023 where a failure result gives 1021. Either way
    // SpeakEnd follows although no SpeakStart was fired.
    EXPECT_EQ(log, (std::vector<std::string>{throws ? "Error 1023" : "Error 1021", "SpeakEnd 0 0"}));
    S.text_data = S_OK;
    S.text_data_throws = false;
    ASSERT_TRUE(sp.Speak("y"));
    // "y" is still being spoken, so the refusal of "z" must leave the speaking state on.
    S.text_data = E_FAIL;
    EXPECT_FALSE(sp.Speak("z"));
    EXPECT_TRUE(sp.Speaking());  // as it was before the refused call
  }
}

TEST_F(SpeakerTest, StopPumpsUntilTheEndOfAudio) {
  TSpeaker sp;
  LoadFirst(sp);
  ASSERT_TRUE(sp.Speak("text"));
  S.stop_on_reset = true;
  int pumped = 0;
  // Takes the place of the component's own wait for messages. A round that finds no message does
  // nothing, and Stop has to call again; the round that finds the posted one sends the end of
  // audio.
  sp.SetPumpHook([&](DWORD max_ms) {
    EXPECT_LE(max_ms, kStopWaitMs);
    pumped++;
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && msg.message == WM_FAKE_STOP) S.notify_sink->AudioStop(0);
  });
  sp.Stop();
  EXPECT_FALSE(sp.Speaking());
  EXPECT_GE(pumped, 1);
  EXPECT_EQ(S.resets, 1);
}

// An engine that never tells the end: Stop gives up after its bound.
TEST_F(SpeakerTest, StopGivesUpWaitingAfterItsBound) {
  TSpeaker sp;
  LoadFirst(sp);
  ASSERT_TRUE(sp.Speak("text"));
  DWORD waited = 0;
  // Sleeps for the whole time offered, so the sum of max_ms stays close to the time really spent.
  sp.SetPumpHook([&](DWORD max_ms) {
    Sleep(max_ms);
    waited += max_ms;
  });
  sp.Stop();
  EXPECT_FALSE(sp.Speaking());
  // The 20 ms leave room for time that passes outside Sleep and shortens the offers. The sum may
  // never go over the bound.
  EXPECT_GE(waited, kStopWaitMs - 20);
  EXPECT_LE(waited, kStopWaitMs);
}

TEST_F(SpeakerTest, AttributesAreCachedAndPassedToTheEngine) {
  TSpeaker sp;
  sp.SetPitch(90);  // before loading: cached only
  EXPECT_EQ(sp.Pitch(), 90);
  LoadFirst(sp);
  // 150 is the fake engine's own speed; the component's value before loading was 100.
  EXPECT_EQ(sp.Speed(), 150u);      // read from the engine
  EXPECT_EQ(sp.Realtime(), 5u);  // the low 16 bits of the engine's value
  sp.SetSpeed(145);
  EXPECT_EQ(sp.Speed(), 145u);
  sp.SetVolume(1000);
  EXPECT_EQ(S.volume_set, 1000u);
  EXPECT_EQ(sp.Volume(), 1000u);
  EXPECT_EQ(sp.LastError(), "");
}

TEST_F(SpeakerTest, FileNameGoesIntoTheCurrentFolderOrANumberedDefault) {
  TSpeaker sp;
  sp.SetFileName("out.wav");
  // A bare name gets the current folder in front, which SetUp made dir_.
  EXPECT_EQ(sp.FileName(), dir_ + "/out.wav");
  sp.SetFileName(dir_ + "/made/deeper/x.wav");
  // Both missing folder levels are created when the name is set, before any sound is written.
  EXPECT_EQ(access((dir_ + "/made/deeper").c_str(), F_OK), 0);
  // Takes number 000, so the default name has to move on to 001.
  testsup::write_file(dir_ + "/AUDST000.WAV", "");
  sp.SetFileName("");
  EXPECT_EQ(sp.FileName(), dir_ + "/AUDST001.WAV");
}

TEST_F(SpeakerTest, CallbackAudioReachesTheSampleOrBufferEvent) {
  TSpeaker sp;
  sp.SetDestination(AD_CALLBACK);
  int16_t samples[3] = {1, -2, 300};
  std::vector<int16_t> got;
  // Chooses the event: when true the sound arrives as 16-bit samples in OnVarbuffer, when false as
  // raw bytes in OnBuffer.
  sp.FireVariant = true;
  sp.OnVarbuffer = [&](TSpeaker*, std::span<const int16_t> v) { got.assign(v.begin(), v.end()); };
  // Five bytes hold two whole samples; the half of the third is dropped. The callback is static,
  // so the user value is what leads it back to sp.
  TSpeaker::BufferCallback(samples, 5, sp.CallbackUser());  // an odd byte is no sample
  EXPECT_EQ(got, (std::vector<int16_t>{1, -2}));
  sp.FireVariant = false;
  DWORD seen = 0;
  sp.OnBuffer = [&](TSpeaker*, const void* p, DWORD n, DWORD user) {
    // The handler gets the caller's own buffer and not a copy.
    EXPECT_EQ(p, samples);
    EXPECT_EQ(user, sp.CallbackUser());
    seen = n;
  };
  TSpeaker::BufferCallback(samples, 6, sp.CallbackUser());
  EXPECT_EQ(seen, 6u);
  // Without a handler the samples are dropped and Error 1004 is reported.
  sp.OnBuffer = nullptr;
  TSpeaker::BufferCallback(samples, 6, sp.CallbackUser());
  EXPECT_EQ(sp.LastError(), "Error 1004 : No buffer event sink. Samples trashed");
}

// Each error path with the events it fires besides OnError.
TEST_F(SpeakerTest, ErrorPathsReportTheirTexts) {
  struct Case {
    // Names the row in a failure message; the expected codes themselves are in events.
    const char* code;
    std::function<void(SpeakerTest*, TSpeaker&)> run;
    std::vector<std::string> events;  // after the enumeration
  };
  // Builds a run in which the enumeration succeeds and only the load of mode 0 meets the changed
  // script. set is captured by value because the returned function is called long after load_with
  // has ended.
  auto load_with = [](std::function<void()> set) {
    return [set](SpeakerTest* t, TSpeaker& sp) {
      sp.Enumerate();
      set();
      t->log.clear();
      sp.SetEnumAllItemIndex(0);
    };
  };
  std::vector<Case> cases = {
      {"0004", [](SpeakerTest*, TSpeaker& sp) { sp.Speak("x"); }, {"Error 0004"}},
      {"0006", [](SpeakerTest*, TSpeaker& sp) { sp.SetAgent("x"); }, {"Error 0006"}},
      {"1001", load_with([] { S.select = E_FAIL; }), {"Error 1001", "Load 0", "Change -1 -1"}},
      {"1002", load_with([] { S.select = E_POINTER; }), {"Error 1002", "Load 0", "Change -1 -1"}},
      {"1003", [](SpeakerTest*, TSpeaker& sp) { sp.SetEnumAllItemIndex(0); }, {"Error 1003"}},
      {"1007", [](SpeakerTest*, TSpeaker& sp) { sp.ModeNameAt(3); }, {"Error 1007"}},
      {"1010",
       [](SpeakerTest* t, TSpeaker& sp) {
         sp.Enumerate();
         // A number outside the known destinations; it is only reported when the load comes to use
         // it.
         sp.SetDestination(static_cast<TDest>(7));
         t->log.clear();
         sp.SetEnumAllItemIndex(0);
       },
       {"Error 1010", "Load 0", "Change -1 -1"}},
      {"1012",
       [](SpeakerTest* t, TSpeaker& sp) {
         setenv("LANG", "C", 1);
         // Enumerates at once, so the log is cleared after this line to leave only what Load
         // reports: 1027 from the search by locale, then 1012 from the load itself.
         sp.SetAutoLoad(true);
         t->log.clear();
         sp.Load();
       },
       {"Error 1027", "Error 1012", "Load 0"}},
      {"1013", [](SpeakerTest*, TSpeaker& sp) { sp.Load(); }, {"Error 1013", "Load 0"}},
      {"1014",
       [](SpeakerTest* t, TSpeaker& sp) {
         sp.Enumerate();
         // With the audio class gone from the table the load can't create its audio object.
         CoRevokeClassObject(t->c2_);
         t->log.clear();
         sp.SetEnumAllItemIndex(0);
         // Registered again under the same cookie variable, since later cases load modes and
         // TearDown revokes it.
         enter(CLSID_AudioDxTrevane, new Factory<FakeAudio>, &t->c2_);
       },
       {"Error 1014", "Load 0", "Change -1 -1"}},
      {"1016", load_with([] { S.reg = E_FAIL; }), {"Error 1016", "Load 1", "Change -1 0"}},
      {"1017", load_with([] { S.attributes = false; }), {"Error 1017", "Load 1", "Change -1 0"}},
      {"1019",
       [](SpeakerTest* t, TSpeaker& sp) {
         t->LoadFirst(sp);
         // Set after the load, so only the reset during Unload fails.
         S.audio_reset = E_FAIL;
         t->log.clear();
         sp.Unload();
       },
       {"Error 1019"}},
      {"1024", [](SpeakerTest*, TSpeaker& sp) { sp.SetDestination(AD_AGENT); }, {"Error 1024"}},
      {"1026",
       [](SpeakerTest* t, TSpeaker& sp) {
         // Takes every name from AUDST000 to AUDST999, so no default file name is left.
         for (int i = 0; i < 1000; i++) {
           char n[16];
           std::snprintf(n, sizeof n, "AUDST%03d.WAV", i);
           testsup::write_file(t->dir_ + "/" + n, "");
         }
         sp.SetDestination(AD_WAVEFILE);
       },
       {"Error 1026"}},
      {"1028",
       [](SpeakerTest* t, TSpeaker& sp) {
         testsup::write_file(t->dir_ + "/agents/Merle.acs", "");
         sp.RefreshAgentList();
         // The character exists, but the destination was never set to AD_AGENT.
         sp.SetAgentIndex(0);
       },
       {"Error 1028"}},
  };
  std::string texts;
  for (const Case& c : cases) {
    // The cases share one test, so what the previous one changed in the script is undone here and
    // not by SetUp.
    S = Script{};
    S.modes = {{"Sorelda French Varrik", 0x040C}};
    mkdir((dir_ + "/agents").c_str(), 0700);
    log.clear();
    {
      TSpeaker sp;
      sp.AgentFolder = dir_ + "/agents";
      sp.AgentPauseMs = 0;
      Watch(sp);
      c.run(this, sp);
      EXPECT_EQ(log, c.events) << c.code;
      // LastError keeps only the latest text, so a case with two errors adds the second: 1012 and
      // not 1027.
      texts += sp.LastError() + "\n";
    }
    // Runs after the inner block has destroyed sp. Without it the thousand wave files would still
    // block the default names in the next case.
    testsup::run_in(dir_, "/bin/sh", "-c 'rm -rf AUDST* agents'");
  }
  EXPECT_EQ(texts,
            "Error 0004 : Cannot speak if already speaking or no speakers are loaded.\n"
            "Error 0006 : No Microsoft Agent installed \n"
            "Error 1001 : The audio destination object has signaled an error during initialization, therefore "
            "cannot start\n"
            "Error 1002 : Erroneous Audio destination object\n"
            "Error 1003 : no speech engines availables\n"
            "Error 1007 : Given Index is out of bounds\n"
            "Error 1010 : Unknown audio destination.\n"
            "Error 1012 : Unable to Autoselect a speaker with a computer's locale language.\n"
            "Error 1013 : No speaker selected, and autoload feature is disabled.\n"
            "Error 1014 : Trevane's audio destination object is not registered. Please reinstall\n"
            "Error 1016 : Unable to instanciate event sink. Some events may not be triggered\n"
            "Error 1017 : Unable to instanciate attributes sink. Bookmarks and Wordpositions will be unavailable\n"
            "Error 1019 : Global unload failure. Memory leaks may occur.\n"
            "Error 1024 : No agent found on this system\n"
            "Error 1026 : Unable to set a default filename in the current directory\n"
            "Error 1028 : Can\xE2\x80\x99t load Agent if Output destination is not set to AD_AGENT\n");
}

class AgentTest : public SpeakerTest {
 public:
  void Prepare(TSpeaker& sp, const std::string& fail = "") {
    mkdir((dir_ + "/agents").c_str(), 0700);
    // Covers an upper-case extension, an accented name, a hidden file and a file of another type.
    // The list is expected to hold the first three without extension, with the accented name last.
    for (const char* n : {"Merle.acs", "Genie.ACS", "\xC3\x89lise.acs", ".Hidden.acs", "notes.txt"})
      testsup::write_file(dir_ + "/agents/" + n, "");
    sp.AgentFolder = dir_ + "/agents";
    sp.AgentPauseMs = 0;
    // The component owns the control; agent only points at it and is usable as long as the
    // component keeps it. fail is captured by value because the factory runs after Prepare has
    // returned.
    sp.AgentFactory = [this, fail] {
      auto a = std::make_unique<FakeAgent>(&calls, fail);
      agent = a.get();
      return a;
    };
    Watch(sp);
    sp.Enumerate();
    // The character speaks with the id of the selected mode, so a mode has to be chosen before the
    // agent is used.
    sp.SetEnumAllItemIndex(0);
  }
  std::vector<std::string> calls;
  FakeAgent* agent = nullptr;
};

TEST_F(AgentTest, CharacterSpeaksWithSpeedAndPitchTags) {
  TSpeaker sp;
  Prepare(sp);
  EXPECT_EQ(sp.AgentList(), (std::vector<std::string>{"Genie", "Merle", "\xC3\x89lise"}));
  // No character was picked, so the first of the list is prepared, in the order bind, load,
  // character, mode.
  sp.SetDestination(AD_AGENT);
  EXPECT_TRUE(sp.AgentReady());
  EXPECT_TRUE(sp.ModeLoaded());
  EXPECT_EQ(sp.Agent(), "Genie");
  EXPECT_EQ(calls, (std::vector<std::string>{"Bind", "Load Speaker1 Genie.ACS", "Character Speaker1",
                                             "Mode " + GuidText(sp.ModeAt(0).gModeID)}));
  sp.SetSpeed(145);
  calls.clear();
  log.clear();
  // On this path the result is false even though the text was taken; Speaking() is what tells that
  // it went through.
  EXPECT_FALSE(sp.Speak("text"));
  EXPECT_TRUE(sp.Speaking());
  // The speed and pitch go in front of the text as tags: 145 from SetSpeed and the component's own
  // 100, not the character's 120.
  EXPECT_EQ(calls, (std::vector<std::string>{"Show 100", "Speak \\SPD=145\\ \\PIT=100\\ text"}));
  agent->events->RequestStart(4);  // another request: nothing
  // 5 is the number the fake gave for this Speak, so this notice starts the events.
  agent->events->RequestStart(5);
  agent->events->BookMark(9);
  agent->events->RequestComplete(5);
  ASSERT_EQ(log.size(), 6u) << Log();
  EXPECT_EQ(log[0], "AudioStart");
  EXPECT_EQ(log[1], "SpeakStart 0");
  EXPECT_EQ(log[2], "BookMark 9");
  EXPECT_EQ(log[3], "AudioEnd");
  EXPECT_EQ(log[4].rfind("SpeakEnd ", 0), 0u);  // the elapsed milliseconds
  EXPECT_EQ(log[5].rfind("AxSpeakEnd 0 ", 0), 0u);
  EXPECT_FALSE(sp.Speaking());
  EXPECT_EQ(sp.Pitch(), 100);  // the character's pitch only while speaking
  EXPECT_EQ(sp.Realtime(), 255u);

  log.clear();
  sp.SetVolume(65535);
  EXPECT_TRUE(log.empty());
  // Any volume but 65535 is expected to give Error 1031 here, yet the value is kept and Volume()
  // returns it.
  sp.SetVolume(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"Error 1031"}));
  EXPECT_EQ(sp.Volume(), 1000u);

  // Leaving the agent path releases the character and loads the mode again.
  calls.clear();
  sp.SetDestination(AD_DIRECTX);
  EXPECT_EQ(calls, (std::vector<std::string>{"Unload Speaker1"}));
  EXPECT_FALSE(sp.AgentReady());
  EXPECT_TRUE(sp.ModeLoaded());
}

TEST_F(AgentTest, PicksCharactersByFoldedNameOrAtRandom) {
  TSpeaker sp;
  Prepare(sp);
  sp.SetDestination(AD_AGENT);
  struct Case {
    const char* wanted;
    const char* got;
  } cases[] = {{"merle", "Merle"}, {"eli", "\xC3\x89lise"}, {"gex", "Genie"}, {"", "Genie"}};  // none: the first is prepared
  for (const Case& c : cases) {
    // Case and accents are folded, so "eli" finds the accented name. "gex" fits no name as a whole
    // but gets Genie, which shares its first two letters.
    sp.SetAgent(c.wanted);
    EXPECT_EQ(sp.Agent(), c.got) << c.wanted;
  }
  // No letter matches: a random pick, the same for the same seed.
  std::vector<int> picks[2];
  for (auto& p : picks) {
    // The same seed before each round makes the two lists of eight picks comparable.
    sp.SeedAgentPick(42);
    for (int i = 0; i < 8; i++) {
      sp.SetAgent("zzz");
      p.push_back(sp.AgentIndex());
      EXPECT_GE(sp.AgentIndex(), 0);
    }
  }
  EXPECT_EQ(picks[0], picks[1]);
}

TEST_F(AgentTest, FailedCharacterLoadGivesTheAttachText) {
  TSpeaker sp;
  // Bind and Load succeed and Character is refused, so the character fails halfway through its
  // setup.
  Prepare(sp, "Character");
  sp.SetDestination(AD_AGENT);
  EXPECT_FALSE(sp.AgentReady());
  log.clear();
  sp.Load();
  EXPECT_EQ(log, (std::vector<std::string>{"Error 1000", "Load 0"}));
  // Speaking without a character index.
  agent = nullptr;
  // Replaces the factory with one that refuses nothing. The destination is still AD_AGENT, so
  // choosing an index now loads the character.
  Prepare(sp);
  sp.SetAgentIndex(1);
  EXPECT_TRUE(sp.AgentReady());
  // Beyond the three characters, so the index goes back to -1 and the Speak below has no character
  // to use.
  sp.SetAgentIndex(9);
  EXPECT_EQ(sp.AgentIndex(), -1);
  log.clear();
  sp.Speak("x");
  EXPECT_EQ(log, (std::vector<std::string>{"Error 0005"}));
}

}  // namespace
