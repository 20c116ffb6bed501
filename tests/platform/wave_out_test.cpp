// The wave-out device on the manual sink: format queries, a block played
// and handed back on the device's thread, the close notice, header rules,
// reset and volume.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_out.h"
#include "test_support.h"

using namespace plat;

namespace {

// Tests the wave-out calls by opening a device whose callback stores its messages in a Recorder,
// then waiting for the expected number of them. The callback runs on the device's thread while the
// test runs on its own, so the list of notices is shared under a mutex. The environment variable
// read at opening selects the sink: with "manual" the test plays frames itself through
// waveOutAdvance, and with "file:" the sink runs alone and leaves a WAV file to inspect. A header
// is prepared, written, handed back, and only then may it be unprepared or the device closed.
struct Notice {
  UINT message;
  WAVEHDR* header;
  std::thread::id thread;
};

struct Recorder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Notice> notices;
  // The device knows nothing of Recorder: the object's address is passed as the instance value at
  // opening and cast back here. The header field means something for WOM_DONE only.
  static void proc(HWAVEOUT, UINT message, uintptr_t instance, uintptr_t p1, uintptr_t) {
    auto* r = reinterpret_cast<Recorder*>(instance);
    std::lock_guard<std::mutex> lock(r->m);
    r->notices.push_back(Notice{message, reinterpret_cast<WAVEHDR*>(p1), std::this_thread::get_id()});
    r->cv.notify_all();
  }
  // Waits (at most 10 s) for n notices.
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    // Counts all notices since the Recorder was made, not new ones, so a test that has seen two
    // asks for three to await one more. Answers false on timeout.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return notices.size() >= n; });
  }
};

