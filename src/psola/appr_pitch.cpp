/*
 * Reads and edits a phoneme's pitch curve, held as a start code plus one signed step per segment,
 * so that neighbouring phonemes meet. The range of the code tells which ends are known: from
 * PHO_PITCH_NOEND up only the start, from PHO_PITCH_NOSTART up to there only the end. A value of 0
 * stands for an unknown pitch. pho_smooth_joins walks the phrase and picks one of the editing
 * functions at each join.
 */
#include "psola/appr_pitch.h"

namespace {
int segments(const SycPhoData* p) { return p->n < 0 ? 0 : p->n > MAX_SEGMENT ? MAX_SEGMENT : p->n; }

int8_t saturate(int v) { return static_cast<int8_t>(v < -128 ? -128 : v > 127 ? 127 : v); }

int step_sum(const SycPhoData* p, int upto) {
  int sum = 0;
  for (int i = 0; i < upto; ++i) sum += p->seg[i].step;
  return sum;
}

// Range of a code: the offset its value is written above.
int range_of(int code) { return code >= PHO_PITCH_NOEND ? PHO_PITCH_NOEND : code >= PHO_PITCH_NOSTART ? PHO_PITCH_NOSTART : 0; }
}  // namespace

int pho_start_pitch(const SycPhoData* p) {
  if (segments(p) == 0) return -1;
  const int code = p->pitch;
  if (code >= PHO_PITCH_NOEND) return code - PHO_PITCH_NOEND;
  if (code >= PHO_PITCH_NOSTART) return 0;
  return code;
}

int pho_end_pitch(const SycPhoData* p) {
  const int code = p->pitch;
  if (code >= PHO_PITCH_NOEND) return 0;
  return code - range_of(code) + step_sum(p, segments(p));
}

void pho_move_start(int m, SycPhoData* p) {
  const int range = range_of(p->pitch);
  const int diff = m - (p->pitch - range);
  for (int i = 0; i < segments(p); ++i) p->seg[i].step = saturate(p->seg[i].step - diff);
  p->pitch = static_cast<int16_t>(m + range);
}

void pho_move_end(int m, SycPhoData* p) {
  const int n = segments(p);
  if (n == 0) return;
  // s is the value before the last step. With start 100 and steps 10 and 5, moving the end to 120
  // gives s = 110 and a last step of 10.
  const int s = p->pitch - range_of(p->pitch) + step_sum(p, n - 1);
  p->seg[n - 1].step = saturate(m - s);
}

void pho_start_only(int d, SycPhoData* p) { p->pitch = static_cast<int16_t>(d + PHO_PITCH_NOEND); }

void pho_ramp_to_end(int c, SycPhoData* p) {
  if (p->pitch == 0) {
    p->pitch = static_cast<int16_t>(c + PHO_PITCH_NOSTART);
    return;
  }
  // The start value of the code; a start-only code becomes a plain one, an
  // end-only code keeps its range.
  const int code = p->pitch;
  const int range = code >= PHO_PITCH_NOEND ? 0 : range_of(code);
  const int v = code >= PHO_PITCH_NOEND ? code - PHO_PITCH_NOEND : code - range;
  p->pitch = static_cast<int16_t>(v + range);
  const int n = segments(p);
  if (n == 0) return;
  unsigned total = 0;
  for (int i = 0; i < n; ++i) total += p->seg[i].dur;
  if (total == 0) {
    // No time to ramp over: the whole move at the last point.
    for (int i = 0; i + 1 < n; ++i) p->seg[i].step = 0;
    p->seg[n - 1].step = saturate(c - v);
    return;
  }
  const float slope = static_cast<float>(c - v) / static_cast<float>(total);
  int r = v;
  unsigned t = 0;
  for (int i = 0; i < n; ++i) {
    t += p->seg[i].dur;
    // A start of 100, an end of 120 and durations 10 and 30 give targets 105 and 120, so steps 5
    // and 15. r adds up the stored steps, so what saturation cuts off is carried into the next
    // step.
    const int target = static_cast<int>(static_cast<float>(v) + static_cast<float>(t) * slope);
    p->seg[i].step = saturate(target - r);
    r += p->seg[i].step;
  }
}

void pho_smooth_joins(PhraseEntry* phrase, int a) {
  // The order from left to right matters: when L ends at 120 and R has segments but pitch 0, R
  // gets the start 120 here and then, as L of the next join, ramps to its neighbour's start.
  for (int k = 1; k < a; ++k) {
    SycPhoData* L = phrase[k - 1].node ? phrase[k - 1].node->data : nullptr;
    SycPhoData* R = phrase[k].node ? phrase[k].node->data : nullptr;
    if (L == nullptr || R == nullptr) continue;
    int c = pho_start_pitch(R);
    if (c == -1) continue;
    const int d = pho_end_pitch(L);
    if (c == d) continue;
    if (d == 0) {
      pho_ramp_to_end(c, L);
    } else if (c == 0) {
      pho_start_only(d, R);
    } else {
      const int m = (c + d) / 2;
      pho_move_start(m, R);
      pho_move_end(m, L);
    }
  }
}
