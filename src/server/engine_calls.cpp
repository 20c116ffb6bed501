/*
 * Carries out the calls a client makes on the speech engine and keeps the state of the one worker
 * thread that speaks. A call record is copied, its offsets are checked against the mapping, and
 * the matching engine function runs; its result goes back into the record and, for asynchronous
 * calls, out as a reply message. Init reads the settings, builds a command line and starts the
 * worker, which enters the kernel once to initialise and once to run. From then on both sides meet
 * in win_input: text, cursor and commands change under the input lock, and the event is set after
 * the unlock to wake the worker.
 */
#include "server/engine_calls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "kernel/client_commands.h"
#include "kernel/kernel_main.h"
#include "server/engine_daemon.h"
#include "server/engine_protocol.h"
#include "server/handover.h"

using namespace plat;

// The worker's argument vector points into engine.args, so the strings there must stay unchanged
// while a worker lives; EngineInit returns early in that case.
EngineState engine;

namespace {

// Stands in engine.voice when no usable voice name was found; read_settings then takes the common
// data folder instead of the voice's own subkey.
constexpr char NO_VOICE[] = "NO_VOICE_SECTION";

// Copies text into a buffer of size bytes; false (buffer untouched) when it
// does not fit with its string end.
bool copy_bounded(char* buffer, size_t size, const char* text) {
  size_t n = std::strlen(text);
  // The string end needs a byte too: 7 characters fit a buffer of 8, 8 do not.
  if (n >= size) return false;
  std::memcpy(buffer, text, n + 1);
  return true;
}

// The buffer must hold ENGINE_PATH_CHARS bytes, as its size is not passed.
bool join_path(char* buffer, const char* folder, const char* name) {
  std::string s = std::string(folder) + "/" + name;
  return copy_bounded(buffer, ENGINE_PATH_CHARS, s.c_str());
}

bool same_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the shorter text's end, so only texts that end together are equal: "/m"
  // against "/mmdo" compares a string end with 'm' and fails.
  return *a == *b;
}

// A client voice name is opaque: taken only when short enough and free of
// the key separator and of control characters.
bool voice_name_too_long(const char* name) { return std::strlen(name) >= ENGINE_VOICE_CHARS - 1; }
bool voice_name_usable(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || voice_name_too_long(name)) return false;
  // The name becomes a registry subkey in read_settings, where a backslash would lead to a deeper
  // key. The cast keeps bytes from 0x80 up usable; as negative chars they would fall below 0x20.
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

// Reads the shared buffer, so callers hold the input lock. An empty string counts as no text,
// which lets a stop or purge drop a text without freeing its buffer.
bool pending_text() { return win_input.text != nullptr && win_input.text[0] != '\0'; }

void worker_reply(int what, int result) {
  DaemonDispatch(WM_ENGINE_REPLY, static_cast<WPARAM>(what), result, GetCurrentProcessId());
}

// EngineInit still returns ENGINE_OK after this: the client learns of the failure from the reply,
// and EngineStatus then answers "not running" instead of "not started".
void init_failed(const char* why) {
  std::fprintf(stderr, "SORELDA_RUS: CALL_INIT refused: %s\n", why);
  engine.worker_status = -1;
  worker_reply(CALL_INIT, REPLY_INIT_FAILED);
}

