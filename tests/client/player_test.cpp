// The client's player over the "manual" sink: the space and status answers,
// the ring's flow into the device, underruns inside an utterance only, the
// wake once a quarter of the ring is free, purge and the open errors.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "client/player.h"

namespace {

constexpr uint32_t kRate = 16000;

// Waits (bounded) until done() holds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

uint64_t written(Player& p) { return plat::audio_sink_stats(p.sink()).written; }

struct PlayerTest : ::testing::Test {
  Player player;
  std::string error;
  std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13);
    return b;
  }
};

TEST_F(PlayerTest, SpaceAndStatusFollowTheRingAndTheDevice) {
  ASSERT_TRUE(player.Open("manual", kRate, 1000, &error)) << error;
  EXPECT_EQ(player.Space(), 0x02000000u | 32000u);
  EXPECT_EQ(player.Status(), 0u);
  // More than the free space: only what fits is taken.
  std::vector<uint8_t> b = bytes(40000);
  EXPECT_EQ(player.Write(b.data(), b.size()), 32000u);
  EXPECT_EQ(player.Status(), PLAYER_PLAYING);
  // The thread moves 100 ms into the device, as much as it holds.
  ASSERT_TRUE(eventually([&] { return written(player) == 1600; }));
  EXPECT_EQ(player.Space(), 0x02000000u | 3200u);
  // Everything plays: the ring and the device are empty, status says so.
  while (written(player) < 16000) {
    uint64_t w = written(player);
    plat::audio_sink_advance(player.sink(), 1600);
    ASSERT_TRUE(eventually([&] { return written(player) > w; }));
  }
  plat::audio_sink_advance(player.sink(), 1600);
  EXPECT_TRUE(player.WaitEmpty(1000));
  EXPECT_EQ(player.Status(), 0u);
  EXPECT_EQ(player.Space(), 0x02000000u | 32000u);
}

TEST_F(PlayerTest, UnderrunsCountOnlyInsideAnUtterance) {
  ASSERT_TRUE(player.Open("manual", kRate, 1000, &error)) << error;
  player.Begin();
  std::vector<uint8_t> b = bytes(640);
  player.Write(b.data(), b.size());
  ASSERT_TRUE(eventually([&] { return written(player) == 320; }));
  plat::audio_sink_advance(player.sink(), 320);
  ASSERT_TRUE(eventually([&] { return player.stats().underruns == 1; }));
  EXPECT_GE(player.stats().first_audio_ms, 0);
  // Dry again without new samples: the same spell, no second count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player.stats().underruns, 1u);
  // Samples after the end of the utterance drain with no underrun.
  player.Write(b.data(), b.size());
  player.End();
  ASSERT_TRUE(eventually([&] { return written(player) == 640; }));
  plat::audio_sink_advance(player.sink(), 320);
  EXPECT_TRUE(player.WaitEmpty(1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player.stats().underruns, 1u);
  // A paused device holds its samples: no underrun while paused.
  player.Write(b.data(), b.size());
  ASSERT_TRUE(eventually([&] { return written(player) == 960; }));
  player.Pause();
  plat::audio_sink_advance(player.sink(), 320);  // nothing plays while paused
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player.stats().underruns, 1u);
  EXPECT_EQ(player.Status(), PLAYER_PLAYING);
  player.Resume();
}

TEST_F(PlayerTest, WakeComesOnceAQuarterOfTheRingIsFree) {
  ASSERT_TRUE(player.Open("manual", kRate, 1000, &error)) << error;
  std::atomic<int> wakes{0};
  player.set_on_wake([&] { ++wakes; });
  std::vector<uint8_t> b = bytes(32000);
  player.Write(b.data(), b.size());
  ASSERT_TRUE(eventually([&] { return written(player) == 1600; }));
  player.ArmWake();  // 3200 bytes free, the quarter is 8000
  plat::audio_sink_advance(player.sink(), 1600);
  ASSERT_TRUE(eventually([&] { return written(player) == 3200; }));
  EXPECT_EQ(wakes, 0);
  plat::audio_sink_advance(player.sink(), 1600);
  ASSERT_TRUE(eventually([&] { return wakes == 1; }));
  plat::audio_sink_advance(player.sink(), 1600);
  ASSERT_TRUE(eventually([&] { return written(player) == 6400; }));
  EXPECT_EQ(wakes, 1) << "one wake per WAITING";
  // Armed with room already: at once.
  player.ArmWake();
  EXPECT_EQ(wakes, 2);
}

TEST_F(PlayerTest, PurgeEmptiesTheRing) {
  ASSERT_TRUE(player.Open("manual", kRate, 1000, &error)) << error;
  std::vector<uint8_t> b = bytes(20000);
  player.Write(b.data(), b.size());
  ASSERT_TRUE(eventually([&] { return written(player) == 1600; }));
  player.Purge();
  EXPECT_EQ(player.Space(), 0x02000000u | 32000u);
  EXPECT_EQ(player.Status(), PLAYER_PLAYING) << "the device still holds its samples";
  EXPECT_EQ(player.stats().underruns, 0u);
}

TEST_F(PlayerTest, OpenErrorsSayWhy) {
  struct Case {
    const char* sink;
    int ring_ms;
    const char* said;
  } cases[] = {{"speaker", 2000, "unknown kind"}, {"manual", 10, "20 to 60000 ms"},
               {"alsa:nosuchdevice", 2000, "\"nosuchdevice\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink);
    Player p;
    EXPECT_FALSE(p.Open(c.sink, kRate, c.ring_ms, &error));
    EXPECT_FALSE(p.open());
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
