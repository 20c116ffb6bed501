// The sample FIFO: bytes of signal and silence items, refusal and growth,
// pops that copy, point or drop, order across the wrap, and a long random
// run against a plain double-ended queue.
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <random>
#include <vector>
#include "server/sample_fifo.h"

namespace {

// The fields are block size in bytes, bits per sample and bytes per second: 8000 Hz gives 2, 16,
// 16000.
SampleFormat pcm16(int rate) { return SampleFormat{2, 16, 2 * rate}; }
SampleFormat pcm8(int rate) { return SampleFormat{1, 8, rate}; }

SycItem silence(uint32_t ms) { return item_inline(SYC_SIL, ms); }
// A signal item over caller-kept bytes (the writer's buffer).
SycItem sig_item(const std::vector<uint8_t>& bytes) {
  // The item only points at the vector's bytes, so the vector must outlive its use. The 16-bit
  // length limits it to 32767 bytes.
  return SycItem{SYC_SIG, static_cast<int16_t>(bytes.size()), reinterpret_cast<uintptr_t>(bytes.data())};
}
// Consecutive values, wrapping after 255, make lost or swapped bytes show up in a comparison.
std::vector<uint8_t> ramp(size_t n, uint8_t from) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
  return v;
}
std::vector<uint8_t> pop_all(SampleFifo& f) {
  std::vector<uint8_t> out(f.Count());
  EXPECT_EQ(f.Pop(out.data(), out.size(), nullptr, 0), out.size());
  return out;
}

TEST(SampleFifo, ItemBytes) {
  SampleFormat f8000 = pcm16(8000), f16000 = pcm16(16000), f22050 = pcm16(11025), b8 = pcm8(8000);
  std::vector<uint8_t> six_hundred(600);
  // Silence is bytes per second * ms / 1000: 16000 * 250 / 1000 = 4000. It never falls below 4
  // bytes, as for 0 ms. Without a format it counts as 16000 bytes per second. A signal counts by
  // the magnitude of its length, halved for 8-bit output: 600 gives 300, while a length of 1 is
  // raised to 4.
  struct Case {
    const SampleFormat* format;
    SycItem item;
    uint64_t bytes;
  } cases[] = {
      {&f8000, silence(250), 4000},
      {&f16000, silence(1), 32},
      {&f16000, silence(0), 4},
      {&f22050, silence(30), 662},  // 661 rounded by the 2-byte block
      {&b8, silence(10), 80},
      {nullptr, silence(10), 160},
      {&f8000, sig_item(six_hundred), 600},
      {&f8000, SycItem{SYC_SIG, -600, 0}, 600},
      {&b8, sig_item(six_hundred), 300},
      {&b8, SycItem{SYC_SIG, 1, 0}, 4},
  };
  for (const Case& c : cases) {
    SampleFifo fifo(nullptr, 16, c.format);
    EXPECT_EQ(fifo.ItemBytes(c.item), c.bytes) << "value " << item_value(c.item) << " length " << c.item.length;
  }
}

TEST(SampleFifo, RefusesSmallItemsAndGrowsForLargeOnes) {
  SampleFormat format = pcm16(8000);
  std::vector<uint8_t> held = ramp(900, 0), small = ramp(200, 1), large = ramp(600, 7);
  SycItem first = sig_item(held);
  // The item given to the constructor is already held when it returns.
  SampleFifo fifo(&first, 1000, &format);
  ASSERT_EQ(fifo.Count(), 900u);
  EXPECT_FALSE(fifo.BelowHalf());

  // Only 100 bytes are free, and 200 is no more than half the capacity, so the item is refused
  // whole and nothing changes.
  EXPECT_EQ(fifo.Push(sig_item(small), false), 0u);
  EXPECT_EQ(fifo.Count(), 900u);
  EXPECT_EQ(fifo.Capacity(), 1000u);

  // 600 is more than half of 1000, so the ring grows although growth was not requested, to exactly
  // 900 + 600 = 1500.
  EXPECT_EQ(fifo.Push(sig_item(large), false), 600u);
  EXPECT_EQ(fifo.Capacity(), 1500u);
  EXPECT_EQ(fifo.Total(), 1500u);

  // Growing on request at least doubles the capacity.
  EXPECT_EQ(fifo.Push(sig_item(small), true), 200u);
  // The larger of 1500 + 200 and 2 * 1500.
  EXPECT_EQ(fifo.Capacity(), 3000u);

  std::vector<uint8_t> want = held;
  want.insert(want.end(), large.begin(), large.end());
  want.insert(want.end(), small.begin(), small.end());
  EXPECT_EQ(pop_all(fifo), want);
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_TRUE(fifo.BelowHalf());
}

