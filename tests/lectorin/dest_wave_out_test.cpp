// The wave-out output of the audio destination object: the block ring, its
// free space, the callback's messages, bookmarks at played positions and the
// device's close, on a device whose blocks the test finishes from a thread
// of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lectorin/audio_dx_trevane.h"
#include "lectorin/dest_wave_out.h"
#include "scripted_engine.h"

using namespace lectorin;
using namespace plat;
using testsup::ScriptedEngine;
using Notices = std::vector<std::string>;

namespace {

// A device that plays nothing by itself: finish() returns blocks as played.
struct FakeDevice {
  std::mutex m;
  bool accepts = true, open = false;
  int opens = 0, closes = 0, pauses = 0, restarts = 0;
  DWORD volume = 0;
  WAVEOUTPROC proc = nullptr;
  uintptr_t instance = 0;
  std::deque<WAVEHDR*> queued;
  std::string played;  // bytes of the finished blocks, in order

  void hand_back(WAVEHDR* h) {
    proc(handle(), WOM_DONE, instance, reinterpret_cast<uintptr_t>(h), 0);
  }
  // Finishes n blocks on a thread of the device.
  void finish(int n) {
    std::thread([&] {
      for (int i = 0; i < n; i++) {
        WAVEHDR* h;
        {
          std::lock_guard<std::mutex> lock(m);
          if (queued.empty()) return;
          h = queued.front();
          queued.pop_front();
          played.append(h->lpData, h->dwBufferLength);
        }
        hand_back(h);
      }
    }).join();
  }
  static HWAVEOUT handle() { return reinterpret_cast<HWAVEOUT>(uintptr_t(0x77)); }
};
FakeDevice* dev;

WaveOutSystem fake_system = {
    [](HWAVEOUT* out, UINT, const WAVEFORMATEX*, uintptr_t proc, uintptr_t instance, DWORD flags) -> MMRESULT {
      if (!dev->accepts) return WAVERR_BADFORMAT;
      if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
      dev->open = true, dev->opens++;
      dev->proc = reinterpret_cast<WAVEOUTPROC>(proc), dev->instance = instance;
      *out = FakeDevice::handle();
      return MMSYSERR_NOERROR;
    },
    [](HWAVEOUT, WAVEHDR*, UINT) -> MMRESULT { return MMSYSERR_NOERROR; },
    [](HWAVEOUT, WAVEHDR*, UINT) -> MMRESULT { return MMSYSERR_NOERROR; },
    [](HWAVEOUT, WAVEHDR* h, UINT) -> MMRESULT {
      std::lock_guard<std::mutex> lock(dev->m);
      dev->queued.push_back(h);
      return MMSYSERR_NOERROR;
    },
    [](HWAVEOUT) -> MMRESULT { return dev->pauses++, MMSYSERR_NOERROR; },
    [](HWAVEOUT) -> MMRESULT { return dev->restarts++, MMSYSERR_NOERROR; },
    [](HWAVEOUT) -> MMRESULT {
      while (!dev->queued.empty()) {
        WAVEHDR* h = dev->queued.front();
        dev->queued.pop_front();
        dev->hand_back(h);
      }
      return MMSYSERR_NOERROR;
    },
    [](HWAVEOUT) -> MMRESULT { return dev->open = false, dev->closes++, MMSYSERR_NOERROR; },
    [](HWAVEOUT, DWORD v) -> MMRESULT { return dev->volume = v, MMSYSERR_NOERROR; },
};

void pump() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

std::string ramp(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char(i * 13 + i / 251);
  return s;
}

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = wave_out_system;
    wave_out_system = fake_system;
    dev = &device;
    a = TAudioDxTrevane::New();
    a->SetDestination(AD_MCI);
    ASSERT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
    WAVEFORMATEX f = pcm_format(8000, 16, 1);
    ASSERT_EQ(a->WaveFormatSet(SDATA{&f, sizeof f}), S_OK);
  }
  void TearDown() override {
    if (a) a->Release();
    engine_.reset();  // the engine's references: the object goes now, on the test's device
    pump();
    wave_out_system = saved_;
  }
  HRESULT put(const std::string& bytes) { return a->DataSet(const_cast<char*>(bytes.data()), DWORD(bytes.size())); }
  DWORD free_space() {
    DWORD n = 0;
    BOOL eof;
    EXPECT_EQ(a->FreeSpace(&n, &eof), S_OK);
    return n;
  }

  FakeDevice device;
  TAudioDxTrevane* a = nullptr;
  std::unique_ptr<ScriptedEngine> engine_ = std::make_unique<ScriptedEngine>();
  ScriptedEngine& engine = *engine_;
  WaveOutSystem saved_;
};

