// Kernel objects of the platform layer: mutexes, events, threads, processes,
// the wait on any of them, and the handles that name them.
//
// A handle is (process id << 10) | slot, slot 1..1023: unique across the
// processes of the machine, so that a mapping handle can be given to another
// process (mapping.h). Slots of closed handles are reused. At most 1023
// handles are open in a process at once.
#pragma once
#include "platform/base.h"

namespace plat {

// Answers of WaitForSingleObject.
enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFFu };
// Exit code of a thread or process that still runs.
constexpr DWORD STILL_ACTIVE = 259;

// Closes a handle; the object goes when its last handle is closed (a thread
// or child process runs on). 0 and ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE h);

// Recursive mutex, owned by the creating thread when initial_owner is set.
// WaitForSingleObject takes it (again, when the caller owns it already).
HANDLE CreateMutex(BOOL initial_owner);
// Releases one level of ownership; 0 and ERROR_NOT_OWNER when the caller does
// not own it.
BOOL ReleaseMutex(HANDLE mutex);

// Event: manual-reset events stay signalled until ResetEvent; an auto-reset
// event lets exactly one wait through and is then clear again.
HANDLE CreateEvent(BOOL manual_reset, BOOL initial_state);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits at most ms milliseconds (INFINITE: no limit) for a mutex, an event,
// a thread or a process (signalled when it has ended). WAIT_OBJECT_0,
// WAIT_TIMEOUT, or WAIT_FAILED with the error for a bad handle.
DWORD WaitForSingleObject(HANDLE h, DWORD ms);

// Starts a thread running start(arg); its answer is the thread's exit code.
// *thread_id (when given) gets its id, the same as GetCurrentThreadId inside.
using THREAD_START = DWORD (*)(void* arg);
HANDLE CreateThread(THREAD_START start, void* arg, DWORD* thread_id);
// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);

// The calling thread's id: the system's thread id, unique across processes.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  DWORD dwProcessId;
  DWORD dwThreadId;  // id of its first thread
};
// Starts the program at path with the argument vector argv (argv[0] first,
// null-ended) in the folder current_dir (null: the caller's). 0 and an error
// when it cannot be started.
BOOL CreateProcess(const char* path, const char* const* argv, const char* current_dir,
                   PROCESS_INFORMATION* info);
// A handle on a running process of the same user, signalled when it ends;
// 0 and an error when there is no such process.
enum : DWORD { PROCESS_QUERY_INFORMATION = 0x400, SYNCHRONIZE = 0x100000 };
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
// STILL_ACTIVE while the process runs; then the exit status of a child, or
// 128 + the signal that killed it. For a process that is not a child of the
// caller the code of an ended process is unknown: 0 and ERROR_ACCESS_DENIED.
BOOL GetExitCodeProcess(HANDLE process, DWORD* code);

}  // namespace plat
