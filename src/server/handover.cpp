/*
 * Passes text and commands from the main thread to the worker, and notices back to the client
 * window, through the shared record win_input. GetText hands out the pending text in chunks,
 * PushCommand and WinPopCommand form the two ends of a ring, and ClearText settles the purges that
 * the ring counted. Functions that change the record under the mutex build their notice there and
 * post it after release. InitWinInput must run first, since LockInput answers 0 without a mutex.
 */
#include "server/handover.h"
#include <cstring>
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "platform/objects.h"
#include "platform/window.h"
#include "server/engine_protocol.h"

WinInputState win_input;

namespace {
// What to post once the lock is released.
struct Notice {
  plat::UINT message = 0;
  plat::WPARAM wparam = 0;
  plat::LPARAM lparam = 0;
  bool due = false;
};

void post(const Notice& n) {
  plat::HWND client = win_input.client.load();
  if (n.due && client != 0) plat::PostMessage(client, n.message, n.wparam, n.lparam);
}

Notice notice(plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
  return Notice{message, wparam, lparam, true};
}

bool text_pending() {
  return win_input.cursor >= 0 && win_input.text != nullptr && win_input.text[0] != '\0';
}

void empty_text() {
  if (win_input.text != nullptr) win_input.text[0] = '\0';
  win_input.cursor = -1;
}

int32_t payload_word(const SycMasterMsg* msg, int length, int index) {
  // The length is capped at SYC_MSG_PAYLOAD and a word counts only when all four bytes are there:
  // with 6 payload bytes, word 0 is read and word 1 gives 0.
  int payload = length - SYC_MSG_HEADER;
  if (payload > SYC_MSG_PAYLOAD) payload = SYC_MSG_PAYLOAD;
  if (payload < 4 * (index + 1)) return 0;
  int32_t v;
  std::memcpy(&v, msg->payload + 4 * index, 4);
  return v;
}
}  // namespace

// Callers pass the answer on to UnlockInput, so a mutex that was not taken is not released.
int LockInput() {
  plat::HANDLE mutex = win_input.mutex.load();
  if (mutex == 0) return 0;
  for (uint32_t waited = WININPUT_LOCK_MS;; waited += WININPUT_LOCK_MS) {
    plat::DWORD r = plat::WaitForSingleObject(mutex, WININPUT_LOCK_MS);
    if (r == plat::WAIT_OBJECT_0) return 1;
    if (r != plat::WAIT_TIMEOUT) return 0;
    SycMessage(MSG_ATTENTION, "WININPUT : LockInput() still waiting after %u ms\n", waited);
  }
}

void UnlockInput(int locked) {
  if (locked) plat::ReleaseMutex(win_input.mutex.load());
}

void WinScruteWindows(int flags) {
  if ((flags & 1) && win_input.pop_audio != nullptr) win_input.pop_audio();
}

int GetText(char* buffer, int size) {
  if (buffer == nullptr || size < 2) return 0;
  int locked = LockInput();
  int result = 0;
  // Text comes before the stop flag: a stop is reported only once no text is left or a queued
  // purge holds it back.
  if (win_input.purges == 0 && text_pending()) {
    const char* from = win_input.text + win_input.cursor;
    size_t length = std::strlen(from);
    if (length < static_cast<size_t>(size)) {
      std::memcpy(buffer, from, length + 1);
      empty_text();
      result = 1;
    } else {
      // Without a blank or full stop the cut falls at size - 1. With size 8, "ab cd. efgh" is cut
      // at the blank at index 6: "ab cd." goes out and the next chunk starts with that blank. The
      // scan ends at 1, as a cut at 0 would never move the cursor.
      int cut = size - 1;
      for (int p = size - 1; p >= 1; --p) {
        if (from[p] == ' ' || from[p] == '.') {
          cut = p;
          break;
        }
      }
      std::memcpy(buffer, from, static_cast<size_t>(cut));
      buffer[cut] = '\0';
      win_input.cursor += cut;
      result = 2;
    }
    SycNoteInputText(buffer, static_cast<int>(std::strlen(buffer)));
    win_input.handed = 1;
    win_input.status |= WININPUT_CHUNK_OUT;
  } else if (win_input.synEngFlg) {
    // Tells WinPopCommand that this stop is already known, so the '<' still to come from the ring
    // is dropped.
    win_input.stop_seen = 1;
    win_input.synEngFlg = 0;
    win_input.handed = 0;
    syc_streams.text_words = 0;
    result = -1;
  } else {
    win_input.status &= ~WININPUT_CHUNK_OUT;
  }
  UnlockInput(locked);
  if (result == -1) SycMessage(MSG_TRACE, "WININPUT : GetText() detects synEngFlg\n");
  return result;
}

int TakeTextWords() {
  win_input.handed = 0;
  const int words = syc_streams.text_words;
  syc_streams.text_words = 0;
  return words;
}

void ClearText() {
  int locked = LockInput();
  win_input.handed = 0;
  syc_streams.text_words = 0;
  // If new text came in after a purge was queued, this clear only takes purges from 1 to 0, and
  // GetText may then hand that text out.
  if (win_input.purges > 0)
    --win_input.purges;
  else
    empty_text();
  Notice purged;
  if (win_input.purge_notice) {
    win_input.purge_notice = 0;
    purged = notice(WM_ENGINE_PURGED, 1, 1);
  }
  UnlockInput(locked);
  post(purged);
}

