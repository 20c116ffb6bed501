// The byte queue and the bookmark queue of the audio destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lectorin/big_buffer.h"
#include "lectorin/book_fifo.h"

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

}  // namespace