TEST(SampleFifo, PopTakesWhatIsHeldOrNothingBelowTheMinimum) {
  std::vector<uint8_t> bytes = ramp(100, 3);
  SycItem item = sig_item(bytes);
  SampleFifo fifo(&item, 1000, nullptr);
  std::vector<uint8_t> out(300);
  // 100 bytes are held but at least 200 are demanded, so none are taken. With a minimum of 0 the
  // next pop gives what there is.
  EXPECT_EQ(fifo.Pop(out.data(), 300, nullptr, 200), 0u);
  EXPECT_EQ(fifo.Count(), 100u);
  EXPECT_EQ(fifo.Pop(out.data(), 300, nullptr, 0), 100u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  EXPECT_EQ(fifo.Pop(out.data(), 300, nullptr, 0), 0u);
}

TEST(SampleFifo, PopsKeepOrderAcrossTheWrap) {
  SampleFifo fifo(nullptr, 1000, nullptr);
  std::vector<uint8_t> a = ramp(800, 0), b = ramp(600, 100);
  ASSERT_EQ(fifo.Push(sig_item(a), false), 800u);
  const uint8_t* p = nullptr;
  ASSERT_EQ(fifo.Pop(nullptr, 600, &p, 0), 600u);  // not wrapped: points into the ring
  // Compared before the next push, which may overwrite the place p points to.
  EXPECT_EQ(std::memcmp(p, a.data(), 600), 0);
  ASSERT_EQ(fifo.Push(sig_item(b), false), 600u);    // written across the end
  // 200 bytes were held, so 600 more fit without growth: 200 go up to the end of the ring and 400
  // to its start.
  EXPECT_EQ(fifo.Capacity(), 1000u);

  std::vector<uint8_t> want(a.begin() + 600, a.end());
  want.insert(want.end(), b.begin(), b.end());
  p = nullptr;
  // The read position is 600, so these bytes lie in two pieces, 400 at the end and 300 at the
  // start, and must be joined before one pointer can show them.
  ASSERT_EQ(fifo.Pop(nullptr, 700, &p, 0), 700u);  // wrapped: the pop buffer
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 700), std::vector<uint8_t>(want.begin(), want.begin() + 700));
  EXPECT_EQ(pop_all(fifo), std::vector<uint8_t>(want.begin() + 700, want.end()));
}

// A peek shows bytes (across the wrap too) and leaves them held until they
// are consumed: a send that fails takes nothing.
TEST(SampleFifo, PeekLeavesTheBytesUntilConsumed) {
  SampleFifo fifo(nullptr, 1000, nullptr);
  std::vector<uint8_t> a = ramp(800, 0), b = ramp(600, 100);
  ASSERT_EQ(fifo.Push(sig_item(a), false), 800u);
  fifo.Consume(600);
  ASSERT_EQ(fifo.Push(sig_item(b), false), 600u);
  std::vector<uint8_t> want(a.begin() + 600, a.end());
  want.insert(want.end(), b.begin(), b.end());
  const uint8_t* p = nullptr;
  EXPECT_EQ(fifo.Peek(700, &p, 801), 0u);  // fewer than the minimum held
  // The second round proves that the first peek moved nothing.
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_EQ(fifo.Peek(700, &p, 0), 700u);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 700), std::vector<uint8_t>(want.begin(), want.begin() + 700));
    EXPECT_EQ(fifo.Count(), 800u);
  }
  fifo.Consume(700);
  fifo.Consume(5000);  // at most what is held
  EXPECT_TRUE(fifo.IsEmpty());
}

TEST(SampleFifo, GrowingAWrappedRingKeepsOrder) {
  SampleFifo fifo(nullptr, 100, nullptr);
  std::vector<uint8_t> a = ramp(80, 0), b = ramp(60, 80), c = ramp(70, 140);
  fifo.Push(sig_item(a), false);
  // With neither a buffer nor a pointer the bytes are simply discarded, which moves the read
  // position to 60.
  fifo.Pop(nullptr, 60, nullptr, 0);  // dropped
  fifo.Push(sig_item(b), false);        // wraps; 80 held
  // 80 are held and 20 free; 70 exceeds half of 100, so the capacity becomes 80 + 70 = 150. The
  // held bytes are in two pieces at that moment and must be put in order while moving.
  ASSERT_EQ(fifo.Push(sig_item(c), false), 70u);
  EXPECT_EQ(fifo.Capacity(), 150u);
  std::vector<uint8_t> want(a.begin() + 60, a.end());
  want.insert(want.end(), b.begin(), b.end());
  want.insert(want.end(), c.begin(), c.end());
  EXPECT_EQ(pop_all(fifo), want);
}

