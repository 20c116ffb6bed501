// divi32: the kernel as a command-line program. The argument vector goes to
// the kernel as it is, under the program name "DIVI32"; the kernel is
// initialised, then run and closed. The exit status is 1 when the start-up
// failed, a channel was lost during the run, or a text with words made no
// audio on an output that carries the signal. "-h" or "--help" prints the
// usage text; so does a call without arguments at a terminal, where the run
// would only wait for typed input.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "kernel/item_stream.h"
#include "kernel/kernel_main.h"
#include "kernel/message.h"

namespace {
const char kUsageLine[] = "usage: divi32 [/OPTION [ARGUMENT]]... [/m MODULE ARGUMENTS...]\n";

const char kUsage[] =
    "Runs the channel that the channel file describes: its tasks between the\n"
    "external input and output (plain text or item files, standard streams\n"
    "when no name is given).\n"
    "Options are letters after '/' (case does not matter, except p and P); an\n"
    "option's argument is the next word:\n"
    "  /r FILE        resource file (default \"rsrc.dsc\")\n"
    "  /v FILE        voice definition file (default \"voix.dsc\")\n"
    "  /c FILE        channel definition file (default \"canaux.dsc\")\n"
    "  /p NAME        process name: the process section of the channel file\n"
    "  /P NAME        program name shown in the messages\n"
    "  /i NAME        external input, in place of the channel file's IN line\n"
    "  /o NAME        external output, in place of the channel file's OUT line\n"
    "  /e FILE        every message to FILE (\"-\" standard output, \"null\" none);\n"
    "                 without /e, warnings and errors go to standard error\n"
    "  /d [FILE]      run from a saved static data base (no /c or /v with it)\n"
    "  /s [FILE] [N [N]]  save a static data base instead of running\n"
    "  /g N           kernel trace level\n"
    "  /f N           master trace level\n"
    "  /a X           side line \"a\" of the master link: a descriptor number or a file\n"
    "  /u X           side line \"u\" of the master link, as /a\n"
    "  /w             print the banner\n"
    "  /m ...         ends the kernel options: the rest goes to the modules\n"
    "  -h, --help     this text\n"
    "Working folder: the configuration files are looked up in the current folder,\n"
    "then in /usr/local/lib/synth; run divi32 in data/conf, or name them with\n"
    "/r, /v and /c. The Russian voice reads CP1251 or CP866 text.\n"
    "Example:\n"
    "  iconv -f UTF-8 -t CP1251 text.txt > /tmp/text.cp1251.txt\n"
    "  cd data/conf && divi32 /i /tmp/text.cp1251.txt /o /tmp/items.txt\n";

// A word that asks for the usage text, outside an option's argument and
// before the modules' words.
bool asks_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (std::strcmp(w, "/m") == 0 || std::strcmp(w, "/M") == 0) return false;
    if (std::strcmp(w, "-h") == 0 || std::strcmp(w, "--help") == 0) {
      // After an option word whose last letter takes an argument, it is that argument.
      const char* before = i > 1 ? argv[i - 1] : "";
      const size_t n = std::strlen(before);
      const bool argument = n > 1 && before[0] == '/' && std::strchr(before + 1, '/') == nullptr &&
                            std::strchr("aAcCeEfFgGiIoOpPrRuUvV", before[n - 1]) != nullptr;
      if (!argument) return true;
    }
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (asks_help(argc, argv)) {
    std::fputs(kUsageLine, stdout);
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc <= 1 && isatty(STDIN_FILENO)) {
    std::fputs(kUsageLine, stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc > 0) argv[0] = const_cast<char*>("DIVI32");
  const char* const* args = argv;
  if (SycMain(argc, args, nullptr, SYC_MAIN_INIT, 0) != 0) {
    if (syc_kernel.bad_options) std::fputs(kUsageLine, stderr);
    return 1;
  }
  const int ran = SycMain(argc, args, nullptr, SYC_MAIN_RUN, 0);
  // A text with words whose run wrote the signal format but not one sound
  // sample made no audio: the run failed, though no task said so.
  const bool silent = ran == 0 && syc_streams.text_words && syc_streams.audio_format && !syc_streams.sound;
  if (silent) SycMessage(MSG_FATALE, "DIVI32: no audio for a text with words.\n");
  if (SycMain(argc, args, nullptr, SYC_MAIN_CLOSE, 0) != 0 || ran != 0 || silent) return 1;
  // A channel lost during the run, or a lost-channel message, fails the program.
  return syc_kernel.lost || syc_msg.lost ? 1 : 0;
}
