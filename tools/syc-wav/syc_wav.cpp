// syc-wav: writes the signal of a binary item stream as a 16-bit mono WAV
// file at the rate of its SYC_C_SIG.
//   syc-wav [--sync] IN.syc OUT.wav   ("-" for standard input)
// SYC_SIG samples go in order, a SYC_SIL gives rate x ms / 1000 zero
// samples, other items are skipped. With --sync, one line per SYC_PHO_SYNC:
// sample position, code, count.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "../item-tools/item_tools.h"
#include "psola/unit_items.h"

static const char kUsage[] =
    "usage: syc-wav [--sync] IN.syc OUT.wav\n"
    "Writes the signal of a binary item stream (SYC_SIG samples, SYC_SIL as\n"
    "silence) as a 16-bit mono WAV file at the rate of its SYC_C_SIG. \"-\" reads\n"
    "standard input. --sync prints one line per SYC_PHO_SYNC: sample position,\n"
    "phoneme code, count.\n"
    "Example: syc-wav out.syc out.wav\n";

namespace {
int fail(const char* text, const char* what = "") {
  std::fprintf(stderr, "syc-wav: %s%s\n", text, what);
  return 1;
}

void put32(std::string* s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s->push_back(char(v >> (8 * k)));
}
void put16(std::string* s, uint16_t v) {
  s->push_back(char(v));
  s->push_back(char(v >> 8));
}

bool write_wav(const char* path, uint32_t rate, const std::vector<int16_t>& samples) {
  std::string h = "RIFF";
  const uint32_t data = uint32_t(samples.size() * 2);
  put32(&h, 36 + data);
  h += "WAVEfmt ";
  put32(&h, 16);
  put16(&h, 1);
  put16(&h, 1);
  put32(&h, rate);
  put32(&h, rate * 2);
  put16(&h, 2);
  put16(&h, 16);
  h += "data";
  put32(&h, data);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
  for (int16_t v : samples) {
    const unsigned char b[2] = {uint8_t(uint16_t(v)), uint8_t(uint16_t(v) >> 8)};
    ok = ok && std::fwrite(b, 1, 2, f) == 2;
  }
  return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  bool sync = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--sync") == 0) sync = true;
    else files.push_back(argv[i]);
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SycMessageOpen("stderr");
  SycTask task;
  item_tool_task(&task, "syc-wav", SYC_ITF_SYC);
  if (!SykOpenIn(&task, std::strcmp(files[0], "-") == 0 ? "" : files[0])) return 1;
  std::vector<int16_t> samples;
  uint32_t rate = 0;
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
      else if (rate != 0 && f.rate != rate) result = fail("a second sampling rate in the stream");
      rate = f.rate;
    } else if (item.type == SYC_SIG && n > 0) {
      if (rate == 0) result = fail("samples before any SYC_C_SIG");
      for (int k = 0; k + 1 < n; k += 2) samples.push_back(int16_t(bytes[k] | (bytes[k + 1] << 8)));
    } else if (item.type == SYC_SIL) {
      if (rate == 0) result = fail("a silence before any SYC_C_SIG");
      samples.resize(samples.size() + size_t(uint64_t(rate) * item_value(item) / 1000), 0);
    } else if (item.type == SYC_PHO_SYNC && sync && n >= int(sizeof(SycPhoSyncData))) {
      SycPhoSyncData p;
      std::memcpy(&p, bytes, sizeof p);
      std::string code(p.code, 2);
      while (!code.empty() && (code.back() == ' ' || code.back() == '\0')) code.pop_back();
      std::printf("%zu %s %d\n", samples.size(), code.c_str(), p.count);
    }
    SycSkip(&task, &item);
    if (result != 0) break;
  }
  SykCloseIn(&task);
  SycMessageClose();
  if (result == 0 && rate == 0) result = fail("no SYC_C_SIG in ", files[0]);
  if (result == 0 && !write_wav(files[1], rate, samples)) result = fail("cannot write ", files[1]);
  return result;
}
