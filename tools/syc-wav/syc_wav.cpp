// syc-wav: writes the signal of a binary item stream as a 16-bit mono WAV
// file at the rate of its SYC_C_SIG.
//   syc-wav [--sync] [--split N] [--sound] [--status FILE] IN.syc OUT.wav
// ("-" for standard input and output). SYC_SIG samples go in order, a
// SYC_SIL gives rate x ms / 1000 zero samples, other items are skipped.
// With --sync, one line per SYC_PHO_SYNC: sample position, code, count.
// OUT.wav is written by the rules of platform/out_file.h: a file (a link's
// target, a new name) through a temporary file renamed to it only once the
// whole stream was read, so a failed run leaves an existing OUT.wav as it
// was; standard output, a device or a FIFO as the samples come, the
// header's sizes at the maximum (the true ones where it can seek back).
// A signal longer than a WAV header can count (or than --split N samples)
// goes on in OUT-2.wav, OUT-3.wav, ... and each new file is named on
// standard error; a stream written straight is never split.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "../item-tools/item_tools.h"
#include "platform/wav_writer.h"
#include "psola/unit_items.h"

static const char kUsage[] =
    "usage: syc-wav [--sync] [--split N] [--sound] [--status FILE] IN.syc OUT.wav\n"
    "Writes the signal of a binary item stream (SYC_SIG samples, SYC_SIL as\n"
    "silence) as a 16-bit mono WAV file at the rate of its SYC_C_SIG. \"-\" reads\n"
    "standard input, or writes standard output. --sync prints one line per\n"
    "SYC_PHO_SYNC: sample position, phoneme code, count.\n"
    "OUT.wav, a file or a link to one, is replaced only when the whole stream was\n"
    "read; standard output, a device or a FIFO get the WAV as it is made, the\n"
    "header's sizes at the maximum (0xFFFFFFFF, a length not known yet); a folder\n"
    "or a file that may not be written is refused. A signal past what a WAV file\n"
    "holds (2147483629 samples, 4 GiB), or past N samples with --split N, goes on\n"
    "in OUT-2.wav, OUT-3.wav, ... (each named on standard error; a WAV written as\n"
    "it is made is never split).\n"
    "  --sound        a stream without a sample that is not 0 leaves no file\n"
    "  --status FILE  the file is kept only when FILE, which the stream's maker\n"
    "                 writes before it closes the stream, holds its exit status 0\n"
    "                 (with IN \"-\", FILE is read once standard input has ended)\n"
    "Exit status: 0 written; 1 a damaged stream; 2 usage; 3 OUT.wav cannot be\n"
    "written; 4 no sample (--sound); 5 every sample 0 (--sound); 6 FILE of --status\n"
    "does not hold 0 (nothing said: the maker says why).\n"
    "Example: syc-wav out.syc out.wav\n";

namespace {
// The most samples a WAV file holds: its RIFF size (36 + data bytes) is 32 bits.
constexpr uint64_t kMostSamples = (0xFFFFFFFFull - 36) / 2;
constexpr size_t kBuffer = 32768;  // samples written at a time

enum : int { EXIT_DAMAGED = 1, EXIT_USAGE = 2, EXIT_OUT = 3, EXIT_NO_SAMPLE = 4, EXIT_ZEROS = 5, EXIT_STATUS = 6 };

int fail(const char* text, const std::string& what = "", int code = EXIT_DAMAGED) {
  std::fprintf(stderr, "syc-wav: %s%s\n", text, what.c_str());
  return code;
}

// The name of part k (1 is OUT itself): "-k" before a final ".wav", else at the end.
std::string part_name(const std::string& out, int k) {
  if (k == 1) return out;
  const size_t n = out.size();
  const bool wav = n > 4 && out.compare(n - 4, 4, ".wav") == 0;
  return (wav ? out.substr(0, n - 4) : out) + "-" + std::to_string(k) + (wav ? ".wav" : "");
}

// The WAV files being written: one writer per part, the current one last.
struct WavOut {
  std::string out;                  // OUT.wav as given
  uint64_t most = kMostSamples;     // samples per part
  plat::AudioFormat format{0, 1, 16};
  std::vector<plat::WavWriter> parts;
  uint64_t in_part = 0;             // samples in the current part
  std::vector<uint8_t> buffer;      // samples not yet written
  bool straight = false;            // OUT is written as the samples come
  bool any = false, loud = false;   // a sample was put; one that is not 0
  std::string error;                // why OUT.wav could not be written
};

bool opened(WavOut* w, const std::string& name) {
  w->parts.emplace_back();
  return plat::wav_writer_open(&w->parts.back(), name, &w->error) == 0;
}

bool flush(WavOut* w) {
  if (w->buffer.empty()) return true;
  const bool ok = plat::wav_writer_write(&w->parts.back(), w->buffer.data(), w->buffer.size()) == 0;
  w->buffer.clear();
  return ok;
}

// Starts the next part, named on standard error.
bool next_part(WavOut* w) {
  if (!flush(w)) return false;
  const std::string name = part_name(w->out, int(w->parts.size()) + 1);
  if (!opened(w, name) || plat::wav_writer_begin(&w->parts.back(), w->format) != 0) return false;
  w->in_part = 0;
  std::fprintf(stderr, "syc-wav: the signal goes on in %s\n", name.c_str());
  return true;
}

bool put(WavOut* w, int16_t v) {
  if (w->in_part == w->most && !next_part(w)) return false;
  w->buffer.push_back(uint8_t(v));
  w->buffer.push_back(uint8_t(uint16_t(v) >> 8));
  ++w->in_part;
  w->any = true;
  w->loud = w->loud || v != 0;
  return w->buffer.size() < 2 * kBuffer || flush(w);
}

// Ends the run: every part kept (renamed to its name) when all went well,
// else every temporary file removed.
bool finish(WavOut* w, bool keep) {
  keep = flush(w) && keep;
  for (plat::WavWriter& part : w->parts) {
    std::string error;
    if (!part.ok && w->error.empty())
      w->error = "cannot write " + part.out.name + ": " + std::strerror(part.failure);
    if (plat::wav_writer_close(&part, keep, &error) != 0) {
      if (w->error.empty()) w->error = error;
      keep = false;
    }
  }
  return keep;
}

// True when the file holds the status 0 (blanks aside).
bool status_zero(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  char text[32] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  std::string status(text, n);
  while (!status.empty() && std::strchr(" \t\r\n", status.back()) != nullptr) status.pop_back();
  return status == "0";
}
}  // namespace

