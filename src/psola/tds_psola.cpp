#include "psola/tds_psola.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"
#include "psola/tds_signal.h"

namespace {
constexpr float kRatio = 1.23f;
constexpr float kPi = 3.1415927f;
constexpr int kHeaderWords = 2;

int32_t word_at(const uint8_t* table, int k) {
  int32_t v;
  std::memcpy(&v, table + 4 * k, 4);
  return v;
}

std::vector<int> computed_lengths(int lo, int hi) {
  std::vector<int> m{lo};
  for (int x = int(float(lo) * kRatio); x < hi; x = int(float(x) * kRatio)) m.push_back(x);
  m.push_back(hi);
  return m;
}

// ---- periods and blends ----
// A period or a join blend is made in one pass over its samples from at
// most two pieces, each a run of source samples times window values. Each
// stretch of the output that the same pieces cover is one loop; the sums
// and their order are those of adding the pieces one after the other into
// a row of zeros, so the samples are the same.
//
// The loops run over blocks of a fixed count of values, then over the rest
// one by one: the default build's compiler (GCC at -O2, whose cost model
// vectorises only loops that need no remainder and no check that their
// arrays overlap) vectorises the loops inside a block, which write only a
// local array or the output. A block of kBlock samples fills 16-byte
// vectors, one of 2 kBlock the 32-byte vectors of AVX2.
constexpr int kBlock = 8;

// Scratch rows of this thread for window values that are not kept, grown as needed.
struct Rows {
  std::vector<float> left, right, other;
  void fit(size_t n) {
    if (left.size() >= n) return;
    for (auto* v : {&left, &right, &other}) v->resize(n);
  }
};
Rows& rows(size_t n) {
  thread_local Rows r;
  r.fit(n);
  return r;
}

// Whether the window of length n is read from the kept copies of the table.
bool kept_window(int n) {
  return n >= TDS_MIN_WINDOW && n < TDS_MAX_WINDOW && tds_mod.windows != nullptr && !tds_mod.falling.empty();
}

// The first `count` values (count <= n) of the falling half window of
// length n, as tds_window gives them, into w.
void window_values(int n, int count, float* w) {
  if (count <= 0) return;
  if (n >= TDS_MIN_WINDOW && n < TDS_MAX_WINDOW && tds_mod.windows != nullptr) {
    std::memcpy(w, tds_mod.windows + word_at(tds_mod.windows, kHeaderWords + n - TDS_MIN_WINDOW), 4 * size_t(count));
  } else {
    for (int i = 1; i < count; ++i) w[i] = 0.5f * (1.0f + std::cos(float(i) * kPi / float(n - 1)));
  }
  w[0] = 1.0f;
}

// The first `count` values (count <= n) of the falling half window of
// length n: the kept table's, else made in `scratch`.
const float* falling_values(int n, int count, float* scratch) {
  if (kept_window(n)) return tds_mod.falling.data() + tds_mod.falling_at[n - TDS_MIN_WINDOW];
  window_values(n, count, scratch);
  return scratch;
}

// The same values in reverse: w[k] = value count - 1 - k, for k < count;
// the kept reversed table's, else made in `scratch` (with `other` used).
const float* rising_values(int n, int count, float* scratch, float* other) {
  if (kept_window(n)) return tds_mod.rising.data() + tds_mod.rising_at[n - TDS_MIN_WINDOW] + (n - count);
  window_values(n, count, other);
  for (int k = 0; k < count; ++k) scratch[k] = other[count - 1 - k];
  return scratch;
}

// Output samples from <= k < to take source sample k - from of `src`
// (16-bit samples in memory order, the voices' order) times w[k - from].
struct Piece {
  const uint8_t* src;
  const float* w;
  int from, to;
};

// The piece of output samples shift + k, k < n, reading sample(v, at + k)
// and w[k]: the part of them the view holds.
Piece piece(const TdsView& v, int64_t at, const float* w, int n, int shift) {
  const int64_t first = std::max<int64_t>(0, v.base - at);
  const int64_t end = std::min<int64_t>(n, v.base + int64_t(v.count) - at);
  const int64_t from = at + first - v.base;  // index in the view of the first sample read
  const uint8_t* src = v.buf != nullptr ? reinterpret_cast<const uint8_t*>(v.buf) : v.bytes;
  if (first >= end || src == nullptr) return Piece{nullptr, nullptr, 0, 0};
  return Piece{src + 2 * from, w + first, shift + int(first), shift + int(end)};
}

// The same piece for output samples counted from `by` on.
Piece moved(const Piece& p, int by) { return Piece{p.src, p.w, p.from - by, p.to - by}; }

inline float sample_at(const uint8_t* src, int k) {
  int16_t x;
  std::memcpy(&x, src + 2 * k, 2);
  return float(x);
}

// A value truncated toward zero into 16 bits, saturated. The values of
// periods and blends lie within +-131072 (differences of 16-bit samples
// times window values within 0..1, two of them added), so the truncation
// into 32 bits comes first and the saturation is a clamp of integers, which
// the compiler makes branch-free in vectors.
inline int16_t saturate_bounded(float v) { return int16_t(std::clamp(int32_t(v), -32768, 32767)); }

// The loops of `mix` are built twice, for the baseline x86-64 instruction
// set and for AVX2, and the loader picks the one the processor has. The
// baseline (SSE2) has no 32-bit integer minimum or maximum, no
// sign-extending load and no 32-byte vectors: its saturation and the
// widening of the samples take most of its 60 instructions for 8 samples
// of two pieces, where AVX2 takes 34 for 16. Both do the same IEEE
// operations on each sample, so their samples are the same (no FMA is
// enabled, nor contraction anywhere).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TDS_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TDS_LOOP_CLONES
#endif

// out[j] = the saturated value(j) for j < kWidth, a fixed count, so that
// the compiler vectorises both loops.
template <int kWidth, class Value>
[[gnu::always_inline]] inline void saturate_block(int16_t* out, const Value& value) {
  int32_t t[kWidth];
  for (int j = 0; j < kWidth; ++j) t[j] = int32_t(value(j));
  for (int j = 0; j < kWidth; ++j) out[j] = int16_t(std::clamp(t[j], -32768, 32767));
}

// out[k] = the saturated (sample k of a - offset) x wa[k] (plus (sample k
// of b - offset) x wb[k] with two pieces, then halved with kHalf), for
// k < n: in blocks of 2 kBlock values, then of kBlock, then one by one.
// Always inlined, so that it is built for the instruction set of `mix`.
template <bool kTwo, bool kHalf>
[[gnu::always_inline]] inline void mix_run(int16_t* out, int n, const uint8_t* a, const float* wa, const uint8_t* b,
                                           const float* wb, float offset) {
  // The value of output sample k0 + j.
  const auto from = [=](int k0) {
    return [=](int j) {
      const int k = k0 + j;
      float v = (sample_at(a, k) - offset) * wa[k];
      if constexpr (kTwo) v += (sample_at(b, k) - offset) * wb[k];
      if constexpr (kHalf) v *= 0.5f;
      return v;
    };
  };
  int k = 0;
  for (; k + 2 * kBlock <= n; k += 2 * kBlock) saturate_block<2 * kBlock>(out + k, from(k));
  for (; k + kBlock <= n; k += kBlock) saturate_block<kBlock>(out + k, from(k));
  for (; k < n; ++k) out[k] = saturate_bounded(from(k)(0));
}

// out[k] for k < n: the saturated sum of what pieces a and b give there
// (0 outside both), their source samples less `offset`, halved when
// `half`. out may be the source of a piece that starts at 0: each sample
// is read before it is written.
TDS_LOOP_CLONES void mix(int16_t* out, int n, const Piece& a, const Piece& b, bool half, float offset) {
  for (int x = 0; x < n;) {
    // The stretch from x up to the next start or end of a piece.
    int y = n;
    for (const int c : {a.from, a.to, b.from, b.to}) y = c > x && c < y ? c : y;
    const bool in_a = a.from <= x && x < a.to, in_b = b.from <= x && x < b.to;
    const Piece& one = in_a ? a : b;
    const uint8_t* sa = in_a || in_b ? one.src + 2 * (x - one.from) : nullptr;
    const float* wa = in_a || in_b ? one.w + (x - one.from) : nullptr;
    if (in_a && in_b) {
      const uint8_t* sb = b.src + 2 * (x - b.from);
      const float* wb = b.w + (x - b.from);
      half ? mix_run<true, true>(out + x, y - x, sa, wa, sb, wb, offset)
           : mix_run<true, false>(out + x, y - x, sa, wa, sb, wb, offset);
    } else if (in_a || in_b) {
      half ? mix_run<false, true>(out + x, y - x, sa, wa, nullptr, nullptr, offset)
           : mix_run<false, false>(out + x, y - x, sa, wa, nullptr, nullptr, offset);
    } else {
      std::fill_n(out + x, y - x, int16_t(0));
    }
    x = y;
  }
}

// The window-weighted mean of the source samples of pieces a and b (0
// when their windows add up to nothing), subtracted from them where they
// span the whole period. Such pieces are cut to the period's length from
// source periods as long or longer (the pitch raised), and leave out the
// middle of each source period while their windows weigh the samples near
// its pitch marks most, so each period added their mean, more of them per
// second at a higher pitch: the signal's mean moved by up to 2,900 of
// 32,767 over 50 ms at twice the pitch. The sums run in lanes of fixed
// order, so both builds of the loops give the same mean.
TDS_LOOP_CLONES float weighted_mean(const Piece& a, const Piece& b) {
  constexpr int kLanes = 2 * kBlock;
  float sx[kLanes] = {}, sw[kLanes] = {};
  for (const Piece* p : {&a, &b}) {
    // Samples k0 + j, j < width, into lanes j.
    const auto add = [&](int k0, int width) {
      for (int j = 0; j < width; ++j) {
        sx[j] += sample_at(p->src, k0 + j) * p->w[k0 + j];
        sw[j] += p->w[k0 + j];
      }
    };
    const int n = p->to - p->from;
    int k = 0;
    for (; k + kLanes <= n; k += kLanes) add(k, kLanes);
    if (k + kBlock <= n) {
      add(k, kBlock);
      k += kBlock;
    }
    add(k, n - k);
  }
  float x = 0.0f, w = 0.0f;
  for (int j = 0; j < kLanes; ++j) {
    x += sx[j];
    w += sw[j];
  }
  return w > 0.0f ? x / w : 0.0f;
}

TdsSynth& syn(TdsData* d) { return d->syn; }
int16_t* out_buffer(TdsData* d) { return static_cast<int16_t*>(item_ptr(d->syn.out)); }

int take_buffer(TdsData* d) {
  d->syn.out = SycItem{SYC_SIG, int16_t(TDS_OUT_SAMPLES * 2), 0};
  if (SycTake(d->task, &d->syn.out) < 0) {
    d->syn.out = item_inline(SYC_NOP, 0);
    SycWhere(d->task, nullptr, 0);
    SycMessage(MSG_PERTE, "SycTake() pour sortie de signal impossible\n");
    return 0;
  }
  return 1;
}

// ---- source periods ----

int clamp_mark(const TdsUnit& u, int k) { return std::clamp(k, 0, u.head.n - 1); }
int64_t mark(const TdsUnit& u, int k) { return u.marks[clamp_mark(u, k)]; }
// T_k; the period after the last reads as the last.
int32_t period_len(const TdsUnit& u, int k) {
  k = std::clamp(k, 0, u.head.n - 2);
  const int64_t t = int64_t(u.marks[k + 1]) - u.marks[k];
  return int32_t(std::clamp<int64_t>(t, INT32_MIN / 2, INT32_MAX / 2));
}
int cut(int32_t x, int p) { return x < p ? int(x) : p; }

// Samples of the falling half window of length n up to its last nonzero value.
int count_reach(int n) {
  int k = n;
  while (k > 1 && tds_window(n, k - 1) == 0.0f) --k;
  return k;
}
int window_reach(int n) {
  if (n >= TDS_MIN_WINDOW && n < TDS_MAX_WINDOW && tds_mod.windows != nullptr)
    return tds_mod.window_reach[n - TDS_MIN_WINDOW];
  return count_reach(n);
}

// Source samples a view holds from `at` on, and before `at`.
int64_t held_after(const TdsView& v, int64_t at) { return v.base + int64_t(v.count) - at; }
int64_t held_before(const TdsView& v, int64_t at) { return at - v.base; }

// Whether a left piece of f samples with f_held source samples and a right
// piece of e samples with e_held source samples leave samples of a P-sample
// period where both are 0 (their windows end in zeros, or their source does).
bool leaves_gap(int f, int64_t f_held, int e, int64_t e_held, int P) {
  const auto cover = [P](int n, int64_t held) { return std::clamp<int64_t>(std::min<int64_t>(window_reach(n), held), 0, P); };
  return cover(f, f_held) + cover(e, e_held) < P;
}

// Two pieces that leave silence inside a voiced period (a target period near
// twice its source period, or a piece cut to a short cycle beside an
// irregular pitch mark) are lengthened: a piece shorter than two thirds of
// the period becomes that long, as far as its source holds samples, so the
// windows overlap over the middle third of the period.
void cover_period(const TdsView& L, int64_t ls, int* f, const TdsView& R, int64_t re, int* e, int P) {
  const int64_t fh = held_after(L, ls), eh = held_before(R, re);
  if (!leaves_gap(*f, fh, *e, eh, P)) return;
  const int n = (2 * P + 2) / 3;
  *f = std::max<int>(*f, int(std::clamp<int64_t>(fh, 0, n)));
  *e = std::max<int>(*e, int(std::clamp<int64_t>(eh, 0, n)));
}

// One synthesis period at the write position. 0 ok (a period with a negative
// length is reported and skipped), -1 when no output buffer can be had.
int period(TdsData* d, const TdsView& L, int64_t ls, int f, const TdsView& R, int64_t re, int e, int P) {
  TdsSynth& st = syn(d);
  if (P < 0 || f < 0 || e < 0) {
    SycWhere(d->task, nullptr, 0);
    SycMessage(MSG_ATTENTION, "erreur interne module %s (dicophone douteux ?).\n", tds_module.Name);
    return 0;
  }
  if (P == 0) return 0;
  cover_period(L, ls, &f, R, re, &e, P);
  if (st.out.type != SYC_SIG && !take_buffer(d)) return -1;
  if (st.w + P > TDS_OUT_SAMPLES && !tds_put_signal(d, 0)) return -1;
  if (st.w + P > TDS_OUT_SAMPLES) return 0;  // periods are at most 800 samples: never reached
  tds_make_samples(out_buffer(d) + st.w, L, ls, f, R, re, e, P);
  st.c += P;
  st.f = st.s;
  st.s = st.w;
  st.w += P;
  return 0;
}

// Multiplies the last synthesis period by a falling (fall 1) or rising half window.
void shape_last(TdsData* d, int fall) {
  TdsSynth& st = syn(d);
  if (st.out.type != SYC_SIG) return;
  const int n = st.w - st.s;
  int16_t* b = out_buffer(d) + st.s;
  Rows& r = rows(size_t(n) + 1);
  const float* w = fall ? falling_values(n, n, r.left.data()) : rising_values(n, n, r.left.data(), r.other.data());
  mix(b, n, Piece{reinterpret_cast<const uint8_t*>(b), w, 0, n}, Piece{nullptr, nullptr, 0, 0}, false, 0.0f);
}

void move_bookkeeping(TdsSynth& st, int i) {
  st.dropped_before = st.dropped;
  st.before = st.last;
  st.last = i;
  st.dropped = 0;
}

// Marks the write position before the periods of `plan` as the point a
// take-back returns to, and keeps the plan to be made again after it.
void save_for_take_back(TdsSynth& st, const TdsPlan& plan) {
  st.saved_w = st.w;
  st.saved_s = st.s;
  st.saved_f = st.f;
  st.saved_plan = plan;
}

// Takes back the periods written since the saved position and keeps their
// plan for the next join, which makes them again from this diphone's end.
void take_back(TdsSynth& st) {
  st.c -= st.w - st.saved_w;
  st.w = st.saved_w;
  st.s = st.saved_s;
  st.f = st.saved_f;
  st.kept = st.saved_plan;
  st.carried_index = st.before;
  st.carried_flag = st.dropped_before;
  st.continuity = 0;
}

void put_sync_of(TdsData* d, const TdsUnit& u) {
  tds_put_phoneme_sync(d, u.code, d->syn.c);
  tds_mod.rearm = 1;
  d->syn.emitted = 1;
}

void join_record(TdsData* d, const TdsUnit& A) {
  if (!d->syn.join_record) return;
  tds_put_phoneme_sync(d, A.item.type != SYC_NOP ? A.code : d->syn.code, d->syn.c);
  d->syn.join_record = 0;
}

// Repetitions 1.. of source period i: both pieces at marks[i + 1].
int repetitions(TdsData* d, const TdsUnit& B, int i, const TdsPlan& plan) {
  for (int r = 1; r < plan.count; ++r) {
    const int Pr = plan_period_at(plan, r);
    if (period(d, B.src, mark(B, i + 1), cut(period_len(B, i + 1), Pr), B.src, mark(B, i + 1),
               cut(period_len(B, i), Pr), Pr) < 0)
      return -1;
  }
  return 0;
}

// First period of source period i and, with repeat, its repetitions.
int inner_periods(TdsData* d, const TdsUnit& B, int i, const TdsPlan& plan, bool repeat, bool fade_in) {
  TdsSynth& st = syn(d);
  const int P = plan.period;
  const int l = st.continuity && st.last >= 0 ? st.last + 1 : i;
  if (period(d, B.src, mark(B, l), cut(period_len(B, l), P), B.src, mark(B, i + 1), cut(period_len(B, i), P), P) < 0)
    return -1;
  if (fade_in) shape_last(d, 0);
  return repeat ? repetitions(d, B, i, plan) : 0;
}

int synth_inner(TdsData* d, const TdsUnit& B, int i, const TdsPlan& plan, bool fade_in = false) {
  if (i < B.boundary) tds_mod.rearm = 0;
  else if (i == B.boundary || !tds_mod.rearm) put_sync_of(d, B);
  return inner_periods(d, B, i, plan, true, fade_in);
}

int synth_last(TdsData* d, const TdsUnit& B, int i, const TdsPlan& plan) {
  if (i == B.boundary || (i >= B.boundary && !d->syn.emitted)) put_sync_of(d, B);
  return inner_periods(d, B, i, plan, false, false);
}

int synth_join_inner(TdsData* d, const TdsUnit& A, const TdsUnit& B, int i, const TdsPlan& plan) {
  TdsSynth& st = syn(d);
  join_record(d, A);
  const TdsPlan& Q = st.kept;
  const int q = Q.index, a = st.carried_index, PQ = Q.period;
  if (period(d, A.src, mark(A, a + 1), cut(period_len(A, a + 1), PQ), A.src, mark(A, q + 1),
             cut(period_len(A, q), PQ), PQ) < 0)
    return -1;
  // The left piece of the periods around the join: B's start, or the period after q.
  const TdsUnit& LU = st.continuity ? B : A;
  const int64_t ls = st.continuity ? mark(B, 0) : mark(A, q + 1);
  const int32_t lt = st.continuity ? period_len(B, 0) : period_len(A, q + 1);
  for (int r = 1; r < Q.count; ++r) {
    const int Pr = plan_period_at(Q, r);
    if (period(d, LU.src, ls, cut(lt, Pr), A.src, mark(A, q + 1), cut(period_len(A, q), Pr), Pr) < 0) return -1;
  }
  const int P = plan.period;
  save_for_take_back(st, plan);
  if (period(d, LU.src, ls, cut(lt, P), B.src, mark(B, i + 1), cut(period_len(B, i), P), P) < 0) return -1;
  return repetitions(d, B, i, plan);
}

int synth_join_unit(TdsData* d, const TdsUnit& A, const TdsUnit& B, int i, const TdsPlan& plan) {
  TdsSynth& st = syn(d);
  join_record(d, A);
  if (B.previous_position == UAC_POS_LAST || A.item.type == SYC_NOP) {
    save_for_take_back(st, plan);
    return synth_inner(d, B, i, plan, true);
  }
  const TdsPlan& Q = st.kept;
  const int a = st.carried_flag ? st.carried_index + 1 : Q.index;
  const int32_t TA = period_len(A, a), dA = a == 0 ? TA : period_len(A, a - 1);
  const int32_t TB = period_len(B, i), TB2 = period_len(B, i + 1);
  int32_t l = std::min(dA, TA), h = std::min(TB, TA);
  const int64_t ma = mark(A, a), mb = mark(B, i + 1);
  const int64_t m = i == B.head.n - 2 ? mark(B, i) : mark(B, i + 1);
  int32_t b2 = std::min(TB, TA), c2 = std::min(TB, TB2);
  // Samples of H (from its end) and of Tl (from its start) that hold signal:
  // the longer of their two pieces, as far as its source reaches.
  const auto span = [](int32_t x, int64_t held, int32_t y, int64_t held_y, int32_t length) {
    const int64_t longer = std::max(std::min<int64_t>(x, held), std::min<int64_t>(y, held_y));
    return int32_t(std::clamp<int64_t>(longer, 0, std::clamp<int32_t>(length, 0, TDS_MAX_PERIOD)));
  };
  const int64_t a_before = held_before(A.src, ma), b_before = held_before(B.src, mb);
  const int64_t a_after = held_after(A.src, ma), b_after = held_after(B.src, m);
  // The blends H (read by Q's periods) and Tl (read by Q's repetitions and
  // B's first period) span TA and TB samples. When a period made from them
  // leaves silence inside it (a short cycle of A or B beside an irregular
  // pitch mark), they span two thirds of their longest period instead, with
  // pieces as long as their sources hold samples.
  const int PQ = Q.period, P = plan.period;
  const auto short_join = [&](int32_t hs, int32_t ts) {
    bool gap = leaves_gap(cut(TA, PQ), a_after, cut(TA, PQ), hs, PQ) || leaves_gap(cut(TB, P), ts, cut(TB, P), b_before, P);
    for (int r = 1; r < Q.count && !gap; ++r) {
      const int Pr = plan_period_at(Q, r);
      gap = leaves_gap(cut(TB, Pr), ts, cut(TA, Pr), hs, Pr);
    }
    return gap;
  };
  int32_t HA = TA, TL = TB;
  if (short_join(span(l, a_before, h, b_before, TA), span(b2, a_after, c2, b_after, TB))) {
    int PQmax = PQ;
    for (int r = 1; r < Q.count; ++r) PQmax = std::max(PQmax, plan_period_at(Q, r));
    HA = std::max<int32_t>(TA, (2 * PQmax + 2) / 3);
    TL = std::max<int32_t>(TB, (2 * std::max(PQmax, P) + 2) / 3);
    const auto longer = [](int32_t x, int32_t want, int64_t held) {
      return int32_t(std::max<int64_t>(x, std::clamp<int64_t>(held, 0, want)));
    };
    l = longer(l, HA, a_before);
    h = longer(h, HA, b_before);
    b2 = longer(b2, TL, a_after);
    c2 = longer(c2, TL, b_after);
  }
  // Head blend H over HA samples; only its last periods' worth is ever read.
  // Row j of H is its sample HA - hl + j: A's rising piece covers the rows
  // from hl - l on, B's those from hl - h on, both ending at row hl - 1.
  int16_t head[TDS_MAX_PERIOD], tail[TDS_MAX_PERIOD];
  Rows& r = rows(TDS_MAX_PERIOD + 1);
  const int hl = std::clamp<int32_t>(HA, 0, TDS_MAX_PERIOD);
  const int ja = int(std::clamp<int64_t>(int64_t(hl) - l, 0, hl)), jb = int(std::clamp<int64_t>(int64_t(hl) - h, 0, hl));
  const Piece ha = piece(A.src, ma - hl + ja, rising_values(l, hl - ja, r.left.data(), r.other.data()), hl - ja, ja);
  const Piece hb = piece(B.src, mb - hl + jb, rising_values(h, hl - jb, r.right.data(), r.other.data()), hl - jb, jb);
  // Their sum before the later start (one of them is 0 there), their half sum from it on.
  const int both_from = std::max(ja, jb);
  mix(head, both_from, ha, hb, false, 0.0f);
  mix(head + both_from, hl - both_from, moved(ha, both_from), moved(hb, both_from), true, 0.0f);
  const int32_t hs = span(l, a_before, h, b_before, HA);
  const TdsView H{head + (hl - hs), nullptr, int64_t(HA) - hs, hs};
  // Tail blend Tl over TL samples: A's falling piece over its first b2, B's over its first c2.
  const int tl = std::clamp<int32_t>(TL, 0, TDS_MAX_PERIOD);
  const int na = std::clamp<int32_t>(b2, 0, tl), nb = std::clamp<int32_t>(c2, 0, tl);
  const Piece ta = piece(A.src, ma, falling_values(b2, na, r.left.data()), na, 0);
  const Piece tb = piece(B.src, m, falling_values(c2, nb, r.right.data()), nb, 0);
  // Both pieces up to min(na, nb) (halved), then one of them.
  const int both = std::min(na, nb);
  mix(tail, both, ta, tb, true, 0.0f);
  mix(tail + both, tl - both, moved(ta, both), moved(tb, both), false, 0.0f);
  const TdsView Tl{tail, nullptr, 0, span(b2, a_after, c2, b_after, TL)};
  if (period(d, A.src, ma, cut(TA, PQ), H, HA, cut(TA, PQ), PQ) < 0) return -1;
  for (int r = 1; r < Q.count; ++r) {
    const int Pr = plan_period_at(Q, r);
    if (period(d, Tl, 0, cut(TB, Pr), H, HA, cut(TA, Pr), Pr) < 0) return -1;
  }
  save_for_take_back(st, plan);
  if (period(d, Tl, 0, cut(TB, P), B.src, mb, cut(TB, P), P) < 0) return -1;
  for (int r = 1; r < plan.count; ++r) {
    const int Pr = plan_period_at(plan, r);
    if (period(d, B.src, mb, cut(TB2, Pr), B.src, mb, cut(TB, Pr), Pr) < 0) return -1;
  }
  return 0;
}

bool valid_fac(const SycItem& item, SycUacFacData* head) {
  const int length = item_bytes(item);
  if (length < int(sizeof(SycUacFacData))) return false;
  std::memcpy(head, item_ptr(item), sizeof *head);
  return head->n >= 2 && head->n <= UAC_MAX_MARKS && head->b >= 0 && uac_fac_code_at(head->n, head->b) + 2 <= length;
}
}  // namespace

