// The client side of the engine server: starts the server program (or finds
// a running one), attaches a shared mapping holding the call record,
// identifies itself, initialises the engine and makes its calls. Its hidden
// window answers the server's ping and hands the server's notices and audio
// output (from the server's process only) to a consumer. After a WAITING
// notice, while an utterance is open (audio received since the last end or
// purge) and the consumer has room, it wakes the server's worker. One client
// per thread: every wait pumps the calling thread's queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/objects.h"
#include "platform/window.h"
#include "server/engine_protocol.h"

// What the server tells the client, as it arrives. The audio part: pos is
// the utterance position, the bytes of samples received in the utterance
// before the record; it restarts at 0 after each end and each purge.
class EngineConsumer {
 public:
  virtual ~EngineConsumer() = default;
  // WM_ENGINE_REPLY (what: 1285, 1287 or a call code).
  virtual void OnReply(int what, int64_t result) { (void)what, (void)result; }
  virtual void OnWaiting() {}
  // The text was dropped; the utterance position is back at 0.
  virtual void OnPurged() {}
  // WM_ENGINE_PARAM: 1 pitch, 2 speed (percent).
  virtual void OnParam(int which, int64_t value) { (void)which, (void)value; }
  // ZEPHAL_NOTIF (code, value).
  virtual void OnNotif(int code, int64_t value) { (void)code, (void)value; }

  // WM_AUDIO_SPACE: AUDIO_SPACE_ACCEPTING | free bytes (at most
  // AUDIO_SPACE_FREE), or 0 to take nothing now. A client that does not play
  // takes everything: accepting, 128000 free.
  virtual uint32_t OnSpace() { return AUDIO_SPACE_ACCEPTING | 128000u; }
  // WM_AUDIO_STATUS: AUDIO_STATUS_PLAYING while audio taken is still
  // playing, else 0 (the default: nothing plays).
  virtual uint32_t OnStatus() { return 0; }
  // AUDIO_CD_SAMPLES: n bytes of 16-bit mono PCM, valid during the call.
  virtual void OnSamples(const uint8_t* bytes, size_t n, uint32_t pos) { (void)bytes, (void)n, (void)pos; }
  // AUDIO_CD_PHOSYNC (24 bytes) and AUDIO_CD_PROSO (48 bytes) as they came.
  virtual void OnRecord(int kind, const uint8_t* bytes, size_t n, uint32_t pos) {
    (void)kind, (void)bytes, (void)n, (void)pos;
  }
  virtual void OnEvent(const AudioEventRecord& r, uint32_t pos) { (void)r, (void)pos; }
  virtual void OnPhoneme(const PhoSyncPosRecord& r, uint32_t pos) { (void)r, (void)pos; }
  // WM_AUDIO_NOTIFY: (4, v | v << 16) the volume, else (event kind, value).
  virtual void OnAudioNotify(int what, int32_t value, uint32_t pos) { (void)what, (void)value, (void)pos; }
  // After a WAITING notice while an utterance is open: true to wake the
  // worker now. The default: the consumer has room (OnSpace). A consumer that
  // answers false may call EngineClient::Wake later, from any thread.
  virtual bool OnWakeRoom() {
    uint32_t space = OnSpace();
    return (space & AUDIO_SPACE_ACCEPTING) != 0 && (space & AUDIO_SPACE_FREE) != 0;
  }
  // WM_AUDIO_END: the utterance's last samples came; bytes its length.
  virtual void OnEnd(uint32_t bytes) { (void)bytes; }
  // A WM_COPYDATA of an unknown kind or of the wrong size: dropped.
  virtual void OnBadRecord(uint64_t kind, size_t n) { (void)kind, (void)n; }
};

// The rate of the server's output samples: 16000 Hz when its registry value
// SpeechParam\DicoFreq is 16, else 8000.
int EngineOutputRate();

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
  // CALL_WAKE without touching the call record, from any thread (a player
  // that finds room later): true when the server answered.
  bool Wake();
  // Pumps the queue for ms, or until a reply to what arrives (what -1: none
  // awaited). The reply's result, or -99.
  int64_t Pump(plat::DWORD ms, int what = -1);
  // Closes a server this client started (WM_CLOSE) and waits, bounded, for
  // its end, answering the server's sends meanwhile with the defaults.
  void Close();
  // True when a server this client started has ended (it is reaped then);
  // *code gets its exit code (128 + the signal of a killed one).
  bool ServerEnded(plat::DWORD* code);

  plat::HWND server() const { return server_; }
  plat::HWND window() const { return window_; }  // the hidden window
  plat::DWORD server_pid() const { return server_pid_; }
  const std::string& error() const { return error_; }
  // Bytes of samples received in the open utterance; whether one is open.
  uint32_t utterance_position() const { return position_; }
  bool utterance_open() const { return open_; }
  // LRESULT of the hidden window (tests): the platform calls it.
  static plat::LRESULT WindowProc(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);

 private:
  bool Fail(const std::string& why);
  bool WaitPending();
  void Deliver(const plat::MSG& msg);
  void Record(const plat::COPYDATASTRUCT& cd);
  void Waiting();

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
  uint32_t position_ = 0;  // sample bytes of the open utterance
  bool open_ = false;
  bool closing_ = false;  // Close is waiting for the server's end
};
