// The speech layer with the voice component and the reader's audio object
// over the probe server (its tone channel: 20 ms of tone per character at
// 16 kHz): the registered modes, selection, texts in order, Stop while
// speaking, and the end of the server with its voice.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/speech_engine.h"
#include "lectorin/audio_dx_trevane.h"
#include "lectorin/speaker.h"
#include "server/engine_protocol.h"
#include "test_support.h"

using namespace lectorin;
using namespace plat;

namespace {

const GUID kModeId{0x5C0E1D2Au, 0x4B3F, 0x4E21, {0x9A, 0x70, 0x6D, 0x1F, 0x0E, 0x2B, 0x3C, 0x41}};
const GUID kBrokenId{0x5C0E1D2Au, 0x4B3F, 0x4E21, {0x9A, 0x70, 0x6D, 0x1F, 0x0E, 0x2B, 0x3C, 0x42}};

SpeechMode mode(const char* name, const GUID& id, const std::string& server) {
  SpeechMode m{};
  std::snprintf(m.info.szModeName, sizeof m.info.szModeName, "%s", name);
  std::snprintf(m.info.szSpeaker, sizeof m.info.szSpeaker, "Drovik");
  m.info.gModeID = id;
  m.info.language.LanguageID = 0x0419;
  m.server = server;
  m.voice = "default";
  return m;
}

void set(const char* sub, const char* name, const std::string& text) {
  HKEY k;
  std::string key = std::string(ENGINE_REGISTRY_KEY) + "\\" + sub;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_WRITE, &k, nullptr), 0);
  RegSetValueEx(k, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  RegCloseKey(k);
}
void set(const char* sub, const char* name, DWORD value) {
  HKEY k;
  std::string key = std::string(ENGINE_REGISTRY_KEY) + "\\" + sub;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_WRITE, &k, nullptr), 0);
  RegSetValueEx(k, name, REG_DWORD, &value, 4);
  RegCloseKey(k);
}

template <class Done>
bool pump_until(Done done, DWORD ms) {
  uintptr_t timer = SetTimer(0, 0, 20, nullptr);
  DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < ms) {
    MSG msg;
    if (GetMessage(&msg, 0, 0, 0) <= 0) break;
    DispatchMessage(&msg);
  }
  KillTimer(0, timer);
  return done();
}

// The server this process started last (the shell that runs pgrep is a
// child too, and an earlier server may not be reaped yet); 0 when none.
pid_t newest_server() {
  const std::string pid = testsup::run_captured(".", "pgrep", "-n -P " + std::to_string(getpid()) + " SORELDA_RUS").out;
  return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
}

class SpeechEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    // The process listens in one runtime folder for its whole life.
    static const std::string runtime = testsup::temp_dir();
    setenv("SORELDA_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("SORELDA_AUDIO", "null", 1);
    set("ZephalPath", "DataCommon", testsup::fixture("server/data/tone"));
    set("ZephalPath", "Error", "null");
    set("SpeechParam", "DicoFreq", 16);
    set("Server Configuration", "BookmarkExt", 1);
    ASSERT_EQ(WriteSpeechMode(mode("Sorelda Russian Drovik", kModeId, ENGINE_PROBE)), 0);
    ASSERT_EQ(WriteSpeechMode(mode("Broken", kBrokenId, "/nonexistent/server")), 0);
    CoInitialize(nullptr);
    ASSERT_EQ(RegisterTrevaneFactory(&audio_), S_OK);
    ASSERT_EQ(RegisterSpeechEnumerator(&enum_), S_OK);
  }
  void TearDown() override {
    RevokeSpeechEnumerator(enum_);
    RevokeTrevaneFactory(audio_);
    CoUninitialize();
  }
  DWORD audio_ = 0, enum_ = 0;
};

TEST_F(SpeechEngine, ListsTheRegisteredModesAndReplacesOneByName) {
  ASSERT_EQ(WriteSpeechMode(mode("Broken", kBrokenId, "/elsewhere")), 0);
  auto modes = ReadSpeechModes();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_STREQ(modes[0].info.szModeName, "Sorelda Russian Drovik");
  EXPECT_EQ(modes[0].info.language.LanguageID, 0x0419);
  EXPECT_EQ(modes[0].info.gModeID, kModeId);
  EXPECT_EQ(modes[1].server, "/elsewhere");

  TSpeaker sp;
  sp.Enumerate();
  EXPECT_EQ(sp.NameList(), (std::vector<std::string>{"Sorelda Russian Drovik", "Broken"}));
  EXPECT_EQ(sp.LanguageName(), "");
  EXPECT_FALSE(sp.SelectByName("broken"));  // its server does not start
  EXPECT_EQ(sp.LastError(),
            "Error 1001 : The audio destination object has signaled an error during initialization, therefore "
            "cannot start");
}

