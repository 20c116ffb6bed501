// The engine server's calls in one process, with a recording kernel entry:
// the argument vectors built from the registry and the client's settings,
// the worker's replies and status, speak and asynchronous answers, the
// bounds of every field of the shared record, the sender checks and the
// CALL_INIT deferral.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "kernel/kernel_main.h"
#include "kernel/module.h"
#include "platform/mapping.h"
#include "platform/objects.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "server/engine_calls.h"
#include "server/engine_daemon.h"
#include "server/engine_protocol.h"
#include "server/handover.h"
#include "engine_replies.h"
#include "test_support.h"

using namespace plat;

SycModule* syc_module_table[] = {&syc_null_module};
int syc_module_count = 1;

namespace {

using Args = std::vector<std::string>;

std::vector<Args> recorded;       // argument vector of each initialisation
std::atomic<int> init_result{0};  // what the recorded init answers
std::atomic<int> init_gate{1};    // 0: the init waits until it is 1

int recording_entry(int argc, const char* const* argv, void*, int flags, int) {
  if (flags & SYC_MAIN_INIT) {
    recorded.emplace_back(argv, argv + argc);
    while (!init_gate) Sleep(5);
    return init_result;
  }
  // The run lasts until the client's stop reaches the hand-over.
  for (;;) {
    int locked = LockInput();
    int stop = win_input.synEngFlg;
    UnlockInput(locked);
    if (stop) return 0;
    WaitForSingleObject(win_input.event, 1000);
  }
}

using Reply = EngineReply;
Reply next_reply() { return next_engine_reply(5000); }

// True when a WM_ENGINE_REPLY is already queued for this thread.
bool reply_queued() {
  MSG msg;
  return PeekMessage(&msg, 0, WM_ENGINE_REPLY, WM_ENGINE_REPLY, PM_NOREMOVE) != 0;
}

void set_string(const char* subkey, const char* name, const char* value) { set_engine_setting(subkey, name, value); }
void set_dword(const char* subkey, const char* name, DWORD value) { set_engine_setting(subkey, name, value); }

constexpr size_t VIEW = 4096;

class EngineCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = testsup::temp_dir();
    setenv("SORELDA_REGISTRY", reg_.c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    set_string("ZephalPath", "DataCommon", "/srv/data");
    set_string("ZephalPath", "Error", "stderr");
    recorded.clear();
    init_result = 0;
    init_gate = 1;
    engine.entry = recording_entry;
    engine.worker_status = 0;
    engine.running = 0;
    std::memset(engine.voice, 0, sizeof engine.voice);
    ASSERT_EQ(InitWinInput(), 1);
    mapping_ = CreateFileMapping(-1, PAGE_READWRITE, VIEW);
    ASSERT_NE(mapping_, 0u);
    view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0));
    ASSERT_NE(view_, nullptr);
    daemon_state.client_thread = GetCurrentThreadId();
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes this thread's queue before replies are posted to it
  }
  void TearDown() override {
    if (EngineWorkerAlive()) {
      EXPECT_TRUE(EngineShutdown(5000));
    }
    while (reply_queued()) next_reply();
    DaemonReset();
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
    CloseWinInput();
    if (win_input.text != nullptr) win_input.text[0] = '\0';
    win_input.cursor = -1;
    win_input.synEngFlg = 0;
  }

  zephalParam* record() { return reinterpret_cast<zephalParam*>(view_); }
  int call(int code, int async = 0) { return zephalCall(code, view_, VIEW, async); }

  // CALL_INIT with a settings record of the given size and voice at offset 512.
  int init(const char* voice, uint32_t size = ENGINE_SETTINGS_V1, uint32_t flags = 0) {
    std::memset(view_ + 512, 0, ENGINE_SETTINGS_V2);
    std::memcpy(view_ + 512, &size, 4);
    std::strncpy(reinterpret_cast<char*>(view_ + 516), voice, ENGINE_SETTINGS_V2 - 5);
    record()->offsets[0] = voice != nullptr ? 512 : 0;
    record()->init_flags = flags;
    return call(CALL_INIT);
  }
  // Initialises, waits for the worker's answer and stops it; the argument vector.
  Args init_args(const char* voice, uint32_t flags = 0) {
    EXPECT_EQ(init(voice, ENGINE_SETTINGS_V1, flags), 1);
    Reply r = next_reply();
    EXPECT_EQ(r.what, 0u);
    EXPECT_EQ(r.result, REPLY_READY);
    EXPECT_TRUE(EngineShutdown(5000));
    r = next_reply();
    EXPECT_EQ(r.what, 1u);
    EXPECT_EQ(r.result, REPLY_ENDED);
    return recorded.empty() ? Args{} : recorded.back();
  }
  int speak(const char* text, int32_t length) {
    std::strcpy(reinterpret_cast<char*>(view_ + 1024), text);
    record()->offsets[0] = 1024;
    record()->argument = length;
    return call(CALL_SPEAK);
  }
  // Starts a worker whose init succeeded.
  void start() {
    ASSERT_EQ(init("default"), 1);
    Reply r = next_reply();
    ASSERT_EQ(r.result, REPLY_READY);
  }

  std::string reg_;
  HANDLE mapping_ = 0;
  uint8_t* view_ = nullptr;
};

