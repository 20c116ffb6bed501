// Durations, pitch targets and the SYC_PHO / SYC_SIL items of hand-made
// sentences, with the committed Russian data.
#include "russian/kalinor_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kalinor_words.h"
#include "kernel/item_stream.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "message_capture.h"
#include "russian/kalinor_data.h"
#include "russian/kalinor_durations.h"
#include "task_chain.h"

// The kernel linked in here runs no channel: only the null module.
SycModule* syc_module_table[] = {&syc_null_module};
int syc_module_count = 1;

namespace {
using testsup::KalinorWords;

const std::string kData = std::string(SORELDA_SOURCE_DIR) + "/data/ru";

// One item the task put: a phoneme with its segments, or a silence.
struct Out {
  uint16_t type;
  std::string name;
  int pitch = 0;
  std::vector<std::pair<int, int>> seg;  // duration, step
  uint32_t value = 0;
};

struct KalinorOutput : ::testing::Test {
  testsup::TaskChain chain;
  void SetUp() override {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(kalinor_data_load(kData.c_str()), 1);
    rus_control = RusControl{};
    rus_control.pause = 1.0;
    rus_control.pitch = rus_data.values->base_pitch;
    rus_control.time = rus_data.wordstr->s[29];
    rus_control.band = rus_data.wordstr->s[28];
    rus_control.place[0] = rus_data.wordstr->s[7];
    rus_control.place[1] = rus_data.wordstr->s[12];
    rus_control.place[2] = rus_data.wordstr->s[17];
    rus_control.rgrup = rus_data.wordstr->s[22];
  }
  void TearDown() override {
    kalinor_data_term();
    SycStaticDataFreeExec();
  }
  RusLetter& letter(KalinorWords& s, int w, int i) { return s.can->abz[w].W[i]; }
  void tones(KalinorWords& s, int w, int i, int a, int b, int c) {
    RusLetter& l = letter(s, w, i);
    l.tone[0] = a;
    l.tone[1] = b;
    l.tone[2] = c;
  }
  // Runs the output loop of the sentence and collects what it put.
  std::vector<Out> speak(KalinorWords& s) {
    s.can->task = &chain.task;
    kalinor_speak_words(s.can.get());
    std::vector<Out> out;
    for (SycItem it = SycGet(&chain.down); it.type != SYC_NULL; it = SycGet(&chain.down)) {
      Out o{it.type, "", 0, {}, item_value(it)};
      if (it.length != 0) {
        SycPhoData p{};
        const int n = item_bytes(it);
        EXPECT_EQ(SycRead(&chain.down, &p, n), n);
        EXPECT_EQ(n, pho_length(p.n));
        o.name = std::string(p.phoneme, 2);
        o.pitch = p.pitch;
        for (int k = 0; k < p.n; k++) o.seg.push_back({p.seg[k].dur, p.seg[k].step});
      }
      out.push_back(o);
    }
    return out;
  }
  static std::string names(const std::vector<Out>& out) {
    std::string s;
    for (const Out& o : out) {
      if (!s.empty()) s += ' ';
      s += o.type == SYC_SIL ? "SIL" + std::to_string(o.value) : o.name[1] == ' ' ? o.name.substr(0, 1) : o.name;
    }
    return s;
  }
};

TEST_F(KalinorOutput, AWordBecomesPhonemesThenAPhraseEndAPauseAndASilence) {
  KalinorWords s({"приве<т", "ка<к", "дела<"}, {"//", "", "///"});
  std::vector<Out> out = speak(s);
  EXPECT_EQ(names(out), "p r' i1 v' E0 t # SIL172 k a0 g d' i1 l a0 # SIL300");
  // A voiceless consonant has no start pitch and no steps.
  EXPECT_EQ(out[0].pitch, 0);
  ASSERT_EQ(out[0].seg.size(), 1u);
  EXPECT_EQ(out[0].seg[0].second, 0);
  EXPECT_EQ(out[6].seg, (std::vector<std::pair<int, int>>{{50, 0}}));
}

TEST_F(KalinorOutput, DurationsFollowTheTableAndTheLengthMarker) {
  KalinorWords s({"ма<"}, {"///"});
  letter(s, 1, 1).length = 50;
  kalinor_transcribe(s.can.get(), 1);
  kalinor_allophones(s.can.get());
  s.can->current = 1;
  kalinor_durations(s.can.get());
  EXPECT_EQ(s.can->phone[0].durations[0], kalinor_allophone_duration("m", "2"));
  const int a0 = kalinor_allophone_duration("a0", "");
  EXPECT_EQ(s.can->phone[1].durations[0], static_cast<int>(a0 + a0 * 0.5));
  // A segment above 255 ms is sent as 255.
  KalinorWords t({"ма<"}, {"///"});
  letter(t, 1, 1).length = 255;
  std::vector<Out> out = speak(t);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[1].seg[0].first, 255);
}

