// The waveout task fed through a task chain into the audio output, with a
// scripted client window that answers the space and status requests and
// records every message it gets.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "kernel/client_commands.h"
#include "kernel/item_stream.h"
#include "psola/unit_items.h"
#include "server/audio_out.h"
#include "server/handover.h"
#include "server/waveout.h"
#include "message_capture.h"
#include "task_chain.h"
#include "test_support.h"

// The count below must equal the number of entries here, since a bare pointer table carries no
// length of its own.
SycModule* syc_module_table[] = {&waveout_module, &syc_null_module};
int syc_module_count = 2;

namespace {

// One message as the client window received it. A WM_COPYDATA payload is copied into bytes,
// because the sender's buffer can only be relied on during the call; l then stays 0.
struct Msg {
  plat::UINT message;
  uint64_t kind;                // WM_COPYDATA record kind, else wParam
  std::vector<uint8_t> bytes;   // WM_COPYDATA bytes
  int64_t l;
};

// The script and the record of the fake window in one object, so that assigning a new FakeClient
// resets both.
struct FakeClient {
  std::vector<Msg> got;
  // The top byte holds the flags and the low 24 bits the free bytes: 0x02FFFFFF offers 16777215
  // bytes, more than any test here sends.
  uint32_t space = 0x02000000u | 0xFFFFFFu;  // flags 2, free bytes
  uint32_t status = 0;
  int fail_copies = 0;  // the next sample sends that fail
  int no_room = 0;      // the next space requests answered "accepting, 0 free"
  size_t most_held = 0; // the most the FIFO held at a space request
};
FakeClient client;

// Stands in for the real message send: the return value says whether the message was delivered,
// while the window's reply goes through answer. A refused sample record is not stored, so got
// holds what the client really took, and comparing its bytes shows both a lost and a doubled
// record.
plat::LRESULT fake_send(plat::HWND, plat::UINT m, plat::WPARAM w, plat::LPARAM l, plat::UINT, plat::UINT,
                        plat::LRESULT* answer) {
  if (m == plat::WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const plat::COPYDATASTRUCT*>(l);
    // Sample records alone can fail; phoneme and event records still arrive while fail_copies is
    // above 0.
    if (cd->dwData == AUDIO_CD_SAMPLES && client.fail_copies > 0) {
      --client.fail_copies;
      return 0;
    }
    const auto* p = static_cast<const uint8_t*>(cd->lpData);
    client.got.push_back({m, cd->dwData, std::vector<uint8_t>(p, p + cd->cbData), 0});
    return 1;
  }
  if (m == WM_AUDIO_SPACE) {
    client.most_held = std::max(client.most_held, AudioOutGetFigures().held);
    *answer = client.no_room > 0 ? 0x02000000u : client.space;
    // Counts requests, not bytes or time: with no_room at 2, two requests are answered 0x02000000
    // and the third gets client.space.
    if (client.no_room > 0) --client.no_room;
  }
  else if (m == WM_AUDIO_STATUS) *answer = client.status;
  client.got.push_back({m, w, {}, l});
  return 1;
}

plat::HWND fake_window() { return 7; }

// The payload is the raw struct. The parameters go in pairs, {1, 2} to the part of code a and {3,
// 4} to that of code b, which TwoPartPhonemeGivesTwoPositionRecords relies on.
std::string pho_sync(int16_t count, int16_t a, int16_t b) {
  SycPhoSyncData s{{'a', ' '}, count, {a, b}, {1, 2, 3, 4}};
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}
// n samples make 2n bytes, byte i being i * 7 modulo 256. The pattern repeats only after 256
// bytes, so a smaller shift or gap shows up in a comparison.
std::string samples(size_t n) {
  std::string s(2 * n, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
  return s;
}
std::vector<uint8_t> sample_vector(size_t n) {
  std::string s = samples(n);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Owns the task chain and resets the global state the tests share: the scripted client, the two
// audio hooks, the input client and the item stream. Tests drive the task by hand with
// chain.send() and run().
class Waveout : public ::testing::Test {
 protected:
  testsup::TaskChain chain;
  void SetUp() override {
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_AUDIO", "null", 1);
    client = FakeClient{};
    audio_out_send = fake_send;
    audio_out_client = fake_window;
    syc_client = WinInputClient();
    win_input.idle = 0;
    SycStreamReset();
  }
  void TearDown() override {
    // Several tests close the task themselves, which leaves no private data; only a task still
    // open is closed here, while the client is still in place.
    if (SycPrivate(&chain.task) != nullptr) waveout_close(&chain.task);
    syc_client = SycClient{};
  }
  // The command's own name goes in front as the first argument. Returns 1 for an open task and 0
  // for a refused one.
  int open(std::vector<const char*> args = {}) {
    args.insert(args.begin(), "waveout");
    return waveout_open(&chain.task, nullptr, static_cast<int>(args.size()), args.data());
  }
  WaveoutData* data() { return static_cast<WaveoutData*>(SycPrivate(&chain.task)); }
  // One pass of the task, called directly, so the go fields are set afresh before each pass.
  void run() {
    chain.task.go_calls = 0;
    chain.task.go_flag = 1;
    waveout_run(&chain.task);
  }
  // Runs until the task stops waiting (at most steps runs).
  void run_out(int steps = 50) {
    for (int i = 0; i < steps; ++i) {
      run();
      if (!data()->waiting) return;
    }
  }
  // Joins the records in arrival order, so a comparison does not depend on how the samples were
  // cut into records.
  std::vector<uint8_t> sample_bytes() const {
    std::vector<uint8_t> all;
    for (const Msg& m : client.got)
      if (m.message == plat::WM_COPYDATA && m.kind == AUDIO_CD_SAMPLES)
        all.insert(all.end(), m.bytes.begin(), m.bytes.end());
    return all;
  }
  std::vector<PhoSyncPosRecord> position_records() const {
    std::vector<PhoSyncPosRecord> recs;
    for (const Msg& m : client.got)
      if (m.kind == AUDIO_CD_PHOSYNC_POS && m.message == plat::WM_COPYDATA) {
        PhoSyncPosRecord r{};
        EXPECT_EQ(m.bytes.size(), sizeof r);
        // A record of the wrong size is reported above, and the smaller size keeps the copy inside
        // both buffers.
        std::memcpy(&r, m.bytes.data(), std::min(sizeof r, m.bytes.size()));
        recs.push_back(r);
      }
    return recs;
  }
  // The default kind, all bits set, matches every kind; for messages other than WM_COPYDATA the
  // kind is the wParam.
  int count(plat::UINT message, uint64_t kind = ~0ull) const {
    int n = 0;
    for (const Msg& m : client.got) n += m.message == message && (kind == ~0ull || m.kind == kind);
    return n;
  }
};

TEST_F(Waveout, RateOptionAndClientWindow) {
  struct Case {
    const char* word;
    bool window;         // a client window exists (divi32 has none)
    int rate;            // 0: the open fails
    // Both limits are exclusive: 1000 and 50000 are refused, 1001 and 49999 accepted. A small word
    // counts in kHz, so "16" gives 16000.
    const char* message; // the level-4 message of a failure
  } cases[] = {{"16", true, 16000, nullptr},
               {"1000", true, 0, "Frequence d'echantillonnage 1000 non acceptee par le module waveout"},
               {"50000", true, 0, "Frequence d'echantillonnage 50000 non acceptee"},
               {"1001", true, 1001, nullptr},
               {"49999", true, 49999, nullptr},
               {"16", false, 0, "Pas de fenetre client : le module waveout"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    testsup::Messages messages;
    audio_out_client = c.window ? fake_window : [] { return plat::HWND{0}; };
    EXPECT_EQ(open({"/n", c.word}), c.rate != 0 ? 1 : 0);
    if (c.rate != 0) {
      EXPECT_EQ(data()->rate, c.rate);
      waveout_close(&chain.task);
    } else {
      // A failed open must leave no private data behind, or TearDown would close a task that never
      // opened.
      EXPECT_EQ(SycPrivate(&chain.task), nullptr);
      EXPECT_TRUE(messages.has(c.message)) << messages.text();
    }
  }
}

TEST_F(Waveout, FifoFiguresFollowTheRate) {
  struct Case {
    const char* word;
    size_t dbuf;
    int fifo_size;
  } cases[] = {{"8", 32000, 8}, {"16", 64000, 4}};
  // The capacity is 2 s of 16-bit samples: 8000 * 2 * 2 = 32000 bytes and 16000 * 2 * 2 = 64000.
  // Doubling the rate halves fifo_size from 8 to 4.
  for (const Case& c : cases) {
    ASSERT_EQ(open({"/n", c.word}), 1);
    AudioOutFigures f = AudioOutGetFigures();
    EXPECT_EQ(f.capacity, c.dbuf);
    EXPECT_EQ(f.fifo_size, c.fifo_size);
    waveout_close(&chain.task);
  }
}

TEST_F(Waveout, ClientWithoutRoomGetsNoSamples) {
  // Neither an answer without flags nor one with flags 2 and 0 free bytes may let samples out. The
  // end mark must stay back too, as it follows the samples still held.
  for (uint32_t space : {0u, 0x02000000u}) {
    ASSERT_EQ(open(), 1);
    // Drops what was recorded up to here, so the counts belong to this round.
    client = FakeClient{};
    client.space = space;
    chain.send(SYC_PHO_SYNC, pho_sync(800, 1, 0));
    chain.send(SYC_SIG, samples(800));
    chain.send(SYC_FLUSH, 0);
    run();
    EXPECT_EQ(sample_bytes().size(), 0u);
    EXPECT_EQ(count(WM_AUDIO_END), 0);
    waveout_close(&chain.task);
  }
}

// 4 s of phonemes at 8000 Hz (DBufSize 32000 bytes, 2 s) to a client that
// has no room for a while: the task stops reading once the FIFO holds 2 s,
// and every byte arrives once the client takes them.
TEST_F(Waveout, TheChainWaitsOnceTwoSecondsAreHeld) {
  ASSERT_EQ(open(), 1);
  // These refusals have to be used up during the sends and the 200 runs below, or the samples and
  // the end never arrive.
  client.no_room = 1000;
  for (int i = 0; i < 40; ++i) {
    chain.send(SYC_PHO_SYNC, pho_sync(800, 1, 0));
    chain.send(SYC_SIG, samples(800));
  }
  chain.send(SYC_FLUSH, 0);
  for (int i = 0; i < 200 && count(WM_AUDIO_END) == 0; ++i) run();
  // One whole phoneme of 1600 bytes may pass the 2 s mark, which gives 33600 bytes at most.
  EXPECT_LE(client.most_held, 32000u + 1600);
  EXPECT_EQ(sample_bytes().size(), 40u * 1600);
  EXPECT_EQ(count(WM_AUDIO_END), 1);
  EXPECT_LE(AudioOutGetFigures().capacity, 64000u);
}

// Phonemes of 20 ms (320 bytes at 8000 Hz): the first goes out at once, the
// others wait for 50 ms of audio (800 bytes) a record; an event takes the
// audio before it along, and the end the rest.
TEST_F(Waveout, SamplesGoOutInRecordsOfAtLeast50Ms) {
  ASSERT_EQ(open(), 1);
  for (int i = 0; i < 20; ++i) {
    chain.send(SYC_PHO_SYNC, pho_sync(160, 1, 0));
    chain.send(SYC_SIG, samples(160));
    // The event follows the tenth phoneme, at byte 3200. The nine phonemes after the first make
    // 2880 bytes, three records of 960 when each waits for 800, so the event forces no short
    // record in the middle.
    if (i == 9) chain.send(SYC_NOTIF, 5);
  }
  chain.send(SYC_FLUSH, 0);
  for (int i = 0; i < 200 && count(WM_AUDIO_END) == 0; ++i) run();
  std::vector<size_t> sizes;
  std::vector<uint32_t> event_at;  // bytes received when each event came
  size_t received = 0;
  for (const Msg& m : client.got) {
    if (m.message != plat::WM_COPYDATA) continue;
    if (m.kind == AUDIO_CD_SAMPLES) sizes.push_back(m.bytes.size()), received += m.bytes.size();
    if (m.kind == AUDIO_CD_EVENT) event_at.push_back(static_cast<uint32_t>(received));
  }
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_EQ(sizes.front(), 320u);
  // The first record goes out at once and the last is the remainder, so the 800-byte minimum is
  // checked only between them.
  for (size_t i = 1; i + 1 < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(sizes[i], 800u);
  }
  EXPECT_EQ(received, 20u * 320);
  EXPECT_EQ(event_at, std::vector<uint32_t>{10 * 320});
}

TEST_F(Waveout, PhonemeRecordGatesTheSamplesAndOneEndFollowsThem) {
  ASSERT_EQ(open(), 1);
  chain.send(SYC_PHO_SYNC, pho_sync(800, 1, 0));
  // The phoneme record covers 800 of the 2000 samples. The first run may send 1600 bytes, and the
  // other 2400 wait for the flush.
  chain.send(SYC_SIG, samples(2000));
  run();
  EXPECT_EQ(sample_bytes().size(), 1600u);
  chain.send(SYC_FLUSH, 0);
  run_out();
  EXPECT_EQ(sample_bytes(), sample_vector(2000));
  ASSERT_EQ(count(WM_AUDIO_END), 1);
  EXPECT_EQ(client.got.back().message, WM_AUDIO_END);
}

TEST_F(Waveout, TwoPartPhonemeGivesTwoPositionRecords) {
  ASSERT_EQ(open(), 1);
  // The second part starts halfway, on a whole sample: 801 / 2 = 400 samples, or 800 bytes. The
  // first record carries the full count and the second carries 0.
  chain.send(SYC_PHO_SYNC, pho_sync(801, 5, 6));
  chain.send(SYC_PHO_SYNC, pho_sync(10, 0, 6));  // code A 0: no part
  run();
  std::vector<PhoSyncPosRecord> recs = position_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].count, 801);
  EXPECT_EQ(recs[0].part, 5);
  EXPECT_EQ(recs[0].param[0], 1);
  EXPECT_EQ(recs[1].count, 0);
  EXPECT_EQ(recs[1].part, 6);
  EXPECT_EQ(recs[1].param[1], 4);
  EXPECT_EQ(recs[1].position - recs[0].position, 800u);
}

TEST_F(Waveout, BookmarksOnlyFromQkTexts) {
  ASSERT_EQ(open(), 1);
  chain.send(SYC_SIL, 100);
  // Of the four notifications two become events: "QK:12" gives kind 2 with value 12, and the plain
  // number 9 gives kind 0. "X12" and the bare "QK" are dropped.
  chain.send(SYC_NOTIF, std::string("QK:12"));
  chain.send(SYC_NOTIF, std::string("X12"));
  chain.send(SYC_NOTIF, std::string("QK"));
  chain.send(SYC_NOTIF, 9);
  run();
  std::vector<AudioEventRecord> evs;
  for (const Msg& m : client.got)
    if (m.message == plat::WM_COPYDATA && m.kind == AUDIO_CD_EVENT) {
      AudioEventRecord e;
      std::memcpy(&e, m.bytes.data(), sizeof e);
      evs.push_back(e);
    }
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].kind, 2u);
  EXPECT_EQ(evs[0].value, 12);
  EXPECT_EQ(evs[0].position, 1600u);  // 100 ms at 8000 Hz
  EXPECT_EQ(evs[1].kind, 0u);
  EXPECT_EQ(evs[1].value, 9);
}

