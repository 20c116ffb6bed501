#include "marks.h"

#include <algorithm>
#include <cmath>

namespace {

// Dot product of two runs of samples; integer sums keep it exact and fast.
int64_t dot(const int16_t* a, const int16_t* b, int len) {
  int64_t sum = 0;
  for (int k = 0; k < len; ++k) sum += int32_t(a[k]) * int32_t(b[k]);
  return sum;
}

// A recording with the running sum of its squared samples, so that the
// energy of any window costs two lookups.
struct Signal {
  const std::vector<int16_t>& x;
  std::vector<int64_t> sq;
  explicit Signal(const std::vector<int16_t>& s) : x(s), sq(s.size() + 1, 0) {
    for (size_t k = 0; k < s.size(); ++k) sq[k + 1] = sq[k] + int32_t(s[k]) * int32_t(s[k]);
  }
  int size() const { return int(x.size()); }
  int64_t energy(int from, int len) const { return sq[size_t(from + len)] - sq[size_t(from)]; }
  // normalised correlation of the windows of len samples starting at a and b
  double correlation(int a, int b, int len) const {
    if (len <= 0 || a < 0 || b < 0 || a + len > size() || b + len > size()) return -1.0;
    double ea = double(energy(a, len)), eb = double(energy(b, len));
    if (ea <= 0 || eb <= 0) return -1.0;
    return double(dot(&x[size_t(a)], &x[size_t(b)], len)) / std::sqrt(ea * eb);
  }
};

}  // namespace

double period_correlation(const std::vector<int16_t>& x, int pos, int len) {
  if (len <= 0 || pos - len < 0 || pos + len > int(x.size())) return 0.0;
  double ab = double(dot(&x[size_t(pos - len)], &x[size_t(pos)], len));
  double aa = double(dot(&x[size_t(pos - len)], &x[size_t(pos - len)], len));
  double bb = double(dot(&x[size_t(pos)], &x[size_t(pos)], len));
  if (aa <= 0 || bb <= 0) return 0.0;
  return ab / std::sqrt(aa * bb);
}

namespace {

double rms(const std::vector<int16_t>& x, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, int(x.size()));
  if (to <= from) return 0.0;
  double e = 0;
  for (int k = from; k < to; ++k) e += double(x[size_t(k)]) * x[size_t(k)];
  return std::sqrt(e / (to - from));
}

int snap_to_peak(const std::vector<int16_t>& x, int pos, int reach) {
  int best = pos;
  for (int k = std::max(0, pos - reach); k <= std::min(int(x.size()) - 1, pos + reach); ++k)
    if (x[size_t(k)] > x[size_t(best)]) best = k;
  return best;
}

// Adds the marks of periods the frames skipped: a spacing over which the
// signal already repeats at a half or a third of it, or one well above its
// neighbours' over which the signal repeats at the neighbours' period.
void add_skipped_periods(const std::vector<int16_t>& x, std::vector<int>* marks, int lo, int hi) {
  std::vector<int>& m = *marks;
  std::vector<int> out;
  for (size_t i = 0; i + 1 < m.size(); ++i) {
    out.push_back(m[i]);
    int d = m[i + 1] - m[i];
    if (d > 2 * hi) continue;
    int k = 0;
    double whole = period_correlation(x, m[i + 1], d);
    for (int f = 2; f <= 3 && k == 0; ++f) {
      int lag = d / f;
      double part = lag >= lo ? period_correlation(x, m[i] + lag, lag) : 0.0;
      if (part > 0.9 && part > whole) k = f;
    }
    if (k == 0) {
      int dp = i > 0 ? m[i] - m[i - 1] : 0;
      int dn = i + 2 < m.size() ? m[i + 2] - m[i + 1] : 0;
      int ref = (dp >= lo && dp <= hi) ? dp : 0;
      if (dn >= lo && dn <= hi && (ref == 0 || dn < ref)) ref = dn;
      if (ref == 0 || d < 1.6 * ref || d > 4.5 * ref) continue;
      int f = int(std::lround(double(d) / ref));
      if (f >= 2 && period_correlation(x, m[i] + d / f, d / f) >= 0.4) k = f;
    }
    if (k == 0) continue;
    int lag = d / k;
    for (int q = 1; q < k; ++q) {
      int p = m[i] + int(int64_t(d) * q / k);
      out.push_back(snap_to_peak(x, p, lag / 4));
    }
  }
  if (!m.empty()) out.push_back(m.back());
  m = out;
}

