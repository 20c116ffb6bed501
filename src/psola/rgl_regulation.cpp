/*
 * Turns phonemes, their prosody and the diphone units chosen for them into the items that carry
 * the signal with its time and pitch factors. rgl_store_phoneme collects phoneme records, and
 * rgl_process_units works through the open unit when a further unit, a silence or a closing item
 * arrives. Both share the state in RglData: the open unit, the phoneme records, the silence still
 * owed and two segment buffers that swap roles, since a phoneme lies over the end of one diphone
 * and the start of the next. A phoneme has to be stored before the first unit, otherwise that unit
 * is ignored. Samples sent are weighed against samples planned, so that a runaway or mostly silent
 * text ends in an error.
 */
#include "psola/rgl_regulation.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include "kernel/item_dump.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"
#include "psola/rgl_segment.h"

namespace {
// Longest period in samples, also used for a frequency that is not positive; at 16000 samples per
// second it corresponds to 20 Hz.
constexpr int kMaxPeriod = 800;

int rate_of(const RglData* d) { return d->descriptor != nullptr ? d->descriptor->rate() : 16000; }

void where(const RglData* d) { SycWhere(d->task, nullptr, 0); }

// Acquires the pending payload of an item read from the input.
void acquire(RglData* d, SycItem* item) {
  // A length with a zero data field marks a payload still waiting in the input; an item that
  // already has its data is left as it is.
  if (item->length != 0 && item->data == 0) SycKeep(d->task, item);
}

void release(RglData* d, SycItem* item) { SycSkip(d->task, item); }

void no_prosody(RglPhoneme* record) {
  record->n = 0;
  record->converted = 1;
}

// Pause half of n = 2 with one segment of `samples` and no pitch.
void silent_half(RglPhoneme* record, int64_t samples) {
  // Two end points enclose one segment, so n is 2. Both pitches at 0 make the spreading keep the
  // source periods and change just their duration. The record is marked converted because samples
  // is already a sample count.
  record->n = 2;
  record->duration[0] = static_cast<int32_t>(std::min<int64_t>(samples, INT32_MAX));
  record->pitch[0] = record->pitch[1] = 0;
  record->converted = 1;
}

// Completes the end points of segment j.
void complete(RglPhoneme* r, int j) {
  // An end point of 0 takes the pitch of the other end, which makes the segment flat. As segments
  // are completed in order, the value carries on: 100, 0, 0 becomes 100, 100, 0 after segment 0
  // and 100, 100, 100 after segment 1. Two zeros stay as they are and mean no pitch.
  if (r->pitch[j] == 0 && r->pitch[j + 1] != 0)
    r->pitch[j] = r->pitch[j + 1];
  else if (r->pitch[j] != 0 && r->pitch[j + 1] == 0)
    r->pitch[j + 1] = r->pitch[j];
}

// The periods that carry a phoneme, in order: (buffer, period index).
struct Period {
  DiphoneSeg* seg;
  int k;
};
// A phoneme is carried by the part of the previous diphone from its boundary mark on and the part
// of the next one up to its boundary. With 6 marks and boundary 2 in both, that gives periods 2,
// 3, 4 of previous, then 0, 1 of next. A buffer with fewer than two marks has no period and adds
// nothing.
int carrying_periods(DiphoneSeg* previous, DiphoneSeg* next, Period out[2 * SEG_MARKS]) {
  int n = 0;
  if (previous->count > 1)
    for (int k = previous->boundary; k < previous->count - 1; ++k) out[n++] = {previous, k};
  if (next->count > 1)
    for (int k = 0; k < next->boundary; ++k) out[n++] = {next, k};
  return n;
}

// Source length in samples of the diphone's second half, from the boundary mark to the last one;
// half_before measures the first half. Both give 0 for an empty buffer.
int half_after(const DiphoneSeg* s) { return s->count > 1 ? s->marks[s->count - 1] - s->marks[s->boundary] : 0; }
int half_before(const DiphoneSeg* s) { return s->count > 1 ? s->marks[s->boundary] - s->marks[0] : 0; }
}  // namespace

// ---- FIFO ----

void item_fifo_init(ItemFifo* fifo) { *fifo = ItemFifo{}; }

