// kalinor's allophone names over the festvox-ru corpus sentences whose number
// does not end in 0: every name is one of data/ru/src/allophones.txt, and
// taken to the voice's codes the names agree with the corpus labels (taken
// through data/voices/src/phones.txt). Needs the Debian package festvox-ru.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// divi32 is run with this folder as its working directory.
const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
// When this folder is absent no sentence is found, and the test is skipped instead of failing.
const std::string kVoice = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits";

// The id also names the sentence's label file, so text and labels are matched by it and not by
// position.
struct Sentence {
  std::string id, text;
};

// A prompt file that cannot be opened gives an empty list, which the test takes as a missing
// voice.
std::vector<Sentence> sentences() {
  std::vector<Sentence> v;
  std::ifstream f(kVoice + "/etc/txt.done.data");
  for (std::string line; std::getline(f, line);) {
    size_t id = line.find("ru_"), a = line.find('"'), b = line.rfind('"');
    // The text lies between the first and the last quote. With a single quote on the line both
    // searches find the same place, and b <= a drops the line.
    if (id == std::string::npos || a == std::string::npos || b <= a) continue;
    // The id is "ru_" and the four characters after it. Its last one decides whether the sentence
    // is left out.
    std::string name = line.substr(id, 7);
    if (name.back() == '0') continue;
    // Plus signs are taken out, so the chain gets the plain words and must place the stress by
    // itself.
    std::string s;
    for (char c : line.substr(a + 1, b - a - 1))
      if (c != '+') s += c;
    v.push_back({name, s});
  }
  return v;
}

// Allophone names and, for those the voice lacks, the name they copy.
std::map<std::string, std::string> allophones() {
  std::map<std::string, std::string> m;
  std::ifstream f(SORELDA_SOURCE_DIR "/data/ru/src/allophones.txt");
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // A line without a tab maps the name to itself. With a tab, the rest of the line is the name
    // whose sound is copied, and that is what gets compared with the voice's codes.
    m[line.substr(0, tab)] = tab == std::string::npos ? line.substr(0, tab) : line.substr(tab + 1);
  }
  return m;
}

// Several labels may share one code, so the sets hold codes and the comparison is done on codes
// alone. Each consonant code is also in codes.
struct Phones {
  std::map<std::string, std::string> code;  // label -> code
  std::set<std::string> consonants, codes;  // codes
};
Phones phones() {
  Phones p;
  std::ifstream f(SORELDA_SOURCE_DIR "/data/voices/src/phones.txt");
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line.rfind("//", 0) == 0 || line.rfind("shape", 0) == 0) continue;
    std::istringstream in(line);
    std::string label, code, cls;
    // A line with fewer than three fields is passed over and defines no label.
    if (!(in >> label >> code >> cls)) continue;
    p.code[label] = code;
    p.codes.insert(code);
    if (cls == "CO") p.consonants.insert(code);
  }
  return p;
}

// The label codes of a sentence, pauses left out.
std::vector<std::string> labels(const std::string& id, const Phones& p) {
  std::vector<std::string> v;
  std::ifstream f(kVoice + "/lab/" + id + ".lab");
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::string t, x, label;
    // A label line has three fields, and only the third is used. Lines with fewer, such as a
    // header, drop out here.
    if (!(in >> t >> x >> label) || label == "pau") continue;
    auto it = p.code.find(label);
    // An unknown label is kept with a question mark in front. It still counts as a unit of the
    // sentence, so gaps in the phone table lower the agreement and do not hide.
    v.push_back(it == p.code.end() ? "?" + label : it->second);
  }
  return v;
}

// Label units that the unit aligned to them by edit distance matches.
int agreeing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The cell d[i][j] is the least number of insertions, deletions and replacements that turn the
  // first i units of a into the first j of b. For "t a k" against "t o k" the corner holds 1, and
  // the walk back counts 2 equal pairs.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; i++) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; j++) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  int same = 0;
  // The walk goes from the corner back to an edge. Units left over on one side there have no
  // partner and add nothing.
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    // The diagonal is tried first, so among equally cheap alignments a pairing is preferred to a
    // gap. A replaced pair is stepped over too, but adds 0.
    if (d[i][j] == d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
      same += a[i - 1] == b[j - 1];
      i--;
      j--;
    } else if (d[i][j] == d[i - 1][j] + 1) {
      i--;
    } else {
      // Each inner cell is the least of three sums, so once the other two are ruled out this unit
      // of b has no partner in a.
      j--;
    }
  }
  return same;
}

