/*
 * Keeps one error code per thread and builds sleeping, the tick and the message box on the
 * standard library.
 */
#include "platform/base.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace plat {

static thread_local DWORD last_error = ERROR_SUCCESS;

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DWORD GetTickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Keeps the low 32 bits, so an unsigned difference of two ticks stays right across a wrap.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int MessageBox(HWND, const char* text, const char* caption, UINT) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}

}  // namespace plat