// Stores the item and returns SYC_NULL, or the oldest item when the ring has just become full. The
// caller must deal with a returned item, because the ring no longer holds it. The ring therefore
// keeps at most RGL_FIFO_SLOTS - 1 items between calls.
SycItem item_fifo_push(ItemFifo* fifo, const SycItem& item) {
  fifo->slot[fifo->write] = item;
  fifo->write = (fifo->write + 1) % RGL_FIFO_SLOTS;
  if (fifo->write == fifo->read) return item_fifo_pop(fifo);
  return item_inline(SYC_NULL, 0);
}

SycItem item_fifo_pop(ItemFifo* fifo) {
  // Equal indexes mean either empty or just filled by item_fifo_push; the slot's type tells them
  // apart. This is why a popped slot is set back to SYC_NULL below.
  if (fifo->read == fifo->write && fifo->slot[fifo->read].type == SYC_NULL) return item_inline(SYC_NULL, 0);
  SycItem item = fifo->slot[fifo->read];
  fifo->slot[fifo->read] = item_inline(SYC_NULL, 0);
  fifo->read = (fifo->read + 1) % RGL_FIFO_SLOTS;
  return item;
}

// Skips the items still held, so that their payloads are not left behind, then resets the indexes.
void item_fifo_free(SycTask* task, ItemFifo* fifo) {
  for (SycItem item = item_fifo_pop(fifo); item.type != SYC_NULL; item = item_fifo_pop(fifo))
    SycSkip(task, &item);
  item_fifo_init(fifo);
}

// ---- conversion ----

int32_t rgl_period(const RglData* d, int32_t f) {
  const int rate = rate_of(d);
  // The lower bound is 20 samples, or a thousandth of the rate when that is more: 20 at 16000, 48
  // at 48000.
  const int shortest = std::max(20, rate / 1000);
  double h = f;
  const RglPitchMap& m = d->pitch;
  // A threshold of 0 or more switches on a mapping of two straight lines, one above the threshold
  // and one at or below it. A negative threshold uses the frequency as it is, so 100 Hz at a rate
  // of 16000 gives 160 samples.
  if (m.threshold >= 0) h = f > m.threshold ? m.a1 * f + m.b1 : m.a2 * f + m.b2;
  // Written as a negation so that a NaN takes this way out too, before the division.
  if (!(h > 0)) return kMaxPeriod;
  const double period = std::trunc(rate / h);
  if (!(period >= shortest)) return shortest;
  return period > kMaxPeriod ? kMaxPeriod : static_cast<int32_t>(period);
}

// Changes durations from milliseconds to samples and pitches from frequencies to periods, in
// place. The converted flag prevents a second conversion, which matters because the last phoneme
// of a unit is kept as the first of the next.
void rgl_convert_record(RglData* d, RglPhoneme* r) {
  if (r->converted) return;
  r->converted = 1;
  if (rgl_mod.no_prosody) {
    r->n = 0;
    return;
  }
  const int rate = rate_of(d);
  for (int i = 0; i < r->n - 1; ++i) {
    // 100 ms at 16000 with a factor of 1 gives 1600 samples. A segment keeps at least 1 sample,
    // and the upper limit is applied before the cast so that it fits in 32 bits.
    const double samples = std::trunc(rate * (r->duration[i] * d->phoneme_factor) * 0.001);
    r->duration[i] = samples < 1 ? 1 : static_cast<int32_t>(std::min(samples, 1e9));
  }
  // 0 stays 0, the mark for no pitch; passing it to rgl_period could turn it into a real period.
  for (int i = 0; i < r->n; ++i) r->pitch[i] = r->pitch[i] > 0 ? rgl_period(d, r->pitch[i]) : 0;
}

int64_t rgl_silence_samples(const RglData* d, int64_t ms) {
  if (ms <= 0) return 0;
  const double s = std::trunc(double(rate_of(d)) * double(ms) * d->silence_factor * 0.001);
  return s > 0 ? static_cast<int64_t>(std::min(s, 1e15)) : 0;
}

// Output of a text past this many times what it asks for (and a second)
// comes from damaged voice data: the run fails before it is sent.
constexpr int64_t kMostOutputTimesPlan = 10;
// A text of which more than 1 / kSilentShare of the diphones gave no signal fails.
constexpr int32_t kSilentShare = 4;

