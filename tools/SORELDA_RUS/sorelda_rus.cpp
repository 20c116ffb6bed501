// SORELDA_RUS: the engine server. Started by its client (the engine module),
// it takes the client's mapping and calls through its hidden window and runs
// the kernel in a worker thread.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "server/engine_calls.h"
#include "server/engine_daemon.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::printf(
        "usage: SORELDA_RUS\n"
        "The engine server: started by its client, which attaches a mapping and drives it\n"
        "with window messages. Settings are read from the registry key\n"
        "HKLM \"SOFTWARE\\Trevane Text To Speech\\SORELDA\" (see scripts/register-engine).\n"
        "SORELDA_PING_MS shortens the client ping period (tests only).\n");
    return 0;
  }
  int rc = WinMain();
  std::fflush(nullptr);
  // A worker that did not stop in time keeps using the process's statics.
  if (EngineWorkerAlive()) _exit(rc);
  return rc;
}