// Fills the argument vector; false (message written) when a value does not fit.
bool build_arguments(uint32_t init_flags) {
  const char* base[] = {"DIVI32", "/c", engine.channels, "/v", engine.voices, "/e", engine.errors,
                        "/m",     "/r", engine.data,     "/a", ""};
  std::memset(engine.args, 0, sizeof engine.args);
  engine.argc = 0;
  for (const char* a : base) {
    if (!copy_bounded(engine.args[engine.argc++], ENGINE_PATH_CHARS, a)) return false;
  }
  // Without a custom command line the default arguments stand; with one, everything after the
  // program name in slot 0 is replaced by its words.
  if (engine.extra[0] == '\0') return true;
  char copy[1025];
  const char* words[ENGINE_ARG_SLOTS - 1];
  // The words point into the local copy, so they are copied into engine.args before this function
  // returns. One slot fewer is offered because slot 0 stays taken.
  int n = SplitCommandLine(engine.extra, copy, sizeof copy, words, ENGINE_ARG_SLOTS - 1);
  std::memset(engine.args[1], 0, sizeof engine.args - sizeof engine.args[0]);
  engine.argc = 1;
  bool has_d = false, has_m = false;
  for (int i = 0; i < n; ++i) {
    if (!copy_bounded(engine.args[engine.argc++], ENGINE_PATH_CHARS, words[i])) return false;
    has_d = has_d || same_nocase(words[i], "/d");
    has_m = has_m || same_nocase(words[i], "/m");
  }
  if (!has_d) return true;
  char flags[16];
  // Only bits 2 and 3 of the flags are passed on, as decimal text: 0x1F gives "12".
  std::snprintf(flags, sizeof flags, "%u", init_flags & 0x0Cu);
  const char* more[] = {"/m", "/mmdo", flags};
  // Starting at 1 avoids a second "/m". With "/d" alone, "/m", "/mmdo" and the flags are added;
  // with "/d" and "/m", just the last two.
  for (int i = has_m ? 1 : 0; i < 3; ++i) {
    if (engine.argc >= ENGINE_ARG_SLOTS) return false;
    copy_bounded(engine.args[engine.argc++], ENGINE_PATH_CHARS, more[i]);
  }
  return true;
}

// Reads the settings for the voice; false when a value does not fit its buffer.
bool read_settings() {
  char data[ENGINE_PATH_CHARS];
  bool fits = true;
  // Reads into a large buffer first and copies only what fits, so a value too long for its target
  // leaves the target as it was and clears fits instead of being cut to the target's size.
  auto read = [&](const char* subkey, const char* name, const char* def, char* out, size_t size) {
    char big[2048];
    ReadSettingString(HKEY_LOCAL_MACHINE, ENGINE_REGISTRY_KEY, subkey, name, def, big, sizeof big);
    if (!copy_bounded(out, size, big)) fits = false;
  };
  if (std::strcmp(engine.voice, NO_VOICE) == 0) {
    read("ZephalPath", "DataCommon", "null", data, sizeof data);
    read("Zephal", "CustomCmdLine", "", engine.extra, sizeof engine.extra);
  } else {
    read(engine.voice, "Data", "null", data, sizeof data);
    read(engine.voice, "CustomCmdLine", "", engine.extra, sizeof engine.extra);
  }
  if (!fits) return false;
  // The folder is read into a local buffer, so engine.data changes only after both values above
  // have fitted.
  std::memcpy(engine.data, data, sizeof data);
  read("ZephalPath", "Error", "null", engine.errors, sizeof engine.errors);
  int freq = ReadSettingInt(HKEY_LOCAL_MACHINE, ENGINE_REGISTRY_KEY, "SpeechParam", "DicoFreq", 0);
  // A DicoFreq of 16 selects the "16" description files; any other value, or none, selects the
  // plain ones.
  bool wide = freq == 16;
  if (!join_path(engine.channels, engine.data, wide ? "canaux16.dsc" : "canaux.dsc")) fits = false;
  if (!join_path(engine.voices, engine.data, wide ? "voix16.dsc" : "voix.dsc")) fits = false;
  return fits;
}

DWORD worker_start(void* arg) { return EngineThread(arg); }

// Waits on the input event, so a new text or command ends the wait early; without an event it
// sleeps the full time. Zero or less returns at once.
void kernel_wait(int ms) {
  HANDLE e = win_input.event;
  if (e != 0 && ms > 0)
    WaitForSingleObject(e, static_cast<DWORD>(ms));
  else if (ms > 0)
    Sleep(static_cast<DWORD>(ms));
}

}  // namespace

// An offset of 0 means "not given" and yields null without being counted; one at or past the end
// yields null and is counted. With a view of 4096 bytes, offsets 0, 64, 4096, 0 give null, view +
// 64, null, null and return 1. Only the start is checked, so a caller must still compare lengths
// with the room left.
int MapParamPointers(const zephalParam* record, const void* view, size_t view_size, const uint8_t* pointers[4]) {
  int outside = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t off = record->offsets[i];
    pointers[i] = nullptr;
    if (off == 0) continue;
    if (off >= view_size)
      ++outside;
    else
      pointers[i] = static_cast<const uint8_t*>(view) + off;
  }
  return outside;
}