struct Device : ::testing::Test {
  void SetUp() override {
    // Must come before waveOutOpen, which picks the sink.
    setenv("SORELDA_AUDIO", "manual", 1);
    ASSERT_EQ(waveOutOpen(&w, WAVE_MAPPER, &format, reinterpret_cast<uintptr_t>(&Recorder::proc),
                          reinterpret_cast<uintptr_t>(&rec), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (auto& b : blocks) {
      b.data.assign(1600, 0);  // 0.1 s
      // The header points into the block's own vector, so the data must not be resized while the
      // header is in use. 1600 bytes are 800 frames of 2 bytes.
      b.header = WAVEHDR{b.data.data(), 1600, 0, 0, 0, 0, nullptr, 0};
    }
  }
  void TearDown() override {
    // A test that closes the device itself sets w to null to skip this second close.
    if (w) {
      EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
    }
  }
  struct Block {
    std::vector<char> data;
    WAVEHDR header;
  };
  WAVEFORMATEX format = pcm_format(8000, 16, 1);
  HWAVEOUT w = nullptr;
  // The callback writes through this object's address, so it has to outlive the open device.
  // TearDown closes the device before the members are destroyed.
  Recorder rec;
  Block blocks[2];
};

TEST(WaveOut, QueriesFormatsWithoutOpening) {
  struct Case {
    WAVEFORMATEX format;
    UINT device;
    MMRESULT answer;
  };
  WAVEFORMATEX alaw = pcm_format(8000, 8, 1);
  alaw.wFormatTag = WAVE_FORMAT_ALAW;
  WAVEFORMATEX odd = pcm_format(8000, 16, 1);
  // Mono 16-bit frames take 2 bytes; a block size of 4 contradicts the other fields.
  odd.nBlockAlign = 4;
  // One or two channels of 8 or 16 bits pass, while 24 bits or three channels do not. Device 0 and
  // the mapper are known, device 3 is not.
  const Case cases[] = {
      {pcm_format(8000, 16, 1), WAVE_MAPPER, MMSYSERR_NOERROR},
      {pcm_format(44100, 8, 2), 0, MMSYSERR_NOERROR},
      {pcm_format(8000, 24, 1), WAVE_MAPPER, WAVERR_BADFORMAT},
      {pcm_format(8000, 16, 3), WAVE_MAPPER, WAVERR_BADFORMAT},
      {alaw, WAVE_MAPPER, WAVERR_BADFORMAT},
      {odd, WAVE_MAPPER, WAVERR_BADFORMAT},
      {pcm_format(8000, 16, 1), 3, MMSYSERR_BADDEVICEID},
  };
  for (const Case& c : cases) {
    HWAVEOUT w = nullptr;
    EXPECT_EQ(waveOutOpen(&w, c.device, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.answer)
        << c.format.nChannels << " " << c.format.wBitsPerSample;
    // A query never hands out a handle, even when the format is accepted.
    EXPECT_EQ(w, nullptr);
  }
  // As nothing is opened, a query may leave out the place for the handle.
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &cases[0].format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
}

TEST_F(Device, PlaysABlockAndHandsItBackOnItsThread) {
  WAVEHDR* h = &blocks[0].header;
  EXPECT_EQ(waveOutWrite(w, h, sizeof *h), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(w, h, sizeof *h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(w, h, sizeof *h), MMSYSERR_NOERROR);
  // The manual sink has not moved, so the block is sure to be still queued for the checks that
  // follow. Writing again, unpreparing and closing must all be refused in that state.
  EXPECT_TRUE(h->dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(w, h, sizeof *h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(w, h, sizeof *h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(w), WAVERR_STILLPLAYING);

  // 800 frames of 2 bytes use up exactly the 1600 bytes of the block.
  ASSERT_EQ(waveOutAdvance(w, 800), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.wait_for(1));
  {
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.notices[0].message, static_cast<UINT>(WOM_DONE));
    EXPECT_EQ(rec.notices[0].header, h);
    EXPECT_NE(rec.notices[0].thread, std::this_thread::get_id());
  }
  // Only these two flags are compared, because others, such as the prepared flag, may still be
  // set.
  EXPECT_EQ(h->dwFlags & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
  EXPECT_EQ(waveOutUnprepareHeader(w, h, sizeof *h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  // Keeps TearDown from closing the device again.
  w = nullptr;
  // The close notice has come when the close returns, from the same thread.
  ASSERT_EQ(rec.notices.size(), 2u);
  EXPECT_EQ(rec.notices[1].message, static_cast<UINT>(WOM_CLOSE));
  EXPECT_EQ(rec.notices[1].thread, rec.notices[0].thread);
}

TEST_F(Device, ResetHandsBackEveryQueuedBlockInOrder) {
  // Paused before writing, so that neither block can be played and both are still queued at the
  // reset.
  ASSERT_EQ(waveOutPause(w), MMSYSERR_NOERROR);
  for (auto& b : blocks) {
    ASSERT_EQ(waveOutPrepareHeader(w, &b.header, sizeof b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(w, &b.header, sizeof b.header), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveOutReset(w), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.wait_for(2));
  // The blocks come back in the order in which they were written.
  EXPECT_EQ(rec.notices[0].header, &blocks[0].header);
  EXPECT_EQ(rec.notices[1].header, &blocks[1].header);
  // Restarted after the reset, the device plays what it is given.
  ASSERT_EQ(waveOutRestart(w), MMSYSERR_NOERROR);
  // The header is written again without a new prepare call: the reset hands blocks back still
  // prepared.
  ASSERT_EQ(waveOutWrite(w, &blocks[0].header, sizeof blocks[0].header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutAdvance(w, 800), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.wait_for(3));
  EXPECT_EQ(rec.notices[2].header, &blocks[0].header);
}

TEST_F(Device, Volume) {
  DWORD v = 0;
  ASSERT_EQ(waveOutGetVolume(w, &v), MMSYSERR_NOERROR);
  // Full volume on both channels is the state after opening.
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // The low word is the left channel and the high word the right. The shift binds tighter than the
  // bitwise or, so the value is 0x40008000.
  ASSERT_EQ(waveOutSetVolume(w, 0x8000 | 0x4000u << 16), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetVolume(w, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x40008000u);
}

// The channel gains reach the samples the sink plays ("file:" keeps them).
TEST(WaveOut, VolumeScalesEachChannel) {
  std::string path = testsup::temp_dir() + "/out.wav";
  setenv("SORELDA_AUDIO", ("file:" + path).c_str(), 1);
  WAVEFORMATEX stereo = pcm_format(8000, 16, 2);
  Recorder rec;
  HWAVEOUT w = nullptr;
  ASSERT_EQ(waveOutOpen(&w, WAVE_MAPPER, &stereo, reinterpret_cast<uintptr_t>(&Recorder::proc),
                        reinterpret_cast<uintptr_t>(&rec), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Left is set to half and right to full, before any sample is written, so the first frame is
  // already scaled.
  ASSERT_EQ(waveOutSetVolume(w, 0x8000 | 0xFFFFu << 16), MMSYSERR_NOERROR);
  // 400 frames of two channels are 800 samples, the 1600 bytes given in the header.
  std::vector<int16_t> samples(2 * 400, 1000);  // 50 ms
  WAVEHDR h{reinterpret_cast<char*>(samples.data()), 1600, 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(w, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(w, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.wait_for(1));
  // The file is read only after the close, when the device has finished with it.
  ASSERT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  std::string wav = testsup::read_file(path);
  ASSERT_GE(wav.size(), 44u + 1600u);
  int16_t first[2];
  // The samples follow a 44-byte header, with left before right in each frame. Left becomes 1000 *
  // 0x8000 / 0x10000 = 500 and right stays at 1000.
  std::memcpy(first, wav.data() + 44, 4);
  EXPECT_EQ(first[0], 500);
  EXPECT_EQ(first[1], 1000);
}

}  // namespace
