// Audio sinks: pacing, the WAV file, the manual clock, pause, close and the
// ALSA device, with no sound card (alsa-lib's "null" device discards).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_sink.h"
#include "test_support.h"

using namespace plat;
using namespace std::chrono_literals;

namespace {

// Drives the audio sinks through open, write, drain, pause and close, and compares their counters
// with what was played. The null sink follows the real clock, so its checks use sleeps and time
// bounds. The manual sink plays only when the test advances it, so its counts can be exact, but a
// write larger than its buffer needs a second thread. File sinks are checked through soxi, and
// ALSA through a device that discards the sound. The fixture sets the environment variable that
// names the default sink before each test.
std::vector<int16_t> tone(uint32_t rate, double seconds) {
  std::vector<int16_t> s(size_t(rate * seconds));
  for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
  return s;
}

AudioFormat mono16(uint32_t rate) { return {rate, 1, 16}; }

bool have_soxi() { return system("command -v soxi >/dev/null 2>&1") == 0; }
// Skipping returns from the enclosing function, so this works only directly in a test body.
#define NEED_SOXI() \
  if (!have_soxi()) GTEST_SKIP() << "needs soxi: apt-get install sox (listed in scripts/packages.d/audio.txt)"

// What soxi says of a file with one option ("-r" rate, "-s" samples), or
// "fails" when it cannot read it.
std::string soxi(const char* option, const std::string& path) {
  std::string cmd = std::string("soxi ") + option + " '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[128];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose gives a wait status, not an exit code, so it has to be taken apart before it is
  // compared with 0.
  int status = pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "fails";
}

AudioSink* open_ok(const std::string& name, const AudioFormat& f) {
  AudioSink* s = nullptr;
  std::string error;
  EXPECT_EQ(audio_sink_open(name.c_str(), f, &s, &error), AUDIO_OK) << error;
  // Null after a failed open: the failure is recorded here, but the test goes on, so callers that
  // could get one must check.
  return s;
}

// Plays samples, drains and closes; answers the seconds it took.
double play(const std::string& name, uint32_t rate, const std::vector<int16_t>& samples) {
  // Taken before the open, so the answer covers opening and closing as well as the sound itself.
  auto t0 = std::chrono::steady_clock::now();
  AudioSink* s = open_ok(name, mono16(rate));
  if (!s) return -1;
  EXPECT_EQ(audio_sink_write(s, samples.data(), samples.size()), AUDIO_OK);
  EXPECT_EQ(audio_sink_drain(s), AUDIO_OK);
  // Read after the drain, when written and played must agree, and before the close, which ends the
  // use of the sink.
  AudioSinkStats st = audio_sink_stats(s);
  EXPECT_EQ(st.written, samples.size());
  EXPECT_EQ(st.played, samples.size());
  audio_sink_close(s);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Waits (briefly sleeping) until the sink has taken at least frames.
void wait_written(AudioSink* s, uint64_t frames) {
  // Gives up after 1000 rounds, about 2 seconds, without reporting it; the counter checks that
  // follow in the caller show the shortfall.
  for (int i = 0; i < 1000 && audio_sink_stats(s).written < frames; i++) std::this_thread::sleep_for(2ms);
}

class AudioSinkTest : public ::testing::Test {
 protected:
  // Set anew for each test, because one of them changes and removes the variable.
  void SetUp() override { setenv("SORELDA_AUDIO", "null", 1); }
};

TEST_F(AudioSinkTest, HalfSecondToneOnEveryKind) {
  const std::string dir = testsup::temp_dir();
  for (uint32_t rate : {8000u, 16000u}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> samples = tone(rate, 0.5);

    // "null" keeps the clock's pace (write and drain: about 0.5 s).
    double took = play("null", rate, samples);
    // Half a second of sound cannot drain much sooner than that; the wide upper bound leaves room
    // for a busy machine.
    EXPECT_GE(took, 0.48);
    EXPECT_LT(took, 0.5 + 1.5);

    // alsa-lib's discard device opens, plays and closes.
    play("alsa:null", rate, samples);

    // "manual": frames play only as the test advances them.
    AudioSink* m = open_ok("manual", mono16(rate));
    std::atomic<bool> done{false};
    // The write blocks once the buffer is full and the drain waits for the last frame, so both
    // need a thread of their own while this one moves the clock.
    std::thread writer([&] {
      EXPECT_EQ(audio_sink_write(m, samples.data(), samples.size()), AUDIO_OK);
      EXPECT_EQ(audio_sink_drain(m), AUDIO_OK);
      done = true;
    });
    AudioSinkStats st = audio_sink_stats(m);
    wait_written(m, st.buffer_frames);
    // Gives the writer time to go past the buffer size if it wrongly could; without the pause the
    // next check would prove little.
    std::this_thread::sleep_for(20ms);
    st = audio_sink_stats(m);
    EXPECT_EQ(st.written, st.buffer_frames);  // full, and the writer waits
    EXPECT_EQ(st.played, 0u);
    // Periods are counted as frames are taken in, not as they play: 5 are there while played is
    // still 0.
    EXPECT_EQ(st.periods, 5u);
    uint64_t advanced = 0;
    while (!done && advanced < samples.size()) {
      ASSERT_EQ(audio_sink_advance(m, st.period_frames), AUDIO_OK);
      advanced += st.period_frames;
      // Played stops at the number of samples even if the last step reaches beyond them.
      EXPECT_EQ(audio_sink_stats(m).played, std::min<uint64_t>(advanced, samples.size()));
      // Waits for the writer to refill the buffer before the next step. Advancing sooner could
      // find it empty and count an underrun, which the check after the loop rules out.
      if (advanced < samples.size()) wait_written(m, std::min<uint64_t>(samples.size(), advanced + st.buffer_frames));
    }
    writer.join();
    st = audio_sink_stats(m);
    EXPECT_EQ(st.played, samples.size());
    EXPECT_EQ(st.periods, samples.size() / st.period_frames);
    EXPECT_EQ(st.underruns, 0u);
    audio_sink_close(m);

    // "file:": a WAV file soxi reads; a second open appends.
    if (have_soxi()) {
      std::string path = dir + "/tone" + std::to_string(rate) + ".wav";
      play("file:" + path, rate, samples);
      EXPECT_EQ(soxi("-r", path), std::to_string(rate));
      // Half a second holds rate / 2 samples; the second run appends as many again, which makes it
      // rate.
      EXPECT_EQ(soxi("-s", path), std::to_string(rate / 2));
      play("file:" + path, rate, samples);
      EXPECT_EQ(soxi("-s", path), std::to_string(rate));
    }
  }
}

TEST_F(AudioSinkTest, FileRefusesAnotherFormatAndReadsAfterAKill) {
  NEED_SOXI();
  const std::string path = testsup::temp_dir() + "/kill.wav";
  const std::string name = "file:" + path;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AudioSink* s = nullptr;
    // Four seconds of sound, so that the child is still busy writing when the kill arrives.
    std::vector<int16_t> samples = tone(8000, 4);
    if (audio_sink_open(name.c_str(), mono16(8000), &s, nullptr) == AUDIO_OK)
      audio_sink_write(s, samples.data(), samples.size());
    // Leaves without the exit handlers and buffered output that the child inherited from the test
    // program.
    _exit(0);
  }
  // Waits up to 5 seconds for 4000 bytes of audio behind a 44-byte header, which is 2000 samples.
  struct stat st {};
  for (int i = 0; i < 500 && (stat(path.c_str(), &st) != 0 || st.st_size < 44 + 4000); i++)
    std::this_thread::sleep_for(10ms);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Holds only if the signal ended the child; had it finished by itself, the test would show
  // nothing about an interrupted file.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(soxi("-r", path), "8000");
  std::string samples = soxi("-s", path);
  ASSERT_NE(samples, "fails");
  EXPECT_GE(std::stoll(samples), 2000);
  // The header may lag behind the audio but must not claim more than the file holds.
  EXPECT_LE(44 + 2 * std::stoll(samples), st.st_size);

  // In this process the file is new: the first open starts it again, a
  // second open of another format is refused.
  AudioSink* s = open_ok(name, mono16(8000));
  std::string error;
  AudioSink* other = nullptr;
  // Tried while the first sink is still open; the message must name the path and both rates.
  EXPECT_EQ(audio_sink_open(name.c_str(), mono16(16000), &other, &error), AUDIO_OPEN_FAILED);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("8000 Hz"), std::string::npos) << error;
  EXPECT_NE(error.find("16000 Hz"), std::string::npos) << error;
  audio_sink_close(s);
  // No samples are left from the child, so the first open in this process emptied the file instead
  // of appending.
  EXPECT_EQ(soxi("-s", path), "0");
}