// Adds samples to the text's total, or returns RGL_ERROR without adding them when the limit would
// be passed. With 16000 samples planned at a rate of 16000, the limit is 10 * 16000 + 16000 =
// 176000. The extra second leaves room for texts with little or nothing planned.
int rgl_count_sent(RglData* d, int64_t samples) {
  if (samples <= 0 || rgl_mod.no_prosody) return 0;
  const int64_t rate = rate_of(d);
  if (d->sent + samples <= kMostOutputTimesPlan * d->planned + rate) {
    d->sent += samples;
    return 0;
  }
  where(d);
  const RglDescriptor* desc = d->descriptor;
  SycMessage(MSG_PERTE,
             "la parole du texte durerait %.1f s, plus de %lld fois les %.1f s prevues (voix %s): "
             "donnees de voix endommagees ?\n",
             double(d->sent + samples) / double(rate), static_cast<long long>(kMostOutputTimesPlan),
             double(d->planned) / double(rate), desc != nullptr ? desc->path.c_str() : "?");
  return RGL_ERROR;
}

// Closes the accounts of a text. The counters are copied and cleared first, so the next text
// starts from zero even when this one fails. Of 100 diphones, 25 silent ones pass and 26 give an
// error.
int rgl_end_text(RglData* d) {
  const int32_t asked = d->diphones, silent = d->silent;
  d->planned = d->sent = 0;
  d->diphones = d->silent = 0;
  if (silent == 0 || int64_t(silent) * kSilentShare <= asked) return 0;
  where(d);
  const RglDescriptor* desc = d->descriptor;
  SycMessage(MSG_PERTE, "%d des %d diphones du texte n'ont donne aucun signal (voix %s)\n", silent, asked,
             desc != nullptr ? desc->path.c_str() : "?");
  return RGL_ERROR;
}

int rgl_put_silence(RglData* d, int64_t s) {
  if (s <= 0) return 0;
  if (rgl_count_sent(d, s) != 0) return RGL_ERROR;
  // The item carries whole milliseconds, rounded down: 100 samples at 16000 become 6 ms.
  const int64_t ms = s * 1000 / rate_of(d);
  return put_item(SYC_SIL, static_cast<uint32_t>(std::min<int64_t>(ms, INT32_MAX)), 0, d->task) < 0 ? RGL_ERROR : 0;
}

// ---- spreading ----

// tds builds each target period from two pieces of at most one source period
// each: a target period much longer than the source leaves a gap of silence
// between them, so a voiced period is lowered to at most twice its length.
constexpr double RGL_PITCH_FACTOR_MIN = 0.5;

// Interpolates linearly in frequency, not in period: halfway between periods 100 and 200 the
// result is 1 / 0.0075, about 133, not 150. A segment without length gives its starting period.
double period_at(double p0, double length, double p1, double x) {
  if (!(length > 0)) return p0;
  return 1.0 / (1.0 / p0 + (1.0 / p1 - 1.0 / p0) * x / length);
}

// Sets the time and pitch factors of the periods that carry one phoneme: the second half of
// previous and the first half of next. The other halves are filled when the neighbouring phonemes
// are handled, so a diphone is complete after two calls.
int rgl_spread_prosody(RglPhoneme* r, DiphoneSeg* previous, DiphoneSeg* next) {
  Period periods[2 * SEG_MARKS];
  const int count = carrying_periods(previous, next, periods);
  if (r->n < 1) {
    // Without prosody the source is kept unchanged, with both factors at 1.
    for (int i = 0; i < count; ++i) periods[i].seg->time[periods[i].k] = periods[i].seg->pitch[periods[i].k] = 1.0f;
    return 0;
  }
  if (count == 0) return 0;
  int64_t total = 0;
  for (int j = 0; j < r->n - 1; ++j) total += r->duration[j];
  const int64_t source = int64_t(half_after(previous)) + half_before(next);
  // One time factor serves the whole phoneme. If segments of 400 and 1200 samples fall on 800
  // source samples, the ratio is 2 and target gives them 200 and 600 samples of the source.
  // Comparing in source samples lets the loop walk along the marks.
  const double ratio = source > 0 && total > 0 ? double(total) / double(source) : 1.0;
  const int last = r->n - 2;
  auto target = [&](int j) { return r->duration[j] / ratio; };
  double a = 0;
  int j = 0;
  double examined = 0;
  complete(r, 0);
  for (int i = 0; i < count && j <= last;) {
    DiphoneSeg* s = periods[i].seg;
    const int k = periods[i].k;
    const double q = double(s->marks[k + 1]) - s->marks[k];
    const double length = target(j);
    if (a > length) {
      ++j;
      if (j > last) break;
      // The period just examined did not fit in the segment. Its length is taken off again along
      // with the segment's, so a becomes the period's start relative to the new segment; i has not
      // moved, and the period is tried again there.
      a = a - length - examined;
      complete(r, j);
      continue;
    }
    a += q;
    examined = q;
    // The small margin absorbs rounding in the divided lengths; without it the final period could
    // miss the end of the last segment and get no factors.
    if (a <= length + 0.001) {
      s->time[k] = static_cast<float>(ratio);
      const bool flat = r->pitch[j] == 0 && r->pitch[j + 1] == 0;
      if (flat || s->voiced[k] == 0 || r->pitch[j] <= 0 || r->pitch[j + 1] <= 0) {
        s->pitch[k] = 1.0f;
      } else {
        // a is the end of the period within the segment. The phoneme's final period is instead
        // evaluated at its start, length - q.
        const double x = i == count - 1 && j == last ? length - q : a;
        const double p = period_at(r->pitch[j], length, r->pitch[j + 1], x);
        // The factor is source period over wanted period, so more than 1 raises the pitch. A
        // source of 160 and a target of 400 would give 0.4, which is held at 0.5.
        s->pitch[k] = p > 0 ? static_cast<float>(std::max(q / p, RGL_PITCH_FACTOR_MIN)) : 1.0f;
      }
      ++i;
    }
  }
  return 0;
}