TEST_F(SpeechEngine, TextsAreSpokenInOrderEachToItsEnd) {
  TSpeaker sp;
  sp.Enumerate();
  sp.SetDestination(AD_CALLBACK);
  ASSERT_TRUE(sp.SelectByName("Sorelda Russian Drovik")) << sp.LastError();
  EXPECT_EQ(sp.LanguageName(), "Russian");
  size_t bytes = 0;
  std::vector<std::string> events;
  sp.OnBuffer = [&](TSpeaker*, const void*, DWORD n, DWORD) { bytes += n; };
  sp.OnVCLBookMark = [&](TSpeaker*, int64_t, DWORD m) { events.push_back("mark " + std::to_string(m) + " at " + std::to_string(bytes)); };
  sp.OnVCLSpeakEnd = [&](TSpeaker*, int64_t, DWORD) { events.push_back("end at " + std::to_string(bytes)); };
  ASSERT_TRUE(sp.Speak("abcd"));
  ASSERT_TRUE(sp.Speak("e\\Mrk=9\\f"));  // waits for the first to be taken
  EXPECT_TRUE(pump_until([&] { return events.size() == 3 && !sp.Speaking(); }, 20000));
  // 320 samples of two bytes per character.
  EXPECT_EQ(events, (std::vector<std::string>{"end at 2560", "mark 9 at 3200", "end at 3840"}));
}

// A text whose whole utterance reaches the client while its call waits for
// the answer (the audio and the answer travel apart) is spoken once, and its
// events come after Speak has returned, in their order.
TEST_F(SpeechEngine, ATextWhoseAudioComesBeforeItsAnswerIsSpokenOnce) {
  const std::string folder = testsup::temp_dir();
  set("ZephalPath", "DataCommon", folder);
  ASSERT_EQ(WriteSpeechMode(mode("Early", kBrokenId, EARLY_AUDIO_SERVER)), 0);
  TSpeaker sp;
  sp.Enumerate();
  sp.SetDestination(AD_CALLBACK);
  ASSERT_TRUE(sp.SelectByName("Early")) << sp.LastError();
  size_t bytes = 0;
  std::vector<std::string> events;
  sp.OnBuffer = [&](TSpeaker*, const void*, DWORD n, DWORD) { bytes += n; };
  sp.OnVclSpeakStart = [&](TSpeaker*, int64_t) { events.push_back("start"); };
  sp.OnVCLAudioStart = [&](TSpeaker*, int64_t) { events.push_back("audio start"); };
  sp.OnVCLAudioEnd = [&](TSpeaker*, int64_t) { events.push_back("audio end"); };
  sp.OnVCLSpeakEnd = [&](TSpeaker*, int64_t, DWORD) { events.push_back("end at " + std::to_string(bytes)); };
  ASSERT_TRUE(sp.Speak("abcd"));
  ASSERT_TRUE(sp.Speak("ef"));
  EXPECT_TRUE(pump_until([&] { return events.size() >= 8 && !sp.Speaking(); }, 20000));
  EXPECT_EQ(events, (std::vector<std::string>{"start", "start", "audio start", "end at 2560", "audio end",
                                              "audio start", "end at 5120", "audio end"}));
  sp.Unload();
  const std::string calls = testsup::read_file(folder + "/calls.txt");
  int speaks = 0;
  for (size_t at = 0; (at = calls.find("\n" + std::to_string(CALL_SPEAK) + "\n", at)) != std::string::npos; ++at) ++speaks;
  EXPECT_EQ(speaks, 2) << "one CALL_SPEAK a text; the calls:\n" << calls;
}

