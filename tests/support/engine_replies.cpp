/*
 * Lets a test act as the engine server's client. Settings and fixture folders are prepared first,
 * through the registry key and copies of the data files; replies are then collected from the
 * calling thread's own message queue.
 */
#include "engine_replies.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "platform/registry.h"
#include "platform/window.h"
#include "server/engine_protocol.h"
#include "test_support.h"

using namespace plat;

EngineReply next_engine_reply(DWORD ms) {
  // The timer wakes GetMessage, which would otherwise block for ever when no reply comes.
  uintptr_t timer = SetTimer(0, 0, ms, nullptr);
  MSG msg;
  EngineReply r{static_cast<WPARAM>(-1), 0};
  while (GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.hwnd == 0 && msg.message == WM_ENGINE_REPLY) {
      r = {msg.wParam, msg.lParam};
      break;
    }
    // Only this call's timer ends the wait; other timers are dispatched like the rest of the
    // queue.
    if (msg.hwnd == 0 && msg.message == WM_TIMER && msg.wParam == timer) break;
    DispatchMessage(&msg);
  }
  KillTimer(0, timer);
  return r;
}

namespace {
void set_value(const char* subkey, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY k;
  std::string key = std::string(ENGINE_REGISTRY_KEY) + "\\" + subkey;
  // A failed assertion leaves only this helper, so the calling test runs on with the failure
  // recorded.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(k, name, type, data, size), ERROR_SUCCESS);
  RegCloseKey(k);
}
}  // namespace

void set_engine_setting(const char* subkey, const char* name, const char* text) {
  // The size includes the terminating zero, as REG_SZ data requires.
  set_value(subkey, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}
void set_engine_setting(const char* subkey, const char* name, DWORD number) {
  set_value(subkey, name, REG_DWORD, &number, 4);
}

std::string textrec_folder() {
  std::string dir = testsup::temp_dir();
  for (const char* f : {"canaux.dsc", "voix.dsc", "rsrc.dsc"})
    testsup::write_file(dir + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/textrec/") + f)));
  return dir;
}

std::string tone_folder() {
  std::string dir = testsup::temp_dir();
  for (const char* f : {"canaux16.dsc", "voix16.dsc", "rsrc.dsc"})
    testsup::write_file(dir + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/tone/") + f)));
  return dir;
}
