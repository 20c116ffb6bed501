/*
 * Turns the signal references of the diphones into sample views that synthesis can read. An
 * accepted reference item becomes a counted TdsRef in the first of two slots, the previous one
 * moving to the second, and a change of rate flushes the old output first. For a unit, the source
 * bytes are located in static data, a file or the reference item itself. Linear samples held in
 * memory are viewed in place, while the other codings and file reads go into a buffer the unit
 * owns. A source that is too short gives a shorter view or zeros, not an error.
 */
#include "psola/tds_signal.h"
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "psola/tds_frames.h"
#include "psola/tds_psola.h"

namespace {
// mu-law magnitudes of the bytes 128 to 255; byte b < 128 reads -T[b + 128].
constexpr int16_t kMuLaw[128] = {
    32256, 31228, 30200, 29172, 28143, 27115, 26087, 25059, 24031, 23002, 21974, 20946, 19918, 18889, 17861, 16833,
    16062, 15548, 15033, 14519, 14005, 13491, 12977, 12463, 11949, 11435, 10920, 10406, 9892,  9378,  8864,  8350,
    7964,  7707,  7450,  7193,  6936,  6679,  6422,  6165,  5908,  5651,  5394,  5137,  4880,  4623,  4365,  4108,
    3916,  3787,  3659,  3530,  3402,  3273,  3144,  3016,  2887,  2759,  2630,  2502,  2373,  2245,  2116,  1988,
    1891,  1827,  1763,  1698,  1634,  1570,  1506,  1441,  1377,  1313,  1249,  1184,  1120,  1056,  992,   927,
    879,   847,   815,   783,   751,   718,   686,   654,   622,   590,   558,   526,   494,   461,   429,   397,
    373,   357,   341,   325,   309,   293,   277,   261,   245,   228,   212,   196,   180,   164,   148,   132,
    120,   112,   104,   96,    88,    80,    72,    64,    56,    48,    40,    32,    24,    16,    8,     0,
};

void fail(TdsData* d, const char* text) {
  SycWhere(d->task, nullptr, 0);
  SycMessage(MSG_PERTE, "%s", text);
}

// Largest k <= n such that the k * size bytes at offset lie in static data segment 0.
int32_t static_samples(int32_t offset, int32_t n, int size) {
  if (offset <= 0 || n <= 0) return 0;
  if (SycStaticDataHas(SYC_DATA_EXEC, offset, n * size)) return n;
  // Bisection, relying on a shorter run fitting whenever a longer one does. With n = 10 and 6
  // samples present, mid takes 5 (fits), 7 (does not) and 6 (fits), and 6 is returned.
  int32_t lo = 0, hi = n;  // lo fits, hi does not
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    (SycStaticDataHas(SYC_DATA_EXEC, offset, mid * size) ? lo : hi) = mid;
  }
  return lo;
}