// ---- windows ----

int32_t tds_window_table_size(int lo, int hi) {
  int32_t values = 0;
  for (int m : computed_lengths(lo, hi)) values += m;
  return 4 * (kHeaderWords + (hi - lo + 1) + values);
}

int tds_fill_windows(uint8_t* table, int lo, int hi) {
  const std::vector<int> lengths = computed_lengths(lo, hi);
  const int32_t size = tds_window_table_size(lo, hi);
  auto put_word = [&](int k, int32_t v) { std::memcpy(table + 4 * k, &v, 4); };
  put_word(0, size);
  put_word(1, kHeaderWords);
  int32_t at = 4 * (kHeaderWords + (hi - lo + 1));
  int prev = lo;
  for (int M : lengths) {
    const int m = prev;
    std::vector<float> w(size_t(M), 0.0f);
    const int ones = (M - m) / 2;
    for (int k = 0; k < ones; ++k) w[size_t(k)] = 1.0f;
    for (int k = 0; k < m && ones + k < M; ++k)
      w[size_t(ones + k)] = 0.5f * (1.0f + std::cos(kPi * float(k) / float(m)));
    std::memcpy(table + at, w.data(), 4 * size_t(M));
    // The lengths between m and M read M's values.
    for (int L = (M == lo ? lo : m + 1); L <= M; ++L) {
      const int g = M - m - 1, j = L - m;
      const int start = L == M ? 0 : g / 2 - (j - 1) / 2;
      put_word(kHeaderWords + (L - lo), at + 4 * start);
    }
    at += 4 * M;
    prev = M;
  }
  return int(lengths.size());
}

