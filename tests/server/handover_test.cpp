// The text hand-over: chunks cut at blanks and full stops, the stop report,
// the command ring, the notices posted to the client window, and a lock
// that is waited for past its time-out instead of being skipped.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "kernel/client_commands.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "platform/objects.h"
#include "platform/window.h"
#include "server/engine_protocol.h"
#include "server/handover.h"
#include "speak_text.h"
#include "test_support.h"

using namespace plat;

// The kernel linked in here runs no channel: only the null module.
SycModule* syc_module_table[] = {&syc_null_module};
// Must equal the number of entries in the table above; it is written by hand, so adding a module
// means changing both.
int syc_module_count = 1;

namespace {

// One message taken from the client window's queue. The defaulted equality lets whole vectors be
// compared, so a test checks the order and number of messages as well as their values.
struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

// Handles nothing itself: the tests take posted messages straight from the queue and never
// dispatch them.
LRESULT client_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

HWND client_window() {
  // The static's initializer registers the class once per process; later fixtures reuse the
  // result, since a second registration of the same name would fail.
  static bool registered = [] {
    WNDCLASS wc{0, client_proc, "SoreldaHandoverClient"};
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "SoreldaHandoverClient", "client", 0, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr);
}

// A '<' from the client as its entry point queues it: the purge notice is
// armed and the text dropped before the command is queued.
void purge_call() {
  // The changes below share one hold of the lock, so another thread that takes it cannot find the
  // text dropped but the '<' not yet queued.
  int locked = LockInput();
  win_input.idle = 0;
  win_input.purge_notice = 1;
  if (win_input.text != nullptr) win_input.text[0] = '\0';
  win_input.cursor = -1;
  PushCommand('<', 0);
  UnlockInput(locked);
}

// One GetText() answer: result 2 means that more of the text follows, 1 that this was its last
// piece.
struct Chunk {
  int result;
  std::string text;
  bool operator==(const Chunk&) const = default;
};
// Prints the size instead of the text, which keeps a failed comparison of long chunks readable.
std::ostream& operator<<(std::ostream& os, const Chunk& c) {
  return os << c.result << ":" << c.text.size() << " bytes";
}

// Reads until a result other than 2. Starting r at 2 forces the first call; a 0 or -1 ends the
// loop without being recorded. The chunk is taken as a zero-terminated string, so a size of 512
// yields at most 511 bytes.
std::vector<Chunk> read_all(int size) {
  std::vector<Chunk> chunks;
  std::vector<char> buffer(static_cast<size_t>(size));
  for (int r = 2; r == 2;) {
    r = GetText(buffer.data(), size);
    if (r > 0) chunks.push_back({r, buffer.data()});
  }
  return chunks;
}

// win_input is a global that all tests share, so SetUp gives each one a new lock, window and log
// and puts the fields back to a known state.
struct Handover : ::testing::Test {
  HWND window = 0;
  std::string log_path;

