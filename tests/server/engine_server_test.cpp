// The engine server as a process: the probe server (wininput, predoc and the
// textrec sink) started in a copy of its fixture folder, driven by this test
// as its client over the platform layer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#include <cstring>
#include <regex>
#include <string>
#include "platform/mapping.h"
#include "platform/objects.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"
#include "engine_replies.h"
#include "test_support.h"

using namespace plat;

namespace {

std::atomic<int> purged{0};  // WM_ENGINE_PURGED notices received

LRESULT client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENGINE_PING) return 1;
  if (m == WM_ENGINE_PURGED) ++purged;
  return DefWindowProc(h, m, wp, lp);
}

// A client window that takes the server's ping and answers it only when
// released: a client that does not pump its queue for a while.
std::mutex hung_m;
std::condition_variable hung_cv;
bool hung_pinged = false, hung_released = false;

LRESULT hung_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_ENGINE_PING) return DefWindowProc(h, m, wp, lp);
  std::unique_lock<std::mutex> lock(hung_m);
  hung_pinged = true;
  hung_cv.notify_all();
  hung_cv.wait(lock, [] { return hung_released; });
  return 1;
}

using Reply = EngineReply;

class EngineServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = textrec_folder();
    // One runtime folder for the whole program: this process listens in the first one it used.
    static bool folders = [] {
      setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
      setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
      return true;
    }();
    ASSERT_TRUE(folders);
    setenv("SORELDA_PING_MS", "1000", 1);
    unsetenv("TEXTREC_ITEM_MS");
    purged = 0;
    set_string("ZephalPath", "DataCommon", dir_.c_str());
    set_string("ZephalPath", "Error", (dir_ + "/errors.txt").c_str());
    static bool registered = [] {
      WNDCLASS wc{0, client_proc, "EngineServerTestClient"};
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    client_ = CreateWindowEx(0, "EngineServerTestClient", "", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
    mapping_ = CreateFileMapping(-1, PAGE_READWRITE, 65536);
    view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0));
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    if (info_.hProcess != 0) {
      if (server_ != 0) PostMessage(server_, WM_CLOSE, 0, 0);
      EXPECT_EQ(WaitForSingleObject(info_.hProcess, 10000), WAIT_OBJECT_0);
      DWORD code = 1;
      EXPECT_TRUE(GetExitCodeProcess(info_.hProcess, &code));
      EXPECT_EQ(code, 0u);
      CloseHandle(info_.hProcess);
    }
    DestroyWindow(client_);
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }

  static void set_string(const char* subkey, const char* name, const char* value) {
    set_engine_setting(subkey, name, value);
  }

  // Starts the probe server (its standard error into server.err when
  // asked) and waits (at most 10 s) for its window.
  void start_server(bool keep_errors = false) {
    const char* argv[] = {ENGINE_PROBE, nullptr};
    const char* shell[] = {"/bin/sh", "-c", "exec \"$0\" 2> server.err", ENGINE_PROBE, nullptr};
    ASSERT_TRUE(keep_errors ? CreateProcess("/bin/sh", shell, dir_.c_str(), &info_)
                            : CreateProcess(ENGINE_PROBE, argv, dir_.c_str(), &info_));
    for (int i = 0; i < 200 && server_ == 0; ++i) {
      server_ = FindProcessWindow(info_.dwProcessId, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
      if (server_ == 0) Sleep(50);
    }
    ASSERT_NE(server_, 0u);
  }

  Reply next_reply() { return next_engine_reply(10000); }

  LRESULT call(int code) { return call_on(server_, code); }
  static LRESULT call_on(HWND server, int code) {
    LRESULT r = -99;
    if (!SendMessageTimeout(server, WM_ENGINE_CALL, static_cast<WPARAM>(code), 0, SMTO_NORMAL, 10000, &r))
      return -99;
    return r;
  }

  void attach_and_init() {
    ASSERT_TRUE(PostMessage(server_, WM_ENGINE_ATTACH, mapping_, GetCurrentThreadId()));
    Reply r = next_reply();
    EXPECT_EQ(r.what, static_cast<WPARAM>(WM_ENGINE_ATTACH));
    EXPECT_EQ(r.result, 1);
    ASSERT_TRUE(PostMessage(server_, WM_ENGINE_CLIENT, 0, GetCurrentProcessId()));
    r = next_reply();
    EXPECT_EQ(r.what, static_cast<WPARAM>(WM_ENGINE_CLIENT));
    EXPECT_EQ(r.result, 1);
    auto* rec = reinterpret_cast<zephalParam*>(view_);
    uint32_t size = ENGINE_SETTINGS_V1;
    std::memcpy(view_ + 512, &size, 4);
    std::strcpy(reinterpret_cast<char*>(view_ + 516), "default");
    rec->offsets[0] = 512;
    rec->client_window = client_;
    EXPECT_EQ(call(CALL_INIT), 1);
    r = next_reply();
    EXPECT_EQ(r.what, 0u);
    ASSERT_EQ(r.result, REPLY_READY) << file("errors.txt");
  }

  LRESULT speak(const std::string& text) {
    auto* rec = reinterpret_cast<zephalParam*>(view_);
    std::strcpy(reinterpret_cast<char*>(view_ + 1024), text.c_str());
    rec->offsets[0] = 1024;
    rec->argument = 0;
    return call(CALL_SPEAK);
  }

  // Waits, pumping the queue, until pred holds (at most 10 s).
  template <class Pred>
  bool wait_for(Pred pred) {
    for (int i = 0; i < 200; ++i) {
      if (pred()) return true;
      MSG msg;
      while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      Sleep(50);
    }
    return pred();
  }

  std::string file(const char* name) {
    std::string path = dir_ + "/" + name;
    return access(path.c_str(), R_OK) == 0 ? testsup::read_file(path) : std::string();
  }
  std::string recorded() { return file("textrec.txt"); }
  bool has_line(const std::string& l) { return ("\n" + recorded()).find("\n" + l + "\n") != std::string::npos; }
  // The numbers of the words "wNNNN" that reached textrec, in order.
  std::vector<int> words() {
    std::vector<int> out;
    std::string r = recorded();
    for (size_t at = r.find('w'); at != std::string::npos; at = r.find('w', at + 1)) {
      bool digits = at + 5 <= r.size();
      for (size_t k = 1; digits && k < 5; ++k) digits = r[at + k] >= '0' && r[at + k] <= '9';
      if (digits) out.push_back(std::stoi(r.substr(at + 1, 4)));
    }
    return out;
  }
  static std::string numbered(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) {
      char w[16];
      std::snprintf(w, sizeof w, "w%04d ", i);
      t += w;
    }
    return t;
  }
  static std::vector<int> upto(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
  }
  // Starts the server with textrec taking item_ms per item and speaks kWords numbered words.
  void start_stream(const char* item_ms) {
    setenv("TEXTREC_ITEM_MS", item_ms, 1);
    start_server();
    attach_and_init();
    ASSERT_EQ(speak(numbered(kWords)), ENGINE_OK);
  }
  static constexpr int kWords = 3400;  // 20,400 characters: 40 chunks
  void stop_run() {
    EXPECT_EQ(call(CALL_STOP), 0);
    Reply r = next_reply();
    EXPECT_EQ(r.what, 1u);
    EXPECT_EQ(r.result, REPLY_ENDED);
  }

  std::string dir_;
  HWND client_ = 0, server_ = 0;
  HANDLE mapping_ = 0;
  uint8_t* view_ = nullptr;
  PROCESS_INFORMATION info_{};
};

