// Saved bases of the whole Russian chain damaged in their descriptors and
// the tables these name: each committed seed of the descriptor fuzz target
// is replayed through divi32 in the project's configuration. A damaged base
// is refused with its level-5 message, or the run goes on on data read anew;
// never a crash, a hang or a silent run that exits 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>
#include <string>

#include "base_damage.h"
#include "kernel/kernel_main.h"
#include "message_capture.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
const std::string kSeeds = SORELDA_SOURCE_DIR "/fuzz/corpus/stad";

// True when the SYC_SIG samples of a binary item stream are not all zero.
bool has_sound(const std::string& items) {
  size_t nonzero = 0;
  for (char c : items) nonzero += c != 0;
  return nonzero > 4096;
}

TEST(DamagedBase, EverySeedIsRefusedOrRunsOnDataReadAnew) {
  const std::string dir = testsup::temp_dir();
  if (!fs::exists(SORELDA_BINARY_DIR "/voices/ru08.dsc")) GTEST_SKIP() << "needs the voices in build/voices";
  ASSERT_EQ(testsup::run_in(kConf, DIVI32, "/s '" + dir + "/base.dat' /e '" + dir + "/save.txt'"), 0)
      << testsup::read_file(dir + "/save.txt");
  const std::string saved = testsup::read_file(dir + "/base.dat");
  testsup::write_file(dir + "/in.txt", testsup::to_cp1251("Привет, мир. Иван пришёл домой в 12 часов.\n"));
  // What each named seed must give: the refusal's text, or "" for a run that
  // reads the file of the damaged descriptor anew and speaks.
  const std::map<std::string, std::string> expect = {
      {"types_path", ""},
      {"digits_path", ""},
      {"ending_count", "refused: incorrect ending index\n"},
      {"verb_class_start", "refused: incorrect flexion class start\n"},
      {"window_offset", "refused: incorrect window table\n"},
      {"window_value", "refused: incorrect window table\n"},
      {"ending_table_size", "refused: incorrect ending table size\n"},
      {"duration_value", "refused: incorrect allophone duration\n"},
      {"descriptor_state", "refused: incorrect descriptor state\n"},
      {"sampling_rate", "refused: incorrect sample frequency\n"},
  };
  size_t named = 0;
  for (const auto& entry : fs::directory_iterator(kSeeds)) {
    const std::string name = entry.path().filename();
    const std::string seed = testsup::read_file(entry.path());
    const std::string bytes = testsup::damage_base(saved, reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    testsup::write_file(dir + "/bad.dat", bytes);
    fs::remove(dir + "/out.syc");
    const int status = testsup::run_in(kConf, "timeout", "120 '" DIVI32 "' /d '" + dir + "/bad.dat' /i '" + dir +
                                                             "/in.txt' /o '" + dir + "/out.syc' /e '" + dir + "/err.txt'");
    const std::string err = testsup::read_file(dir + "/err.txt");
    const std::string out = fs::exists(dir + "/out.syc") ? testsup::read_file(dir + "/out.syc") : "";
    EXPECT_TRUE(status == 0 || status == 1) << name << ": status " << status << "\n" << err;
    EXPECT_TRUE(status != 0 || has_sound(out)) << name << ": a silent run that exits 0\n" << err;
    auto it = expect.find(name);
    if (it == expect.end()) continue;
    ++named;
    if (it->second.empty()) {
      EXPECT_EQ(status, 0) << name << "\n" << err;
    } else {
      EXPECT_EQ(status, 1) << name;
      EXPECT_NE(err.find(it->second), std::string::npos) << name << "\n" << err;
    }
  }
  EXPECT_EQ(named, expect.size()) << "a named seed is missing from " << kSeeds;
}

// One process, as the engine server runs: a start refused for each damaged
// base leaves nothing behind that the next run trips over: a run of the
// synthesiser alone from the text files, which holds far less static data
// than the base did, then runs.
TEST(DamagedBase, ARefusedStartLeavesNothingForTheNextRun) {
  const std::string dir = testsup::temp_dir();
  if (!fs::exists(SORELDA_BINARY_DIR "/voices/ru08.dsc")) GTEST_SKIP() << "needs the voices in build/voices";
  testsup::Cwd here(kConf);
  const std::string base = dir + "/base.dat", bad = dir + "/bad.dat", in = dir + "/in.txt", out = dir + "/out.syc",
                    err = dir + "/err.txt";
  auto run = [&](const std::vector<const char*>& words, int what) {
    std::vector<const char*> args = words;
    args.push_back(nullptr);
    return SycMain(static_cast<int>(words.size()), args.data(), nullptr, what, 0);
  };
  ASSERT_EQ(run({"DIVI32", "/s", base.c_str(), "/e", err.c_str()}, SYC_MAIN_INIT | SYC_MAIN_RUN | SYC_MAIN_CLOSE), 0)
      << testsup::read_file(err);
  const std::string saved = testsup::read_file(base);
  testsup::write_file(in, testsup::to_cp1251("Привет, мир.\n"));
  // The next run holds far less static data than the damaged base did.
  const std::string synth = dir + "/synth.dsc";
  testsup::write_file(synth, "IN\ni/o plain\nSYN\nmdl tds\nvox Ivan\nOUT\ni/o syc\n");
  for (const auto& entry : fs::directory_iterator(kSeeds)) {
    const std::string seed = testsup::read_file(entry.path());
    testsup::write_file(bad, testsup::damage_base(saved, reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
    if (run({"DIVI32", "/d", bad.c_str(), "/i", in.c_str(), "/o", out.c_str(), "/e", err.c_str()}, SYC_MAIN_INIT) == 0)
      run({"DIVI32", "/d", bad.c_str(), "/i", in.c_str(), "/o", out.c_str(), "/e", err.c_str()},
          SYC_MAIN_RUN | SYC_MAIN_CLOSE);
    EXPECT_EQ(run({"DIVI32", "/c", synth.c_str(), "/i", in.c_str(), "/o", out.c_str(), "/e", err.c_str()},
                  SYC_MAIN_INIT | SYC_MAIN_RUN | SYC_MAIN_CLOSE),
              0)
        << entry.path().filename() << "\n" << testsup::read_file(err);
  }
}

}  // namespace