// Bytes to samples by the coding, into a new owned buffer of n samples; for
// coding 80, `avail` compressed bytes decoded from the frame that holds the
// unit's first sample, then moved down by its offset in that frame.
int decode_into(TdsData* d, TdsUnit* u, const uint8_t* bytes, int32_t n, int coding, int64_t avail = 0) {
  std::free(u->owned);
  u->owned = nullptr;
  const int32_t offset = coding == DICO_FRAME ? u->head.frame_offset : 0;
  // Always rounds up past offset + n, adding a whole frame on an exact multiple. At 256 samples a
  // frame, offset 10 and n 300 give 512 samples. The byte count computed in tds_unit_signal uses
  // the same rounding, so the two must change together.
  const int32_t size = coding == DICO_FRAME ? ((offset + n) / DECOMP_FRAME_BITS + 1) * DECOMP_FRAME_BITS : n;
  // At least one element is requested, so that a null result can only mean failure. Zeroing makes
  // samples the decoder does not write silent.
  u->owned = static_cast<int16_t*>(std::calloc(size_t(size > 0 ? size : 1), sizeof(int16_t)));
  if (u->owned == nullptr) {
    fail(d, "Allocation memoire impossible...\n");
    return TDS_ERROR;
  }
  if (coding == DICO_FRAME) {
    // Only a negative result is an error; a partial decode returns 0 and goes on with what the
    // buffer holds. On error the buffer stays attached to the unit, and the next decode frees it.
    if (decode_unit(d->descriptor->decomp, bytes, avail, u->owned, size, u->head.first_frame) < 0) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "tds: valeurs non finies au decodage des trames %d et suivantes (%s)\n",
                 u->head.first_frame, d->descriptor->decomp->name.c_str());
      return TDS_ERROR;
    }
    // The ranges overlap, hence memmove. Afterwards index 0 is the unit's first sample, which its
    // marks count from.
    std::memmove(u->owned, u->owned + offset, size_t(size - offset) * sizeof(int16_t));
    n = n < size - offset ? n : size - offset;
  } else if (coding == DICO_MULAW) mulaw_expand(bytes, u->owned, n);
  else if (coding == DICO_ALAW) alaw_expand(bytes, u->owned, n);
  else if (n > 0) std::memcpy(u->owned, bytes, size_t(n) * 2);
  // The samples no longer depend on the reference, so the 1 or 2 that tds_unit_signal may have set
  // in inline_source is reset to 0.
  u->src = TdsView{u->owned, nullptr, 0, n};
  u->inline_source = 0;
  return 0;
}

// Kind 3: the unit's bytes from the reference's file at its byte offset; a
// short read leaves zeros.
int read_from_file(TdsData* d, TdsUnit* u, int32_t n, int size, int coding) {
  FILE* f = u->ref->file;
  struct stat st;
  int64_t avail = 0;
  // Counts whole samples between the unit's offset and the end of the file: 1000 bytes, offset 900
  // and 2-byte samples give 50. An offset past the end goes negative and becomes a count of 0.
  if (f != nullptr && u->head.reference >= 0 && fstat(fileno(f), &st) == 0)
    avail = (int64_t(st.st_size) - u->head.reference) / size;
  const int32_t count = avail <= 0 ? 0 : avail < n ? int32_t(avail) : n;
  uint8_t* bytes = static_cast<uint8_t*>(std::calloc(size_t(count > 0 ? count : 1), size_t(size)));
  if (bytes == nullptr) {
    fail(d, "Allocation memoire impossible...\n");
    return TDS_ERROR;
  }
  if (count > 0 && fseeko(f, u->head.reference, SEEK_SET) == 0) {
    const size_t got = fread(bytes, 1, size_t(count) * size_t(size), f);
    (void)got;  // what was not read stays zero
  }
  const int result = decode_into(d, u, bytes, count, coding);
  std::free(bytes);
  return result;
}
}  // namespace

// Returns n only when every requested sample was decoded, 0 for a partial decode and -1 when the
// decoder fails.
int decode_unit(DecompSet* set, const uint8_t* bytes, int64_t size, int16_t* out, int n, int32_t first) {
  const int got = decode_frames(set, bytes, size, out, n / DECOMP_FRAME_BITS, n, first);
  return got < 0 ? -1 : got == n ? n : 0;
}

// Both halves of the byte range share the table index: 129 gives 31228 and 1 gives -31228. Bytes
// 127 and 255 both give 0.
int16_t mulaw_sample(uint8_t b) { return b >= 128 ? kMuLaw[b - 128] : int16_t(-kMuLaw[b]); }

// The XOR undoes the A-law inversion of alternate bits; then bit 7 set means positive, three bits
// give the segment and four the step. Byte 0xAA becomes 0xFF: t = 240, segment 7, (240 + 264) << 6
// = 32256. Byte 0xD5 becomes 0x80 and gives 8, the smallest magnitude.
int16_t alaw_sample(uint8_t byte) {
  const int a = byte ^ 0x55;
  int t = (a & 0x0f) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else t = (t + 0x108) << (seg - 1);
  return int16_t((a & 0x80) ? t : -t);
}

void mulaw_expand(const uint8_t* bytes, int16_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = mulaw_sample(bytes[i]);
}

