// The frames that processes exchange over their message sockets. Internal
// to the platform layer (and its tests).
//
// Each process listens on the Unix-domain socket "<runtime folder>/<pid>"
// (runtime_dir.h) and connects to the socket of each process it talks to.
// A connection carries frames both ways: this fixed header, then
// header.size payload bytes. Requests (posts, sends, cancels, window
// queries) may travel from either end; the answers come back on the
// connection the request came on. The accepting side takes the peer's user
// and process id from the socket's credentials: another user's connection is
// closed unread, and every message is stamped with the peer's process id.
#pragma once
#include <cstdint>

namespace plat::detail {

enum : uint32_t {
  F_POST_WINDOW = 1,  // target window; message, wparam, lparam
  F_POST_THREAD = 2,  // target thread
  F_SEND = 3,         // target window, seq; flags 1: payload = WM_COPYDATA bytes, value = dwData
  F_REPLY = 4,        // seq; value = result, error (0 or the error code)
  F_CANCEL = 5,       // seq: the sender gave up waiting
  F_CANCELLED = 6,    // seq: the send was withdrawn before delivery
  F_FIND = 7,         // seq; flags 1: class given, 2: title given; payload "class\0title\0"
  F_FOUND = 8,        // seq; value = window handle or 0
};

struct FrameHeader {
  uint32_t size;  // payload bytes after the header
  uint32_t kind;
  uint32_t target;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
  uint64_t seq;
  int64_t value;
  uint32_t error;
  uint32_t flags;
};
static_assert(sizeof(FrameHeader) == 56, "frame header layout");

}  // namespace plat::detail
