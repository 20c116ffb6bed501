// The client's side of the audio output, against a server played by a
// thread of this process: what reaches the consumer, with which utterance
// positions, the answers to the server's questions, when the client wakes
// the worker, and that audio from another process than the server's is
// not taken.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "client/engine_client.h"
#include "engine_replies.h"
#include "scripted_server.h"
#include "test_support.h"

using namespace plat;
using testsup::ScriptedServer;
using testsup::SCRIPT_DONE;

namespace {

// Writes what it is handed as lines.
class Recorder : public EngineConsumer {
 public:
  std::vector<std::string> lines;
  uint32_t space = AUDIO_SPACE_ACCEPTING | 128000u;
  bool custom_space = false;
  uint32_t OnSpace() override { return custom_space ? space : EngineConsumer::OnSpace(); }
  void OnPurged() override { add("purged"); }
  void OnSamples(const uint8_t* b, size_t n, uint32_t pos) override {
    add("samples " + std::to_string(n) + " first " + std::to_string(n > 0 ? b[0] : 0) + " @" + std::to_string(pos));
  }
  void OnRecord(int kind, const uint8_t* b, size_t n, uint32_t pos) override {
    add("record " + std::to_string(kind) + " " + std::to_string(n) + " first " + std::to_string(b[0]) + " @" +
        std::to_string(pos));
  }
  void OnEvent(const AudioEventRecord& r, uint32_t pos) override {
    add("event " + std::to_string(r.kind) + " " + std::to_string(r.value) + " at " + std::to_string(r.position) +
        " @" + std::to_string(pos));
  }
  void OnPhoneme(const PhoSyncPosRecord& r, uint32_t pos) override {
    add("phoneme " + std::to_string(r.part) + " at " + std::to_string(r.position) + " @" + std::to_string(pos));
  }
  void OnAudioNotify(int what, int32_t v, uint32_t pos) override {
    add("notify " + std::to_string(what) + " " + std::to_string(v) + " @" + std::to_string(pos));
  }
  void OnEnd(uint32_t bytes) override { add("end " + std::to_string(bytes)); }
  void OnBadRecord(uint64_t kind, size_t n) override { add("bad " + std::to_string(kind) + " " + std::to_string(n)); }
  void add(const std::string& s) { lines.push_back(s); }
};

class EngineClientAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One runtime folder for the whole program: this process listens in the first one it used.
    static bool folders = [] {
      setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
      setenv("SORELDA_RUNTIME_DIR", testsup::temp_dir().c_str(), 1);
      return true;
    }();
    (void)folders;
  }
  // Attaches to the scripted server and initialises the engine.
  void Connect(EngineClient* client) {
    int64_t attach = 0, identify = 0;
    ASSERT_TRUE(client->Attach()) << client->error();
    ASSERT_TRUE(client->Connect(&attach, &identify)) << client->error();
    ASSERT_EQ(attach, 1);
    ASSERT_EQ(identify, 1);
    ASSERT_EQ(client->Init(nullptr), 1);
    ASSERT_EQ(client->Pump(5000, CALL_INIT), REPLY_READY);
  }
  // Runs a step on the server's thread while the client pumps.
  void Step(ScriptedServer& server, EngineClient& client, std::function<void(ScriptedServer&)> step) {
    server.Run(std::move(step));
    ASSERT_EQ(client.Pump(10000, SCRIPT_DONE), 0);
  }
};

std::vector<uint8_t> bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n, 0);
  if (n > 0) v[0] = first;
  return v;
}

TEST_F(EngineClientAudio, RecordsReachTheConsumerWithUtterancePositions) {
  ScriptedServer server;
  Recorder rec;
  EngineClient client(&rec);
  Connect(&client);
  int64_t space = 0, status = -1;
  Step(server, client, [&](ScriptedServer& s) {
    space = s.Send(WM_AUDIO_SPACE);
    status = s.Send(WM_AUDIO_STATUS);
    s.Copy(AUDIO_CD_SAMPLES, bytes(100, 11).data(), 100);
    AudioEventRecord ev{2, 7, 100};
    s.Copy(AUDIO_CD_EVENT, &ev, sizeof ev);
    PhoSyncPosRecord ph{};
    ph.part = 5;
    ph.position = 40;
    s.Copy(AUDIO_CD_PHOSYNC_POS, &ph, sizeof ph);
    s.Copy(AUDIO_CD_PHOSYNC, bytes(24, 22).data(), 24);
    s.Copy(AUDIO_CD_PROSO, bytes(48, 33).data(), 48);
    s.Send(WM_AUDIO_NOTIFY, 2, 9);
    s.Send(WM_AUDIO_NOTIFY, 4, 50 | 50 << 16);
    s.Copy(AUDIO_CD_SAMPLES, bytes(60, 44).data(), 60);
    // Records of the wrong size or of an unknown kind are dropped.
    s.Copy(AUDIO_CD_EVENT, &ev, 11);
    s.Copy(AUDIO_CD_PROSO, bytes(24, 0).data(), 24);
    s.Copy(9, &ev, 4);
    s.Send(WM_AUDIO_END);
    s.Copy(AUDIO_CD_SAMPLES, bytes(10, 55).data(), 10);
    s.Post(WM_ENGINE_PURGED, 1, 1);
  });
  EXPECT_EQ(client.utterance_position(), 0u);
  Step(server, client, [&](ScriptedServer& s) { s.Copy(AUDIO_CD_SAMPLES, bytes(4, 66).data(), 4); });
  EXPECT_EQ(space, static_cast<int64_t>(AUDIO_SPACE_ACCEPTING | 128000u));
  EXPECT_EQ(status, 0);
  std::vector<std::string> want = {
      "samples 100 first 11 @0", "event 2 7 at 100 @100", "phoneme 5 at 40 @100", "record 2 24 first 22 @100",
      "record 5 48 first 33 @100", "notify 2 9 @100", "notify 4 3276850 @100", "samples 60 first 44 @100",
      "bad 3 11", "bad 5 24", "bad 9 4", "end 160", "samples 10 first 55 @0", "purged", "samples 4 first 66 @0"};
  EXPECT_EQ(rec.lines, want);
  EXPECT_EQ(client.utterance_position(), 4u);
  EXPECT_TRUE(client.utterance_open());
}

