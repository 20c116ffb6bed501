// rusdata: builds the Russian data files from their sources, dumps them as
// text, checks the readers' limits and measures the lexicon coverage.
//   rusdata derive SRC LEXICON LEXEMES LABELS TEXTDIR [ACCENTED]
//                                                       sources -> text form
//   rusdata compile TEXTDIR OUTDIR                      text form -> data files
//   rusdata build SRC LEXICON LEXEMES LABELS OUTDIR [ACCENTED]
//                                                       both steps; ACCENTED: a text
//                                                       whose capitals mark the stress
//   rusdata dump DATADIR TEXTDIR                        data files -> text form
//   rusdata check DATADIR                               broken limits, one a line
//   rusdata coverage DATADIR LEXICON [ABSENT]           coverage figures; ABSENT gets
//                                                       the generated forms the lexicon lacks
//   rusdata sources LEXICON ACCENTED [CONFLICTS]        agreement and conflicts of the
//                                                       lexicon and the accented text
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "rusdata.h"

using namespace rusdata;

namespace {
// The usage text: on standard output when asked for (status 0), else on
// standard error (status 2).
int usage(FILE* to = stderr) {
  fprintf(to,
          "usage: rusdata derive SRC LEXICON LEXEMES LABELS TEXTDIR [ACCENTED]\n"
          "       rusdata compile TEXTDIR OUTDIR\n"
          "       rusdata build SRC LEXICON LEXEMES LABELS OUTDIR [ACCENTED]\n"
          "       rusdata dump DATADIR TEXTDIR\n"
          "       rusdata check DATADIR\n"
          "       rusdata coverage DATADIR LEXICON [ABSENT]\n"
          "       rusdata sources LEXICON ACCENTED [CONFLICTS]\n"
          "Builds, dumps and checks the Russian linguistic data files (data/ru);\n"
          "the whole rebuild: cmake --build build --target rusdata_data\n"
          "Example: rusdata check data/ru\n");
  return to == stdout ? 0 : 2;
}
int fail(const std::string& what) {
  fprintf(stderr, "rusdata: %s\n", what.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) return usage(stdout);
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  std::string error;
  Model m;
  if ((cmd == "derive" || cmd == "build") && (argc == 7 || argc == 8)) {
    std::string report;
    bool ok = derive(argv[2], argv[3], argv[4], argv[5], argc == 8 ? argv[7] : "", &m, &report);
    fputs(report.c_str(), stderr);
    if (!ok) return 1;
    mkdir(argv[6], 0755);
    if (cmd == "derive") return write_model(argv[6], m) ? 0 : fail(std::string("cannot write into ") + argv[6]);
    return compile(m, argv[6], &error) ? 0 : fail(error);
  }
  if (cmd == "compile" && argc == 4) {
    if (!read_model(argv[2], &m, &error)) return fail(error);
    mkdir(argv[3], 0755);
    return compile(m, argv[3], &error) ? 0 : fail(error);
  }
  if (cmd == "dump" && argc == 4) {
    if (!load_binary(argv[2], &m, &error)) return fail(error);
    mkdir(argv[3], 0755);
    return write_model(argv[3], m) ? 0 : fail(std::string("cannot write into ") + argv[3]);
  }
  if (cmd == "sources" && (argc == 4 || argc == 5)) return compare_sources(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (cmd == "check" && argc == 3) return check(argv[2]) ? 1 : 0;
  if (cmd == "coverage" && (argc == 4 || argc == 5)) return coverage(argv[2], argv[3], argc == 5 ? argv[4] : "");
  return usage();
}
