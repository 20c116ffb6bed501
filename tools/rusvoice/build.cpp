/*
 * Builds diphone voices from labelled recordings. build_voices loads the sentences that are not
 * held out, takes statistics of each phone at its cut points, and keeps the lowest-scoring token
 * of each phone pair that occurs. Pairs that do not occur borrow the record of the nearest pair
 * found. The chosen tokens are then cut, levelled and written at the recording rate and at half of
 * it, each time as plain samples and as transform-coded frames. Builder carries the shared state:
 * its map, corpus, phone count and rate must be set before measure_phones, whose statistics choose
 * and cut then read.
 */
#include "build.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "framecoder.h"
#include "kernel/dicophone.h"
#include "resample.h"
#include "voicefiles.h"

namespace {

constexpr double PAUSE_HALF_MS = 60;   // longest silent part of a diphone
// Weight of a cut's spectral distance from its phone's mean in a token's
// score: the two diphones meeting inside a phone join smoothly when both
// cuts lie near the mean, so spectral fit weighs as much as the pitch fit.
constexpr double SPECTRAL_WEIGHT = 2.0;

// Takes a copy because nth_element reorders it. With an even count the upper of the two middle
// values is returned: the third smallest of four.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  size_t k = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  // The index is capped because q = 1 would point one past the end. With q = 0.5 and 10 values it
  // is 5, the sixth smallest.
  size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

// Root mean square over pos - half up to, but not including, pos + half, clipped to the recording.
// A window that falls wholly outside gives 0.
double level_at(const std::vector<int16_t>& x, int pos, int half) {
  int a = std::max(0, pos - half), b = std::min(int(x.size()), pos + half);
  if (b <= a) return 0;
  double e = 0;
  for (int k = a; k < b; ++k) e += double(x[size_t(k)]) * x[size_t(k)];
  return std::sqrt(e / (b - a));
}

// F0 of the periods around mark k, 0 when neither is voiced.
double f0_at(const std::vector<Mark>& m, int k, int rate) {
  // A mark's voiced flag describes the period that starts at it, so the period on the left is
  // judged by mark k - 1. When both are voiced their frequencies are averaged.
  double sum = 0;
  int n = 0;
  if (k + 1 < int(m.size()) && m[size_t(k)].voiced) { sum += double(rate) / (m[size_t(k + 1)].pos - m[size_t(k)].pos); ++n; }
  if (k > 0 && m[size_t(k - 1)].voiced) { sum += double(rate) / (m[size_t(k)].pos - m[size_t(k - 1)].pos); ++n; }
  return n ? sum / n : 0;
}

// Finds the frame nearest in time, the later one on a tie. The search needs ascending frame times
// and at least one frame. The result refers into the sentence and lives only as long as it does.
const Mcep& frame_at(const Sentence& s, int pos) {
  double t = double(pos) / s.rate;
  auto it = std::lower_bound(s.frame_times.begin(), s.frame_times.end(), t);
  size_t k = size_t(it - s.frame_times.begin());
  if (k >= s.frame_times.size()) k = s.frame_times.size() - 1;
  if (k > 0 && t - s.frame_times[k - 1] < s.frame_times[k] - t) --k;
  return s.frames[k];
}

double mcep_distance(const Mcep& a, const Mcep& b) {
  double d = 0;
  // The first and last coefficients are left out, so a difference in them costs a token nothing.
  for (int c = 1; c < MCEP_ORDER - 1; ++c) d += (a[size_t(c)] - b[size_t(c)]) * (a[size_t(c)] - b[size_t(c)]);
  return std::sqrt(d);
}

// Marks must be in ascending order. Returns the number of marks when none lies at or after pos, so
// the result may not be a valid index.
int first_mark_from(const std::vector<Mark>& m, int pos) {
  auto it = std::lower_bound(m.begin(), m.end(), pos, [](const Mark& a, int p) { return a.pos < p; });
  return int(it - m.begin());
}

// One end of a token as the score sees it: the phone that is cut and the index of the mark at the
// cut.
struct Side {
  int phone;
  int mark;
  bool as_second;
};

// A sounding edge lies where the 5 ms level first reaches this share of the
// level at the phone's cut (-30 dB): under it the phone is near silence.
constexpr double EDGE_LEVEL = 1.0 / 30;

// Vowels and sonorants: phones that sound throughout, so that silence the
// labels give them at a pause becomes a gap once their half is lengthened.
bool sounds_throughout(const PhoneMap& map, int phone) {
  const std::string& m = map.phones[size_t(phone)].manner;
  return map.is_vowel(phone) || m == "NA" || m == "LI" || m == "SV";
}

// The first position from `edge` towards `cut` (1 ms steps) whose 5 ms level
// reaches EDGE_LEVEL of the level at `cut`; `cut` when none does.
int sound_edge(const std::vector<int16_t>& x, int edge, int cut, int rate) {
  // The reference window is 5 ms to each side of the cut, while the scan uses 2.5 ms to each side.
  // A level of 600 at the cut sets the threshold at 20.
  const double need = EDGE_LEVEL * level_at(x, cut, rate / 200);
  // The sign makes the scan run towards the cut from either side, and the minimum of one sample
  // keeps it moving at very low rates.
  const int step = std::max(1, rate / 1000) * (cut > edge ? 1 : -1);
  for (int pos = edge; step > 0 ? pos < cut : pos > cut; pos += step)
    if (level_at(x, pos, rate / 400) >= need) return pos;
  return cut;
}

// Index of the mark nearest to pos among marks lo..hi.
int nearest_of(const std::vector<Mark>& m, int pos, int lo, int hi) {
  int best = lo;
  for (int k = lo + 1; k <= hi; ++k)
    if (std::abs(m[size_t(k)].pos - pos) < std::abs(m[size_t(best)].pos - pos)) best = k;
  return best;
}

}  // namespace

