// zephal-client against the probe server's tone generator and audio
// output: every text byte is a 20 ms "phoneme" (320 samples at 16 kHz). The
// WAV and the JSON-lines log show what arrived; --play runs the player.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "client_events.h"
#include "engine_replies.h"
#include "test_support.h"

namespace {

using Ev = testsup::ClientEvent;

class ZephalAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tone_folder();
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_REG", SORELDA_REG_TOOL, 1);
    ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + dir_ + "' --rate 16"), 0);
  }
  testsup::RunResult client(const std::string& args) {
    return testsup::run_captured(dir_, ZEPHAL_CLIENT, std::string("--server '") + ENGINE_PROBE + "' " + args);
  }
  std::vector<Ev> log(const char* name) { return testsup::read_client_log(dir_ + "/" + name); }
  static std::vector<Ev> only(const std::vector<Ev>& all, const std::string& ev) {
    return testsup::only_events(all, ev);
  }
  // The sample bytes of a WAV file (after its 44-byte header).
  std::string samples(const char* name) {
    std::string wav = testsup::read_file(dir_ + "/" + name);
    return wav.size() >= 44 ? wav.substr(44) : std::string();
  }
  std::string dir_;
};

TEST_F(ZephalAudio, SpeakGivesSamplesPhonemesABookmarkAndOneEnd) {
  auto r = client("--out o.wav --log ev.jsonl init speak 'ab\\notif{QK:7}cd' wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string wav = testsup::read_file(dir_ + "/o.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(24, 4), std::string("\x80\x3e\0\0", 4)) << "16000 Hz";
  EXPECT_EQ(samples("o.wav").size(), 2u * 1280);
  std::vector<Ev> all = log("ev.jsonl");
  std::vector<Ev> marks = only(all, "bookmark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].value, 7);
  EXPECT_EQ(marks[0].pos, 1280);
  EXPECT_EQ(marks[0].wav, 640);
  std::vector<long long> at;
  for (const Ev& e : only(all, "phoneme")) at.push_back(e.pos);
  EXPECT_EQ(at, (std::vector<long long>{0, 640, 1280, 1920}));
  ASSERT_EQ(only(all, "end").size(), 1u);
  EXPECT_EQ(only(all, "end")[0].value, 2560);
}

// A pause stops the flow (the player's ring fills, then nothing comes);
// the resume ends the text with the very same samples.
TEST_F(ZephalAudio, PauseAndResumeGiveTheSameWav) {
  const std::string text = "speak 'the quick brown fox jumps over the lazy dog' ";
  auto r = client("--play null --ring-ms 200 --out plain.wav init " + text + "wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  r = client("--play null --ring-ms 200 --out paused.wav --log p.jsonl init " + text +
             "sleep 150 pause sleep 600 resume wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(samples("plain.wav").size(), 2u * 320 * 43);
  EXPECT_EQ(samples("paused.wav"), samples("plain.wav"));
  EXPECT_EQ(only(log("p.jsonl"), "end").size(), 1u);
}

// A purge drops the text with no end for it, whether or not its FLUSH has
// reached the audio output (45 bytes: 28800 sample bytes, all in the
// server's FIFO; 200 bytes: more than the FIFO holds); the next text's
// positions start at 0. (The purge notice is posted while audio is sent,
// so the next text's first records could come before it: the test waits.)
// The client runs 200 ms ahead of the device: the shorter text's audio has
// all come some 700 ms after it was given, well after the purge.
TEST_F(ZephalAudio, PurgeDropsTheTextAndItsEnd) {
  for (int bytes : {45, 200}) {
    SCOPED_TRACE(bytes);
    auto r = client("--play null --ring-ms 200 --log l.jsonl init speak '" + std::string(bytes, 'x') +
                    "' sleep 200 purge sleep 300 speak 'ab' wait-end stop");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Ev> all = log("l.jsonl");
    size_t purged = 0;
    while (purged < all.size() && all[purged].ev != "purged") ++purged;
    ASSERT_LT(purged, all.size()) << "no purged notice";
    std::vector<Ev> after(all.begin() + static_cast<long>(purged), all.end());
    std::vector<long long> at;
    for (const Ev& e : only(after, "phoneme")) at.push_back(e.pos);
    EXPECT_EQ(at, (std::vector<long long>{0, 640}));
    ASSERT_EQ(only(all, "end").size(), 1u) << "the purged text has no end";
    EXPECT_EQ(only(all, "end")[0].value, 1280);
  }
}

// A stop 3 s into a text of 24 minutes, the player on the paced null sink:
// the engine drops what it holds, as at a purge (its notice, then no sample
// and no end of the text), and the run ends at once. ms.txt gets the
// milliseconds from the speak's answer to the client's end.
TEST_F(ZephalAudio, AStopDropsALongText) {
  testsup::write_file(dir_ + "/big.txt", [] {
    std::string t;
    for (int i = 0; i < 7200; ++i) t += "abcdefghi ";
    return t;
  }());
  testsup::write_file(dir_ + "/stop.sh",
                      std::string("'") + ZEPHAL_CLIENT + "' --server '" + ENGINE_PROBE +
                          "' --play null --log l.jsonl init speak-file big.txt sleep 3000 stop > out.txt & c=$!\n"
                          "for i in $(seq 300); do grep -q '^speak' out.txt && break; sleep 0.1; done\n"
                          "t=$(date +%s%N); wait $c; s=$?\n"
                          "echo $(( ($(date +%s%N) - t) / 1000000 )) > ms.txt; exit $s\n");
  auto r = testsup::run_captured(dir_, "/bin/sh", "stop.sh");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(testsup::read_file(dir_ + "/out.txt").find("speak 1\nreply 1 1\n"), std::string::npos);
  long long before = 0, after = 0;
  int purged = 0;
  for (const Ev& e : log("l.jsonl")) {
    if (e.ev == "purged") ++purged;
    if (e.ev == "samples") (purged > 0 ? after : before) += e.value;
    EXPECT_NE(e.ev, "end") << "the stopped text has no end";
  }
  EXPECT_EQ(purged, 1);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, 0);
  // The sleep's 3 s and at most a few seconds more (the run used to speak on).
  EXPECT_LT(std::stol(testsup::read_file(dir_ + "/ms.txt")), 3000 + 6000);
}

// A parameter takes effect once the engine has served it (the test waits).
TEST_F(ZephalAudio, GainAndSpeed) {
  auto r = client("--out o.wav --log l.jsonl init gain 80 speed 200 sleep 1000 speak 'abcd' wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(samples("o.wav").size(), 2u * 640) << "speed 200 halves the samples";
  std::vector<Ev> volume = only(log("l.jsonl"), "volume");
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(volume[0].value, 80);
}

// Calls back to back while a long text with bookmarks plays (many are
// refused while the command ring is full): the samples
// are those of the text spoken alone, every bookmark comes once and in
// order, one end, no hang.
TEST_F(ZephalAudio, CallsDuringALongText) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += std::string(99, 'x') + "\\notif{QK:" + std::to_string(i) + "} ";
  testsup::write_file(dir_ + "/text.txt", text);
  // Speed 1000: 2 ms a byte, 4 s of audio for the 2,000 bytes.
  const std::string start = "init speed 1000 sleep 1000 speak-file text.txt ";
  auto r = client("--out alone.wav " + start + "wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string calls;
  for (int i = 0; i < 30; ++i) calls += "pause resume pitch 120 gain 90 status ";
  // A call the full command ring refused answers 0: the last resume comes
  // once the ring has room, so the engine does not stay paused.
  calls += "sleep 300 resume ";
  r = client("--play null --ring-ms 500 --out busy.wav --log b.jsonl " + start + calls + "wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(samples("busy.wav").size(), samples("alone.wav").size());
  EXPECT_TRUE(samples("busy.wav") == samples("alone.wav"));
  std::vector<Ev> all = log("b.jsonl");
  std::vector<long long> marks;
  for (const Ev& e : only(all, "bookmark")) marks.push_back(e.value);
  std::vector<long long> want;
  for (int i = 1; i <= 20; ++i) want.push_back(i);
  EXPECT_EQ(marks, want);
  EXPECT_EQ(only(all, "end").size(), 1u);
}

// A client that closes the server without a stop and waits for its end
// (answering nothing meanwhile): the worker stops at once, whether the text
// had ended or was still being spoken (2,000 bytes, 40 s of audio).
TEST_F(ZephalAudio, CloseWithoutStopEndsTheWorker) {
  for (const char* actions : {"init speak 'abcd' wait-end", "init speak-file long.txt sleep 300"}) {
    SCOPED_TRACE(actions);
    testsup::write_file(dir_ + "/long.txt", std::string(2000, 'x'));
    auto r = client(std::string("--out o.wav ") + actions);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("did not stop"), std::string::npos) << r.err;
  }
}

TEST_F(ZephalAudio, SinksPlayToTheEndOrSayWhy) {
  struct Case {
    const char* sink;
    int status;
    const char* said;  // on standard error
  } cases[] = {{"null", 0, ""},
               {"alsa:null", 0, ""},
               {"alsa:nosuchdevice", 1, "the ALSA device \"nosuchdevice\" cannot be opened"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink);
    if (std::string(c.sink) == "alsa:null" && access("/usr/share/alsa/alsa.conf", R_OK) != 0) {
      ADD_FAILURE() << "alsa:null needs alsa-lib's configuration: apt-get install libasound2-data "
                       "(scripts/packages.d/audio.txt)";
      continue;
    }
    auto r = client(std::string("--play ") + c.sink + " --stats --log l.jsonl init speak 'abcd' wait-end stop");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    if (c.status != 0) continue;
    EXPECT_EQ(only(log("l.jsonl"), "end").size(), 1u);
    for (const char* line : {"\nunderruns ", "\nfirst-audio-ms ", "\nlowest-fill-ms ", "\nspace-requests "})
      EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    if (std::string(c.sink) == "null") {
      EXPECT_NE(r.out.find("\nunderruns 0\n"), std::string::npos) << r.out;
    }
  }
}

// The engine server with the folder data/server: the Russian chain speaks
// through waveout to the client.
TEST_F(ZephalAudio, RussianChainSpeaksThroughTheServer) {
  const std::string data = SORELDA_SOURCE_DIR "/data/server";
  if (access(SORELDA_BINARY_DIR "/voices/ru16.dsc", R_OK) != 0)
    GTEST_SKIP() << "needs the 16 kHz voice in this build's voices (scripts/setup installs its corpus, scripts/build builds it)";
  ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + data + "'"), 0);
  auto r = testsup::run_captured(dir_, ZEPHAL_CLIENT,
                                 std::string("--server '") + ENGINE_SERVER +
                                     "' --play null --out o.wav --log l.jsonl init speak 'Привет, мир.' wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(samples("o.wav").size(), 2u * 8000) << "more than half a second of speech";
  std::vector<Ev> all = log("l.jsonl");
  EXPECT_GT(only(all, "phoneme").size(), 5u);
  ASSERT_EQ(only(all, "end").size(), 1u);
  EXPECT_EQ(static_cast<size_t>(only(all, "end")[0].value), samples("o.wav").size());
  EXPECT_EQ(r.err.find("ERREUR"), std::string::npos) << r.err;
}

}  // namespace
