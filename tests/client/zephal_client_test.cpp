// zephal-client driving the probe server: the answer lines of a whole
// session, what reached the sink, the usage texts and the errors.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "engine_replies.h"
#include "test_support.h"

namespace {

class ZephalClient : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = textrec_folder();
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_REG", SORELDA_REG_TOOL, 1);
    unsetenv("TEXTREC_ITEM_MS");
    unsetenv("TONEGEN_SILENT");
    ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + dir_ + "' --rate 8"), 0);
  }
  testsup::RunResult client(const std::string& args) {
    return testsup::run_captured(dir_, ZEPHAL_CLIENT, std::string("--server '") + ENGINE_PROBE + "' " + args);
  }
  std::string dir_;
};

TEST_F(ZephalClient, InitSpeakStop) {
  auto r = client("init wait-idle status speak 'hello world.' wait-idle stop");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "attach 1\nclient 1\ninit 1\nreply 0 2\nstatus 2\nspeak 1\nreply 1 1\n") << r.err;
  EXPECT_NE(testsup::read_file(dir_ + "/textrec.txt").find("hello world."), std::string::npos);
}

// As registered by default, the server's kernel writes only its warnings and
// errors to standard error; --trace gives every message.
TEST_F(ZephalClient, KernelMessagesOnStandardError) {
  struct Case {
    const char* data;  // the data folder, under dir_
    const char* more;  // register-engine's options
    const char* seen;
    const char* unseen;
  };
  ASSERT_EQ(testsup::run_in(dir_, "mkdir", "empty"), 0);
  for (const Case& c : {Case{".", "", nullptr, "Chargement de"}, Case{".", "--trace", "Chargement de", nullptr},
                        Case{"empty", "", "ERREUR FATALE", "Chargement de"}}) {
    SCOPED_TRACE(std::string(c.data) + " " + c.more);
    ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, std::string("'") + dir_ + "/" + c.data + "' --rate 8 " + c.more),
              0);
    auto r = client("init speak 'hello.' wait-idle stop");
    if (c.seen != nullptr) {
      EXPECT_NE(r.err.find(c.seen), std::string::npos) << r.err;
    }
    if (c.unseen != nullptr) {
      EXPECT_EQ(r.err.find(c.unseen), std::string::npos) << r.err;
    }
  }
}

// Without audio from the sink the WAV is empty, at the rate of DicoFreq 8
// (as registered) or of --rate; sox reads it.
TEST_F(ZephalClient, WavAtTheServersRateOrTheGivenOne) {
  if (std::system("command -v soxi >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs soxi: apt-get install sox (scripts/packages.d/audio.txt)";
  for (const char* rate : {"", "16000"}) {
    SCOPED_TRACE(rate);
    std::string args = std::string(*rate ? "--rate " : "") + rate + " --out out.wav --log log.jsonl ";
    auto r = client(args + "init speak 'hello world.' wait-idle stop");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsup::run_captured(dir_, "soxi", "-r out.wav").out, std::string(*rate ? rate : "8000") + "\n");
    EXPECT_EQ(testsup::run_captured(dir_, "soxi", "-s out.wav").out, "0\n");
  }
}

// With tonegen and waveout at 16 kHz behind the server (one 20 ms phoneme of
// 320 samples per byte), the WAV holds both utterances, each logged from
// position 0 at its WAV offset, its phoneme parts at their positions. The
// first record of an utterance goes at once; the phonemes after it are too
// short for a record of their own and go with the end.
TEST_F(ZephalClient, TwoUtterancesIntoTheWav) {
  if (std::system("command -v soxi >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs soxi: apt-get install sox (scripts/packages.d/audio.txt)";
  for (const char* f : {"canaux16.dsc", "voix16.dsc", "rsrc.dsc"})
    testsup::write_file(dir_ + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/tone/") + f)));
  ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + dir_ + "' --rate 16"), 0);
  auto r = client("--out out.wav --log log.jsonl init speak 'ab.' wait-end speak 'c d' wait-end stop");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("speak")), "speak 1\nspeak 1\nreply 1 1\n");
  EXPECT_EQ(testsup::run_captured(dir_, "soxi", "-r out.wav").out, "16000\n");
  EXPECT_EQ(testsup::run_captured(dir_, "soxi", "-s out.wav").out, "1920\n");
  std::string want, log = testsup::read_file(dir_ + "/log.jsonl");
  for (int wav : {0, 960}) {
    auto at = [&](int pos) {
      return ",\"pos\":" + std::to_string(pos) + ",\"wav\":" + std::to_string(wav + pos / 2) + "}\n";
    };
    for (int pos : {0, 640, 1280}) {
      want += "{\"ev\":\"phoneme\",\"value\":1" + at(pos);
      if (pos == 0) want += "{\"ev\":\"samples\",\"value\":640" + at(0);
    }
    want += "{\"ev\":\"samples\",\"value\":1280" + at(640);
    want += "{\"ev\":\"end\",\"value\":1920,\"pos\":1920,\"wav\":" + std::to_string(wav + 960) + "}\n";
  }
  // The waiting notices come when the worker waits for text.
  const std::string waiting = "{\"ev\":\"waiting\"";
  std::string got;
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    if (log.compare(at, waiting.size(), waiting) != 0) got += log.substr(at, end + 1 - at);
  EXPECT_EQ(got, want) << log;
}