// Gives the mark that divides the two halves of a diphone: normally the first at or after the
// label boundary, moved only where a sounding phone meets a pause. The segment seg + 1 must exist.
int boundary_mark(const PhoneMap& map, const Prepared& p, int seg, int first, int last) {
  const Segment& g0 = p.s.segments[size_t(seg)];
  const Segment& g1 = p.s.segments[size_t(seg + 1)];
  const auto& m = p.marks;
  const int b = first_mark_from(m, g1.start);
  // With a missing or badly ordered cut there is no room to move the boundary, so the plain mark
  // is returned. choose calls this before it checks the cuts and rejects such tokens itself.
  if (first < 0 || last < 0 || !(first < b && b < last)) return b;
  const int rate = p.s.rate;
  if (map.is_pause(g0.phone) && sounds_throughout(map, g1.phone)) {
    int on = sound_edge(p.s.samples, g1.start, m[size_t(last)].pos, rate);
    // After a pause the boundary can only move later, into the labelled phone. Stopping at last -
    // 1 leaves at least one period in the second half.
    return nearest_of(m, on, b, last - 1);
  }
  if (sounds_throughout(map, g0.phone) && map.is_pause(g1.phone)) {
    int off = sound_edge(p.s.samples, g1.start, m[size_t(first)].pos, rate);
    // The mirror case before a pause: the boundary can only move earlier, and first + 1 leaves a
    // period in the first half.
    return nearest_of(m, off, first + 1, b);
  }
  return b;
}

int cut_point(const PhoneMap& map, const Segment& g, bool as_second, int rate) {
  int len = g.end - g.start;
  if (map.is_pause(g.phone)) {
    int cap = int(PAUSE_HALF_MS * rate / 1000);
    int centre = g.start + len / 2;
    // A pause keeps at most 60 ms beside its neighbour, measured from its start as second phone
    // and from its end as first. At 16000 Hz that is 960 samples, so a pause from 0 to 16000 is
    // cut at 960 or at 15040. Pauses under 120 ms are cut at the centre.
    return as_second ? std::min(centre, g.start + cap) : std::max(centre, g.end - cap);
  }
  if (map.has_closure(g.phone)) {
    // in the closure, before the release
    double f = map.phones[size_t(g.phone)].artic == "affr" ? 0.25 : 0.35;
    // An "affr" segment of 800 samples is cut 200 samples after its start.
    return g.start + int(f * len);
  }
  return g.start + len / 2;
}