int tds_build_windows(int segment, SycStad* stad, void* user) {
  const int32_t* range = static_cast<const int32_t*>(user);
  const int lo = range != nullptr ? range[0] : TDS_MIN_WINDOW, hi = range != nullptr ? range[1] : TDS_MAX_WINDOW;
  const int32_t size = tds_window_table_size(lo, hi);
  const int32_t off = SycStaticDataCalloc(segment, 1, size);
  if (off == 0) {
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  const int count = tds_fill_windows(SycStaticDataRef<uint8_t>(segment, off), lo, hi);
  SycMessage(MSG_TRACE, "\t         \t\t%d fenetres pre-calculees\n", count);
  SycMessage(MSG_TRACE, "\t         \t\t%d octets\n", size);
  stad->data = off;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

void tds_take_windows(const uint8_t* table) {
  tds_mod.windows = table;
  tds_mod.falling.clear();
  tds_mod.rising.clear();
  if (table == nullptr) return;
  for (int n = TDS_MIN_WINDOW; n < TDS_MAX_WINDOW; ++n) tds_mod.window_reach[n - TDS_MIN_WINDOW] = int16_t(count_reach(n));
  // The loops' copies: the values after the offsets, as they are and
  // reversed; value i of length n is falling[a + i] = rising[V - 1 - a - i],
  // so its values from the last to the first start at rising[V - a - n].
  const int32_t first = 4 * (kHeaderWords + TDS_MAX_WINDOW - TDS_MIN_WINDOW + 1);
  const int32_t count = (word_at(table, 0) - first) / 4;
  std::vector<float> values(size_t(std::max(count, 0)));
  std::memcpy(values.data(), table + first, 4 * values.size());
  for (int n = TDS_MIN_WINDOW; n < TDS_MAX_WINDOW; ++n) {
    const int32_t a = (word_at(table, kHeaderWords + n - TDS_MIN_WINDOW) - first) / 4;
    if (values[size_t(a)] != 1.0f) return;
    tds_mod.falling_at[n - TDS_MIN_WINDOW] = a;
    tds_mod.rising_at[n - TDS_MIN_WINDOW] = count - a - n;
  }
  tds_mod.rising.assign(values.rbegin(), values.rend());
  tds_mod.falling = std::move(values);
}

float tds_window(int n, int i) {
  if (i <= 0) return 1.0f;
  if (n >= TDS_MIN_WINDOW && n < TDS_MAX_WINDOW && tds_mod.windows != nullptr) {
    if (i >= n) return 0.0f;
    float v;
    std::memcpy(&v, tds_mod.windows + word_at(tds_mod.windows, kHeaderWords + n - TDS_MIN_WINDOW) + 4 * i, 4);
    return v;
  }
  if (i >= n) return 0.0f;
  return 0.5f * (1.0f + std::cos(float(i) * kPi / float(n - 1)));
}

// ---- planning and periods ----

void plan_period(TdsPlan* plan, int T, float pf, float tf, int Tn, float pfn, float* carry) {
  plan->step = 0;
  double q = double(T) / double(pf);
  if (std::isnan(q)) q = 0;
  const double rounded = std::round(q);
  int P = rounded > TDS_MAX_PERIOD ? TDS_MAX_PERIOD + 1 : rounded < TDS_MIN_PERIOD ? TDS_MIN_PERIOD : int(rounded);
  double x = double(T) * double(tf);
  if (std::isnan(x)) x = 0;
  int D = int(std::clamp(x, -1e7, 1e7));
  if (D == 0) D = P;
  if (P > TDS_MAX_PERIOD) {
    plan->too_low = 1;
    plan->count = 1;
    plan->period = TDS_MAX_PERIOD;
    plan->carry = *carry;
    return;
  }
  double qn = double(Tn) / double(pfn);
  if (std::isnan(qn)) qn = 0;
  const int Pn = int(std::clamp(std::trunc(qn), double(TDS_MIN_PERIOD), double(TDS_MAX_PERIOD)));
  const double A = D + double(*carry);
  if (A * 1.33 < P) {
    plan->count = 0;
    plan->period = 0;
    *carry += float(D);
    plan->carry = *carry;
    return;
  }
  const float s = float((Pn - P) / A);
  int k = 1;
  double S = P;
  // Periods are added while more than a third of a period is left to spend.
  while (S < A - 0.33 * P && k < INT16_MAX) {
    const double next = std::trunc(S + P + double(s) * S);
    if (next <= S) break;
    ++k;
    S = next;
  }
  plan->count = int16_t(k);
  plan->period = int16_t(P);
  plan->step = float(Pn - P) / float(k);
  *carry = float(double(*carry) + D - S);
  plan->carry = *carry;
}

int plan_period_at(const TdsPlan& plan, int r) {
  const double p = plan.period + std::trunc(double(r) * double(plan.step));
  return int(std::clamp(p, double(TDS_MIN_PERIOD), double(TDS_MAX_PERIOD)));
}

int tds_sample(const TdsView& v, int64_t i) {
  const int64_t k = i - v.base;
  if (k < 0 || k >= v.count) return 0;
  if (v.buf != nullptr) return v.buf[k];
  if (v.bytes == nullptr) return 0;
  int16_t s;
  std::memcpy(&s, v.bytes + 2 * k, 2);
  return s;
}

int tds_make_samples(int16_t* out, const TdsView& L, int64_t ls, int f, const TdsView& R, int64_t re, int e, int P) {
  if (P < 0 || f < 0 || e < 0) return -1;
  Rows& r = rows(size_t(P) + 1);
  // Left piece: out[k] for k < min(f, P), falling window of length f.
  const int fl = std::min(f, P);
  const Piece left = piece(L, ls, falling_values(f, fl, r.left.data()), fl, 0);
  // Right piece: out[k] for k >= g = P - e reads R at re - P + k with the
  // value P - 1 - k of the window of length e.
  const int g = std::max(P - e, 0);
  const Piece right = piece(R, re - P + g, rising_values(e, P - g, r.right.data(), r.other.data()), P - g, g);
  // Pieces that span the period are taken less their mean (weighted_mean),
  // but for the two pieces of one source period that the period is as long
  // as, which give that period back.
  const bool same = L.buf == R.buf && L.bytes == R.bytes && L.base == R.base && ls + P == re;
  mix(out, P, left, right, false, f >= P && e >= P && !same ? weighted_mean(left, right) : 0.0f);
  return 0;
}

// ---- diphones ----

void tds_release_unit(TdsData* d, TdsUnit* u) {
  if (u->item.type != SYC_NOP) SycSkip(d->task, &u->item);
  std::free(u->owned);
  tds_release_ref(d, &u->ref);
  std::memset(static_cast<void*>(u), 0, sizeof *u);
  u->item = item_inline(SYC_NOP, 0);
}

int tds_synthesise(TdsData* d, TdsUnit* Ap, TdsUnit* Bp) {
  TdsSynth& st = syn(d);
  const TdsUnit& A = *Ap;
  const TdsUnit& B = *Bp;
  std::memcpy(st.code, B.code, 2);
  st.continuity = 1;
  st.emitted = 0;
  bool join_due = B.previous_position != UAC_POS_INSIDE;
  const bool chain_ends = B.head.position == UAC_POS_LAST;
  bool joined = false, failed = false;
  const int n = B.head.n;
  TdsPlan plan{};
  for (int i = 0; i <= n - 2 && !failed; ++i) {
    const int last = i == n - 2;
    plan = TdsPlan{};
    plan.index = int16_t(i);
    plan_period(&plan, period_len(B, i), B.pf[i], B.tf[i], last ? period_len(B, i) : period_len(B, i + 1),
                last ? B.pf[i] : B.pf[i + 1], &st.carry);
    if (plan.too_low) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_ATTENTION, "tds: pitch trop bas (periode source %d de %d echantillons, diphone %.2s, voix %s)\n",
                 i, period_len(B, i), B.code, d->descriptor != nullptr ? d->descriptor->path.c_str() : "?");
    }
    if (plan.count == 0) {
      if (!join_due) {
        if (last && !chain_ends) take_back(st);
        st.dropped = 1;
      }
    } else if (!joined) {
      const bool fade_in = join_due && (B.previous_position == UAC_POS_LAST || A.item.type == SYC_NOP);
      failed = (join_due ? synth_join_unit(d, A, B, i, plan) : synth_join_inner(d, A, B, i, plan)) < 0;
      join_due = false;
      joined = true;
      move_bookkeeping(st, i);
      // The source period before i is this diphone's own (dropped, or none):
      // a take-back of the join's last periods makes them again from i.
      st.before = i - 1;
      st.dropped_before = 0;
      st.kept = plan;
      // A join at the last source period made that period's own periods,
      // which the next join makes again: they are taken back here (not the
      // faded-in start of a chain, which nothing before it would replace).
      if (last && !chain_ends && !fade_in && !failed) take_back(st);
    } else if (!last) {
      save_for_take_back(st, plan);
      failed = synth_inner(d, B, i, plan) < 0;
      move_bookkeeping(st, i);
    } else {
      st.kept = plan;
      st.carried_flag = st.dropped;
      st.carried_index = st.last;
    }
  }
  if (failed) return 0;
  if (chain_ends) {
    st.saved_w = st.w;
    st.saved_s = st.s;
    st.saved_f = st.f;
    if (synth_last(d, B, n - 2, plan) < 0) return 0;
    shape_last(d, 1);
    if (!tds_put_signal(d, 1)) return 0;
    st.last = st.before = -1;
    st.dropped = st.dropped_before = 0;
    st.carried_index = -1;
    st.carried_flag = 0;
    st.code[0] = '#';
    st.code[1] = '\0';
  }
  st.join_record = !st.emitted;
  st.emitted = 0;
  return joined ? 1 : 0;
}

