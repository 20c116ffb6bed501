// The engine server speaking Russian with the data folder data/server to
// zephal-client: the WAV and log of an utterance with a bookmark, the same
// from a saved base, a purge in a long text and a pause. Needs the voices of
// this build (the server finds the voices built beside it).
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "client_events.h"
#include "test_support.h"

namespace {

using testsup::ClientEvent;
using testsup::only_events;

const std::string kData = SORELDA_SOURCE_DIR "/data/server";
const std::string kTwoSentences = "Привет, мир. \\notif{QK:3}Как дела?";

class RussianServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(SORELDA_BINARY_DIR "/voices/ru16.dsc", R_OK) != 0)
      GTEST_SKIP() << "needs the 16 kHz voice in this build's voices (scripts/setup installs its corpus, scripts/build "
                      "builds it)";
    dir_ = testsup::temp_dir();
    setenv("SORELDA_REGISTRY", (dir_ + "/reg").c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_REG", SORELDA_REG_TOOL, 1);
    setenv("SORELDA_BUILD", SORELDA_BINARY_DIR, 1);  // scripts/speak's programs
    ASSERT_EQ(register_engine(""), 0);
  }
  // The base and the minute of speech are large: nothing is left behind.
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  int register_engine(const std::string& more) {
    return testsup::run_in(dir_, REGISTER_ENGINE, "'" + kData + "' --rate 16 " + more);
  }
  testsup::RunResult client(const std::string& args) {
    return testsup::run_captured(dir_, ZEPHAL_CLIENT, std::string("--server '") + ENGINE_SERVER + "' " + args);
  }
  // What scripts/speak (divi32 with the same chain) makes of a UTF-8 text.
  std::vector<int16_t> spoken(const std::string& text, const std::string& name) {
    testsup::write_file(dir_ + "/" + name + ".txt", text);
    const std::string path = dir_ + "/" + name;
    auto r = testsup::run_captured(dir_, SORELDA_SOURCE_DIR "/scripts/speak", "'" + path + ".txt' '" + path + ".wav'");
    EXPECT_EQ(r.status, 0) << r.err;
    return testsup::wav_samples(dir_ + "/" + name + ".wav");
  }
  std::vector<ClientEvent> log(const std::string& name) { return testsup::read_client_log(dir_ + "/" + name); }
  std::vector<int16_t> wav(const std::string& name) { return testsup::wav_samples(dir_ + "/" + name); }
  std::string dir_;
};

int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int p = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

// The first corpus sentences the voice was not held out from (numbers not
// ending in 0), stress marks removed, one a line: about 60 s of speech.
std::string corpus_text(int sentences) {
  std::ifstream in(VOICE_CORPUS "/etc/txt.done.data");
  std::string line, text;
  while (sentences > 0 && std::getline(in, line)) {
    size_t id = line.find("ru_"), open = line.find('"'), close = line.rfind('"');
    if (id == std::string::npos || open == std::string::npos || close <= open) continue;
    size_t digits = line.find_first_not_of("0123456789", id + 3);
    if (digits == std::string::npos || line[digits - 1] == '0') continue;
    std::string s = line.substr(open + 1, close - open - 1);
    s.erase(std::remove(s.begin(), s.end(), '+'), s.end());
    text += s + "\n";
    --sentences;
  }
  return text;
}

