// Looping sound buffers on the manual sink: regions of a lock, the play
// cursor following what the sink played, stop and play, volume limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sound_buffer.h"
#include "test_support.h"

using namespace plat;

namespace {

// Tests looping sound buffers against sinks chosen by name when the device is created. The fixture
// opens the "manual" sink with a primary buffer and a 32000-byte ring, and its tests move playback
// forward themselves through SoundBufferAdvance, which makes cursor positions exact. The tests
// outside the fixture check refused descriptions, and use sinks that run on their own, where the
// cursor is polled until it moves. The last one reads back the WAV file a sink wrote to see the
// volume applied.
struct Ring : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(SoundDeviceCreate("manual", &device), S_OK);
    // The primary buffer is described with no size and no format; its format is given by a
    // separate call afterwards.
    ASSERT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary), S_OK);
    ASSERT_EQ(SoundBufferSetFormat(primary, format), S_OK);
    DSBUFFERDESC desc{DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME, 32000, &format};
    ASSERT_EQ(SoundDeviceCreateBuffer(device, desc, &ring), S_OK);
  }
  // The buffers are released before the device that created them.
  void TearDown() override {
    SoundBufferRelease(ring);
    SoundBufferRelease(primary);
    SoundDeviceRelease(device);
  }
  // A failed query is recorded by EXPECT and answers 0. ASSERT cannot be used here because it
  // returns without a value.
  DWORD cursor() {
    DWORD play = 0;
    EXPECT_EQ(SoundBufferGetCurrentPosition(ring, &play, nullptr), S_OK);
    return play;
  }
  // Mono 16-bit frames take 2 bytes, so a second is 16000 bytes and the ring holds two seconds.
  WAVEFORMATEX format = pcm_format(8000, 16, 1);
  SoundDevice* device = nullptr;
  SoundBuffer* primary = nullptr;
  SoundBuffer* ring = nullptr;
};

TEST_F(Ring, LockGivesOneOrTwoRegions) {
  void *p1, *p2;
  DWORD n1, n2;
  // Bytes 1000 to 4999 lie inside the ring, so one region is enough and the second comes back null
  // and empty.
  ASSERT_EQ(SoundBufferLock(ring, 1000, 4000, &p1, &n1, &p2, &n2), S_OK);
  EXPECT_EQ(n1, 4000u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  // The range would end at 34000, which is 2000 past the end. The first region therefore runs from
  // 30000 to 32000 and the second takes the remaining 2000 bytes.
  ASSERT_EQ(SoundBufferLock(ring, 30000, 4000, &p1, &n1, &p2, &n2), S_OK);
  EXPECT_EQ(n1, 2000u);
  EXPECT_EQ(n2, 2000u);
  // A distance of 30000 between the regions shows that the second starts at byte 0 of the ring.
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 30000);
  EXPECT_EQ(SoundBufferUnlock(ring, p1, n1, p2, n2), S_OK);
  // Valid offsets end at 31999, so an offset equal to the size is refused; so is a length one byte
  // greater than the ring.
  EXPECT_EQ(SoundBufferLock(ring, 32000, 10, &p1, &n1, &p2, &n2), DSERR_INVALIDCALL);
  EXPECT_EQ(SoundBufferLock(ring, 0, 32001, &p1, &n1, &p2, &n2), DSERR_INVALIDCALL);
}

TEST_F(Ring, CursorFollowsThePlayedFramesAndLoops) {
  EXPECT_EQ(SoundBufferPlay(ring, 0), DSERR_INVALIDCALL);  // looping only
  ASSERT_EQ(SoundBufferPlay(ring, DSBPLAY_LOOPING), S_OK);
  EXPECT_EQ(cursor(), 0u);
  ASSERT_EQ(SoundBufferAdvance(ring, 800), S_OK);  // 100 ms: 1600 bytes
  EXPECT_EQ(cursor(), 1600u);
  ASSERT_EQ(SoundBufferStop(ring), S_OK);
  ASSERT_EQ(SoundBufferAdvance(ring, 800), S_OK);  // stopped: nothing plays
  EXPECT_EQ(cursor(), 1600u);
  ASSERT_EQ(SoundBufferPlay(ring, DSBPLAY_LOOPING), S_OK);
  // Play resumes from 1600 instead of going back to the start: 1600 + 20 * 1600 = 33600, which is
  // 1600 after the wrap. A restart from 0 would end on 0.
  for (int i = 0; i < 20; i++) ASSERT_EQ(SoundBufferAdvance(ring, 800), S_OK);
  EXPECT_EQ(cursor(), 1600u);  // 21 periods of 1600 bytes wrap a 32000-byte ring once
}