int tds_take_unit(TdsData* d, SycItem* item) {
  if (SycKeep(d->task, item) < 0) return TDS_ERROR;
  if (!d->voice.enabled) {
    SycPut(d->task, item);
    return 0;
  }
  SycUacFacData head{};
  if (!valid_fac(*item, &head)) {
    SycWhere(d->task, nullptr, 0);
    SycMessage(MSG_ATTENTION, "tds: SYC_UAC_FAC incoherent (%d octets, %d marques, %d frontieres), ignore\n",
               item_bytes(*item), head.n, head.b);
    SycSkip(d->task, item);
    return 0;
  }
  TdsUnit& A = d->unit[1 - d->current];
  TdsUnit& B = d->unit[d->current];
  tds_release_unit(d, &B);  // a slot kept for reuse
  const auto* bytes = static_cast<const uint8_t*>(item_ptr(*item));
  const int n = head.n;
  B.item = *item;
  *item = item_inline(SYC_NOP, 0);
  B.head = head;
  std::memcpy(B.tf, bytes + uac_fac_time_at(n), 4 * size_t(n - 1));
  std::memcpy(B.pf, bytes + uac_fac_pitch_at(n), 4 * size_t(n - 1));
  std::memcpy(B.marks, bytes + uac_fac_marks_at(n), 4 * size_t(n));
  int16_t boundary = 0;
  if (head.b > 0) std::memcpy(&boundary, bytes + uac_fac_boundary_at(n), 2);
  B.boundary = boundary;
  std::memcpy(B.code, bytes + uac_fac_code_at(n, head.b), 2);
  B.previous_position = A.item.type != SYC_NOP ? A.head.position : 0;
  B.ref = d->ref[0];
  if (B.ref != nullptr) ++B.ref->users;
  if (const int r = tds_unit_signal(d, &B); r != 0) {
    tds_release_unit(d, &B);
    return r;
  }
  if (tds_synthesise(d, &A, &B)) {
    tds_release_unit(d, &A);
    d->current = 1 - d->current;
  }
  return 0;
}

