/*
 * Turns the engine's answers into printed reply lines, JSON log lines and WAV samples. Records and
 * notices go through Write, which maps a byte position within the utterance to a sample offset in
 * the whole WAV. Three counters carry this: samples_ grows with the samples, utterance_ marks
 * where the open utterance began, and position_ holds the bytes received in it. An end, a purge
 * and Close move on to the next utterance through NextUtterance.
 */
#include "client_log.h"

#include <cerrno>
#include <cstring>

// A log that was not closed belongs to a run that failed: its WAV is not kept.
ClientLog::~ClientLog() { Close(false); }

bool ClientLog::OpenLog(const std::string& path, std::string* error) {
  log_ = std::fopen(path.c_str(), "w");
  if (log_ == nullptr) *error = "cannot write " + path + ": " + std::strerror(errno);
  return log_ != nullptr;
}

bool ClientLog::OpenWav(const std::string& path, int rate, std::string* error) {
  const plat::AudioFormat format{static_cast<uint32_t>(rate), 1, 16};
  if (plat::wav_writer_open(&wav_, path, error) != 0) return false;
  // Set before the header is begun, so that Close(false) discards the file when that fails.
  wav_open_ = true;
  if (plat::wav_writer_begin(&wav_, format) == 0) return true;
  *error = "cannot write " + path + ": " + std::strerror(wav_.failure);
  Close(false);
  return false;
}

void ClientLog::Close(bool keep) {
  // Must run before the WAV is closed, as it may still write a pending odd byte. A second Close
  // finds both files closed and does nothing more to them.
  NextUtterance();
  if (wav_open_) {
    std::string error;
    if (plat::wav_writer_close(&wav_, keep && !failed, &error) != 0) failed = true;
    wav_open_ = false;
  }
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
}

void ClientLog::Write(const char* ev, int64_t value, uint32_t pos) {
  if (log_ == nullptr) return;
  // A record at byte 1600 of an utterance that starts at sample 1000 gets wav 1000 + 1600 / 2 =
  // 1800.
  std::fprintf(log_, "{\"ev\":\"%s\",\"value\":%lld,\"pos\":%u,\"wav\":%llu}\n", ev,
               static_cast<long long>(value), pos, static_cast<unsigned long long>(utterance_ + pos / 2));
  std::fflush(log_);
}

void ClientLog::OnReply(int what, int64_t result) {
  if (what >= static_cast<int>(WM_ENGINE_CALL)) return;  // ATTACH and CLIENT: printed by init
  std::printf("reply %d %lld\n", what, static_cast<long long>(result));
  std::fflush(stdout);
  if (what == CALL_STOP && result == REPLY_ENDED) ended = 1;
}

void ClientLog::OnPurged() {
  // Logged first, because NextUtterance sets position_ to 0.
  Write("purged", 1, position_);
  NextUtterance();
}

void ClientLog::OnNotif(int code, int64_t v) {
  if (code == ZEPHAL_NOTIF_NO_AUDIO) ++no_audio;
  Write(("notif" + std::to_string(code)).c_str(), v, position_);
}

void ClientLog::OnSamples(const uint8_t* bytes, size_t n, uint32_t pos) {
  Write("samples", static_cast<int64_t>(n), pos);
  position_ = pos + static_cast<uint32_t>(n);
  // Whole samples go to the file; an odd byte waits for the next record.
  auto put = [this](const uint8_t* p, size_t count) {
    if (wav_open_ && count > 0 && plat::wav_writer_write(&wav_, p, count) != 0) failed = true;
    // Counted without a WAV too, so the log's offsets do not depend on one being written.
    samples_ += count / 2;
  };
  if (odd_ && n > 0) {
    const uint8_t pair[2] = {odd_byte_, bytes[0]};
    put(pair, 2);
    odd_ = false;
    ++bytes;
    --n;
  }
  // Five bytes with none pending give whole = 4 and keep the fifth; three more then make one pair
  // and one whole sample.
  size_t whole = n & ~static_cast<size_t>(1);
  put(bytes, whole);
  if (n > whole) {
    odd_ = true;
    odd_byte_ = bytes[whole];
  }
}

void ClientLog::OnRecord(int kind, const uint8_t* bytes, size_t, uint32_t pos) {
  int16_t v;  // phoneme record: its sample count; prosody record: its segment count
  std::memcpy(&v, bytes + (kind == AUDIO_CD_PHOSYNC ? 2 : 0), 2);
  Write(kind == AUDIO_CD_PHOSYNC ? "phosync" : "proso", v, pos);
}

namespace {
std::string event_name(uint32_t kind, const char* other) {
  if (kind == 2) return "bookmark";
  if (kind == 0) return "notification";
  return other + std::to_string(kind);
}
}  // namespace

void ClientLog::OnEvent(const AudioEventRecord& r, uint32_t) {
  Write(event_name(r.kind, "event").c_str(), r.value, r.position);
}

void ClientLog::OnPhoneme(const PhoSyncPosRecord& r, uint32_t) { Write("phoneme", r.part, r.position); }

void ClientLog::OnAudioNotify(int what, int32_t value, uint32_t pos) {
  if (what == 4) Write("volume", value & 0xFFFF, pos);
  else Write(event_name(static_cast<uint32_t>(what), "notify").c_str(), value, pos);
}

void ClientLog::OnEnd(uint32_t bytes) {
  Write("end", bytes, bytes);
  ++ends;
  NextUtterance();
}

void ClientLog::OnBadRecord(uint64_t kind, size_t) { Write("bad-record", static_cast<int64_t>(kind), position_); }

void ClientLog::NextUtterance() {
  if (odd_) {
    const uint8_t pair[2] = {odd_byte_, 0};
    if (wav_open_ && plat::wav_writer_write(&wav_, pair, 2) != 0) failed = true;
    ++samples_;
    odd_ = false;
  }
  // Taken after the padded sample is counted, so the next utterance starts behind it.
  utterance_ = samples_;
  position_ = 0;
}
