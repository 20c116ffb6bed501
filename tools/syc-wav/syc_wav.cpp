// syc-wav: writes the signal of a binary item stream as a 16-bit mono WAV
// file at the rate of its SYC_C_SIG.
//   syc-wav [--sync] [--split N] IN.syc OUT.wav   ("-" for standard input)
// SYC_SIG samples go in order, a SYC_SIL gives rate x ms / 1000 zero
// samples, other items are skipped. With --sync, one line per SYC_PHO_SYNC:
// sample position, code, count.
// The samples are written as they are read, through a small buffer, into a
// temporary file beside OUT.wav whose header is written last; the file is
// renamed to OUT.wav only once the whole stream was read, so a failed run
// leaves an existing OUT.wav as it was. A signal longer than a WAV header
// can count (or than --split N samples) goes on in OUT-2.wav, OUT-3.wav, ...
// and each new file is named on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "../item-tools/item_tools.h"
#include "psola/unit_items.h"

static const char kUsage[] =
    "usage: syc-wav [--sync] [--split N] IN.syc OUT.wav\n"
    "Writes the signal of a binary item stream (SYC_SIG samples, SYC_SIL as\n"
    "silence) as a 16-bit mono WAV file at the rate of its SYC_C_SIG. \"-\" reads\n"
    "standard input. --sync prints one line per SYC_PHO_SYNC: sample position,\n"
    "phoneme code, count. A signal past what a WAV file holds (2147483629\n"
    "samples, 4 GiB), or past N samples with --split N, goes on in OUT-2.wav,\n"
    "OUT-3.wav, ... (each named on standard error). OUT.wav is replaced only\n"
    "when the whole stream was read.\n"
    "Example: syc-wav out.syc out.wav\n";

namespace {
// The most samples a WAV file holds: its RIFF size (36 + data bytes) is 32 bits.
constexpr uint64_t kMostSamples = (0xFFFFFFFFull - 36) / 2;
constexpr size_t kBuffer = 32768;  // samples written at a time

int fail(const char* text, const std::string& what = "") {
  std::fprintf(stderr, "syc-wav: %s%s\n", text, what.c_str());
  return 1;
}

void put32(uint8_t* at, uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = uint8_t(v >> (8 * k));
}
void put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

// The name of part k (1 is OUT itself): "-k" before a final ".wav", else at the end.
std::string part_name(const std::string& out, int k) {
  if (k == 1) return out;
  const size_t n = out.size();
  const bool wav = n > 4 && out.compare(n - 4, 4, ".wav") == 0;
  return (wav ? out.substr(0, n - 4) : out) + "-" + std::to_string(k) + (wav ? ".wav" : "");
}

// The WAV files being written: the current part's temporary file, and the
// parts finished before it.
struct WavOut {
  std::string out;                  // OUT.wav as given
  uint64_t most = kMostSamples;     // samples per part
  uint32_t rate = 0;
  int part = 0;
  FILE* file = nullptr;
  std::string temp;                 // the current part's temporary file
  uint64_t in_part = 0;             // samples in the current part
  std::vector<std::string> temps;   // every part's temporary file, in order
  std::vector<int16_t> buffer;
  bool ok = true;
};

bool flush(WavOut* w) {
  if (!w->buffer.empty()) {
    std::vector<uint8_t> bytes(w->buffer.size() * 2);
    for (size_t i = 0; i < w->buffer.size(); ++i) put16(&bytes[2 * i], uint16_t(w->buffer[i]));
    w->ok = w->ok && std::fwrite(bytes.data(), 1, bytes.size(), w->file) == bytes.size();
    w->buffer.clear();
  }
  return w->ok;
}

// The mode fopen gives a new file: 0666 less the umask.
mode_t file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Starts the next part: a temporary file beside its name, the header's place
// left blank.
bool open_part(WavOut* w) {
  const std::string name = part_name(w->out, ++w->part);
  std::string temp = name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return w->ok = false;
  w->temps.push_back(temp);
  w->temp = temp;
  fchmod(fd, file_mode());
  w->file = fdopen(fd, "wb");
  if (w->file == nullptr) {
    close(fd);
    return w->ok = false;
  }
  w->in_part = 0;
  const uint8_t blank[44] = {};
  w->ok = std::fwrite(blank, 1, sizeof blank, w->file) == sizeof blank;
  if (w->part > 1) std::fprintf(stderr, "syc-wav: the signal goes on in %s\n", name.c_str());
  return w->ok;
}

// Writes the current part's header and closes it.
bool close_part(WavOut* w) {
  if (w->file == nullptr) return w->ok;
  flush(w);
  uint8_t h[44];
  const uint32_t data = uint32_t(w->in_part * 2);
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 1);
  put32(h + 24, w->rate);
  put32(h + 28, w->rate * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
  w->ok = w->ok && std::fseek(w->file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, w->file) == sizeof h;
  w->ok = std::fclose(w->file) == 0 && w->ok;
  w->file = nullptr;
  return w->ok;
}

bool put(WavOut* w, int16_t v) {
  if (w->in_part == w->most && !(close_part(w) && open_part(w))) return false;
  w->buffer.push_back(v);
  ++w->in_part;
  return w->buffer.size() < kBuffer || flush(w);
}

// Ends the run: every part renamed to its name when all went well, else
// every temporary file removed.
bool finish(WavOut* w, bool keep) {
  close_part(w);
  keep = keep && w->ok;
  for (size_t k = 0; k < w->temps.size(); ++k) {
    if (keep && std::rename(w->temps[k].c_str(), part_name(w->out, int(k) + 1).c_str()) != 0) keep = false;
    if (!keep) std::remove(w->temps[k].c_str());
  }
  return keep;
}
}  // namespace

