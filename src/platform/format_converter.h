// The audio format converter: a list of drivers, each with its details and
// the formats it knows, and conversion streams from one format to another.
// Two drivers are built in:
//   1 "Sorelda PCM"   PCM to PCM: rate, 8 or 16 bits, 1 or 2 channels
//                     (rates by taking the nearest earlier frame);
//   2 "Sorelda G.711" 16-bit PCM to G.711 A-law (tag 6) and mu-law (tag 7)
//                     of the same rate and channels.
// A stream converts blocks through a header that is prepared, converted and
// unprepared; its size field must be 84.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wave_format.h"

namespace plat {

using HACMDRIVERID = uintptr_t;  // 1, 2, ...
struct AcmDriver;
using HACMDRIVER = AcmDriver*;
struct AcmStream;
using HACMSTREAM = AcmStream*;

enum : DWORD {
  ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x1,
  ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x2,
};
enum : UINT { ACM_METRIC_MAX_SIZE_FORMAT = 50 };
enum : DWORD { ACM_FORMATENUMF_WFORMATTAG = 0x10000 };
enum : DWORD { ACM_STREAMOPENF_QUERY = 0x1, ACM_STREAMOPENF_NONREALTIME = 0x4 };
enum : DWORD { ACM_STREAMSIZEF_SOURCE = 0x0, ACM_STREAMSIZEF_DESTINATION = 0x1 };
enum : DWORD {
  ACMSTREAMHEADER_STATUSF_DONE = 0x10000,
  ACMSTREAMHEADER_STATUSF_PREPARED = 0x20000,
};

struct ACMDRIVERDETAILS {
  DWORD cbStruct;  // set by the caller: sizeof(ACMDRIVERDETAILS)
  DWORD fdwSupport;
  DWORD cFormatTags;
  DWORD cFilterTags;
  char szShortName[32];
  char szLongName[128];
  char szCopyright[80];
  char szLicensing[128];
  char szFeatures[512];
};

struct ACMFORMATDETAILS {
  DWORD cbStruct;  // set by the caller: sizeof(ACMFORMATDETAILS)
  DWORD dwFormatIndex;
  DWORD dwFormatTag;  // 0: every tag (or the one asked for with ACM_FORMATENUMF_WFORMATTAG)
  DWORD fdwSupport;
  WAVEFORMATEX* pwfx;  // the caller's block of cbwfx bytes
  DWORD cbwfx;
  char szFormat[128];
};

#pragma pack(push, 4)
struct ACMSTREAMHEADER {
  DWORD cbStruct;  // 84
  DWORD fdwStatus;
  uintptr_t dwUser;
  uint8_t* pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  uintptr_t dwSrcUser;
  uint8_t* pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  uintptr_t dwDstUser;
  DWORD dwReservedDriver[5];
};
#pragma pack(pop)
static_assert(sizeof(ACMSTREAMHEADER) == 84, "stream headers are 84 bytes");

// Calls cb for each driver (id, instance, support flags) until it answers FALSE.
using ACMDRIVERENUMCB = BOOL (*)(HACMDRIVERID id, uintptr_t instance, DWORD support);
MMRESULT acmDriverEnum(ACMDRIVERENUMCB cb, uintptr_t instance, DWORD flags);
// The driver's details (cbStruct must be at least the record's size).
MMRESULT acmDriverDetails(HACMDRIVERID id, ACMDRIVERDETAILS* details, DWORD flags);
MMRESULT acmDriverOpen(HACMDRIVER* out, HACMDRIVERID id, DWORD flags);
MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
// ACM_METRIC_MAX_SIZE_FORMAT: *(DWORD*)out gets the largest format size.
MMRESULT acmMetrics(HACMDRIVER driver, UINT metric, void* out);
// Calls cb for each format of the open driver, copied into details->pwfx
// with its index, tag and name, until cb answers FALSE. dwFormatTag must be
// 0 unless flags hold ACM_FORMATENUMF_WFORMATTAG.
using ACMFORMATENUMCB = BOOL (*)(HACMDRIVERID id, ACMFORMATDETAILS* details, uintptr_t instance,
                                 DWORD support);
MMRESULT acmFormatEnum(HACMDRIVER driver, ACMFORMATDETAILS* details, ACMFORMATENUMCB cb, uintptr_t instance,
                       DWORD flags);
// A stream from src to dst on the open driver (null: the first driver that
// can). ACMERR_NOTPOSSIBLE when the driver cannot convert them. With
// ACM_STREAMOPENF_QUERY only the answer is given (out may be null).
MMRESULT acmStreamOpen(HACMSTREAM* out, HACMDRIVER driver, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       void* filter, uintptr_t callback, uintptr_t instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
// ACM_STREAMSIZEF_SOURCE: *output gets the largest destination size that
// input source bytes give; ACM_STREAMSIZEF_DESTINATION: the source bytes
// that give at most input destination bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts the whole frames of the source (as many as the destination
// takes): cbSrcLengthUsed and cbDstLengthUsed tell how much.
// ACMERR_UNPREPARED for a header not prepared.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);

// G.711 coding of one 16-bit sample.
uint8_t linear_to_alaw(int16_t sample);
uint8_t linear_to_mulaw(int16_t sample);

}  // namespace plat