// Moves each mark within `reach` samples to where two periods around it
// best match those around the marks before and after it, so that every mark
// sits at the same phase of its period. Marks are moved in order, each
// against its already moved predecessor.
void align_marks(const Signal& sig, std::vector<int>* marks, int reach, int lo, int hi) {
  std::vector<int>& m = *marks;
  for (size_t i = 1; i + 1 < m.size(); ++i) {
    int dp = m[i] - m[i - 1], dn = m[i + 1] - m[i];
    if (dp < lo || dp > hi || dn < lo || dn > hi) continue;
    int len = (dp + dn) * 2;
    int h = len / 2;
    int best = m[i];
    double best_score = -3.0;
    for (int s = -reach; s <= reach; ++s) {
      int p = m[i] + s;
      double score = sig.correlation(m[i - 1] - h, p - h, len) + sig.correlation(m[i + 1] - h, p - h, len);
      if (score > best_score + 1e-12) { best_score = score; best = p; }
    }
    m[i] = best;
  }
}

// The lag in lo..maxlag at which the `len` samples around pos best match
// themselves shifted by it: the shortest lag whose correlation is a local
// peak within 5% of the best one (so a multiple of the period is never
// taken for it). corr is -1 where the window leaves the signal.
struct Periodicity {
  int lag = 0;
  double corr = -1.0;
};

Periodicity local_period(const Signal& sig, int pos, int lo, int maxlag, int len) {
  std::vector<double> c(size_t(maxlag + 2), -1.0);
  double best = -1.0;
  for (int L = lo; L <= maxlag; ++L) {
    int a = pos - (len + L) / 2;
    c[size_t(L)] = sig.correlation(a, a + L, len);
    best = std::max(best, c[size_t(L)]);
  }
  Periodicity r;
  if (best <= 0) return r;
  for (int L = lo; L <= maxlag; ++L) {
    double v = c[size_t(L)];
    bool peak = (L == lo || v >= c[size_t(L - 1)]) && (L == maxlag || v >= c[size_t(L + 1)]);
    if (peak && v >= 0.95 * best) { r.lag = L; r.corr = v; return r; }
  }
  return r;
}

// The lag in [from, to] that best carries the period around a mark at p
// (the `len` samples centred on it) onto the next mark at the same phase
// (dir 1) or back onto the one before it (dir -1).
Periodicity step_period(const Signal& sig, int p, int from, int to, int len, int dir) {
  Periodicity r;
  for (int L = from; L <= to; ++L) {
    const int a = p - len / 2 - (dir < 0 ? L : 0);
    double v = sig.correlation(a, a + L, len);
    if (v > r.corr + 1e-12) { r.corr = v; r.lag = L; }
  }
  return r;
}

