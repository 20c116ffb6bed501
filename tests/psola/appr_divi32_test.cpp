// divi32 running the set "appr" over binary item files on a 26-phone test
// voice: phrases between pause phonemes with one unit item per diphone,
// merged pauses, marks, voice changes, and the same through a saved base.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "items.h"
#include "synth_voice.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

using testsup::UnitDictSpec;

// Every pair of the 26 phones, record index 26 x first + second + 1.
UnitDictSpec every_pair() {
  UnitDictSpec spec;
  for (int i = 0; i < testsup::kUnitPhones; ++i)
    for (int j = 0; j < testsup::kUnitPhones; ++j)
      spec.diphones.push_back({{std::to_string(i), std::to_string(j)}, i * testsup::kUnitPhones + j + 1, {}, 0});
  return spec;
}

StreamItem pho(const std::string& code, int ms, int hz) { return {SYC_PHO, 0, pho_item_payload(code, ms, hz, hz, false)}; }
StreamItem pause(int ms) {
  std::string p = pho_item_payload("#", 0, 0, 0, true);
  p.resize(12, '\0');
  p[0] = 1;                      // one segment holding the pause's length
  p[8] = static_cast<char>(ms);
  return {SYC_PHO, 0, p};
}

class ApprRun : public ::testing::Test {
 protected:
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    testsup::write_unit_dict(dir, "t26", every_pair());
    testsup::write_file(dir + "/t26.rgl", "PHONEMES\n");
    testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t26.dsc", "80 130 200", "100 100") +
                                               testsup::synth_voice_line("V2", "t26.dsc", "80 130 200", "100 100"));
    testsup::write_file(dir + "/canaux.dsc", "IN\ni/o syc in.syc\nSYN\nmdl appr\nvox V1\nOUT\ni/o plain out.txt\n");
  }
  std::string run(const std::vector<StreamItem>& in, const std::string& options = "") {
    testsup::write_file(dir + "/in.syc", stream_bytes(in));
    std::remove((dir + "/out.txt").c_str());
    const std::string args = options.empty() ? "/v voix.dsc /c canaux.dsc" : options;
    const int status = testsup::run_in(dir, DIVI32_PATH, args + " /e err.txt");
    EXPECT_EQ(status, 0) << testsup::read_file(dir + "/err.txt");
    return testsup::read_file(dir + "/out.txt");
  }
};

std::vector<StreamItem> two_phrases() {
  return {pho("b", 80, 120),  pho("c", 80, 130), pause(100), pause(100), pause(100), pho("d", 80, 110),
          pho("e", 80, 100), {SYC_SGM, item_subcode_value(SGM_PHR, 1), {}},
          {SYC_VOX, 1, {}},   pho("f", 80, 100), {SYC_FIN, SYC_END_STREAM, {}}};
}

TEST_F(ApprRun, PhrasesBetweenPausesWithOneUnitPerDiphone) {
  const std::string out = run(two_phrases());
  EXPECT_EQ(out, testsup::read_file(testsup::fixture("psola/data/appr/two_phrases.txt")))
      << testsup::read_file(dir + "/err.txt");
}

TEST_F(ApprRun, SameThroughASavedBase) {
  const std::string direct = run(two_phrases());
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, "/v voix.dsc /c canaux.dsc /e err.txt /s base.dat"), 0)
      << testsup::read_file(dir + "/err.txt");
  // The base holds the voices: their files may go.
  for (const char* f : {"t26.dsc", "t26.axm", "t26.rgl"}) std::remove((dir + "/" + f).c_str());
  EXPECT_EQ(run(two_phrases(), "/d base.dat"), direct);
}

}  // namespace
