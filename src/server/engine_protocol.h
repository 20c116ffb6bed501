// Message numbers and records between the engine server and its client, the
// engine module: the calls, the notices and the audio output. The numbers of
// the waiting, purged and parameter notices are this server's own choice (the
// client learns them from this header).
#pragma once
#include <cstddef>
#include <cstdint>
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
// The server's own ZEPHAL_NOTIF code (no task sends it): a text with a letter
// or figure ended its utterance without one sound sample (wParam this code,
// lParam 0). The audio output sends it right before that WM_AUDIO_END.
constexpr int ZEPHAL_NOTIF_NO_AUDIO = 20;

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

// The audio output's messages to the client window (sent, SMTO_BLOCK).
enum : plat::UINT {
  WM_AUDIO_NOTIFY = plat::WM_USER + 116,  // volume (4, v | v << 16) or an event (kind, value)
  WM_AUDIO_STATUS = plat::WM_USER + 117,  // answer: client flags (AUDIO_STATUS_PLAYING)
  WM_AUDIO_SPACE = plat::WM_USER + 118,   // answer: flags << 24 | free bytes
  WM_AUDIO_END = plat::WM_USER + 132,     // the utterance's last samples were sent
};
// Bits of the answers: WM_AUDIO_STATUS's playing flag, WM_AUDIO_SPACE's
// accepting flag (in its bits 24-31) and its free bytes.
enum : uint32_t {
  AUDIO_STATUS_PLAYING = 2,
  AUDIO_SPACE_ACCEPTING = 2u << 24,
  AUDIO_SPACE_FREE = 0xFFFFFFu,
};
// WM_COPYDATA record kinds (dwData) and their sizes.
enum : int {
  AUDIO_CD_SAMPLES = 1,      // 16-bit mono PCM at the output rate
  AUDIO_CD_PHOSYNC = 2,      // the 24-byte phoneme record as the synthesis gave it
  AUDIO_CD_EVENT = 3,        // AudioEventRecord
  AUDIO_CD_PHOSYNC_POS = 4,  // PhoSyncPosRecord
  AUDIO_CD_PROSO = 5,        // the 48-byte prosody record of a phoneme
};
constexpr size_t AUDIO_PHOSYNC_BYTES = 24, AUDIO_PROSO_BYTES = 48;

struct AudioEventRecord {
  uint32_t kind;      // 0 notification, 2 bookmark
  int32_t value;
  uint32_t position;  // bytes pushed so far in this utterance
};
static_assert(sizeof(AudioEventRecord) == 12);

struct PhoSyncPosRecord {
  char code[2];       // phoneme code (part 1), 0 (part 2)
  int16_t count;      // samples of the whole phoneme (part 1), 0 (part 2)
  int16_t part;       // part code A or B
  int16_t zero0;
  int32_t param[2];   // P0, P1 (part 1); P2, P3 (part 2)
  int32_t zero1[2];
  uint32_t position;  // phoneme-sync position at the part's start
};
static_assert(offsetof(PhoSyncPosRecord, part) == 4 && offsetof(PhoSyncPosRecord, param) == 8 &&
              offsetof(PhoSyncPosRecord, position) == 24 && sizeof(PhoSyncPosRecord) == 28);
