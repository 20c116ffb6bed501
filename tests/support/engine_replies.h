// Helpers of the engine server tests: the server's replies to this thread,
// its registry settings and the probe server's fixture folder.
#pragma once
#include <cstdint>
#include <string>
#include "platform/base.h"

struct EngineReply {
  plat::WPARAM what;  // -1 when none came
  plat::LPARAM result;
};
// The next WM_ENGINE_REPLY posted to this thread, dispatching the rest of the
// queue meanwhile; waits at most ms.
EngineReply next_engine_reply(plat::DWORD ms);
// Sets a text (dword: a number) value of the engine key's subkey under HKEY_LOCAL_MACHINE.
void set_engine_setting(const char* subkey, const char* name, const char* text);
void set_engine_setting(const char* subkey, const char* name, plat::DWORD number);
// A fresh folder holding a copy of the probe server's fixture (tests/server/data/textrec).
std::string textrec_folder();
// The same for the tone fixture (tests/server/data/tone: tonegen and waveout at 16 kHz).
std::string tone_folder();