// ---- unit items ----

int rgl_signal_inline(const RglData* d, int p) {
  // Answers whether a part's signal has to travel inside the items: when the part is read as a
  // stream, or when signal_parts covers some of the parts but not this one. A part outside the
  // descriptor gives 0.
  const RglDescriptor* desc = d->descriptor;
  if (desc == nullptr || p < 0 || p >= desc->parts) return 0;
  const int n = rgl_mod.signal_parts;
  if (desc->sig[p] != nullptr && desc->sig[p]->state == SYC_STAD_STREAM) return 1;
  return n >= 1 && n < desc->parts && p >= n;
}

// Sends a reference item without signal, which tells how the units after it are addressed. Without
// a descriptor, coding and rate stay 0.
int rgl_put_ref(RglData* d, int kind) {
  SycUacRefData ref{};
  ref.kind = static_cast<int16_t>(kind);
  if (d->descriptor != nullptr) {
    ref.coding = static_cast<int16_t>(d->descriptor->coding());
    ref.rate = d->descriptor->rate();
  }
  return put_item(SYC_UAC_REF, reinterpret_cast<uintptr_t>(&ref), sizeof ref, d->task) < 0 ? RGL_ERROR : 0;
}

namespace {
// SYC_UAC_REF of kind 4 carrying the diphone's signal.
int put_ref_inline(RglData* d, const DiphoneSeg* seg) {
  // The caller has to make sure that a descriptor exists and that seg->part is within its parts,
  // since both are used here unchecked.
  const RglDescriptor* desc = d->descriptor;
  const SycStad* sig = desc->sig[seg->part];
  SycItem item{SYC_UAC_REF, static_cast<int16_t>(8 + seg->length), 0};
  if (SycTake(d->task, &item) < 0) {
    where(d);
    SycMessage(MSG_PERTE, "manque de memoire pour donnees d'item\n");
    return RGL_ERROR;
  }
  auto* bytes = static_cast<uint8_t*>(item_ptr(item));
  SycUacRefData ref{UAC_REF_INLINE, static_cast<int16_t>(desc->coding()), desc->rate()};
  std::memcpy(bytes, &ref, sizeof ref);
  bool ok = sig != nullptr;
  if (ok) {
    // A streamed part is read from its file at the segment's offset. Otherwise the part must be
    // loaded, and the whole range is checked against the static data before it is copied.
    if (FILE* f = SycStadStream(sig)) {
      ok = fseeko(f, seg->offset, SEEK_SET) == 0 &&
           fread(bytes + 8, 1, static_cast<size_t>(seg->length), f) == static_cast<size_t>(seg->length);
    } else {
      const int64_t at = int64_t(sig->data) + seg->offset;
      ok = sig->state == SYC_STAD_LOADED && at <= INT32_MAX &&
           SycStaticDataHas(SYC_DATA_EXEC, static_cast<int32_t>(at), seg->length);
      if (ok) std::memcpy(bytes + 8, SycStaticDataPtr(SYC_DATA_EXEC, static_cast<int32_t>(at)), seg->length);
    }
  }
  if (!ok) {
    where(d);
    SycMessage(MSG_PERTE, "lecture du signal de diphone impossible (partie %d)\n", seg->part);
    // The item was taken but not put, so it has to be given back here.
    SycSkip(d->task, &item);
    return RGL_ERROR;
  }
  return SycPut(d->task, &item) < 0 ? RGL_ERROR : 0;
}
}  // namespace