TEST_F(KalinorOutput, ATempoCurveAndLongWordFactorStartAtSixLetters) {
  rus_data.values->switches[4] = 1;
  rus_data.values->switches[5] = 1;
  rus_data.wordstr->s[15] = 2.0f;
  for (const char* w : {"мама<м", "мамама<м"}) {
    KalinorWords s({w}, {"///"});
    kalinor_transcribe(s.can.get(), 1);
    kalinor_allophones(s.can.get());
    s.can->current = 1;
    kalinor_durations(s.can.get());
    const int base = kalinor_allophone_duration("m", "2");
    EXPECT_EQ(s.can->phone[0].durations[0], s.can->phone_count > 5 ? 2 * base : base) << s.can->phone_count;
  }
}

TEST_F(KalinorOutput, ContoursGiveOneTargetOrThreeSegments) {
  const int P = rus_data.values->base_pitch;
  {
    KalinorWords s({"а<"}, {"///"});
    tones(s, 1, 0, 10, 20, 30);
    std::vector<Out> out = speak(s);
    ASSERT_EQ(out[0].seg.size(), 1u);
    EXPECT_EQ(out[0].pitch, static_cast<int>(P + P * 0.01 * 30));
  }
  {
    KalinorWords s({"ы<"}, {"///"});  // not an interjection
    tones(s, 1, 0, 10, 30, 20);
    kalinor_transcribe(s.can.get(), 1);
    kalinor_allophones(s.can.get());
    s.can->current = 1;
    kalinor_durations(s.can.get());
    EXPECT_EQ(s.can->phone[0].durations[0], static_cast<int>(kalinor_allophone_duration("y0", "") / 3.0));
    std::vector<Out> out = speak(s);
    ASSERT_EQ(out[0].seg.size(), 3u);
    EXPECT_EQ(out[0].seg[1].second, static_cast<int>(P + P * 0.3) - static_cast<int>(P + P * 0.1));
  }
  {
    // An unstressed vowel has one target whatever its markers say.
    KalinorWords s({"ма<ма"}, {"///"});
    tones(s, 1, 3, -10, 5, 7);
    std::vector<Out> out = speak(s);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[3].seg.size(), 1u);
    EXPECT_EQ(out[3].pitch, static_cast<int>(P - P * 0.1));
  }
}

TEST_F(KalinorOutput, AnInterjectionIsLongBeforeACommaButNotClosingTheSentence) {
  const int a0 = kalinor_allophone_duration("a0", "");
  KalinorWords s({"а<х", "а<х"}, {"//", "///"});
  std::strcpy(s.can->words[1].separator, ",");
  std::strcpy(s.can->words[2].separator, ".");
  std::vector<Out> out = speak(s);
  // Short phrases on both sides run on: no pause after the comma. The
  // sentence end after two vowels is 5/9 of its length.
  EXPECT_EQ(names(out), "a0 x a0 x # SIL250");
  EXPECT_EQ(out[0].seg[0].first, std::min(255, static_cast<int>(a0 * 2.5)));
  EXPECT_EQ(out[2].seg[0].first, a0);
}

TEST_F(KalinorOutput, PausesTakeThePhraseEndLengthTheBreakMarkAndThePauseFactor) {
  rus_data.wordstr->s[31] = 200;
  // Seven one-vowel words, a break, two more; "|" marks the pause and its length.
  struct Case {
    const char* mark;  // the separator of the break
    int ms;
  } cases[] = {{",", 180}, {"_", 225}, {":", 315}};  // a dash and a colon pause longer
  for (const Case& k : cases) {
    KalinorWords s(std::vector<std::string>(9, "да<"), {"", "", "", "", "", "", "//", "(/)", "///"});
    std::strcpy(s.can->words[7].separator, k.mark);
    std::string got;
    for (const Out& o : speak(s)) got += o.type == SYC_SIL ? "|" + std::to_string(o.value) : o.name[0] == 'd' ? "d" : "";
    // The weak break "(/)" puts no pause; the sentence end after two vowels
    // is 5/9 of its 450 ms.
    EXPECT_EQ(got, "ddddddd|" + std::to_string(k.ms) + "dd|250") << k.mark;
  }
  // After a stretch of fewer than six vowels a pause is shortened:
  // (vowels + 3) / 9 of its length; the Pause factor multiplies it.
  KalinorWords t({"да<"}, {"///"});
  rus_control.pause = 2.0;
  EXPECT_EQ(names(speak(t)), "d a0 # SIL400");
  KalinorWords u(std::vector<std::string>(6, "да<"), {"", "", "", "", "", "///"});
  EXPECT_EQ(names(speak(u)), "d a0 d a0 d a0 d a0 d a0 d a0 # SIL900");
}

