// divi32 running the set "appr" over binary item files on a 26-phone test
// voice: phrases between pause phonemes with one unit item per diphone,
// merged pauses, marks, voice changes, and the same through a saved base.
#include <gtest/gtest.h>
#include <filesystem>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "corpus.h"
#include "items.h"
#include "phonemap.h"
#include "psola/axm_tree.h"
#include "synth_voice.h"
#include "test_support.h"
#include "unit_voice.h"

namespace {

// Builds binary item streams, runs divi32 on them as a separate process and checks the items or
// text it writes. The ApprRun tests make a small synthetic voice in a temporary directory and
// compare with a stored result, with a run from a saved base, or with the expected refusal of a
// rule file. The ApprBuiltVoices tests use voices from the build tree and are skipped when those
// or the recorded corpus are absent. There, check_units looks up each diphone in the voice's own
// table to confirm the choice made by the program, and comparable reduces two streams to the parts
// that must agree.
StreamItem pho(const std::string& code, int ms, int hz) { return {SYC_PHO, 0, pho_item_payload(code, ms, hz, hz, false)}; }
StreamItem pause(int ms) {
  std::string p = pho_item_payload("#", 0, 0, 0, true);
  // Starts from the payload of a phoneme without length and extends it to cover one segment, whose
  // fields are then written by byte position. The length goes into a single byte, so it must stay
  // small; the callers use 100.
  p.resize(12, '\0');
  p[0] = 1;                      // one segment holding the pause's length
  p[8] = static_cast<char>(ms);
  return {SYC_PHO, 0, p};
}

class ApprRun : public ::testing::Test {
 protected:
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    testsup::write_unit_dict(dir, "t26", testsup::every_pair_dict());
    // A heading with no rules under it: phones pass unchanged unless a test writes another rule
    // file.
    testsup::write_file(dir + "/t26.rgl", "PHONEMES\n");
    // Both voices share one dictionary and the same settings, so a voice change in the stream does
    // not bring in other units.
    testsup::write_file(dir + "/voix.dsc", testsup::synth_voice_line("V1", "t26.dsc", "80 130 200", "100 100") +
                                               testsup::synth_voice_line("V2", "t26.dsc", "80 130 200", "100 100"));
    // Input is a binary item file and output is plain text, which can be compared with a stored
    // file and read in a failure message.
    testsup::write_file(dir + "/canaux.dsc", "IN\ni/o syc in.syc\nSYN\nmdl appr\nvox V1\nOUT\ni/o plain out.txt\n");
  }
  // Non-empty options replace both the voice and the channel arguments; the error file is added in
  // either case. A non-zero exit is reported together with the program's own messages.
  std::string run(const std::vector<StreamItem>& in, const std::string& options = "") {
    testsup::write_file(dir + "/in.syc", stream_bytes(in));
    // Removes the result of an earlier run in the same test, so that a run that writes nothing
    // cannot pass on old output.
    std::remove((dir + "/out.txt").c_str());
    const std::string args = options.empty() ? "/v voix.dsc /c canaux.dsc" : options;
    const int status = testsup::run_in(dir, DIVI32_PATH, args + " /e err.txt");
    EXPECT_EQ(status, 0) << testsup::read_file(dir + "/err.txt");
    return testsup::read_file(dir + "/out.txt");
  }
};

std::vector<StreamItem> two_phrases() {
  // Three pauses in a row must merge into one. The phrase mark and the voice change then fall
  // between e and f, where no pause item stands.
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
  // The direct result is taken first, while the voice files still exist.
  const std::string direct = run(two_phrases());
  // This run saves the base to base.dat.
  ASSERT_EQ(testsup::run_in(dir, DIVI32_PATH, "/v voix.dsc /c canaux.dsc /e err.txt /s base.dat"), 0)
      << testsup::read_file(dir + "/err.txt");
  // The base holds the voices: their files may go.
  for (const char* f : {"t26.dsc", "t26.axm", "t26.rgl"}) std::remove((dir + "/" + f).c_str());
  // The options name the base alone, so the voices and the channel setup both have to come from
  // it.
  EXPECT_EQ(run(two_phrases(), "/d base.dat"), direct);
}

