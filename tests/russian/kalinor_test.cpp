// kalinor's task shell driven with items: the intake and its hand-on points,
// the sentence gatherer, the in-text tags and presets, the kept-item queue,
// end-of-text items and the interrupt.
#include "russian/kalinor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "go_script.h"
#include "kernel/item_stream.h"
#include "kernel/static_data.h"
#include "message_capture.h"
#include "russian/kalinor_data.h"
#include "russian/rppr.h"
#include "task_chain.h"
#include "test_support.h"

using Lines = std::vector<std::string>;

namespace {

const std::string kData = std::string(SORELDA_SOURCE_DIR) + "/data/ru";

// One sentence as the observer sees it: each word, one '&' per kept item
// after it, and its separator in brackets.
std::string sentence_line(const RusCan* c) {
  std::string line(c->words[0].kept, '&');
  for (int i = 1; i <= c->count; i++) {
    if (i > 1) line += ' ';
    line += testsup::from_cp866(c->word[i]) + std::string(c->words[i].kept, '&') + "[" +
            testsup::from_cp866(c->words[i].separator) + "]";
  }
  return line;
}

void collect(const RusCan* c, void* user) { static_cast<Lines*>(user)->push_back(sentence_line(c)); }

// A SYC_RUS_HLP payload holding a word or a punct.
std::string hlp(const std::string& cp866, bool word) {
  SycRusHlpData h{};
  (word ? h.word : h.punct) = 1;
  size_t n = cp866.size() < RUS_HLP_DATA_SIZE - 2 ? cp866.size() : RUS_HLP_DATA_SIZE - 2;
  memcpy(h.text + 1, cp866.data(), n);
  return std::string(reinterpret_cast<const char*>(&h), 28 + n + 2);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

struct Kalinor : ::testing::Test {
  static RusControl initial;
  static void SetUpTestSuite() {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    testsup::Messages quiet;
    ASSERT_EQ(kalinor_start(kData.c_str()), 1);
    initial = rus_control;
  }
  static void TearDownTestSuite() {
    kalinor_term();
    SycStaticDataFreeExec();
  }

  testsup::TaskChain chain;
  testsup::Messages messages;
  Lines sentences;
  void SetUp() override {
    rus_control = initial;
    kalinor_observer = collect;
    kalinor_observer_user = &sentences;
    ASSERT_EQ(kalinor_open(&chain.task, nullptr, 0, nullptr), 1);
  }
  void TearDown() override {
    kalinor_close(&chain.task);
    kalinor_observer = nullptr;
  }
  RusCan* can() { return static_cast<RusCan*>(SycPrivate(&chain.task)); }

  // Tokens: a blank-separated UTF-8 text, each piece a word token, or a
  // punct token when it begins with a punctuation character.
  void tokens(const std::string& utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
      size_t j = utf8.find(' ', i);
      if (j == std::string::npos) j = utf8.size();
      std::string piece = utf8.substr(i, j - i);
      if (!piece.empty()) chain.send(SYC_RUS_HLP, hlp(testsup::to_cp866(piece), !strchr(",.;!?-:", piece[0])));
      i = j + 1;
    }
  }
  void words(const std::string& utf8) {  // plain word items, each with a separator
    size_t i = 0;
    while (i < utf8.size()) {
      size_t j = utf8.find(' ', i);
      if (j == std::string::npos) j = utf8.size();
      if (j > i) chain.send(SYC_PTM_WORD, testsup::to_cp866(utf8.substr(i, j - i)));
      chain.send(SYC_PTM_SEPR, std::string(" "));
      i = j + 1;
    }
  }
  Lines run() {
    testsup::go_script({});
    chain.task.go_calls = 0;
    kalinor_run(&chain.task);
    // The phonemes and pauses of the sentences are the output stage's; the
    // shell's own items are the rest.
    Lines out;
    for (const std::string& l : chain.received())
      if (l.rfind("SYC_PHO[", 0) != 0 && l.rfind("SYC_SIL=", 0) != 0) out.push_back(l);
    return out;
  }
};
RusControl Kalinor::initial;

TEST_F(Kalinor, GathersSentencesFromTokensAndWordItems) {
  struct Case {
    const char* what;
    const char* text;
    bool plain;
    uint16_t end;
    Lines sentences;
    Lines out;
  } cases[] = {
      {"comma and full stop", "Мама , мыла раму .", false, SYC_FLUSH, {"ма<<ма[,] мы<ла[ ] ра<<му[.]"}, {"SYC_FLUSH=0"}},
      {"a flush ends the sentence with a full stop", "мама мыла", false, SYC_FLUSH, {"ма<ма[ ] мы<<ла[.]"}, {"SYC_FLUSH=0"}},
      {"a NIP is passed on as it came", "мама мыла", false, SYC_NIP, {"ма<ма[ ] мы<<ла[.]"}, {"SYC_NIP=0"}},
      {"word items", "Мама мыла раму. Папа спит", true, SYC_FLUSH, {"ма<ма[ ] мы<ла[ ] ра<<му[.]", "па<па[ ] спи<<т[.]"},
       {"SYC_FLUSH=0"}},
      {"final punctuation run", "Что?! Да...", true, SYC_FLUSH, {"што<<[?!]", "да<<[...]"}, {"SYC_FLUSH=0"}},
  };
  for (const Case& c : cases) {
    sentences.clear();
    if (c.plain) words(c.text);
    else tokens(c.text);
    chain.send(c.end, 0u);
    EXPECT_EQ(run(), c.out) << c.what;
    EXPECT_EQ(sentences, c.sentences) << c.what;
  }
}

TEST_F(Kalinor, EndOfStreamSpeaksWhatIsGatheredThenEnds) {
  tokens("мама мыла");
  chain.send(SYC_FIN, 4u);
  EXPECT_EQ(run(), (Lines{"SYC_FIN=4"}));
  EXPECT_EQ(sentences, (Lines{"ма<ма[ ] мы<<ла[.]"}));
}

// 78 words without a sentence end are cut with a semicolon at the best
// break of the later half: after punctuation, else not after a preposition.
TEST_F(Kalinor, SeventyEightWordsAreCutWithASemicolonAtTheBestBreak) {
  const struct Case {
    std::string text;
    long first, second;  // words of each sentence
    std::string end;     // how the second ends
  } cases[] = {
      {repeat("да ", 78) + "нет", 78, 1, "не<<т[.]"},
      {repeat("да ", 50) + ", " + repeat("да ", 27) + "нет", 50, 28, "не<<т[.]"},
      {repeat("да ", 77) + "в доме", 77, 2, "в[ ] до<<ме[.]"},
  };
  // Each text counts its words from its start, whatever the one before left.
  for (const Case& k : cases) {
    sentences.clear();
    tokens(k.text);
    chain.send(SYC_FLUSH, 0u);
    run();
    ASSERT_EQ(sentences.size(), 2u) << k.first;
    EXPECT_EQ(std::count(sentences[0].begin(), sentences[0].end(), '['), k.first);
    EXPECT_EQ(sentences[0].substr(sentences[0].size() - 3), "[;]");
    EXPECT_EQ(std::count(sentences[1].begin(), sentences[1].end(), '['), k.second);
    EXPECT_EQ(sentences[1].substr(sentences[1].size() - k.end.size()), k.end);
  }
}

TEST_F(Kalinor, LongTokensNeverOverflowTheIntake) {
  const std::string fifty = repeat("а", 50), long_word = repeat("б", 99), huge = repeat("в", 700);
  tokens(fifty + " " + fifty + " " + fifty + " " + long_word + " " + huge + " .");
  chain.send(SYC_FLUSH, 0u);
  Lines out = run();
  EXPECT_EQ(out, (Lines{"SYC_FLUSH=0"}));  // no SYC_FIN 2112
  ASSERT_EQ(sentences.size(), 1u);
  // The unknown words take their stress after the middle vowel; the last stressed one the phrase accent.
  const std::string half = repeat("а", 25), stressed = half + "<" + half, accented = half + "<<" + half;
  EXPECT_EQ(sentences[0],
            stressed + "[ ] " + stressed + "[ ] " + accented + "[ ] " + long_word + "[ ] " + repeat("в", 99) + "[.]");
  EXPECT_TRUE(messages.has("i_item_data_len = 700"));
  EXPECT_FALSE(messages.has("overflow"));
}

// A sentence text that fills its 1023 characters ends before the word it
// ends in, which begins the next sentence whole.
TEST_F(Kalinor, AnOverlongSentenceIsEndedBeforeItsLastWordOnce) {
  std::string text;
  for (int i = 0; i < 60; i++) text += "абвгдежзийклмнопрсту ";
  words(text);
  chain.send(SYC_FLUSH, 0u);
  run();
  ASSERT_EQ(sentences.size(), 2u);
  size_t letters = 0, words = 0;
  for (const std::string& s : sentences) {
    for (size_t at = 0; (at = s.find("а", at)) != std::string::npos; at++) letters++;
    words += std::count(s.begin(), s.end(), '[');
  }
  EXPECT_EQ(letters, 60u);  // nothing dropped
  EXPECT_EQ(words, 60u);    // and no word cut in two
  EXPECT_EQ(sentences[0].substr(sentences[0].size() - 3), "[;]");
  std::string m = messages.text();
  EXPECT_EQ(m.find("Too long Sentence"), m.rfind("Too long Sentence"));
  EXPECT_NE(m.find("Too long Sentence"), std::string::npos);
}

TEST_F(Kalinor, PlainWordItemsAreCutAfterSeventySevenWordsToo) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "абв ";
  words(text);
  chain.send(SYC_FLUSH, 0u);
  run();
  size_t total = 0;
  for (const std::string& s : sentences)
    for (size_t at = 0; (at = s.find("а", at)) != std::string::npos; at++) total++;
  EXPECT_EQ(total, 300u);
  EXPECT_EQ(sentences.size(), 4u);
}

