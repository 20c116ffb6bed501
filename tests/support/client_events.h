// What zephal-client wrote: its JSON-lines log ("--log") as records, and the
// samples of its WAV file ("--out").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsup {

struct ClientEvent {
  std::string ev;  // "samples", "phoneme", "bookmark", "end", "purged", ...
  long long value, pos, wav;
};
// The records of a log file in order (none when it cannot be read).
std::vector<ClientEvent> read_client_log(const std::string& path);
// The records of one kind, in order.
std::vector<ClientEvent> only_events(const std::vector<ClientEvent>& all, const std::string& ev);
// The 16-bit samples of a WAV file with a 44-byte header (none when shorter).
std::vector<int16_t> wav_samples(const std::string& path);
// The sample rate in a WAV file's header (0 when it has none).
uint32_t wav_rate(const std::string& path);

}  // namespace testsup