TEST_F(Waveout, LongSilenceBeforeThePhonemesEndsWithEveryByte) {
  ASSERT_EQ(open(), 1);
  // With 4000 free bytes an answer, the 70400 bytes have to leave in many pieces. The second
  // silence alone, 3000 ms * 16 = 48000 bytes, is larger than the 32000-byte FIFO figure for this
  // rate.
  client.space = 0x02000000u | 4000;
  chain.send(SYC_SIL, 1200);
  chain.send(SYC_PHO_SYNC, pho_sync(800, 1, 0));
  chain.send(SYC_SIG, samples(800));
  chain.send(SYC_SIL, 3000);
  chain.send(SYC_PHO_SYNC, pho_sync(800, 1, 0));
  chain.send(SYC_SIG, samples(800));
  chain.send(SYC_FLUSH, 0);
  for (int i = 0; i < 200 && count(WM_AUDIO_END) == 0; ++i) run();
  EXPECT_EQ(sample_bytes().size(), 1200u * 16 + 1600 + 3000 * 16 + 1600);
  EXPECT_EQ(count(WM_AUDIO_END), 1);
  // Each phoneme's position is where its audio starts, after the silences.
  std::vector<PhoSyncPosRecord> recs = position_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].position, 1200u * 16);
  EXPECT_EQ(recs[1].position, 1200u * 16 + 1600 + 3000 * 16);
}