Args standard(const std::string& data, const std::string& channels, const std::string& voices) {
  return {"DIVI32", "/c", data + "/" + channels, "/v", data + "/" + voices, "/e", "stderr", "/m", "/r", data,
          "/a", ""};
}

TEST_F(EngineCalls, DicoFreqSelectsTheChannelAndVoiceFiles) {
  struct Case {
    const char* text;  // null: the DWORD
    DWORD number;
    bool wide;
  };
  for (const Case& c : {Case{"8", 0, false}, Case{"0", 0, false}, Case{"22", 0, false}, Case{"16", 0, true},
                        Case{nullptr, 16, true}, Case{nullptr, 8, false}, Case{"sixteen", 0, false}}) {
    SCOPED_TRACE(c.text ? c.text : std::to_string(c.number));
    if (c.text)
      set_string("SpeechParam", "DicoFreq", c.text);
    else
      set_dword("SpeechParam", "DicoFreq", c.number);
    EXPECT_EQ(init_args("default"),
              standard("/srv/data", c.wide ? "canaux16.dsc" : "canaux.dsc", c.wide ? "voix16.dsc" : "voix.dsc"));
  }
}

TEST_F(EngineCalls, VoiceNamesTakenOrLeftToTheRegistryDefault) {
  set_string("Zephal", "DefVoice", "anna");
  set_string("anna", "Data", "/voices/anna");
  std::string name48(48, 'v'), name49(49, 'v');
  set_string(name48.c_str(), "Data", "/voices/long");
  struct Case {
    std::string voice;
    std::string data;
  };
  for (const Case& c : {Case{"default", "/voices/anna"}, Case{"DEFAULT", "/voices/anna"}, Case{"", "/voices/anna"},
                        Case{name48, "/voices/long"}, Case{name49, "/voices/long"},
                        Case{"a\\..\\anna", "/voices/anna"}, Case{"bad\x01name", "/voices/anna"},
                        Case{"boris", "null"}}) {
    SCOPED_TRACE(c.voice);
    EXPECT_EQ(init_args(c.voice.c_str()), standard(c.data, "canaux.dsc", "voix.dsc"));
  }
  // A name too long for the voice leaves it as it was: the registry default
  // while no voice was taken yet.
  std::memset(engine.voice, 0, sizeof engine.voice);
  EXPECT_EQ(init_args(name49.c_str()), standard("/voices/anna", "canaux.dsc", "voix.dsc"));
  set_string("boris", "Data", "/voices/boris");
  EXPECT_EQ(init_args("boris"), standard("/voices/boris", "canaux.dsc", "voix.dsc"));
  EXPECT_EQ(init_args((name49 + "xyz").c_str()), standard("/voices/boris", "canaux.dsc", "voix.dsc"));
}

TEST_F(EngineCalls, NoVoiceSectionUsesTheCommonFolder) {
  EXPECT_EQ(init_args("default"), standard("/srv/data", "canaux.dsc", "voix.dsc"));
  // A settings record of another size is version 0: the name is not read.
  EXPECT_EQ(init("anna", 100), 1);
  EXPECT_EQ(next_reply().result, REPLY_READY);
  EXPECT_EQ(recorded.back(), standard("/srv/data", "canaux.dsc", "voix.dsc"));
}

