// The synthesiser's tables and period routines in process: period plans,
// the window table, the making of one period, the mu-law and A-law tables.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "psola/tds_psola.h"
#include "psola/tds_signal.h"
#include "go_script.h"
#include "kernel/item_stream.h"
#include "task_chain.h"

SycModule* syc_module_table[] = {&tds_module, &syc_null_module};
int syc_module_count = 2;

namespace {

struct PlanCase {
  int T;
  float pf, tf;
  int Tn;
  float carry;
  int count, period;
  float carry_after;
};

TEST(TdsPlan, Cases) {
  const PlanCase cases[] = {
      {80, 1.0f, 1.0f, 80, 0, 1, 80, 0},      // one period, nothing carried
      {80, 1.0f, 2.0f, 80, 0, 2, 80, 0},      // twice as long: two periods
      {80, 1.0f, 0.5f, 80, 0, 0, 0, 40},      // half: dropped, 40 carried
      {80, 1.0f, 0.5f, 80, 40, 1, 80, 0},     // the next one spends the carry
      {80, 0.09f, 1.0f, 80, 5, 1, 800, 5},    // pitch too low: 800, carry kept
      {100, 1.0f, 4.0f, 100, 0, 4, 100, 0},   // four times as long: four periods, nothing left
      {1, 1.0f, 100.0f, 0, 0, 5, 20, 0},      // P = 1, Pn = 0: both 20, and the loop ends
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.T * 1000 + int(c.tf * 10));
    TdsPlan plan{};
    float carry = c.carry;
    plan_period(&plan, c.T, c.pf, c.tf, c.Tn, 1.0f, &carry);
    EXPECT_EQ(plan.count, c.count);
    EXPECT_EQ(plan.period, c.period);
    EXPECT_FLOAT_EQ(carry, c.carry_after);
  }
  // Repetitions move by the step and stay within 20..800.
  TdsPlan plan{0, 3, 100, 0, 350.0f, 0};
  EXPECT_EQ(plan_period_at(plan, 1), 450);
  EXPECT_EQ(plan_period_at(plan, 2), 800);
  plan.step = -50.0f;
  EXPECT_EQ(plan_period_at(plan, 2), 20);
}

class TdsWindows : public ::testing::Test {
 protected:
  std::vector<uint8_t> table;
  void SetUp() override {
    table.assign(size_t(tds_window_table_size(20, 400)), 0);
    ASSERT_EQ(tds_fill_windows(table.data(), 20, 400), 17);
    tds_take_windows(table.data());
  }
  void TearDown() override { tds_take_windows(nullptr); }
  int32_t word(int k) const {
    int32_t v;
    std::memcpy(&v, table.data() + 4 * k, 4);
    return v;
  }
  float value_at(int32_t offset) const {
    float v;
    std::memcpy(&v, table.data() + offset, 4);
    return v;
  }
  int32_t offset_of(int L) const { return word(2 + L - 20); }
};

TEST_F(TdsWindows, SeventeenWindowsSharedBetweenTheirLengths) {
  EXPECT_EQ(table.size(), 11328u);
  EXPECT_EQ(word(0), 11328);
  EXPECT_EQ(word(1), 2);
  // Computed windows one after the other: 20 at the start of the values, 24 after it.
  const int32_t values = 4 * (2 + 381);
  EXPECT_EQ(offset_of(20), values);
  EXPECT_EQ(offset_of(24), values + 4 * 20);
  // 21 shares 24's values from its second (g = 3, j = 1: start 1); 399
  // shares 400's from its first (g = 7, j = 7: start 0).
  EXPECT_EQ(offset_of(21), offset_of(24) + 4);
  EXPECT_EQ(offset_of(399), offset_of(400));
  // 24 = two flat values, then 20 falling ones from 1, then zeros.
  EXPECT_FLOAT_EQ(value_at(offset_of(24)), 1.0f);
  EXPECT_FLOAT_EQ(value_at(offset_of(24) + 4), 1.0f);
  EXPECT_FLOAT_EQ(value_at(offset_of(24) + 8), 1.0f);
  EXPECT_LT(value_at(offset_of(24) + 12), 1.0f);
  EXPECT_FLOAT_EQ(value_at(offset_of(24) + 4 * 23), 0.0f);
  EXPECT_FLOAT_EQ(tds_window(21, 1), 1.0f);
  // Outside the table the windows are computed and fall to 0.
  EXPECT_FLOAT_EQ(tds_window(500, 0), 1.0f);
  EXPECT_NEAR(tds_window(500, 499), 0.0f, 1e-6);
  EXPECT_NEAR(tds_window(10, 9), 0.0f, 1e-6);
}