TEST_F(Waveout, FailedSendIsRepeatedAndEveryByteArrivesOnce) {
  ASSERT_EQ(open(), 1);
  // The refused record is not stored by fake_send, so an exact match below means that it was sent
  // again, once.
  client.fail_copies = 1;
  chain.send(SYC_SIG, samples(1000));
  chain.send(SYC_FLUSH, 0);
  run_out();
  EXPECT_EQ(sample_bytes(), sample_vector(1000));
  EXPECT_EQ(count(WM_AUDIO_END), 1);
}

TEST_F(Waveout, PurgeAfterTheFlushSendsNoEnd) {
  ASSERT_EQ(open(), 1);
  // No room keeps both the samples and the pending end inside the task, so the clear has to drop
  // the two together.
  client.space = 0;
  chain.send(SYC_SIG, samples(1000));
  chain.send(SYC_FLUSH, 0);
  run();
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(AudioOutGetFigures().held, 0u);
  client.space = 0x02FFFFFFu;
  chain.send(SYC_SIG, samples(10));  // the next text, its end not marked
  run();
  EXPECT_EQ(count(WM_AUDIO_END), 0);
  // The 10 new samples stay held even though the client has room, as neither a phoneme record nor
  // a flush has come for them.
  EXPECT_EQ(AudioOutGetFigures().held, 20u);
}