TEST_F(EngineCalls, ExtraCommandLineReplacesTheArguments) {
  set_string("Zephal", "CustomCmdLine", "/c x /d base");
  EXPECT_EQ(init_args("default", 0x0F), (Args{"DIVI32", "/c", "x", "/d", "base", "/m", "/mmdo", "12"}));
  set_string("Zephal", "CustomCmdLine", "/c \"my channels.dsc\" /M /D");
  EXPECT_EQ(init_args("default", 4), (Args{"DIVI32", "/c", "my channels.dsc", "/M", "/D", "/mmdo", "4"}));
  set_string("Zephal", "CustomCmdLine", "/c x");
  EXPECT_EQ(init_args("default"), (Args{"DIVI32", "/c", "x"}));
}

TEST_F(EngineCalls, ArgumentsThatDoNotFitFailTheInit) {
  std::string words16;
  for (int i = 0; i < 16; ++i) words16 += "w" + std::to_string(i) + " ";
  std::string long_word(300, 'x');
  for (const std::string& line : {words16 + "/d", "/c " + long_word}) {
    SCOPED_TRACE(line.substr(0, 40));
    set_string("Zephal", "CustomCmdLine", line.c_str());
    EXPECT_EQ(init("default"), 1);
    Reply r = next_reply();
    EXPECT_EQ(r.what, 0u);
    EXPECT_EQ(r.result, REPLY_INIT_FAILED);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(call(CALL_STATUS), ENGINE_NOT_RUNNING);
  }
  // 15 words and "/d" leave room for the three appended words.
  set_string("Zephal", "CustomCmdLine", (words16.substr(0, words16.rfind("w15")) + "/d").c_str());
  EXPECT_EQ(init_args("default").size(), 20u);
}

TEST_F(EngineCalls, StatusFollowsTheWorker) {
  init_gate = 0;
  EXPECT_EQ(init("default"), 1);
  EXPECT_EQ(call(CALL_STATUS), ENGINE_NOT_STARTED);
  EXPECT_EQ(speak("early", 0), ENGINE_ERR_NOT_RUNNING);
  init_gate = 1;
  EXPECT_EQ(next_reply().result, REPLY_READY);
  EXPECT_NE(call(CALL_STATUS), ENGINE_NOT_STARTED);
  // A second init while the worker lives answers 1 and the worker's status again.
  EXPECT_EQ(init("default"), 1);
  Reply again = next_reply();
  EXPECT_EQ(again.what, 0u);
  EXPECT_EQ(again.result, REPLY_READY);
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_EQ(call(CALL_STOP), 0);
  Reply end = next_reply();
  EXPECT_EQ(end.what, 1u);
  EXPECT_EQ(end.result, REPLY_ENDED);
}

TEST_F(EngineCalls, AFailedInitLeavesOnlyTheStoredValues) {
  init_result = 1;
  EXPECT_EQ(init("default"), 1);
  EXPECT_EQ(next_reply().result, REPLY_INIT_FAILED);
  WaitForSingleObject(engine.thread, 5000);
  EXPECT_EQ(call(CALL_STATUS), ENGINE_NOT_RUNNING);
  record()->argument = 80;
  for (int code : {CALL_STOP, CALL_PAUSE, CALL_RESUME, CALL_SET_GAIN}) {
    SCOPED_TRACE(code);
    int expected = code == CALL_STOP ? 0 : ENGINE_ERR_NOT_RUNNING;
    EXPECT_EQ(call(code), expected);
  }
  EXPECT_EQ(speak("text", 0), ENGINE_ERR_NOT_RUNNING);
  EXPECT_EQ(call(CALL_PURGE), -1);
  EXPECT_EQ(call(CALL_GET_SPEED), 100);
  EXPECT_EQ(call(CALL_GET_GAIN), 80);  // stored even though it could not be sent
}

