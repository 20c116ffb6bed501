/*
 * Reads back the files a client run leaves behind. The log is parsed record by record into a list
 * that can then be filtered by event name, and the WAV readers take fixed positions in a 44-byte
 * header.
 */
#include "client_events.h"

#include <cstdio>
#include <cstring>
#include "test_support.h"

namespace testsup {

std::vector<ClientEvent> read_client_log(const std::string& path) {
  std::vector<ClientEvent> all;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return all;
  char ev[64];
  ClientEvent e;
  // Reading stops at the first record of another form, and the records before it are kept.
  while (std::fscanf(f, " {\"ev\":\"%63[^\"]\",\"value\":%lld,\"pos\":%lld,\"wav\":%lld}", ev, &e.value, &e.pos,
                     &e.wav) == 4) {
    e.ev = ev;
    all.push_back(e);
  }
  std::fclose(f);
  return all;
}

std::vector<ClientEvent> only_events(const std::vector<ClientEvent>& all, const std::string& ev) {
  std::vector<ClientEvent> some;
  for (const ClientEvent& e : all)
    if (e.ev == ev) some.push_back(e);
  return some;
}

std::vector<int16_t> wav_samples(const std::string& path) {
  std::string bytes = read_file(path);
  if (bytes.size() < 44) return {};
  // An odd last byte is left out.
  std::vector<int16_t> s((bytes.size() - 44) / 2);
  std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
  return s;
}

uint32_t wav_rate(const std::string& path) {
  std::string bytes = read_file(path);
  if (bytes.size() < 44) return 0;
  uint32_t rate;
  std::memcpy(&rate, bytes.data() + 24, 4);
  return rate;
}

}  // namespace testsup