// Returns the index of the mark nearest to pos that lies strictly between from and to, or -1 when
// there is none, which callers must check. On a tie the earlier mark wins.
int nearest_mark(const std::vector<Mark>& marks, int pos, int from, int to) {
  int k = first_mark_from(marks, pos);
  int best = -1;
  for (int c : {k - 1, k}) {
    if (c < 0 || c >= int(marks.size())) continue;
    int p = marks[size_t(c)].pos;
    if (p <= from || p >= to) continue;
    if (best < 0 || std::abs(p - pos) < std::abs(marks[size_t(best)].pos - pos)) best = c;
  }
  if (best < 0) {
    // the nearest mark lies outside: take the one inside that is nearest
    for (int c = first_mark_from(marks, from + 1); c < int(marks.size()) && marks[size_t(c)].pos < to; ++c)
      if (best < 0 || std::abs(marks[size_t(c)].pos - pos) < std::abs(marks[size_t(best)].pos - pos)) best = c;
  }
  return best;
}

int prepare_sentence(const std::string& corpus, int number, const PhoneMap& map, Prepared* p,
                     std::string* err) {
  // Checked before anything is read, so a caller that does not filter the numbers itself still
  // cannot load a held-out sentence.
  if (held_out(number)) {
    *err = sentence_id(number) + " is held out and never used for the voice";
    return 0;
  }
  if (!read_sentence(corpus, number, &p->s, err)) return 0;
  for (Segment& g : p->s.segments) {
    // Labels become phone indices here once. Later code uses them directly as indices into the map
    // and the statistics, so an unknown label has to stop the sentence.
    g.phone = map.by_label(g.label);
    if (g.phone < 0) {
      *err = p->s.id + ": label \"" + g.label + "\" is not in the phone map";
      return 0;
    }
  }
  p->marks = sentence_marks(p->s);
  return 1;
}

namespace {

struct Builder {
  // Held by reference, so the options must outlive the Builder.
  const BuildOptions& opt;
  PhoneMap map;
  std::vector<Prepared> corpus;
  std::vector<PhoneStats> stats;
  int n = 0;     // phones
  int rate = 0;  // of the recordings

  explicit Builder(const BuildOptions& o) : opt(o) {}

  // Durations and half lengths are taken from every segment; pitch, level and spectrum only from
  // segments with a mark inside, at the cut the phone gets as first of a pair.
  void measure_phones() {
    stats.assign(size_t(n), PhoneStats{});
    const size_t np = size_t(n);
    std::vector<std::vector<double>> f0(np), level(np), ms(np), half0(np), half1(np);
    std::vector<std::vector<const Mcep*>> frames(np);
    // 5 ms in samples. score and cut use the same window, which keeps their levels comparable with
    // the ones stored here.
    int unit = rate / 200;
    for (const Prepared& p : corpus) {
      for (const Segment& g : p.s.segments) {
        size_t ph = size_t(g.phone);
        ms[ph].push_back(1000.0 * (g.end - g.start) / rate);
        half0[ph].push_back(g.end - cut_point(map, g, false, rate));
        half1[ph].push_back(cut_point(map, g, true, rate) - g.start);
        int k = nearest_mark(p.marks, cut_point(map, g, false, rate), g.start, g.end);
        if (k < 0) continue;
        int pos = p.marks[size_t(k)].pos;
        double f = f0_at(p.marks, k, rate);
        if (f > 0) f0[ph].push_back(f);
        level[ph].push_back(level_at(p.s.samples, pos, unit));
        // Stores pointers into the corpus, which must therefore not change until the means are
        // done.
        frames[ph].push_back(&frame_at(p.s, pos));
      }
    }
    for (size_t ph = 0; ph < size_t(n); ++ph) {
      PhoneStats& st = stats[ph];
      // A phone gets a typical pitch only when more than half of its measured cuts have one: 3 of
      // 5 is enough, 2 of 4 is not. A 0 here turns the pitch term of score off.
      st.f0 = f0[ph].size() * 2 > level[ph].size() ? median(f0[ph]) : 0;
      st.level = median(level[ph]);
      st.median_ms = int(std::lround(median(ms[ph])));
      st.half[0] = median(half0[ph]);
      st.half[1] = median(half1[ph]);
      if (!frames[ph].empty()) {
        for (const Mcep* m : frames[ph])
          for (int c = 0; c < MCEP_ORDER; ++c) st.mcep[size_t(c)] += (*m)[size_t(c)] / float(frames[ph].size());
        double sum = 0;
        for (const Mcep* m : frames[ph]) sum += mcep_distance(*m, st.mcep);
        // The spread is the mean distance from the finished mean, so it needs a second pass. The
        // floor matters for a phone measured once: its distance is about 0, and score divides by
        // the spread.
        st.spread = std::max(1e-6, sum / double(frames[ph].size()));
      }
    }
  }