TEST_F(TdsWindows, MakePeriod) {
  std::vector<int16_t> src(200, 1000);
  const TdsView v{src.data(), nullptr, 0, 200};
  std::vector<int16_t> out(100, -1);
  // A left piece of 30 and a right piece of 40 in 100: 30..59 stay 0.
  ASSERT_EQ(tds_make_samples(out.data(), v, 0, 30, v, 150, 40, 100), 0);
  for (int k = 30; k < 60; ++k) EXPECT_EQ(out[size_t(k)], 0) << k;
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[99], 1000);
  // Two full-scale pieces over each other where both windows are flat:
  // saturated at 32767, never wrapped to the other sign (runs of 50
  // samples of each sign, so that the pieces' mean is about 0).
  std::vector<int16_t> loud(400);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 50) % 2 == 0 ? 32767 : -32768;
  const TdsView l{loud.data(), nullptr, 0, 400};
  ASSERT_EQ(tds_make_samples(out.data(), l, 0, 100, l, 300, 100, 100), 0);
  int top = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_GE(out[k] * loud[k], 0) << k;
    top += out[k] == 32767;
  }
  EXPECT_GT(top, 0);
  // Reads outside the source give 0; negative lengths write nothing.
  const TdsView shortv{src.data(), nullptr, 0, 10};
  ASSERT_EQ(tds_make_samples(out.data(), shortv, 5, 20, shortv, 0, 20, 40), 0);
  EXPECT_EQ(out[0], 1000);
  EXPECT_GT(out[4], 0);
  for (int k = 5; k < 40; ++k) EXPECT_EQ(out[size_t(k)], 0) << k;
  EXPECT_EQ(tds_make_samples(out.data(), v, 0, -1, v, 0, 10, 40), -1);
}

// Sample k of a period as one sum per sample: 0, plus the left piece's
// sample less `offset` times its falling window, plus the right piece's
// times its rising window, saturated. Samples outside a view add nothing.
int16_t summed_sample(const TdsView& L, int64_t ls, int f, const TdsView& R, int64_t re, int e, int P, int k,
                      float offset) {
  const auto held = [](const TdsView& v, int64_t i) { return i >= v.base && i < v.base + v.count; };
  float v = 0.0f;
  if (k < f && held(L, ls + k)) v += (float(tds_sample(L, ls + k)) - offset) * tds_window(f, k);
  if (k >= P - e && held(R, re - P + k)) v += (float(tds_sample(R, re - P + k)) - offset) * tds_window(e, P - 1 - k);
  return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

// The window-weighted mean of the samples of a period's two pieces, where
// the pieces span the whole period but for those of one source period as
// long as the period (one view, ls + P = re), else 0.
double pieces_mean(const TdsView& L, int64_t ls, int f, const TdsView& R, int64_t re, int e, int P) {
  if (f < P || e < P || (&L == &R && ls + P == re)) return 0.0;
  const auto held = [](const TdsView& v, int64_t i) { return i >= v.base && i < v.base + v.count; };
  double xw = 0.0, w = 0.0;
  for (int k = 0; k < P; ++k) {
    if (held(L, ls + k)) {
      xw += tds_sample(L, ls + k) * double(tds_window(f, k));
      w += tds_window(f, k);
    }
    if (held(R, re - P + k)) {
      xw += tds_sample(R, re - P + k) * double(tds_window(e, P - 1 - k));
      w += tds_window(e, P - 1 - k);
    }
  }
  return w > 0.0 ? xw / w : 0.0;
}

// A period made in blocks equals the sample-by-sample sum: periods of every
// remainder of a block, windows from the table and computed ones (from 400
// on, or with no table, or a table whose first value of a length is not 1),
// pieces cut by the ends of their view, overlapping, apart or absent, from
// 16-bit samples and from bytes at an odd address, saturated where two loud
// pieces add up. Pieces that span the period are taken less their weighted
// mean (summed here in double: within 1 of the period's float sums), but
// for the two pieces of one source period as long as the period.
TEST_F(TdsWindows, MakePeriodIsTheSumOfItsPieces) {
  std::vector<int16_t> src(6000);
  uint32_t seed = 11;
  for (size_t i = 0; i < src.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Every fourth run of 64 samples at full scale, so that pieces saturate.
    src[i] = (i / 64) % 4 == 0 ? int16_t(seed & 1 ? 32767 : -32768) : int16_t(int32_t(seed >> 16) - 32768);
  }
  std::vector<uint8_t> raw(2 * src.size() + 1);
  std::memcpy(raw.data() + 1, src.data(), 2 * src.size());
  const TdsView whole{src.data(), nullptr, 0, int32_t(src.size())};
  const TdsView odd{nullptr, raw.data() + 1, 0, int32_t(src.size())};
  const TdsView part{src.data() + 2000, nullptr, 2000, 300};  // samples 2000..2299 only
  struct Case {
    int P, f, e;
    int64_t ls, re;
  };
  const Case cases[] = {
      {20, 20, 20, 100, 900},      {23, 30, 25, 64, 3000},      {37, 37, 37, 128, 1500},
      {100, 100, 100, 1000, 3000}, {100, 30, 40, 256, 700},     {157, 121, 148, 1900, 2450},
      {256, 256, 256, 2100, 2200}, {399, 399, 399, 1200, 2600}, {400, 400, 400, 500, 4000},
      {401, 450, 500, 900, 4100},  {640, 420, 380, 1000, 5000}, {800, 800, 800, 2000, 5999},
      {120, 150, 150, 2250, 2010}, {90, 60, 70, 5990, 10},      {60, 0, 0, 100, 200},
      {120, 120, 120, 1000, 1120},  // the two pieces of one source period: given back
  };
  std::vector<uint8_t> odd_table = table;
  const float half = 0.5f;
  std::memcpy(odd_table.data() + offset_of(150), &half, 4);  // length 150's first value
  for (int tables = 0; tables < 3; ++tables) {
    tds_take_windows(tables == 0 ? table.data() : tables == 1 ? odd_table.data() : nullptr);
    for (const TdsView* v : {&whole, &odd, &part}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << tables << " view " << (v - &whole) << " P " << c.P
                                        << " f " << c.f << " e " << c.e);
        std::vector<int16_t> out(size_t(c.P), 7);
        ASSERT_EQ(tds_make_samples(out.data(), *v, c.ls, c.f, *v, c.re, c.e, c.P), 0);
        const double mean = pieces_mean(*v, c.ls, c.f, *v, c.re, c.e, c.P);
        for (int k = 0; k < c.P; ++k) {
          const int16_t want = summed_sample(*v, c.ls, c.f, *v, c.re, c.e, c.P, k, float(mean));
          if (mean == 0.0)
            ASSERT_EQ(out[size_t(k)], want) << "sample " << k;
          else
            ASSERT_NEAR(out[size_t(k)], want, 1) << "sample " << k;
        }
      }
    }
  }
}

