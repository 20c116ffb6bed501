/*
 * Collects the audio compression manager's drivers with the formats each one reports, then picks a
 * driver for a given pair of formats. Fill enumerates the drivers through OnDriver, which records
 * each one and has its formats enumerated through on_format into that driver's own list.
 * FindDriver asks those lists in order and stops at the first that accepts the pair, so
 * enumeration order decides between capable drivers. Fill has to run first, since FindDriver sees
 * nothing but what it stored.
 */
#include "lectorin/acm_bin.h"

#include <algorithm>
#include <cstring>

namespace lectorin {

using namespace plat;

void TACMformatList::AddFormat(const char* name, const WAVEFORMATEX* format) {
  FormatEntry e;
  e.name = name ? name : "";
  const auto* p = reinterpret_cast<const uint8_t*>(format);
  // The extra bytes follow the structure in memory, so one copy takes both: a cbSize of 12 stores
  // 30 bytes. The caller's block must really hold that many.
  e.bytes.assign(p, p + sizeof(WAVEFORMATEX) + format->cbSize);
  if (format->wFormatTag == WAVE_FORMAT_PCM) {
    pcm_.push_back(std::move(e));
  } else {
    formats_.push_back(std::move(e));
    PcmOnly = false;
  }
}

int TACMformatList::FindPcm(const WAVEFORMATEX& f) const {
  for (size_t i = 0; i < pcm_.size(); ++i) {
    const WAVEFORMATEX& e = pcm_[i].format();
    if (e.wFormatTag == f.wFormatTag && e.nChannels == f.nChannels && e.wBitsPerSample == f.wBitsPerSample &&
        e.nSamplesPerSec == f.nSamplesPerSec && (f.nAvgBytesPerSec == 0 || e.nAvgBytesPerSec == f.nAvgBytesPerSec))
      return static_cast<int>(i);
  }
  return -1;
}

// Zeros in f act as wildcards and list order breaks ties: 2 channels at 44100 with bits and byte
// rate 0 takes the first entry of that tag with 2 channels at 44100, whatever its byte rate.
int TACMformatList::FindFormat(const WAVEFORMATEX& f) const {
  for (size_t i = 0; i < formats_.size(); ++i) {
    const WAVEFORMATEX& e = formats_[i].format();
    if (e.wFormatTag == f.wFormatTag &&
        (e.wBitsPerSample == 0 || f.wBitsPerSample == 0 || e.wBitsPerSample == f.wBitsPerSample) &&
        (f.nChannels == 0 || e.nChannels == f.nChannels) &&
        (f.nSamplesPerSec == 0 || e.nSamplesPerSec == f.nSamplesPerSec) &&
        (f.nAvgBytesPerSec == 0 || e.nAvgBytesPerSec == f.nAvgBytesPerSec))
      return static_cast<int>(i);
  }
  return -1;
}

// Nothing is written until every check has passed, so a refusal leaves src and dst as they were
// and FindDriver can offer the same pair to the next driver.
bool TACMformatList::CanConvert(WAVEFORMATEX* src, WAVEFORMATEX* dst, size_t dst_size) const {
  if (PcmOnly) {
    if (src->wFormatTag != WAVE_FORMAT_PCM || dst->wFormatTag != WAVE_FORMAT_PCM) return false;
    int s = FindPcm(*src), d = FindPcm(*dst);
    if (s < 0 || d < 0) return false;
    std::memcpy(src, pcm_[s].bytes.data(), sizeof(WAVEFORMATEX));
    std::memcpy(dst, pcm_[d].bytes.data(), sizeof(WAVEFORMATEX));
    return true;
  }
  if (src->wFormatTag != WAVE_FORMAT_PCM || dst->wFormatTag == WAVE_FORMAT_PCM) return false;
  int s = FindPcm(*src), d = FindFormat(*dst);
  if (s < 0 || d < 0 || formats_[d].bytes.size() > dst_size) return false;
  std::memcpy(src, pcm_[s].bytes.data(), sizeof(WAVEFORMATEX));
  std::memcpy(dst, formats_[d].bytes.data(), formats_[d].bytes.size());
  return true;
}

const FormatEntry* TACMformatList::PcmFormat(int i) const {
  return i >= 0 && i < PcmCount() ? &pcm_[i] : nullptr;
}

const FormatEntry* TACMformatList::FormatAt(int i) const {
  return i >= 0 && i < Count() ? &formats_[i] : nullptr;
}

void TACMformatList::Clear() {
  formats_.clear();
  pcm_.clear();
}

void TACMformatList::Delete(int i) {
  if (i >= 0 && i < Count()) formats_.erase(formats_.begin() + i);
}

namespace {

BOOL on_format(HACMDRIVERID, ACMFORMATDETAILS* d, uintptr_t user, DWORD) {
  auto* info = reinterpret_cast<TDriverInfo*>(user);
  // Created on the first format reported, so a null pointer lets FindDriver skip a driver that
  // listed none.
  if (!info->Formats) info->Formats = std::make_unique<TACMformatList>();
  info->Formats->AddFormat(d->szFormat, d->pwfx);
  return TRUE;
}

}  // namespace

BOOL TACMBin::OnDriver(HACMDRIVERID id, uintptr_t self, DWORD support) {
  auto* bin = reinterpret_cast<TACMBin*>(self);
  ACMDRIVERDETAILS d{};
  d.cbStruct = sizeof d;
  if (acmDriverDetails(id, &d, 0) != MMSYSERR_NOERROR) return FALSE;
  auto info = std::make_unique<TDriverInfo>();
  info->DriverId = id;
  info->Support = support;
  info->LongName = d.szLongName;
  info->RightsText = d.szCopyright;
  info->Licensing = d.szLicensing;
  info->Features = d.szFeatures;
  info->FormatTagCount = d.cFormatTags;
  info->FilterTagCount = d.cFilterTags;
  // The pointer stays good after the move, which passes on ownership without relocating the
  // record. The entry is added before the driver is opened, so one that fails to open is still
  // listed, with FormatsListed false.
  TDriverInfo* listed = info.get();
  bin->drivers_.emplace_back(d.szShortName, std::move(info));

  HACMDRIVER had = nullptr;
  if (acmDriverOpen(&had, id, 0) != MMSYSERR_NOERROR) return FALSE;
  DWORD size = 0;
  acmMetrics(had, ACM_METRIC_MAX_SIZE_FORMAT, &size);
  // Size stays 0 if the metric query gives nothing, yet the block must hold at least the 18-byte
  // header. cbSize then declares the remainder as room for extra bytes: a size of 50 gives 32.
  size = std::max<DWORD>(size, sizeof(WAVEFORMATEX));
  std::vector<uint8_t> block(size);
  auto* format = reinterpret_cast<WAVEFORMATEX*>(block.data());
  format->wFormatTag = 0;
  format->cbSize = static_cast<uint16_t>(size - sizeof(WAVEFORMATEX));
  ACMFORMATDETAILS fd{};
  fd.cbStruct = sizeof fd;
  fd.dwFormatTag = 0;
  fd.pwfx = format;
  fd.cbwfx = size;
  MMRESULT r = acmFormatEnum(had, &fd, on_format, reinterpret_cast<uintptr_t>(listed), 0);
  // The driver is closed whether or not its formats could be listed.
  acmDriverClose(had, 0);
  if (r != MMSYSERR_NOERROR) return FALSE;
  listed->FormatsListed = true;
  return TRUE;
}

bool TACMBin::Fill() {
  return acmDriverEnum(OnDriver, reinterpret_cast<uintptr_t>(this), 0) == MMSYSERR_NOERROR;
}

HACMDRIVERID TACMBin::FindDriver(WAVEFORMATEX* src, WAVEFORMATEX* dst, size_t dst_size) {
  for (auto& [name, info] : drivers_)
    if (info->Formats && info->Formats->CanConvert(src, dst, dst_size)) return info->DriverId;
  return 0;
}

void TACMBin::Clear() { drivers_.clear(); }

}  // namespace lectorin
