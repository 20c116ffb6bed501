#include "psola/rgl_segment.h"
#include <algorithm>
#include <cstdarg>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/rgl_regulation.h"
#include "psola/rgl_task.h"

namespace {
int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

int refuse(RglData* d, DiphoneSeg* seg, int result, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int refuse(RglData* d, DiphoneSeg* seg, int result, const char* format, ...) {
  SycWhere(d->task, nullptr, 0);
  va_list args;
  va_start(args, format);
  SycMessageV(MSG_ATTENTION, format, args);
  va_end(args);
  seg_empty(seg);
  return result;
}

// The segmentation file of part p and the diphone being looked up, for messages.
const char* seg_path(const RglData* d, int p) {
  const RglDescriptor* desc = d->descriptor;
  return desc != nullptr && p >= 0 && p < desc->parts && desc->seg[p] != nullptr ? desc->seg[p]->path : "?";
}
const char* sig_path(const RglData* d, int p) {
  const RglDescriptor* desc = d->descriptor;
  return desc != nullptr && p >= 0 && p < desc->parts && desc->sig[p] != nullptr ? desc->sig[p]->path : "?";
}

int bad_marks(RglData* d, DiphoneSeg* seg, int p, int64_t at) {
  return refuse(d, seg, RGL_ERROR, "erreur interne: marquage de diphone incorrect (diphone %s, enregistrement a l'octet %lld de %s)\n",
                d->diphone, static_cast<long long>(at), seg_path(d, p));
}

// Reads size bytes at offset of a segmentation or signal file (loaded data
// or an open stream) into out; 1 when they all lie inside the file.
int read_file_bytes(const SycStad* stad, int64_t file_size, int64_t offset, int size, void* out) {
  if (stad == nullptr || offset < 0 || size < 0) return 0;
  if (file_size >= 0 && offset + size > file_size) return 0;
  if (FILE* f = SycStadStream(stad)) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           fread(out, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  }
  if (stad->state != SYC_STAD_LOADED || offset + size > INT32_MAX - int64_t(stad->data)) return 0;
  const int32_t at = stad->data + static_cast<int32_t>(offset);
  if (!SycStaticDataHas(SYC_DATA_EXEC, at, size)) return 0;
  std::memcpy(out, SycStaticDataPtr(SYC_DATA_EXEC, at), static_cast<size_t>(size));
  return 1;
}
// Where the diphone of a record lies, and its marks; for kMisplaced, the
// first mark out of place.
struct RecordSpan {
  int64_t offset, length, count, boundary, samples;
  int32_t mark;
};
enum { kSpanOk = 0, kBadMarks = 1, kOutsideSignal = 2, kMisplaced = 3 };

// Samples of a diphone signal of `length` bytes: frames of 32 bytes hold 256.
int64_t span_samples(const RglDescriptor* desc, int64_t length) {
  if (desc->coding() == DICO_FRAME) return length / 32 * 256;
  return length / std::max<int32_t>(1, desc->format[1]);
}

// The span of record r of part p: kSpanOk, kBadMarks for mark indices or a
// signal span that cannot be, kMisplaced for a mark outside the diphone's
// samples or before the one ahead of it, kOutsideSignal for a signal past
// the file rgl holds.
int record_span(const RglDescriptor* desc, int p, const SegRecord& r, RecordSpan* s) {
  // Little-endian words on every host this builds for.
  const int32_t* R = r.w;
  int64_t offset = R[4], length = int64_t(R[5]) - R[4];
  if (desc->coding() == DICO_FRAME) {
    offset = int64_t(R[4]) * 32;
    length = (int64_t(R[5]) - R[4] + 1) * 32;
  } else if (desc->compression == 0) {
    offset = int64_t(R[4]) * 512;
    length = (int64_t(R[5]) - R[4] + 1) * 512;
  }
  const int64_t count = int64_t(R[11]) - R[9] + 1, boundary = int64_t(R[10]) - R[9];
  *s = RecordSpan{offset, length, count, boundary, 0, 0};
  if (!(count > 0 && count <= SEG_MARKS && boundary >= 0 && boundary < count && R[9] >= 0 &&
        R[11] < SEG_MARKS && R[9] <= R[11]))
    return kBadMarks;
  if (offset < 0 || length < 0 || offset > INT32_MAX || length > INT32_MAX) return kBadMarks;
  // Every mark is a sample of the diphone's own signal, in order: a mark
  // past it would be read as a period or a pause of that many samples.
  s->samples = span_samples(desc, length);
  for (int64_t k = 0; k < count; ++k) {
    const int32_t m = R[16 + 2 * (R[9] + k)];
    if (m < 0 || m >= std::max<int64_t>(s->samples, 1) || (k > 0 && m < R[16 + 2 * (R[9] + k - 1)])) {
      s->mark = static_cast<int32_t>(k);
      return kMisplaced;
    }
  }
  // A signal that rgl holds must lie inside its file.
  if (desc->sig[p] != nullptr && desc->sig_size[p] >= 0 && offset + length > desc->sig_size[p]) return kOutsideSignal;
  return kSpanOk;
}
}  // namespace

namespace {
// 1 when the signal file of part p holds two different bytes; else 0 after a
// level-5 message: a file of one byte repeated (0xFF, zeros) carries no speech.
int signal_varies(const RglDescriptor* desc, int p) {
  const SycStad* sig = desc->sig[p];
  const int64_t size = desc->sig_size[p];
  if (sig == nullptr || size <= 0) return 1;
  std::vector<uint8_t> piece(65536);
  int first = -1;
  for (int64_t at = 0; at < size;) {
    const int n = static_cast<int>(std::min<int64_t>(int64_t(piece.size()), size - at));
    if (!read_file_bytes(sig, size, at, n, piece.data())) return 1;
    if (first < 0) first = piece[0];
    for (int k = 0; k < n; ++k)
      if (piece[size_t(k)] != first) return 1;
    at += n;
  }
  SycMessage(MSG_FATALE, "Signal file %s refused: each of its %lld bytes is 0x%02X\n", sig->path,
             static_cast<long long>(size), first);
  return 0;
}

// Counts of the voiced source periods by length (the last count: that long or longer).
constexpr int kPeriodCounts = 4096;
// Fewer voiced periods than this tell nothing of the rate.
constexpr int64_t kPeriodsForRate = 1000;
// How far past its descriptor's pitch range a voice's median pitch may lie.
constexpr double kPitchMargin = 1.25;

// Median voiced period of the counts, 0 without enough of them.
int median_period(const std::vector<int64_t>& counts) {
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  if (total < kPeriodsForRate) return 0;
  int64_t seen = 0;
  for (int n = 0; n < kPeriodCounts; ++n)
    if ((seen += counts[size_t(n)]) * 2 >= total) return n;
  return 0;
}
}  // namespace

int rgl_check_part(const RglDescriptor* desc, int p) {
  if (desc == nullptr || p < 0 || p >= desc->parts || desc->seg_size[p] < 0) return 1;
  if (!signal_varies(desc, p)) return 0;
  if (desc->compression != 0) return 1;
  const char* path = desc->seg[p]->path;
  const int64_t records = desc->seg_size[p] / int64_t(sizeof(SegRecord));
  int64_t marked = 0, inside = 0;
  std::vector<int64_t> periods(kPeriodCounts);
  SegRecord r;
  for (int64_t k = 0; k < records; ++k) {
    if (!read_file_bytes(desc->seg[p], desc->seg_size[p], k * int64_t(sizeof r), sizeof r, &r)) break;
    RecordSpan span;
    const int fault = record_span(desc, p, r, &span);
    if (fault == kMisplaced) {
      const int32_t* R = r.w;
      const int j = R[9] + span.mark;
      SycMessage(MSG_FATALE,
                 "Segmentation file %s refused: mark %d of record %lld (at %d) %s\n", path, span.mark,
                 static_cast<long long>(k), R[16 + 2 * j],
                 R[16 + 2 * j] < 0 || R[16 + 2 * j] >= span.samples ? "lies outside the diphone's signal"
                                                                     : "comes before the mark before it");
      return 0;
    }
    if (fault == kBadMarks || span.count < 2 || span.length <= 0) continue;
    ++marked;
    if (fault != kSpanOk) continue;
    ++inside;
    for (int64_t m = 0; m + 1 < span.count; ++m) {
      const int j = r.w[9] + int(m);
      if (r.w[17 + 2 * j] == 0) continue;
      const int64_t q = int64_t(r.w[16 + 2 * j + 2]) - r.w[16 + 2 * j];
      if (q > 0) ++periods[size_t(std::min<int64_t>(q, kPeriodCounts - 1))];
    }
  }
  if (inside == 0) {
    if (marked == 0) {
      SycMessage(MSG_FATALE, "Segmentation file %s refused: none of its %lld records marks a diphone\n", path,
                 static_cast<long long>(records));
    } else {
      SycMessage(MSG_FATALE, "Signal file %s refused: the signal of no diphone lies inside its %lld bytes\n",
                 desc->sig[p]->path, static_cast<long long>(desc->sig_size[p]));
    }
    return 0;
  }
  // At the rate the descriptor gives, the voiced periods' median pitch lies
  // in the descriptor's pitch range (widened by a quarter): a descriptor of
  // another rate (16 kHz signals declared at 8000 Hz) halves or doubles it.
  const int median = median_period(periods);
  const double lowest = desc->pitch[0] / kPitchMargin, highest = desc->pitch[2] * kPitchMargin;
  if (median > 0 && highest > 0) {
    const double f0 = double(desc->rate()) / median;
    if (f0 > highest || f0 < lowest) {
      SycMessage(MSG_FATALE,
                 "Segmentation file %s refused: its voiced periods (median %d samples) give %.0f Hz at the "
                 "descriptor's %d Hz, outside its pitch range of %d to %d Hz\n",
                 path, median, f0, desc->rate(), desc->pitch[0], desc->pitch[2]);
      return 0;
    }
  }
  return 1;
}

void seg_empty(DiphoneSeg* seg) {
  seg->offset = seg->length = 0;
  seg->part = 0;
  seg->count = 1;
  seg->boundary = 0;
  seg->marks[0] = 0;
  seg->voiced[0] = 0;
  seg->time[0] = seg->pitch[0] = 1.0f;
  seg->first_frame = 0;
  seg->frame_offset = 0;
}

int dic_reg_unpack(const uint8_t* p, int size, int rate, int coding, SegRecord* r, int16_t* frame_offset) {
  std::memset(r, 0, sizeof *r);
  *frame_offset = 0;
  if (size < 16) return 0;
  const int32_t start = get32(p), end = get32(p + 4);
  const int16_t h = get16(p + 8);
  const int m = get16(p + 10);
  const int boundary = get16(p + 12);
  const int64_t list = (coding == DICO_FRAME ? 12 : 10) + 2 * std::abs(int(h));
  if (list > size || m < 0 || m > SEG_MARKS - 2) return 0;
  r->w[0] = std::abs(int(h));
  r->w[4] = start == INT32_MIN ? INT32_MAX : std::abs(start);
  r->w[5] = end == INT32_MIN ? INT32_MAX : std::abs(end);
  int64_t last;
  if (coding == DICO_MULAW || coding == DICO_ALAW) {
    last = int64_t(r->w[5]) - r->w[4] - 1;
  } else if (coding == DICO_FRAME) {
    *frame_offset = get16(p + 14);
    last = int64_t(r->w[5]) - *frame_offset;
    r->w[5] = (r->w[5] >> 8) + 1 + r->w[4];
  } else {
    last = (int64_t(r->w[5]) - r->w[4]) / 2 - 1;
  }
  r->w[8] = static_cast<int32_t>(last);
  r->w[9] = 0;
  r->w[10] = boundary + 1;
  r->w[11] = m + 1;
  r->w[15] = m + 2;
  int32_t* pos = &r->w[16];  // pos[2j] position, pos[2j + 1] voiced flag of mark j
  int64_t at = list;
  int64_t running = 0;
  int k = 1;
  while (k <= m) {
    if (at + 2 > size) return 0;
    const int v = get16(p + at);
    at += 2;
    if (v < 0) {
      if (k - v > SEG_MARKS) return 0;
      for (int j = 0; j < -v; ++j, ++k) {
        running += rate / 100;
        pos[2 * k] = static_cast<int32_t>(running);
        pos[2 * k + 1] = 0;
      }
    } else {
      if (k + v > SEG_MARKS || at + 2 * int64_t(v) > size) return 0;
      for (int j = 0; j < v; ++j, ++k, at += 2) {
        const int s = get16(p + at);
        running += std::abs(s);
        pos[2 * k] = static_cast<int32_t>(running);
        pos[2 * k + 1] = s >= 0;
      }
    }
  }
  pos[0] = 0;
  pos[1] = h >= 0;
  pos[2 * (m + 1)] = r->w[8];
  pos[2 * (m + 1) + 1] = end >= 0;
  for (int j = m + 2; j < SEG_MARKS; ++j) pos[2 * j] = pos[2 * j + 1] = 0;
  r->w[12] = r->w[13] = r->w[14] = 0;
  r->w[7] = pos[2 * r->w[10]];
  return 1;
}

int dic_reg_segment(RglData* d, const SycUacIdData& uac, int i, DiphoneSeg* seg) {
  seg_empty(seg);
  const int c = uac.count;
  if (c < 2 || c > UAC_MAX_PHONES)
    return refuse(d, seg, RGL_ERROR, "reception d'uac_id de longueur incorrecte (%d)\n", c);
  if (i < 0 || i > c - 2) {
    return refuse(d, seg, RGL_ERROR,
                  "erreur interne: requete pour le diphone d'indice %d"
                  " dans une uac de longueur %d.\n",
                  i, c);
  }
  const RglDescriptor* desc = d->descriptor;
  const int p = uac.part;
  if (desc == nullptr || p < 0 || p >= desc->parts) {
    const int voice = d->voice.current;
    return refuse(d, seg, RGL_ERROR,
                  "reception d'uac_id specifiant une partie de "
                  "dictionnaire incorrecte (%d), pour la voix #%d (%s)\n",
                  p, voice + 1, vox_get(voice));
  }
  const SycStad* file = desc->seg[p];
  const int64_t size = desc->seg_size[p];
  SegRecord r;
  int16_t frame_offset = 0;
  if (desc->compression == 0) {
    if (!read_file_bytes(file, size, uac.ids[i], sizeof r, &r)) return bad_marks(d, seg, p, uac.ids[i]);
  } else {
    const int64_t length = int64_t(uac.ids[i + 1]) - uac.ids[i];
    if (length < 16 || length > SYC_MAX_PAYLOAD * 64) return bad_marks(d, seg, p, uac.ids[i]);
    if (d->scratch_size < length) {
      const int32_t grown = static_cast<int32_t>(length * 1.1);
      auto* bigger = static_cast<uint8_t*>(std::realloc(d->scratch, static_cast<size_t>(grown)));
      if (bigger == nullptr) return refuse(d, seg, RGL_NO_MEMORY, "Allocation de memoire impossible.\n");
      d->scratch = bigger;
      d->scratch_size = grown;
    }
    if (!read_file_bytes(file, size, uac.ids[i], static_cast<int>(length), d->scratch) ||
        !dic_reg_unpack(d->scratch, static_cast<int>(length), desc->rate(), desc->coding(), &r, &frame_offset))
      return bad_marks(d, seg, p, uac.ids[i]);
  }
  const int32_t* R = r.w;
  RecordSpan span;
  const int fault = record_span(desc, p, r, &span);
  if (fault == kBadMarks || fault == kMisplaced) return bad_marks(d, seg, p, uac.ids[i]);
  if (fault == kOutsideSignal)
    return refuse(d, seg, RGL_ERROR, "signal de diphone hors du fichier de signal %s (%lld+%lld, diphone %s, enregistrement a l'octet %lld de %s)\n",
                  sig_path(d, p), static_cast<long long>(span.offset), static_cast<long long>(span.length), d->diphone,
                  static_cast<long long>(uac.ids[i]), seg_path(d, p));
  const int64_t offset = span.offset, length = span.length, count = span.count, boundary = span.boundary;
  if (desc->coding() == DICO_FRAME) {
    seg->first_frame = R[4];
    seg->frame_offset = desc->compression != 0 ? frame_offset : 0;
  }
  if (rgl_signal_inline(d, p) && length > UAC_REF_MAX_INLINE)
    return refuse(d, seg, RGL_ERROR, "signal de diphone trop long pour un item (%lld octets)\n",
                  static_cast<long long>(length));
  seg->part = p;
  seg->offset = static_cast<int32_t>(offset);
  seg->length = static_cast<int32_t>(length);
  seg->count = static_cast<int32_t>(count);
  seg->boundary = static_cast<int32_t>(boundary);
  for (int k = 0; k < count; ++k) {
    seg->marks[k] = R[16 + 2 * (R[9] + k)];
    seg->voiced[k] = static_cast<int16_t>(R[17 + 2 * (R[9] + k)] & 0xFFFF);
    seg->time[k] = seg->pitch[k] = 1.0f;
  }
  return 0;
}
