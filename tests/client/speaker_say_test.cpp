// speaker-say against the probe server, registered with register-engine
// --mode: the events of a text with a bookmark for each destination, the
// audio written, speed, and an unknown voice. The tone channel gives 20 ms
// (320 samples at 16 kHz) per character at the normal speed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Both tools are needed: soxi counts samples, and sox trims and converts. The tests that only
// check messages and exit status do not call this, so they run without sox.
bool have_sox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

// Each test gets its own work, registry and runtime folders, so a voice registered for one test is
// not seen by the next. The environment belongs to the whole test process, so a test that changes
// SORELDA_AUDIO puts "null" back.
class SpeakerSay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::temp_dir();
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
    setenv("SORELDA_REG", SORELDA_REG_TOOL, 1);
    setenv("SORELDA_AUDIO", "null", 1);
    // A fatal failure in SetUp keeps the test body from running, so no test speaks without a
    // registered engine.
    ASSERT_EQ(testsup::run_in(dir_, REGISTER_ENGINE,
                              "'" + testsup::fixture("server/data/tone") + "' --rate 16 --mode --server '" +
                                  ENGINE_PROBE + "'"),
              0);
  }
  // Runs in dir_, so relative names given to --file and --log are found there afterwards.
  testsup::RunResult say(const std::string& args) {
    return testsup::run_captured(dir_, SPEAKER_SAY, args);
  }
  // The names of the log's OnVCL... and OnVcl... events, with the mark.
  static std::vector<std::string> vcl_events(const std::string& log) {
    std::vector<std::string> names;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      // rfind with position 0 tests for a prefix; lines such as "OnLoad LoadSuccess=1" are
      // dropped.
      if (line.rfind("OnVCL", 0) != 0 && line.rfind("OnVcl", 0) != 0) continue;
      std::string name = line.substr(0, line.find(' '));
      size_t mark = line.find("DwMarkNum=");
      // 10 is the length of "DwMarkNum=". In "OnVCLBookMark DwMarkNum=5 bytes=1280" mark is 14 and
      // the next blank is at 25, so one character, "5", is taken. With no blank after it, the
      // count becomes huge and substr stops at the line's end.
      if (mark != std::string::npos) name += " " + line.substr(mark + 10, line.find(' ', mark) - mark - 10);
      names.push_back(name);
    }
    return names;
  }
  // atol gives 0 when soxi prints no number, so an unreadable file shows up as a wrong count.
  long samples(const std::string& wav) {
    return std::atol(testsup::run_captured(dir_, "soxi", "-s " + wav).out.c_str());
  }
  std::string dir_;
};

const std::vector<std::string> kOrder = {"OnVclSpeakStart", "OnVCLAudioStart", "OnVCLBookMark 5", "OnVCLSpeakEnd",
                                         "OnVCLAudioEnd"};

