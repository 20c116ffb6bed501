/*
 * Writes small unit dictionaries from readable specs and loads them as a voice. write_unit_dict
 * puts out the descriptor and its tables, with numbers in little-endian order. UnitVoice then
 * loads the descriptor, the phones and the access table in that order, each step running only if
 * the one before succeeded. Rule files can be compiled against the loaded voice afterwards.
 */
#include "unit_voice.h"

#include <cstdint>

#include "kernel/static_data.h"
#include "test_support.h"

namespace testsup {
namespace {

std::string code_of(int i) { return i == 0 ? "#" : std::string(1, char('a' + i - 1)); }

void put16(std::string* s, int v) {
  s->push_back(char(v & 0xff));
  s->push_back(char((v >> 8) & 0xff));
}
void put32(std::string* s, int32_t v) {
  for (int k = 0; k < 4; ++k) s->push_back(char((uint32_t(v) >> (8 * k)) & 0xff));
}

// Each record has a fixed size whatever the unit's length: 4 + 62 + 64 + 2 = 132 bytes compressed,
// or 2 + 2 + 64 = 68 bytes otherwise. Unused delta slots hold 0 and unused phone slots -1.
std::string cry_bytes(const UnitDictSpec& spec) {
  std::string out;
  for (const UnitSpec& u : spec.cryptos) {
    std::string r;
    if (spec.compressed) {
      put32(&r, u.base);
      for (int d = 0; d < 31; ++d) put16(&r, d < int(u.deltas.size()) ? u.deltas[size_t(d)] : 0);
    } else {
      put16(&r, u.base);
      r.push_back(char(u.part));
      r.push_back(0);
    }
    for (int k = 0; k < 32; ++k) put16(&r, k < int(u.phones.size()) ? unit_phone(u.phones[size_t(k)]) : -1);
    if (spec.compressed) {
      r.push_back(char(u.part));
      r.push_back(0);
    }
    out += r;
  }
  return out;
}

}  // namespace

int unit_phone(const std::string& code) {
  if (code == "#") return 0;
  // Accepts "a" to "y" only; "z" falls through to std::stoi, which throws because it is not a
  // number.
  if (code.size() == 1 && code[0] >= 'a' && code[0] < 'a' + kUnitPhones - 1) return code[0] - 'a' + 1;
  return code.empty() ? -1 : std::stoi(code);   // a number: that index as it stands
}

std::string axm_bytes(const UnitDictSpec& spec) {
  const int n = kUnitPhones;
  std::vector<const UnitSpec*> at(size_t(n) * n, nullptr);
  // The slot is first x 26 + second, so ("a", "b") lands in 1 x 26 + 2 = 28. Each diphone needs at
  // least two phones with indexes from 0 to 25, and the last of two equal pairs wins.
  for (const UnitSpec& u : spec.diphones) at[size_t(unit_phone(u.phones[0]) * n + unit_phone(u.phones[1]))] = &u;
  std::string out;
  // Every pair gets a record, 8 bytes compressed or 4 otherwise, so a record's offset follows from
  // its slot alone. The order of part and base differs between the two forms.
  for (const UnitSpec* u : at) {
    if (spec.compressed) {
      put32(&out, u ? u->base : 0);
      put16(&out, u && !u->deltas.empty() ? u->deltas[0] : 0);
      put16(&out, u ? u->part : -1);
    } else {
      put16(&out, u ? u->part : -1);
      put16(&out, u ? u->base : 0);
    }
  }
  return out;
}

UnitDictSpec every_pair_dict() {
  UnitDictSpec dict;
  // Phones are given as numbers, which unit_phone takes as they stand: the pair (1, 2) gets record
  // index 1 x 26 + 2 + 1 = 29.
  for (int i = 0; i < kUnitPhones; ++i)
    for (int j = 0; j < kUnitPhones; ++j)
      dict.diphones.push_back({{std::to_string(i), std::to_string(j)}, i * kUnitPhones + j + 1, {}, 0});
  return dict;
}

std::string write_unit_dict(const std::string& dir, const std::string& name, const UnitDictSpec& spec) {
  const char* kinds[] = {"DIPHONE", "TRIPHONE", "CRYPTO", "POLYPHONE"};
  std::string dsc = "version Avril 92\nrusse\nmasculin\n99\n143\n195\n271\n1\n";
  dsc += std::string(kinds[spec.kind]) + "\n";
  if (spec.kind == DICO_CRYPTO) dsc += name + ".cry\n";
  dsc += spec.compressed ? "COMPRESSE\n" : "NON_COMPRESSE\n";
  dsc += "16000\nLINEAIRE\nINTEL\n" + name + ".rgl\n" + name + ".axm\n" + name + ".seg\n" + name + ".ana\n";
  dsc += "PHONEMES\n";
  for (int i = 0; i < kUnitPhones; ++i) {
    float cost = i < int(spec.costs.size()) ? spec.costs[size_t(i)] : 0.0f;
    std::string c = code_of(i);
    dsc += c + (i ? " VO OR 60 " : " SI SI 60 ") + std::to_string(cost) + "\n";
  }
  write_file(dir + "/" + name + ".dsc", dsc);
  write_file(dir + "/" + name + ".axm", axm_bytes(spec));
  if (spec.kind == DICO_CRYPTO) write_file(dir + "/" + name + ".cry", cry_bytes(spec));
  return dir + "/" + name + ".dsc";
}

UnitVoice::UnitVoice(const std::string& dsc, const char* load, const char* generate) : dir_(temp_dir()) {
  ok_ = SycStaticDataOpen(load, generate, 0, 0) == 1;
  SycStad* d = ok_ ? SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, dsc.c_str(), nullptr) : nullptr;
  // The descriptor must be loaded before the phones, since phonemes_read is handed d.
  ok_ = ok_ && d && SycLoadStad(dicophone_read, SYC_DATA_INIT, d, nullptr);
  SycStad* p = ok_ ? SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, (std::string(d->path) + ".pho").c_str(), nullptr)
                   : nullptr;
  ok_ = ok_ && p && SycLoadStad(phonemes_read, SYC_DATA_EXEC, p, d);
  // These links are set even after a failed load, when d or p may be null, so ok() has to be
  // checked before the voice is used.
  desc_.descriptor = d;
  desc_.phones = p;
  voice_.descriptor = &desc_;
  if (!ok_) return;
  table_ = axm_load_table(&voice_, nullptr) == 1;
}

UnitVoice::~UnitVoice() { SycStaticDataFreeExec(); }

const RulesRoot* UnitVoice::rules(const std::string& text) {
  // The counter gives each call its own file, r1.rgl, r2.rgl and so on, in this object's folder.
  std::string path = dir_ + "/r" + std::to_string(++files_) + ".rgl";
  write_file(path, text);
  SycStad* r = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, path.c_str(), nullptr);
  if (!r) return nullptr;
  // The voice points at the new rules before they are loaded, because the loader receives the
  // voice; a failed load leaves this pointer set.
  voice_.rules = r;
  return SycLoadStad(appr_load_rules, SYC_DATA_EXEC, r, &voice_) ? appr_rules(&voice_) : nullptr;
}

}  // namespace testsup