// Two things are checked: that the names are known and have a code in the voice, which must hold
// for each one, and how well they agree with the labels, which is measured over the whole corpus.
TEST(KalinorCorpus, NamesAreAllophonesAndAgreeWithTheLabels) {
  const std::vector<Sentence> text = sentences();
  if (text.empty()) GTEST_SKIP() << "festvox-ru is not installed (apt-get install festvox-ru)";
  const std::map<std::string, std::string> names = allophones();
  const Phones voice = phones();
  // One run over every sentence, a notification after each to tell them apart.
  std::string in;
  // The number in the notification is not read back. Sentences are told apart only by counting the
  // notifications, so it may repeat after 100.
  for (size_t k = 0; k < text.size(); k++) in += text[k].text + " \\notif{" + std::to_string(k % 100) + "}\n";
  const std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/in.txt", testsup::to_cp1251(in));
  ASSERT_EQ(testsup::run_in(kConf, DIVI32,
                            "/c '" SORELDA_TEST_DATA "/russian/data/chain/canaux_kalinor.dsc' /i '" + dir +
                                "/in.txt' /o '" + dir + "/out.txt' /e '" + dir + "/err.txt'"),
            0);
  const std::string err = testsup::read_file(dir + "/err.txt");
  // The exit status alone does not show this, so the error text is searched as well.
  EXPECT_EQ(err.find("is't found"), std::string::npos) << err.substr(err.find("is't found") - 60, 200);

  // One list is open from the start and each notification opens the next. After n sentences there
  // are n + 1 lists, the last for whatever follows the final notification.
  std::vector<std::vector<std::string>> put(1);  // voice codes per sentence
  std::set<std::string> unknown, uncopied;
  std::ifstream out(dir + "/out.txt");
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("SYC_NOTIF", 0) == 0) {
      put.emplace_back();
      continue;
    }
    // The blank after the item name keeps out other items whose names merely begin the same way.
    if (line.rfind("SYC_PHO ", 0) != 0) continue;
    // The item name is padded to 17 columns, so the allophone starts at column 17 and takes two.
    // The pause "# " is dropped because the label side drops "pau".
    std::string name = line.substr(17, 2);
    if (name == "# ") continue;
    // A name of one character is padded with a blank in the output but has none in the table.
    if (name[1] == ' ') name.pop_back();
    auto it = names.find(name);
    // Unknown names are gathered and not compared, so the run goes to its end.
    if (it == names.end()) {
      unknown.insert(name);
      continue;
    }
    if (!voice.codes.count(it->second)) uncopied.insert(name);
    put.back().push_back(it->second);
  }
  // The streamed name is evaluated only when the check fails, so begin is not read on an empty
  // set.
  EXPECT_TRUE(unknown.empty()) << *unknown.begin();
  EXPECT_TRUE(uncopied.empty()) << *uncopied.begin();
  // The loop below indexes put by sentence number, so missing notifications have to stop the test
  // here.
  ASSERT_GE(put.size(), text.size());

  long consonants = 0, consonants_same = 0, all = 0, all_same = 0;
  for (size_t k = 0; k < text.size(); k++) {
    const std::vector<std::string> lab = labels(text[k].id, voice);
    // Keeps the order and drops all codes that are not consonants. The consonants are then aligned
    // by themselves, so a differing vowel cannot disturb their pairing.
    auto only = [&](const std::vector<std::string>& v) {
      std::vector<std::string> c;
      for (const std::string& x : v)
        if (voice.consonants.count(x)) c.push_back(x);
      return c;
    };
    const std::vector<std::string> lc = only(lab);
    consonants += static_cast<long>(lc.size());
    consonants_same += agreeing(lc, only(put[k]));
    all += static_cast<long>(lab.size());
    all_same += agreeing(lab, put[k]);
  }
  // The share is taken of the corpus labels, not of the names put out. The factor 100.0 comes
  // first so that the division is not done in whole numbers.
  const double c = 100.0 * consonants_same / consonants, a = 100.0 * all_same / all;
  printf("label agreement over %zu sentences: consonants %.1f%% (%ld of %ld), all phones %.1f%% (%ld of %ld)\n",
         text.size(), c, consonants_same, consonants, a, all_same, all);
  // Only the consonants have a limit to meet. The figure for all phones is printed for
  // information.
  EXPECT_GE(c, 90.0);
}

}  // namespace
