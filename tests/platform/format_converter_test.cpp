// The format converter: its two drivers, their details and formats, stream
// sizes both ways, PCM to PCM conversion across blocks, G.711 coding of a
// ramp against reference values, and the header rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/format_converter.h"

using namespace plat;

namespace {

// Checks the format converter from the outside: what its drivers list, which conversions they
// accept and which bytes come out. Enumeration works through callbacks that receive a collector's
// address as an integer and append to it, and the tests then look at the collected lists.
// Conversion tests open a stream, ask for buffer sizes, and push blocks through a helper that
// prepares, converts and unprepares one header per call. Driver ids 1 and 2 are used directly: the
// first is the PCM converter and the second the G.711 codec.
struct Listed {
  std::vector<WAVEFORMATEX> formats;
  std::vector<std::string> names;
};

// The instance value must be the address of a vector of exactly this pair type, since the cast is
// unchecked. Returning TRUE keeps the enumeration going, and entries stay in the order they were
// reported.
BOOL list_driver(HACMDRIVERID id, uintptr_t instance, DWORD support) {
  reinterpret_cast<std::vector<std::pair<HACMDRIVERID, DWORD>>*>(instance)->push_back({id, support});
  return TRUE;
}

BOOL list_format(HACMDRIVERID, ACMFORMATDETAILS* d, uintptr_t instance, DWORD) {
  auto* l = reinterpret_cast<Listed*>(instance);
  // The format is copied by value because pwfx points into a buffer that formats_of frees when it
  // returns.
  l->formats.push_back(*d->pwfx);
  l->names.push_back(d->szFormat);
  return TRUE;
}

// With the default arguments every format of the driver is listed. A tag narrows the list only
// together with ACM_FORMATENUMF_WFORMATTAG. The checks are EXPECT and not ASSERT because a fatal
// assertion needs a function returning void.
Listed formats_of(HACMDRIVERID id, DWORD tag = 0, DWORD flags = 0) {
  HACMDRIVER had = nullptr;
  EXPECT_EQ(acmDriverOpen(&had, id, 0), MMSYSERR_NOERROR);
  DWORD size = 0;
  // The largest format size is asked for first, as the enumeration writes each format into a
  // buffer the caller supplies and cbwfx tells it how much room there is.
  EXPECT_EQ(acmMetrics(had, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 18u);
  std::vector<uint8_t> block(size);
  ACMFORMATDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwFormatTag = tag;
  d.pwfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
  d.cbwfx = size;
  Listed l;
  EXPECT_EQ(acmFormatEnum(had, &d, list_format, reinterpret_cast<uintptr_t>(&l), flags), MMSYSERR_NOERROR);
  acmDriverClose(had, 0);
  return l;
}

TEST(FormatConverter, DriversDetailsAndFormats) {
  std::vector<std::pair<HACMDRIVERID, DWORD>> drivers;
  ASSERT_EQ(acmDriverEnum(list_driver, reinterpret_cast<uintptr_t>(&drivers), 0), MMSYSERR_NOERROR);
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_EQ(drivers[0].second, static_cast<DWORD>(ACMDRIVERDETAILS_SUPPORTF_CONVERTER));
  EXPECT_EQ(drivers[1].second, static_cast<DWORD>(ACMDRIVERDETAILS_SUPPORTF_CODEC));

  ACMDRIVERDETAILS d{};
  // The structure is still zeroed, so cbStruct is 0 and the call is refused. Setting the size
  // makes the same call succeed.
  EXPECT_EQ(acmDriverDetails(drivers[1].first, &d, 0), MMSYSERR_INVALPARAM);  // no size
  d.cbStruct = sizeof d;
  ASSERT_EQ(acmDriverDetails(drivers[1].first, &d, 0), MMSYSERR_NOERROR);
  EXPECT_STREQ(d.szShortName, "Sorelda G.711");
  EXPECT_EQ(d.cFormatTags, 3u);
  EXPECT_EQ(d.cFilterTags, 0u);
  EXPECT_NE(d.szLongName[0], 0);
  EXPECT_NE(d.szCopyright[0], 0);
  EXPECT_NE(d.szLicensing[0], 0);
  EXPECT_NE(d.szFeatures[0], 0);
  // No driver has the id 9.
  EXPECT_EQ(acmDriverDetails(9, &d, 0), MMSYSERR_INVALHANDLE);

  Listed pcm = formats_of(1);
  EXPECT_EQ(pcm.formats.size(), 28u);
  for (const WAVEFORMATEX& f : pcm.formats) EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(pcm.names[0], "8000 Hz, 8 Bit, Mono");
  Listed g711 = formats_of(2);
  // The 24 formats are spread over the codec's three tags; the filtered listing below finds 8 of
  // them under mu-law.
  EXPECT_EQ(g711.formats.size(), 24u);
  Listed mulaw = formats_of(2, WAVE_FORMAT_MULAW, ACM_FORMATENUMF_WFORMATTAG);
  ASSERT_EQ(mulaw.formats.size(), 8u);
  EXPECT_EQ(mulaw.names[0], "u-Law, 8000 Hz, Mono");
  // One byte per sample in one channel at 8000 Hz gives 8000 bytes a second and a block of 1 byte.
  EXPECT_EQ(mulaw.formats[0].nAvgBytesPerSec, 8000u);
  EXPECT_EQ(mulaw.formats[0].nBlockAlign, 1);
}

// A converted block through a prepared header.
std::vector<uint8_t> convert(HACMSTREAM s, const void* src, DWORD bytes, DWORD room, DWORD* used = nullptr) {
  // The header gets a private copy of the source, so the caller's const data is not exposed
  // through pbSrc.
  std::vector<uint8_t> in(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + bytes);
  std::vector<uint8_t> out(room);
  ACMSTREAMHEADER h{};
  // HeaderRules shows that 83 is refused and 84 accepted.
  h.cbStruct = 84;
  h.pbSrc = in.data();
  h.cbSrcLength = bytes;
  h.pbDst = out.data();
  h.cbDstLength = room;
  EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  // The buffer is cut from the room offered to what was really written, so callers can compare
  // whole vectors.
  out.resize(h.cbDstLengthUsed);
  if (used) *used = h.cbSrcLengthUsed;
  return out;
}

TEST(FormatConverter, G711OfARampMatchesTheReference) {
  // Both ends of the 16-bit range and values close to zero on either side are included, as the
  // coding steps are finest near zero.
  const int16_t ramp[] = {-32768, -20000, -4000, -1000, -100, -9, -1, 0, 1, 8, 100, 1000, 4000, 20000, 32767};
  const std::vector<uint8_t> alaw = {0x2A, 0x26, 0x1A, 0x7A, 0x53, 0x55, 0x55, 0xD5,
                                     0xD5, 0xD5, 0xD3, 0xFA, 0x9A, 0xA6, 0xAA};
  const std::vector<uint8_t> mulaw = {0x00, 0x0C, 0x2F, 0x4E, 0x72, 0x7D, 0x7E, 0xFF,
                                      0xFF, 0xFE, 0xF2, 0xCE, 0xAF, 0x8C, 0x80};
  WAVEFORMATEX src = pcm_format(8000, 16, 1);
  for (uint16_t tag : {WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW}) {
    // Only the tag has to change: 8-bit mono PCM already has the block size and byte rate of
    // G.711.
    WAVEFORMATEX dst = pcm_format(8000, 8, 1);
    dst.wFormatTag = tag;
    HACMDRIVER pcm_only = nullptr;
    ASSERT_EQ(acmDriverOpen(&pcm_only, 1, 0), MMSYSERR_NOERROR);
    // A query only asks whether the conversion is possible, so no stream pointer is passed. Naming
    // the PCM driver keeps the codec from answering in its place.
    EXPECT_EQ(acmStreamOpen(nullptr, pcm_only, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              ACMERR_NOTPOSSIBLE);
    acmDriverClose(pcm_only, 0);
    HACMDRIVER had = nullptr;
    ASSERT_EQ(acmDriverOpen(&had, 2, 0), MMSYSERR_NOERROR);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, had, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
    DWORD size = 0;
    // Here the destination size is given and the source size comes back: 4096 coded bytes need
    // 4096 samples of 2 bytes, or 8192. The next call goes the other way.
    ASSERT_EQ(acmStreamSize(s, 4096, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 8192u);
    ASSERT_EQ(acmStreamSize(s, 8192, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 4096u);
    // The 15 samples are 30 bytes of input and give 15 bytes, well inside the room of 64.
    EXPECT_EQ(convert(s, ramp, sizeof ramp, 64), tag == WAVE_FORMAT_ALAW ? alaw : mulaw);
    acmStreamClose(s, 0);
    acmDriverClose(had, 0);
  }
  // 8-bit sources and changes of rate are not G.711's.
  WAVEFORMATEX dst = pcm_format(8000, 8, 1);
  dst.wFormatTag = WAVE_FORMAT_MULAW;
  WAVEFORMATEX eight = pcm_format(8000, 8, 1);
  WAVEFORMATEX fast = pcm_format(16000, 16, 1);
  // With no driver named, the refusal means that neither driver takes the conversion.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &eight, &dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &fast, &dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), ACMERR_NOTPOSSIBLE);
}

TEST(FormatConverter, PcmToPcmAcrossBlocks) {
  WAVEFORMATEX src = pcm_format(8000, 16, 1);
  WAVEFORMATEX dst = pcm_format(16000, 8, 2);
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, &src, &dst, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  DWORD size = 0;
  ASSERT_EQ(acmStreamSize(s, 4096, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 2048u);  // 1024 frames give 2048 stereo 8-bit frames
  // Three bytes hold one whole 2-byte frame. Doubling the rate makes two frames of 2 bytes each,
  // hence 4.
  ASSERT_EQ(acmStreamSize(s, 3, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 4u);  // the partial frame does not count
  // A sample becomes 8 bits by dropping its low byte and adding 128: 256 gives 129, -256 gives
  // 127, and the extremes give 255 and 0.
  const int16_t in[] = {0, 256, -256, 32767, -32768};
  // Each frame twice (the rate doubles), in both channels, as 8 bits.
  EXPECT_EQ(convert(s, in, 4, 64), (std::vector<uint8_t>{128, 128, 128, 128, 129, 129, 129, 129}));
  // The same stream goes on with the remaining three samples, so a block boundary must neither
  // lose nor repeat a frame: 3 samples, twice each, in 2 channels make 12 bytes.
  EXPECT_EQ(convert(s, in + 2, 6, 64),
            (std::vector<uint8_t>{127, 127, 127, 127, 255, 255, 255, 255, 0, 0, 0, 0}));
  acmStreamClose(s, 0);

  // Halving the rate of stereo into mono: every other frame, channels averaged;
  // a full destination takes only what it holds.
  WAVEFORMATEX stereo = pcm_format(16000, 16, 2);
  WAVEFORMATEX mono = pcm_format(8000, 16, 1);
  ASSERT_EQ(acmStreamOpen(&s, nullptr, &stereo, &mono, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  // The frames of 7 are the ones to be skipped, so a 7 in the output would betray a wrong pick.
  // The others average to 200, -75 and 2000.
  const int16_t frames[] = {100, 300, 7, 7, -100, -50, 7, 7, 1000, 3000, 7, 7};
  DWORD used = 0;
  // Room for 4 bytes is two mono frames, so the third pair of source frames is left unread.
  std::vector<uint8_t> out = convert(s, frames, sizeof frames, 4, &used);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(used, 16u);  // the two frames that gave those, and the two skipped
  int16_t got[2];
  // Copying the bytes avoids reading 16-bit values through a byte pointer.
  std::memcpy(got, out.data(), 4);
  EXPECT_EQ(got[0], 200);
  EXPECT_EQ(got[1], -75);
  acmStreamClose(s, 0);
}

TEST(FormatConverter, HeaderRules) {
  WAVEFORMATEX src = pcm_format(8000, 16, 1);
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, &src, &src, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  uint8_t in[4] = {}, out[4] = {};
  ACMSTREAMHEADER h{};
  h.cbStruct = 83;
  h.pbSrc = in;
  h.cbSrcLength = 4;
  h.pbDst = out;
  h.cbDstLength = 4;
  EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_INVALPARAM);
  h.cbStruct = 84;
  // The refused prepare left the header unprepared, so both converting and unpreparing must fail
  // until a prepare succeeds.
  EXPECT_EQ(acmStreamConvert(s, &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_NOERROR);
  // The done flag is already set when the convert call returns, so there is nothing to wait for.
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
  acmStreamClose(s, 0);
}

}  // namespace
