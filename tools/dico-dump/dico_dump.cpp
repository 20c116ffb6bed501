// dico-dump: reads acoustic dictionary descriptors as the engine does and
// prints what it parsed: the descriptor's fields, then its phone set; with
// --access, the access table built from the descriptor's ".axm" (and crypto
// list) instead.
//   dico-dump [--access] descriptor...
// The readers' warnings and errors go to standard error. The exit status is
// 0 when every descriptor and phone set was read, else 1.
#include <cstdio>
#include <cstring>
#include <string>
#include "kernel/dicophone.h"
#include "kernel/message.h"
#include "psola/appr_voice.h"
#include "psola/axm_dump.h"
#include "psola/axm_tree.h"

namespace {

// The position in the table is the kind's number, so 2 gives CRYPTO; a number outside 0 to 3 gives
// "?" instead of reading past the end.
const char* kind_name(int kind) {
  static const char* const kNames[] = {"DIPHONE", "TRIPHONE", "CRYPTO", "POLYPHONE"};
  return kind >= 0 && kind < 4 ? kNames[kind] : "?";
}

const char* coding_name(int coding) {
  switch (coding) {
    case DICO_MULAW: return "mu-law";
    case DICO_ALAW: return "A-law";
    case DICO_LINEAR: return "linear";
    case DICO_FRAME: return "frame coding";
    case DICO_CODE_MP: return "CODE_MP";
    default: return "?";
  }
}

// An empty name prints no row at all, so a file the descriptor does not name leaves no trace in
// the listing.
void print_name(const char* label, const char* name) {
  if (name[0]) std::printf("%-16s%s\n", label, name);
}

void print_descriptor(const SycDicophone& d) {
  std::printf("%-16s%d\n", "language", d.language);
  std::printf("%-16s%s\n", "sex", d.sex ? "male" : "female");
  std::printf("%-16s%d %d %d\n", "pitch", d.pitch_min, d.pitch_med, d.pitch_max);
  std::printf("%-16s%d\n", "speed", d.speed);
  std::printf("%-16s%d\n", "energy", d.energy);
  std::printf("%-16s%s\n", "unit kind", kind_name(d.unit_kind));
  std::printf("%-16s%s\n", "compression", d.compression ? "compressed" : "not compressed");
  std::printf("%-16s%d Hz, %d byte(s), %d bits, %d channel(s), byte order %d\n", "signal",
              d.sampling, d.bytes_per_sample, d.bits_per_sample, d.channels, d.byte_order);
  std::printf("%-16s%d (%s)\n", "coding", d.coding, coding_name(d.coding));
  std::printf("%-16s", "float groups");
  for (const auto& g : d.groups) std::printf(" {%g %g %g %g}", g[0], g[1], g[2], g[3]);
  std::printf("\n");
  print_name("rules", d.rules);
  print_name("access table", d.access);
  print_name("crypto list", d.crypto);
  print_name("fourth file", d.fourth);
  print_name("decompression", d.decompression);
  // The count is printed as it was read, while the loop below also stops at DICO_PARTS. A larger
  // count therefore shows here but lists no more than DICO_PARTS rows.
  std::printf("%-16s%d\n", "parts", d.parts);
  // Rows are numbered from 1, and an empty file name becomes "-" so that the three columns keep
  // their places.
  for (int p = 0; p < d.parts && p < DICO_PARTS; ++p)
    std::printf("  part %d        %s %s %s\n", p + 1, d.seg[p][0] ? d.seg[p] : "-",
                d.first[p][0] ? d.first[p] : "-", d.signal[p][0] ? d.signal[p] : "-");
}

void print_phones(const SycPhoneSet& s) {
  std::printf("%-16s%d (largest float %g)\n", "phones", s.count, s.fmax);
  // Bounded by DICO_PHONES as well as by the count, in the same way as the parts.
  for (int i = 0; i < s.count && i < DICO_PHONES; ++i) {
    // The precision in %.2s stops after two characters, so a two-letter code needs no terminating
    // null.
    std::printf("  %3d %.2s  class %d  manner %2d  value %6d  float %-8g hex %04x %04x  ", i,
                s.code[i], s.cls[i], s.manner[i], s.value[i], s.fvalue[i], s.hex[i][0], s.hex[i][1]);
    for (int k = 0; k < 16; ++k) std::printf("%s%d", k ? " " : "", s.small[i][k]);
    std::printf("\n");
  }
}

// Builds the descriptor's access table and lists it.
bool dump_access(SycStad* d, SycStad* p) {
  // The table loader works on a voice entry, so a minimal one is wrapped around the two loaded
  // entries. Both wrappers are locals and last only for this call.
  ApprDescriptor desc;
  desc.descriptor = d;
  desc.phones = p;
  ApprVoiceEntry voice;
  voice.descriptor = &desc;
  if (!axm_load_table(&voice, nullptr)) return false;
  // Only a return of 1 from the dump counts as success; any other value makes the program exit
  // with 1.
  return axm_dump(stdout, axm_block(&voice), appr_phone_set(&voice)) == 1;
}

}  // namespace

// Each descriptor is handled by itself: a failure sets the result to 1 and the loop goes on, so
// later arguments are still printed.
int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: dico-dump [--access] DESCRIPTOR...\n"
      "Prints each acoustic dictionary descriptor and its phone set;\n"
      "with --access, the trees of its access table.\n"
      "Example: dico-dump build/voices/ru16.dsc\n";
  if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The option counts only as the first argument; further on it would be taken for a descriptor's
  // name. With it alone, argc is 2 and first is 2, which ends in the usage text and status 2.
  const bool access = argc >= 2 && std::strcmp(argv[1], "--access") == 0;
  const int first = access ? 2 : 1;
  if (argc <= first) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SycMessageOpen("stderr");
  if (!SycStaticDataOpen(nullptr, nullptr, 0, 0)) return 1;
  int result = 0;
  for (int i = first; i < argc; ++i) {
    std::printf("%s%s\n", i > first ? "\n" : "", argv[i]);
    SycStad* d = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, argv[i], nullptr);
    if (!d || !SycLoadStad(dicophone_read, SYC_DATA_INIT, d, nullptr)) {
      result = 1;
      continue;
    }
    // Printed before the phone set is looked up, so a descriptor whose phones cannot be read still
    // shows its fields.
    if (!access) print_descriptor(*SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, d->data));
    // The suffix is added to the path held in the entry, not to the argument as typed.
    std::string pho = std::string(d->path) + ".pho";
    SycStad* p = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, pho.c_str(), nullptr);
    // The phone reader receives the descriptor's entry as its argument, so the descriptor has to
    // be loaded first.
    if (!p || !SycLoadStad(phonemes_read, SYC_DATA_EXEC, p, d)) {
      result = 1;
      continue;
    }
    if (!access) {
      print_phones(*SycStaticDataRef<SycPhoneSet>(SYC_DATA_EXEC, p->data));
      continue;
    }
    if (!dump_access(d, p)) result = 1;
  }
  SycStaticDataFreeExec();
  SycMessageClose();
  return result;
}
