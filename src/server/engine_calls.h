// The engine server's calls: the call record in the client's mapping, the
// settings that CALL_INIT reads from the registry, the kernel's argument
// vector, the entry points over the text hand-over, and the one worker
// thread that runs the kernel and reports to the client.
//
// The shared record is copied once per call and only the copy is checked
// against the view's size and used; pointers are computed locally and never written
// into the record (its 32-bit fields cannot hold this process's addresses).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "platform/objects.h"
#include "platform/registry.h"
#include "platform/window.h"

// The call record at the start of the client's mapping (little-endian).
struct zephalParam {
  uint32_t unused0;
  uint32_t instance;     // handed to every entry point, not interpreted
  int32_t result;        // written after every call
  uint32_t init_flags;   // CALL_INIT: bits 2-3 are used
  uint8_t unused16[16];
  int32_t argument;      // text length of CALL_SPEAK (0: to the string end), value of the set calls
  uint32_t unused36;
  uint32_t client_window;  // CALL_INIT
  uint8_t unused44[20];
  uint32_t pointers[4];  // the client's own addresses: not read, not written here
  uint32_t offsets[4];   // from the start of the view, 0 = none; 0: settings (init) or text (speak)
};
static_assert(sizeof(zephalParam) == 96);
static_assert(offsetof(zephalParam, result) == 8 && offsetof(zephalParam, init_flags) == 12);
static_assert(offsetof(zephalParam, argument) == 32 && offsetof(zephalParam, client_window) == 40);
static_assert(offsetof(zephalParam, pointers) == 64 && offsetof(zephalParam, offsets) == 80);

constexpr size_t ENGINE_SETTINGS_V1 = 260;
constexpr size_t ENGINE_SETTINGS_V2 = 324;

// CALL_INIT's settings (offset 0 of the call).
struct EngineSettings {
  uint32_t size;  // 260 version 1, 324 (or more) version 2, other sizes version 0
  char voice[ENGINE_SETTINGS_V2 - 4];  // voice name, ended by a string end
};
static_assert(sizeof(EngineSettings) == ENGINE_SETTINGS_V2 && offsetof(EngineSettings, voice) == 4);

constexpr int ENGINE_VOICE_CHARS = 50;
constexpr int ENGINE_PATH_CHARS = 260;
constexpr int ENGINE_CMDLINE_CHARS = 512;
constexpr int ENGINE_ARG_SLOTS = 20;
constexpr uint32_t ENGINE_INIT_DEFER = 1u << 16;  // wParam mark of the server's own re-posted CALL_INIT

// The kernel entry the worker calls (SycMain's shape).
using EngineEntry = int (*)(int argc, const char* const* argv, void* window, int flags, int threaded);

// State of the calls (one per process).
struct EngineState {
  std::atomic<int> worker_status{0};  // 0 not started, 1 ready, -1 failed
  std::atomic<int> running{0};        // the kernel's run lasts: set before (0, 2), cleared when it returns
  plat::HANDLE thread = 0;            // the worker thread
  EngineSettings settings = {};       // copy of the last CALL_INIT's record
  int settings_version = 0;
  char voice[ENGINE_VOICE_CHARS] = "";
  char data[ENGINE_PATH_CHARS] = "";
  char errors[ENGINE_PATH_CHARS] = "";
  char channels[ENGINE_PATH_CHARS] = "";
  char voices[ENGINE_PATH_CHARS] = "";
  char extra[ENGINE_CMDLINE_CHARS] = "";
  char args[ENGINE_ARG_SLOTS][ENGINE_PATH_CHARS] = {};
  int argc = 0;
  plat::HWND client_window = 0;
  EngineEntry entry = nullptr;  // null: SycMain
};
extern EngineState engine;

// One call on the record of a view of view_size bytes (at least 96): runs
// the code's entry point, stores its result at offset 8 and answers it; an
// asynchronous call (other than init and stop) is also answered to the
// client thread. A call whose text or settings lie outside the view is
// refused: 0, nothing done, a line on standard error.
int zephalCall(int code, void* view, size_t view_size, int asynchronous);
// The local address in view of each offset of record (a copy of the view's
// record; null for 0 or for an offset outside the view). Answers how many
// non-zero offsets were outside.
int MapParamPointers(const zephalParam* record, const void* view, size_t view_size, const uint8_t* pointers[4]);

// Entry points (instance value first); results as in engine_protocol.h.
// EngineInit: settings is a checked local copy (null: no record).
int EngineInit(uint32_t instance, plat::HWND client, const EngineSettings* settings, uint32_t init_flags);
int EngineStop(uint32_t instance);
int EngineSpeak(uint32_t instance, const char* text, size_t length);
int EngineStatus(uint32_t instance);
int EngineCommand(uint32_t instance, int c, int32_t value);
int EngineGetSpeed(uint32_t instance);
int EngineGetPitch(uint32_t instance);
int EngineGetGain(uint32_t instance);
int EngineSetSpeed(uint32_t instance, int32_t value);
int EngineSetPitch(uint32_t instance, int32_t value);
int EngineSetGain(uint32_t instance, int32_t value);
int EnginePause(uint32_t instance);
int EngineResume(uint32_t instance);
int EnginePurge(uint32_t instance);
int EngineWake(uint32_t instance);

// A registry text of HKEY_LOCAL_MACHINE "path\subkey" (the key is created
// when missing) into buffer (size bytes); the default, cut to fit, when it
// cannot be read or does not fit. A number reads as its decimal form.
void ReadSettingString(plat::HKEY root, const char* path, const char* subkey, const char* name,
                       const char* def, char* buffer, size_t size);
// The same read as a decimal number; the default when it does not parse.
int ReadSettingInt(plat::HKEY root, const char* path, const char* subkey, const char* name, int def);

// Cuts a copy of text (at most copy_size - 1 characters, into copy) into
// words at blanks and tabs; a word whose run of skipped blanks, tabs and
// quotes begins with a double quote runs to the next double quote. The words' starts go to table (at most at_most).
// Answers the word count.
int SplitCommandLine(const char* text, char* copy, size_t copy_size, const char** table, int at_most);

// The worker: initialises the kernel (reply (0, 3) on failure, else (0, 2)),
// runs and closes it, and replies (1, 1) when the run ended well.
plat::DWORD EngineThread(void* client_window);

// True while the worker thread runs.
bool EngineWorkerAlive();
// Asks a running worker to stop (as CALL_STOP), telling it the server
// closes (its audio output sends nothing more and drops what it holds), and
// waits for it at most ms. True when no worker is left.
bool EngineShutdown(plat::DWORD ms);