int WinPopCommand(int32_t* value) {
  int locked = LockInput();
  int c = 0;
  if (win_input.stop_purge) {
    // Ahead of the ring, which may be full: a stop never waits for room.
    win_input.stop_purge = 0;
    win_input.stopped = 1;
    c = '<';
    if (value != nullptr) *value = 0;
  } else if (win_input.ring_read == win_input.ring_write) {
    win_input.idle = WININPUT_IDLE;
  } else {
    WinCommand slot = win_input.ring[win_input.ring_read];
    win_input.ring_read = (win_input.ring_read + 1) % WININPUT_RING_SLOTS;
    if (slot.c == '<' && win_input.stop_seen) {
      // A swallowed purge is never served: the text it held back goes on.
      if (win_input.purges > 0) --win_input.purges;
      win_input.stop_seen = 0;
      win_input.idle = WININPUT_IDLE;
    } else {
      c = slot.c;
      // For other characters a value of -1 leaves the caller's *value untouched.
      bool passes = slot.value != -1 || c == 'A' || c == 'H' || c == 'Q';
      if (passes && value != nullptr) *value = slot.value;
    }
  }
  UnlockInput(locked);
  return c;
}

int PushCommand(int c, int32_t value) {
  int locked = LockInput();
  // With ring_read 0 and ring_write 9, next wraps to 0 and the command is refused; filling that
  // last slot would make a full ring look empty.
  int next = (win_input.ring_write + 1) % WININPUT_RING_SLOTS;
  int queued = next != win_input.ring_read;
  if (queued) {
    win_input.ring[win_input.ring_write] = WinCommand{static_cast<uint8_t>(c), value};
    win_input.ring_write = next;
    // Counted under the same lock that stores the slot, so GetText cannot see the command without
    // its purge.
    if (c == '<') ++win_input.purges;
  }
  UnlockInput(locked);
  return queued;
}

void WaitForText() {
  // The lock is released before the wait, or the main thread could not store the text being waited
  // for.
  int locked = LockInput();
  int32_t idle = win_input.idle;
  UnlockInput(locked);
  if (idle == 0) return;
  post(notice(WM_ENGINE_WAITING, 0, 0));
  plat::HANDLE event = win_input.event.load();
  // An event set between the idle check and this wait stays signalled, so the wake-up is not lost.
  if (event != 0) plat::WaitForSingleObject(event, WININPUT_WAIT_MS);
}

void WinNotifyApplication(const SycMasterMsg* msg, int length) {
  if (msg == nullptr) return;
  int code = msg->value;
  int32_t first = payload_word(msg, length, 0);
  int32_t second = payload_word(msg, length, 1);
  plat::UINT notif = win_input.notif_message.load();
  int locked = LockInput();
  Notice n;
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      // These codes send their second payload word, the default case its first.
      n = notice(notif, static_cast<plat::WPARAM>(code), second);
      break;
    case 10:
      win_input.pitch = first;
      n = notice(WM_ENGINE_PARAM, 1, win_input.pitch);
      break;
    case 11:
      if (first == 0) break;  // no duration: no speed
      // A first value of 200 is a change of 100 and gives speed 50.
      win_input.speed = DurationChangeToSpeed(static_cast<int64_t>(first) - 100);
      n = notice(WM_ENGINE_PARAM, 2, win_input.speed);
      break;
    case 17:
      // Guards the division below, also when the payload word is absent and reads as 0. Otherwise
      // 20000 gives speed 50.
      if (first == 0) break;
      win_input.speed = 1000000 / first;
      n = notice(WM_ENGINE_PARAM, 2, win_input.speed);
      break;
    default:
      n = notice(notif, static_cast<plat::WPARAM>(static_cast<uint16_t>(code)), first);
      break;
  }
  UnlockInput(locked);
  post(n);
}

int InitWinInput() {
  CloseWinInput();
  plat::HANDLE event = plat::CreateEvent(plat::FALSE, plat::FALSE);
  // Created already owned: a thread that picks up the handle once it is stored blocks until the
  // fields below are reset.
  plat::HANDLE mutex = plat::CreateMutex(plat::TRUE);
  if (event == 0 || mutex == 0) {
    if (event != 0) plat::CloseHandle(event);
    if (mutex != 0) plat::CloseHandle(mutex);
    return 0;
  }
  win_input.event = event;
  win_input.mutex = mutex;
  win_input.stop_seen = 0;
  win_input.stop_purge = 0;
  win_input.closing = 0;
  win_input.stopped = 0;
  win_input.speed = win_input.pitch = win_input.gain = 100;
  win_input.ring_read = win_input.ring_write = 0;
  win_input.purges = 0;
  UnlockInput(1);
  return 1;
}

void CloseWinInput() {
  // Each handle is swapped for 0 before it is closed, so a second call closes nothing.
  plat::HANDLE event = win_input.event.exchange(0);
  plat::HANDLE mutex = win_input.mutex.exchange(0);
  if (event != 0) plat::CloseHandle(event);
  if (mutex != 0) plat::CloseHandle(mutex);
}

SycClient WinInputClient() { return SycClient{WinPopCommand, WinNotifyApplication, WinScruteWindows}; }

int DurationChangeToSpeed(int64_t change) {
  // This change would make the divisor 0. A change of 50 gives 100 / 1.5, truncated to 66.
  if (change == -100) return 0;
  return static_cast<int>(100.0 / ((static_cast<double>(change) + 100.0) * 0.01));
}
