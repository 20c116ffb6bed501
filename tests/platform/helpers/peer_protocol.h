// Messages between the cross-process tests and their peer program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

namespace peer {

using namespace plat;

enum : UINT {
  READY = WM_APP + 1,        // peer -> test (posted): wParam = the peer's window
  BLOCK = WM_APP + 10,       // test -> peer (posted): the peer sends BLOCKED with SMTO_BLOCK
  BLOCKED = WM_APP + 11,     // peer -> test: the peer serves nothing until it is answered
  MARK = WM_APP + 12,        // counted by the peer
  COUNT = WM_APP + 13,       // answers the MARK count
  MAP = WM_APP + 14,         // wParam mapping handle, lParam size: answers the checksum of the
                             // first half and fills the second half with 0x5A
  SENDER = WM_APP + 15,      // answers GetMessageSenderProcessId()
  THREAD = WM_APP + 16,      // answers the peer's thread id
  EXIT = WM_APP + 17,        // thread message: the peer's loop quits with wParam
  PING_BACK = WM_APP + 18,   // the peer sends PING to the test and answers its result + 1
  PING = WM_APP + 19,        // peer -> test
  ECHO = WM_APP + 20,        // answers wParam + lParam
  REGISTER = WM_APP + 21,    // answers RegisterWindowMessage("ZEPHAL_NOTIF")
  // WM_COPYDATA kind 1 from the test: the peer sends the bytes back as kind 2
  // and answers their checksum.
};

inline uint32_t checksum(const void* data, size_t n) {
  uint32_t h = 2166136261u;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace peer