  // Lower is better: cuts near the phone's typical pitch, spectrum and
  // level, halves not shorter than usual, away from the phrase's edges.
  double score(const Prepared& p, const Token& t) const {
    const auto& segs = p.s.segments;
    double s = 0;
    int unit = rate / 200;
    for (Side side : {Side{segs[size_t(t.seg)].phone, t.first, false}, Side{segs[size_t(t.seg + 1)].phone, t.last, true}}) {
      // A cut inside a pause costs nothing, since pitch and spectrum there do not affect a join.
      if (map.is_pause(side.phone)) continue;
      const PhoneStats& st = stats[size_t(side.phone)];
      int pos = p.marks[size_t(side.mark)].pos;
      double f = f0_at(p.marks, side.mark, rate);
      // The logarithm makes equal ratios cost the same up or down: one octave off adds 3 * ln 2,
      // about 2.08.
      if (st.f0 > 0 && f > 0) s += 3.0 * std::fabs(std::log(f / st.f0));
      // Dividing by the spread puts phones on one scale: a cut at the phone's average distance
      // costs 2.0.
      s += SPECTRAL_WEIGHT * mcep_distance(frame_at(p.s, pos), st.mcep) / st.spread;
      // The added 1 keeps the logarithm finite for digital silence.
      s += std::fabs(std::log((level_at(p.s.samples, pos, unit) + 1) / (st.level + 1)));
    }
    int a = segs[size_t(t.seg)].phone, b = segs[size_t(t.seg + 1)].phone;
    double h0 = p.marks[size_t(t.boundary)].pos - p.marks[size_t(t.first)].pos;
    double h1 = p.marks[size_t(t.last)].pos - p.marks[size_t(t.boundary)].pos;
    // halves long enough, and not much longer than usual either
    auto length_cost = [](double typical, double h) {
      if (typical <= 0) return 0.0;
      double r = std::log(std::max(1.0, h) / typical);
      // A half that is too short costs twice as much as one too long by the same ratio: half the
      // typical length adds about 1.39, double the length about 0.69.
      return r < 0 ? -2.0 * r : 1.0 * r;
    };
    s += length_cost(stats[size_t(a)].half[0], h0) + length_cost(stats[size_t(b)].half[1], h1);
    // phrase-internal: a sounding phone next to a pause is at a phrase edge
    if (!map.is_pause(a) && (t.seg == 0 || map.is_pause(segs[size_t(t.seg - 1)].phone))) s += 0.5;
    // The end of the sentence counts as a phrase edge just like a pause after the second phone.
    if (!map.is_pause(b) && (t.seg + 2 >= int(segs.size()) || map.is_pause(segs[size_t(t.seg + 2)].phone))) s += 0.5;
    return s;
  }

  // The best token of every diphone the corpus has, by pair index i * n + j.
  std::vector<Token> choose() const {
    std::vector<Token> best(size_t(n * n));
    std::vector<int> have(size_t(n * n), 0);
    for (int si = 0; si < int(corpus.size()); ++si) {
      const Prepared& p = corpus[size_t(si)];
      const auto& segs = p.s.segments;
      for (int i = 0; i + 1 < int(segs.size()); ++i) {
        const Segment& g0 = segs[size_t(i)];
        const Segment& g1 = segs[size_t(i + 1)];
        Token t;
        t.sentence = si;
        t.seg = i;
        t.first = nearest_mark(p.marks, cut_point(map, g0, false, rate), g0.start, g0.end);
        t.last = nearest_mark(p.marks, cut_point(map, g1, true, rate), g1.start, g1.end);
        t.boundary = boundary_mark(map, p, i, t.first, t.last);
        // Rejects tokens with no mark inside a phone (-1) and ensures at least one period on each
        // side of the boundary.
        if (t.first < 0 || t.last < 0 || !(t.first < t.boundary && t.boundary < t.last)) continue;
        if (t.last - t.first + 1 > SEG_MAX_MARKS) continue;
        t.score = score(p, t);
        size_t key = size_t(g0.phone * n + g1.phone);
        // The strict comparison keeps the earlier token on equal scores, so the choice depends
        // only on the corpus order.
        if (!have[key] || t.score < best[key].score) { best[key] = t; have[key] = 1; }
      }
    }
    // Sentence -1 marks a pair the corpus lacks; build_voices tests it to find the pairs that need
    // a substitute.
    for (size_t k = 0; k < best.size(); ++k)
      if (!have[k]) best[k].sentence = -1;
    return best;
  }