// The view must hold at least one zephalParam at its start. The result is written to the client's
// record before the reply is dispatched, so a client acting on the reply finds it there.
int zephalCall(int code, void* view, size_t view_size, int asynchronous) {
  auto* shared = static_cast<zephalParam*>(view);
  // The client may write its record while the call runs: it is copied once
  // and only the copy is checked and used.
  zephalParam record;
  std::memcpy(&record, shared, sizeof record);
  const uint8_t* ptr[4];
  MapParamPointers(&record, view, view_size, ptr);
  if (code != CALL_WAKE) DaemonTrace("Ortanex : [IN] zephalCall (wp_code = %d)\n", code);
  uint32_t instance = record.instance;
  uint32_t off0 = record.offsets[0];
  // Bytes from the first offset to the end of the view: offset 1024 in 4096 leaves 3072.
  size_t room0 = ptr[0] != nullptr ? view_size - off0 : 0;
  // A refused call is answered as any other: an init by the worker's
  // failure reply, other asynchronous calls by their reply.
  auto refuse = [&](const char* why) {
    std::fprintf(stderr, "SORELDA_RUS: call %d refused: %s\n", code, why);
    shared->result = ENGINE_FAILED;
    if (code == CALL_INIT)
      worker_reply(CALL_INIT, REPLY_INIT_FAILED);
    else if (asynchronous && code != CALL_STOP)
      DaemonDispatch(WM_ENGINE_REPLY, static_cast<WPARAM>(code), ENGINE_FAILED, GetCurrentProcessId());
    return ENGINE_FAILED;
  };
  int result;
  switch (code) {
    case CALL_INIT: {
      if (off0 != 0 && ptr[0] == nullptr) return refuse("settings outside the mapping");
      EngineSettings copy{};
      const EngineSettings* settings = nullptr;
      if (ptr[0] != nullptr) {
        if (room0 < 4) return refuse("settings outside the mapping");
        uint32_t size;
        std::memcpy(&size, ptr[0], 4);
        // A larger stated size copies only the version 2 part, so longer records are still
        // accepted.
        size_t n = size > ENGINE_SETTINGS_V2 ? ENGINE_SETTINGS_V2 : size;
        if (n > room0) return refuse("settings outside the mapping");
        std::memcpy(&copy, ptr[0], n);
        // The copy above read the size again from memory the client can change; putting the
        // checked value back keeps the later version tests in step with n.
        copy.size = size;
        bool versioned = size == ENGINE_SETTINGS_V1 || size >= ENGINE_SETTINGS_V2;
        // Any other size counts as version 0, whose voice name EngineInit ignores, so the missing
        // end matters only for these.
        if (versioned && std::memchr(copy.voice, '\0', n - 4) == nullptr)
          return refuse("voice name without an end");
        copy.voice[sizeof copy.voice - 1] = '\0';
        settings = &copy;
      }
      engine.client_window = record.client_window;
      result = EngineInit(instance, record.client_window, settings, record.init_flags);
      shared->result = result;
      // Leaves before the common reply below: an init is answered by the ready or failed reply
      // instead.
      return result;
    }
    case CALL_STOP:
      // Stored before the stop takes effect; what EngineStop returns is not passed on.
      shared->result = 0;
      EngineStop(instance);
      return 0;
    case CALL_SPEAK: {
      if (off0 != 0 && ptr[0] == nullptr) return refuse("text outside the mapping");
      int32_t length = record.argument;
      const char* text = reinterpret_cast<const char*>(ptr[0]);
      size_t n = 0;
      if (text != nullptr) {
        if (length < 0) return refuse("negative text length");
        // Length 0 means the text ends with a zero byte, which must lie inside the mapping. A
        // positive length needs no zero byte, as EngineSpeak adds one.
        if (length == 0) {
          const void* end = std::memchr(text, '\0', room0);
          if (end == nullptr) return refuse("text without an end");
          n = static_cast<size_t>(static_cast<const char*>(end) - text);
        } else {
          if (static_cast<size_t>(length) > room0) return refuse("text outside the mapping");
          n = static_cast<size_t>(length);
        }
      }
      result = EngineSpeak(instance, text, n);
      break;
    }
    case CALL_GET_SPEED: result = EngineGetSpeed(instance); break;
    case CALL_SET_SPEED: result = EngineSetSpeed(instance, record.argument); break;
    case CALL_GET_PITCH: result = EngineGetPitch(instance); break;
    case CALL_SET_PITCH: result = EngineSetPitch(instance, record.argument); break;
    case CALL_GET_GAIN: result = EngineGetGain(instance); break;
    case CALL_SET_GAIN: result = EngineSetGain(instance, record.argument); break;
    case CALL_PAUSE: result = EnginePause(instance); break;
    case CALL_RESUME: result = EngineResume(instance); break;
    case CALL_PURGE:
      result = EnginePurge(instance);
      // With no worker alive EnginePurge returns -1, and the client window is told of the purge
      // from here.
      if (result == -1 && engine.client_window != 0) PostMessage(engine.client_window, WM_ENGINE_PURGED, 1, 1);
      break;
    case CALL_STATUS: result = EngineStatus(instance); break;
    case CALL_WAKE: result = EngineWake(instance); break;
    default: result = record.result; break;  // no entry point: the result stays
  }
  shared->result = result;
  if (asynchronous) DaemonDispatch(WM_ENGINE_REPLY, static_cast<WPARAM>(code), result, GetCurrentProcessId());
  return result;
}