TEST_F(EngineCalls, SpeakStoresTheGivenLength) {
  start();
  EXPECT_EQ(speak("hello world", 5), ENGINE_OK);
  EXPECT_STREQ(win_input.text, "hello");
  EXPECT_EQ(record()->result, ENGINE_OK);
  EXPECT_EQ(speak("more", 0), ENGINE_ERR_TEXT_PENDING);
  win_input.text[0] = '\0';  // wininput took it
  EXPECT_EQ(speak("more text", 0), ENGINE_OK);
  EXPECT_STREQ(win_input.text, "more text");
  win_input.text[0] = '\0';
  record()->offsets[0] = 0;
  EXPECT_EQ(call(CALL_SPEAK), ENGINE_ERR_TEXT_PENDING);
}

TEST_F(EngineCalls, SetCallsQueueCommandsUntilTheRingIsFull) {
  start();
  record()->argument = 150;
  EXPECT_EQ(call(CALL_SET_SPEED), ENGINE_OK);
  EXPECT_EQ(call(CALL_GET_SPEED), 150);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(call(CALL_PAUSE), ENGINE_OK);
  EXPECT_EQ(call(CALL_RESUME), ENGINE_FAILED);
  int32_t value = 0;
  EXPECT_EQ(WinPopCommand(&value), 'w');
  EXPECT_EQ(value, 150);
}

// A stop reaches the kernel first, as a purge, even past a full command
// ring; the client is told as of a purge only when a text was still spoken.
TEST_F(EngineCalls, AStopIsPolledAheadOfTheRingAsAPurge) {
  for (int handed : {1, 0}) {
    SCOPED_TRACE(handed);
    start();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(call(CALL_PAUSE), ENGINE_OK);
    win_input.handed = handed;
    EXPECT_EQ(call(CALL_STOP), 0);
    EXPECT_EQ(win_input.purge_notice, handed);
    int32_t value = 7;
    EXPECT_EQ(WinPopCommand(&value), '<');
    EXPECT_EQ(win_input.stopped.load(), 1);
    EXPECT_EQ(WinPopCommand(&value), '>');  // then the ring, in order
    Reply end = next_reply();
    EXPECT_EQ(end.what, 1u);
    EXPECT_EQ(end.result, REPLY_ENDED);
    WaitForSingleObject(engine.thread, 5000);
    while (WinPopCommand(nullptr) != 0) {
    }
    win_input.handed = 0;
    win_input.synEngFlg = 0;  // no GetText took it
  }
}

TEST_F(EngineCalls, AsynchronousCallsAreAnswered) {
  record()->result = 77;
  EXPECT_EQ(call(3, 1), 77);
  Reply r = next_reply();
  EXPECT_EQ(r.what, 3u);
  EXPECT_EQ(r.result, 77);
  EXPECT_EQ(call(CALL_GET_PITCH, 1), 100);
  r = next_reply();
  EXPECT_EQ(r.what, static_cast<WPARAM>(CALL_GET_PITCH));
  EXPECT_EQ(r.result, 100);
}

TEST_F(EngineCalls, FieldsOutsideTheViewAreRefused) {
  start();
  struct Case {
    const char* what;
    int code;
    uint32_t offset;
    int32_t length;      // speak length, or the settings size
    size_t fill_from;    // bytes from here to the view's end are made non-zero
  };
  const Case cases[] = {
      {"speak offset at the end", CALL_SPEAK, VIEW, 0, VIEW},
      {"speak offset far out", CALL_SPEAK, 0x7FFFFFF0u, 0, VIEW},
      {"speak length past the end", CALL_SPEAK, VIEW - 8, 9, VIEW},
      {"speak negative length", CALL_SPEAK, 1024, -1, VIEW},
      {"speak without a string end", CALL_SPEAK, VIEW - 100, 0, VIEW - 100},
      {"settings size cut", CALL_INIT, VIEW - 2, 0, VIEW},
      {"settings past the end", CALL_INIT, VIEW - 200, ENGINE_SETTINGS_V2, VIEW},
      {"voice name without an end", CALL_INIT, VIEW - ENGINE_SETTINGS_V1, ENGINE_SETTINGS_V1, VIEW - 256},
      {"settings offset out", CALL_INIT, VIEW + 4, 0, VIEW},
  };
  for (int async : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (async ? ", asynchronous" : ""));
      std::memset(view_ + 2048, 0, VIEW - 2048);
      if (c.fill_from < VIEW) std::memset(view_ + c.fill_from, 'a', VIEW - c.fill_from);
      if (c.code == CALL_INIT && c.offset + 4 <= VIEW) std::memcpy(view_ + c.offset, &c.length, 4);
      record()->offsets[0] = c.offset;
      record()->argument = c.code == CALL_SPEAK ? c.length : 0;
      record()->result = 55;
      EXPECT_EQ(call(c.code, async), ENGINE_FAILED);
      EXPECT_EQ(record()->result, ENGINE_FAILED);
      EXPECT_TRUE(win_input.text == nullptr || win_input.text[0] == '\0');
      // Every call is answered: an init by its failure, an asynchronous call by its reply.
      if (c.code == CALL_INIT || async) {
        Reply r = next_reply();
        EXPECT_EQ(r.what, static_cast<WPARAM>(c.code == CALL_INIT ? 0 : c.code));
        EXPECT_EQ(r.result, c.code == CALL_INIT ? static_cast<int>(REPLY_INIT_FAILED) : ENGINE_FAILED);
      }
      EXPECT_FALSE(reply_queued());
    }
  }
  EXPECT_EQ(recorded.size(), 1u);
  // No address is written into the shared record.
  for (uint32_t p : record()->pointers) EXPECT_EQ(p, 0u);
}

