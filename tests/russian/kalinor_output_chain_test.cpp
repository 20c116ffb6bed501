// The Russian chain through kalinor, run by divi32 in the project's
// configuration folder with a channel file ending at kalinor: phoneme and
// pause items, kept items in their places, long sentences, the corpus text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
const char kCorpus[] = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits/etc/txt.done.data";

std::string fixture(const char* name) { return std::string(SORELDA_TEST_DATA) + "/russian/data/chain/" + name; }

struct KalinorOutputChain : ::testing::Test {
  std::string dir = testsup::temp_dir();

  // divi32 over the text (UTF-8, written as CP1251) with the channel file
  // (none: a saved base brings its own); its exit status. The output lines
  // are in out.txt, the messages in err.txt.
  int divi32(const std::string& text, const char* channels, const std::string& options = "") {
    testsup::write_file(dir + "/in.txt", testsup::to_cp1251(text));
    const std::string c = channels ? "/c '" + fixture(channels) + "' " : "";
    return testsup::run_in(kConf, DIVI32,
                           c + options + " /i '" + dir + "/in.txt' /o '" + dir +
                               "/out.txt' /e '" + dir + "/err.txt'");
  }
  std::vector<std::string> out() {
    std::vector<std::string> v;
    std::ifstream f(dir + "/out.txt");
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
  }
  std::string errors() { return testsup::read_file(dir + "/err.txt"); }
  // The phoneme names, "SIL<ms>" for silences, "PHR" for phrase marks, the
  // other items by name.
  std::vector<std::string> summary() {
    std::vector<std::string> v;
    for (const std::string& l : out()) {
      if (l.rfind("SYC_PHO ", 0) == 0) {
        std::string name = l.substr(17, 2);
        if (name[1] == ' ') name.pop_back();
        v.push_back(name);
      } else if (l.rfind("SYC_SIL ", 0) == 0) {
        v.push_back("SIL" + std::to_string(std::stoi(l.substr(17))));
      } else if (l.rfind("SYC_SGM ", 0) == 0 && l.find("PHR") != std::string::npos) {
        v.push_back("PHR");
      } else if (l.rfind("SYC_DIACR", 0) != 0 && l.rfind("SYC_ALPHA", 0) != 0 && l.rfind("SYC_FIN", 0) != 0) {
        v.push_back(l.substr(0, l.find(' ')));
      }
    }
    return v;
  }
  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
  }
  static bool serious(const std::string& err) {
    for (const char* level : {"ATTENTION", "INTERVENTION", "PERTE", "ERREUR"})
      if (err.find(level) != std::string::npos) return true;
    return false;
  }
};

// The corpus sentences whose number does not end in 0, without their '+'
// stress marks; empty when festvox-ru is not installed.
std::vector<std::string> corpus_sentences() {
  std::vector<std::string> v;
  std::ifstream f(kCorpus);
  for (std::string line; std::getline(f, line);) {
    size_t id = line.find("ru_"), a = line.find('"'), b = line.rfind('"');
    if (id == std::string::npos || a == std::string::npos || b <= a) continue;
    if (line[id + 6] == '0') continue;
    std::string s;
    for (char c : line.substr(a + 1, b - a - 1))
      if (c != '+') s += c;
    v.push_back(s);
  }
  return v;
}

TEST_F(KalinorOutputChain, AGreetingBecomesPhonemesPausesAndThePhraseMark) {
  ASSERT_EQ(divi32("Привет, как поживаешь.\n", "canaux_kalinor.dsc"), 0) << errors();
  EXPECT_EQ(join(summary()), "p r' i1 v' E0 t # SIL172 k a0 k p a3 zh y1 v a0 i4 sh # SIL400 PHR") << errors();
  // A saved base read back gives the same items.
  const std::string first = testsup::read_file(dir + "/out.txt");
  // A run from a base reads the voice and channel files its resources name.
  testsup::write_file(dir + "/rsrc.dsc", "Syc.VoxDsc : " + kConf + "/voix.dsc\nSyc.CanauxDsc : " +
                                             fixture("canaux_kalinor.dsc") +
                                             "\nSyc.Russkij.Abrev.Abreviations : " + kConf +
                                             "/../ru/abb_rus.txt\nSyc.Russkij.DataDir : " + kConf + "/../ru\n");
  ASSERT_EQ(divi32("Привет, как поживаешь.\n", "canaux_kalinor.dsc", "/r '" + dir + "/rsrc.dsc' /s '" + dir + "/base.dat'"), 0)
      << errors();
  ASSERT_EQ(divi32("Привет, как поживаешь.\n", nullptr, "/d '" + dir + "/base.dat'"), 0) << errors();
  EXPECT_EQ(testsup::read_file(dir + "/out.txt"), first);
}