// Two sentences with bookmark 3 between them: 16 kHz speech, the bookmark in
// the pause after the first sentence's phonemes, the phonemes in order, one
// end, as long as scripts/speak's WAV of the same text.
TEST_F(RussianServer, UtteranceWithABookmark) {
  auto r = client("--out o.wav --log ev.jsonl init speak '" + kTwoSentences + "' wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testsup::wav_rate(dir_ + "/o.wav"), 16000u);
  std::vector<int16_t> s = wav("o.wav");
  EXPECT_GT(s.size(), 16000u) << "more than 1 s";
  EXPECT_GT(peak(s, 0, s.size()), 1000);

  std::vector<ClientEvent> all = log("ev.jsonl");
  std::vector<ClientEvent> marks = only_events(all, "bookmark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].value, 3);
  // As many phoneme records before it as the first sentence has alone.
  auto r1 = client("--log first.jsonl init speak 'Привет, мир.' wait-end stop");
  ASSERT_EQ(r1.status, 0) << r1.err;
  size_t first = only_events(log("first.jsonl"), "phoneme").size(), before = 0;
  for (size_t i = 0; i < all.size() && all[i].ev != "bookmark"; ++i) before += all[i].ev == "phoneme";
  EXPECT_GT(first, 5u);
  EXPECT_EQ(before, first);
  // Its WAV offset: speech before and after it, 50 ms of pause around it.
  const size_t at = static_cast<size_t>(marks[0].wav), ms50 = 800;
  ASSERT_GT(at, ms50);
  EXPECT_GT(peak(s, 0, at - ms50), 1000);
  EXPECT_GT(peak(s, at + ms50, s.size()), 1000);
  EXPECT_LT(peak(s, at - ms50, at + ms50), 1000);

  std::vector<ClientEvent> phonemes = only_events(all, "phoneme");
  EXPECT_GT(phonemes.size(), first);
  EXPECT_TRUE(std::is_sorted(phonemes.begin(), phonemes.end(),
                             [](const ClientEvent& a, const ClientEvent& b) { return a.pos < b.pos; }));
  std::vector<ClientEvent> ends = only_events(all, "end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].value, static_cast<long long>(2 * s.size()));
  EXPECT_LE(phonemes.back().pos, ends[0].value);

  const double alone = static_cast<double>(spoken(kTwoSentences, "speak").size());
  EXPECT_NEAR(static_cast<double>(s.size()), alone, alone * 0.02);
  EXPECT_EQ(r.err.find("ERREUR"), std::string::npos) << r.err;
}

// A base of the server's chain saved by divi32 in data/server and registered
// with --base: the server starts from it and says the same. The text goes
// once the engine said it waits for text, and the stop once it said so again
// after the end: the notices of both runs are the same whatever the timing.
TEST_F(RussianServer, StartsFromASavedBase) {
  const std::string text = "wait-ready speak 'Мы пришли домой.' wait-end wait-ready stop";
  ASSERT_EQ(client("--out plain.wav --log plain.jsonl init " + text).status, 0);
  const std::string base = dir_ + "/server16.dat";
  ASSERT_EQ(testsup::run_in(kData, DIVI32, "/r rsrc16.dsc /s '" + base + "'"), 0);
  ASSERT_EQ(register_engine("--trace --base '" + base + "'"), 0);
  auto r = client("--out based.wav --log based.jsonl init " + text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Chargement de"), std::string::npos) << "the data come from the base: " << r.err;
  EXPECT_GT(wav("based.wav").size(), 8000u);
  EXPECT_EQ(wav("based.wav"), wav("plain.wav"));
  EXPECT_EQ(testsup::read_file(dir_ + "/based.jsonl"), testsup::read_file(dir_ + "/plain.jsonl"));
  // Registered again without it, the server reads the data folder's files.
  ASSERT_EQ(register_engine("--trace"), 0);
  r = client("--out again.wav init " + text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Chargement de"), std::string::npos) << r.err;
  EXPECT_EQ(wav("again.wav"), wav("plain.wav"));
  // A missing base registers nothing.
  EXPECT_NE(register_engine("--base '" + dir_ + "/none.dat'"), 0);
}

// A purge while a minute-long text plays: "purged", no end for it, and the
// next text comes whole.
TEST_F(RussianServer, PurgeInALongText) {
  const std::string text = corpus_text(6);
  testsup::write_file(dir_ + "/long.txt", text);
  const size_t whole = spoken(text, "long").size();
  ASSERT_GT(whole, 45u * 16000) << "about a minute of speech";
  const std::vector<int16_t> next = spoken("Как дела?", "next");
  auto r = client("--play null --ring-ms 500 --out p.wav --log p.jsonl init speak-file long.txt sleep 1500 purge "
                  "sleep 300 speak 'Как дела?' wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<ClientEvent> all = log("p.jsonl");
  ASSERT_EQ(only_events(all, "purged").size(), 1u);
  std::vector<ClientEvent> ends = only_events(all, "end");
  ASSERT_EQ(ends.size(), 1u) << "the purged text has no end";
  EXPECT_EQ(ends[0].value, static_cast<long long>(2 * next.size()));
  std::vector<int16_t> s = wav("p.wav");
  ASSERT_GT(s.size(), next.size());
  EXPECT_LT(s.size() - next.size(), whole / 2) << "the long text was cut";
  EXPECT_TRUE(std::equal(next.begin(), next.end(), s.end() - static_cast<long>(next.size())))
      << "the next text is whole";
}

// A pause in mid-utterance, then a resume: the WAV of an unpaused run.
TEST_F(RussianServer, PauseAndResumeGiveTheSameWav) {
  const std::string text = "speak 'Привет, мир. Как дела? Всё хорошо, спасибо.' ";
  ASSERT_EQ(client("--out plain.wav init " + text + "wait-end stop").status, 0);
  auto r = client("--play null --ring-ms 500 --out paused.wav --log p.jsonl init " + text +
                  "sleep 1000 pause sleep 800 resume wait-end stop");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("pause 1\nresume 1\n"), std::string::npos) << r.out;
  EXPECT_GT(wav("plain.wav").size(), 3u * 16000);
  EXPECT_EQ(wav("paused.wav"), wav("plain.wav"));
  EXPECT_EQ(only_events(log("p.jsonl"), "end").size(), 1u);
}

// A purge anywhere in a text whose last sentence is long (the first 14 lines
// of the bench text), the client playing in real time: once the purged
// notice came, no sample of the text arrives.
TEST_F(RussianServer, NoAudioOfAPurgedTextAfterItsNotice) {
  std::ifstream in(SORELDA_SOURCE_DIR "/bench/texts/ru2000.txt");
  std::string line, text;
  for (int i = 0; i < 14 && std::getline(in, line); ++i) text += line + "\n";
  testsup::write_file(dir_ + "/t.txt", text);
  for (int ms : {1000, 2500, 5000}) {  // from the speak to the purge
    SCOPED_TRACE(ms);
    auto r = client("--play null --log p.jsonl init speak-file t.txt sleep " + std::to_string(ms) +
                    " purge sleep 1500 stop");
    ASSERT_EQ(r.status, 0) << r.err;
    long long before = 0, after = 0;
    bool purged = false;
    for (const ClientEvent& e : log("p.jsonl")) {
      if (e.ev == "purged") purged = true;
      if (e.ev == "samples") (purged ? after : before) += e.value;
      EXPECT_NE(e.ev, "end") << "the purged text has no end";
    }
    EXPECT_TRUE(purged);
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, 0);
  }
}

}  // namespace
