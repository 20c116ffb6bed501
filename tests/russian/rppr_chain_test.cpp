// The Russian chain predoc, ini, abrev, except and rppr run by divi32 over the
// project's configuration (data/conf), from the source tree and from a copy
// laid out as the installed data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/dicophone.h"
#include "kernel/resource.h"
#include "kernel/standard.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "message_capture.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";

std::string token(const std::string& word) { return "SYC_RUS_HLP      {word=" + word + ":comment=_WORD_:}"; }
const std::string kSepr = "SYC_RUS_HLP      {punct= :comment=_SEPR_:}";

struct Chain : ::testing::Test {
  std::string dir = testsup::temp_dir();
  std::string conf = kConf;

  // Runs divi32 in the configuration folder over the text (given in UTF-8,
  // written in the code page of `encode`); the item lines put after the
  // code-page items, decoded from CP866, without the end of the stream.
  std::vector<std::string> run(const std::string& text, const std::string& options = "",
                               std::string (*encode)(const std::string&) = testsup::to_cp1251) {
    testsup::write_file(dir + "/in.txt", encode(text));
    if (divi32(options) != 0) return {"failed"};
    return lines(testsup::read_file(dir + "/out.txt"));
  }
  // divi32 in the configuration folder from in.txt to a new out.txt; its exit
  // status. The chain ends at rppr unless the options name another channel
  // file. The options come last: after "/m" every word is the tasks'.
  int divi32(const std::string& options = "") {
    fs::remove(dir + "/out.txt");
    return testsup::run_in(conf, DIVI32, "/c '" + fixture("canaux_rppr.dsc") + "' /i '" + dir + "/in.txt' /o '" + dir +
                                             "/out.txt' /e '" + dir + "/err.txt' " + options);
  }
  std::string fixture(const char* name) {
    return std::string(SORELDA_TEST_DATA) + "/russian/data/chain/" + name;
  }
  std::string errors() { return testsup::read_file(dir + "/err.txt"); }

  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    std::string line;
    for (char c : out) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.rfind("SYC_DIACR", 0) != 0 && line.rfind("SYC_ALPHA", 0) != 0 && line.rfind("SYC_FIN", 0) != 0)
        v.push_back(line);
      line.clear();
    }
    return v;
  }
};

std::string utf8(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += testsup::from_cp866(l) + "\n";
  return s;
}

std::vector<std::string> cp866(const std::vector<std::string>& utf8_lines) {
  std::vector<std::string> v;
  for (const std::string& l : utf8_lines) v.push_back(testsup::to_cp866(l));
  return v;
}

TEST_F(Chain, SentenceGivesWordPunctAndEndTokensThenAPhraseMark) {
  const std::vector<std::string> expect = cp866({kSepr, token("Привет"), "SYC_RUS_HLP      {punct=,:comment=_PUNCT_:}",
                                                 token("мир"), "SYC_RUS_HLP      {punct=.:eos=yes:}",
                                                 "SYC_SGM          PHR # 1"});
  std::vector<std::string> got = run("Привет, мир.\n");
  EXPECT_EQ(got, expect) << utf8(got) << errors();
  // The configuration's abbreviation file and user dictionary are the ones
  // of data/ru, reached from the configuration folder.
  EXPECT_NE(errors().find(SORELDA_SOURCE_DIR "/data/ru/abb_rus.txt"), std::string::npos) << errors();
  EXPECT_NE(errors().find(SORELDA_SOURCE_DIR "/data/ru/user_rus.txt"), std::string::npos) << errors();
  // A CP866 text reads the same with a CP866 voice or with predoc told the
  // code page.
  for (const std::string& options : {"/v " + fixture("voix866.dsc"), "/c " + fixture("canaux_rppr866.dsc")}) {
    SCOPED_TRACE(options);
    got = run("Привет, мир.\n", options, testsup::to_cp866);
    EXPECT_EQ(got, expect) << utf8(got) << errors();
  }
}

TEST_F(Chain, AbbreviationsAndUserDictionaryInTheChain) {
  std::vector<std::string> got = run("Юрий и т.д. и Google\n");
  EXPECT_EQ(got, cp866({kSepr, token("Юрий"), token("и"), token("так"), token("далее"), token("и"), token("гу<гл")}))
      << utf8(got) << errors();
  // Capital Ю is CP866 0x9E.
  ASSERT_GE(got.size(), 2u);
  EXPECT_NE(got[1].find("{word=\x9e\xe0\xa8\xa9:"), std::string::npos) << utf8(got);
}

