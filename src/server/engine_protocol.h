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