// A rule file under which no phone reaches a unit of the dictionary would
// speak nothing but the fallback unit: it is refused when the voice loads,
// naming the rule file, and the run fails. Rules that leave some pair are kept.
TEST_F(ApprRun, RulesThatReachNoUnitRefusedAtLoad) {
  struct Case {
    const char* what;
    const char* rules;
    bool refused;
    // The default suits the cases refused as a whole; a case can give its own text when a
    // particular rule is to blame.
    const char* message = "refused: under its rules no phone of the voice reaches a unit of";
  };
  // The last two cases bound the check from the other side. One redirects the single pair a + b,
  // and the other sends b to y to the pause but leaves a, so something still reaches a unit and
  // the voice must load.
  const std::vector<Case> cases = {
      {"every pair to names that are no phones", "UNITES\nTOUT + TOUT := zz + zz ;\n", true},
      {"every phone to a name that is no phone", "PHONEMES\nTOUT := zz ;\n", true, " (2): 'zz' is no phone"},
      {"every phone to the pause", "PHONEMES\nTOUT := # ;\n", true},
      {"one pair to names that are no phones", "UNITES\na + b := zz + zz ;\n", false},
      {"every phone but one to the pause", "GROUPES\nG { b c d e f g h i j k l m n o p q r s t u v w x y }\n"
                                            "PHONEMES\nG := # ;\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the rule file from SetUp; the rest of the voice stays the same.
    testsup::write_file(dir + "/t26.rgl", c.rules);
    testsup::write_file(dir + "/in.syc", stream_bytes(two_phrases()));
    // Started directly and not through run, which would count the expected exit status of 1 as a
    // failure.
    const int status = testsup::run_in(dir, DIVI32_PATH, "/v voix.dsc /c canaux.dsc /e err.txt");
    const std::string err = testsup::read_file(dir + "/err.txt");
    EXPECT_EQ(status, c.refused ? 1 : 0) << err;
    // The path and the message must be parted by exactly one space, so none is added when the
    // message brings its own. One case gives "t26.rgl (2): 'zz' is no phone".
    const std::string want = dir + "/t26.rgl" + (*c.message == ' ' ? "" : " ") + c.message;
    // Works in both directions: a refused file must produce the message, and an accepted one must
    // not.
    EXPECT_EQ(err.find(want) != std::string::npos, c.refused) << err;
  }
}

// Corpus sentence ru_0010 as the linguistic task would give it: its labels
// through the phone map, durations from the labels, pauses as SYC_SIL.
struct Sentence {
  std::vector<StreamItem> items;
  std::vector<std::vector<std::string>> phrases;  // codes of each phrase
};
// Answers false when the label file is missing, when the map or the labels cannot be read, or when
// a label is not in the map. The callers then skip their test, and what was already put in out is
// not to be used.
bool corpus_sentence(Sentence* out) {
  const std::string lab = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits/lab/ru_0010.lab";
  PhoneMap map;
  std::vector<Segment> segs;
  std::string err;
  if (!std::filesystem::exists(lab) ||
      !read_phone_map(std::string(SORELDA_SOURCE_DIR) + "/data/voices/src/phones.txt", &map, &err) ||
      !read_labels(lab, 16000, &segs, &err))
    return false;
  std::vector<std::string> phrase;
  for (const Segment& g : segs) {
    // At 16000 samples a second, 16 samples make a millisecond, so 1600 samples give 100 ms. The
    // division drops any fraction.
    const int ms = (g.end - g.start) / 16;
    const int i = map.by_label(g.label);
    if (i < 0) return false;
    if (map.is_pause(i)) {
      out->items.push_back({SYC_SIL, uint32_t(ms), {}});
      // A phrase is recorded only if it has phones, so a pause at the start or two in a row add no
      // empty phrase.
      if (!phrase.empty()) out->phrases.push_back(phrase);
      phrase.clear();
      continue;
    }
    // The pitch is a flat 120 Hz, as only the choice of units and the durations are examined.
    out->items.push_back(pho(map.phones[size_t(i)].code, ms, 120));
    phrase.push_back(map.phones[size_t(i)].code);
  }
  // Keeps the last phrase when the labels do not end with a pause.
  if (!phrase.empty()) out->phrases.push_back(phrase);
  out->items.push_back({SYC_FIN, SYC_END_STREAM, {}});
  return true;
}

// The code takes two bytes at offset 2, padded with a space when it has one letter: "a " becomes
// "a". The payload must reach at least that far.
std::string code_of(const testsup::ReadItem& it) {
  std::string c = it.payload.substr(2, 2);
  if (c[1] == ' ') c.resize(1);
  return c;
}

// Runs divi32 with appr on a built voice over the items; its output.
std::vector<testsup::ReadItem> run_built(const std::string& voice, const std::vector<StreamItem>& items) {
  const std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/in.syc", stream_bytes(items));
  // Input and output use absolute paths because the program runs in the configuration directory,
  // where the voice lists are found.
  testsup::write_file(dir + "/canaux.dsc",
                      "IN\ni/o syc " + dir + "/in.syc\nSYN\nmdl appr\nvox Ivan\nOUT\ni/o syc " + dir + "/out.syc\n");
  // Both lists name their voice Ivan, so the choice of list decides which built voice speaks. Any
  // name but "ru08" selects the second list.
  const std::string vox = voice == "ru08" ? "voix.dsc" : "voix16.dsc";
  EXPECT_EQ(testsup::run_in(std::string(SORELDA_SOURCE_DIR) + "/data/conf", DIVI32_PATH,
                            "/v " + vox + " /c " + dir + "/canaux.dsc /e " + dir + "/err.txt"),
            0)
      << testsup::read_file(dir + "/err.txt");
  return testsup::read_item_file(dir + "/out.syc");
}

// Checks that every phoneme of the output is a dictionary phone followed by
// the diphone of its pair as the access table has it, but a phrase's closing
// pause; returns the phrases' codes.
std::vector<std::vector<std::string>> check_units(const std::string& voice, const std::vector<testsup::ReadItem>& out,
                                                  testsup::UnitVoice& units) {
  const AxmBlock t = units.block();
  // Starts with one empty phrase. A silence opens another only if the current one has phones, so
  // repeated silences add nothing.
  std::vector<std::vector<std::string>> phrases(1);
  for (size_t k = 0; k < out.size(); ++k) {
    const testsup::ReadItem& it = out[k];
    if (it.type == SYC_SIL && !phrases.back().empty()) phrases.emplace_back();
    if (it.type != SYC_PHO) continue;
    phrases.back().push_back(code_of(it));
    const int first = appr_phone_code(code_of(it).c_str(), units.set(), nullptr);
    EXPECT_GE(first, 0) << voice << " " << code_of(it) << " is no voice phone";
    // A pause that is not the first phoneme of its phrase closes it. It has no right-hand
    // neighbour, so no unit may follow. The opening pause passes on to the checks below, as it
    // forms a diphone with the first phone.
    if (phrases.back().size() > 1 && code_of(it) == "#") {
      EXPECT_TRUE(k + 1 == out.size() || out[k + 1].type != SYC_UAC_ID) << voice << " closing pause with a unit";
      continue;
    }
    // The unit has to be the very next item after its first phoneme.
    if (k + 1 >= out.size() || out[k + 1].type != SYC_UAC_ID) {
      ADD_FAILURE() << voice << " no unit after " << code_of(it);
      continue;
    }
    SycUacIdData got{};
    std::memcpy(&got, out[k + 1].payload.data(), sizeof got);
    // Items of other types may stand between the unit and the second phoneme, so they are passed
    // over.
    size_t j = k + 2;
    while (j < out.size() && out[j].type != SYC_PHO) ++j;
    if (j >= out.size()) {
      ADD_FAILURE() << voice << " a unit with no second phoneme";
      continue;
    }
    const int pair[2] = {first, appr_phone_code(code_of(out[j]).c_str(), units.set(), nullptr)};
    SycUacIdData want{};
    // The expected unit is looked up here from the two phone codes, independently of the stream,
    // and its part and both ids must match what the program wrote.
    EXPECT_EQ(appr_lookup_unit(t, pair, 2, &want), 1);
    const std::string shown = voice + " " + code_of(it) + "+" + code_of(out[j]);
    EXPECT_EQ(got.count, 2) << shown;
    EXPECT_NE(want.part, -1) << shown;
    EXPECT_EQ(got.part, want.part) << shown;
    EXPECT_EQ(got.ids[0], want.ids[0]) << shown;
    EXPECT_EQ(got.ids[1], want.ids[1]) << shown;
  }
  // A silence at the very end leaves an empty phrase behind, which is dropped.
  if (phrases.back().empty()) phrases.pop_back();
  return phrases;
}

size_t count_of(const std::vector<testsup::ReadItem>& out, uint16_t type) {
  size_t n = 0;
  for (const testsup::ReadItem& it : out) n += it.type == type;
  return n;
}

TEST(ApprBuiltVoices, CorpusSentenceGetsTheDiphoneOfEveryPair) {
  Sentence s;
  if (!corpus_sentence(&s)) GTEST_SKIP() << "the voice corpus is missing: scripts/setup installs it";
  // Counts the phones without pauses. The output must carry one prosody item for each of them, so
  // the pauses added around phrases get none.
  size_t inputs = 0;
  for (const auto& p : s.phrases) inputs += p.size();
  // Guards against a sentence so short that the comparisons below would prove little.
  EXPECT_GT(inputs, 20u);
  for (const std::string voice : {"ru08", "ru16"}) {
    const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/" + voice + ".dsc";
    if (!std::filesystem::exists(dsc)) GTEST_SKIP() << "voices not built (target voices)";
    const std::vector<testsup::ReadItem> out = run_built(voice, s.items);
    testsup::UnitVoice units(dsc);
    ASSERT_TRUE(units.table());
    const auto phrases = check_units(voice, out, units);
    EXPECT_EQ(count_of(out, SYC_PHO_PROSO), inputs) << voice;
    // Fatal on a mismatch, since the loop below indexes both lists with the same p.
    ASSERT_EQ(phrases.size(), s.phrases.size()) << voice;
    for (size_t p = 0; p < phrases.size(); ++p) {
      std::vector<std::string> want = s.phrases[p];
      // The program is expected to enclose each phrase in pauses: b c becomes # b c #.
      want.insert(want.begin(), "#");
      want.push_back("#");
      EXPECT_EQ(phrases[p], want) << voice << " phrase " << p;
    }
  }
}

TEST(ApprBuiltVoices, EveryAllophoneNameBecomesVoicePhones) {
  std::vector<StreamItem> items;
  // The lambda is called on the spot and returns the lines of the file; the loop keeps the
  // returned vector alive until it ends.
  for (const std::string& line : [] {
         std::vector<std::string> lines;
         std::string text = testsup::read_file(std::string(SORELDA_SOURCE_DIR) + "/data/ru/src/allophones.txt");
         for (size_t at = 0; at < text.size();) {
           size_t end = text.find('\n', at);
           // The last line may lack a line feed, in which case it runs to the end of the text.
           if (end == std::string::npos) end = text.size();
           lines.push_back(text.substr(at, end - at));
           at = end + 1;
         }
         return lines;
       }()) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first column is used, up to a tab or a space.
    items.push_back(pho(line.substr(0, line.find_first_of("\t ")), 80, 120));
  }
  // Taken before the closing silence and the end item are added, so it counts names only.
  const size_t names = items.size();
  items.push_back({SYC_SIL, 200, {}});
  items.push_back({SYC_FIN, SYC_END_STREAM, {}});
  for (const std::string voice : {"ru08", "ru16"}) {
    const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/" + voice + ".dsc";
    if (!std::filesystem::exists(dsc)) GTEST_SKIP() << "voices not built (target voices)";
    const std::vector<testsup::ReadItem> out = run_built(voice, items);
    testsup::UnitVoice units(dsc);
    ASSERT_TRUE(units.table());
    const auto phrases = check_units(voice, out, units);
    EXPECT_EQ(count_of(out, SYC_PHO_PROSO), names) << voice;
    // No pause stands between the names, so the whole list must come out as a single phrase.
    EXPECT_EQ(phrases.size(), 1u) << voice;
  }
}

