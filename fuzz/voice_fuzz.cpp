// The voice file readers: each input is one file (the first byte picks the
// reader and its options, the rest is the content) read into heap-mode
// static data and released: the voice definition file, the acoustic
// dictionary descriptor and its phone set, the crypto-polyphone list, the
// segmentation and the signal files; and, for a first byte of 0x80 or more,
// the load-time checks of a voice: decoder value files, a segmentation file
// against a signal file of zeros, an access table and a rule file of a
// 26-phone voice. Findings: the sanitizers, a hang, a leak, a file left open.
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
#include "psola/appr_voice.h"
#include "psola/axm_tree.h"
#include "psola/rgl_segment.h"
#include "psola/rgl_task.h"
#include "psola/tds_decomp.h"
#include "psola/unit_choice.h"
#include "psola/unit_rules.h"
#include "unit_voice.h"

namespace {
std::string path, signal, voice_dsc, voice_axm;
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
// Decoder value files: the parser picked by the options.
void decoder_values(const uint8_t* data, size_t size, int options) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DecompSet set{};
  switch (options % 6) {
    case 0: decomp_parse_noise(&set, text.c_str(), "noise"); break;
    case 1: decomp_parse_qmlt(&set, text.c_str(), "qmlt"); break;
    case 2: decomp_parse_qrms(&set, text.c_str(), "qrms"); break;
    case 3: decomp_parse_qnf(&set, text.c_str(), "qnf"); break;
    default:
      if (decomp_parse_qmlt(&set, "2 2 0 1 0.5 2 0 1 0.5", "qmlt")) decomp_parse_qvec(&set, text.c_str(), "qvec", options % 6 - 3);
      break;
  }
}

// The input as the segmentation file of one part beside a signal file of
// (options & 7) x 8192 bytes, linear or frame coded (options & 8), of one
// byte repeated (options & 16) or a ramp, for a voice of 100..198 Hz.
void segmentation_check(int options) {
  std::vector<uint8_t> bytes(size_t(options & 7) * 8192, 0xFF);
  if (!(options & 16))
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k);
  fuzzsup::write_file(signal, bytes.data(), bytes.size());
  SycStad seg, sig;
  aim(&seg);
  sig = seg;
  snprintf(sig.path, sizeof sig.path, "%s", signal.c_str());
  static int32_t fixed = 1;
  RglDescriptor d{};
  d.format[0] = 16000;
  d.format[1] = 2;
  d.format[5] = options & 8 ? DICO_FRAME : DICO_LINEAR;
  d.pitch[0] = 100, d.pitch[1] = 145, d.pitch[2] = 198;
  d.parts = 1;
  d.seg[0] = &seg;
  d.sig[0] = &sig;
  if (seg_read(SYC_DATA_EXEC, &seg, &fixed) && ana_read(SYC_DATA_EXEC, &sig, nullptr)) {
    d.seg_size[0] = int64_t(fuzzsup::read_file(path).size());
    d.sig_size[0] = int64_t(bytes.size());
    rgl_check_part(&d, 0);
  }
  release(&seg);
  release(&sig);
}

// The input as the access table (pick 10) or the rule file (pick 11) of the
// 26-phone voice, then the lookups and checks that run on them.
void unit_voice(int pick, int options) {
  SycStad desc, phones, access, rules;
  aim(&desc);
  snprintf(desc.path, sizeof desc.path, "%s", voice_dsc.c_str());
  if (!dicophone_read(SYC_DATA_INIT, &desc, nullptr)) return;
  phones = desc;
  if (!phonemes_read(SYC_DATA_EXEC, &phones, &desc)) return;
  ApprDescriptor d;
  d.descriptor = &desc;
  d.phones = &phones;
  d.unit_kind = DICO_DIPHONE;
  d.compression = pick == 10 ? options & 1 : 0;
  d.parts = 1;
  d.access = &access;
  ApprVoiceEntry voice;
  voice.descriptor = &d;
  voice.rules = &rules;
  aim(&access);
  aim(&rules);
  if (pick == 11) snprintf(access.path, sizeof access.path, "%s", voice_axm.c_str());
  if (!appr_read_axm(SYC_DATA_EXEC, &access, &voice)) return;
  if (pick == 11) {
    if (!appr_load_rules(SYC_DATA_EXEC, &rules, &voice)) return;
    std::vector<UnitEntry> units(30), out;
    for (int k = 0; k < 30; ++k) {
      units[size_t(k)].count = 2;
      units[size_t(k)].phones[0] = k - 2;
      units[size_t(k)].phones[1] = 29 - k;
    }
    unirule_apply(appr_phone_set(&voice), units.data(), &out, appr_rules(&voice), 30);
    appr_rules_reach_units(&voice);
    return;
  }
  const AxmBlock t = axm_block(&voice);
  ChoiceUnit u;
  choix_placeholder(t, 2, 0, &u);
  SycUacIdData id{};
  appr_fallback_unit(t, &id);
  const int seq[3] = {1, 2, 3};
  appr_lookup_unit(t, seq, 2, &id);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = fuzzsup::work_dir() + "/voice.file";
  signal = fuzzsup::work_dir() + "/voice.signal";
  voice_dsc = testsup::write_unit_dict(fuzzsup::work_dir(), "v26", testsup::every_pair_dict());
  voice_axm = fuzzsup::work_dir() + "/v26.axm";
  messages = fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int pick = data[0] < 0x80 ? data[0] % 8 : 8 + (data[0] & 3);
  const int options = data[0] < 0x80 ? data[0] / 8 : (data[0] & 0x7F) >> 2;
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
    case 7:
      ana_read(SYC_DATA_EXEC, &stad, nullptr);
      break;
    case 8:
      decoder_values(data + 1, size - 1, options);
      break;
    case 9:
      segmentation_check(options);
      break;
    default:
      unit_voice(pick, options);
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