// The handle stays set after the thread has ended, so the exit code decides. EngineThread returns
// 0 on every path, which cannot be taken for STILL_ACTIVE.
bool EngineWorkerAlive() {
  DWORD code = 0;
  return engine.thread != 0 && GetExitCodeThread(engine.thread, &code) && code == STILL_ACTIVE;
}

int EngineInit(uint32_t, HWND client, const EngineSettings* settings, uint32_t init_flags) {
  if (EngineWorkerAlive()) {
    // One worker per process: tell the client again where it stands.
    if (engine.worker_status == 1) worker_reply(CALL_INIT, REPLY_READY);
    return ENGINE_OK;
  }
  int locked = LockInput();
  // A notice left by an earlier worker's stop or purge must not carry over into the new run.
  win_input.purge_notice = 0;
  UnlockInput(locked);
  if (settings != nullptr)
    engine.settings = *settings;
  else
    engine.settings = EngineSettings{};
  uint32_t size = engine.settings.size;
  // A size between the two versions counts as 0, and the voice then comes from the registry.
  engine.settings_version = size == ENGINE_SETTINGS_V1 ? 1 : size >= ENGINE_SETTINGS_V2 ? 2 : 0;
  win_input.notif_message = RegisterWindowMessage(ZEPHAL_NOTIF_NAME);
  win_input.client = client;
  const char* name = engine.settings.voice;
  bool versioned = engine.settings_version != 0;
  if (versioned && voice_name_too_long(name) && engine.voice[0] != '\0') {
    // A name too long for the voice buffer leaves the voice as it was.
  } else if (versioned && voice_name_usable(name) && !same_nocase(name, "default")) {
    copy_bounded(engine.voice, sizeof engine.voice, name);
  } else {
    ReadSettingString(HKEY_LOCAL_MACHINE, ENGINE_REGISTRY_KEY, "Zephal", "DefVoice", NO_VOICE, engine.voice,
                      sizeof engine.voice);
    // The registry's default voice must pass the same test as a client's name.
    if (!voice_name_usable(engine.voice)) copy_bounded(engine.voice, sizeof engine.voice, NO_VOICE);
  }
  // Must come before the thread is created, or it could overwrite the status the worker sets.
  engine.worker_status = 0;
  if (!read_settings()) {
    init_failed("a setting is longer than its buffer");
    return ENGINE_OK;
  }
  if (!build_arguments(init_flags)) {
    init_failed("the command line does not fit the argument vector");
    return ENGINE_OK;
  }
  if (engine.thread != 0) CloseHandle(engine.thread);
  engine.thread = CreateThread(worker_start, reinterpret_cast<void*>(static_cast<uintptr_t>(client)), nullptr);
  if (engine.thread == 0) std::fprintf(stderr, "SORELDA_RUS: the worker thread cannot be started\n");
  return ENGINE_OK;
}