TEST_F(KalinorOutput, ACommaPausesAfterALongStretchOrBeforeALongPhrase) {
  // One-vowel words ("в" none); "|" marks where a pause comes out.
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> ends;
    int verb;  // a word read as a verb (linked to the next), 0 none
    const char* pauses;
    const char* mark = ",";  // the separator of every break at punctuation
    int own_verb = 0;        // a word after the break read as a verb, 0 none
  } cases[] = {
      {{"да<", "да<", "да<"}, {"//", "", "///"}, 0, "ddd|"},                 // short on both sides: runs on
      {{"да<", "да<", "да<", "да<"}, {"//", "", "", "///"}, 0, "d|ddd|"},    // three vowels after: pauses
      {{"да<", "да<", "да<", "да<"}, {"//", "", "", "///"}, 1, "dddd|"},     // ... five when linked
      {{"да<", "да<", "да<", "да<"}, {"//", "", "", "///"}, 1, "d|ddd|", ",", 3},  // ... not to a clause
      {{"да<", "да<", "да<", "да<", "да<", "да<"}, {"//", "", "", "", "", "///"}, 1, "d|ddddd|"},
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "да<"},
       {"", "", "", "", "", "", "//", "///"}, 0, "ddddddd|d|"},            // seven vowels before: pauses
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "да<", "да<"},
       {"", "", "", "", "", "", "//", "//", "///"}, 0, "ddddddd|dd|"},     // the count starts again after a pause
      {{"да<", "в", "да<", "да<", "да<", "да<"}, {"", "//", "", "", "", "///"}, 0, "dvdddd|"},  // after a preposition never
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "да<"},
       {"", "", "", "", "/", "", "", "///"}, 0, "dddddddd|"},              // an inserted break never
      {{"да<"}, {"///"}, 0, "d|"},                                         // a sentence end always
      {{"да<", "да<", "да<"}, {"//", "", "///"}, 0, "d|dd|", ":"},        // a colon always
      {{"да<", "в", "да<", "да<"}, {"", "//", "", "///"}, 0, "dvdd|", ":"},  // ... but not after a preposition
      {{"да<", "што", "да<", "да<"}, {"//", "", "", "///"}, 1, "d|dd|"},  // a clause after a verb: not linked
      {{"да<", "кото<рый", "да<"}, {"//", "", "///"}, 1, "d|d|"},
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "в", "да<", "да<", "да<"},
       {"", "", "", "", "", "", "//", "", "", "", "///"}, 7, "dddddddvddd|"},  // a verb keeps a preposition's phrase
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "в", "да<"},
       {"", "", "", "", "", "", "//", "", "///"}, 7, "ddddddd|vd|", ":"},  // ... but a colon pauses
      {{"да<", "да<", "да<", "да<", "да<", "да<", "да<", "в", "да<", "да<", "да<"},
       {"", "", "", "", "", "", "//", "", "", "", "///"}, 7, "ddddddd|vddd|", ",", 10},  // ... or a clause
  };
  for (const Case& k : cases) {
    KalinorWords s(k.words, k.ends);
    for (size_t w = 1; w <= k.ends.size(); w++)
      if (k.ends[w - 1] == "//") std::strcpy(s.can->words[w].separator, k.mark);
    for (int v : {k.verb, k.own_verb})
      if (v) {
        s.can->words[v].count = 1;
        s.can->words[v].reading[1].cls = 6;
      }
    std::string got;
    for (const Out& o : speak(s))
      if (o.type == SYC_SIL) got += "|";
      else if (o.name[0] == 'd' || o.name[0] == 'v' || o.name[0] == 'f') got += o.name[0] == 'd' ? "d" : "v";
    EXPECT_EQ(got, k.pauses) << k.words.size() << " words, pauses " << k.pauses;
  }
}

TEST_F(KalinorOutput, KeptItemsComeOutRightAfterTheirWord) {
  KalinorWords s({"да<", "да<", "да<", "дада<да"}, {"", "", "//", "///"});
  SycItem kept[3] = {item_inline(SYC_NOTIF, 1), item_inline(SYC_NOTIF, 3), item_inline(SYC_NOTIF, 9)};
  s.can->kept_items = kept;
  s.can->kept_count = 3;
  s.can->words[0].kept = 1;
  s.can->words[3].kept = 1;  // the third: after the third word's phones and pause
  std::vector<Out> out = speak(s);
  std::string got;
  for (const Out& o : out)
    got += o.type == SYC_NOTIF ? " N" + std::to_string(o.value) + " " : o.type == SYC_SIL ? "S" : o.name.substr(0, 1);
  // The one left over comes out at the end of the sentence.
  EXPECT_EQ(got, " N1 dadada#S N3 dadada#S N9 ");
  s.can->kept_items = nullptr;
}