int main(int argc, char** argv) {
  bool sync = false;
  std::vector<const char*> files;
  WavOut w;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--sync") == 0) {
      sync = true;
    } else if (std::strcmp(argv[i], "--split") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n == 0 || n > kMostSamples) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      w.most = n;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  w.out = files[1];
  SycMessageOpen("stderr");
  SycTask task;
  item_tool_task(&task, "syc-wav", SYC_ITF_SYC);
  if (!SykOpenIn(&task, std::strcmp(files[0], "-") == 0 ? "" : files[0])) return 1;
  uint64_t position = 0;  // samples so far, over every part
  int result = 0;
  for (;;) {
    SycItem item;
    const int got = item_tool_next(&task, &item);
    if (got < 0) {
      result = fail("damaged item stream ", files[0]);
      break;
    }
    if (got == 0) break;
    const int n = item_bytes(item);
    const auto* bytes = static_cast<const uint8_t*>(item_ptr(item));
    if (item.type == SYC_C_SIG) {
      SycSigFormat f{};
      std::memcpy(&f, bytes, size_t(n < int(sizeof f) ? n : int(sizeof f)));
      if (n < int(sizeof f) || f.rate == 0) result = fail("SYC_C_SIG without a rate");
      else if (w.rate != 0 && f.rate != w.rate) result = fail("a second sampling rate in the stream");
      w.rate = f.rate;
      if (result == 0 && w.part == 0 && !open_part(&w)) result = fail("cannot write ", w.out);
    } else if (item.type == SYC_SIG && n > 0) {
      if (w.rate == 0) result = fail("samples before any SYC_C_SIG");
      for (int k = 0; result == 0 && k + 1 < n; k += 2, ++position)
        if (!put(&w, int16_t(bytes[k] | (bytes[k + 1] << 8)))) result = fail("cannot write ", w.out);
    } else if (item.type == SYC_SIL) {
      if (w.rate == 0) result = fail("a silence before any SYC_C_SIG");
      const uint64_t zeros = uint64_t(w.rate) * item_value(item) / 1000;
      for (uint64_t k = 0; result == 0 && k < zeros; ++k, ++position)
        if (!put(&w, 0)) result = fail("cannot write ", w.out);
    } else if (item.type == SYC_PHO_SYNC && sync && n >= int(sizeof(SycPhoSyncData))) {
      SycPhoSyncData p;
      std::memcpy(&p, bytes, sizeof p);
      std::string code(p.code, 2);
      while (!code.empty() && (code.back() == ' ' || code.back() == '\0')) code.pop_back();
      std::printf("%llu %s %d\n", static_cast<unsigned long long>(position), code.c_str(), p.count);
    }
    SycSkip(&task, &item);
    if (result != 0) break;
  }
  SykCloseIn(&task);
  SycMessageClose();
  if (result == 0 && w.rate == 0) result = fail("no SYC_C_SIG in ", files[0]);
  if (!finish(&w, result == 0) && result == 0) result = fail("cannot write ", w.out);
  return result;
}