// Where two marks are a gap over which the signal does not repeat, yet the
// signal there is louder than `loud` (RMS) and periodic (correlation 0.85 at
// a lag of 70-400 Hz) -- the analysis gave the frames its unvoiced spacing
// of 10 ms, or a gap the skipped-period search did not split -- marks are
// placed at the real periods, each where the period around its neighbour
// repeats best: back from the first later frame mark that starts a period
// (so the track keeps the phase of the frame marks), else on from the last
// mark that ends one, or from the highest peak of the stretch's first
// period, until a tracked mark meets a frame mark that follows the period
// or the signal stops repeating. The frame marks passed over are dropped.
void track_periods(const Signal& sig, std::vector<int>* marks, int lo, int hi, int loud) {
  const std::vector<int>& m = *marks;
  const int rate_lag_max = std::min(hi, int(std::lround(hi * 50.0 / 70.0)));  // 70 Hz
  const int len = hi * 4 / 5;  // 16 ms
  const double periodic = 0.85;  // periodicity of a stretch to track
  const double kTrackCorr = 0.5;  // of each tracked period
  auto is_loud = [&](int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, sig.size());
    return to > from && double(sig.energy(from, to - from)) > double(loud) * loud * (to - from);
  };
  auto fits = [](int d, int period) { return d * 5 >= period * 4 && d * 4 <= period * 5; };
  std::vector<int> out;
  size_t i = 0;
  while (i < m.size()) {
    out.push_back(m[i]);
    if (i + 1 >= m.size()) break;
    int d = m[i + 1] - m[i];
    // a gap over which the signal already repeats is a period of its own
    if (d < lo || !is_loud(m[i], m[i + 1]) ||
        std::max(period_correlation(sig.x, m[i + 1], d), period_correlation(sig.x, m[i], d)) > 0.6) {
      ++i;
      continue;
    }
    Periodicity per = local_period(sig, (m[i] + m[i + 1]) / 2, lo, rate_lag_max, len);
    if (per.corr < periodic) { ++i; continue; }
    int period = per.lag;
    int p = m[i];
    bool follows = out.size() >= 2 && fits(p - out[out.size() - 2], period);
    if (!follows) {
      // the first frame mark after the gap whose next gap is a period of the
      // signal: the track runs back from it, at the phase of its marks
      size_t e = i + 1;
      for (; e + 1 < m.size() && m[e] - m[i] <= 16 * hi; ++e) {
        int de = m[e + 1] - m[e];
        if (de >= lo && de <= hi && fits(de, period) &&
            std::max(period_correlation(sig.x, m[e + 1], de), period_correlation(sig.x, m[e], de)) > 0.6)
          break;
      }
      if (e + 1 < m.size() && m[e] - m[i] <= 16 * hi) {
        std::vector<int> back;
        int r = m[e], per_b = period;
        for (;;) {
          Periodicity nx = step_period(sig, r, std::max(lo, per_b * 4 / 5), std::min(hi, per_b * 5 / 4), len, -1);
          int q = r - nx.lag;
          if (nx.corr < kTrackCorr || q < m[i] + lo || !is_loud(q, r)) break;
          back.push_back(q);
          per_b = nx.lag;
          r = q;
        }
        if (!back.empty()) {
          out.insert(out.end(), back.rbegin(), back.rend());
          i = e;
          continue;
        }
      }
    }
    if (!follows) {
      int best = p;
      for (int k = p; k < std::min(p + period, sig.size()); ++k)
        if (sig.x[size_t(k)] > sig.x[size_t(best)]) best = k;
      if (best - p < lo) out.back() = best;
      else out.push_back(best);
      p = best;
    }
    size_t j = i + 1;  // first frame mark after p
    while (j < m.size() && m[j] <= p) ++j;
    for (;;) {
      Periodicity nx = step_period(sig, p, std::max(lo, period * 4 / 5), std::min(hi, period * 5 / 4), len, 1);
      int q = p + nx.lag;
      if (nx.corr < kTrackCorr || !is_loud(p, q)) break;
      // a frame mark close to q that follows the period from there ends the track
      size_t k = j;
      while (k < m.size() && m[k] < q - period / 8) ++k;
      if (k < m.size() && m[k] <= q + period / 8 && k + 1 < m.size() && fits(m[k + 1] - m[k], nx.lag)) {
        j = k;
        break;
      }
      out.push_back(q);
      period = nx.lag;
      p = q;
      while (j < m.size() && m[j] < p + lo) ++j;
    }
    while (j < m.size() && m[j] < p + lo) ++j;
    i = j;
  }
  *marks = out;
}

}  // namespace