TEST_F(EngineServer, InitSpeakStop) {
  start_server();
  attach_and_init();
  EXPECT_TRUE(wait_for([&] { return call(CALL_STATUS) == ENGINE_IDLE; }));
  EXPECT_EQ(speak("hello world."), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] {
    std::string r = recorded();
    return r.find("hello") != std::string::npos && r.find("world") != std::string::npos;
  })) << recorded();
  EXPECT_TRUE(wait_for([&] { return call(CALL_STATUS) == ENGINE_IDLE; }));
  // The running client keeps the server past several ping periods.
  wait_for([] { return false; });
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 0), WAIT_TIMEOUT);
  stop_run();
}

// 40 chunks of text at 50 ms an item: the pause and the resume reach the
// sink while the text goes on, and all of it arrives in order.
TEST_F(EngineServer, PauseAndResume) {
  const int n = kWords;
  ASSERT_NO_FATAL_FAILURE(start_stream("50"));
  ASSERT_TRUE(wait_for([&] { return !words().empty(); }));
  EXPECT_EQ(call(CALL_PAUSE), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return has_line("pause"); })) << recorded();
  EXPECT_EQ(call(CALL_RESUME), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return has_line("resume"); })) << recorded();
  EXPECT_TRUE(wait_for([&] { return words().size() >= static_cast<size_t>(n); }));
  EXPECT_EQ(words(), upto(n));
  stop_run();
}

