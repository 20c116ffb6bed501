// The per-user runtime folder that holds the processes' message sockets and
// the shared-memory mappings.
#pragma once
#include <string>

namespace plat {

// SORELDA_RUNTIME_DIR when set, else "$XDG_RUNTIME_DIR/sorelda", else
// "/tmp/sorelda-<uid>". Made (mode 0700) when missing; a folder that is not
// the user's own, or is a symbolic link, is refused. Empty when unusable.
// Read once per process.
const std::string& runtime_dir();

}  // namespace plat