std::vector<Mark> sentence_marks(const Sentence& s) {
  const int rate = s.rate;
  const int n = int(s.samples.size());
  const int lo = mark_min_spacing(rate), hi = mark_max_spacing(rate);
  const int reach = rate / 2000;
  const int step = rate / 100;
  // Energy floor: a fraction of the sentence's overall level.
  double floor = 0.05 * rms(s.samples, 0, n);

  std::vector<int> cand;
  for (double t : s.frame_times) {
    int p = int(std::lround(t * rate));
    if (p > 0 && p < n - 1) cand.push_back(snap_to_peak(s.samples, p, reach));
  }
  std::sort(cand.begin(), cand.end());
  cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
  add_skipped_periods(s.samples, &cand, lo, hi);
  Signal sig(s.samples);
  track_periods(sig, &cand, lo, hi, std::max(1, int(std::lround(2 * floor))));
  for (int pass = 0; pass < 2; ++pass) align_marks(sig, &cand, reach, lo, hi);
  std::sort(cand.begin(), cand.end());
  cand.erase(std::unique(cand.begin(), cand.end()), cand.end());

  // Voicing per candidate: the period before it repeats after it, above
  // the energy floor.
  std::vector<int> voiced(cand.size(), 0);
  for (size_t i = 0; i < cand.size(); ++i) {
    int p = cand[i];
    int dp = i > 0 ? p - cand[i - 1] : 0;
    int dn = i + 1 < cand.size() ? cand[i + 1] - p : 0;
    int period = (dp >= lo && dp <= hi) ? dp : 0;
    if (dn >= lo && dn <= hi && (period == 0 || dn < period)) period = dn;
    if (period == 0) continue;
    voiced[i] = period_correlation(s.samples, p, period) > 0.5 &&
                rms(s.samples, p - period, p + period) > floor;
  }
  // A voiced mark needs a voiced neighbour: a period is voiced only between
  // two voiced marks.
  std::vector<int> keep = voiced;
  for (size_t i = 0; i < cand.size(); ++i) {
    bool prev = i > 0 && voiced[i - 1] && cand[i] - cand[i - 1] <= hi;
    bool next = i + 1 < cand.size() && voiced[i + 1] && cand[i + 1] - cand[i] <= hi;
    if (!prev && !next) keep[i] = 0;
  }

  // Voiced marks stay; each stretch between them is respaced with unvoiced
  // marks about rate/100 apart.
  std::vector<Mark> out;
  std::vector<int> from;  // candidate each mark came from, -1 for a filled one
  int last = 0;
  auto fill_to = [&](int to) {
    int gap = to - last;
    int k = (gap + step / 2) / step;
    if (k < 1) k = 1;
    while (k > 1 && gap / k < lo) --k;
    while (gap / k > hi) ++k;
    for (int j = 1; j < k; ++j) {
      out.push_back(Mark{last + int(int64_t(gap) * j / k), 0});
      from.push_back(-1);
    }
  };
  out.push_back(Mark{0, 0});
  from.push_back(-1);
  bool in_voice = false;
  for (size_t i = 0; i < cand.size(); ++i) {
    if (!keep[i]) { in_voice = false; continue; }
    int p = cand[i];
    if (p - last < lo) continue;
    if (!in_voice || p - last > hi) fill_to(p);  // an unvoiced stretch ends here
    out.push_back(Mark{p, 1});
    from.push_back(int(i));
    last = p;
    in_voice = true;
  }
  if (n - 1 - last >= lo) {
    fill_to(n - 1);
    out.push_back(Mark{n - 1, 0});
    from.push_back(-1);
  }
  // The flag of a mark tells whether the period it starts is voiced: both
  // its marks are voiced, and the signal repeats at the period's length.
  for (size_t k = 0; k < out.size(); ++k) {
    if (!out[k].voiced) continue;
    bool ok = k + 1 < out.size() && out[k + 1].voiced && from[k + 1] == from[k] + 1;
    if (ok) {
      int d = out[k + 1].pos - out[k].pos;
      ok = std::max(period_correlation(s.samples, out[k + 1].pos, d), period_correlation(s.samples, out[k].pos, d)) > 0.6;
    }
    out[k].voiced = ok;
  }
  return out;
}
