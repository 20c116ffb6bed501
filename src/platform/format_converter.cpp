/*
 * Converts audio between formats through a fixed table of drivers. Each table row pairs its
 * descriptive texts with two functions, one that judges a pair of formats and one that lists the
 * formats for enumeration. Opening a stream picks a row and copies both formats; the header is
 * then prepared, converted and unprepared, with one shared loop doing the work for both drivers.
 * The stream counts frames in and out over its whole life, so blocks of one sound must go through
 * the same stream in order.
 */
#include "platform/format_converter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

namespace {

struct Format {
  WAVEFORMATEX wfx;
  std::string name;
};

// One row of the driver table. can_convert decides what a stream may do; formats builds a new list
// on each call and serves enumeration only, so a stream may use a rate that is not listed.
struct DriverKind {
  const char* short_name;
  const char* long_name;
  const char* copyright;
  const char* licensing;
  const char* features;
  DWORD support;
  DWORD format_tags;
  bool (*can_convert)(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);
  std::vector<Format> (*formats)();
};

// Checks the fields the conversion loop relies on: 16-bit stereo, for example, must have a block
// of 2 * 16 / 8 = 4 bytes. The bounds also keep rate and block size above zero, and both are used
// as divisors later.
bool pcm_shape(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 384000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// A G.711 sample takes one byte, so the block size equals the channel count.
bool g711_shape(const WAVEFORMATEX& f) {
  return (f.wFormatTag == WAVE_FORMAT_ALAW || f.wFormatTag == WAVE_FORMAT_MULAW) &&
         (f.nChannels == 1 || f.nChannels == 2) && f.wBitsPerSample == 8 && f.nBlockAlign == f.nChannels &&
         f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 384000;
}

bool pcm_to_pcm(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) { return pcm_shape(src) && pcm_shape(dst); }

// Works in the coding direction only: an A-law or mu-law source fails pcm_shape. Rate and channels
// must match, so a change of either needs a separate PCM stream first.
bool pcm_to_g711(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
  return pcm_shape(src) && src.wBitsPerSample == 16 && g711_shape(dst) &&
         src.nSamplesPerSec == dst.nSamplesPerSec && src.nChannels == dst.nChannels;
}

const char* channel_name(int channels) { return channels == 1 ? "Mono" : "Stereo"; }

// Gives 7 rates x 2 widths x 2 channel counts = 28 formats; the loop order sets the indexes that
// acmFormatEnum reports.
std::vector<Format> pcm_formats() {
  std::vector<Format> out;
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
    for (uint16_t bits : {8, 16})
      for (uint16_t channels : {1, 2}) {
        char name[64];
        std::snprintf(name, sizeof name, "%u Hz, %u Bit, %s", rate, bits, channel_name(channels));
        out.push_back(Format{pcm_format(rate, bits, channels), name});
      }
  return out;
}

std::vector<Format> g711_formats() {
  std::vector<Format> out;
  const uint32_t rates[] = {8000, 11025, 22050, 44100};
  for (uint16_t tag : {WAVE_FORMAT_PCM, WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW})
    for (uint32_t rate : rates)
      for (uint16_t channels : {1, 2}) {
        // The coded formats borrow the 8-bit PCM layout, and only the tag is changed afterwards.
        WAVEFORMATEX f = pcm_format(rate, tag == WAVE_FORMAT_PCM ? 16 : 8, channels);
        f.wFormatTag = tag;
        const char* kind = tag == WAVE_FORMAT_PCM ? "PCM 16 Bit" : tag == WAVE_FORMAT_ALAW ? "A-Law" : "u-Law";
        char name[64];
        std::snprintf(name, sizeof name, "%s, %u Hz, %s", kind, rate, channel_name(channels));
        out.push_back(Format{f, name});
      }
  return out;
}

// The position in this table is the driver's id less one, and also the order in which
// acmStreamOpen tries drivers when none is given. Moving a row changes both.
const DriverKind kDrivers[] = {
    {"Sorelda PCM", "Sorelda PCM converter", "No rights reserved", "Free to use",
     "Converts PCM between rates, 8 and 16 bits, mono and stereo",
     ACMDRIVERDETAILS_SUPPORTF_CONVERTER, 1, pcm_to_pcm, pcm_formats},
    {"Sorelda G.711", "Sorelda G.711 A-law and mu-law codec", "No rights reserved", "Free to use",
     "Codes 16-bit PCM as G.711 A-law and mu-law", ACMDRIVERDETAILS_SUPPORTF_CODEC, 3, pcm_to_g711,
     g711_formats},
};
constexpr HACMDRIVERID kDriverCount = sizeof kDrivers / sizeof kDrivers[0];

// Ids start at 1, so 0 and anything past the table give null.
const DriverKind* kind_of(HACMDRIVERID id) { return id >= 1 && id <= kDriverCount ? &kDrivers[id - 1] : nullptr; }

// Cuts a text that is too long and still ends it with a zero byte.
void copy_text(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

// Samples of one frame as 16-bit values per channel.
int16_t sample_at(const uint8_t* frame, const WAVEFORMATEX& f, int channel) {
  // 8-bit PCM is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  if (f.wBitsPerSample == 8) return static_cast<int16_t>((frame[channel] - 128) << 8);
  int16_t v;
  // Copied bytewise because the caller's buffer need not be aligned for 16-bit access.
  std::memcpy(&v, frame + 2 * channel, 2);
  return v;
}

}  // namespace

struct AcmDriver {
  HACMDRIVERID id;
};

// Points into the static driver table and not at the AcmDriver, so a stream stays usable after its
// driver handle is closed.
struct AcmStream {
  const DriverKind* kind;
  WAVEFORMATEX src, dst;
  uint64_t in_frames = 0;   // source frames converted so far
  uint64_t out_frames = 0;  // destination frames made so far
};

// Finds the segment by magnitude and packs sign, segment and four step bits. Sample 1000 gives v =
// 125, segment 2 and step bits 15, so 0x2F, which the mask turns into 0xFA.
uint8_t linear_to_alaw(int16_t sample) {
  static const int16_t seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int v = sample >> 3;
  uint8_t mask = 0xD5;
  if (v < 0) {
    mask = 0x55;
    // Maps -1 to 0 and -4096 to 4095, so both signs stay within the last segment end.
    v = -v - 1;
  }
  int seg = 0;
  while (seg < 8 && v > seg_end[seg]) ++seg;
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  uint8_t a = static_cast<uint8_t>(seg << 4);
  // Segments 0 and 1 have the same step size, hence the same shift by 1.
  a |= static_cast<uint8_t>((seg < 2 ? v >> 1 : v >> seg) & 0xF);
  return static_cast<uint8_t>(a ^ mask);
}

// Like the A-law coder, but with a bias added before the segment search. Sample 1000 gives 250,
// with the bias 283, so segment 3 and step bits 1: 0x31, inverted to 0xCE.
uint8_t linear_to_mulaw(int16_t sample) {
  static const int16_t seg_end[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
  int v = sample >> 2;
  uint8_t mask = 0xFF;
  if (v < 0) {
    v = -v;
    mask = 0x7F;
  }
  // The clip limits the biased value to 8192, one above the last segment end. Full-scale samples
  // therefore leave the search with segment 8 and get the outermost code, 0x80 or 0x00 by sign.
  if (v > 8159) v = 8159;
  v += 0x84 >> 2;
  int seg = 0;
  while (seg < 8 && v > seg_end[seg]) ++seg;
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  uint8_t u = static_cast<uint8_t>(seg << 4 | ((v >> (seg + 1)) & 0xF));
  return static_cast<uint8_t>(u ^ mask);
}

MMRESULT acmDriverEnum(ACMDRIVERENUMCB cb, uintptr_t instance, DWORD) {
  if (!cb) return MMSYSERR_INVALPARAM;
  // A callback that stops the enumeration early is not an error.
  for (HACMDRIVERID id = 1; id <= kDriverCount; ++id)
    if (!cb(id, instance, kDrivers[id - 1].support)) break;
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetails(HACMDRIVERID id, ACMDRIVERDETAILS* d, DWORD) {
  const DriverKind* k = kind_of(id);
  if (!k) return MMSYSERR_INVALHANDLE;
  if (!d || d->cbStruct < sizeof(ACMDRIVERDETAILS)) return MMSYSERR_INVALPARAM;
  d->fdwSupport = k->support;
  d->cFormatTags = k->format_tags;
  d->cFilterTags = 0;
  copy_text(d->szShortName, sizeof d->szShortName, k->short_name);
  copy_text(d->szLongName, sizeof d->szLongName, k->long_name);
  copy_text(d->szCopyright, sizeof d->szCopyright, k->copyright);
  copy_text(d->szLicensing, sizeof d->szLicensing, k->licensing);
  copy_text(d->szFeatures, sizeof d->szFeatures, k->features);
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* out, HACMDRIVERID id, DWORD) {
  if (!out) return MMSYSERR_INVALPARAM;
  if (!kind_of(id)) return MMSYSERR_INVALHANDLE;
  *out = new AcmDriver{id};
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER driver, DWORD) {
  if (!driver) return MMSYSERR_INVALHANDLE;
  delete driver;
  return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(HACMDRIVER driver, UINT metric, void* out) {
  if (!driver) return MMSYSERR_INVALHANDLE;
  if (metric != ACM_METRIC_MAX_SIZE_FORMAT || !out) return MMSYSERR_INVALPARAM;
  DWORD size = sizeof(WAVEFORMATEX);  // no format of the built-in drivers has extra bytes
  std::memcpy(out, &size, sizeof size);
  return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnum(HACMDRIVER driver, ACMFORMATDETAILS* d, ACMFORMATENUMCB cb, uintptr_t instance,
                       DWORD flags) {
  if (!driver) return MMSYSERR_INVALHANDLE;
  if (!d || !cb || d->cbStruct < sizeof(ACMFORMATDETAILS) || !d->pwfx || d->cbwfx < sizeof(WAVEFORMATEX))
    return MMSYSERR_INVALPARAM;
  bool one_tag = flags & ACM_FORMATENUMF_WFORMATTAG;
  // Without the flag a tag left in the record is refused, so a caller reusing the record after an
  // enumeration must reset it to 0.
  if (!one_tag && d->dwFormatTag != 0) return MMSYSERR_INVALPARAM;
  // Saved first, because the loop overwrites the field for each format reported.
  DWORD tag = d->dwFormatTag;
  const DriverKind* k = kind_of(driver->id);
  DWORD index = 0;
  for (const Format& f : k->formats()) {
    if (one_tag && f.wfx.wFormatTag != tag) continue;
    // Counts only the formats that pass the tag filter, so an index has meaning only together with
    // the same filter.
    d->dwFormatIndex = index++;
    d->dwFormatTag = f.wfx.wFormatTag;
    d->fdwSupport = k->support;
    // Clears the caller's whole block, which may be larger than the format copied into it.
    std::memset(d->pwfx, 0, d->cbwfx);
    std::memcpy(d->pwfx, &f.wfx, sizeof f.wfx);
    copy_text(d->szFormat, sizeof d->szFormat, f.name.c_str());
    if (!cb(driver->id, d, instance, k->support)) break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* out, HACMDRIVER driver, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       void*, uintptr_t, uintptr_t, DWORD flags) {
  if (!src || !dst) return MMSYSERR_INVALPARAM;
  const DriverKind* chosen = nullptr;
  if (driver) {
    const DriverKind* k = kind_of(driver->id);
    if (k && k->can_convert(*src, *dst)) chosen = k;
  } else {
    for (const DriverKind& k : kDrivers)
      if (!chosen && k.can_convert(*src, *dst)) chosen = &k;
  }
  if (!chosen) return ACMERR_NOTPOSSIBLE;
  // A query ends before out is looked at, and nothing is allocated.
  if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  auto* s = new AcmStream{chosen, *src, *dst};
  // Only the fixed part of each format was copied, so the copies must not claim extra bytes.
  s->src.cbSize = s->dst.cbSize = 0;
  *out = s;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  delete stream;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM s, DWORD input, DWORD* output, DWORD flags) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!output) return MMSYSERR_INVALPARAM;
  uint64_t src_rate = s->src.nSamplesPerSec, dst_rate = s->dst.nSamplesPerSec;
  uint64_t bytes;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    uint64_t frames = input / s->src.nBlockAlign;
    // Rounds frames up so that the buffer is large enough. From 44100 to 8000 Hz in 16-bit mono,
    // 200 bytes are 100 frames, which give 18.1, so 19 frames or 38 bytes.
    bytes = (frames * dst_rate + src_rate - 1) / src_rate * s->dst.nBlockAlign;
  } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
    uint64_t frames = input / s->dst.nBlockAlign;
    // Rounds down so that the result cannot overfill the destination: in the same stream 38 bytes
    // are 19 frames, which allow 104 source frames or 208 bytes.
    bytes = frames * src_rate / dst_rate * s->src.nBlockAlign;
  } else {
    return MMSYSERR_INVALFLAG;
  }
  if (bytes > 0xFFFFFFFFu) return MMSYSERR_INVALPARAM;
  *output = static_cast<DWORD>(bytes);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct != sizeof(ACMSTREAMHEADER) || !h->pbSrc || !h->pbDst) return MMSYSERR_INVALPARAM;
  // Preparing again clears the done mark and leaves the other status bits alone.
  h->fdwStatus = (h->fdwStatus | ACMSTREAMHEADER_STATUSF_PREPARED) & ~ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  const WAVEFORMATEX& src = s->src;
  const WAVEFORMATEX& dst = s->dst;
  // A partial frame at the end is left out here, and cbSrcLengthUsed shows the caller that it was
  // not taken.
  uint64_t in_count = h->cbSrcLength / src.nBlockAlign;
  uint64_t room = h->cbDstLength / dst.nBlockAlign;
  uint64_t made = 0;
  uint64_t used = in_count;
  // Destination frame k takes source frame k x src rate / dst rate.
  for (;; ++made) {
    // Positions count from the start of the stream, so block borders do not shift the rate. From
    // 16000 to 8000 Hz, a block of 3 frames yields source frames 0 and 2; the next output wants
    // frame 4, which is the second frame of the next block.
    uint64_t k = s->out_frames + made;
    uint64_t at = k * src.nSamplesPerSec / dst.nSamplesPerSec;
    if (at >= s->in_frames + in_count) break;
    if (made == room) {
      // With the destination full, only the frames before the next one wanted count as used. The
      // caller passes the rest again, and in_frames then equals the position needed.
      used = at - s->in_frames;
      break;
    }
    const uint8_t* frame = h->pbSrc + (at - s->in_frames) * src.nBlockAlign;
    uint8_t* out = h->pbDst + made * dst.nBlockAlign;
    // Equal channel counts copy straight across, mono is repeated on both sides, and stereo is
    // averaged as int so that the sum cannot overflow 16 bits.
    for (int c = 0; c < dst.nChannels; ++c) {
      int v;
      if (src.nChannels == dst.nChannels)
        v = sample_at(frame, src, c);
      else if (src.nChannels == 1)
        v = sample_at(frame, src, 0);
      else
        v = (sample_at(frame, src, 0) + sample_at(frame, src, 1)) / 2;
      auto sample = static_cast<int16_t>(v);
      // PCM of 8 bits keeps the high byte and moves it back around 128, so -32768 becomes 0 and
      // 32767 becomes 255.
      if (dst.wFormatTag == WAVE_FORMAT_ALAW)
        out[c] = linear_to_alaw(sample);
      else if (dst.wFormatTag == WAVE_FORMAT_MULAW)
        out[c] = linear_to_mulaw(sample);
      else if (dst.wBitsPerSample == 8)
        out[c] = static_cast<uint8_t>((sample >> 8) + 128);
      else
        std::memcpy(out + 2 * c, &sample, 2);
    }
  }
  // Both counters move only after the loop, which needs their values from the start of the block.
  s->in_frames += used;
  s->out_frames += made;
  h->cbSrcLengthUsed = static_cast<DWORD>(used * src.nBlockAlign);
  h->cbDstLengthUsed = static_cast<DWORD>(made * dst.nBlockAlign);
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

}  // namespace plat
