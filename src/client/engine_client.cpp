/*
 * Drives the engine server through window messages and a shared mapping. Start or Attach finds the
 * server's window, Connect makes the hidden window and the mapping, and Init and the other calls
 * follow. Requests carry a code in the message and their data in the mapping, so a new call first
 * waits for a pending asynchronous one. Replies come as thread messages through Pump and Deliver,
 * while notices and audio come through WindowProc, which keeps the utterance state and calls the
 * consumer.
 */
#include "client/engine_client.h"

#include <cstdlib>
#include <cstring>
#include "platform/mapping.h"
#include "platform/registry.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"

using namespace plat;

namespace {

constexpr char kClass[] = "SoreldaEngineClient";
// The mapping starts with the call record; settings lie at 512 and text at 1024. Both are
// announced through offsets[0], so one call can carry one or the other.
constexpr size_t kSettingsAt = 512;
constexpr size_t kTextAt = 1024;

// WindowProc is static and gets no client pointer, so it finds its client here. Connect sets it
// before creating the window.
thread_local EngineClient* current = nullptr;  // the client of this thread
thread_local UINT notif_message = 0;

// A value of the server's settings, as text (a number in decimal); "" when missing.
std::string setting(const char* subkey, const char* name) {
  std::string key = std::string(ENGINE_REGISTRY_KEY) + "\\" + subkey;
  HKEY k = 0;
  char buffer[ENGINE_PATH_CHARS] = "";
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
  LONG r = RegGetString(k, name, buffer, sizeof buffer);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? buffer : "";
}

}  // namespace

// A missing value reads as "", which atoi turns into 0, so the rate is then 8000.
int EngineOutputRate() { return std::atoi(setting("SpeechParam", "DicoFreq").c_str()) == 16 ? 16000 : 8000; }

LRESULT EngineClient::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  EngineClient* c = current;
  EngineConsumer* k = c != nullptr ? c->consumer_ : nullptr;
  // Answered before the checks below, so a ping gets its 1 even while closing or from another
  // process.
  if (message == WM_ENGINE_PING) return 1;
  // Notices and audio count only from the server; while closing, the
  // default answers (no room, not playing) end its sends without the consumer.
  if (k == nullptr || c->closing_ || GetMessageSenderProcessId() != c->server_pid_)
    return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ENGINE_WAITING:
      k->OnWaiting();
      c->Waiting();
      return 0;
    case WM_ENGINE_PURGED:
      // The state is reset before the callback, so a consumer that asks for utterance_position()
      // inside OnPurged already sees 0.
      c->position_ = 0;
      c->open_ = false;
      k->OnPurged();
      return 0;
    case WM_ENGINE_PARAM:
      k->OnParam(static_cast<int>(wParam), lParam);
      return 0;
    case WM_AUDIO_SPACE:
      return k->OnSpace();
    case WM_AUDIO_STATUS:
      return k->OnStatus();
    case WM_AUDIO_NOTIFY:
      // A volume comes at any time; an event belongs to an utterance.
      if (wParam != 4) c->open_ = true;
      k->OnAudioNotify(static_cast<int>(wParam), static_cast<int32_t>(lParam), c->position_);
      return 0;
    case WM_AUDIO_END: {
      // The length is kept aside because position_ must be back at 0 when OnEnd runs.
      uint32_t bytes = c->position_;
      c->position_ = 0;
      c->open_ = false;
      k->OnEnd(bytes);
      return 0;
    }
    case WM_COPYDATA:
      c->Record(*reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(lParam)));
      return 1;
    default:
      break;
  }
  // The number of a registered message is known only at run time, so it cannot be a case label.
  // Zero means that it has not been registered on this thread.
  if (message == notif_message && notif_message != 0) {
    k->OnNotif(static_cast<int>(wParam), lParam);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Callbacks get the position before the record, while position_ already includes new samples.
// After 3200 bytes at position 0, OnSamples gets 0 and a following event gets 3200.
void EngineClient::Record(const COPYDATASTRUCT& cd) {
  const auto* bytes = static_cast<const uint8_t*>(cd.lpData);
  size_t n = cd.cbData;
  uint32_t pos = position_;
  // A record of the right size also opens the utterance, even before any samples. A wrong size is
  // reported and leaves open_ unchanged.
  auto sized = [&](size_t want) {
    if (n == want) return open_ = true;
    consumer_->OnBadRecord(cd.dwData, n);
    return false;
  };
  auto take = [&](auto* r) {
    if (!sized(sizeof *r)) return false;
    // Copied out rather than cast, since the message bytes need not be aligned for the record
    // type.
    std::memcpy(r, bytes, sizeof *r);
    return true;
  };
  switch (cd.dwData) {
    case AUDIO_CD_SAMPLES:
      open_ = true;
      position_ += static_cast<uint32_t>(n);
      consumer_->OnSamples(bytes, n, pos);
      return;
    case AUDIO_CD_PHOSYNC:
    case AUDIO_CD_PROSO:
      if (sized(cd.dwData == AUDIO_CD_PHOSYNC ? AUDIO_PHOSYNC_BYTES : AUDIO_PROSO_BYTES))
        consumer_->OnRecord(static_cast<int>(cd.dwData), bytes, n, pos);
      return;
    case AUDIO_CD_EVENT: {
      AudioEventRecord r;
      if (take(&r)) consumer_->OnEvent(r, pos);
      return;
    }
    case AUDIO_CD_PHOSYNC_POS: {
      PhoSyncPosRecord r;
      if (take(&r)) consumer_->OnPhoneme(r, pos);
      return;
    }
    default:
      consumer_->OnBadRecord(cd.dwData, n);
  }
}

void EngineClient::Waiting() {
  // Waking the worker while nothing is open would only make the idle
  // hand-over post its wait again at once.
  if (open_ && consumer_->OnWakeRoom()) Wake();
}

bool EngineClient::Wake() {
  // The call record is left as it is (an asynchronous call may be pending).
  LRESULT r = 0;
  return server_ != 0 &&
         SendMessageTimeout(server_, WM_ENGINE_CALL, CALL_WAKE, 0, SMTO_NORMAL, ENGINE_CLIENT_WAIT_MS, &r) != 0;
}

EngineClient::~EngineClient() {
  // Close comes first because it still dispatches messages to the window, which needs both window_
  // and current.
  Close();
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != 0) CloseHandle(mapping_);
  if (window_ != 0) DestroyWindow(window_);
  if (current == this) current = nullptr;
}

