// The synthesiser at the end of the whole chain on the built voices, linear
// and transform-coded, at 16 and 8 kHz: no clicks at the joins of held-out
// corpus sentences (no sample-to-sample step stands out above the steps
// around it; the check itself is tried first on signals with and without a
// cut), and every speed asked with \speed{} gives its length.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "click_check.h"
#include "kernel/item.h"
#include "synth_voice.h"
#include "test_support.h"

namespace {

// A step this many times the largest step around it is a click.
constexpr double kClickRatio = 3.5;

std::vector<int16_t> sine(int rate, double hz, int n, double amplitude) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) s[size_t(k)] = int16_t(amplitude * std::sin(2 * M_PI * hz * k / rate));
  return s;
}

TEST(ClickCheck, CatchesACutNotSpeechLikeMoves) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 3000);
  struct Case {
    const char* what;
    int rate;
    std::vector<int16_t> s;
    bool click;
  };
  std::vector<Case> cases;
  for (int rate : {16000, 8000}) {
    cases.push_back({"vowel-like tone", rate, sine(rate, 150, rate / 4, 6000), false});
    std::vector<int16_t> cut = sine(rate, 150, rate / 4, 6000);
    for (size_t k = size_t(rate / 8 + rate / 600); k < size_t(rate / 8 + rate / 100); ++k) cut[k] = 0;
    cases.push_back({"tone cut to silence for a period", rate, cut, true});
    std::vector<int16_t> burst(size_t(rate / 4), 0);
    for (size_t k = burst.size() / 2; k < burst.size(); ++k) burst[k] = int16_t(std::clamp(noise(rng), -32000.0, 32000.0));
    cases.push_back({"noise burst after silence", rate, burst, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.rate));
    const testsup::Click worst = testsup::worst_click(c.s, c.rate);
    EXPECT_EQ(worst.ratio > kClickRatio, c.click) << worst.ratio << " at " << worst.at;
  }
}

#ifdef SORELDA_VOICES
// Held-out sentences of the voice corpus (numbers ending in 0).
const int kSentences[] = {10, 30, 40, 50, 60, 70, 80, 100, 110, 120, 130, 140, 150, 180, 200,
                          240, 250, 260, 270, 280, 290, 300, 310, 320, 330, 340, 350, 370, 380, 390};

std::string corpus_text(int number) {
  char id[16];
  std::snprintf(id, sizeof id, "( ru_%04d \"", number);
  std::ifstream in(VOICE_CORPUS "/etc/txt.done.data");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(id, 0) != 0) continue;
    std::string text = line.substr(std::string(id).size());
    text = text.substr(0, text.rfind('"'));
    std::string plain;
    for (char c : text)
      if (c != '+') plain += c;  // stress marks
    return plain;
  }
  return "";
}

// The whole chain in divi32 on one voice of the build.
class Chain : public ::testing::TestWithParam<const char*> {
 protected:
  std::string dir = testsup::temp_dir();
  std::string voice = GetParam();
  int rate = voice.rfind("ru08", 0) == 0 ? 8000 : 16000;
  void SetUp() override {
    const std::string src = SORELDA_SOURCE_DIR;
    testsup::write_file(dir + "/rsrc.dsc", "Syc.VoxDsc : voix.dsc\nSyc.CanauxDsc : " + src +
                                               "/data/conf/canaux16.dsc\nSyc.Russkij.Abrev.Abreviations : " + src +
                                               "/data/ru/abb_rus.txt\nSyc.Russkij.DataDir : " + src +
                                               "/data/ru\nSyc.Synthe.DescDir : " SORELDA_VOICES "\n");
    testsup::write_file(dir + "/voix.dsc", "Ivan ru.RUS.cp1251 " + src +
                                               "/data/ru/user_rus.txt m 99 143 195 271 271 0 dia - " + voice +
                                               ".dsc l16\n");
    setenv("SORELDA_DATA", SORELDA_VOICES, 1);
  }
  // The signal of a UTF-8 text, and the samples of its silences (with
  // `keep_silences`, also as zeros in the signal where they fall).
  std::vector<int16_t> speak(const std::string& text, int64_t* silence = nullptr, bool keep_silences = false) {
    testsup::write_file(dir + "/text.txt", testsup::to_cp1251(text));
    std::vector<int16_t> samples;
    if (testsup::run_in(dir, DIVI32, "/r rsrc.dsc /i text.txt /o out.syc /e err.txt") != 0) {
      ADD_FAILURE() << testsup::read_file(dir + "/err.txt");
      return samples;
    }
    if (silence != nullptr) *silence = 0;
    for (const testsup::ReadItem& it : testsup::read_item_file(dir + "/out.syc")) {
      if (it.type == SYC_SIL && silence != nullptr) *silence += int64_t(it.value) * rate / 1000;
      if (it.type == SYC_SIL && keep_silences) samples.resize(samples.size() + size_t(int64_t(it.value) * rate / 1000));
      if (it.type != SYC_SIG) continue;
      for (size_t k = 0; k + 1 < it.payload.size(); k += 2)
        samples.push_back(int16_t(uint8_t(it.payload[k]) | (uint8_t(it.payload[k + 1]) << 8)));
    }
    return samples;
  }
};