TEST_F(Ring, VolumeIsClamped) {
  LONG v = 1;
  // Volumes are hundredths of a decibel from -10000 to 0. A value outside is accepted and moved to
  // the nearer limit, and one inside is kept.
  const LONG cases[][2] = {{-20000, -10000}, {-600, -600}, {5, 0}};
  for (auto& c : cases) {
    ASSERT_EQ(SoundBufferSetVolume(ring, c[0]), S_OK);
    ASSERT_EQ(SoundBufferGetVolume(ring, &v), S_OK);
    EXPECT_EQ(v, c[1]);
  }
}

TEST(SoundBuffer, RefusesBadDescriptionsAndUnknownSinks) {
  SoundDevice* device = nullptr;
  EXPECT_EQ(SoundDeviceCreate("speaker", &device), DSERR_NODRIVER);
  ASSERT_EQ(SoundDeviceCreate("manual", &device), S_OK);
  SoundBuffer* b = nullptr;
  // Built as a valid 8-bit format with just the tag changed, so the tag alone causes the refusal.
  WAVEFORMATEX alaw = pcm_format(8000, 8, 1);
  alaw.wFormatTag = WAVE_FORMAT_ALAW;
  WAVEFORMATEX pcm = pcm_format(8000, 16, 1);
  EXPECT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{0, 32000, &alaw}, &b), DSERR_BADFORMAT);
  // 32001 is not a whole number of 2-byte frames. The next case, a size of zero, gets the same
  // answer.
  EXPECT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{0, 32001, &pcm}, &b), DSERR_INVALIDCALL);
  EXPECT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{0, 0, &pcm}, &b), DSERR_INVALIDCALL);
  EXPECT_EQ(b, nullptr);
  SoundDeviceRelease(device);
}

TEST(SoundBuffer, PlaysOnAClockPacedSink) {
  SoundDevice* device = nullptr;
  ASSERT_EQ(SoundDeviceCreate("null", &device), S_OK);
  WAVEFORMATEX pcm = pcm_format(8000, 16, 1);
  SoundBuffer* b = nullptr;
  ASSERT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{0, 32000, &pcm}, &b), S_OK);
  ASSERT_EQ(SoundBufferPlay(b, DSBPLAY_LOOPING), S_OK);
  DWORD play = 0;
  // Polls for about five seconds at most, and stops as soon as the cursor leaves 0. No exact
  // position is expected, because it depends on timing.
  for (int i = 0; i < 500 && play == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SoundBufferGetCurrentPosition(b, &play, nullptr);
  }
  EXPECT_GT(play, 0u);
  SoundBufferRelease(b);
  SoundDeviceRelease(device);
}

// The volume reaches the samples the sink plays ("file:" keeps them).
TEST(SoundBuffer, VolumeScalesThePlayedSamples) {
  std::string path = testsup::temp_dir() + "/ring.wav";
  SoundDevice* device = nullptr;
  ASSERT_EQ(SoundDeviceCreate(("file:" + path).c_str(), &device), S_OK);
  WAVEFORMATEX pcm = pcm_format(8000, 16, 1);
  SoundBuffer* b = nullptr;
  ASSERT_EQ(SoundDeviceCreateBuffer(device, DSBUFFERDESC{0, 32000, &pcm}, &b), S_OK);
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(SoundBufferLock(b, 0, 32000, &p1, &n1, &p2, &n2), S_OK);
  // Locking the whole ring from offset 0 does not wrap, so p1 covers all 32000 bytes, or 16000
  // samples.
  for (DWORD i = 0; i < n1 / 2; i++) static_cast<int16_t*>(p1)[i] = 1000;
  SoundBufferUnlock(b, p1, n1, p2, n2);
  // Set before playback starts, so that the very first samples are already scaled: -6.02 dB gives
  // 1000 * 0.5 = 500.
  ASSERT_EQ(SoundBufferSetVolume(b, -602), S_OK);  // a gain of one half
  ASSERT_EQ(SoundBufferPlay(b, DSBPLAY_LOOPING), S_OK);
  DWORD play = 0;
  // Waits until something has been played; releasing at once could leave the file without samples.
  for (int i = 0; i < 500 && play == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SoundBufferGetCurrentPosition(b, &play, nullptr);
  }
  SoundBufferRelease(b);
  SoundDeviceRelease(device);
  std::string wav = testsup::read_file(path);
  // A plain WAV header takes 44 bytes, and the two 16-bit samples read below need 4 more.
  ASSERT_GE(wav.size(), 48u);
  int16_t first[2];
  std::memcpy(first, wav.data() + 44, 4);
  EXPECT_EQ(first[0], 500);
  EXPECT_EQ(first[1], 500);
}

}  // namespace
