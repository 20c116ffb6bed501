// The streaming output on the manual sink, 2 s of 8000 Hz 16-bit mono (a
// 32000-byte ring): the prebuffer, the ticks that follow the cursor, free
// room and bookmark reports, the drain and its restart, freeing itself when
// drained, and writes that would overwrite unplayed audio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lectorin/dsound.h"

using namespace lectorin;
using namespace plat;

namespace {

struct Output : ::testing::Test {
  void SetUp() override {
    setenv("SORELDA_AUDIO", "manual", 1);
    saved = timer_system;
    // The test runs every tick itself.
    timer_system.set_timer = [](HWND, uintptr_t id, UINT, TIMERPROC) { return id; };
    timer_system.kill_timer = [](HWND, uintptr_t) -> BOOL { return 1; };
    s = new TDSound(false, 8000);
    ASSERT_TRUE(s->Initialised);
    ASSERT_TRUE(s->CreateBuffer(2, 8000, false));
    ASSERT_EQ(s->RingSize, 32000u);
    s->Events.user = this;
    s->Events.OnFreeSpace = [](void* u, TDSound*, uint32_t n) { self(u)->add("free " + std::to_string(n)); };
    s->Events.OnBookmark = [](void* u, TDSound*, uint32_t id, uint32_t at) {
      self(u)->add("bookmark " + std::to_string(id) + " at " + std::to_string(at));
    };
    s->Events.OnDestroy = [](void* u, TDSound*) {
      self(u)->add("destroy");
      self(u)->s = nullptr;
    };
    s->Play();
  }
  void TearDown() override {
    delete s;
    timer_system = saved;
  }
  static Output* self(void* u) { return static_cast<Output*>(u); }
  void add(std::string e) { events.push_back(std::move(e)); }
  bool write(uint32_t n, uint8_t value) {
    std::vector<uint8_t> bytes(n, value);
    return s->Write(bytes.data(), n);
  }
  // 100 ms of playing (1600 bytes), then the tick.
  void tick() {
    ASSERT_EQ(SoundBufferAdvance(s->Ring(), 800), S_OK);
    s->Tick();
  }
  DWORD cursor() {
    DWORD play = 0;
    SoundBufferGetCurrentPosition(s->Ring(), &play, nullptr);
    return play;
  }
  // Ring bytes at [from, to) that differ from value.
  int differing(uint32_t from, uint32_t to, uint8_t value) {
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(SoundBufferLock(s->Ring(), 0, s->RingSize, &p1, &n1, &p2, &n2), S_OK);
    int count = 0;
    for (uint32_t i = from; i < to; ++i) count += static_cast<uint8_t*>(p1)[i] != value;
    return count;
  }

  TimerSystem saved;
  TDSound* s = nullptr;
  std::vector<std::string> events;
};

TEST_F(Output, PrebuffersTicksReportsAndDrains) {
  ASSERT_TRUE(write(4000, 1));
  tick();
  EXPECT_EQ(cursor(), 0u);  // an eighth of the ring does not start it
  EXPECT_TRUE(s->Prebuffering);
  ASSERT_TRUE(write(1, 1));
  EXPECT_FALSE(s->Prebuffering);
  ASSERT_TRUE(write(8267, 1));  // 12268 written
  s->AddBookmark(7);
  s->SetVolume(-20000);
  LONG volume = 0;
  SoundBufferGetVolume(s->Ring(), &volume);
  EXPECT_EQ(volume, DSBVOLUME_MIN);

  // Free room is reported above two thirds of the ring (21332 bytes); the
  // bookmark once its audio has played, where the ring also drains.
  struct Step {
    uint32_t played;
    std::vector<std::string> events;
  };
  const Step steps[] = {
      {1600, {}},  // 21332 free
      {3200, {"free 22932"}},     {4800, {"free 24532"}},  {6400, {"free 26132"}},
      {8000, {"free 27732"}},     {9600, {"free 29332"}},  {11200, {"free 30932"}},
      {12800, {"free 32000", "bookmark 7 at 12268"}},
  };
  for (const Step& step : steps) {
    tick();
    EXPECT_EQ(s->Played, step.played);
    EXPECT_EQ(events, step.events) << step.played;
    events.clear();
  }
  EXPECT_TRUE(s->Drained);
  EXPECT_EQ(differing(0, 12800, 0), 0);  // what played is silence now
  tick();
  EXPECT_EQ(s->Played, 12800u);  // stopped

  // Writing half a ring ahead restarts it, from the cursor on.
  EXPECT_EQ(s->FreeBytes(), 32000u);
  ASSERT_TRUE(write(16000, 2));
  EXPECT_TRUE(s->Drained);
  ASSERT_TRUE(write(1, 2));
  EXPECT_FALSE(s->Drained);
  EXPECT_EQ(differing(12800, 28801, 2), 0);
  tick();
  EXPECT_EQ(s->Played, 14400u);
  EXPECT_EQ(events, (std::vector<std::string>{}));
}

TEST_F(Output, ShortUtterancePlaysAndFreesItself) {
  ASSERT_TRUE(write(1600, 1));  // 100 ms: held in the prebuffer
  s->AddBookmark(3);
  s->SetFreeWhenDrained(true);  // the engine is done: play it out
  tick();
  EXPECT_EQ(events, (std::vector<std::string>{"free 32000", "bookmark 3 at 1600"}));
  tick();
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(events.back(), "destroy");
}

TEST_F(Output, DrainedOutputFreesItselfWhenAskedLater) {
  ASSERT_TRUE(write(4001, 1));
  for (int i = 0; i < 3; ++i) tick();
  ASSERT_TRUE(s->Drained);
  events.clear();
  s->AddBookmark(9);
  s->SetFreeWhenDrained(true);
  ASSERT_NE(s, nullptr);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  DispatchMessage(&msg);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"bookmark 9 at 4800", "destroy"}));
}

TEST_F(Output, WritesNeverOverwriteUnplayedAudio) {
  ASSERT_TRUE(write(32000, 1));
  EXPECT_EQ(s->FreeBytes(), 0u);
  EXPECT_FALSE(write(1, 2));
  EXPECT_EQ(s->Written, 32000u);
  EXPECT_EQ(differing(0, 32000, 1), 0);
  tick();
  EXPECT_EQ(s->FreeBytes(), 1600u);
  EXPECT_FALSE(write(1601, 2));  // refused whole
  EXPECT_EQ(differing(0, 1600, 0), 0);
  EXPECT_EQ(differing(1600, 32000, 1), 0);
  ASSERT_TRUE(write(1600, 2));
  EXPECT_EQ(differing(0, 1600, 2), 0);
  EXPECT_EQ(differing(1600, 32000, 1), 0);
  EXPECT_EQ(s->WritePos, 1600u);
}

TEST(DSound, WithoutADeviceNothingIsMade) {
  setenv("SORELDA_AUDIO", "nowhere", 1);
  bool destroyed = false;
  auto* s = new TDSound(false, 8000);
  s->Events.user = &destroyed;
  s->Events.OnDestroy = [](void* u, TDSound*) { *static_cast<bool*>(u) = true; };
  EXPECT_FALSE(s->Initialised);
  EXPECT_FALSE(s->CreateBuffer(2, 8000, false));
  s->Play();
  uint8_t byte = 0;
  EXPECT_FALSE(s->Write(&byte, 1));
  s->Pause();
  s->Halt();
  delete s;
  EXPECT_TRUE(destroyed);
}

}  // namespace