TEST_F(EngineCalls, SplitCommandLineWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // at most 4 are taken
  };
  // A word is quoted only when the run skipped before it begins with a
  // double quote; a quote inside the run or the word is kept or skipped.
  const Case cases[] = {
      {"  a\t\"b c\" \"d\"e f g", {"a", "b c", "d\"e", "f"}},
      {" \"a b\" c", {"a", "b\"", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"/d \"my base\" /e x", {"/d", "my base", "/e", "x"}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char copy[64];
    const char* words[4];
    int n = SplitCommandLine(c.text, copy, sizeof copy, words, 4);
    EXPECT_EQ(std::vector<std::string>(words, words + n), c.words);
  }
}

// A client that rewrites its record while calls run: the server checks and
// uses one copy of it, so no text is ever read beyond the view (here the
// bytes after the view are marked 'X'). Runs at most 1 s.
TEST_F(EngineCalls, ARecordChangedDuringTheCallIsReadOnce) {
  start();
  HANDLE big = CreateFileMapping(-1, PAGE_READWRITE, 2 * VIEW);
  ASSERT_NE(big, 0u);
  auto* v = static_cast<uint8_t*>(MapViewOfFile(big, FILE_MAP_ALL_ACCESS, 0, 0));
  ASSERT_NE(v, nullptr);
  std::memset(v + 1024, 'a', VIEW - 1024);
  std::memset(v + VIEW, 'X', VIEW);
  auto* rec = reinterpret_cast<zephalParam*>(v);
  rec->argument = static_cast<int32_t>(VIEW - 1024 - 16);
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    std::atomic_ref<uint32_t> offset(rec->offsets[0]);
    while (!done.load(std::memory_order_relaxed)) {
      offset.store(VIEW - 8, std::memory_order_relaxed);
      offset.store(1024, std::memory_order_relaxed);
    }
  });
  int beyond = 0, calls = 0;
  DWORD start_ms = GetTickCount();
  while (beyond == 0 && GetTickCount() - start_ms < 1000) {
    zephalCall(CALL_SPEAK, v, VIEW, 0);
    ++calls;
    if (win_input.text != nullptr && std::strchr(win_input.text, 'X') != nullptr) ++beyond;
    if (win_input.text != nullptr) win_input.text[0] = '\0';
  }
  done = true;
  flipper.join();
  EXPECT_EQ(beyond, 0) << "after " << calls << " calls";
  UnmapViewOfFile(v);
  CloseHandle(big);
}

// The dispatcher, with pretended sender processes.
class Dispatch : public EngineCalls {
 protected:
  static constexpr DWORD CLIENT = 0x7FFFFF01, OTHER = 0x7FFFFF02;
  LRESULT send(UINT m, WPARAM wp, LPARAM lp, DWORD sender) { return DaemonDispatch(m, wp, lp, sender); }
};

TEST_F(Dispatch, CallsBeforeTheMappingAreAnsweredZero) {
  daemon_state.client_thread = 0;
  EXPECT_EQ(send(WM_ENGINE_CALL, CALL_STATUS, 0, CLIENT), 0);
  EXPECT_EQ(send(WM_ENGINE_CALL, CALL_INIT, 0, CLIENT), 0);
}

