// The engine server as a process: the probe server (wininput, predoc and the
// textrec sink) started in a copy of its fixture folder, driven by this test
// as its client over the platform layer.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/mapping.h"
#include "platform/objects.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"
#include "test_support.h"

using namespace plat;

namespace {

LRESULT client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENGINE_PING) return 1;
  return DefWindowProc(h, m, wp, lp);
}

struct Reply {
  WPARAM what;
  LPARAM result;
};

class EngineServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::temp_dir();
    for (const char* f : {"canaux.dsc", "voix.dsc", "rsrc.dsc"})
      testsup::write_file(dir_ + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/textrec/") + f)));
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    set_string("ZephalPath", "DataCommon", dir_.c_str());
    set_string("ZephalPath", "Error", (dir_ + "/errors.txt").c_str());
    static bool registered = [] {
      WNDCLASS wc{0, client_proc, "EngineServerTestClient"};
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    client_ = CreateWindowEx(0, "EngineServerTestClient", "", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
    mapping_ = CreateFileMapping(-1, PAGE_READWRITE, 4096);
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
    HKEY k;
    std::string key = std::string(ENGINE_REGISTRY_KEY) + "\\" + subkey;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k, name, REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1)), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  // Starts the probe server and waits (at most 10 s) for its window.
  void start_server() {
    const char* argv[] = {ENGINE_PROBE, nullptr};
    ASSERT_TRUE(CreateProcess(ENGINE_PROBE, argv, dir_.c_str(), &info_));
    for (int i = 0; i < 200 && server_ == 0; ++i) {
      server_ = FindProcessWindow(info_.dwProcessId, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
      if (server_ == 0) Sleep(50);
    }
    ASSERT_NE(server_, 0u);
  }

  // The next reply posted to this thread, waiting at most 10 s (what -1: none).
  Reply next_reply() {
    uintptr_t timer = SetTimer(0, 0, 10000, nullptr);
    MSG msg;
    Reply r{static_cast<WPARAM>(-1), 0};
    while (GetMessage(&msg, 0, 0, 0) > 0) {
      if (msg.hwnd == 0 && msg.message == WM_ENGINE_REPLY) {
        r = {msg.wParam, msg.lParam};
        break;
      }
      if (msg.hwnd == 0 && msg.message == WM_TIMER && msg.wParam == timer) break;
      DispatchMessage(&msg);
    }
    KillTimer(0, timer);
    return r;
  }

  LRESULT call(int code) {
    LRESULT r = -99;
    if (!SendMessageTimeout(server_, WM_ENGINE_CALL, static_cast<WPARAM>(code), 0, SMTO_NORMAL, 10000, &r))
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
    ASSERT_EQ(r.result, REPLY_READY) << testsup::read_file(dir_ + "/errors.txt");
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

  std::string recorded() { return testsup::read_file(dir_ + "/textrec.txt"); }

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
  EXPECT_EQ(call(CALL_STOP), 0);
  Reply r = next_reply();
  EXPECT_EQ(r.what, 1u);
  EXPECT_EQ(r.result, REPLY_ENDED);
}

}  // namespace