TEST_F(Chain, NotificationBetweenWordsFollowsTheFirstWordWithASeparator) {
  std::vector<std::string> got = run("один \\notif{7} два\n");
  ASSERT_EQ(got.size(), 5u) << utf8(got) << errors();
  EXPECT_EQ(got[0], kSepr);
  EXPECT_EQ(got[1], testsup::to_cp866(token("один")));
  EXPECT_EQ(got[2].rfind("SYC_NOTIF        (0 / \x07", 0), 0u) << got[2];
  EXPECT_EQ(got[3], kSepr);
  EXPECT_EQ(got[4], testsup::to_cp866(token("два")));
}

TEST_F(Chain, DanishVoicePassesEverythingThrough) {
  std::vector<std::string> got =
      run("Привет, мир. \\notif{7} Юрий.\n", "/v " + fixture("voix_dn.dsc") + " /c " + fixture("canaux_dn.dsc"));
  ASSERT_EQ(got.size(), 3u) << testsup::from_cp1251(testsup::read_file(dir + "/out.txt")) << errors();
  EXPECT_EQ(got[0], testsup::to_cp1251("SYC_TXT          {Привет, мир. }"));
  EXPECT_EQ(got[1].rfind("SYC_NOTIF        (0 / \x07", 0), 0u);
  EXPECT_EQ(got[2], testsup::to_cp1251("SYC_TXT          { Юрий.}"));
}

TEST_F(Chain, LongStretchLosesNoWordAndKeepsTheReadingAcrossTheCut) {
  const std::string letters[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к",
                                 "л", "м", "н", "о", "п", "р", "с", "т", "у", "ф"};
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) words.push_back("слово" + letters[i / 20] + letters[i % 20]);
  words[249] = "5";  // the 250th and 251st words
  words[250] = "руб.";
  // Sentences of 40 words, short enough for predoc to leave them whole.
  std::string text;
  for (int i = 0; i < 300; ++i) text += words[i] + (i % 40 == 39 ? ". " : " ");
  ASSERT_GT(testsup::to_cp1251(text).size(), 2048u);

  std::vector<std::string> expect;
  for (int i = 0; i < 300; ++i) {
    if (i == 249) expect.push_back("SYC_RUS_HLP      {word=5:comment=_CARDINAL_:}");
    else if (i == 250) expect.push_back("SYC_RUS_HLP      {word=рублей:comment=_TITLE_:}");
    else expect.push_back(token(words[i]));
  }
  std::vector<std::string> got;
  for (const std::string& line : run(text + "\n"))
    if (line.find("{word=") != std::string::npos) got.push_back(line);
  EXPECT_EQ(got, cp866(expect)) << utf8(got) << errors();
}

// A prosodic-mode text of 900 short words reaches ini as one text item that
// gives more items than a ring holds: every word still comes out, and the
// stream ends properly.
TEST_F(Chain, OneTextItemWithMoreWordsThanARingHolds) {
  std::string text = "\\proso ";
  for (int i = 0; i < 900; ++i) text += "x ";
  testsup::write_file(dir + "/in.txt", testsup::to_cp1251(text + "\n"));
  ASSERT_EQ(divi32(), 0) << errors();
  const std::string out = testsup::read_file(dir + "/out.txt");
  int words = 0;
  const std::string x = "{word=" + testsup::to_cp866("икс") + ":comment=_WORD_:}";
  for (size_t at = 0; (at = out.find(x, at)) != std::string::npos; ++at) ++words;
  EXPECT_EQ(words, 900) << errors();
  EXPECT_EQ(errors().find("full buffer"), std::string::npos) << errors();
  EXPECT_NE(out.rfind("SYC_FIN          STREAM \n"), std::string::npos);
}