bool EngineClient::Fail(const std::string& why) {
  error_ = why;
  return false;
}

bool EngineClient::Start(const char* program) {
  std::string folder = setting("ZephalPath", "DataCommon");
  if (folder.empty()) return Fail("no data folder: set ZephalPath\\DataCommon (scripts/register-engine)");
  const char* argv[] = {program, nullptr};
  PROCESS_INFORMATION info{};
  if (!CreateProcess(program, argv, folder.c_str(), &info))
    return Fail(std::string("cannot start ") + program);
  process_ = info.hProcess;
  server_pid_ = info.dwProcessId;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ENGINE_CLIENT_WAIT_MS) {
    server_ = FindProcessWindow(server_pid_, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
    if (server_ != 0) return true;
    // This wait is also the pause between two searches for the window, and it ends early when the
    // server exits.
    if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return Fail("the server ended at its start");
  }
  return Fail("the server's window did not appear");
}

bool EngineClient::Attach() {
  server_ = FindWindow(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
  if (server_ == 0) return Fail("no running engine server");
  // The process id is taken from the bits of the handle above the low ten: 1263619 >> 10 gives
  // 1234. WindowProc and Deliver compare senders with it.
  server_pid_ = server_ >> 10;
  return true;
}

// True means that both requests were posted, not that they were accepted. A reply that does not
// come in time leaves -99 in *attach or *client, so callers must look at both values.
bool EngineClient::Connect(int64_t* attach, int64_t* client) {
  static thread_local bool registered = [] {
    WNDCLASS wc{0, WindowProc, kClass};
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return Fail("cannot register the client window class");
  current = this;
  notif_message = RegisterWindowMessage(ZEPHAL_NOTIF_NAME);
  if (window_ == 0) window_ = CreateWindowEx(0, kClass, "", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
  mapping_ = CreateFileMapping(-1, PAGE_READWRITE, ENGINE_CLIENT_MAPPING);
  view_ = mapping_ != 0 ? static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0)) : nullptr;
  if (window_ == 0 || view_ == nullptr) return Fail("cannot make the client window or the mapping");
  if (!PostMessage(server_, WM_ENGINE_ATTACH, mapping_, GetCurrentThreadId())) return Fail("the server is gone");
  *attach = Pump(ENGINE_CLIENT_WAIT_MS, WM_ENGINE_ATTACH);
  if (!PostMessage(server_, WM_ENGINE_CLIENT, 0, GetCurrentProcessId())) return Fail("the server is gone");
  *client = Pump(ENGINE_CLIENT_WAIT_MS, WM_ENGINE_CLIENT);
  return true;
}

int64_t EngineClient::Init(const char* voice) {
  // The record and settings area may still be in use by a pending call, so nothing is written
  // before its reply.
  if (!WaitPending()) return -99;
  auto* rec = reinterpret_cast<zephalParam*>(view_);
  EngineSettings s{};
  s.size = ENGINE_SETTINGS_V1;
  std::strncpy(s.voice, voice != nullptr ? voice : "default", ENGINE_VOICE_CHARS - 1);
  std::memcpy(view_ + kSettingsAt, &s, ENGINE_SETTINGS_V1);
  rec->offsets[0] = kSettingsAt;
  rec->client_window = window_;
  return Call(CALL_INIT);
}

// After a time-out pending_ is cleared as well: this call fails, but the next one does not wait
// again for the same reply.
bool EngineClient::WaitPending() {
  if (pending_ < 0) return true;
  Pump(ENGINE_CLIENT_WAIT_MS, pending_);
  bool ok = pending_ < 0;
  if (!ok) error_ = "no reply to an asynchronous call";
  pending_ = -1;
  return ok;
}

int64_t EngineClient::Call(int code, int32_t argument) {
  if (view_ == nullptr || !WaitPending()) return -99;
  reinterpret_cast<zephalParam*>(view_)->argument = argument;
  LRESULT r = 0;
  if (!SendMessageTimeout(server_, WM_ENGINE_CALL, static_cast<WPARAM>(code), 0, SMTO_NORMAL,
                          ENGINE_CLIENT_WAIT_MS, &r))
    return -99;
  return r;
}

int64_t EngineClient::Speak(const std::string& bytes) {
  if (view_ == nullptr || !WaitPending()) return -99;
  // The 1 is for the closing null, so the longest text is 1048576 - 1024 - 1 = 1047551 bytes.
  if (bytes.size() + kTextAt + 1 > ENGINE_CLIENT_MAPPING) return ENGINE_ERR_NO_MEMORY;
  std::memcpy(view_ + kTextAt, bytes.data(), bytes.size());
  view_[kTextAt + bytes.size()] = 0;
  reinterpret_cast<zephalParam*>(view_)->offsets[0] = kTextAt;
  return Call(CALL_SPEAK, static_cast<int32_t>(bytes.size()));
}

bool EngineClient::CallAsync(int code, int32_t argument) {
  if (view_ == nullptr || !WaitPending()) return false;
  reinterpret_cast<zephalParam*>(view_)->argument = argument;
  if (!PostMessage(server_, WM_ENGINE_CALL_ASYNC, static_cast<WPARAM>(code), 0)) return false;
  // Setting this after the post loses no reply, because replies are handled only when this thread
  // pumps its queue.
  pending_ = code;
  return true;
}

void EngineClient::Deliver(const MSG& msg) {
  // Replies are posted to the thread, not to a window, so DispatchMessage could not route them.
  if (msg.hwnd == 0 && msg.message == WM_ENGINE_REPLY) {
    // Replies count only from the server.
    if (msg.sender_pid != server_pid_) return;
    last_what_ = static_cast<int>(msg.wParam);
    last_reply_ = msg.lParam;
    // Cleared before OnReply, so a call made from that callback does not wait for the reply being
    // delivered.
    if (last_what_ == pending_) pending_ = -1;
    if (consumer_ != nullptr) consumer_->OnReply(last_what_, last_reply_);
    return;
  }
  DispatchMessage(&msg);
}

int64_t EngineClient::Pump(DWORD ms, int what) {
  // The timer gets GetMessage out of its wait when nothing else arrives. A time of 0 becomes 1 ms,
  // so Pump still returns.
  uintptr_t timer = SetTimer(0, 0, ms > 0 ? ms : 1, nullptr);
  MSG msg;
  int64_t result = -99;
  // An earlier reply with the same code must not count as the one awaited.
  last_what_ = -1;
  while (GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.hwnd == 0 && msg.message == WM_TIMER && msg.wParam == timer) break;
    Deliver(msg);
    if (what >= 0 && last_what_ == what) {
      result = last_reply_;
      break;
    }
  }
  KillTimer(0, timer);
  return result;
}

bool EngineClient::ServerEnded(DWORD* code) {
  if (process_ == 0) return false;
  DWORD c = STILL_ACTIVE;
  // If the exit code cannot be read, the server is taken as ended with code 0.
  if (!GetExitCodeProcess(process_, &c)) c = 0;
  if (c == STILL_ACTIVE) return false;
  if (code != nullptr) *code = c;
  return true;
}

void EngineClient::Close() {
  // A server found by Attach has no process handle here and is left running.
  if (process_ == 0) return;
  if (server_ != 0) PostMessage(server_, WM_CLOSE, 0, 0);
  // A send the worker began before the close is answered, not left to time out.
  closing_ = true;
  DWORD start = GetTickCount();
  while (WaitForSingleObject(process_, 20) == WAIT_TIMEOUT && GetTickCount() - start < ENGINE_CLIENT_WAIT_MS) {
    MSG msg;
    // The queue is pumped between short waits so that the server's sends get answers. Thread
    // messages, late replies among them, are removed without reaching the consumer.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
      if (msg.hwnd != 0) DispatchMessage(&msg);
  }
  closing_ = false;
  CloseHandle(process_);
  process_ = 0;
}