// What two unit streams must share: every item but the prosody copies and
// the end, a phoneme by its code and segment durations, a unit by its ids.
std::vector<std::string> comparable(const std::vector<testsup::ReadItem>& items) {
  std::vector<std::string> out;
  for (const testsup::ReadItem& it : items) {
    if (it.type == SYC_PHO_PROSO || it.type == SYC_FIN) continue;
    std::string line = std::to_string(it.type) + " " + std::to_string(it.value);
    if (it.type == SYC_PHO) {
      // Zeroed first and copied with a bound, so a short payload leaves the remaining fields at
      // zero and a long one cannot overrun the structure.
      SycPhoData p{};
      std::memcpy(&p, it.payload.data(), std::min(it.payload.size(), sizeof p));
      line += " " + code_of(it);
      // The count comes from the file, so the loop is also bounded by the size of the array.
      for (int k = 0; k < p.n && k < MAX_SEGMENT; ++k) line += " " + std::to_string(p.seg[k].dur);
    } else if (it.type == SYC_UAC_ID) {
      SycUacIdData u{};
      std::memcpy(&u, it.payload.data(), std::min(it.payload.size(), sizeof u));
      line += " " + std::to_string(u.count) + "/" + std::to_string(u.part);
      for (int k = 0; k < u.count && k < UAC_MAX_PHONES; ++k) line += " " + std::to_string(u.ids[k]);
    }
    out.push_back(line);
  }
  return out;
}

