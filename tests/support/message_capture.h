// Test helpers around process-wide state: the message output caught in a
// temporary file, and the current folder changed for one scope.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "kernel/message.h"

namespace testsup {

// Sends every message to a temporary file while it lives.
struct Messages {
  FILE* file = tmpfile();
  Messages() { syc_msg.out = file; }
  ~Messages() {
    syc_msg.out = nullptr;
    fclose(file);
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  // Everything written so far.
  std::string text() {
    fflush(file);
    std::string s;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  bool has(const std::string& part) { return text().find(part) != std::string::npos; }
};

// Makes dir the current folder until the end of the scope.
struct Cwd {
  std::filesystem::path old = std::filesystem::current_path();
  explicit Cwd(const std::string& dir) { std::filesystem::current_path(dir); }
  ~Cwd() { std::filesystem::current_path(old); }
};

}  // namespace testsup