TEST_F(AudioSinkTest, BadNamesAndFormatsFailWithAClearMessage) {
  // An unknown kind and a missing path are bad names, while a well-formed name whose device or
  // folder does not exist is a failed open.
  struct Case {
    const char* name;
    AudioFormat format;
    int result;
    std::vector<const char*> words;  // the message holds each
  } cases[] = {
      {"speaker", mono16(8000), AUDIO_BAD_NAME, {"\"speaker\"", "unknown kind", "null", "file:PATH", "manual"}},
      {"file:", mono16(8000), AUDIO_BAD_NAME, {"unknown kind", "file:PATH"}},
      {"alsa:nosuchdevice",
       mono16(8000),
       AUDIO_OPEN_FAILED,
       {"\"nosuchdevice\"", "cannot be opened: No such file or directory", "\"null\"", "\"file:PATH\"", "\"manual\""}},
      {"null", {8000, 1, 12}, AUDIO_BAD_FORMAT, {"12 bits"}},
      {"manual", {100, 1, 16}, AUDIO_BAD_FORMAT, {"100 Hz"}},
      {"file:/nonexistent-folder/x.wav", mono16(8000), AUDIO_OPEN_FAILED, {"/nonexistent-folder/x.wav", "No such"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy, so the null check below passes only if the failed open clears
    // the pointer itself.
    AudioSink* s = reinterpret_cast<AudioSink*>(1);
    std::string error;
    EXPECT_EQ(audio_sink_open(c.name, c.format, &s, &error), c.result);
    EXPECT_EQ(s, nullptr);
    for (const char* w : c.words) EXPECT_NE(error.find(w), std::string::npos) << error;
  }
}

TEST_F(AudioSinkTest, EnvironmentChoosesTheSink) {
  EXPECT_STREQ(audio_sink_name(), "null");
  AudioSink* s = nullptr;
  // A null name takes the sink from the environment, and the error text may be left out.
  ASSERT_EQ(audio_sink_open(nullptr, mono16(8000), &s, nullptr), AUDIO_OK);
  audio_sink_close(s);
  // An empty variable counts like an unset one. Only the name is asked for here, so no sound card
  // is needed.
  setenv("SORELDA_AUDIO", "", 1);
  EXPECT_STREQ(audio_sink_name(), "alsa");
  unsetenv("SORELDA_AUDIO");
  EXPECT_STREQ(audio_sink_name(), "alsa");
  setenv("SORELDA_AUDIO", "manual", 1);
  ASSERT_EQ(audio_sink_open(nullptr, mono16(8000), &s, nullptr), AUDIO_OK);
  EXPECT_EQ(audio_sink_advance(s, 1), AUDIO_OK);
  audio_sink_close(s);
}

TEST_F(AudioSinkTest, PauseStopsTheCountAndResumeGoesOn) {
  std::vector<int16_t> samples = tone(8000, 0.05);  // 400 frames: fits the buffer
  AudioSink* m = open_ok("manual", mono16(8000));
  ASSERT_EQ(audio_sink_write(m, samples.data(), samples.size()), AUDIO_OK);
  EXPECT_EQ(audio_sink_room(m), audio_sink_stats(m).buffer_frames - 400);
  audio_sink_advance(m, 100);
  EXPECT_EQ(audio_sink_pause(m), AUDIO_OK);
  // This step falls into the pause and is lost, not made up later: 100 frames before it and 100
  // after the resume give 200.
  audio_sink_advance(m, 100);
  EXPECT_EQ(audio_sink_stats(m).played, 100u);
  EXPECT_EQ(audio_sink_resume(m), AUDIO_OK);
  audio_sink_advance(m, 100);
  EXPECT_EQ(audio_sink_stats(m).played, 200u);
  audio_sink_close(m);

  // The clock-paced sink: nothing plays during the pause.
  samples = tone(8000, 0.08);
  AudioSink* n = open_ok("null", mono16(8000));
  ASSERT_EQ(audio_sink_write(n, samples.data(), samples.size()), AUDIO_OK);
  audio_sink_pause(n);
  uint64_t at = audio_sink_stats(n).played;
  // The pause must have caught the sink partway, or the unchanged count after the sleep would mean
  // nothing.
  EXPECT_LT(at, samples.size());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(audio_sink_stats(n).played, at);
  audio_sink_resume(n);
  EXPECT_EQ(audio_sink_drain(n), AUDIO_OK);
  EXPECT_EQ(audio_sink_stats(n).played, samples.size());
  // Time spent paused is not an underrun.
  EXPECT_EQ(audio_sink_stats(n).underruns, 0u);
  audio_sink_close(n);

  AudioSink* a = open_ok("alsa:null", mono16(8000));
  EXPECT_EQ(audio_sink_write(a, samples.data(), samples.size()), AUDIO_OK);
  EXPECT_EQ(audio_sink_pause(a), AUDIO_OK);
  EXPECT_EQ(audio_sink_resume(a), AUDIO_OK);
  EXPECT_EQ(audio_sink_drain(a), AUDIO_OK);
  audio_sink_close(a);
}

TEST_F(AudioSinkTest, UnderrunsAreCountedAndRecovered) {
  std::vector<int16_t> samples = tone(8000, 0.02);  // 160 frames
  AudioSink* m = open_ok("manual", mono16(8000));
  audio_sink_advance(m, 500);  // not started yet: no underrun
  audio_sink_write(m, samples.data(), samples.size());
  // Emptying the buffer exactly is no underrun; only the next frame asked for, one line further
  // on, makes it one.
  audio_sink_advance(m, 160);  // exactly what was there
  EXPECT_EQ(audio_sink_stats(m).underruns, 0u);
  audio_sink_advance(m, 1);
  EXPECT_EQ(audio_sink_stats(m).underruns, 1u);
  audio_sink_write(m, samples.data(), samples.size());
  // 160 frames play and 840 are lacking, yet this counts as one underrun, not one for each lacking
  // frame.
  audio_sink_advance(m, 1000);
  AudioSinkStats st = audio_sink_stats(m);
  EXPECT_EQ(st.underruns, 2u);
  EXPECT_EQ(st.played, 320u);
  audio_sink_close(m);

  AudioSink* n = open_ok("null", mono16(8000));
  audio_sink_write(n, samples.data(), samples.size());
  // The 160 frames last 20 ms, so the sink runs dry during the sleep and the second write has to
  // start it again.
  std::this_thread::sleep_for(100ms);
  audio_sink_write(n, samples.data(), samples.size());
  EXPECT_EQ(audio_sink_drain(n), AUDIO_OK);
  // Only the gap between the writes counts; running empty at the end of a drain does not.
  EXPECT_EQ(audio_sink_stats(n).underruns, 1u);
  audio_sink_close(n);
}

TEST_F(AudioSinkTest, CloseDuringABlockingWriteReturns) {
  struct Case {
    const char* name;
    bool pause;
  } cases[] = {{"manual", false}, {"null", false}, {"null", true}, {"alsa:null", true}};
  // 16000 frames, meant to be more than a sink takes in before the close, so that the write is
  // still waiting.
  std::vector<int16_t> samples = tone(8000, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.pause ? " paused" : ""));
    AudioSink* s = open_ok(c.name, mono16(8000));
    ASSERT_TRUE(s);
    if (c.pause) audio_sink_pause(s);
    std::atomic<int> result{1};
    std::thread writer([&] { result = audio_sink_write(s, samples.data(), samples.size()); });
    // Lets the writer get into its blocking call before the sink is closed under it.
    std::this_thread::sleep_for(50ms);
    audio_sink_close(s);
    // If closing failed to wake the writer, the test would hang here instead of reporting a wrong
    // result.
    writer.join();
    EXPECT_EQ(result, AUDIO_CLOSED);
  }
}

}  // namespace
