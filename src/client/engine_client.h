// The client side of the engine server: starts the server program (or finds
// a running one), attaches a shared mapping holding the call record,
// identifies itself, initialises the engine and makes its calls. Its hidden
// window answers the server's ping and hands the server's notices to a
// consumer. One client per thread: every wait pumps the calling thread's queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/objects.h"
#include "platform/window.h"

// What the server tells the client, as it arrives.
class EngineConsumer {
 public:
  virtual ~EngineConsumer() = default;
  // WM_ENGINE_REPLY (what: 1285, 1287 or a call code).
  virtual void OnReply(int what, int64_t result) { (void)what, (void)result; }
  virtual void OnWaiting() {}
  virtual void OnPurged() {}
  // WM_ENGINE_PARAM: 1 pitch, 2 speed (percent).
  virtual void OnParam(int which, int64_t value) { (void)which, (void)value; }
  // ZEPHAL_NOTIF (code, value).
  virtual void OnNotif(int code, int64_t value) { (void)code, (void)value; }
};

constexpr size_t ENGINE_CLIENT_MAPPING = 1u << 20;   // bytes of the shared mapping
constexpr plat::DWORD ENGINE_CLIENT_WAIT_MS = 10000;  // bound of every wait for the server

class EngineClient {
 public:
  explicit EngineClient(EngineConsumer* consumer) : consumer_(consumer) {}
  ~EngineClient();
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  // Starts program in the server's data folder (its registry value
  // ZephalPath\DataCommon) and waits for its window. false and error() on failure.
  bool Start(const char* program);
  // Finds a running server's window.
  bool Attach();
  // Maps the call record, ATTACH and CLIENT; the answers go to the consumer.
  // The answers of ATTACH and CLIENT (1 accepted).
  bool Connect(int64_t* attach, int64_t* client);
  // CALL_INIT with settings version 1 and the voice (null: "default"): the
  // call's answer; the worker's reply (0, 2 ready or 3 failed) follows.
  int64_t Init(const char* voice);
  // A synchronous call with the argument; -99 when the server did not answer.
  int64_t Call(int code, int32_t argument = 0);
  // CALL_SPEAK of bytes (CP866 text).
  int64_t Speak(const std::string& bytes);
  // An asynchronous call: posted; the mapping stays as it is until its reply.
  bool CallAsync(int code, int32_t argument = 0);
  // Pumps the queue for ms, or until a reply to what arrives (what -1: none
  // awaited). The reply's result, or -99.
  int64_t Pump(plat::DWORD ms, int what = -1);
  // Closes a server this client started (WM_CLOSE) and waits, bounded, for its end.
  void Close();

  plat::HWND server() const { return server_; }
  plat::DWORD server_pid() const { return server_pid_; }
  const std::string& error() const { return error_; }
  // LRESULT of the hidden window (tests): the platform calls it.
  static plat::LRESULT WindowProc(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);

 private:
  bool Fail(const std::string& why);
  bool WaitPending();
  void Deliver(const plat::MSG& msg);

  EngineConsumer* consumer_;
  plat::HWND server_ = 0, window_ = 0;
  plat::DWORD server_pid_ = 0;
  plat::HANDLE process_ = 0;  // the server, when this client started it
  plat::HANDLE mapping_ = 0;
  uint8_t* view_ = nullptr;
  int pending_ = -1;  // code of an asynchronous call not yet answered
  int64_t last_reply_ = -99;
  int last_what_ = -1;
  std::string error_;
};
