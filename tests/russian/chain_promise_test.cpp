// The chain's main promise, predoc, ini, abrev, except and rppr run by divi32
// over the project's configuration up to rppr's word tokens: texts made of words of the project's own
// dictionary, with punctuation, quotes, blank lines, CR LF and tabs between
// them, give every word back unchanged and in order. Only words that come
// through unchanged alone are used: the abbreviations, the user dictionary
// and the scanner rules may rewrite a word on purpose. Fixed seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "item_lines.h"
#include "test_support.h"

namespace {

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
// The configured chain up to its word tokens (rppr last).
const std::string kChannel = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_rppr.dsc";

// The headwords of the dictionary's text form ("rusdata dump"), in UTF-8:
// lower-case Cyrillic words of three letters or more.
std::vector<std::string> dictionary_words(const std::string& dir) {
  EXPECT_EQ(testsup::run_in(dir, RUSDATA, "dump '" SORELDA_SOURCE_DIR "/data/ru' text"), 0);
  std::istringstream in(testsup::read_file(dir + "/text/dictionary.txt"));
  std::set<std::string> words;
  for (std::string line; std::getline(in, line);) {
    const std::string word = line.substr(0, line.find('\t'));
    bool letters = word.size() >= 6 && word.size() % 2 == 0;
    for (size_t i = 0; letters && i < word.size(); i += 2) {
      const unsigned a = static_cast<unsigned char>(word[i]), b = static_cast<unsigned char>(word[i + 1]);
      letters = (a == 0xD0 && b >= 0xB0 && b <= 0xBF) || (a == 0xD1 && b >= 0x80 && b <= 0x8F) ||
                (a == 0xD1 && b == 0x91);  // а-п, р-я, ё
    }
    if (letters) words.insert(word);
  }
  return {words.begin(), words.end()};
}

struct ChainPromise : ::testing::Test {
  std::string dir = testsup::temp_dir();

  // The words of the word tokens divi32 writes for the UTF-8 text, in UTF-8;
  // {"failed: ..."} when the run or its stream is not sound.
  std::vector<std::string> words_out(const std::string& text) {
    testsup::write_file(dir + "/in.txt", testsup::to_cp1251(text));
    const int status = testsup::run_in(kConf, DIVI32, "/c '" + kChannel + "' /i '" + dir + "/in.txt' /o '" + dir + "/out.txt' /e '" +
                                                          dir + "/err.txt'");
    const std::string out = testsup::read_file(dir + "/out.txt");
    if (status != 0) return {"failed: exit status " + std::to_string(status)};
    if (std::string fault = testsup::item_lines_fault(out); !fault.empty()) return {"failed: " + fault};
    std::vector<std::string> words;
    const std::string key = "SYC_RUS_HLP      {word=";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key, 0) != 0) continue;
      const std::string word = line.substr(key.size(), line.find(':', key.size()) - key.size());
      words.push_back(testsup::from_cp866(word));
    }
    return words;
  }
};

TEST_F(ChainPromise, DictionaryWordsComeOutUnchangedAndInOrder) {
  const std::vector<std::string> all = dictionary_words(dir);
  ASSERT_GT(all.size(), 10000u);
  std::mt19937 gen(1251);
  auto below = [&](size_t n) { return static_cast<size_t>(gen() % static_cast<uint32_t>(n)); };

  // Each candidate alone, after and inside every kind of punctuation used below.
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i) {
    const std::string& w = all[below(all.size())];
    const std::string alone = w + ", " + w + ". " + w + "! " + w + "? «" + w + "» (" + w + ") \"" + w + "\"\t" + w +
                              ": " + w + "; " + w + "\r\n\r\n" + w + "\n";
    if (words_out(alone) == std::vector<std::string>(11, w)) words.push_back(w);
  }
  ASSERT_GT(words.size(), 100u) << "most dictionary words come through alone";

  const std::vector<std::string> separators = {" ",  " ",   " ",  ", ", ". ", "! ",     "? ", " «", "» ", " \"",
                                               "\" ", " (", ") ", ": ", "; ", "\n\n", "\r\n", "\t", "\n", " \t "};
  for (int t = 0; t < 30; ++t) {
    std::string text;
    std::vector<std::string> expect;
    for (size_t n = 1 + below(t % 5 == 0 ? 400 : 60); n > 0; --n) {
      expect.push_back(words[below(words.size())]);
      text += expect.back() + separators[below(separators.size())];
    }
    EXPECT_EQ(words_out(text), expect) << "text " << t << ": " << text;
  }
}

}  // namespace