// Behind a speaker that makes only silence (TONEGEN_SILENT), a text with
// words is said by the server before its end, and the client fails; a text
// without words (punctuation, or only embedded commands, whose names are no
// words of the text), or words that sound, end as usual.
TEST_F(ZephalClient, ATextWithWordsThatMadeNoAudioFails) {
  for (const char* f : {"canaux16.dsc", "voix16.dsc", "rsrc.dsc"})
    testsup::write_file(dir_ + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/tone/") + f)));
  ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + dir_ + "' --rate 16"), 0);
  struct Case {
    const char* silent;  // TONEGEN_SILENT
    const char* text;
    bool fails;
  };
  for (const Case& c : {Case{"1", "ab.", true}, Case{"1", "7", true}, Case{"1", "\\pitch{50} ab", true},
                        Case{"1", " . ", false}, Case{"1", "…", false}, Case{"1", "«»", false},
                        Case{"1", "\\pitch{50}", false}, Case{"1", "\\pause{300}", false},
                        Case{"1", "\\vox{Ivan}", false}, Case{"1", "\\notif{3}", false}, Case{"", "ab.", false}}) {
    SCOPED_TRACE(std::string(c.silent) + " '" + c.text + "'");
    setenv("TONEGEN_SILENT", c.silent, 1);
    auto r = client(std::string("--log log.jsonl init speak '") + c.text + "' wait-end stop");
    EXPECT_EQ(r.status != 0, c.fails) << r.err;
    EXPECT_EQ(r.err.find("zephal-client: no audio for a text with words\n") != std::string::npos, c.fails) << r.err;
    std::string log = testsup::read_file(dir_ + "/log.jsonl");
    EXPECT_EQ(log.find("{\"ev\":\"notif20\"") != std::string::npos, c.fails) << log;
  }
  unsetenv("TONEGEN_SILENT");
}

// The client sends CP866 (a character it lacks becomes a blank); predoc
// hands the sink the kernel's CP1251.
TEST_F(ZephalClient, CyrillicTextArrives) {
  auto r = client("init speak 'привет, мир€.' wait-idle stop");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got = testsup::read_file(dir_ + "/textrec.txt");
  EXPECT_NE(got.find(testsup::to_cp1251("привет, мир .")), std::string::npos) << got;
}

// Texts: a file that is not UTF-8 is refused, an empty text ends at once
// without the server, and a character CP866 lacks is counted for its own
// text only.
TEST_F(ZephalClient, TextsItRefusesOrEndsAtOnce) {
  testsup::write_file(dir_ + "/cp1251.txt", testsup::to_cp1251("привет."));
  auto r = client("init speak-file cp1251.txt stop");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cp1251.txt is not UTF-8 text"), std::string::npos) << r.err;
  r = client("--log l.jsonl init speak '' wait-end speak 'a€.' wait-idle speak 'b.' wait-idle stop");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("speak")), "speak 1\nspeak 1\nspeak 1\nreply 1 1\n");
  std::string log = testsup::read_file(dir_ + "/l.jsonl");
  size_t missing = 0;
  for (size_t at = 0; (at = log.find("\"ev\":\"missing\"", at)) != std::string::npos; ++at) ++missing;
  EXPECT_EQ(missing, 1u) << log;
}