TEST_F(EngineServer, PurgeDropsTheRestOfTheText) {
  const int n = kWords;
  ASSERT_NO_FATAL_FAILURE(start_stream("50"));
  ASSERT_TRUE(wait_for([&] { return !words().empty(); }));
  EXPECT_EQ(call(CALL_PURGE), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return has_line("clear") && purged > 0; })) << recorded();
  EXPECT_TRUE(wait_for([&] { return call(CALL_STATUS) == ENGINE_IDLE; }));
  size_t before = words().size();
  EXPECT_LT(before, static_cast<size_t>(n));
  EXPECT_EQ(speak("w9000 w9001 w9002."), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return words().size() >= before + 3; }));
  std::vector<int> got = words();
  EXPECT_EQ(std::vector<int>(got.begin() + static_cast<long>(before), got.end()), (std::vector<int>{9000, 9001, 9002}));
  stop_run();
}

// A text of four chunks, one of them cut before the full stop inside "3.26":
// the sink receives exactly the text, nothing added or lost at the cuts.
TEST_F(EngineServer, TextInChunksReachesTheSinkWhole) {
  std::string text;
  for (int i = 0; text.size() < 2000; ++i) {
    char sentence[64];
    std::snprintf(sentence, sizeof sentence, "Item %d costs 3.%02d and weighs 1%d.5 kg. ", i, i, i % 10);
    text += sentence;
  }
  start_server();
  attach_and_init();
  ASSERT_EQ(speak(text), ENGINE_OK);
  auto joined = [&] {
    std::string r = recorded(), out;
    for (char c : r)
      if (c != '\n') out += c;
    return out;
  };
  EXPECT_TRUE(wait_for([&] { return joined().size() >= text.size() && call(CALL_STATUS) == ENGINE_IDLE; }));
  EXPECT_EQ(joined(), text);
  stop_run();
}

// A text given right after the purge call, before the worker has served
// the purge, is not dropped by it: it follows what was heard before.
TEST_F(EngineServer, ATextGivenRightAfterAPurgeIsKept) {
  ASSERT_NO_FATAL_FAILURE(start_stream("50"));
  ASSERT_TRUE(wait_for([&] { return !words().empty(); }));
  EXPECT_EQ(call(CALL_PURGE), ENGINE_OK);
  EXPECT_EQ(speak("w9000 w9001 w9002."), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { std::vector<int> w = words(); return !w.empty() && w.back() == 9002; })) << recorded();
  std::vector<int> got = words();
  size_t at = 0;
  while (at < got.size() && got[at] != 9000) ++at;
  EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + static_cast<long>(at)), upto(static_cast<int>(at)));
  EXPECT_LT(at, static_cast<size_t>(kWords));
  EXPECT_EQ(std::vector<int>(got.begin() + static_cast<long>(at), got.end()), (std::vector<int>{9000, 9001, 9002}));
  EXPECT_TRUE(wait_for([&] { return purged > 0; }));
  EXPECT_EQ(purged, 1);
  stop_run();
}

TEST_F(EngineServer, ASecondClientIsRefused) {
  start_server();
  attach_and_init();
  auto rogue = testsup::run_captured(dir_, ENGINE_PEER, std::to_string(info_.dwProcessId) + " rogue");
  EXPECT_EQ(rogue.status, 0);
  EXPECT_EQ(rogue.out, "attach 1285 -1\nclient 0\ncall 0\n");
  // Its WM_CLOSE does not end the session: the first client heard nothing
  // of it and goes on.
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 500), WAIT_TIMEOUT);
  MSG msg;
  EXPECT_EQ(PeekMessage(&msg, 0, WM_ENGINE_REPLY, WM_ENGINE_REPLY, PM_NOREMOVE), 0);
  EXPECT_EQ(speak("hello again."), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return recorded().find("again") != std::string::npos; }));
  stop_run();
}

// The served client's WM_CLOSE ends the server even while the client's
// window leaves the ping unanswered (the client waits for the server's end
// without pumping its queue): its running process is what keeps the server.
TEST_F(EngineServer, AClientWindowThatLeavesThePingUnansweredDoesNotHoldTheClose) {
  hung_pinged = hung_released = false;
  static bool registered = [] {
    WNDCLASS wc{0, hung_proc, "EngineServerTestHungClient"};
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  std::atomic<HWND> hung{0};
  std::atomic<DWORD> pump_thread{0};
  std::thread pump([&] {
    HWND w = CreateWindowEx(0, "EngineServerTestHungClient", "", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
    pump_thread = GetCurrentThreadId();
    hung = w;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) DispatchMessage(&msg);
    DestroyWindow(w);
  });
  while (hung == 0) std::this_thread::yield();
  start_server();
  HWND own = client_;
  client_ = hung;
  attach_and_init();
  client_ = own;
  stop_run();
  {
    // A few ping periods: the server has asked the window by then.
    std::unique_lock<std::mutex> lock(hung_m);
    hung_cv.wait_for(lock, std::chrono::seconds(3), [] { return hung_pinged; });
  }
  PostMessage(server_, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 10000), WAIT_OBJECT_0);
  {
    std::lock_guard<std::mutex> lock(hung_m);
    hung_released = true;
    hung_cv.notify_all();
  }
  PostThreadMessage(pump_thread, WM_QUIT, 0, 0);
  pump.join();
}

