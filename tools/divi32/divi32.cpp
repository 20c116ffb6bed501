// divi32: the kernel as a command-line program. The argument vector goes to
// the kernel as it is, under the program name "DIVI32"; the kernel is
// initialised, then run and closed. The exit status is 1 when the start-up
// failed or a channel was lost during the run.
#include "kernel/kernel_main.h"

int main(int argc, char** argv) {
  if (argc > 0) argv[0] = const_cast<char*>("DIVI32");
  const char* const* args = argv;
  if (SycMain(argc, args, nullptr, SYC_MAIN_INIT, 0) != 0) return 1;
  if (SycMain(argc, args, nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0) != 0) return 1;
  return syc_kernel.lost ? 1 : 0;  // a channel lost during the run fails the program
}