TEST_F(Kalinor, TagsChangeTheControlValues) {
  struct Case {
    const char* tag;
    double pause;
    int pitch;
    float time;
    bool refused;
  } cases[] = {
      {"{Pause=2}", 2, initial.pitch, initial.time, false},
      {"{Pause=-1}", 0.1, initial.pitch, initial.time, false},
      {"{Pitch=1e9}", 1, 500, initial.time, false},
      {"{Pitch=10}", 1, 40, initial.time, false},
      {"{Time=nan}", 1, initial.pitch, initial.time, true},
      {"{Time=abc}", 1, initial.pitch, initial.time, true},
      {"{Time=100}", 1, initial.pitch, 4.0f, false},
  };
  for (const Case& c : cases) {
    rus_control = initial;
    testsup::Messages m;
    chain.text(c.tag);
    run();
    EXPECT_DOUBLE_EQ(rus_control.pause, c.pause) << c.tag;
    EXPECT_EQ(rus_control.pitch, c.pitch) << c.tag;
    EXPECT_FLOAT_EQ(rus_control.time, c.time) << c.tag;
    EXPECT_EQ(m.has("refused"), c.refused) << c.tag;
  }
  EXPECT_TRUE(sentences.empty());
  // Zero and an empty Pause restore the saved default.
  chain.text("{Pause=3}{Pitch=200}");
  run();
  EXPECT_EQ(rus_control.pitch, 200);
  chain.text("{Pause=}{Pitch=0}");
  run();
  EXPECT_DOUBLE_EQ(rus_control.pause, 1.0);
  EXPECT_EQ(rus_control.pitch, initial.pitch);
}