// Sends one diphone whose factors are complete, preceded by a reference item where one is needed.
// The signal is named in one of three ways: carried inline, by address in the static data, or by
// part number and offset within the part.
int rgl_put_unit(RglData* d, const DiphoneSeg* seg, int position, const char code[2]) {
  const RglDescriptor* desc = d->descriptor;
  const int p = seg->part;
  const int n = rgl_mod.signal_parts;
  int kind;
  int32_t reference = 0;
  const SycStad* sig = desc != nullptr && p >= 0 && p < desc->parts ? desc->sig[p] : nullptr;
  if (sig != nullptr && sig->state == SYC_STAD_STREAM) {
    if (put_ref_inline(d, seg) != 0) return RGL_ERROR;
    kind = UAC_KIND_INLINE;
  } else if (n < 1) {
    kind = UAC_KIND_ADDRESS;
    reference = static_cast<int32_t>((sig != nullptr ? int64_t(sig->data) : 0) + seg->offset);
    // The reference is sent once and then holds for the following units, until reference_due is
    // set again.
    if (d->reference_due) {
      if (rgl_put_ref(d, UAC_REF_ADDRESS) != 0) return RGL_ERROR;
      d->reference_due = 0;
    }
  } else if (desc != nullptr && n < desc->parts && p >= n) {
    if (put_ref_inline(d, seg) != 0) return RGL_ERROR;
    kind = UAC_KIND_INLINE;
    // An inline reference has now gone out in between, so the next unit named by part has to send
    // its UAC_REF_PARTS again.
    d->reference_due = 1;
  } else {
    kind = static_cast<int8_t>(p);
    reference = seg->offset;
    if (d->reference_due) {
      if (rgl_put_ref(d, UAC_REF_PARTS) != 0) return RGL_ERROR;
      d->reference_due = 0;
    }
  }
  const int m = seg->count, b = 1;
  double samples = 0;
  // Output length is the sum of the periods times their time factors: marks 0, 160, 320 with
  // factors of 1.5 give 480 samples. It is counted before the item is taken, so a refusal leaves
  // no item to release.
  for (int k = 0; k + 1 < m; ++k) samples += double(seg->marks[k + 1] - seg->marks[k]) * seg->time[k];
  if (rgl_count_sent(d, static_cast<int64_t>(std::clamp(samples, 0.0, 1e15))) != 0) return RGL_ERROR;
  SycItem item{SYC_UAC_FAC, static_cast<int16_t>(uac_fac_length(m, b)), 0};
  if (SycTake(d->task, &item) < 0) {
    where(d);
    SycMessage(MSG_PERTE, "manque de memoire pour donnees item\n");
    return RGL_ERROR;
  }
  auto* bytes = static_cast<uint8_t*>(item_ptr(item));
  SycUacFacData head{};
  head.reference = reference;
  head.kind = static_cast<int8_t>(kind);
  head.position = static_cast<uint8_t>(position);
  head.n = static_cast<int16_t>(m);
  // For other codings the two frame fields stay 0 from the initialisation.
  if (desc != nullptr && desc->coding() == DICO_FRAME) {
    head.first_frame = seg->first_frame;
    head.frame_offset = seg->frame_offset;
  }
  head.b = b;
  std::memcpy(bytes, &head, sizeof head);
  // m marks enclose m - 1 periods, so the time and pitch tables have one entry fewer than marks
  // and voiced.
  std::memcpy(bytes + uac_fac_time_at(m), seg->time, 4 * size_t(m - 1));
  std::memcpy(bytes + uac_fac_pitch_at(m), seg->pitch, 4 * size_t(m - 1));
  std::memcpy(bytes + uac_fac_marks_at(m), seg->marks, 4 * size_t(m));
  std::memcpy(bytes + uac_fac_voiced_at(m), seg->voiced, 2 * size_t(m));
  const int16_t boundary = static_cast<int16_t>(seg->boundary);
  std::memcpy(bytes + uac_fac_boundary_at(m), &boundary, 2);
  std::memcpy(bytes + uac_fac_code_at(m, b), code, 2);
  return SycPut(d->task, &item) < 0 ? RGL_ERROR : 0;
}

