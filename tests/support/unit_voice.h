// Small unit dictionaries for the unit matcher's tests: a 26-phone voice
// descriptor ("#" then "a" .. "y", each phone's join cost given), its ".axm"
// and ".cry" written from readable tables, and the voice loaded with its
// access table (and rule files) the way the matcher loads them.
#pragma once
#include <string>
#include <vector>

#include "kernel/dicophone.h"
#include "psola/appr_voice.h"
#include "psola/axm_tree.h"

namespace testsup {

// One unit: its phone codes ("#", "a" .. "y"), its record and part.
// base: base offset (compressed) or 1-based record index.
struct UnitSpec {
  std::vector<std::string> phones;
  int base = 1;
  std::vector<int> deltas;   // compressed: phones - 1 deltas (missing ones are 0)
  int part = 0;
};

struct UnitDictSpec {
  int kind = DICO_DIPHONE;
  bool compressed = false;
  std::vector<UnitSpec> diphones;   // into the .axm; other pairs have part -1
  std::vector<UnitSpec> cryptos;    // into the .cry, in file order
  std::vector<float> costs;         // join cost per phone (missing: 0)
};

constexpr int kUnitPhones = 26;
// Phone index of a code of the 26-phone set ("#" 0, "a" 1 ...).
int unit_phone(const std::string& code);

// A diphone dictionary of every pair of the 26 phones, record index
// 26 x first + second + 1.
UnitDictSpec every_pair_dict();

// Writes dir/name.dsc (with its ".axm" and, for CRYPTO, ".cry"); the .dsc path.
std::string write_unit_dict(const std::string& dir, const std::string& name, const UnitDictSpec& spec);
// The .axm bytes of a spec alone.
std::string axm_bytes(const UnitDictSpec& spec);

// A voice of a descriptor loaded in a static data base (heap, or a base to
// generate / load), its access table built. Messages go where the
// caller sent them.
class UnitVoice {
 public:
  explicit UnitVoice(const std::string& dsc, const char* load = nullptr, const char* generate = nullptr);
  ~UnitVoice();
  UnitVoice(const UnitVoice&) = delete;
  UnitVoice& operator=(const UnitVoice&) = delete;
  bool ok() const { return ok_; }           // descriptor and phones loaded
  bool table() const { return table_; }     // access table built
  const SycPhoneSet* set() const { return appr_phone_set(&voice_); }
  AxmBlock block() const { return axm_block(&voice_); }
  ApprVoiceEntry* entry() { return &voice_; }
  // Compiles the rule text (written to a fresh file); the root or null.
  const RulesRoot* rules(const std::string& text);

 private:
  bool ok_ = false, table_ = false;
  int files_ = 0;
  std::string dir_;
  ApprDescriptor desc_;
  ApprVoiceEntry voice_;
};

}  // namespace testsup