// Prosodic texts whose line feeds give predoc more items in one step than a
// ring holds: the whole text comes out, with one end of stream, and the run
// succeeds.
TEST_F(Chain, ProsodicTextsWithManyLineFeedsComeOutWhole) {
  struct Case {
    std::string text;
    std::string kept;  // a line the output must hold
  };
  const Case cases[] = {
      {"\\proso{}" + std::string(4000, '\n'), "SYC_SGM          PRG"},
      {"\\proso{a0\" 80 120 10 90 130}" + std::string(1800, '\n'), "SYC_PHO          a0 [ 80,120]  10 [ 90,130]"},
      {"\\proso{a0\" 80 120 10 90 130}" + std::string(9000, '\n') + "x", token(testsup::to_cp866("икс"))},
  };
  for (const Case& c : cases) {
    testsup::write_file(dir + "/in.txt", c.text);
    ASSERT_EQ(divi32(), 0) << errors();
    const std::string out = testsup::read_file(dir + "/out.txt");
    EXPECT_NE(out.find(c.kept), std::string::npos) << out.substr(0, 400);
    const std::string fin = "SYC_FIN          STREAM \n";
    EXPECT_EQ(out.find(fin), out.size() - fin.size()) << "one end of stream, at the end";
    EXPECT_EQ(errors().find("PERTE"), std::string::npos) << errors();
  }
}

// The acoustic dictionary of each voice, searched as the synthesis tasks
// search it: the voice-file folder, the descriptor folder of the resources,
// the current folder, the resource folder, the installed data folder, the
// voices of this build.
void expect_voice_descriptors(const std::string& conf_dir) {
  testsup::Cwd here(conf_dir);
  for (auto [voices, rate] : {std::pair{"voix.dsc", 8000}, std::pair{"voix16.dsc", 16000}}) {
    SCOPED_TRACE(voices);
    testsup::Messages messages;
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(rsrc_load("rsrc.dsc"), 1);
    ASSERT_EQ(vox_load(voices), 1) << messages.text();
    const SycVoice* voice = vox_voice(0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->language, 9);
    const char* rsrc_folder = nullptr;
    rsrc_get(&rsrc_folder, static_cast<const char*>(nullptr));
    const char* desc_dir = rsrc_get(nullptr, "Syc", "Synthe", "DescDir", static_cast<const char*>(nullptr));
    const std::vector<std::string> folders = {vox_folder(), desc_dir ? desc_dir : "", "", rsrc_folder,
                                              syc_data_dir(), syc_build_voices()};
    SycStad* stad = SycGetStadIn(SYC_DATA_INIT, SYC_STAD_SEARCH, voice->descriptor, folders);
    ASSERT_NE(stad, nullptr) << voice->descriptor;
    ASSERT_EQ(SycLoadStad(dicophone_read, SYC_DATA_INIT, stad, nullptr), 1) << messages.text();
    const auto* d = SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, stad->data);
    EXPECT_EQ(d->sampling, rate);
    EXPECT_EQ(d->language, 9);
    vox_reset();
    SycStaticDataFreeExec();
  }
}

TEST_F(Chain, VoiceDescriptorsAreTheBuiltVoices) {
#ifndef SORELDA_VOICES
  GTEST_SKIP() << "the voices are not built";
#else
  if (fs::path(SORELDA_VOICES) != fs::path(SORELDA_SOURCE_DIR) / "build" / "voices")
    GTEST_SKIP() << "the source-tree configuration names the voices of the build folder \"build\"";
  expect_voice_descriptors(kConf);
#endif
}

TEST_F(Chain, InstalledDataFolder) {
  // The installed layout: the configuration in conf/, the Russian data in
  // ru/, the acoustic dictionaries in the data folder itself.
  const std::string data = dir + "/share/sorelda";
  fs::create_directories(data);
  fs::copy(kConf, data + "/conf");
  fs::create_directory_symlink(SORELDA_SOURCE_DIR "/data/ru", data + "/ru");
  conf = data + "/conf";
  const char* old = std::getenv("SORELDA_DATA");
  const std::string saved = old ? old : "";
  setenv("SORELDA_DATA", data.c_str(), 1);
  std::vector<std::string> got = run("Юрий и т.д.\n");
  EXPECT_EQ(got, cp866({kSepr, token("Юрий"), token("и"), token("так"), token("далее")})) << utf8(got) << errors();
  EXPECT_NE(errors().find(data + "/ru/user_rus.txt"), std::string::npos) << errors();
#ifdef SORELDA_VOICES
  for (const auto& f : fs::directory_iterator(SORELDA_VOICES))
    fs::create_symlink(f.path(), data + "/" + f.path().filename().string());
  expect_voice_descriptors(conf);
#endif
  if (old) setenv("SORELDA_DATA", saved.c_str(), 1);
  else unsetenv("SORELDA_DATA");
}

}  // namespace