  // Cuts token t for a voice at out_rate (the recording's rate or half of it).
  StoredDiphone cut(const Token& t, int out_rate) const {
    const Prepared& p = corpus[size_t(t.sentence)];
    const auto& x = p.s.samples;
    const auto& segs = p.s.segments;
    int a = segs[size_t(t.seg)].phone, b = segs[size_t(t.seg + 1)].phone;
    int p0 = p.marks[size_t(t.first)].pos, p1 = p.marks[size_t(t.last)].pos;
    int unit = rate / 200;
    // gains that bring the level at each cut to the phone's typical level
    auto gain_of = [&](int phone, int pos) {
      // 0 means "no gain of its own". The lines below give a pause the gain of its neighbour, and
      // two pauses get 1.
      if (map.is_pause(phone)) return 0.0;
      double g = (stats[size_t(phone)].level + 1) / (level_at(x, pos, unit) + 1);
      // Limits the correction to a factor of two either way. A typical level of 999 against 249 at
      // the cut would ask for 4 and gets 2.
      return std::clamp(g, 0.5, 2.0);
    };
    double g0 = gain_of(a, p0), g1 = gain_of(b, p1);
    if (g0 == 0) g0 = g1 == 0 ? 1.0 : g1;
    if (g1 == 0) g1 = g0;
    // The region reaches one largest mark spacing beyond the outer marks on both sides.
    int margin = mark_max_spacing(rate);
    int start = p0 - margin, end = p1 + margin + 1;
    // At half rate the region starts on an even sample, widened by one to the left rather than
    // trimmed.
    if (out_rate != rate && (start & 1)) --start;
    // Extra signal on both sides that is handed to decimate_by_two along with the region. It takes
    // no part in the peak below.
    const int context = out_rate != rate ? 80 : 0;
    std::vector<float> y(size_t(end - start + 2 * context), 0.0f);
    double peak = 0;
    for (int k = start - context; k < end + context; ++k) {
      // Positions outside the recording stay zero, so a token near either end still gets a region
      // of full length.
      if (k < 0 || k >= int(x.size())) continue;
      // The gain is constant outside the outer marks and linear between them: from 1 to 2 it is
      // 1.5 halfway.
      double g = k <= p0 ? g0 : k >= p1 ? g1 : g0 + (g1 - g0) * double(k - p0) / double(p1 - p0);
      double v = x[size_t(k)] * g;
      y[size_t(k - start + context)] = float(v);
      if (k >= start && k < end) peak = std::max(peak, std::fabs(v));
    }
    const double limit = 30000.0;
    // Scaling the whole unit keeps its waveform and its level ramp intact, where clipping the
    // peaks would distort them. A peak of 60000 halves every sample.
    if (peak > limit)
      for (float& v : y) v = float(v * (limit / peak));
    StoredDiphone u;
    u.first = a;
    u.second = b;
    if (out_rate == rate) {
      for (int k = 0; k < end - start; ++k) u.samples.push_back(int16_t(std::clamp(std::lround(y[size_t(k)]), -32767L, 32767L)));
      for (int k = t.first; k <= t.last; ++k) {
        // Marks are stored relative to the start of the region, so the first one sits at the
        // margin.
        u.marks.push_back(p.marks[size_t(k)].pos - start);
        u.voiced.push_back(p.marks[size_t(k)].voiced);
      }
    } else {
      int count = (end - start + 1) / 2;
      std::vector<float> z = decimate_by_two(y, context, count);
      for (float v : z) u.samples.push_back(int16_t(std::clamp(std::lround(v), -32767L, 32767L)));
      for (int k = t.first; k <= t.last; ++k) {
        // Mark offsets are halved with odd ones rounded up: 200 becomes 100 and 201 becomes 101.
        u.marks.push_back((p.marks[size_t(k)].pos - start + 1) / 2);
        u.voiced.push_back(p.marks[size_t(k)].voiced);
      }
    }
    // The boundary is an index into the unit's own marks, not a sample position, so it is the same
    // at both rates.
    u.boundary = t.boundary - t.first;
    return u;
  }
};

std::string pair_text(const PhoneMap& map, int i, int j) {
  return map.phones[size_t(i)].code + " " + map.phones[size_t(j)].code;
}

}  // namespace