TEST_F(Dispatch, AttachChecksTheViewAndTheSender) {
  daemon_state.client_thread = 0;
  HANDLE small = CreateFileMapping(-1, PAGE_READWRITE, 64);
  EXPECT_EQ(send(WM_ENGINE_ATTACH, small, GetCurrentThreadId(), CLIENT), 1);
  EXPECT_EQ(next_reply().result, -1);
  EXPECT_EQ(send(WM_ENGINE_ATTACH, 0, GetCurrentThreadId(), CLIENT), 1);
  EXPECT_EQ(next_reply().result, -1);
  EXPECT_EQ(send(WM_ENGINE_ATTACH, mapping_, GetCurrentThreadId(), CLIENT), 1);
  Reply r = next_reply();
  EXPECT_EQ(r.what, static_cast<WPARAM>(WM_ENGINE_ATTACH));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(daemon_state.view_size, VIEW);
  // Re-attach from the served thread maps again.
  EXPECT_EQ(send(WM_ENGINE_ATTACH, mapping_, GetCurrentThreadId(), CLIENT), 1);
  EXPECT_EQ(next_reply().result, 1);
  // Another process: refused, nothing changed, nothing posted to the served thread.
  void* view = daemon_state.view;
  EXPECT_EQ(send(WM_ENGINE_ATTACH, small, GetCurrentThreadId(), OTHER), 0);
  EXPECT_EQ(send(WM_ENGINE_CLIENT, 0, OTHER, OTHER), 0);
  EXPECT_EQ(send(WM_ENGINE_CLIENT, 0, OTHER, CLIENT), 0);  // lParam must be the sender
  record()->result = 9;
  EXPECT_EQ(send(WM_ENGINE_CALL_ASYNC, CALL_GET_SPEED, 0, OTHER), 0);
  EXPECT_EQ(send(WM_ENGINE_CALL, CALL_INIT | ENGINE_INIT_DEFER, 0, OTHER), 0);
  EXPECT_EQ(send(WM_ENGINE_REPLY, 0, 2, OTHER), 0);
  EXPECT_EQ(record()->result, 9);
  EXPECT_EQ(daemon_state.view, view);
  EXPECT_EQ(daemon_state.client_pid, 0u);
  EXPECT_FALSE(reply_queued());
  EXPECT_TRUE(recorded.empty());
  // The served process still gets its answers.
  EXPECT_EQ(send(WM_ENGINE_CALL_ASYNC, CALL_GET_SPEED, 0, CLIENT), 100);
  EXPECT_EQ(next_reply().result, 100);
  CloseHandle(small);
}

LRESULT server_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DaemonWndProc(h, m, wp, lp); }

TEST_F(Dispatch, InitIsDeferredOnceAndRunsFromTheRepost) {
  static bool registered = [] {
    WNDCLASS wc{0, server_proc, "EngineCallsServer"};
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  daemon_state.window = CreateWindowEx(0, "EngineCallsServer", "", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(send(WM_ENGINE_ATTACH, mapping_, GetCurrentThreadId(), CLIENT), 1);
  EXPECT_EQ(next_reply().result, 1);
  record()->offsets[0] = 0;
  // A client's own mark does not skip the deferral.
  EXPECT_EQ(send(WM_ENGINE_CALL, CALL_INIT | ENGINE_INIT_DEFER, 0, CLIENT), 1);
  EXPECT_TRUE(recorded.empty());
  // A call served in between does not disturb the re-posted init.
  EXPECT_EQ(send(WM_ENGINE_CALL, CALL_STATUS, 0, CLIENT), ENGINE_NOT_STARTED);
  Reply r = next_reply();  // dispatches the re-post, which starts the worker
  EXPECT_EQ(r.what, 0u);
  EXPECT_EQ(r.result, REPLY_READY);
  EXPECT_EQ(recorded.size(), 1u);
  MSG msg;
  EXPECT_EQ(PeekMessage(&msg, daemon_state.window, 0, 0, PM_NOREMOVE), 0);
  DestroyWindow(daemon_state.window);
  daemon_state.window = 0;
}

}  // namespace
