// The format converter's drivers and their formats, used to choose the
// driver that converts one format into another: TACMBin lists the drivers
// (each a TDriverInfo under its short name), TACMformatList the formats of
// one driver, PCM apart from the others.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/format_converter.h"

namespace lectorin {

// One format: its name and a copy of its description with the extra bytes.
struct FormatEntry {
  std::string name;
  std::vector<uint8_t> bytes;  // 18 + cbSize
  const plat::WAVEFORMATEX& format() const { return *reinterpret_cast<const plat::WAVEFORMATEX*>(bytes.data()); }
};

class TACMformatList {
 public:
  // Copies the format with its extra bytes: PCM (tag 1) into PcmFormats,
  // any other into the list, which clears PcmOnly.
  void AddFormat(const char* name, const plat::WAVEFORMATEX* format);
  // The first PCM entry with f's tag, channels, bits and rate, and its byte
  // rate unless f's is 0; -1 when none.
  int FindPcm(const plat::WAVEFORMATEX& f) const;
  // The first other entry with f's tag whose bits match (0 on either side
  // matches) and whose channels, rate and byte rate match where f's are not
  // 0; -1 when none.
  int FindFormat(const plat::WAVEFORMATEX& f) const;
  // PcmOnly: both PCM and found by FindPcm. Otherwise src PCM (FindPcm) and
  // dst not (FindFormat). The entries found replace the arguments (dst with
  // its extra bytes, which must fit in dst_size bytes). False otherwise.
  bool CanConvert(plat::WAVEFORMATEX* src, plat::WAVEFORMATEX* dst, size_t dst_size) const;
  const FormatEntry* PcmFormat(int i) const;
  const FormatEntry* FormatAt(int i) const;
  int Count() const { return static_cast<int>(formats_.size()); }
  int PcmCount() const { return static_cast<int>(pcm_.size()); }
  // Empties both lists.
  void Clear();
  // Removes entry i of the other formats (nothing for an index out of range).
  void Delete(int i);

  bool PcmOnly = true;

 private:
  std::vector<FormatEntry> formats_;
  std::vector<FormatEntry> pcm_;
};

struct TDriverInfo {
  plat::HACMDRIVERID DriverId = 0;
  plat::DWORD Support = 0;
  std::string LongName, RightsText, Licensing, Features;
  plat::DWORD FormatTagCount = 0;
  plat::DWORD FilterTagCount = 0;
  std::unique_ptr<TACMformatList> Formats;  // none until a format is listed
  bool FormatsListed = false;
};

class TACMBin {
 public:
  // Lists the drivers with their details and formats. A driver whose
  // details, opening or formats fail ends the listing (those before it
  // stay). True when the driver enumeration itself succeeded.
  bool Fill();
  // The first driver, in list order, whose formats can convert src into
  // dst (TACMformatList::CanConvert, which completes both); 0 when none.
  plat::HACMDRIVERID FindDriver(plat::WAVEFORMATEX* src, plat::WAVEFORMATEX* dst, size_t dst_size);
  void Clear();
  int Count() const { return static_cast<int>(drivers_.size()); }
  const std::string& Name(int i) const { return drivers_[i].first; }
  TDriverInfo& Info(int i) { return *drivers_[i].second; }

 private:
  static plat::BOOL OnDriver(plat::HACMDRIVERID id, uintptr_t self, plat::DWORD support);
  std::vector<std::pair<std::string, std::unique_ptr<TDriverInfo>>> drivers_;
};

}  // namespace lectorin
