// rusvoice: builds the Russian diphone voices from the recorded corpus,
// checks them, and concatenates diphones for listening.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build.h"
#include "check.h"
#include "corpus.h"
#include "items.h"
#include "marks.h"
#include "rules.h"

namespace {

// The usage text: on standard output when asked for (status 0), else on
// standard error (status 2).
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: rusvoice build CORPUS PHONEMAP OUTDIR\n"
               "       rusvoice check VOICE.dsc [LINEAR.dsc]\n"
               "       rusvoice concat VOICE.dsc PHONES -o OUT.wav\n"
               "       rusvoice items VOICE.dsc PHONES -o OUT.syc\n"
               "       rusvoice marks CORPUS NUMBER\n"
               "       rusvoice rules PHONEMAP ALLOPHONES VOICEDIR\n"
               "Builds the Russian diphone voices (linear and transform-coded) from the\n"
               "recorded corpus, checks a voice (a coded one against its linear voice,\n"
               "by default the name without its final \"t\"),\n"
               "joins a voice's diphones for PHONES without prosody, writes the unit items\n"
               "of PHONES, prints the pitch marks of one corpus sentence, writes the voices'\n"
               "concatenation rules rus.rgl.\n"
               "Example: rusvoice concat build/voices/ru16.dsc \"#:300 m' i0 r #:300\" -o mir.wav\n");
  return to == stdout ? 0 : 2;
}

// The message goes to standard error and the returned 1 becomes the exit status, so a command can
// end with `return fail(err)`. Status 2 is kept for a wrong command line.
int fail(const std::string& err) {
  std::fprintf(stderr, "rusvoice: %s\n", err.c_str());
  return 1;
}

int cmd_build(const char* corpus, const char* map, const char* out) {
  BuildOptions opt;
  opt.corpus = corpus;
  opt.phone_map = map;
  opt.out = out;
  BuildResult r;
  std::string err;
  // A zero result means failure with the reason in err. The counts in r are printed only after
  // success, so a failed build leaves standard output without a summary line from here.
  if (!build_voices(opt, &r, &err)) return fail(err);
  std::printf("rusvoice: %d sentences used, %d held out; %d diphones found, %d matrix entries substituted; %.1f s\n",
              r.sentences, r.held_out, r.found, r.substituted, r.seconds);
  return 0;
}

// linear is null when the command line names no second voice. It is passed on as an empty string,
// because a std::string must not be built from a null pointer.
int cmd_check(const char* dsc, const char* linear) {
  CheckResult r;
  std::string err;
  if (!check_voice(dsc, stdout, &r, &err, linear ? linear : "")) return fail(err);
  // A check that runs to its end can still give status 1: one refused, empty or bare_phones count
  // above zero is enough. The SNR limit counts for coded voices alone, so a linear voice passes
  // whatever r.snr holds.
  return (r.refused == 0 && r.empty == 0 && r.bare_phones == 0 && (!r.coded || r.snr >= CODED_MIN_SNR)) ? 0 : 1;
}

int cmd_concat(const char* dsc, const char* phones, const char* out) {
  VoiceRead v;
  std::string err;
  std::vector<ConcatPhone> list;
  std::vector<int16_t> samples;
  // The chain stops at the first step that fails, so err holds that step's message. The order
  // matters: the phones are parsed against the voice just read, and joining needs both.
  if (!read_voice(dsc, &v, &err) || !parse_phones(v, phones, &list, &err) || !concat_voice(v, list, &samples, &err))
    return fail(err);
  if (!write_wav(out, samples, v.d.rate)) return fail(std::string("cannot write ") + out);
  // The cast keeps the fraction of a second: 24000 samples at 16000 Hz print as 1.500 s, where an
  // integer division would give 1.
  std::printf("rusvoice: %zu samples (%.3f s) at %d Hz\n", samples.size(), double(samples.size()) / v.d.rate, v.d.rate);
  return 0;
}

// The phone text becomes ItemPhones, then StreamItems, then bytes. The output is opened only once
// all of them exist, so a bad phone or a pair without a diphone leaves an earlier file untouched.
int cmd_items(const char* dsc, const char* phones, const char* out) {
  VoiceRead v;
  std::string err;
  std::vector<ItemPhone> list;
  std::vector<StreamItem> items;
  if (!read_voice(dsc, &v, &err) || !parse_item_phones(v, phones, &list, &err) ||
      !unit_stream(list, voice_diphones(v), &items, &err))
    return fail(err);
  const std::string bytes = stream_bytes(items);
  FILE* f = std::fopen(out, "wb");
  // The result of fclose counts too, because buffered bytes may reach the disk only then and a
  // full disk would show up nowhere else.
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    return fail(std::string("cannot write ") + out);
  std::printf("rusvoice: %zu items\n", items.size());
  return 0;
}

int cmd_marks(const char* corpus, const char* number) {
  Sentence s;
  std::string err;
  // atoi turns text that does not start with a number into 0, so it is read_sentence that decides
  // what such a NUMBER means.
  if (!read_sentence(corpus, std::atoi(number), &s, &err)) return fail(err);
  for (const Mark& m : sentence_marks(s)) std::printf("%d %d\n", m.pos, m.voiced);
  return 0;
}

int cmd_rules(const char* map, const char* allophones, const char* dir) {
  std::string err;
  if (!write_rules(map, allophones, dir, &err)) return fail(err);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Help is tested before the argument counts, so it works with further arguments behind it.
  if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) return usage(stdout);
  std::string cmd = argv[1];
  // argc includes the program name and the command, so three operands make 5. A known command with
  // a wrong count matches no line here and ends in the usage text with status 2.
  if (cmd == "build" && argc == 5) return cmd_build(argv[2], argv[3], argv[4]);
  if (cmd == "check" && (argc == 3 || argc == 4)) return cmd_check(argv[2], argc == 4 ? argv[3] : nullptr);
  // `-o` is accepted only between PHONES and the output name. argc is tested first, so argv[4]
  // exists when it is compared.
  if (cmd == "concat" && argc == 6 && std::strcmp(argv[4], "-o") == 0) return cmd_concat(argv[2], argv[3], argv[5]);
  if (cmd == "items" && argc == 6 && std::strcmp(argv[4], "-o") == 0) return cmd_items(argv[2], argv[3], argv[5]);
  if (cmd == "marks" && argc == 4) return cmd_marks(argv[2], argv[3]);
  if (cmd == "rules" && argc == 5) return cmd_rules(argv[2], argv[3], argv[4]);
  return usage();
}