// ---- output ----

int tds_put_signal(TdsData* d, int final) {
  TdsSynth& st = syn(d);
  if (final) {
    if (st.out.type == SYC_SIG) {
      if (st.w > 0) {
        SycTrunc(d->task, &st.out, 2 * st.w);
        SycPut(d->task, &st.out);
      } else {
        SycSkip(d->task, &st.out);
      }
    }
    st.w = st.s = st.f = st.saved_w = st.saved_s = st.saved_f = 0;
    return take_buffer(d);
  }
  if (st.f <= 0 || st.out.type != SYC_SIG) return 1;
  SycItem old = st.out;
  if (!take_buffer(d)) {
    st.out = old;
    return 0;
  }
  std::memcpy(out_buffer(d), static_cast<int16_t*>(item_ptr(old)) + st.f, 2 * size_t(st.w - st.f));
  SycTrunc(d->task, &old, 2 * st.f);
  SycPut(d->task, &old);
  const int32_t by = st.f;
  st.w -= by;
  st.s -= by;
  st.f = 0;
  st.saved_w = std::max(st.saved_w - by, 0);
  st.saved_s = std::max(st.saved_s - by, 0);
  st.saved_f = std::max(st.saved_f - by, 0);
  return 1;
}

int tds_flush_signal(TdsData* d, int final) {
  TdsSynth& st = syn(d);
  if (!final) return st.f > 0 && !tds_put_signal(d, 0) ? TDS_ERROR : 0;
  if (st.w == 0) {
    st.s = st.f = st.saved_w = st.saved_s = st.saved_f = 0;
  } else if (!tds_put_signal(d, 1)) {
    return TDS_ERROR;
  }
  tds_release_unit(d, &d->unit[1 - d->current]);
  st.join_record = st.emitted = 0;
  st.c = 0;
  return 0;
}