TEST_F(WaveOutTest, ADataSetBeyondTheFreeSpaceQueuesFifteenBlocksAndDropsTheRest) {
  ASSERT_EQ(a->Claim(), S_OK);
  ASSERT_EQ(a->Start(), S_OK);
  EXPECT_EQ(device.volume, 0xFFFFFFFFu);  // FLevel 65535 in both channels
  EXPECT_EQ(free_space(), 15u * 4096);
  std::string audio = ramp(100000);
  EXPECT_EQ(put(audio), S_OK);
  EXPECT_EQ(device.queued.size(), 15u);
  EXPECT_EQ(free_space(), 0u);  // near full
  EXPECT_EQ(put("more"), S_OK);
  EXPECT_EQ(device.queued.size(), 15u);

  device.finish(12);  // 3 left: still near full
  EXPECT_EQ(free_space(), 0u);
  engine.clear_notices();
  device.finish(1);  // 2 left: low water, the clock's tick sends room
  pump();
  EXPECT_EQ(free_space(), 13u * 4096);
  EXPECT_EQ(engine.notices(), (Notices{"FreeSpace 128000"}));
  EXPECT_EQ(device.played, audio.substr(0, 13 * 4096));
  QWORD total = 0;
  a->TotalGet(&total);
  EXPECT_EQ(total, 100004u);  // the bytes written
  EXPECT_EQ(a->FTotal, 13u * 4096);
  // Blocks come back round the ring in order.
  EXPECT_EQ(put(audio.substr(0, 4 * 4096)), S_OK);
  device.finish(6);
  EXPECT_EQ(device.played, audio.substr(0, 15 * 4096) + audio.substr(0, 4 * 4096));
}

TEST_F(WaveOutTest, AShortUtterancePlaysWholeWithItsBookmarksAndCloses) {
  std::string audio = ramp(1600 + 2 * 4096);  // 100 ms beyond two blocks
  std::vector<uint8_t> bytes(audio.begin(), audio.end());
  ASSERT_EQ(engine.speak(pcm_format(8000, 16, 1), bytes, {{0, 1}, {4096, 2}, {4097, 3}, {bytes.size(), 4}}),
            S_OK);
  EXPECT_EQ(a->FState, AS_DRAINING);
  EXPECT_EQ(device.queued.size(), 3u);  // the partly filled block too
  engine.clear_notices();
  device.finish(1);
  pump();
  EXPECT_EQ(engine.notices(), (Notices{"BookMark 1", "BookMark 2"}));
  device.finish(1);
  pump();
  EXPECT_EQ(engine.notices(), (Notices{"BookMark 1", "BookMark 2", "BookMark 3"}));
  EXPECT_TRUE(device.open);
  device.finish(1);
  pump();
  EXPECT_EQ(device.played, audio);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
  EXPECT_EQ(engine.notices(), (Notices{"BookMark 1", "BookMark 2", "BookMark 3", "BookMark 4", "AudioStop 3", "FileEnd 0"}));

  // Shorter than a block: it plays and ends too.
  device.played.clear();
  ASSERT_EQ(engine.speak(pcm_format(8000, 16, 1), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1600), {}), S_OK);
  device.finish(1);
  pump();
  EXPECT_EQ(device.played, audio.substr(0, 1600));
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
  EXPECT_EQ(device.closes, 2);
}

// The last block finishes while released, and the engine claims again
// before the close message is served: the device stays for the new audio.
TEST_F(WaveOutTest, AClaimOvertakesTheCloseOfTheLastBlock) {
  std::string first = ramp(1000), second = ramp(3000);
  ASSERT_EQ(engine.speak(pcm_format(8000, 16, 1), std::vector<uint8_t>(first.begin(), first.end()), {}), S_OK);
  device.finish(1);  // posts the close
  ASSERT_EQ(a->Claim(), S_OK);
  EXPECT_EQ(a->FState, AS_PLAYING);
  pump();
  EXPECT_TRUE(device.open);
  ASSERT_EQ(put(second), S_OK);
  ASSERT_EQ(a->UnClaim(), S_OK);
  device.finish(1);
  pump();
  EXPECT_EQ(device.played, first + second);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(device.opens, 1);
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
}

TEST_F(WaveOutTest, UnClaimRightAfterClaimClosesAtOnceWithoutNotices) {
  ASSERT_EQ(a->Claim(), S_OK);
  EXPECT_TRUE(device.open);
  ASSERT_EQ(a->UnClaim(), S_OK);
  EXPECT_EQ(a->FState, AS_UNCLAIMED);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(engine.notices(), Notices{});
}

TEST_F(WaveOutTest, StopAndStartKeepTakingAudioAndARunDryDeviceStaysOpen) {
  ASSERT_EQ(a->Claim(), S_OK);
  ASSERT_EQ(a->Start(), S_OK);
  std::string audio = ramp(3 * 4096);
  ASSERT_EQ(put(audio.substr(0, 4096)), S_OK);
  device.finish(1);  // the engine is slower than the device
  pump();
  EXPECT_TRUE(device.open);
  ASSERT_EQ(a->Stop(), S_OK);
  EXPECT_EQ(device.pauses, 1);
  EXPECT_EQ(free_space(), 0u);
  ASSERT_EQ(a->Start(), S_OK);
  EXPECT_GE(device.restarts, 1);
  ASSERT_EQ(put(audio.substr(4096)), S_OK);
  ASSERT_EQ(a->UnClaim(), S_OK);
  device.finish(2);
  pump();
  EXPECT_EQ(device.played, audio);
  EXPECT_FALSE(device.open);
}