int main(int argc, char** argv) {
  bool sync = false, sound = false;
  const char* status_file = nullptr;
  std::vector<const char*> files;
  WavOut w;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--sync") == 0) {
      sync = true;
    } else if (std::strcmp(argv[i], "--sound") == 0) {
      sound = true;
    } else if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc) {
      status_file = argv[++i];
    } else if (std::strcmp(argv[i], "--split") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n == 0 || n > kMostSamples) {
        std::fputs(kUsage, stderr);
        return EXIT_USAGE;
      }
      w.most = n;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return EXIT_USAGE;
  }
  if (sync && std::strcmp(files[1], "-") == 0)
    return fail("--sync prints on standard output: OUT.wav cannot be \"-\" with it", "", EXIT_USAGE);
  w.out = files[1];
  SycMessageOpen("stderr");
  SycTask task;
  item_tool_task(&task, "syc-wav", SYC_ITF_SYC);
  if (!SykOpenIn(&task, std::strcmp(files[0], "-") == 0 ? "" : files[0])) return EXIT_DAMAGED;
  // OUT.wav is opened before the stream is read: a refused name fails at once.
  if (!opened(&w, w.out)) {
    SykCloseIn(&task);
    return fail(w.error.c_str(), "", EXIT_OUT);
  }
  w.straight = w.parts[0].out.temp.empty();
  if (w.straight) w.most = UINT64_MAX;
  uint64_t position = 0;  // samples so far, over every part
  int result = 0;
  auto put_or_fail = [&](int16_t v) {
    if (!put(&w, v)) result = EXIT_OUT;
    return result == 0;
  };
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
      else if (w.format.rate != 0 && f.rate != w.format.rate) result = fail("a second sampling rate in the stream");
      else if (w.format.rate == 0) {
        w.format.rate = f.rate;
        if (plat::wav_writer_begin(&w.parts[0], w.format) != 0) result = EXIT_OUT;
      }
    } else if (item.type == SYC_SIG && n > 0) {
      if (w.format.rate == 0) result = fail("samples before any SYC_C_SIG");
      for (int k = 0; result == 0 && k + 1 < n; k += 2, ++position)
        put_or_fail(int16_t(bytes[k] | (bytes[k + 1] << 8)));
    } else if (item.type == SYC_SIL) {
      if (w.format.rate == 0) result = fail("a silence before any SYC_C_SIG");
      const uint64_t zeros = uint64_t(w.format.rate) * item_value(item) / 1000;
      for (uint64_t k = 0; result == 0 && k < zeros; ++k, ++position) put_or_fail(0);
    } else if (item.type == SYC_PHO_SYNC && sync && n >= int(sizeof(SycPhoSyncData))) {
      SycPhoSyncData p;
      std::memcpy(&p, bytes, sizeof p);
      std::string code(p.code, 2);
      while (!code.empty() && (code.back() == ' ' || code.back() == '\0')) code.pop_back();
      std::printf("%llu %s %d\n", static_cast<unsigned long long>(position), code.c_str(), p.count);
    }
    SycSkip(&task, &item);
    // What is written straight goes out item by item: a player starts at once.
    if (result == 0 && w.straight && !flush(&w)) result = EXIT_OUT;
    if (result != 0) break;
  }
  SykCloseIn(&task);
  SycMessageClose();
  if (result == 0 && w.format.rate == 0) result = fail("no SYC_C_SIG in ", files[0]);
  if (result == 0 && sound && !w.any) result = fail("no sample in the stream", "", EXIT_NO_SAMPLE);
  if (result == 0 && sound && !w.loud) result = fail("every sample of the stream is 0", "", EXIT_ZEROS);
  if (result == 0 && status_file != nullptr) {
    // The maker writes its status before it closes the stream, after the
    // stream's end item: standard input is read to its end first.
    if (std::strcmp(files[0], "-") == 0) {
      char rest[4096];
      for (ssize_t n = 1; n > 0 || (n < 0 && errno == EINTR);) n = read(STDIN_FILENO, rest, sizeof rest);
    }
    if (!status_zero(status_file)) result = EXIT_STATUS;
  }
  if (!finish(&w, result == 0) && (result == 0 || result == EXIT_OUT)) result = fail(w.error.c_str(), "", EXIT_OUT);
  return result;
}
