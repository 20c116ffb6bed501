// The byte queue, the bookmark queue and the byte clock of the audio
// destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lectorin/big_buffer.h"
#include "lectorin/book_fifo.h"
#include "lectorin/rtc.h"

using namespace lectorin;
using namespace plat;

namespace {

TEST(BigBuffer, ReadsWhatIsHeldAndGrowsByWhatIsNeeded) {
  TBigBuffer b(4);
  uint8_t out[16];
  uint32_t n = 5;
  EXPECT_FALSE(b.Read(out, &n));  // nothing held
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(b.Append("x", 0));
  ASSERT_TRUE(b.Append("abc", 3));
  ASSERT_TRUE(b.Append("defgh", 5));  // grows to 3 + 5
  EXPECT_EQ(b.Capacity, 8u);
  EXPECT_EQ(b.FreeSpace(), 0u);

  struct Case {
    uint32_t ask;
    bool full;
    const char* got;
  } cases[] = {{2, true, "ab"}, {4, true, "cdef"}, {10, false, "gh"}, {1, false, ""}};
  for (const Case& c : cases) {
    n = c.ask;
    EXPECT_EQ(b.Read(out, &n), c.full) << c.ask;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.got) << c.ask;
  }
  EXPECT_EQ(b.TotalRead, 8u);
  EXPECT_EQ(b.Capacity, 8u);  // never shrinks
  b.Append("z", 1);
  b.Clear();
  EXPECT_EQ(b.Held, 0u);
  EXPECT_EQ(b.TotalRead, 0u);
}

struct MarkSink : IAudioDestNotifySink {
  std::vector<DWORD> marks;
  int refs = 1;
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT AudioStop(WORD) override { return S_OK; }
  HRESULT AudioStart() override { return S_OK; }
  HRESULT FreeSpace(DWORD, BOOL) override { return S_OK; }
  HRESULT BookMark(DWORD mark, BOOL flushed) override {
    EXPECT_FALSE(flushed);
    marks.push_back(mark);
    return S_OK;
  }
};

TEST(BookFifo, ReleasesUpToAndIncludingAPosition) {
  MarkSink sink;
  {
    TBookFifo fifo(&sink);
    EXPECT_EQ(sink.refs, 2);
    fifo.Add(1, 100);
    fifo.Add(2, 200);
    fifo.Add(3, 0x100000000ull);  // past 32 bits
    fifo.Add(4, 0x100000001ull);
    EXPECT_EQ(fifo.ReleaseUpTo(99), 0);
    EXPECT_EQ(fifo.ReleaseUpTo(200), 2);  // an equal position releases
    EXPECT_EQ(fifo.ReleaseUpTo(0x100000000ull), 1);
    EXPECT_EQ(fifo.Count(), 1u);
    fifo.Add(5, 10);  // behind a later entry: waits for it
    EXPECT_EQ(fifo.ReleaseUpTo(50), 0);
  }  // destruction flushes the rest in order
  EXPECT_EQ(sink.marks, (std::vector<DWORD>{1, 2, 3, 4, 5}));
  EXPECT_EQ(sink.refs, 1);
}

int64_t test_now = 0;

void count_tick(void* user, TRTC*) { ++*static_cast<int*>(user); }

TEST(RTC, PacesOnlyWithAFactor) {
  RtcClock saved = rtc_clock;
  rtc_clock.now_ns = [] { return test_now; };
  test_now = 5'000'000'000;
  {
    TRTC none(16000, 0);
    none.AddBytes(160000);  // ten seconds ahead, but no pacing
    EXPECT_FALSE(none.Busy());
    EXPECT_EQ(none.Count, 160000u);
    EXPECT_EQ(none.DueTime, 0);
  }
  TRTC rtc(16000, 255);
  int ticks = 0;
  rtc.SetOnTick(count_tick, &ticks);
  struct Step {
    uint64_t add;
    int64_t at_ms;  // time since the first count
    bool busy;
    uint32_t wait_ms;  // the timer's interval when it was set
  };
  const Step steps[] = {
      {1600, 0, true, 100},  // 100 ms of audio at once
      {0, 50, true, 100},    // the timer set by the first Busy still runs
      {0, 100, false, 100},  // due
      {0, 100, false, 100},
  };
  for (const Step& s : steps) {
    rtc.AddBytes(s.add);
    test_now = 5'000'000'000 + s.at_ms * 1'000'000;
    EXPECT_EQ(rtc.Busy(), s.busy) << s.at_ms;
    EXPECT_EQ(rtc.Timer.Interval(), s.wait_ms) << s.at_ms;
  }
  // About half speed: all 200 ms counted so far are due after 200 x 255 / 127 ms.
  rtc.Timer.SetEnabled(false);
  rtc.Factor = 127;
  rtc.AddBytes(1600);
  EXPECT_NEAR(static_cast<double>(rtc.DueTime - rtc.StartTime), 401574803.0, 1.0);
  EXPECT_TRUE(rtc.Busy());
  EXPECT_EQ(rtc.Timer.Interval(), 302u);
  // A wait below 1 ms counts as due.
  rtc.Timer.SetEnabled(false);
  test_now = rtc.DueTime - 400'000;
  EXPECT_FALSE(rtc.Busy());

  // The tick (posted by Kick) disables the timer and fires OnTick.
  rtc.Timer.SetEnabled(true);
  rtc.Kick();
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  DispatchMessage(&msg);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(rtc.Timer.Enabled());
  rtc.Reset();
  EXPECT_EQ(rtc.Count, 0u);
  EXPECT_EQ(rtc.StartTime, 0);
  EXPECT_FALSE(rtc.Busy());
  rtc_clock = saved;
}

}  // namespace