TEST_F(SpeakerSay, WavFileGetsTheTextsSamplesAndTheEventsComeInOrder) {
  if (!have_sox()) GTEST_SKIP() << "needs sox: apt-get install sox (scripts/packages.d/audio.txt)";
  auto r = say("--voice 'sorelda russian drovik' --dest wav --file s.wav 'ab\\Mrk=5\\cd'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Four spoken characters of 320 samples; the bookmark tag adds none.
  EXPECT_EQ(samples("s.wav"), 1280);
  EXPECT_EQ(vcl_events(r.out), kOrder) << r.out;
  EXPECT_NE(r.out.find("OnLoad LoadSuccess=1"), std::string::npos);
}

TEST_F(SpeakerSay, CallbackBookmarkComesAfterTheAudioBeforeIt) {
  if (!have_sox()) GTEST_SKIP() << "needs sox: apt-get install sox (scripts/packages.d/audio.txt)";
  auto r = say("--dest callback --file c.wav --log log.txt 'ab\\Mrk=5\\cd'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = testsup::read_file(dir_ + "/log.txt");
  EXPECT_NE(log.find("OnVCLBookMark DwMarkNum=5 "), std::string::npos);
  std::string mark_line = log.substr(log.find("OnVCLBookMark"));
  mark_line = mark_line.substr(0, mark_line.find('\n'));
  // These are bytes, not samples: the two characters before the mark give 2 * 320 samples of 2
  // bytes. The 1280 below counts the samples of all four characters.
  EXPECT_NE(mark_line.find(" bytes=1280"), std::string::npos) << mark_line;
  EXPECT_EQ(samples("c.wav"), 1280);
}

TEST_F(SpeakerSay, DoubleSpeedGivesHalfTheSamples) {
  if (!have_sox()) GTEST_SKIP() << "needs sox: apt-get install sox (scripts/packages.d/audio.txt)";
  const std::string text = " 'abcdefghij abcdefghij'";
  ASSERT_EQ(say("--speed 95 --file slow.wav" + text).status, 0);
  ASSERT_EQ(say("--speed 190 --file fast.wav" + text).status, 0);
  double ratio = double(samples("fast.wav")) / double(samples("slow.wav"));
  // The tolerance leaves room for rounding of the speed: SpeedPercent turns 95 into 66 and 190
  // into 131, a ratio of about 0.504.
  EXPECT_NEAR(ratio, 0.5, 0.025) << samples("fast.wav") << " / " << samples("slow.wav");
}

TEST_F(SpeakerSay, DeviceOutputHoldsTheSameSamples) {
  if (!have_sox()) GTEST_SKIP() << "needs sox: apt-get install sox (scripts/packages.d/audio.txt)";
  ASSERT_EQ(say("--file s.wav 'ab\\Mrk=5\\cd'").status, 0);
  setenv("SORELDA_AUDIO", ("file:" + dir_ + "/out.wav").c_str(), 1);
  auto r = say("--dest directx 'ab\\Mrk=5\\cd'");
  // Restored before the assertion, which would leave the test on a failure.
  setenv("SORELDA_AUDIO", "null", 1);
  ASSERT_EQ(r.status, 0) << r.err;
  // Unlike kOrder, the bookmark here comes after OnVCLSpeakEnd.
  EXPECT_EQ(vcl_events(r.out), (std::vector<std::string>{"OnVclSpeakStart", "OnVCLAudioStart", "OnVCLSpeakEnd",
                                                         "OnVCLBookMark 5", "OnVCLAudioEnd"}))
      << r.out;
  // The device's run of sound, trimmed of silence at both ends, is the file's.
  const char* trim = " silence 1 1 0 reverse silence 1 1 0 reverse";
  // silence cuts only at the start, so the sound is reversed to cut its end and reversed back. The
  // file gets the same trim, since zero samples at the edges of the tone itself are cut too.
  ASSERT_EQ(testsup::run_in(dir_, "sox", std::string("out.wav out-run.wav") + trim), 0);
  ASSERT_EQ(testsup::run_in(dir_, "sox", std::string("s.wav s-run.wav") + trim), 0);
  EXPECT_EQ(samples("out-run.wav"), samples("s-run.wav"));
  // Allows two of the 1280 samples to go in the trim, and keeps two empty runs from passing as
  // equal.
  EXPECT_GE(samples("s-run.wav"), 1278);
  // Raw output has no header, so the comparison below sees sample bytes alone.
  ASSERT_EQ(testsup::run_in(dir_, "sox", "out-run.wav -t raw out.raw"), 0);
  ASSERT_EQ(testsup::run_in(dir_, "sox", "s-run.wav -t raw s.raw"), 0);
  EXPECT_TRUE(testsup::read_file(dir_ + "/out.raw") == testsup::read_file(dir_ + "/s.raw"));
}

TEST_F(SpeakerSay, ADeviceThatWillNotOpenFailsTheText) {
  setenv("SORELDA_AUDIO", "alsa:nosuchdevice", 1);
  auto r = say("--dest directx 'ab cd'");
  setenv("SORELDA_AUDIO", "null", 1);
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("Error 1001 : The audio destination object has signaled an error during initialization"),
            std::string::npos)
      << r.err;
  // The text still ends: its end and the end of audio are told.
  EXPECT_NE(r.out.find("OnVCLSpeakEnd"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OnVCLAudioEnd"), std::string::npos) << r.out;
}

TEST_F(SpeakerSay, UnknownVoiceAndBadArgumentsFail) {
  auto r = say("--voice nobody hello");
  EXPECT_NE(r.status, 0);
  // The message gives the voice name in capitals, though it was passed in lower case.
  EXPECT_NE(r.err.find("Error 1006 : \"NOBODY\" is not installed. Could not select"), std::string::npos) << r.err;
  // In turn: no text, an unknown destination, a speed that is no number, and a second word outside
  // quotes.
  for (const char* args : {"", "--dest nowhere x", "--speed fast x", "a b"}) {
    r = say(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err.find("speaker-say:"), std::string::npos) << args;
  }
  EXPECT_EQ(say("--help").status, 0);
}

}  // namespace