  void SetUp() override {
    SycMessageReset();
    log_path = testsup::temp_dir() + "/messages.txt";
    ASSERT_EQ(SycMessageOpen(log_path.c_str()), 1);
    ASSERT_EQ(InitWinInput(), 1);
    window = client_window();
    ASSERT_NE(window, 0u);
    win_input.client = window;
    win_input.notif_message = RegisterWindowMessage(ZEPHAL_NOTIF_NAME);
    win_input.purge_notice = 0;
    // Runs after purge_notice is set to 0, so this clear posts nothing and the test starts with an
    // empty message queue.
    ClearText();
    win_input.synEngFlg = 0;
    win_input.idle = 0;
    win_input.status = 0;
  }
  void TearDown() override {
    CloseWinInput();
    // The handle is forgotten before the window goes, so that nothing can be posted to a destroyed
    // window.
    win_input.client = 0;
    DestroyWindow(window);
    SycMessageClose();
    SycMessageReset();
  }
  // Removes what it returns: a second call shows only messages posted since the first, which the
  // "nothing more was posted" checks rely on.
  std::vector<Posted> posted() {
    std::vector<Posted> out;
    MSG m;
    while (PeekMessage(&m, window, 0, 0, PM_REMOVE)) out.push_back({m.message, m.wParam, m.lParam});
    return out;
  }
  std::string log() {
    // The log is written through a buffered stream; without the flush the file could lack the
    // newest lines.
    std::fflush(syc_msg.out);
    return testsup::read_file(log_path);
  }
};

TEST_F(Handover, ChunksAreCutBeforeABlankOrAFullStop) {
  std::string x511(511, 'x'), x89(89, 'x');
  // 300 + 1 + 150 + 1 + 60 = 512 bytes, one more than fits. The blanks stand at 300 and 451; the
  // cut falls before the later one, giving 451 bytes and then 61 that begin with the blank.
  std::string blanks512 = std::string(300, 'a') + " " + std::string(150, 'b') + " " + std::string(60, 'c');
  std::string stop600 = std::string(300, 'a') + "." + std::string(299, 'b');
  // The only blank is at index 0, where a cut would give an empty chunk, so the text is cut at the
  // full 511 bytes and 89 remain.
  std::string lead_blank = " " + std::string(599, 'y');
  struct Case {
    std::string text;
    std::vector<Chunk> chunks;
  } cases[] = {
      {x511, {{1, x511}}},
      {blanks512, {{2, blanks512.substr(0, 451)}, {1, blanks512.substr(451)}}},
      {x511 + x89, {{2, x511}, {1, x89}}},
      {stop600, {{2, stop600.substr(0, 300)}, {1, stop600.substr(300)}}},
      {lead_blank, {{2, lead_blank.substr(0, 511)}, {1, lead_blank.substr(511)}}},
  };
  for (const Case& c : cases) {
    testsup::speak_text(c.text);
    EXPECT_EQ(read_all(512), c.chunks) << c.text.size() << " bytes";
    // The flag outlives the last chunk; it is the following call, the one that returns 0, that
    // takes it back.
    EXPECT_EQ(win_input.status & WININPUT_CHUNK_OUT, WININPUT_CHUNK_OUT);
    char buffer[512];
    EXPECT_EQ(GetText(buffer, 512), 0);
    EXPECT_EQ(win_input.status & WININPUT_CHUNK_OUT, 0u);
  }
}

TEST_F(Handover, TwoThreadsHandAFullTextOver) {
  std::string text;
  // Words of 1 to 13 letters, each fifth position ending in a full stop and the others in a blank,
  // so a place to cut is found well inside 511 bytes.
  for (int i = 0; text.size() < 1200; ++i)
    text += std::string(1 + (i * 7) % 13, static_cast<char>('a' + i % 26)) + (i % 5 ? " " : ".");
  text.resize(1200);
  win_input.idle = WININPUT_IDLE;  // the worker waits for the text

  std::vector<std::string> chunks;
  std::thread worker([&] {
    char buffer[512];
    size_t got = 0;
    // The round limit ends the loop if the bytes never add up to the whole text; the comparison
    // after the join then fails.
    for (int rounds = 0; got < text.size() && rounds < 1000; ++rounds) {
      int r = GetText(buffer, 512);
      if (r == 0) {
        WaitForText();
        continue;
      }
      chunks.push_back(buffer);
      got += chunks.back().size();
    }
  });
  // May come before or after the worker's first wait; the hand-over has to work in both orders.
  testsup::speak_text(text);
  worker.join();

  std::string rebuilt;
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_LE(chunks[i].size(), 511u);
    if (i > 0) {
      // A cut is made before the separator, so every chunk but the first must start with one.
      EXPECT_TRUE(chunks[i][0] == ' ' || chunks[i][0] == '.') << "chunk " << i;
    }
    rebuilt += chunks[i];
  }
  EXPECT_EQ(rebuilt, text);
  // Two chunks carry at most 2 * 511 = 1022 bytes, so 1200 need a third.
  EXPECT_GE(chunks.size(), 3u);
}