// Runs the kernel entry twice with the same arguments: first to initialise only, so that the ready
// reply can go out in between, then to run until the end and close. The extra argv slot holds the
// closing null.
DWORD EngineThread(void* client_window) {
  const char* argv[ENGINE_ARG_SLOTS + 1];
  for (int i = 0; i < engine.argc; ++i) argv[i] = engine.args[i];
  argv[engine.argc] = nullptr;
  EngineEntry entry = engine.entry != nullptr ? engine.entry : SycMain;
  syc_client = WinInputClient();
  syk_hooks.wait = kernel_wait;
  if (entry(engine.argc, argv, client_window, SYC_MAIN_INIT, 1) != 0) {
    engine.worker_status = -1;
    worker_reply(CALL_INIT, REPLY_INIT_FAILED);
    return 0;
  }
  engine.worker_status = 1;
  // Set before the ready reply: a client that speaks as soon as it gets the reply would otherwise
  // be refused as not running.
  engine.running = 1;
  worker_reply(CALL_INIT, REPLY_READY);
  int r = entry(engine.argc, argv, client_window, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 1);
  engine.running = 0;
  if (r == 0) worker_reply(CALL_STOP, REPLY_ENDED);
  return 0;
}

int EngineStop(uint32_t) {
  if (!engine.running) return ENGINE_ERR_NOT_RUNNING;
  int locked = LockInput();
  win_input.synEngFlg = 1;
  // The chain drops what it holds, as at a purge, so the run ends at once;
  // a client stopping a text still being spoken is told as of a purge.
  win_input.stop_purge = 1;
  // Tested before the text is cleared below, or a waiting text would no longer count.
  if (pending_text() || win_input.handed != 0) win_input.purge_notice = 1;
  if (win_input.text != nullptr) win_input.text[0] = '\0';
  win_input.cursor = -1;
  UnlockInput(locked);
  if (HANDLE e = win_input.event) SetEvent(e);
  return engine.running ? 0 : 1;
}

// Takes one text at a time: while one is pending, a new one is refused and the caller must try
// again. An empty text is accepted but does not count as pending.
int EngineSpeak(uint32_t, const char* text, size_t length) {
  if (text == nullptr) return ENGINE_ERR_TEXT_PENDING;
  int locked = LockInput();
  int result = ENGINE_OK;
  if (pending_text()) {
    result = ENGINE_ERR_TEXT_PENDING;
  } else if (!engine.running) {
    result = ENGINE_ERR_NOT_RUNNING;
  } else {
    // The buffer only grows: 100 characters need 101 bytes, and a shorter text later reuses them.
    // If realloc fails, the old buffer and its size stay valid.
    if (win_input.text_size < length + 1) {
      char* grown = static_cast<char*>(std::realloc(win_input.text, length + 1));
      if (grown == nullptr) {
        result = ENGINE_ERR_NO_MEMORY;
      } else {
        win_input.text = grown;
        win_input.text_size = length + 1;
      }
    }
    if (result == ENGINE_OK) {
      std::memcpy(win_input.text, text, length);
      win_input.text[length] = '\0';
      win_input.cursor = 0;
    }
  }
  UnlockInput(locked);
  if (result == ENGINE_OK)
    if (HANDLE e = win_input.event) SetEvent(e);
  return result;
}

// A worker that failed or ended gives "not running". Otherwise a waiting text, a chunk still out
// or a cleared idle mark each make it busy.
int EngineStatus(uint32_t) {
  if (engine.worker_status == 0) return ENGINE_NOT_STARTED;
  if (!engine.running) return ENGINE_NOT_RUNNING;
  int locked = LockInput();
  bool busy = pending_text() || (win_input.status & WININPUT_CHUNK_OUT) != 0;
  UnlockInput(locked);
  if (busy) return ENGINE_BUSY;
  return win_input.idle == WININPUT_IDLE ? ENGINE_IDLE : ENGINE_BUSY;
}

int EngineCommand(uint32_t, int c, int32_t value) {
  if (!engine.running) return ENGINE_ERR_NOT_RUNNING;
  int locked = LockInput();
  // EngineStatus reports busy from here until the idle mark is set again.
  win_input.idle = 0;
  // A purge drops the waiting text under the same lock that queues the command, so no new text can
  // slip in between and be lost.
  if (c == '<') {
    win_input.purge_notice = 1;
    if (win_input.text != nullptr) win_input.text[0] = '\0';
    win_input.cursor = -1;
  }
  int queued = PushCommand(c, value);
  UnlockInput(locked);
  if (!queued) return ENGINE_FAILED;
  if (HANDLE e = win_input.event) SetEvent(e);
  return ENGINE_OK;
}

