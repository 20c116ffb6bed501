// Message numbers between the engine server and its client, the engine
// module. The numbers of the waiting, purged and parameter notices are this
// server's own choice (the client learns them from this header).
#pragma once
#include "platform/window.h"

enum : plat::UINT {
  WM_ENGINE_PING = plat::WM_USER + 133,     // sent to the client window (0, 0)
  WM_ENGINE_WAITING = plat::WM_USER + 134,  // posted: the worker waits for text (0, 0)
  WM_ENGINE_PURGED = plat::WM_USER + 135,   // posted: a purge dropped the text (1, 1)
  WM_ENGINE_PARAM = plat::WM_USER + 136,    // posted: pitch (1, %) or speed (2, %) changed
  WM_ENGINE_CALL = plat::WM_USER + 259,     // client -> server: call code, memory handle
  WM_ENGINE_CALL_ASYNC = plat::WM_USER + 260,
  WM_ENGINE_ATTACH = plat::WM_USER + 261,   // mapping handle, client thread id
  WM_ENGINE_REPLY = plat::WM_USER + 262,    // thread message to the client: what, result
  WM_ENGINE_CLIENT = plat::WM_USER + 263,   // client process id in lParam
};

// Name of the registered message that carries notifications to the client.
constexpr char ZEPHAL_NOTIF_NAME[] = "ZEPHAL_NOTIF";

// Call codes (the low 16 bits of a call's wParam).
enum : int {
  CALL_INIT = 0,
  CALL_STOP = 1,
  CALL_SPEAK = 2,
  CALL_GET_SPEED = 4,
  CALL_SET_SPEED = 5,
  CALL_GET_PITCH = 6,
  CALL_SET_PITCH = 7,
  CALL_GET_GAIN = 8,
  CALL_SET_GAIN = 9,
  CALL_PAUSE = 10,
  CALL_RESUME = 11,
  CALL_PURGE = 12,
  CALL_STATUS = 18,
  CALL_WAKE = 19,
};

// Call results.
enum : int {
  ENGINE_OK = 1,
  ENGINE_FAILED = 0,             // command ring full, a stop while running, a refused call
  ENGINE_ERR_NOT_RUNNING = -3,
  ENGINE_ERR_NO_MEMORY = -4,
  ENGINE_ERR_TEXT_PENDING = -5,  // earlier text not yet taken, or no text
};

// Answers of CALL_STATUS.
enum : int { ENGINE_NOT_STARTED = 0, ENGINE_NOT_RUNNING = 1, ENGINE_IDLE = 2, ENGINE_BUSY = 4 };

// Worker replies: WM_ENGINE_REPLY (0, REPLY_READY or REPLY_INIT_FAILED), (1, REPLY_ENDED).
enum : int { REPLY_ENDED = 1, REPLY_READY = 2, REPLY_INIT_FAILED = 3 };

// The server's window class and title.
constexpr char ENGINE_WINDOW_CLASS[] = "RERIRIRARAD";
constexpr char ENGINE_WINDOW_TITLE[] = "TTS Engine";
// Registry key of the server's settings (under HKEY_LOCAL_MACHINE).
constexpr char ENGINE_REGISTRY_KEY[] = "SOFTWARE\\Trevane Text To Speech\\SORELDA";