TEST_F(Kalinor, APauseTagBetweenWordsHandsTheIntakeOnFirst) {
  tokens("раз");
  chain.text("{Pause=2}");
  tokens("два .");
  chain.send(SYC_FLUSH, 0u);
  EXPECT_EQ(run(), (Lines{"SYC_FLUSH=0"}));
  EXPECT_EQ(sentences, (Lines{"ра<з[ ] два<<[.]"}));
  EXPECT_DOUBLE_EQ(rus_control.pause, 2.0);
}

TEST_F(Kalinor, PlaceTagsAndUnknownTagsSpeakNothing) {
  chain.text("{Place1=1.2}");
  chain.text(testsup::to_cp866("{Rgrup=2} {Foo=1} да {Bar"));
  chain.send(SYC_FLUSH, 0u);
  run();
  EXPECT_FLOAT_EQ(rus_control.place[0], 1.2f);
  EXPECT_FLOAT_EQ(kalinor_param(7), 1.2f);
  EXPECT_FLOAT_EQ(rus_control.rgrup, 2.0f);
  EXPECT_EQ(sentences, (Lines{"да<<[.]"}));
  EXPECT_TRUE(messages.has("{Foo=1}"));
  EXPECT_TRUE(messages.has("{Bar"));
}

TEST_F(Kalinor, KLPassDropsTheNextSentenceButNotItsKeptItems) {
  chain.text("{KLPass=1}");
  tokens("раз");
  chain.send(SYC_NOTIF, 7u);
  tokens(". два .");
  chain.send(SYC_FLUSH, 0u);
  EXPECT_EQ(run(), (Lines{"SYC_NOTIF=7", "SYC_FLUSH=0"}));
  EXPECT_EQ(sentences, (Lines{"два<<[.]"}));
}