TEST_F(KalinorOutputChain, ANotificationComesRightAfterTheFirstWordsPhonemes) {
  ASSERT_EQ(divi32("один \\notif{7} два.\n", "canaux_kalinor.dsc"), 0) << errors();
  std::vector<std::string> s = summary();
  size_t k = 0;
  while (k < s.size() && s[k] != "SYC_NOTIF") k++;
  ASSERT_TRUE(k >= 4 && k + 3 < s.size()) << join(s);
  // Before it the phones of один, after it those of два.
  EXPECT_EQ(s[k - 3], "d'") << join(s);
  EXPECT_EQ(s[k - 1], "n") << join(s);
  EXPECT_EQ(s[k + 1], "d") << join(s);
  EXPECT_EQ(s[k + 2], "v") << join(s);
}

TEST_F(KalinorOutputChain, ASentenceOfTenLongWordsComesOutWhole) {
  std::string word, text;
  for (int i = 0; i < 99; i++) word += "я";
  for (int i = 0; i < 10; i++) text += (i ? " " : "") + word;
  ASSERT_EQ(divi32(text + ".\n", "canaux_kalinor.dsc"), 0) << errors();
  int phones = 0;
  for (const std::string& x : summary())
    if (x != "#" && x.rfind("SIL", 0) != 0 && x != "PHR") phones++;
  EXPECT_EQ(phones, 1980);
  EXPECT_FALSE(serious(errors())) << errors();
}

TEST_F(KalinorOutputChain, TheCorpusTextGivesAVowelPhoneForEveryVowelLetter) {
  std::vector<std::string> sentences = corpus_sentences();
  if (sentences.empty()) GTEST_SKIP() << "festvox-ru is not installed (apt-get install festvox-ru)";
  // The first 2,000 words of those sentences.
  std::string text;
  int words = 0;
  for (const std::string& s : sentences) {
    size_t i = 0;
    while (i < s.size() && words < 2000) {
      size_t j = s.find(' ', i);
      if (j == std::string::npos) j = s.size();
      text += s.substr(i, j - i) + " ";
      words++;
      i = j + 1;
    }
    if (words >= 2000) break;
    text += "\n";
  }
  ASSERT_EQ(divi32(text + "\n", "canaux_kalinor.dsc"), 0) << errors();
  EXPECT_FALSE(serious(errors())) << errors();
  std::vector<std::string> items = summary();
  int vowels = 0;
  for (size_t k = 0; k < items.size(); k++) {
    const std::string& x = items[k];
    if (x.size() == 2 && x[1] >= '0' && x[1] <= '9') vowels++;
    // Every sentence ends with a pause phone and a silence.
    if (x == "PHR") {
      ASSERT_GE(k, 2u);
      EXPECT_EQ(items[k - 2], "#");
      EXPECT_EQ(items[k - 1].rfind("SIL", 0), 0u);
    }
  }
  // The word tokens of the same text through the chain ending at rppr.
  ASSERT_EQ(divi32(text + "\n", "canaux_rppr.dsc"), 0) << errors();
  const std::string vowel_letters = testsup::to_cp866("аеёиоуыэюяАЕЁИОУЫЭЮЯ");
  int letters = 0;
  for (const std::string& l : out()) {
    size_t at = l.find("{word=");
    if (at == std::string::npos) continue;
    for (size_t i = at + 6; i < l.size() && l[i] != ':'; i++)
      if (vowel_letters.find(l[i]) != std::string::npos) letters++;
  }
  EXPECT_EQ(vowels, letters);
}

}  // namespace
