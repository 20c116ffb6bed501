// The text hand-over between the server's main thread and its worker: the
// pending text that wininput reads in chunks, the ring of client command
// characters the master polls, the stop request, the wake-up event, the
// current speed, pitch and gain, and the notices posted to the client window.
//
// One mutex guards the record. It is held only for a few instructions: no
// path holds it across a wait, a send, a post or a file write. A thread that
// does not get it within 1000 ms writes a warning and keeps waiting (again
// each 1000 ms); it never goes on without it while the mutex exists.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "kernel/client_commands.h"
#include "kernel/master_msg.h"
#include "platform/base.h"

constexpr int WININPUT_RING_SLOTS = 10;   // one slot stays free: 9 commands wait at most
constexpr uint32_t WININPUT_CHUNK_OUT = 1;  // status bit: a chunk handed out is being spoken
constexpr int32_t WININPUT_IDLE = 2;        // idle word: the last poll found the ring empty
constexpr uint32_t WININPUT_LOCK_MS = 1000;
constexpr uint32_t WININPUT_WAIT_MS = 5000;

struct WinCommand {
  uint8_t c;
  int32_t value;
};

// The shared state (one per process). Fields above `idle` are guarded by the
// mutex; the words from `idle` on are single words, each written by one
// thread and read by the other.
struct WinInputState {
  char* text = nullptr;     // pending text (allocated), null or "" when none
  size_t text_size = 0;     // bytes allocated for text
  long cursor = -1;         // where the next chunk starts, -1 none
  WinCommand ring[WININPUT_RING_SLOTS] = {};
  int ring_read = 0, ring_write = 0;
  int synEngFlg = 0;        // a stop was requested and GetText has not reported it
  int stop_purge = 0;       // a stop was requested: the next poll answers its purge ('<')
  int stop_seen = 0;        // GetText reported a stop: the next '<' popped is swallowed
  int purge_notice = 0;     // armed by a '<' command: ClearText tells the client
  int purges = 0;           // '<' commands queued and not yet served (see GetText)
  int32_t speed = 100, pitch = 100, gain = 100;  // percent

  std::atomic<int32_t> idle{0};
  std::atomic<uint32_t> status{0};        // WININPUT_CHUNK_OUT
  // A chunk was handed out since the last end of utterance; a stop or a
  // clear drops it (a stop then tells the client of a purge).
  std::atomic<int> handed{0};
  std::atomic<plat::HWND> client{0};      // client window, 0 while unknown
  std::atomic<plat::UINT> notif_message{0};  // the registered ZEPHAL_NOTIF number
  std::atomic<plat::HANDLE> mutex{0};
  std::atomic<plat::HANDLE> event{0};     // auto-reset; set after text, a command, a stop, a wake
  // The server is closing (its message loop has ended): the worker stops
  // without waiting for the client, and nothing more goes to it.
  std::atomic<int> closing{0};
  // The stop's purge went to the kernel (worker only): the run ends, and
  // nothing more goes to the client; audio of the stopped text still under
  // way is dropped and no end of utterance is told for it.
  std::atomic<int> stopped{0};
  // Moves queued audio to the client (ScruteWindows bit 0); set by the audio output.
  int (*pop_audio)() = nullptr;
};
extern WinInputState win_input;

// Takes the mutex, waiting as long as it takes (see above): 1 when taken, 0
// when there is no mutex (before InitWinInput or after CloseWinInput).
int LockInput();
// Releases the mutex when locked says it was taken.
void UnlockInput(int locked);

// Bit 0: lets the audio output move queued audio to the client.
void WinScruteWindows(int flags);

// The next chunk of the pending text into buffer (size bytes, at least 2):
// 1 the last chunk (the text is then emptied), 2 more to come (a chunk of at
// most size - 1 bytes cut before a blank or a full stop when there is one),
// -1 a requested stop (reported once), 0 no text. While a queued purge has
// not been served, text stored after it is held back (0), so that the purge
// cannot take it with what was handed out before it.
int GetText(char* buffer, int size);
// Worker: whether the text spoken since the last call (or since a stop or a
// clear) held a word, as the run notes it (syc_streams.text_words: the text
// lines predoc put, embedded commands gone; without predoc, the chunks
// handed out); the note is cleared.
int TakeTextWords();
// Drops the pending text; posts WM_ENGINE_PURGED (1, 1) when a purge notice
// was armed. The clear that serves a queued purge keeps the pending text: the
// purge call emptied what was pending then, so what is there came after it.
void ClearText();

// The oldest command character, 0 when none (or a '<' swallowed after a
// stop); its value goes to *value, except a value of -1 for characters other
// than 'A', 'H' and 'Q'. A requested stop is answered first, once, as '<':
// the chain drops what it holds, so the run ends without speaking it.
int WinPopCommand(int32_t* value);
// Main thread: queues a command; 1 queued, 0 the ring is full (dropped).
// A queued '<' counts as a purge not yet served.
int PushCommand(int c, int32_t value);

// Returns at once unless the last poll found no command; then posts
// WM_ENGINE_WAITING (0, 0) and waits at most 5000 ms for the event.
void WaitForText();

// A master NOTIF message (length bytes) for the application: its value is
// the code, its first two payload words the values (0 when absent). Pitch
// (10) and speed (11, 17) notices update the stored values; a speed notice
// with a first value of 0 changes and posts nothing.
void WinNotifyApplication(const SycMasterMsg* msg, int length);

// Creates the event and the mutex, clears the stop-seen flag, sets speed,
// pitch and gain to 100 and empties the ring. 1, or 0 when a handle cannot
// be made.
int InitWinInput();
// Closes the event and the mutex.
void CloseWinInput();

// The kernel's client interface over the hand-over, for the server to put in
// syc_client before the kernel starts: the kernel's PopCommand,
// NotifyApplication and ScruteWindows then reach WinPopCommand,
// WinNotifyApplication and WinScruteWindows.
SycClient WinInputClient();

// Speed in percent for a duration change in percent: 100 / ((change + 100)
// x 0.01), truncated; 0 for a change of -100.
int DurationChangeToSpeed(int64_t change);