void alaw_expand(const uint8_t* bytes, int16_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = alaw_sample(bytes[i]);
}

// Gives up one hold and empties the slot, which may already be null. The last holder closes the
// file and skips the item, whose payload r->bytes points into, so no inline view may outlive its
// unit's hold.
void tds_release_ref(TdsData* d, TdsRef** slot) {
  TdsRef* r = *slot;
  *slot = nullptr;
  if (r == nullptr || --r->users > 0) return;
  if (r->file != nullptr) std::fclose(r->file);
  SycSkip(d->task, &r->item);
  delete r;
}

void tds_release_refs(TdsData* d) {
  tds_release_ref(d, &d->ref[0]);
  tds_release_ref(d, &d->ref[1]);
}

// On success the item moves into the new TdsRef and the caller's becomes an empty SYC_NOP.
// Refusals after the keep skip the item, and a disabled voice passes it on unchanged.
int tds_take_ref(TdsData* d, SycItem* item) {
  if (SycKeep(d->task, item) < 0) return TDS_ERROR;
  if (!d->voice.enabled) {
    SycPut(d->task, item);
    return 0;
  }
  const int length = item_bytes(*item);
  const auto* bytes = static_cast<const uint8_t*>(item_ptr(*item));
  // Zeroed first, so a payload shorter than the header leaves the absent fields at 0.
  SycUacRefData head{};
  std::memcpy(&head, bytes, size_t(length < int(sizeof head) ? length : int(sizeof head)));
  if (head.coding != DICO_LINEAR && head.coding != DICO_ALAW && head.coding != DICO_MULAW &&
      head.coding != DICO_FRAME) {
    fail(d, "tds ne traite que du signal code lineairement, loi A ou loi u!\n");
    SycSkip(d->task, item);
    return TDS_ERROR;
  }
  FILE* file = nullptr;
  if (head.kind == UAC_REF_FILE) {
    char name[260] = {};
    // The name follows the 8 header bytes. At most 259 bytes are copied into the 260 zeroed ones,
    // so it always ends in a null.
    const int n = length - 8 < 259 ? length - 8 : 259;
    if (n > 0) std::memcpy(name, bytes + 8, size_t(n));
    file = std::fopen(name, "rb");
    if (file == nullptr) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "Impossible d'ouvrir le fichier de signal d'analyse %s\n", name);
      SycSkip(d->task, item);
      return TDS_ERROR;
    }
  }
  auto* r = new (std::nothrow) TdsRef{};
  if (r == nullptr) {
    // No TdsRef owns the file yet, so it must be closed here.
    if (file != nullptr) std::fclose(file);
    SycSkip(d->task, item);
    fail(d, "Allocation memoire impossible...\n");
    return TDS_ERROR;
  }
  *r = TdsRef{*item, head.kind, head.coding, head.rate, file, length > 8 ? bytes + 8 : nullptr,
              length > 8 ? length - 8 : 0, 1};
  *item = item_inline(SYC_NOP, 0);
  // Output already produced must leave before the new format is announced, or it would be played
  // at the wrong rate. The first reference has nothing to flush and only announces its format.
  if (d->ref[0] == nullptr || d->ref[0]->rate != r->rate) {
    if (d->ref[0] != nullptr) {
      // The samples of the old rate leave first, with their phoneme count.
      tds_put_pending_sync(d);
      if (tds_flush_signal(d, 1) != 0) {
        tds_release_ref(d, &r);
        return TDS_ERROR;
      }
      tds_release_ref(d, &d->ref[0]);
    }
    tds_put_signal_format(d, r->rate);
  }
  // Rotation: a unit still held keeps its reference through its own count.
  tds_release_ref(d, &d->ref[1]);
  // The slot's hold moves along with the pointer, so the count stays as it is.
  d->ref[1] = d->ref[0];
  d->ref[0] = r;
  // The older reference keeps its slot only while the other unit slot holds an item.
  if (d->unit[1 - d->current].item.type == SYC_NOP) tds_release_ref(d, &d->ref[1]);
  return 0;
}