TEST(ApprBuiltVoices, CorpusSentenceGivesTheUnitsOfRusvoiceItems) {
  Sentence s;
  if (!corpus_sentence(&s)) GTEST_SKIP() << "the voice corpus is missing: scripts/setup installs it";
  const std::string dsc = std::string(SORELDA_BINARY_DIR) + "/voices/ru16.dsc";
  if (!std::filesystem::exists(dsc)) GTEST_SKIP() << "voices not built (target voices)";
  std::string phones;
  // Turns the same sentence into the argument of the reference tool. A silence of 100 ms followed
  // by b for 80 ms becomes " #:100 b:80:120".
  for (const StreamItem& it : s.items) {
    if (it.type == SYC_SIL) phones += " #:" + std::to_string(it.value);
    if (it.type != SYC_PHO) continue;
    SycPhoData p{};
    std::memcpy(&p, it.payload.data(), it.payload.size());
    int ms = 0;
    // The tool takes one length per phone, so the segment durations are added up.
    for (int k = 0; k < p.n; ++k) ms += p.seg[k].dur;
    // The code field holds two characters with no terminator, hence the explicit length.
    std::string code(p.phoneme, 2);
    if (code[1] == ' ') code.resize(1);
    phones += " " + code + ":" + std::to_string(ms) + ":120";
  }
  const std::string dir = testsup::temp_dir();
  // The substr call drops the leading space put before the first phone, and the quotes keep the
  // list together as one argument for the shell.
  const testsup::RunResult r =
      testsup::run_captured(dir, RUSVOICE_PATH, "items " + dsc + " \"" + phones.substr(1) + "\" -o ref.syc");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto ref = comparable(testsup::read_item_file(dir + "/ref.syc"));
  const auto got = comparable(run_built("ru16", s.items));
  // Two empty lists would be equal, so a minimum length is required first.
  EXPECT_GT(ref.size(), 40u);
  EXPECT_EQ(got, ref);
}

}  // namespace