// A client that says it plays but never has room: the close gives up
// (after 5 s without progress) instead of waiting for ever.
TEST_F(Waveout, CloseGivesUpOnAClientThatTakesNothing) {
  ASSERT_EQ(open(), 1);
  client.space = 0x02000000u;
  // Together with the full client, this status makes the close wait; the scripted answers never
  // change, so only giving up can end it.
  client.status = 2;
  chain.send(SYC_SIG, samples(1000));
  run();
  waveout_close(&chain.task);
  EXPECT_EQ(SycPrivate(&chain.task), nullptr);
  EXPECT_EQ(AudioOutExists(), 0);
  EXPECT_EQ(sample_bytes().size(), 0u);
  EXPECT_GE(count(WM_AUDIO_STATUS), 1);
}

TEST_F(Waveout, PauseResumeAndVolume) {
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_PAUSE, nullptr), 1);
  chain.send(SYC_PHO_SYNC, pho_sync(10, 1, 0));
  chain.send(SYC_SIG, samples(10));
  run();
  EXPECT_EQ(sample_bytes().size(), 0u);
  SycIntParam p{};
  p.sub = MOD_VOLUM;
  p.value = 80;
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_PARAM, &p), 1);
  ASSERT_EQ(count(WM_AUDIO_NOTIFY), 1);
  EXPECT_EQ(client.got.back().kind, 4u);
  // The volume goes into both 16-bit halves: 80 + 80 * 65536 = 5242960.
  EXPECT_EQ(client.got.back().l, 80 | 80 << 16);
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_REPRISE, nullptr), 1);
  run();
  // What was sent during the pause was kept, not dropped: 10 samples, 20 bytes.
  EXPECT_EQ(sample_bytes().size(), 20u);
  // Without the output object a resume fails and the task stays paused.
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_PAUSE, nullptr), 1);
  AudioOutDestroy();
  EXPECT_EQ(waveout_interrupt(&chain.task, SYC_INT_REPRISE, nullptr), 0);
  EXPECT_EQ(data()->paused, 1);
  // The output object was destroyed above behind the task's back, so the task's own mark of it is
  // cleared before TearDown closes the task.
  data()->exists = 0;
}

}  // namespace
