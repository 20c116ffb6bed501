// The master message: the one record that passes between the kernel, the
// tasks, the master and the application (little-endian, at most 312 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int SYC_MSG_HEADER = 40;    // bytes before the payload
constexpr int SYC_MSG_PAYLOAD = 272;  // largest payload
constexpr int SYC_MSG_MAX = SYC_MSG_HEADER + SYC_MSG_PAYLOAD;

struct SycMasterMsg {
  int32_t length;       // 40 + payload length
  int16_t stack;        // master path stack (source), 0..2
  int16_t route;        // answer route: > 0 kernel, < 0 application, 0 nowhere
  int16_t path;         // path in its stack; -2: the identifier gives it
  int16_t ident;        // second path field
  int16_t set;          // set of the sending task, -1 none
  int16_t task;         // index of the sending task in its set, -1 none
  int16_t status;       // SYC_MSG_OK ... SYC_MSG_PENDING
  int16_t cls;          // SYC_CLASS_*
  int16_t answer;       // non-zero: the sender wants an answer
  int16_t kind;         // SYC_CMD_*
  int16_t value;        // 16-bit value of the message
  int16_t sequence;     // request number; an acknowledgement carries its request's
  uint8_t stamp[12];    // time stamp of a client command
  uint8_t payload[SYC_MSG_PAYLOAD];
};
static_assert(offsetof(SycMasterMsg, stamp) == 28);
static_assert(offsetof(SycMasterMsg, payload) == SYC_MSG_HEADER);
static_assert(sizeof(SycMasterMsg) == SYC_MSG_MAX);

// The 16- and 32-bit words of a message at p, whatever its alignment.
inline int16_t msg_word16(const uint8_t* p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline int32_t msg_word32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Statuses.
enum : int { SYC_MSG_OK = 0, SYC_MSG_ECHEC = -1, SYC_MSG_NO_IRQ = -2, SYC_MSG_PENDING = -3 };

// Classes.
enum : int { SYC_CLASS_NUL = -2, SYC_CLASS_RAK = -1, SYC_CLASS_ACK = 0, SYC_CLASS_RQT = 1,
             SYC_CLASS_CMD = 2 };

// Command kinds (29 and above are not valid).
enum : int {
  SYC_CMD_DBGIT = 0, SYC_CMD_DEBUG = 1, SYC_CMD_SYNCHRO = 2, SYC_CMD_MARK = 3,
  SYC_CMD_PAUSE = 4, SYC_CMD_REPRISE = 5, SYC_CMD_PARAM = 6, SYC_CMD_MEMO = 7,
  SYC_CMD_MODE = 8, SYC_CMD_SMOD = 9, SYC_CMD_PURGE = 10, SYC_CMD_CFLUX = 11,
  SYC_CMD_FLUXM = 12, SYC_CMD_FLUSW = 13, SYC_CMD_FIN = 15, SYC_CMD_STOP = 16,
  SYC_CMD_NOTIF = 17, SYC_CMD_CINIT = 24, SYC_CMD_SWITCH1 = 27, SYC_CMD_SWITCH2 = 28,
  SYC_CMD_LIMIT = 29,
};