TEST(TdsCodings, MuLawAndALaw) {
  EXPECT_EQ(mulaw_sample(255), 0);
  EXPECT_EQ(mulaw_sample(128), 32256);
  EXPECT_EQ(mulaw_sample(0), -32256);
  EXPECT_EQ(mulaw_sample(143), 16833);
  EXPECT_EQ(alaw_sample(0), -5504);
  EXPECT_EQ(alaw_sample(128), 5504);
  EXPECT_EQ(alaw_sample(0x55), -8);
  EXPECT_EQ(alaw_sample(0xD5), 8);
  const uint8_t bytes[3] = {255, 128, 0};
  int16_t out[3];
  mulaw_expand(bytes, out, 3);
  EXPECT_EQ(out[1], 32256);
  alaw_expand(bytes, out, 3);
  EXPECT_EQ(out[2], -5504);
}

// The shell in pass-through: items pass unchanged, a word mark (SYC_SGM of
// kind 20 or more) is followed by a commit, a foot mark (16) is not.
TEST(TdsShell, MarksCommitFromWordsUp) {
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  const char* argv[] = {"tds", "/H"};
  ASSERT_EQ(tds_init(nullptr, 2, argv), 1);
  testsup::TaskChain chain;
  SycStreamReset();
  ASSERT_EQ(tds_open(&chain.task, nullptr, 0, nullptr), 1);
  for (int kind : {SGM_FOT, SGM_MOT}) {
    SCOPED_TRACE(kind);
    chain.send(SYC_SGM, item_subcode_value(kind, 3));
    testsup::go_script({});
    chain.task.go_calls = 0;
    tds_run(&chain.task);
    EXPECT_EQ(chain.task.commits, kind == SGM_MOT ? 1 : 0);
    EXPECT_EQ(chain.received().size(), 1u);
  }
  tds_close(&chain.task);
  tds_term();
  SycStaticDataFreeExec();
}

}  // namespace
