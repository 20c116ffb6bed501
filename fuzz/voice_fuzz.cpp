// The voice file readers: each input is one file (the first byte picks the
// reader and its options, the rest is the content) read into heap-mode
// static data and released: the voice definition file, the acoustic
// dictionary descriptor and its phone set, the crypto-polyphone list, the
// segmentation and the signal files. Findings: the sanitizers, a hang, a
// leak, a file left open.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "kernel/dicophone.h"
#include "kernel/handles.h"
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"

namespace {
std::string path;
FILE* messages = nullptr;

void aim(SycStad* s) {
  *s = SycStad{};
  snprintf(s->path, sizeof s->path, "%s", path.c_str());
  s->state = SYC_STAD_UNLOADED;
}

// Closes a stream a reader kept open.
void release(SycStad* s) {
  if (s->state != SYC_STAD_STREAM) return;
  if (FILE* f = SycStadStream(s)) fclose(f);
  handle_free(s->data);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = fuzzsup::work_dir() + "/voice.file";
  messages = fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int pick = data[0] % 8, options = data[0] / 8;
  fuzzsup::write_file(path, data + 1, size - 1);
  syc_msg.out = messages;
  const int open_before = fuzzsup::open_descriptors();
  if (SycStaticDataOpen(nullptr, nullptr, 0, 0) != 1) fuzzsup::finding("static data not opened");
  dico_reset();
  vox_reset();
  syc_dico.keep_open = options & 1;
  SycStad stad, phones;
  aim(&stad);
  switch (pick) {
    case 0:
      vox_read(SYC_DATA_INIT, &stad, nullptr);
      break;
    case 1:
      dicophone_read(SYC_DATA_INIT, &stad, nullptr);
      break;
    case 2:
      aim(&phones);
      phonemes_read(SYC_DATA_EXEC, &phones, &stad);
      break;
    case 3:
    case 4: {
      const int32_t kinds[2] = {pick == 3 ? DICO_CRYPTO : DICO_POLYPHONE, (options >> 1) & 1};
      cry_read(SYC_DATA_EXEC, &stad, const_cast<int32_t*>(kinds));
      break;
    }
    case 5:
    case 6:
      seg_read(SYC_DATA_EXEC, &stad, pick == 5 ? &stad : nullptr);
      break;
    default:
      ana_read(SYC_DATA_EXEC, &stad, nullptr);
      break;
  }
  release(&stad);
  dico_reset();
  vox_reset();
  SycStaticDataFreeExec();
  fuzzsup::check_descriptors(open_before);
  syc_msg.out = nullptr;
  return 0;
}
