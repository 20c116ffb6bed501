// Small synthetic diphone voices for the back-end tasks' tests: a phone set
// of 26 phones, one diphone for every pair, pulse trains with 100-sample
// voiced periods (four a half) and unvoiced pause halves, in fixed-size or
// packed segmentation records; and the reader of binary item files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "psola/unit_items.h"

namespace testsup {

struct SynthSpec {
  int rate = 16000;
  bool packed = false;
  int pause_half = 800;              // samples of a pause half (a multiple of rate / 100)
  int pitch[3] = {80, 130, 200};     // descriptor's pitch triple (Hz)
  int speed = 100;                   // descriptor's speed
};

constexpr int SYNTH_PERIOD = 100;    // samples of a voiced period
constexpr int SYNTH_PERIODS = 4;     // voiced periods of a half

class SynthVoice {
 public:
  // Writes NAME.dsc, NAME.seg and NAME.ana into dir.
  SynthVoice(const std::string& dir, const std::string& name, const SynthSpec& spec);
  const std::string& descriptor() const { return dsc_; }
  // The unit spanning the phonemes (count = codes.size()).
  SycUacIdData unit(const std::vector<std::string>& codes) const;
  // Byte offset of the record of the diphone (a, b) and its length.
  int32_t record_at(const std::string& a, const std::string& b) const;
  // Byte offset of the diphone's signal in the signal file.
  int32_t signal_at(const std::string& a, const std::string& b) const;
  // Marks and voiced flags of the diphone (a, b), boundary index.
  void marks(const std::string& a, const std::string& b, std::vector<int>* marks, std::vector<int>* voiced,
             int* boundary) const;
  int index(const std::string& code) const;
  static const std::vector<std::string>& phones();

 private:
  SynthSpec spec_;
  std::string dsc_;
  std::vector<int32_t> offset_;   // per pair: record offset
  std::vector<int32_t> signal_;   // per pair: signal offset
  int32_t seg_end_ = 0;
};

// A voice file line for a voice of the descriptor with the pitch triple and
// speeds given as text ("80 130 200", "100 100").
std::string synth_voice_line(const std::string& name, const std::string& descriptor, const std::string& pitch,
                             const std::string& speed);

// One item of a binary item file.
struct ReadItem {
  uint16_t type;
  uint32_t value;
  std::string payload;
};
// The items of a binary item file (little-endian), after its first record.
std::vector<ReadItem> read_item_file(const std::string& path);

// A SYC_UAC_FAC payload taken apart.
struct FacItem {
  SycUacFacData head;
  std::vector<float> time, pitch;
  std::vector<int32_t> marks;
  std::vector<int16_t> voiced;
  int16_t boundary;
  std::string code;
};
FacItem fac_of(const std::string& payload);

}  // namespace testsup