// ---- phonemes and units ----

void rgl_drop_unit(RglData* d) {
  // The counts alone make the stored phonemes invalid. Both buffers are emptied too, because
  // either may hold a diphone that has not been sent.
  d->uac.count = 0;
  d->phonemes = 0;
  d->pending = 0;
  seg_empty(&d->seg[0]);
  seg_empty(&d->seg[1]);
}

// Decodes a phoneme item into the next free record, with times and pitches still in the item's
// units. With the voice disabled the item is passed on to the output instead. Otherwise the item
// is released on every path.
int rgl_store_phoneme(RglData* d, SycItem* item) {
  if (!d->voice.enabled) {
    acquire(d, item);
    SycPut(d->task, item);
    return 0;
  }
  if (d->phonemes >= MAX_PHON_UAC) {
    where(d);
    SycMessage(MSG_INTERVENTION, "Depassement de MAX_PHON_UAC. " "Traitement interrompu.\n");
    d->phonemes = 0;
    d->uac.count = 0;
    release(d, item);
    return RGL_ERROR;
  }
  acquire(d, item);
  if (d->uac.count <= 0) {
    // With no unit open just the latest phoneme is kept, in slot 0, as the start of the unit to
    // come.
    d->phonemes = 0;
  } else if (d->phonemes >= d->uac.count) {
    where(d);
    SycMessage(MSG_ATTENTION, "commande prosodique surnumeraire ignoree: %s\n", item_dump(*item, 1, 1));
    // The unit already has all its phonemes. Processing it with this item sends what is ready and
    // closes it; the surplus phoneme itself is not stored.
    const int result = rgl_process_units(d, item);
    release(d, item);
    return result;
  }
  SycPhoData pho{};
  const int bytes = item->length < 0 ? -item->length : 0;
  if (bytes > 0) std::memcpy(&pho, item_ptr(*item), std::min<size_t>(bytes, sizeof pho));
  RglPhoneme& r = d->phoneme[d->phonemes];
  r = RglPhoneme{};
  // Only the segments the payload really holds count.
  int s = bytes >= 8 ? std::min<int>(pho.n, (bytes - 8) / 4) : 0;
  if (s < 1) {
    r.n = 0;
  } else {
    if (s > MAX_SEGMENT) {
      where(d);
      SycMessage(MSG_ATTENTION, "nombre de segments trop grand dans: %s\n - Augmentez MAX_SEGMENT dans appl\n",
                 item_dump(*item, 1, 1));
      s = MAX_SEGMENT;
    }
    r.n = s + 1;
    const int c = pho.pitch;
    // The pitch field may carry an added offset saying that the phoneme has no end pitch or no
    // start pitch. The offset is removed to get the real start, and forced remembers which point
    // to clear.
    int start = c, forced = -1;
    if (c >= PHO_PITCH_NOEND) {
      start = c - PHO_PITCH_NOEND;
      forced = s;
    } else if (c >= PHO_PITCH_NOSTART) {
      start = c - PHO_PITCH_NOSTART;
      forced = 0;
    }
    r.pitch[0] = start;
    for (int i = 0; i < s; ++i) {
      r.duration[i] = pho.seg[i].dur;
      // Steps are relative to the point before: a start of 120 with steps 10 and -20 gives 120,
      // 130, 110.
      r.pitch[i + 1] = r.pitch[i] + pho.seg[i].step;
    }
    // Cleared after the loop because the later points are built up from the start value. The
    // spreading then fills the 0 from the other end of the segment.
    if (forced >= 0) r.pitch[forced] = 0;
  }
  r.code[0] = pho.phoneme[0];
  r.code[1] = pho.phoneme[1];
  r.code[2] = '\0';
  r.converted = 0;
  ++d->phonemes;
  release(d, item);
  return 0;
}