TEST_F(Handover, AStopIsReportedOnceAndSwallowsOnePurge) {
  char buffer[512];
  win_input.synEngFlg = 1;
  EXPECT_EQ(GetText(buffer, 512), -1);
  EXPECT_NE(log().find("WININPUT : GetText() detects synEngFlg\n"), std::string::npos);
  // Reporting the stop has used it up: the same call now simply finds no text.
  EXPECT_EQ(GetText(buffer, 512), 0);

  ASSERT_EQ(PushCommand('<', 0), 1);
  // Two purges are queued but the stop swallows one. The first pop answers 0 as if the ring were
  // empty, and the second delivers the remaining '<'.
  ASSERT_EQ(PushCommand('<', 0), 1);
  int32_t value = 7;
  EXPECT_EQ(WinPopCommand(&value), 0);  // swallowed
  EXPECT_EQ(win_input.idle.load(), WININPUT_IDLE);
  EXPECT_EQ(WinPopCommand(&value), '<');
  EXPECT_EQ(WinPopCommand(&value), 0);
}

TEST_F(Handover, TheRingHoldsNineCommandsInOrder) {
  // A value of -1 reaches the caller only with 'A', 'H' and 'Q'; otherwise
  // the caller's value stays (7).
  struct Command {
    int c;
    int32_t value, out;
  } commands[] = {{'>', 3, 3},    {'<', -1, 7},  {'?', -1, 7},  {'w', 150, 150}, {'p', -1, 7},
                  {'A', -1, -1}, {'H', -1, -1}, {'Q', -1, -1}, {'5', -1, 7}};
  for (const Command& c : commands) ASSERT_EQ(PushCommand(c.c, c.value), 1) << static_cast<char>(c.c);
  // The tenth command is refused and leaves no trace: after nine pops the ring is empty.
  EXPECT_EQ(PushCommand('z', 0), 0);
  for (const Command& c : commands) {
    int32_t value = 7;
    EXPECT_EQ(WinPopCommand(&value), c.c);
    EXPECT_EQ(value, c.out) << static_cast<char>(c.c);
  }
  // A null value pointer is accepted, and this empty poll marks the worker idle.
  EXPECT_EQ(WinPopCommand(nullptr), 0);
  EXPECT_EQ(win_input.idle.load(), WININPUT_IDLE);
  EXPECT_EQ(PushCommand('z', 0), 1);
}

TEST_F(Handover, APurgeCommandIsReportedAtTheNextClear) {
  testsup::speak_text("some text");
  purge_call();
  // Queueing a purge posts nothing by itself; the notice goes out with the clear, and only once.
  EXPECT_TRUE(posted().empty());
  ClearText();
  EXPECT_EQ(posted(), (std::vector<Posted>{{WM_ENGINE_PURGED, 1, 1}}));
  ClearText();
  EXPECT_TRUE(posted().empty());
  char buffer[512];
  EXPECT_EQ(GetText(buffer, 512), 0);
  int32_t value = 0;
  // The clear answers the notice but leaves the command in the ring, where the worker still finds
  // it.
  EXPECT_EQ(WinPopCommand(&value), '<');
}

// A text given after a purge call waits until that purge is served (its
// clear, or its '<' swallowed after a stop) and is then handed over whole.
TEST_F(Handover, ATextGivenAfterAQueuedPurgeWaitsForIt) {
  char buffer[512];
  // Two purges queued: the text waits for both clears.
  testsup::speak_text("old text");
  purge_call();
  purge_call();
  testsup::speak_text("new text");
  EXPECT_EQ(GetText(buffer, 512), 0);
  ClearText();
  EXPECT_EQ(posted(), (std::vector<Posted>{{WM_ENGINE_PURGED, 1, 1}}));
  // One clear has served one purge and the new text is still held back; the second clear releases
  // it instead of dropping it.
  EXPECT_EQ(GetText(buffer, 512), 0);
  ClearText();
  ASSERT_EQ(GetText(buffer, 512), 1);
  EXPECT_STREQ(buffer, "new text");
  // After a stop the purge's '<' is swallowed, never served: the text goes on.
  win_input.synEngFlg = 1;
  EXPECT_EQ(GetText(buffer, 512), -1);
  purge_call();
  testsup::speak_text("after");
  EXPECT_EQ(GetText(buffer, 512), 0);
  int32_t value = 0;
  // The pop that swallows a '<' returns 0, yet it is what lets the waiting text through.
  EXPECT_EQ(WinPopCommand(&value), 0);
  ASSERT_EQ(GetText(buffer, 512), 1);
  EXPECT_STREQ(buffer, "after");
  // A clear that serves no purge still drops the text.
  testsup::speak_text("dropped");
  ClearText();
  EXPECT_EQ(GetText(buffer, 512), 0);
}

