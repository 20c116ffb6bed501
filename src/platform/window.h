// Windows, message queues, timers and messages between threads and processes.
//
// Every thread that uses these calls has its own queue (made on first use).
// A window belongs to the thread that created it. A window handle is
// (process id << 10) | slot, unique across processes; thread ids are the
// system's thread ids (objects.h). Messages to a window or thread of another
// process of the same user travel over that process's message socket (see
// the design notes); the receiver stamps each with the sender's process id
// taken from the socket's peer credentials and refuses other users.
//
// Sent messages (SendMessage, SendMessageTimeout) are served by the
// receiving thread whenever it is in GetMessage, PeekMessage or waiting in a
// send of its own without SMTO_BLOCK, so two threads that send to each other
// at once both get their answers. A send that times out is cancelled: once
// cancelled it is never delivered; when the receiver took the message before
// the cancel, the sender waits for its answer instead.
#pragma once
#include <cstddef>

#include "platform/base.h"

namespace plat {

enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_COPYDATA = 0x004A,
  WM_TIMER = 0x0113,
  WM_USER = 0x0400,
  WM_APP = 0x8000,
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  const char* lpszClassName;
};
enum : UINT { CS_VREDRAW = 0x1, CS_HREDRAW = 0x2 };
enum : DWORD { WS_OVERLAPPEDWINDOW = 0x00CF0000 };
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct MSG {
  HWND hwnd;  // 0 for a thread message
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;        // GetTickCount when posted
  DWORD sender_pid;  // process that posted it
};

// WM_COPYDATA's lParam: the bytes are copied to the receiver, which sees
// them for the duration of the call only.
struct COPYDATASTRUCT {
  uint64_t dwData;
  DWORD cbData;
  const void* lpData;
};
// The largest WM_COPYDATA payload.
constexpr DWORD COPYDATA_MAX = 64u << 20;

// Registers a window class of this process (names compare without case).
// Answers a non-zero atom, or 0 (ERROR_CLASS_ALREADY_EXISTS, ...).
UINT RegisterClass(const WNDCLASS* wc);
// Creates a (never shown) window of a registered class owned by the calling
// thread. Position, size, parent, menu and styles are kept for the record
// only. 0 and an error on failure.
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, void* instance, void* param);
// Destroys a window of the calling thread and its timers.
BOOL DestroyWindow(HWND hwnd);
// True while the window, one of this process's, exists.
BOOL IsWindow(HWND hwnd);
// The first window with the class and title (null: any), looked for in this
// process and then in the other processes of the user; 0 when none.
HWND FindWindow(const char* class_name, const char* title);
// The first window with the class and title (null: any) of the process pid
// (this one or another of the user); 0 when none or when it does not answer
// within 2 s.
HWND FindProcessWindow(DWORD pid, const char* class_name, const char* title);
// WM_CLOSE destroys the window; every other message answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The same number for the same name (without case) in every process, in
// 0xC000..0xFFFF; 0 for an empty name. Different names may share a number.
UINT RegisterWindowMessage(const char* name);

// Waits for a posted message, a timer or the quit request, serving sent
// messages meanwhile. Answers 0 with WM_QUIT (wParam = the exit code), else 1.
// A window filter (0: any) and a message range (0, 0: all) select what is taken.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// The same without waiting: 0 when nothing was there.
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Nothing to translate without a keyboard: answers 0.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of the message's window; 0 for a thread message.
LRESULT DispatchMessage(const MSG* msg);
// Asks the calling thread's loop to end: GetMessage answers WM_QUIT (code)
// once the posted messages are taken.
void PostQuitMessage(int code);

// Queues a message for the window's thread. A WM_COPYDATA cannot be posted.
// For a window of another process success means the message was handed over.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure in its thread and answers its result (0 when
// the window does not exist).
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The same with a time-out in ms: non-zero and *result on success; 0 with
// ERROR_TIMEOUT when the receiver did not take the message in time (it is then
// never delivered), ERROR_INVALID_WINDOW_HANDLE when the window does not exist
// or its process ended. SMTO_BLOCK: do not serve sends to the caller meanwhile.
enum : UINT { SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1 };
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           LRESULT* result);
// Process id of the sender of the message being handled by the calling
// thread (its own process id outside of a message).
DWORD GetMessageSenderProcessId();

// A timer that posts WM_TIMER (wParam = id) every ms milliseconds, never
// before a full period has passed. With a window, the window's thread gets it
// and an existing timer of that id is replaced; answers id. Without a window
// the calling thread gets it under a new id, which is answered. 0 on failure.
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, DWORD);
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT ms, TIMERPROC unused);
BOOL KillTimer(HWND hwnd, uintptr_t id);

// For the loop of another toolkit: a descriptor that becomes readable when a
// message is posted or sent to the calling thread's queue, its quit is asked,
// one of its timers falls due or its timers change. The loop
// calls ResetQueueDescriptor, then takes everything with PeekMessage, so
// nothing that arrives meanwhile is missed. The same descriptor for the
// thread's life (closed when the thread ends); -1 and errno on failure.
int GetQueueDescriptor();
void ResetQueueDescriptor();
// Milliseconds until the calling thread's next timer is due (rounded up; 0
// when one is due), INFINITE when it has no timer.
DWORD GetNextTimerDelay();

}  // namespace plat