TEST_F(Kalinor, PresetsSetAndRestoreValues) {
  chain.text("{KLLabel=slow Time=0.8,Pause=,Pitch=120}");
  chain.text("{Pause=3}");
  run();
  EXPECT_DOUBLE_EQ(rus_control.pause, 3.0);
  chain.text(testsup::to_cp866("{KLLabel:slow} да"));  // a label tag empties its piece
  chain.send(SYC_FLUSH, 0u);
  run();
  EXPECT_FLOAT_EQ(rus_control.time, 0.8f);
  EXPECT_DOUBLE_EQ(rus_control.pause, 1.0);
  EXPECT_EQ(rus_control.pitch, 120);
  EXPECT_TRUE(sentences.empty());
  // Redefining updates the same entry.
  chain.text("{KLLabel=slow Time=2}");
  chain.text("{KLLabel:slow}");
  run();
  EXPECT_FLOAT_EQ(rus_control.time, 2.0f);
}

TEST_F(Kalinor, KeptItemsComeOutAfterTheirWordOnce) {
  tokens("мама");
  chain.send(SYC_NOTIF, 7u);
  tokens("мыла");
  chain.send(SYC_TAG, std::string("xy"));
  tokens("раму .");
  chain.send(SYC_NOTIF, 8u);  // nothing pending: passes at once
  chain.send(SYC_FLUSH, 0u);
  EXPECT_EQ(run(), (Lines{"SYC_NOTIF=7", "SYC_TAG[xy]", "SYC_NOTIF=8", "SYC_FLUSH=0"}));
  EXPECT_EQ(sentences, (Lines{"ма<ма&[ ] мы<ла&[ ] ра<<му[.]"}));
}

