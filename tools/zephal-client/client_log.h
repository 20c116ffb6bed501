// What zephal-client does with the server's answers: replies printed as
// answer lines, the received samples written to a WAV file in order, and
// every audio record and notice written as a compact JSON line:
//   {"ev":"bookmark","value":7,"pos":1600,"wav":800}
// "pos" is the utterance byte position (the record's own position where it
// carries one, else the bytes received in the utterance so far) and "wav"
// the WAV sample offset it falls on. Utterances follow each other in the WAV.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "client/engine_client.h"
#include "platform/wav_writer.h"

class ClientLog : public EngineConsumer {
 public:
  ClientLog() = default;
  ~ClientLog() override;
  ClientLog(const ClientLog&) = delete;
  ClientLog& operator=(const ClientLog&) = delete;

  // Writes the JSON lines to path. false with *error on failure.
  bool OpenLog(const std::string& path, std::string* error);
  // Writes the samples to a 16-bit mono WAV file at rate (1000 to 384000 Hz),
  // by the output rules of platform/out_file.h: a file is only replaced by
  // a Close that keeps it.
  bool OpenWav(const std::string& path, int rate, std::string* error);
  // Writes a pending odd byte (as a zero-padded sample) and closes both
  // files; the WAV is kept only with keep and when every write succeeded
  // (else failed is set, or an existing file stays as it was).
  void Close(bool keep = true);
  void Write(const char* ev, int64_t value, uint32_t pos);

  int ended = 0;    // the run's end (1, 1) came
  int ends = 0;     // WM_AUDIO_END notices so far
  int waitings = 0;  // notices that the engine waits for text, so far
  int no_audio = 0;  // notices that a text with words made no audio, so far
  bool failed = false;  // a WAV write failed, or a kept WAV could not be finished

  void OnReply(int what, int64_t result) override;
  void OnWaiting() override {
    ++waitings;
    Write("waiting", 0, position_);
  }
  void OnPurged() override;
  void OnParam(int which, int64_t v) override { Write(which == 1 ? "pitch" : "speed", v, position_); }
  void OnNotif(int code, int64_t v) override;
  void OnSamples(const uint8_t* bytes, size_t n, uint32_t pos) override;
  void OnRecord(int kind, const uint8_t* bytes, size_t n, uint32_t pos) override;
  void OnEvent(const AudioEventRecord& r, uint32_t pos) override;
  void OnPhoneme(const PhoSyncPosRecord& r, uint32_t pos) override;
  void OnAudioNotify(int what, int32_t value, uint32_t pos) override;
  void OnEnd(uint32_t bytes) override;
  void OnBadRecord(uint64_t kind, size_t n) override;

 private:
  void NextUtterance();

  FILE* log_ = nullptr;
  plat::WavWriter wav_;
  bool wav_open_ = false;
  uint64_t samples_ = 0;      // samples received (all utterances)
  uint64_t utterance_ = 0;    // sample offset of the open utterance's start
  uint32_t position_ = 0;     // bytes received in the open utterance
  bool odd_ = false;          // a byte waits for its sample's second byte
  uint8_t odd_byte_ = 0;
};