TEST_F(Handover, WaitForTextWaitsOnlyWhenIdle) {
  win_input.idle = 0;
  WaitForText();
  EXPECT_TRUE(posted().empty());

  EXPECT_EQ(WinPopCommand(nullptr), 0);  // an empty poll makes the worker idle
  // Set in advance so that the wait below ends at once instead of blocking the test.
  SetEvent(win_input.event);
  WaitForText();
  EXPECT_EQ(posted(), (std::vector<Posted>{{WM_ENGINE_WAITING, 0, 0}}));
  EXPECT_EQ(WaitForSingleObject(win_input.event, 0), WAIT_TIMEOUT);  // the wait took the event
}

TEST_F(Handover, NotificationsBecomeClientMessages) {
  UINT notif = win_input.notif_message;
  // Codes 0, 3 and 4 pass the second payload word on, code 42 the first. Code 10 gives the pitch
  // directly. Codes 11 and 17 give durations that are inverted into a speed: 10000 / 150 = 66 and
  // 1000000 / 12500 = 80, rounded down. A duration of 0 or a missing one changes and posts
  // nothing.
  struct Case {
    int code;
    std::vector<int32_t> words;  // payload words present
    std::vector<Posted> posted;
    int32_t speed, pitch;
  } cases[] = {
      {0, {5, 6}, {{notif, 0, 6}}, 100, 100},
      {3, {5, 6}, {{notif, 3, 6}}, 100, 100},
      {4, {5}, {{notif, 4, 0}}, 100, 100},  // no second word: 0
      {10, {120, 0}, {{WM_ENGINE_PARAM, 1, 120}}, 100, 120},
      {11, {150, 0}, {{WM_ENGINE_PARAM, 2, 66}}, 66, 100},
      {11, {0, 0}, {}, 100, 100},
      {17, {12500, 0}, {{WM_ENGINE_PARAM, 2, 80}}, 80, 100},
      {17, {0, 0}, {}, 100, 100},
      {17, {}, {}, 100, 100},
      {42, {9, 1}, {{notif, 42, 9}}, 100, 100},
  };
  for (const Case& c : cases) {
    win_input.speed = win_input.pitch = 100;
    SycMasterMsg msg{};
    msg.kind = SYC_CMD_NOTIF;
    msg.value = static_cast<int16_t>(c.code);
    for (size_t i = 0; i < c.words.size(); ++i) std::memcpy(msg.payload + 4 * i, &c.words[i], 4);
    // The length tells how many payload words are present: the header alone for none, plus 8 bytes
    // for two.
    WinNotifyApplication(&msg, SYC_MSG_HEADER + 4 * static_cast<int>(c.words.size()));
    EXPECT_EQ(posted(), c.posted) << "code " << c.code;
    EXPECT_EQ(win_input.speed, c.speed) << "code " << c.code;
    EXPECT_EQ(win_input.pitch, c.pitch) << "code " << c.code;
  }

  // Without a client window the values still change; nothing is posted.
  win_input.client = 0;
  SycMasterMsg msg{};
  msg.value = 10;
  int32_t pitch = 90;
  std::memcpy(msg.payload, &pitch, 4);
  WinNotifyApplication(&msg, SYC_MSG_HEADER + 8);
  EXPECT_EQ(win_input.pitch, 90);
  EXPECT_TRUE(posted().empty());
}