// Sets u->src from the unit's reference. The unit must already have its reference, header and at
// least one mark, since the last mark decides how many samples are needed.
int tds_unit_signal(TdsData* d, TdsUnit* u) {
  const TdsRef* r = u->ref;
  if (r == nullptr) {
    fail(d, "reference tds incorrecte (erreur interne)\n");
    return TDS_ERROR;
  }
  const int coding = r->coding;
  const bool frames = coding == DICO_FRAME && d->descriptor != nullptr && d->descriptor->decomp != nullptr &&
                      d->descriptor->decomp->initialised && u->head.frame_offset >= 0;
  if (coding != DICO_LINEAR && coding != DICO_MULAW && coding != DICO_ALAW && !frames) {
    fail(d, "Codage du dico non reconnu\n");
    return TDS_ERROR;
  }
  const int size = coding == DICO_LINEAR ? 2 : 1;
  const int64_t last = u->marks[u->head.n - 1];
  // Keeps later 32-bit arithmetic from overflowing: INT32_MAX / 2 samples of 2 bytes still fit,
  // and the lower limit for frames leaves room for the offset and the rounding.
  const int32_t most = frames ? INT32_MAX / 4 : INT32_MAX / 2;
  const int32_t n = last < 0 ? 0 : last >= most ? most : int32_t(last + 1);
  // Coding 80 reads whole 32-byte frames, one per 256 samples from the first frame.
  const int32_t want = frames ? ((u->head.frame_offset + n) / DECOMP_FRAME_BITS + 1) * DECOMP_FRAME_BYTES : n;
  const uint8_t* bytes = nullptr;
  int32_t avail = 0;
  switch (r->kind) {
    case UAC_REF_ADDRESS:
    case UAC_REF_STATIC:
      avail = static_samples(u->head.reference, want, size);
      bytes = static_cast<const uint8_t*>(SycStaticDataPtr(SYC_DATA_EXEC, u->head.reference));
      u->inline_source = 2;
      break;
    case UAC_REF_PARTS: {
      // For this kind of reference, the unit's own kind field is the index of the signal part.
      const int p = u->head.kind;
      const TdsDescriptor* desc = d->descriptor;
      const SycStad* sig = desc != nullptr && p >= 0 && p < desc->parts && p < tds_mod.signal_parts ? desc->sig[p]
                                                                                                      : nullptr;
      if (sig == nullptr || sig->state != SYC_STAD_LOADED) {
        fail(d, "reference a une partietds incorrecte (erreur interne)\n");
        return TDS_ERROR;
      }
      // Added in 64 bits so that a large offset cannot wrap. An offset out of range leaves bytes
      // null and gives an empty view, whereas a part that is not loaded is an error.
      const int64_t at = int64_t(sig->data) + u->head.reference;
      if (u->head.reference >= 0 && at <= INT32_MAX) {
        avail = static_samples(int32_t(at), want, size);
        bytes = static_cast<const uint8_t*>(SycStaticDataPtr(SYC_DATA_EXEC, int32_t(at)));
      }
      u->inline_source = 2;
      break;
    }
    case UAC_REF_FILE:
      if (frames) break;  // no signal is read from a named file for coding 80: silence
      return read_from_file(d, u, n, size, coding);
    case UAC_REF_INLINE:
      bytes = r->bytes;
      // Division drops an incomplete last sample: 101 bytes of linear signal give 50.
      avail = r->size / size < want ? r->size / size : want;
      u->inline_source = 1;
      break;
    default:
      fail(d, "reference tds incorrecte (erreur interne)\n");
      return TDS_ERROR;
  }
  if (bytes == nullptr) avail = 0;
  if (coding == DICO_LINEAR) {
    // No copy is made: the view reads the static data or the reference's payload directly, so that
    // memory must stay in place while the unit is used.
    u->src = TdsView{nullptr, bytes, 0, avail};
    return 0;
  }
  if (frames) return decode_into(d, u, bytes, n, coding, avail);
  // These codings use one byte per sample, so the byte count serves as the sample count.
  return decode_into(d, u, bytes, avail, coding);
}
