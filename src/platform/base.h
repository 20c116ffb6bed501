// Basic types, result codes and small services of the platform layer: the
// thread's last error, sleeping, the millisecond tick and the message box.
#pragma once
#include <cstdint>

namespace plat {

using BOOL = int;
using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
// Window handles, thread ids and object handles fit 32 bits (see objects.h
// and window.h for how they are made unique).
using HWND = uint32_t;
using HANDLE = uint32_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

// Error codes kept by SetLastError and answered by GetLastError.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_BAD_FORMAT = 11,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_MORE_DATA = 234,
  ERROR_NOT_OWNER = 288,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_CANNOT_FIND_WND_CLASS = 1407,
  ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_INVALID_THREAD_ID = 1444,
  ERROR_TIMEOUT = 1460,
};

// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD code);

// Suspends the calling thread for at least ms milliseconds.
void Sleep(DWORD ms);
// Milliseconds of a monotonic clock (wraps after 49 days).
DWORD GetTickCount();

// Message box flags and answers. There may be no display: MessageBox writes
// "caption: text" and a new line to the error output and answers IDOK.
enum : UINT { MB_OK = 0, MB_ICONWARNING = 0x30 };
enum : int { IDOK = 1 };
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace plat