namespace {
void convert_prosody(RglData* d) {
  const int count = d->uac.count;
  if (rgl_mod.no_prosody) {
    for (int i = 0; i < count; ++i) no_prosody(&d->phoneme[i]);
    return;
  }
  // Phonemes the unit expects but that have not arrived get an empty record with blank codes, so
  // the loop over the unit finds a valid record at each index.
  for (int i = d->phonemes; i < count; ++i) {
    d->phoneme[i] = RglPhoneme{};
    d->phoneme[i].code[0] = d->phoneme[i].code[1] = ' ';
  }
  if (d->phonemes < count) d->phonemes = count;
  for (int i = 0; i < count; ++i) rgl_convert_record(d, &d->phoneme[i]);
}

// Names diphone i of the open unit by its phonemes' codes ("?" for one not
// yet received), for the messages of the segmentation lookup.
void name_diphone(RglData* d, int i) {
  auto code = [&](int k) -> std::string {
    if (k < 0 || k >= d->phonemes) return "?";
    std::string c(d->phoneme[k].code, strnlen(d->phoneme[k].code, 2));
    while (!c.empty() && c.back() == ' ') c.pop_back();
    return c.empty() ? "?" : c;
  };
  std::snprintf(d->diphone, sizeof d->diphone, "%s-%s", code(i).c_str(), code(i + 1).c_str());
}

// Samples the phoneme asks for: its durations, or without prosody the
// source periods that carry it.
int64_t planned_samples(const RglPhoneme* r, const DiphoneSeg* previous, const DiphoneSeg* next) {
  if (r->n < 1) return std::max<int64_t>(0, int64_t(half_after(previous)) + half_before(next));
  int64_t total = 0;
  for (int j = 0; j < r->n - 1; ++j) total += std::max(0, r->duration[j]);
  return total;
}

// The payload of a SYC_UAC_ID as far as it goes; the rest reads as zero.
SycUacIdData uac_of(const SycItem& item) {
  SycUacIdData u{};
  const int bytes = item.length < 0 ? -item.length : 0;
  if (bytes > 0 && item.data != 0) std::memcpy(&u, item_ptr(item), std::min<size_t>(bytes, sizeof u));
  return u;
}
}  // namespace

