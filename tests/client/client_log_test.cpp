// zephal-client's consumer against a server played by a thread of this
// process: the WAV file holds the samples of both utterances in order (sox
// reads it back), every record is logged with its utterance position and
// WAV offset, and the second utterance starts again at position 0.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "client/engine_client.h"
#include "client_log.h"
#include "scripted_server.h"
#include "test_support.h"

using namespace plat;
using testsup::ScriptedServer;

namespace {

// True only when the shell finds both programs: the && chain exits with 0 only then, and any other
// result makes the test skip.
bool have_sox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

// Byte i is seed + 7 * i, cut to 8 bits. The step is odd, so no value repeats within 256 bytes,
// and pieces with different seeds show a loss or swap in the final comparison.
std::string samples(size_t n, uint8_t seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + i * 7));
  return s;
}

TEST(ClientLog, WavAndRecordsOfTwoUtterances) {
  if (!have_sox()) GTEST_SKIP() << "needs sox and soxi: apt-get install sox (scripts/packages.d/audio.txt)";
  setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
  setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
  std::string dir = testsup::temp_dir(), error;
  ClientLog log;
  ASSERT_TRUE(log.OpenLog(dir + "/log.jsonl", &error)) << error;
  ASSERT_TRUE(log.OpenWav(dir + "/out.wav", 8000, &error)) << error;
  ScriptedServer server;
  EngineClient client(&log);
  int64_t attach = 0, identify = 0;
  ASSERT_TRUE(client.Attach());
  ASSERT_TRUE(client.Connect(&attach, &identify));
  ASSERT_EQ(client.Init(nullptr), 1);
  ASSERT_EQ(client.Pump(5000, CALL_INIT), REPLY_READY);

  // 100 + 61 + 59 bytes, then 21 bytes: the odd pieces join in order and
  // the second utterance's last byte is padded to a whole sample.
  const std::string a = samples(100, 1), b = samples(61, 2), c = samples(59, 3), d = samples(21, 4);
  server.Run([&](ScriptedServer& s) {
    s.Copy(AUDIO_CD_SAMPLES, a.data(), a.size());
    // Carries its own position: logged at 40, WAV offset 40 / 2 = 20, although 100 bytes have
    // already come.
    AudioEventRecord mark{2, 7, 40};
    s.Copy(AUDIO_CD_EVENT, &mark, sizeof mark);
    // The position stays 0, and the log shows that 0, not the 100 bytes received.
    PhoSyncPosRecord ph{};
    ph.part = 5;
    s.Copy(AUDIO_CD_PHOSYNC_POS, &ph, sizeof ph);
    // The 80 at offset 2 is the value logged; with no position of its own, the record gets the
    // bytes received so far, 100.
    uint8_t sync[24] = {'a', ' ', 80, 0};
    s.Copy(AUDIO_CD_PHOSYNC, sync, sizeof sync);
    uint8_t proso[48] = {3, 0};
    s.Copy(AUDIO_CD_PROSO, proso, sizeof proso);
    // Both 16-bit halves hold 80; the log must show 80, not the packed 5242960.
    s.Send(WM_AUDIO_NOTIFY, 4, 80 | 80 << 16);
    s.Send(WM_AUDIO_NOTIFY, 2, 9);
    // An odd length splits a sample between this piece and the next, which starts at byte 161 and
    // is logged at WAV offset 161 / 2 = 80, rounded down.
    s.Copy(AUDIO_CD_SAMPLES, b.data(), b.size());
    s.Copy(AUDIO_CD_SAMPLES, c.data(), c.size());
    s.Send(WM_AUDIO_END);
    // The utterance position restarts at 0 while the WAV offset continues from 110. Its end is
    // logged at 110 + 21 / 2 = 120, though padding brings the file to 121 samples.
    s.Copy(AUDIO_CD_SAMPLES, d.data(), d.size());
    s.Send(WM_AUDIO_END);
  });
  // The script runs on the server's thread, so this thread must pump to receive what it sends.
  ASSERT_EQ(client.Pump(10000, testsup::SCRIPT_DONE), 0);
  EXPECT_EQ(log.ends, 2);
  // Closed before the files are read back, so that both are complete.
  log.Close();

  EXPECT_EQ(testsup::read_file(dir + "/log.jsonl"),
            "{\"ev\":\"samples\",\"value\":100,\"pos\":0,\"wav\":0}\n"
            "{\"ev\":\"bookmark\",\"value\":7,\"pos\":40,\"wav\":20}\n"
            "{\"ev\":\"phoneme\",\"value\":5,\"pos\":0,\"wav\":0}\n"
            "{\"ev\":\"phosync\",\"value\":80,\"pos\":100,\"wav\":50}\n"
            "{\"ev\":\"proso\",\"value\":3,\"pos\":100,\"wav\":50}\n"
            "{\"ev\":\"volume\",\"value\":80,\"pos\":100,\"wav\":50}\n"
            "{\"ev\":\"bookmark\",\"value\":9,\"pos\":100,\"wav\":50}\n"
            "{\"ev\":\"samples\",\"value\":61,\"pos\":100,\"wav\":50}\n"
            "{\"ev\":\"samples\",\"value\":59,\"pos\":161,\"wav\":80}\n"
            "{\"ev\":\"end\",\"value\":220,\"pos\":220,\"wav\":110}\n"
            "{\"ev\":\"samples\",\"value\":21,\"pos\":0,\"wav\":110}\n"
            "{\"ev\":\"end\",\"value\":21,\"pos\":21,\"wav\":120}\n");
  auto info = testsup::run_captured(dir, "soxi", "-r out.wav");
  EXPECT_EQ(info.out, "8000\n") << info.err;
  info = testsup::run_captured(dir, "soxi", "-s out.wav");
  EXPECT_EQ(info.out, "121\n") << info.err;
  info = testsup::run_captured(dir, "soxi", "-c out.wav");
  EXPECT_EQ(info.out, "1\n") << info.err;
  auto raw = testsup::run_captured(dir, "sox", "out.wav -t raw -");
  EXPECT_EQ(raw.status, 0) << raw.err;
  // 241 bytes sent plus one zero make 242, the 121 samples counted above.
  EXPECT_EQ(raw.out, a + b + c + d + std::string(1, '\0'));
}

}  // namespace
