// The ring output of the audio destination object on the manual sink: a
// 2-second ring of 8000 Hz 16-bit mono (32000 bytes) whose ticks the test
// runs itself after letting the sink play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lectorin/audio_dx_trevane.h"
#include "lectorin/dest_dsound.h"
#include "lectorin/dsound.h"
#include "scripted_engine.h"

using namespace lectorin;
using namespace plat;
using testsup::ScriptedEngine;
using Notices = std::vector<std::string>;

namespace {

class RingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SORELDA_AUDIO", "manual", 1);
    saved_ = timer_system;
    timer_system.set_timer = [](HWND, uintptr_t id, UINT, TIMERPROC) { return id; };
    timer_system.kill_timer = [](HWND, uintptr_t) -> BOOL { return 1; };
    a = TAudioDxTrevane::New();
    a->SetDestination(AD_DIRECTX);
    ASSERT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
  }
  void TearDown() override {
    a->Release();
    timer_system = saved_;
  }
  TDSound* sound() { return SoundRingOf(a->Output(AD_DIRECTX)); }
  // 100 ms of playing, then the ring's tick.
  void play_tick() {
    TDSound* s = sound();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SoundBufferAdvance(s->Ring(), 800), S_OK);
    s->Tick();
  }
  std::vector<uint8_t> audio(size_t n) { return std::vector<uint8_t>(n, 0x11); }
  // The notices but those of free room (each tick may report room).
  Notices notices() {
    Notices out;
    for (const std::string& n : engine.notices())
      if (n.rfind("FreeSpace", 0) != 0) out.push_back(n);
    return out;
  }

  TimerSystem saved_;
  TAudioDxTrevane* a = nullptr;
  ScriptedEngine engine;
  const WAVEFORMATEX f8k_ = pcm_format(8000, 16, 1);
};

TEST_F(RingTest, AShortUtterancePlaysEndsAndFreesItsRing) {
  ASSERT_EQ(engine.speak(f8k_, audio(1600), {{0, 1}, {1600, 2}}), S_OK);
  EXPECT_EQ(a->FState, AS_DRAINING);
  ASSERT_NE(sound(), nullptr);
  EXPECT_EQ(engine.notices(), (Notices{"AudioStart", "FileBegin 0", "FreeSpace 32000"}));
  engine.clear_notices();
  play_tick();  // all 1600 bytes played
  EXPECT_EQ(notices(), (Notices{"BookMark 1", "BookMark 2"}));
  EXPECT_EQ(a->FState, AS_DRAINING);
  play_tick();  // past the written audio: drained, the ring frees itself
  EXPECT_EQ(sound(), nullptr);
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
  EXPECT_FALSE(a->FDataPending);
  EXPECT_EQ(notices(), (Notices{"BookMark 1", "BookMark 2", "AudioStop 3", "FileEnd 0"}));
}

TEST_F(RingTest, AClaimWhileDrainingKeepsTheRingWithoutNotices) {
  ASSERT_EQ(engine.speak(f8k_, audio(8000), {}), S_OK);
  EXPECT_EQ(a->FState, AS_DRAINING);
  TDSound* first = sound();
  play_tick();
  engine.clear_notices();
  ASSERT_EQ(a->Claim(), S_OK);
  EXPECT_EQ(a->FState, AS_PLAYING);
  EXPECT_EQ(sound(), first);
  EXPECT_FALSE(first->FreeWhenDrained);
  std::vector<uint8_t> more = audio(1600);
  ASSERT_EQ(a->DataSet(more.data(), DWORD(more.size())), S_OK);
  ASSERT_EQ(a->UnClaim(), S_OK);
  EXPECT_EQ(a->FState, AS_DRAINING);
  for (int i = 0; i < 6 && sound(); i++) {
    EXPECT_EQ(notices(), Notices{});  // no stop before the audio has played
    play_tick();
  }
  EXPECT_EQ(sound(), nullptr);
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
  EXPECT_EQ(notices(), (Notices{"AudioStop 3", "FileEnd 0"}));
}

TEST_F(RingTest, OnlyPcmIsTakenAndVolumesStayInRange) {
  WAVEFORMATEX mulaw{WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
  EXPECT_EQ(a->WaveFormatSet(SDATA{&mulaw, sizeof mulaw}), AUDERR_INVALIDPARAM);
  WAVEFORMATEX stereo = pcm_format(11025, 8, 2);  // played as 16-bit mono at 11025 Hz
  EXPECT_EQ(a->WaveFormatSet(SDATA{&stereo, sizeof stereo}), S_OK);

  struct Case {
    uint16_t level;
    int32_t claim, level_set;
  } cases[] = {{0, -10000, -10000}, {1, -10000, -10000}, {6553, -10000, -10000},
               {32767, -3010, -3010}, {65534, 0, 0}, {65535, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClaimVolume(c.level), c.claim) << c.level;
    EXPECT_EQ(LevelSetVolume(c.level), c.level_set) << c.level;
  }
  ASSERT_EQ(a->Claim(), S_OK);
  EXPECT_EQ(sound()->AvgBytes, 22050u);
  for (DWORD level : {0u, 65535u}) {
    ASSERT_EQ(a->LevelSet(level), S_OK);
    LONG v = 1;
    ASSERT_EQ(SoundBufferGetVolume(sound()->Ring(), &v), S_OK);
    EXPECT_GE(v, -10000);
    EXPECT_LE(v, 0);
  }
  // Flush frees a ring that holds audio.
  std::vector<uint8_t> some = audio(100);
  ASSERT_EQ(a->DataSet(some.data(), 100), S_OK);
  ASSERT_EQ(a->AudioFlush(), S_OK);
  EXPECT_EQ(sound(), nullptr);
  DWORD room = 1;
  BOOL eof = FALSE;
  EXPECT_EQ(a->FreeSpace(&room, &eof), E_FAIL);
  EXPECT_EQ(room, 0u);
  EXPECT_TRUE(eof);
}

}  // namespace