TEST_F(WaveOutTest, FlushAndDestructionCloseTheDevice) {
  ASSERT_EQ(a->Claim(), S_OK);
  ASSERT_EQ(a->Start(), S_OK);
  ASSERT_EQ(put(ramp(3 * 4096)), S_OK);
  a->BookMark(8);
  engine.clear_notices();
  ASSERT_EQ(a->AudioFlush(), S_OK);
  EXPECT_EQ(engine.notices(), (Notices{"BookMark 8"}));  // reported, not lost
  pump();
  EXPECT_FALSE(device.open);
  EXPECT_TRUE(device.queued.empty());
  ASSERT_EQ(a->UnClaim(), S_OK);

  TAudioDxTrevane* b = TAudioDxTrevane::New();  // no engine holds it
  b->SetDestination(AD_MCI);
  WAVEFORMATEX f = pcm_format(8000, 16, 1);
  ASSERT_EQ(b->WaveFormatSet(SDATA{&f, sizeof f}), S_OK);
  ASSERT_EQ(b->Claim(), S_OK);
  ASSERT_EQ(b->Start(), S_OK);
  std::string audio = ramp(2 * 4096);
  ASSERT_EQ(b->DataSet(audio.data(), DWORD(audio.size())), S_OK);
  EXPECT_TRUE(device.open);
  b->Release();  // closes synchronously
  EXPECT_FALSE(device.open);
  EXPECT_EQ(device.closes, 2);
}

TEST_F(WaveOutTest, AFormatOrDeviceTheMapperRefusesFails) {
  device.accepts = false;
  WAVEFORMATEX f = pcm_format(8000, 16, 1);
  EXPECT_EQ(a->WaveFormatSet(SDATA{&f, sizeof f}), AUDERR_INVALIDPARAM);
  EXPECT_EQ(a->Claim(), E_FAIL);
  device.accepts = true;
  EXPECT_EQ(a->Claim(), S_OK);
  EXPECT_EQ(a->LevelSet(0x1234), S_OK);
  EXPECT_EQ(device.volume, 0x12341234u);
}

}  // namespace

namespace {

// Serves the thread's queue until done() holds or 5 s have passed.
template <typename F>
bool serve_until(F done) {
  for (int i = 0; i < 5000 && !done(); i++) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The wave-out device itself, on the manual sink.
TEST(WaveOutDevice, AShortUtterancePlaysWholeAndCloses) {
  setenv("SORELDA_AUDIO", "manual", 1);
  TAudioDxTrevane* a = TAudioDxTrevane::New();
  {
    ScriptedEngine engine;
    a->SetDestination(AD_MCI);
    ASSERT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
    std::vector<uint8_t> audio(1600, 0x22);  // 100 ms: less than a block
    ASSERT_EQ(engine.speak(pcm_format(8000, 16, 1), audio, {{800, 1}, {1600, 2}}), S_OK);
    EXPECT_EQ(a->FState, AS_DRAINING);
    HWAVEOUT device = WaveOutDeviceOf(a->Output(AD_MCI));
    ASSERT_NE(device, nullptr);
    engine.clear_notices();
    ASSERT_EQ(waveOutAdvance(device, 800), MMSYSERR_NOERROR);
    EXPECT_TRUE(serve_until([&] { return a->FState == AS_UNCLAIMED; }));
    EXPECT_EQ(WaveOutDeviceOf(a->Output(AD_MCI)), nullptr);
    EXPECT_EQ(a->FTotal, 1600u);
    EXPECT_EQ(engine.notices(), (Notices{"BookMark 1", "BookMark 2", "AudioStop 3", "FileEnd 0"}));

    // Beyond the free space: fifteen blocks are queued, the rest dropped.
    ASSERT_EQ(a->Claim(), S_OK);
    ASSERT_EQ(a->Start(), S_OK);
    std::vector<uint8_t> lots(100000, 0x33);
    EXPECT_EQ(a->DataSet(lots.data(), DWORD(lots.size())), S_OK);
    DWORD room = 1;
    BOOL eof;
    ASSERT_EQ(a->FreeSpace(&room, &eof), S_OK);
    EXPECT_EQ(room, 0u);
    // Four blocks play, in steps the sink holds.
    EXPECT_TRUE(serve_until([&] {
      if (a->FTotal >= 4u * 4096) return true;
      waveOutAdvance(WaveOutDeviceOf(a->Output(AD_MCI)), 80);
      return false;
    }));
    EXPECT_LT(a->FTotal, 5u * 4096);
    ASSERT_EQ(a->AudioFlush(), S_OK);  // the device closes
    EXPECT_TRUE(serve_until([&] { return WaveOutDeviceOf(a->Output(AD_MCI)) == nullptr; }));
    ASSERT_EQ(a->UnClaim(), S_OK);
    EXPECT_EQ(a->FState, AS_UNCLAIMED);

    ASSERT_EQ(a->Claim(), S_OK);
    ASSERT_EQ(a->Start(), S_OK);
    EXPECT_EQ(a->DataSet(lots.data(), 20000), S_OK);
    a->Release();  // the engine's references go with it; the device closes at once
  }
}

}  // namespace