TEST_F(KalinorOutput, ARiseAboveAStepIsNeverSentAsAFall) {
  rus_control.pitch = 300;
  KalinorWords s({"ма<ма", "ма<ма"}, {"", "///"});
  tones(s, 1, 1, 0, 50, 50);
  std::vector<Out> out = speak(s);
  ASSERT_GE(out.size(), 2u);
  // The vowel rises from 300 to 450 Hz: the rise of 150 Hz saturates at 127
  // and the rest follows in the next segment.
  ASSERT_EQ(out[1].seg.size(), 3u);
  EXPECT_EQ(out[1].pitch, 300);
  EXPECT_EQ(out[1].seg[1].second, 127);
  EXPECT_EQ(out[1].seg[2].second, 23);
  for (const Out& o : out)
    for (auto [d, step] : o.seg) EXPECT_GE(step, -128);
  // The next consonant starts at the target, and the fall to the next vowel
  // (300 Hz) is a fall.
  EXPECT_EQ(out[2].pitch, 450);
  EXPECT_LT(out[3].pitch, 450);
}

TEST_F(KalinorOutput, StepsGoOnFromThePhonesOwnStartPitch) {
  // 130 Hz on the first vowel, kept by the М; the stressed vowel starts at
  // 100 Hz and falls to 90 and 60 Hz. Its points (start plus the steps so
  // far) must reach its targets, not overshoot by the jump from 130 Hz.
  rus_control.pitch = 100;
  KalinorWords s({"ама<"}, {"///"});
  tones(s, 1, 0, 30, 0, 0);
  tones(s, 1, 2, 0, -10, -40);
  std::vector<Out> out = speak(s);
  ASSERT_GE(out.size(), 3u);
  ASSERT_EQ(out[1].name, "m ");
  EXPECT_EQ(out[1].pitch, 130);
  const Out& v = out[2];
  ASSERT_EQ(v.seg.size(), 3u);
  EXPECT_EQ(v.pitch, 100);
  std::vector<int> points{v.pitch};
  for (auto [d, step] : v.seg) points.push_back(points.back() + step);
  EXPECT_EQ(points, (std::vector<int>{100, 100, 90, 60}));
}

TEST_F(KalinorOutput, StartPitchesStayBelowTheNoStartCodes) {
  rus_control.pitch = 5000;
  KalinorWords s({"а<"}, {"///"});
  tones(s, 1, 0, 100, 100, 100);
  std::vector<Out> out = speak(s);
  EXPECT_EQ(out[0].pitch, PHO_PITCH_NOSTART - 1);
}

TEST_F(KalinorOutput, PitchScalingAndRatio) {
  rus_control.pitch = 100;
  rus_control.band = 1.0f;
  EXPECT_EQ(kalinor_scale_pitch(150), 150);
  rus_control.band = 0.5f;
  EXPECT_EQ(kalinor_scale_pitch(150), 125);
  EXPECT_EQ(kalinor_scale_pitch(0), 0);
  rus_data.wordstr->s[19] = 1.5f;
  rus_data.wordstr->s[20] = 0.5f;
  EXPECT_DOUBLE_EQ(kalinor_pitch_ratio(120), 1.2);
  EXPECT_DOUBLE_EQ(kalinor_pitch_ratio(1000), 1.5);
  EXPECT_DOUBLE_EQ(kalinor_pitch_ratio(10), 0.5);
  rus_control.pitch = 0;
  EXPECT_DOUBLE_EQ(kalinor_pitch_ratio(120), 1.0);
}

TEST_F(KalinorOutput, HardRKeepsItsSegmentsWithTheCommittedData) {
  EXPECT_EQ(kalinor_param(34), -1.0f);
  KalinorWords s({"ра<"}, {"///"});
  std::vector<Out> out = speak(s);
  ASSERT_EQ(out[0].name, "r ");
  EXPECT_EQ(out[0].seg.size(), 1u);
}

TEST_F(KalinorOutput, AMissingAllophoneIsReportedAndLasts0) {
  testsup::Messages m;
  EXPECT_EQ(kalinor_allophone_duration("q7", testsup::to_cp866("ах").c_str()), 0);
  EXPECT_TRUE(m.has("Allophon [q7] is't found in ah\n"));
}

TEST_F(KalinorOutput, ALongWordSoundsEveryLetter) {
  std::string word;
  for (int i = 0; i < 60; i++) word += "ма";
  word += "<";
  KalinorWords s({word}, {"///"});
  testsup::Messages m;
  std::vector<Out> out = speak(s);
  EXPECT_EQ(out.size(), 122u);
  EXPECT_EQ(m.text(), "");
}

}  // namespace