// WM_QUIT posted by a process that is not the served client, to the window
// and to the server's thread, is refused as its WM_CLOSE is: a line each on
// standard error, and the session goes on.
TEST_F(EngineServer, AnotherProcesssQuitIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start_server(true));
  attach_and_init();
  auto rogue = testsup::run_captured(dir_, ENGINE_PEER, std::to_string(info_.dwProcessId) + " quit");
  EXPECT_EQ(rogue.out, "quit 1 1\n");
  const std::regex line("SORELDA_RUS: WM_QUIT from process [0-9]+ refused \\(serving process " +
                         std::to_string(GetCurrentProcessId()) + "\\)\n");
  auto refusals = [&] {
    std::string err = file("server.err");
    return std::distance(std::sregex_iterator(err.begin(), err.end(), line), std::sregex_iterator());
  };
  EXPECT_TRUE(wait_for([&] { return refusals() == 2; })) << file("server.err");
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(speak("hello again."), ENGINE_OK);
  EXPECT_TRUE(wait_for([&] { return recorded().find("again") != std::string::npos; }));
  stop_run();
}

TEST_F(EngineServer, MixedCallsDuringAStream) {
  const int n = kWords;
  ASSERT_NO_FATAL_FAILURE(start_stream("20"));
  // The set calls send 100 % again: the values stay.
  reinterpret_cast<zephalParam*>(view_)->argument = 100;
  std::atomic<int> bad{0}, timeouts{0};
  HWND server = server_;
  std::thread caller([&] {
    const int codes[] = {CALL_PAUSE, CALL_RESUME, CALL_SET_SPEED, CALL_SET_PITCH, CALL_SET_GAIN,
                         CALL_STATUS, CALL_GET_SPEED, CALL_GET_PITCH, CALL_GET_GAIN, CALL_WAKE};
    for (int i = 0; i < 2000; ++i) {
      int code = codes[i % 10];
      LRESULT r = call_on(server, code);
      if (r == -99) ++timeouts;
      bool ok;
      switch (code) {
        case CALL_STATUS: ok = r == ENGINE_IDLE || r == ENGINE_BUSY; break;
        case CALL_GET_SPEED: case CALL_GET_PITCH: case CALL_GET_GAIN: ok = r >= 0; break;
        case CALL_WAKE: ok = r == 1; break;
        default: ok = r == 0 || r == 1; break;
      }
      if (!ok) ++bad;
    }
  });
  wait_for([&] { return bad + timeouts > 0; });
  caller.join();
  EXPECT_EQ(timeouts, 0);
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(wait_for([&] { return call(CALL_RESUME) == ENGINE_OK; }));
  EXPECT_TRUE(wait_for([&] { return words().size() >= static_cast<size_t>(n); }));
  EXPECT_EQ(words(), upto(n));
  stop_run();
}

TEST_F(EngineServer, AGoneClientEndsTheServerAtTheNextPing) {
  start_server();
  PROCESS_INFORMATION peer{};
  std::string pid = std::to_string(info_.dwProcessId);
  const char* argv[] = {ENGINE_PEER, pid.c_str(), "hold", nullptr};
  ASSERT_TRUE(CreateProcess(ENGINE_PEER, argv, dir_.c_str(), &peer));
  EXPECT_TRUE(wait_for([&] { return file("peer.txt") == "ready\n"; }));
  // A running client keeps the server past a few ping periods.
  Sleep(2500);
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 0), WAIT_TIMEOUT);
  kill(static_cast<pid_t>(peer.dwProcessId), SIGKILL);
  WaitForSingleObject(peer.hProcess, 10000);
  CloseHandle(peer.hProcess);
  EXPECT_EQ(WaitForSingleObject(info_.hProcess, 10000), WAIT_OBJECT_0);
  server_ = 0;
}

}  // namespace