TEST(SampleFifo, WritesTheOutputFormat) {
  // For 8-bit output the high byte is shifted by 0x80: 0 becomes 0x80, 0x7FFF 0xFF, -32768 0x00,
  // 0x0100 0x81 and -1 0x7F. Silence is therefore 0x80 there, but 0 in 16-bit output.
  int16_t samples[] = {0, 0x7FFF, -32768, 0x0100, -1};
  std::vector<uint8_t> bytes(sizeof samples);
  std::memcpy(bytes.data(), samples, sizeof samples);

  SampleFormat b8 = pcm8(8000);
  SampleFifo eight(nullptr, 64, &b8);
  EXPECT_EQ(eight.Push(sig_item(bytes), false), 5u);
  EXPECT_EQ(eight.Push(silence(0), false), 4u);
  EXPECT_EQ(eight.Push(SycItem{SYC_SIG, 10, 0}, false), 5u);  // payload never read in: silence
  EXPECT_EQ(pop_all(eight), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x81, 0x7F, 0x80, 0x80, 0x80, 0x80,
                                                   0x80, 0x80, 0x80, 0x80, 0x80}));

  SampleFormat b16 = pcm16(8000);
  SampleFifo sixteen(nullptr, 64, &b16);
  EXPECT_EQ(sixteen.Push(sig_item(bytes), false), 10u);
  EXPECT_EQ(sixteen.Push(silence(0), false), 4u);
  std::vector<uint8_t> want = bytes;
  want.insert(want.end(), 4, 0);
  EXPECT_EQ(pop_all(sixteen), want);
}

TEST(SampleFifo, ReleaseLeavesAnEmptyFifoThatGrowsAgain) {
  std::vector<uint8_t> bytes = ramp(10, 9);
  SycItem item = sig_item(bytes);
  SampleFifo fifo(&item, 20, nullptr);
  fifo.Release();
  EXPECT_EQ(fifo.Capacity(), 0u);
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_TRUE(fifo.BelowHalf());
  EXPECT_EQ(fifo.Pop(nullptr, 10, nullptr, 0), 0u);
  // With capacity 0 any item is larger than half, so the push grows the ring without being asked
  // to.
  EXPECT_EQ(fifo.Push(item, false), 10u);
  EXPECT_EQ(pop_all(fifo), bytes);
}

// 10^5 random pushes and pops, each way of popping, against a deque and the
// growth rule.
TEST(SampleFifo, MatchesADequeOverARandomRun) {
  // The fixed seed repeats the same run, so the operation number in a failure can be found again.
  std::mt19937 rng(12345);
  // Gives 0 to n - 1; n must not be 0.
  auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  SampleFifo fifo(nullptr, 512, nullptr);
  std::deque<uint8_t> model;
  size_t capacity = 512;
  std::vector<uint8_t> payload, out;
  uint8_t next = 0;
  for (int op = 0; op < 100000; ++op) {
    if (below(2) == 0) {
      payload.resize(1 + below(400));
      for (uint8_t& b : payload) b = next++;
      bool grow = below(4) == 0;
      size_t need = payload.size(), expect = need;
      if (capacity - model.size() < need) {
        // The growth rule, kept independently of the FIFO: a small item is refused unless growth
        // is asked for; otherwise the ring grows to the exact need or, on request, to at least
        // double.
        if (need <= capacity / 2 && !grow)
          expect = 0;
        else
          capacity = grow ? std::max(model.size() + need, 2 * capacity) : model.size() + need;
      }
      ASSERT_EQ(fifo.Push(sig_item(payload), grow), expect) << "op " << op;
      if (expect != 0) model.insert(model.end(), payload.begin(), payload.end());
    } else {
      // Three pops in four set no minimum. Otherwise it may exceed n or what is held, and only the
      // held count decides whether the pop is refused.
      size_t n = below(500), minimum = below(4) == 0 ? below(300) : 0;
      size_t expect = model.size() < minimum ? 0 : std::min(n, model.size());
      // 0 copies into a buffer, 1 asks for a pointer, 2 drops; dropped bytes cannot be compared,
      // only counted.
      int way = static_cast<int>(below(3));
      out.assign(n, 0);
      const uint8_t* p = nullptr;
      size_t got = fifo.Pop(way == 0 ? out.data() : nullptr, n, way == 1 ? &p : nullptr, minimum);
      ASSERT_EQ(got, expect) << "op " << op;
      const uint8_t* taken = way == 0 ? out.data() : p;
      for (size_t i = 0; way != 2 && i < got; ++i)
        ASSERT_EQ(taken[i], model[i]) << "op " << op << " byte " << i;
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(got));
    }
    ASSERT_EQ(fifo.Count(), model.size());
    // Checked after every operation, so a wrong count or growth shows at the step that caused it.
    ASSERT_EQ(fifo.Capacity(), capacity);
  }
}

}  // namespace