// CALL_WAKE follows WAITING only while an utterance is open and the consumer
// has room.
TEST_F(EngineClientAudio, WakesTheWorkerOnlyWithAnOpenUtteranceAndRoom) {
  struct Case {
    const char* name;
    std::vector<int> before;  // 1 samples, 2 end, 3 purged, 4 volume, 5 bookmark notice, 6 prosody record
    bool custom_space;
    uint32_t space;
    int wakes;
  };
  const Case cases[] = {
      {"idle", {}, false, 0, 0},
      {"samples came", {1}, false, 0, 1},
      {"a bookmark notice came", {5}, false, 0, 1},
      {"a prosody record came", {6}, false, 0, 1},
      {"only a volume came", {4}, false, 0, 0},
      {"after the end", {1, 2}, false, 0, 0},
      {"after a purge", {1, 3}, false, 0, 0},
      {"a new utterance after the end", {1, 2, 1}, false, 0, 1},
      {"not accepting", {1}, true, 64000, 0},
      {"accepting, nothing free", {1}, true, AUDIO_SPACE_ACCEPTING, 0},
      {"accepting, room", {1}, true, AUDIO_SPACE_ACCEPTING | 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    Recorder rec;
    rec.custom_space = c.custom_space;
    rec.space = c.space;
    EngineClient client(&rec);
    Connect(&client);
    Step(server, client, [&](ScriptedServer& s) {
      uint8_t data[48] = {};
      for (int what : c.before) {
        if (what == 1) s.Copy(AUDIO_CD_SAMPLES, data, 8);
        if (what == 2) s.Send(WM_AUDIO_END);
        if (what == 3) s.Post(WM_ENGINE_PURGED, 1, 1);
        if (what == 4) s.Send(WM_AUDIO_NOTIFY, 4, 100 | 100 << 16);
        if (what == 5) s.Send(WM_AUDIO_NOTIFY, 2, 3);
        if (what == 6) s.Copy(AUDIO_CD_PROSO, data, 48);
      }
      s.Post(WM_ENGINE_WAITING);
    });
    std::vector<int> calls = server.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), CALL_WAKE), c.wakes);
  }
}

// The output rate follows the server's DicoFreq (text or number).
TEST_F(EngineClientAudio, OutputRateFollowsDicoFreq) {
  EXPECT_EQ(EngineOutputRate(), 8000);  // no value
  struct Case {
    const char* text;
    DWORD number;
    int rate;
  };
  for (const Case& c : {Case{"16", 0, 16000}, Case{"8", 0, 8000}, Case{"22", 0, 8000}, Case{nullptr, 16, 16000},
                        Case{nullptr, 8, 8000}}) {
    SCOPED_TRACE(c.text != nullptr ? c.text : std::to_string(c.number));
    if (c.text != nullptr) set_engine_setting("SpeechParam", "DicoFreq", c.text);
    else set_engine_setting("SpeechParam", "DicoFreq", c.number);
    EXPECT_EQ(EngineOutputRate(), c.rate);
  }
}

// With a server in another process, audio that this process sends to the
// client window is not taken: SPACE answers 0, samples and the end are
// dropped.
TEST_F(EngineClientAudio, AudioFromAnotherProcessThanTheServersIsRefused) {
  std::string dir = textrec_folder();
  set_engine_setting("ZephalPath", "DataCommon", dir.c_str());
  Recorder rec;
  EngineClient client(&rec);
  ASSERT_TRUE(client.Start(ENGINE_PROBE)) << client.error();
  int64_t attach = 0, identify = 0;
  ASSERT_TRUE(client.Connect(&attach, &identify)) << client.error();
  int64_t space = -1;
  std::atomic<bool> done{false};
  std::thread other([&] {
    LRESULT r = 0;
    uint8_t data[8] = {};
    COPYDATASTRUCT cd{AUDIO_CD_SAMPLES, sizeof data, data};
    if (SendMessageTimeout(client.window(), WM_AUDIO_SPACE, 0, 0, SMTO_BLOCK, 5000, &r)) space = r;
    SendMessageTimeout(client.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd), SMTO_BLOCK, 5000, &r);
    SendMessageTimeout(client.window(), WM_AUDIO_END, 0, 0, SMTO_BLOCK, 5000, &r);
    done = true;
  });
  for (int t = 0; !done && t < 100; ++t) client.Pump(100);
  other.join();
  client.Close();
  EXPECT_EQ(space, 0);
  EXPECT_TRUE(rec.lines.empty());
}

}  // namespace