void tds_put_phoneme_sync(TdsData* d, const char code[2], int64_t count) {
  SycPhoSyncData rec{};
  std::memcpy(rec.code, code, 2);
  const TdsDescriptor* desc = d->descriptor;
  const SycStad* pho = desc != nullptr ? desc->pho : nullptr;
  if (pho != nullptr && pho->state == SYC_STAD_LOADED &&
      SycStaticDataHas(SYC_DATA_EXEC, pho->data, int32_t(sizeof(SycPhoneSet)))) {
    const auto* set = SycStaticDataRef<const SycPhoneSet>(SYC_DATA_EXEC, pho->data);
    const char text[3] = {code[0], code[1], '\0'};
    const int k = phone_index(text, set);
    if (k >= 0 && k < DICO_PHONES) {
      rec.part[0] = int16_t(set->hex[k][0]);
      rec.part[1] = int16_t(set->hex[k][1]);
      std::memcpy(rec.param, set->small[k], sizeof rec.param);
    }
  }
  // A count past 16 bits leaves as several records of the same code.
  do {
    const int64_t piece = std::min<int64_t>(count, INT16_MAX);
    rec.count = int16_t(std::max<int64_t>(piece, INT16_MIN));
    put_item(SYC_PHO_SYNC, reinterpret_cast<uintptr_t>(&rec), sizeof rec, d->task);
    d->syn.total += rec.count;
    count -= rec.count;
  } while (count > 0);
  d->syn.c = 0;
}

void tds_put_pending_sync(TdsData* d) {
  if (d->syn.c != 0) tds_put_phoneme_sync(d, d->syn.code, d->syn.c);
}

void tds_put_signal_format(TdsData* d, int rate) {
  const SycSigFormat format{uint32_t(rate), 2, 1, 16, 1, DICO_LINEAR, 1};
  put_item(SYC_C_SIG, reinterpret_cast<uintptr_t>(&format), sizeof format, d->task);
}

void tds_synth_clear(TdsData* d) {
  TdsSynth& st = syn(d);
  const SycItem out = st.out;
  st = TdsSynth{};
  st.out = out;
  st.last = st.before = st.carried_index = -1;
  st.code[0] = '#';
}