// A server killed while the client waits (for an end, or in a sleep of
// 20 s): the client says so at once, and not that no end came or that the
// server did not answer the stop.
TEST_F(ZephalClient, AKilledServerIsSaidAtOnce) {
  for (const char* actions : {"wait-end", "sleep 20000 stop"}) {
    SCOPED_TRACE(actions);
    // The server is killed once the client has its ready reply; ms.txt gets
    // the milliseconds from the kill to the client's end.
    testsup::write_file(dir_ + "/kill.sh", std::string("'") + ZEPHAL_CLIENT + "' --server '" + ENGINE_PROBE +
                                              "' init " + actions + " > out.txt & c=$!\n"
                                              "for i in $(seq 100); do grep -q 'reply 0 2' out.txt && break; sleep 0.1; done\n"
                                              "t=$(date +%s%N); kill -9 $(pgrep -P $c); wait $c; s=$?\n"
                                              "echo $(( ($(date +%s%N) - t) / 1000000 )) > ms.txt; exit $s\n");
    auto r = testsup::run_captured(dir_, "/bin/sh", "kill.sh");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("the server ended (exit code 137)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no end of utterance came"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
    // Well before the sleep would have ended.
    EXPECT_LT(std::stol(testsup::read_file(dir_ + "/ms.txt")), 10000);
  }
}

// --out X.wav is written by the output rules: a run that fails (a text it
// cannot read, a folder to speak) leaves an existing X.wav as it was, and
// two runs writing X.wav at once leave the whole WAV of one of them.
TEST_F(ZephalClient, OutKeptOnFailureAndNeverMixed) {
  for (const char* f : {"canaux16.dsc", "voix16.dsc", "rsrc.dsc"})
    testsup::write_file(dir_ + "/" + f, testsup::read_file(testsup::fixture(std::string("server/data/tone/") + f)));
  ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE, "'" + dir_ + "' --rate 16"), 0);
  ASSERT_EQ(testsup::run_in(dir_, "mkdir", "folder"), 0);
  struct Case {
    const char* actions;
    const char* message;
  };
  for (const Case& c : {Case{"init speak 'ab.' wait-end speak-file nope.txt", "cannot read nope.txt"},
                        Case{"init speak-file folder", "cannot read folder: it is a folder"}}) {
    SCOPED_TRACE(c.actions);
    testsup::write_file(dir_ + "/kept.wav", "SENTINEL");
    auto r = client(std::string("--out kept.wav ") + c.actions);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(testsup::read_file(dir_ + "/kept.wav") == "SENTINEL") << "kept.wav was replaced";
  }
  const std::string shorter = "init speak 'ab.' wait-end stop", longer = "init speak 'abcdefghij.' wait-end stop";
  ASSERT_EQ(client("--out a.wav " + shorter).status, 0);
  ASSERT_EQ(client("--out b.wav " + longer).status, 0);
  const std::string a = testsup::read_file(dir_ + "/a.wav"), b = testsup::read_file(dir_ + "/b.wav");
  ASSERT_LT(a.size(), b.size());
  const std::string one = std::string("'") + ZEPHAL_CLIENT + "' --server '" + ENGINE_PROBE + "' --out both.wav ";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    auto r = testsup::run_captured(dir_, "/bin/sh", "-c \"" + one + shorter + " & " + one + longer + " & wait\"");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string both = testsup::read_file(dir_ + "/both.wav");
    EXPECT_TRUE(both == a || both == b) << both.size() << " bytes";
  }
}

TEST_F(ZephalClient, UsageAndErrors) {
  for (const char* tool : {ZEPHAL_CLIENT, REGISTER_ENGINE}) {
    auto r = testsup::run_captured(dir_, tool, "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage:"), std::string::npos);
  }
  struct Case {
    const char* args;
    const char* message;
  };
  for (const Case& c : {Case{"", "no action given"}, Case{"speak x", "before init"}, Case{"init bogus", "unknown action"},
                        Case{"init speed", "needs a value"}, Case{"--rate 10 init", "--rate needs"},
                        Case{"--rate 8k init", "--rate needs"}, Case{"--out /nonexistent/x.wav init", "cannot open"},
                        Case{"--log /nonexistent/x.jsonl init", "cannot write"}}) {
    SCOPED_TRACE(c.args);
    auto r = client(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  auto r = testsup::run_captured(dir_, ZEPHAL_CLIENT, "--server /nonexistent/server init");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("zephal-client:"), std::string::npos);
}

}  // namespace