// Handles the open unit's phonemes, using the arriving item to decide what follows the last one:
// the first diphone of a new unit, a silence, or nothing. Diphones go out one phoneme late, once
// both halves have their factors. A consumed unit or silence is turned into SYC_NOP; with the
// voice disabled the item is left alone.
int rgl_process_units(RglData* d, SycItem* item) {
  acquire(d, item);
  if (!d->voice.enabled) return 0;
  const bool is_uac = item->type == SYC_UAC_ID;
  SycUacIdData arriving{};
  if (is_uac) {
    arriving = uac_of(*item);
    if (arriving.count > MAX_PHON_UAC) {
      where(d);
      SycMessage(MSG_INTERVENTION, "Depassement de MAX_PHON_UAC. " "Traitement interrompu.\n");
      release(d, item);
      item->type = SYC_NOP;
      rgl_drop_unit(d);
      return RGL_ERROR;
    }
    if (d->uac.count <= 0 && d->phonemes == 0) {
      where(d);
      SycMessage(MSG_ATTENTION, "SYC_UAC_ID sans SYC_PHO initial, ignore: %s\n", item_dump(*item, 1, 1));
      release(d, item);
      item->type = SYC_NOP;
      rgl_drop_unit(d);
      return 0;
    }
  }
  int start;
  if (d->uac.count <= 0) {
    start = 0;
    d->uac.count = 0;
    if (is_uac) {
      // The stored first phoneme is treated as a unit of one, with an empty previous buffer. This
      // looks up the new unit's first diphone and leaves it ready for the next call.
      d->uac.count = 1;
      seg_empty(&d->seg[d->previous]);
    }
    if (d->phonemes > 0) rgl_convert_record(d, &d->phoneme[0]);
  } else {
    convert_prosody(d);
    // Phoneme 0 was already handled as the last phoneme of the unit before.
    start = 1;
  }
  // The silence is planned before anything is sent, so that the limit in rgl_count_sent already
  // allows for it.
  if (item->type == SYC_SIL) d->planned += rgl_silence_samples(d, static_cast<int32_t>(item_value(*item)));
  int result = 0;
  const int count = d->uac.count;
  for (int i = start; i < count && result == 0; ++i) {
    DiphoneSeg* previous = &d->seg[d->previous];
    DiphoneSeg* next = &d->seg[1 - d->previous];
    RglPhoneme* record = &d->phoneme[i];
    if (i < count - 1 || is_uac) {
      name_diphone(d, i);
      ++d->diphones;
      // At the unit's last phoneme the next diphone comes from the arriving unit, since both units
      // share that phoneme.
      const int looked = i < count - 1 ? dic_reg_segment(d, d->uac, i, next) : dic_reg_segment(d, arriving, 0, next);
      if (looked != 0 || next->count < 2) ++d->silent;
    } else {
      seg_empty(next);
    }
    if (i == 0) {
      const int64_t p = d->pending;
      // A phoneme without durations shares the owed silence with the diphone's first half. With
      // 1000 samples owed and a half of 300, 700 go out as silence and the half supplies the rest;
      // with 200 owed, the half is shortened to 200.
      if (record->n == 0 && !rgl_mod.no_prosody) {
        const int64_t half = half_before(next);
        if (half < p)
          result = rgl_put_silence(d, p - half);
        else if (p > 0 && p < half)
          silent_half(record, p);
      } else if (p > 0) {
        result = rgl_put_silence(d, p);
      }
      d->pending = 0;
    }
    if (i == count - 1 && item->type == SYC_SIL) {
      const int64_t g = rgl_silence_samples(d, static_cast<int32_t>(item_value(*item)));
      if (record->n > 0 || rgl_mod.no_prosody) {
        d->pending = g;
      } else {
        const int64_t h = d->descriptor->ten_ms;
        const int64_t half = std::max(0, half_after(previous));
        // If the silence is long enough, the diphone's second half keeps its length and the
        // remainder is owed. Otherwise the silence is divided in proportion: g 400, h 160 and half
        // 640 leave 400 * 160 / 800 = 80 pending and shrink the half to 320.
        if (half < g - h) {
          d->pending = g - half;
        } else {
          d->pending = h + half > 0 ? g * h / (h + half) : 0;
          silent_half(record, std::max<int64_t>(g - d->pending, 1));
        }
      }
    }
    d->planned += planned_samples(record, previous, next);
    if (result == 0) result = rgl_spread_prosody(record, previous, next);
    // previous now has factors in both halves and can go out. It must be sent before the swap, as
    // its buffer receives the following diphone.
    if (result == 0 && previous->count > 1) {
      const int position = next->count <= 1 ? UAC_POS_LAST : i == count - 1 ? UAC_POS_UNIT_END : UAC_POS_INSIDE;
      // The code is that of the phoneme the diphone starts in, one before the current one.
      result = rgl_put_unit(d, previous, position, d->phoneme[i > 0 ? i - 1 : 0].code);
    }
    d->previous = 1 - d->previous;
  }
  const bool processed = start < count;
  rgl_flush_fifo(d);
  switch (item->type) {
    case SYC_UAC_ID:
      d->uac = arriving;
      release(d, item);
      item->type = SYC_NOP;
      // The last phoneme of this unit is also the first of the arriving one. It moves to slot 0
      // already converted, and the return skips the reset at the end, which would close the new
      // unit.
      d->phoneme[0] = d->phoneme[d->phonemes - 1];
      d->phonemes = 1;
      return result;
    case SYC_SIL:
      // With no phoneme handled, the loop did not account for this silence, so it is added to what
      // is owed; silences in a row add up.
      if (!processed) d->pending += rgl_silence_samples(d, static_cast<int32_t>(item_value(*item)));
      item->type = SYC_NOP;
      [[fallthrough]];
    case SYC_VOX:
    case SYC_SGM:
      // The excess is sent at once and up to hundred_ms is held back for the next unit's first
      // phoneme to absorb: with 5000 owed and hundred_ms at 1600, 3400 go out.
      if (d->pending > d->descriptor->hundred_ms) {
        if (result == 0) result = rgl_put_silence(d, d->pending - d->descriptor->hundred_ms);
        d->pending = d->descriptor->hundred_ms;
      }
      break;
    case SYC_FLUSH:
    case SYC_NIP:
    case SYC_FIN:
      if (d->pending > 0 && result == 0) result = rgl_put_silence(d, d->pending);
      d->pending = 0;
      // rgl_end_text runs even after a failure, so that the counters are cleared; an earlier error
      // keeps precedence over its result.
      if (const int ended = rgl_end_text(d); result == 0) result = ended;
      break;
    default:
      d->pending = 0;
      break;
  }
  d->uac.count = 0;
  d->phonemes = 0;
  return result;
}