// A sentence read in parts (its number words pass the word table) puts each
// kept item after its own word, in the part that holds it.
TEST_F(Kalinor, KeptItemsOfASentenceReadInPartsComeOutInTheirPart) {
  const std::string figures = repeat("1", 99);  // 66 words each
  tokens("Число " + figures + " " + figures);
  chain.send(SYC_NOTIF, 1u);
  tokens(figures + " " + figures);
  chain.send(SYC_NOTIF, 2u);
  tokens("конец .");
  chain.send(SYC_FLUSH, 0u);
  testsup::go_script({});
  kalinor_run(&chain.task);
  const Lines all = chain.received();
  Lines items;
  std::copy_if(all.begin(), all.end(), std::back_inserter(items), [](const std::string& l) {
    return l.rfind("SYC_PHO[", 0) != 0 && l.rfind("SYC_SIL=", 0) != 0;
  });
  EXPECT_EQ(items, (Lines{"SYC_NOTIF=1", "SYC_NOTIF=2", "SYC_FLUSH=0"}));
  ASSERT_EQ(sentences.size(), 2u);
  EXPECT_NE(sentences[0].find("&[ ]"), std::string::npos) << sentences[0];
  EXPECT_NE(sentences[1].find("&[ ] коне<<ц[.]"), std::string::npos) << sentences[1];
  // After the second item come only the phonemes of конец.
  auto second = std::find(all.begin(), all.end(), "SYC_NOTIF=2");
  ASSERT_NE(second, all.end());
  const long phonemes = std::count_if(second, all.end(), [](const std::string& l) { return l.rfind("SYC_PHO[", 0) == 0; });
  EXPECT_GT(phonemes, 0);
  EXPECT_LT(phonemes, 10);
}

TEST_F(Kalinor, AFullQueueEndsTheSentenceFirst) {
  tokens("мама");
  for (uint32_t i = 1; i <= RUS_KEPT + 1; i++) chain.send(SYC_NOTIF, i);
  tokens("мыла .");
  chain.send(SYC_FLUSH, 0u);
  Lines out = run();
  ASSERT_EQ(out.size(), RUS_KEPT + 2u);
  for (uint32_t i = 1; i <= RUS_KEPT + 1; i++) EXPECT_EQ(out[i - 1], "SYC_NOTIF=" + std::to_string(i));
  EXPECT_EQ(out.back(), "SYC_FLUSH=0");
  ASSERT_EQ(sentences.size(), 2u);
  EXPECT_EQ(sentences[0], "ма<<ма" + std::string(RUS_KEPT, '&') + "[.]");
  EXPECT_EQ(sentences[1], "мы<<ла[.]");
}

TEST_F(Kalinor, InterruptPutsEachKeptItemOnce) {
  tokens("мама");
  chain.send(SYC_NOTIF, 7u);
  tokens("мыла");
  EXPECT_TRUE(run().empty());
  EXPECT_EQ(kalinor_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(kalinor_interrupt(&chain.task, SYC_INT_PAUSE, nullptr), 0);
  EXPECT_EQ(chain.received(), (Lines{"SYC_NOTIF=7"}));
  chain.send(SYC_NOTIF, 9u);
  tokens("раму .");
  chain.send(SYC_FLUSH, 0u);
  EXPECT_EQ(run(), (Lines{"SYC_NOTIF=9", "SYC_FLUSH=0"}));
  // The words gathered before the clear went with it.
  EXPECT_EQ(sentences, (Lines{"ра<<му[.]"}));
}

TEST_F(Kalinor, AmpersandsOfTheTextAreNoKeptMarks) {
  words("Том & Джерри.");
  chain.send(SYC_FLUSH, 0u);
  EXPECT_EQ(run(), (Lines{"SYC_FLUSH=0"}));
  EXPECT_EQ(sentences, (Lines{"то<м[ ] Дже<<рри[.]"}));
}

TEST_F(Kalinor, ATaskWithoutATableDoesNotOpen) {
  RusPhysRow* physical = rus_data.physical;
  rus_data.physical = nullptr;
  testsup::TaskChain other;
  EXPECT_EQ(kalinor_open(&other.task, nullptr, 0, nullptr), 0);
  rus_data.physical = physical;
  EXPECT_TRUE(messages.has("\tINTERVENTION   \t"));
  EXPECT_TRUE(messages.has("physical.int"));
}

}  // namespace