TEST_F(Handover, DurationChangeToSpeed) {
  // The speed is 10000 / (100 + change), cut towards zero: 50 gives 10000 / 150 = 66 and -50 gives
  // 200. At -100 the divisor would be 0, and the answer is 0.
  struct Case {
    int64_t change;
    int speed;
  } cases[] = {{0, 100}, {50, 66}, {-50, 200}, {-99, 10000}, {-100, 0}, {-101, -10000}, {900, 10}};
  for (const Case& c : cases) EXPECT_EQ(DurationChangeToSpeed(c.change), c.speed) << c.change;
}

TEST_F(Handover, ScruteWindowsMovesAudioOnBitZero) {
  // Static so that the lambda can count without a capture. It keeps its value if the test is
  // repeated, hence the reset below.
  static int moved;
  moved = 0;
  win_input.pop_audio = [] { return ++moved; };
  WinScruteWindows(0);
  WinScruteWindows(2);
  EXPECT_EQ(moved, 0);
  WinScruteWindows(1);
  EXPECT_EQ(moved, 1);
  win_input.pop_audio = nullptr;
  // With no callback set the call must do nothing, even with bit zero on.
  WinScruteWindows(1);
}

// A side kept from the lock past the time-out warns and waits on; its work
// is done once the lock is free, never without it.
TEST_F(Handover, ALockHeldPastTheTimeOutIsWaitedFor) {
  testsup::speak_text("kept");
  std::atomic<bool> held{false};
  // Manual-reset and unset: the holder keeps the lock until the test sets it. The clearer starts
  // only once held is true, so it cannot get the lock first.
  HANDLE release = CreateEvent(TRUE, FALSE);
  std::thread holder([&] {
    int locked = LockInput();
    held = true;
    WaitForSingleObject(release, INFINITE);
    UnlockInput(locked);
  });
  while (!held) Sleep(1);
  std::thread clearer([&] { ClearText(); });
  const std::string warning = "WININPUT : LockInput() still waiting after 1000 ms\n";
  // Polls for up to 400 * 10 ms = 4 s, well beyond the 1000 ms after which the warning is due.
  for (int i = 0; i < 400 && log().find(warning) == std::string::npos; ++i) Sleep(10);
  EXPECT_NE(log().find(warning), std::string::npos) << log();
  EXPECT_NE(win_input.text[0], '\0');  // the clear still waits
  SetEvent(release);
  holder.join();
  clearer.join();
  char buffer[16];
  // The clear finished after the release, so the text is gone.
  EXPECT_EQ(GetText(buffer, 16), 0);
  CloseHandle(release);
}

TEST_F(Handover, TheKernelReachesTheHandOverAsItsClient) {
  // From here the kernel's own PopCommand, NotifyApplication and ScruteWindows lead to the
  // hand-over. The global is emptied again at the end so that later tests run without this client.
  syc_client = WinInputClient();
  ASSERT_EQ(PushCommand('w', 150), 1);
  int32_t value = 0;
  EXPECT_EQ(PopCommand(&value), 'w');
  EXPECT_EQ(value, 150);
  SycMasterMsg msg{};
  msg.value = 10;
  int32_t pitch = 130;
  std::memcpy(msg.payload, &pitch, 4);
  NotifyApplication(&msg, SYC_MSG_HEADER + 8);
  EXPECT_EQ(posted(), (std::vector<Posted>{{WM_ENGINE_PARAM, 1, 130}}));

  static int moved;
  moved = 0;
  win_input.pop_audio = [] { return ++moved; };
  ScruteWindows(1);
  EXPECT_EQ(moved, 1);
  win_input.pop_audio = nullptr;
  syc_client = SycClient{};
}

TEST_F(Handover, WithoutTheMutexCallsGoOn) {
  // Closing takes the mutex away; LockInput() then returns 0 at once, and pushing and popping work
  // without a lock.
  CloseWinInput();
  EXPECT_EQ(LockInput(), 0);
  EXPECT_EQ(PushCommand('>', 0), 1);
  int32_t value = 0;
  EXPECT_EQ(WinPopCommand(&value), '>');
  // Left in the ring on purpose, so that the new start has something to empty.
  ASSERT_EQ(PushCommand('?', 0), 1);
  ASSERT_EQ(InitWinInput(), 1);  // empties the ring
  EXPECT_EQ(WinPopCommand(&value), 0);
}

}  // namespace