TEST_P(Chain, NoClickAtTheJoinsOfHeldOutSentences) {
  for (int number : kSentences) {
    SCOPED_TRACE(number);
    const std::string text = corpus_text(number);
    ASSERT_FALSE(text.empty());
    const std::vector<int16_t> samples = speak(text);
    ASSERT_GT(samples.size(), size_t(rate));
    const testsup::Click worst = testsup::worst_click(samples, rate);
    EXPECT_LE(worst.ratio, kClickRatio) << "a step of " << worst.step << " at sample " << worst.at;
  }
}

// The longest run of near-silent samples (|x| <= 3) no longer than 25 ms
// with a loud sample (above 1000) within 10 ms on both sides: silence inside
// voiced speech, which the recordings never have.
int64_t longest_inner_silence(const std::vector<int16_t>& s, int rate) {
  const int64_t n = int64_t(s.size()), near = rate / 100;
  auto loud = [&](int64_t from, int64_t to) {
    for (int64_t k = std::max<int64_t>(from, 0); k < std::min(to, n); ++k)
      if (std::abs(s[size_t(k)]) > 1000) return true;
    return false;
  };
  int64_t longest = 0;
  for (int64_t k = 0; k < n;) {
    if (std::abs(s[size_t(k)]) > 3) {
      ++k;
      continue;
    }
    int64_t j = k;
    while (j < n && std::abs(s[size_t(j)]) <= 3) ++j;
    if (j - k <= rate / 40 && loud(k - near, k) && loud(j, j + near)) longest = std::max(longest, j - k);
    k = j;
  }
  return longest;
}

// Development sentences spoken lower than the voice's own pitch, down to
// twice its source periods at the phrase ends, where the source has
// irregular pitch marks: the periods made are whole, no stretch of 2 ms
// near silence inside them.
TEST_P(Chain, NoSilenceInsideThePeriodsOfLowSentences) {
  for (int number : {65, 125, 175, 285, 645, 685}) {
    SCOPED_TRACE(number);
    const std::string text = corpus_text(number);
    ASSERT_FALSE(text.empty());
    const std::vector<int16_t> samples = speak("\\pitch{-20} " + text, nullptr, true);
    ASSERT_GT(samples.size(), size_t(rate));
    EXPECT_LT(longest_inner_silence(samples, rate), rate / 500);
  }
}

// \speed{v} asks for 100 / (v + 100) of the length, in whole percent
// points, within 0.1 to 5 times; signal and silences together.
TEST_P(Chain, SpeedsGiveTheirLengths) {
  const std::string text = corpus_text(10) + " " + corpus_text(30);
  int64_t silence = 0;
  const std::vector<int16_t> plain = speak(text, &silence);
  const double normal = double(plain.size() + silence);
  ASSERT_GT(normal, rate);
  for (int v : {-90, -80, -50, -20, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 2000}) {
    SCOPED_TRACE(v);
    const int percent = int(10000.0 / (v + 100) - 100);
    const double asked = std::clamp((percent + 100) / 100.0, 0.1, 5.0);
    const std::vector<int16_t> fast = speak("\\speed{" + std::to_string(v) + "} " + text, &silence);
    EXPECT_NEAR(double(fast.size() + silence) / normal, asked, 0.05 * asked);
  }
}

// The largest mean of the signal over 50 ms.
double largest_mean(const std::vector<int16_t>& s, int rate) {
  const size_t frame = size_t(rate / 20);
  double largest = 0;
  for (size_t at = 0; at + frame <= s.size(); at += frame) {
    double sum = 0;
    for (size_t k = at; k < at + frame; ++k) sum += s[k];
    largest = std::max(largest, std::fabs(sum / double(frame)));
  }
  return largest;
}

// Spoken lower, at its own pitch and higher, the signal carries no offset:
// its mean over 50 ms stays below 450, about what the recordings' own
// reaches (430 in ru16.ana); periods made of pieces cut shorter than their
// source periods moved it to 500 at the voice's pitch and 2,500 at twice
// that.
TEST_P(Chain, NoOffsetAtAnyPitch) {
  const std::string text = corpus_text(10) + " " + corpus_text(30) + " " + corpus_text(50);
  for (int pitch : {-50, 0, 50, 100}) {
    SCOPED_TRACE(pitch);
    const std::vector<int16_t> samples = speak("\\pitch{" + std::to_string(pitch) + "} " + text, nullptr, true);
    ASSERT_GT(samples.size(), size_t(rate));
    EXPECT_LT(largest_mean(samples, rate), 450.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, Chain, ::testing::Values("ru16", "ru08", "ru16t", "ru08t"));
#endif

}  // namespace