TEST_F(SpeechEngine, StopEndsTheUtteranceAndUnloadEndsTheServer) {
  TSpeaker sp;
  sp.Enumerate();
  ASSERT_TRUE(sp.SelectByName("Sorelda Russian Drovik")) << sp.LastError();
  ASSERT_NE(FindWindow(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE), 0u);
  bool started = false;
  sp.OnVCLAudioStart = [&](TSpeaker*, int64_t) { started = true; };
  ASSERT_TRUE(sp.Speak(std::string(200, 'a')));  // 4 s of tone at the device's pace
  ASSERT_TRUE(pump_until([&] { return started; }, 10000));
  DWORD start = GetTickCount();
  sp.Stop();
  EXPECT_LT(GetTickCount() - start, kStopWaitMs);
  EXPECT_FALSE(sp.Speaking());
  // The engine is usable after the stop.
  bool ended = false;
  sp.OnVCLAudioEnd = [&](TSpeaker*, int64_t) { ended = true; };
  ASSERT_TRUE(sp.Speak("ab"));
  EXPECT_TRUE(pump_until([&] { return ended; }, 10000));
  sp.Unload();
  EXPECT_EQ(FindWindow(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE), 0u);
}

// A server killed under a loaded voice while nothing is spoken: the next
// text reaps the server, until then a zombie of this process, loads the
// voice again and is spoken by the new server, without an error.
TEST_F(SpeechEngine, AKilledServerIsReapedAndTheNextTextSpoken) {
  TSpeaker sp;
  sp.Enumerate();
  ASSERT_TRUE(sp.SelectByName("Sorelda Russian Drovik")) << sp.LastError();
  const pid_t server = newest_server();
  ASSERT_NE(server, 0);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  auto state = [server] {
    std::ifstream in("/proc/" + std::to_string(server) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '-';
  };
  // The leader turns zombie before its other threads are gone; the process
  // has ended only once it is the last one left.
  auto threads = [server] {
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc/" + std::to_string(server) + "/task", ec), end;
    return ec ? 0 : static_cast<int>(std::distance(it, end));
  };
  for (int i = 0; i < 100 && (state() != 'Z' || threads() > 1); ++i) Sleep(20);
  ASSERT_EQ(state(), 'Z');
  ASSERT_EQ(threads(), 1);
  size_t bytes = 0;
  bool ended = false;
  std::vector<DWORD> end_flags;
  sp.SetDestination(AD_CALLBACK);
  sp.OnBuffer = [&](TSpeaker*, const void*, DWORD n, DWORD) { bytes += n; };
  sp.OnVCLSpeakEnd = [&](TSpeaker*, int64_t, DWORD flags) { end_flags.push_back(flags); };
  sp.OnVCLAudioEnd = [&](TSpeaker*, int64_t) { ended = true; };
  ASSERT_TRUE(sp.Speak("ab")) << sp.LastError();
  EXPECT_EQ(state(), '-') << "reaped";
  EXPECT_TRUE(pump_until([&] { return ended && !end_flags.empty(); }, 10000));
  EXPECT_EQ(end_flags, std::vector<DWORD>{0});
  EXPECT_EQ(bytes, 2u * 640) << "the text, whole";
  EXPECT_EQ(sp.LastError(), "");
}

// A server killed in the middle of a text: the text ends at once with the
// engine's error, and the next read loads the voice again.
TEST_F(SpeechEngine, AServerKilledMidTextEndsItAndTheNextReadSpeaks) {
  TSpeaker sp;
  sp.Enumerate();
  ASSERT_TRUE(sp.SelectByName("Sorelda Russian Drovik")) << sp.LastError();
  bool started = false, ended = false;
  std::vector<DWORD> end_flags;
  sp.OnVCLAudioStart = [&](TSpeaker*, int64_t) { started = true; };
  sp.OnVCLAudioEnd = [&](TSpeaker*, int64_t) { ended = true; };
  sp.OnVCLSpeakEnd = [&](TSpeaker*, int64_t, DWORD flags) { end_flags.push_back(flags); };
  ASSERT_TRUE(sp.Speak(std::string(500, 'a')));  // 10 s of tone at the device's pace
  ASSERT_TRUE(pump_until([&] { return started; }, 10000));
  const pid_t server = newest_server();
  ASSERT_NE(server, 0);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  EXPECT_TRUE(pump_until([&] { return ended && !sp.Speaking(); }, 5000));
  EXPECT_EQ(end_flags, std::vector<DWORD>{TEXTDONE_ENGINE_ENDED});
  EXPECT_EQ(sp.LastError(), kEngineStopped);
  ended = false;
  end_flags.clear();
  ASSERT_TRUE(sp.Speak("ab")) << sp.LastError();
  EXPECT_TRUE(pump_until([&] { return ended; }, 10000));
  EXPECT_EQ(end_flags, std::vector<DWORD>{0});
}

}  // namespace