// Returns 1 on success, or 0 with err set. Files already written when a later step fails are not
// removed here.
int build_voices(const BuildOptions& opt, BuildResult* result, std::string* err) {
  auto t0 = std::chrono::steady_clock::now();
  Builder bd(opt);
  if (!read_phone_map(opt.phone_map, &bd.map, err)) return 0;
  bd.n = int(bd.map.phones.size());
  std::vector<int> numbers = corpus_numbers(opt.corpus);
  if (numbers.empty()) { *err = opt.corpus + ": no recordings"; return 0; }
  *result = BuildResult{};
  for (int number : numbers) {
    if (held_out(number)) { ++result->held_out; continue; }
    Prepared p;
    if (!prepare_sentence(opt.corpus, number, bd.map, &p, err)) return 0;
    if (bd.rate == 0) bd.rate = p.s.rate;
    // One rate must hold for the whole corpus, because the half lengths in the statistics are
    // counted in samples.
    if (p.s.rate != bd.rate) { *err = p.s.id + ": sampling rate differs from the others"; return 0; }
    bd.corpus.push_back(std::move(p));
  }
  result->sentences = int(bd.corpus.size());
  bd.measure_phones();
  std::vector<Token> best = bd.choose();
  const int n = bd.n;

  // record index (1-based) of each found pair, and substitutes for the rest
  std::vector<int> record(size_t(n * n), 0);
  // Holds the pair index of each record in ascending order; record number r belongs to order[r -
  // 1]. The units are cut in this order later, which keeps the numbers in entry valid.
  std::vector<int> order;
  for (int k = 0; k < n * n; ++k)
    if (best[size_t(k)].sentence >= 0) { order.push_back(k); record[size_t(k)] = int(order.size()); }
  result->found = int(order.size());
  // Starts as the records found; the gaps are filled below from record, not from entry, so a
  // substitute is always a real recording and never another substitute.
  std::vector<int> entry = record;
  std::string log;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (record[size_t(i * n + j)]) continue;
      int best_d = -1, best_k = -1;
      for (int k : order) {
        // A pair index splits into its phones by division and remainder: with 40 phones, 85 is the
        // pair 2, 5.
        int di = phone_distance(bd.map.phones[size_t(i)], bd.map.phones[size_t(k / n)]);
        int dj = phone_distance(bd.map.phones[size_t(j)], bd.map.phones[size_t(k % n)]);
        if (di < 0 || dj < 0) continue;
        // On equal distances the pair with the lowest index stays.
        if (best_d < 0 || di + dj < best_d) { best_d = di + dj; best_k = k; }
      }
      // Every pair needs an entry, so one pair without any candidate fails the whole build.
      if (best_k < 0) { *err = "no substitute for the diphone " + pair_text(bd.map, i, j); return 0; }
      entry[size_t(i * n + j)] = record[size_t(best_k)];
      ++result->substituted;
      char line[96];
      std::snprintf(line, sizeof line, "%-5s <- %-5s distance %d\n", pair_text(bd.map, i, j).c_str(),
                    pair_text(bd.map, best_k / n, best_k % n).c_str(), best_d);
      log += line;
    }
  }

  // pitch range and speaking rate of the corpus
  std::vector<double> f0;
  // Seconds of labelled sound without pauses, so the speaking rate does not depend on how long the
  // speaker paused.
  double speech = 0;
  int vowels = 0;
  for (const Prepared& p : bd.corpus) {
    for (size_t k = 0; k + 1 < p.marks.size(); ++k)
      if (p.marks[k].voiced) f0.push_back(double(bd.rate) / (p.marks[k + 1].pos - p.marks[k].pos));
    for (const Segment& g : p.s.segments) {
      if (bd.map.is_pause(g.phone)) continue;
      speech += double(g.end - g.start) / bd.rate;
      if (bd.map.is_vowel(g.phone)) ++vowels;
    }
  }
  VoiceDescriptor d;
  // the descriptor holds a minimum pitch of at most DICO_PITCH_MIN_TOP
  d.pitch_min = std::min(DICO_PITCH_MIN_TOP, int(std::lround(percentile(f0, 0.05))));
  d.pitch_med = int(std::lround(percentile(f0, 0.5)));
  // The 5th and 95th percentiles bound the range, so a few misplaced marks do not stretch it.
  d.pitch_max = int(std::lround(percentile(f0, 0.95)));
  // Each vowel counts as one syllable: 500 vowels in 100 seconds give 300. Without any speech the
  // value falls back to 100.
  d.speed = speech > 0 ? int(std::lround(vowels / (speech / 60.0))) : 100;  // syllables a minute
  d.rules = opt.rules;
  std::vector<int> median_ms;
  for (const PhoneStats& st : bd.stats) median_ms.push_back(st.median_ms);

  for (int out_rate : {bd.rate, bd.rate / 2}) {
    char name[16];
    // The name carries the rate in whole kHz, padded to two digits: 16000 gives ru16 and 8000
    // gives ru08.
    std::snprintf(name, sizeof name, "ru%02d", out_rate / 1000);
    std::string base = name;
    d.rate = out_rate;
    d.access = base + ".axm";
    d.segmentation = base + ".seg";
    d.signal = base + ".ana";
    std::vector<StoredDiphone> units;
    units.reserve(order.size());
    // Each rate is cut afresh from the recordings, so the half-rate units are not made from
    // samples already rounded.
    for (int k : order) units.push_back(bd.cut(best[size_t(k)], out_rate));
    if (!write_seg_ana(opt.out + "/" + d.segmentation, opt.out + "/" + d.signal, units) ||
        !write_axm(opt.out + "/" + d.access, entry, n) ||
        !write_descriptor(opt.out, base + ".dsc", d, bd.map, median_ms)) {
      *err = "cannot write the voice " + base + " into " + opt.out;
      return 0;
    }
    // the transform-coded voice "<base>t" from the same regions
    CodedVoice coded;
    std::vector<const std::vector<int16_t>*> regions;
    // These pointers refer to the samples inside units, which must stay unchanged until
    // code_regions has run.
    for (const StoredDiphone& u : units) regions.push_back(&u.samples);
    if (!code_regions(regions, &coded, err)) return 0;
    // The coded voice copies pitch, speed, rate and rules, and uses the same entry table, because
    // its records are in the same order.
    VoiceDescriptor dc = d;
    const std::string cbase = base + "t";
    dc.coding = "TRAME";
    dc.access = cbase + ".axm";
    dc.segmentation = cbase + ".seg";
    dc.signal = cbase + ".trm";
    dc.decompression = cbase + ".dcp";
    if (!write_seg_frames(opt.out + "/" + dc.segmentation, units, coded.first, coded.count, CODER_BLOCK) ||
        !write_file_bytes(opt.out + "/" + dc.signal, coded.frames) || !write_axm(opt.out + "/" + dc.access, entry, n) ||
        !write_descriptor(opt.out, cbase + ".dsc", dc, bd.map, median_ms) ||
        !write_decompression_set(opt.out, cbase, out_rate, coded)) {
      *err = "cannot write the voice " + cbase + " into " + opt.out;
      return 0;
    }
    // Lists the substituted pairs beside each plain voice. The choice does not depend on the rate,
    // so both files have the same text.
    FILE* f = std::fopen((opt.out + "/" + base + ".sub").c_str(), "w");
    if (!f) { *err = "cannot write " + opt.out + "/" + base + ".sub"; return 0; }
    std::fputs(log.c_str(), f);
    std::fclose(f);
  }
  result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 1;
}
