// The output a run names (a WAV file, standard output, a device): how the
// tools write it.
//  - "-" is standard output, written straight through;
//  - a symbolic link is followed to its target, which is treated as below;
//  - a regular file or a new name is written into a temporary file beside it
//    (".NAME.XXXXXX", with the old file's mode, else 0666 less the umask),
//    renamed over it when the run keeps it and removed otherwise, so a
//    failed run leaves an old file as it was and two runs never mix;
//  - a device or FIFO is opened as it is and written straight through;
//  - a folder, or a file the effective user may not write, is refused.
// The temporary files of the outputs still open are removed when the
// process gets SIGINT, SIGTERM or SIGHUP (one not ignored and not handled by
// the program); the process then ends by that signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct OutFile {
  std::string name;    // as given
  std::string target;  // the file a kept run leaves (links followed)
  std::string temp;    // the temporary file, empty when written straight
  int fd = -1;
  bool seekable = false;  // a regular file from `start` on: a header may be rewritten
  int64_t start = 0;      // where the output began in the file
  int slot = -1;          // the temporary file's place in the list the signals clear
};

// Opens name for writing by the rules above. 0, or -1 with *error (one
// line: "cannot open NAME: why").
int out_open(OutFile* f, const std::string& name, std::string* error);
// Writes all n bytes at the current position (interrupted writes go on).
// 0, or -1 with errno set.
int out_write(OutFile* f, const void* data, size_t n);
// Writes n bytes at offset `at` from the output's start (seekable only).
// 0, or -1 with errno set.
int out_write_at(OutFile* f, const void* data, size_t n, int64_t at);
// Ends the output: with keep the temporary file is renamed to the target,
// else removed; a straight output is closed (standard output stays open).
// 0, or -1 with *error when a kept output could not be finished.
int out_close(OutFile* f, bool keep, std::string* error);

}  // namespace plat
