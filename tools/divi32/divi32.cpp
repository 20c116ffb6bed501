// divi32: the kernel as a command-line program. The argument vector goes to
// the kernel as it is, under the program name "DIVI32"; the kernel is
// initialised, then run and closed.
#include "kernel/kernel_main.h"

int main(int argc, char** argv) {
  if (argc > 0) argv[0] = const_cast<char*>("DIVI32");
  const char* const* args = argv;
  if (SycMain(argc, args, nullptr, SYC_MAIN_INIT, 0) != 0) return 1;
  return SycMain(argc, args, nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0);
}