namespace {
int32_t stored(int32_t WinInputState::*field) {
  int locked = LockInput();
  int32_t v = win_input.*field;
  UnlockInput(locked);
  return v;
}
// The value is stored even when no worker runs: the setter then returns "not running", yet the
// getter gives the new value. The lock is released first because EngineCommand takes it itself.
int set_and_send(int32_t WinInputState::*field, int c, int32_t value) {
  int locked = LockInput();
  win_input.*field = value;
  UnlockInput(locked);
  return EngineCommand(0, c, value);
}
}  // namespace

int EngineGetSpeed(uint32_t) { return stored(&WinInputState::speed); }
int EngineGetPitch(uint32_t) { return stored(&WinInputState::pitch); }
int EngineGetGain(uint32_t) { return stored(&WinInputState::gain); }
int EngineSetSpeed(uint32_t, int32_t v) { return set_and_send(&WinInputState::speed, 'w', v); }
int EngineSetPitch(uint32_t, int32_t v) { return set_and_send(&WinInputState::pitch, 'p', v); }
int EngineSetGain(uint32_t, int32_t v) { return set_and_send(&WinInputState::gain, 'A', v); }
int EnginePause(uint32_t i) { return EngineCommand(i, '>', 0); }
int EngineResume(uint32_t i) { return EngineCommand(i, '?', 0); }
int EnginePurge(uint32_t i) { return EngineWorkerAlive() ? EngineCommand(i, '<', 0) : -1; }

int EngineWake(uint32_t) {
  if (HANDLE e = win_input.event) SetEvent(e);
  return ENGINE_OK;
}

bool EngineShutdown(DWORD ms) {
  if (!EngineWorkerAlive()) return true;
  // Set before the stop wakes the worker: the audio output then sends nothing more and empties its
  // FIFO instead of waiting for the client. If the worker is still initialising, EngineStop does
  // nothing and only the wait below remains. False means it was still alive after ms.
  win_input.closing = 1;
  EngineStop(0);
  return WaitForSingleObject(engine.thread, ms) == WAIT_OBJECT_0;
}

void ReadSettingString(HKEY root, const char* path, const char* subkey, const char* name, const char* def,
                       char* buffer, size_t size) {
  if (size == 0) return;
  std::string key = std::string(path) + "\\" + subkey;
  HKEY k = 0;
  bool ok = RegCreateKeyEx(root, key.c_str(), REG_OPTION_NON_VOLATILE, KEY_READ, &k, nullptr) == ERROR_SUCCESS;
  if (ok) {
    ok = RegGetString(k, name, buffer, static_cast<DWORD>(size)) == ERROR_SUCCESS;
    RegCloseKey(k);
  }
  if (!ok) {
    std::strncpy(buffer, def, size - 1);
    // strncpy writes no string end when the default fills the buffer.
    buffer[size - 1] = '\0';
  }
}

// The default travels as text through the string reader. A value is read up to its first
// non-digit, so "12ms" gives 12; text with no leading number gives the default.
int ReadSettingInt(HKEY root, const char* path, const char* subkey, const char* name, int def) {
  char d[30], text[30];
  std::snprintf(d, sizeof d, "%d", def);
  ReadSettingString(root, path, subkey, name, d, text, sizeof text);
  int v;
  return std::sscanf(text, "%d", &v) == 1 ? v : def;
}

// The table points into copy, which must outlive it; a text longer than copy is cut. For /r "C d"
// /d the words are /r, C d and /d, and 3 is returned.
int SplitCommandLine(const char* text, char* copy, size_t copy_size, const char** table, int at_most) {
  if (copy_size == 0 || at_most <= 0) return 0;
  size_t n = std::strlen(text);
  if (n >= copy_size) n = copy_size - 1;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  int count = 0;
  char* p = copy;
  while (*p != '\0' && count < at_most) {
    bool quoted = *p == '"';  // the skipped run begins with a double quote
    while (*p == ' ' || *p == '\t' || *p == '"') ++p;
    if (*p == '\0') break;
    char* start = p;
    if (quoted)
      while (*p != '\0' && *p != '"') ++p;
    else
      while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    table[count++] = start;
    // Stops on the string end; stepping over it would read past the text.
    if (*p == '\0') break;
    *p++ = '\0';
  }
  return count;
}
