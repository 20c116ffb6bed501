// ini: text items into word and separator items.
#include "front/ini.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "go_script.h"
#include "item_files.h"
#include "kernel/item_stream.h"
#include "task_chain.h"
#include "test_support.h"
#include "voice_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// Voices of the fixture: 0 Anna ru, 1 Dana Danish, 2 Ivan ru.
enum { ANNA, DANA, IVAN };

// One input item: a text, or any other item with a value or a payload.
struct In {
  uint16_t type;
  // An empty string marks an item without a payload: run() then sends the value instead, so an
  // empty text payload cannot be expressed in a table.
  std::string bytes;
  uint32_t value = 0;
};
In txt(const std::string& s) { return In{SYC_TXT, s}; }
In item(uint16_t type, uint32_t value = 0) { return In{type, "", value}; }

std::string run_of(int n, char c) { return std::string(n, c); }

// Drives ini through a task chain: open() picks the channel voice, run() feeds items and collects
// what comes out. The task stays open between run() calls, so a word held at the end of one call
// can turn up in the next.
struct Ini : ::testing::Test {
  testsup::VoiceFixture voices{testsup::fixture("front/data/voices/voix.dsc")};
  testsup::TaskChain chain;
  void SetUp() override {
    ASSERT_TRUE(voices.loaded());
    SycStreamReset();
    ASSERT_EQ(ini_init(nullptr, 0, nullptr), 1);
  }
  // ini_close has to accept a task that is already closed or was never opened: the table test
  // closes after each case, and the payload test opens a task of its own.
  void TearDown() override { ini_close(&chain.task); }
  void open(int channel) {
    int32_t flags[MAX_SYC_VOX] = {};
    flags[ANNA] = flags[DANA] = flags[IVAN] = VOX_FLAG_MORE;
    // Overwrites the flag set just above, so exactly one voice is first and the other two stay
    // available to SYC_VOX items.
    flags[channel] = VOX_FLAG_FIRST;
    ASSERT_EQ(ini_open(&chain.task, flags, 0, nullptr), 1);
  }
  // Queues the whole input before ini runs once, so the result shows one activation over all the
  // items given.
  Lines run(const std::vector<In>& input) {
    for (const In& in : input) {
      if (in.bytes.empty()) chain.send(in.type, in.value);
      else chain.send(in.type, in.bytes);
    }
    testsup::go_script({});
    // Zeroed so that a second run() on the same task does not go on counting from the first.
    chain.task.go_calls = 0;
    ini_run(&chain.task);
    return chain.received();
  }
};

// In the expected lines "_" is a separator item. A last word that follows a separator is held,
// since the next text may continue it; a flush, an end or another item brings it out. A text with
// no separator at all is not joined to the next: "ab" then "cd\n" gives two words.
TEST_F(Ini, SplitsTextIntoWordsAndSeparators) {
  const std::string b256 = run_of(256, 'b');
  struct Case {
    const char* what;
    std::vector<In> input;
    Lines out;
  } cases[] = {
      {"blanks", {txt("a  b\n")}, {"a", "_", "b", "_"}},
      {"tabs and line ends", {txt("\t a\t\r\nb c")}, {"_", "a", "_", "b", "_"}},
      {"a word held to the next item", {txt("x ab"), txt("cd\n")}, {"x", "_", "abcd", "_"}},
      {"a word held to the end", {txt("x abc"), item(SYC_FIN, SYC_END_USER)},
       {"x", "_", "abc", "_", "SYC_FIN=4"}},
      {"a text without separator", {txt("ab"), txt("cd\n")}, {"ab", "_", "cd", "_"}},
      {"hyphen joins lines", {txt("exam-\n"), txt("ple\n")}, {"example", "_"}},
      {"hyphen at the end of an item", {txt("exam-"), txt("ple\n")}, {"example", "_"}},
      {"hyphen then a blank", {txt("exam-\n"), txt(" ple\n")}, {"exam", "_", "ple", "_"}},
      {"hyphen then flush", {txt("exam-\n"), item(SYC_FLUSH)}, {"exam-", "_", "SYC_FLUSH=0"}},
      {"hyphen inside one item", {txt("exam-\nple more\n")}, {"example", "_", "more", "_"}},
      {"hyphen and a lone CR", {txt("exam-\rple x\r")}, {"example", "_", "x", "_"}},
      {"hyphen and CR LF", {txt("exam-\r\nple\r\n")}, {"example", "_"}},
      {"hyphen and the tail", {txt("a exam-\nple")}, {"a", "_"}},  // "example" is held
      {"hyphen before an empty line", {txt("exam-\n\nple\n")}, {"exam", "_", "ple", "_"}},
      {"a lone hyphen", {txt("-\n"), txt("x\n")}, {"-", "_", "x", "_"}},
      {"hyphen at the limit", {txt(run_of(255, 'h') + "-\n"), txt("ple\n")},
       {run_of(255, 'h') + "-", "_", "ple", "_"}},
      {"256 and 257 characters", {txt(run_of(256, 'a') + " " + b256 + "c\n")},
       {run_of(256, 'a'), "_", b256, "_", "c", "_"}},
      {"a run longer than the window", {txt("x " + run_of(600, 'y') + "\n")},
       {"x", "_", run_of(256, 'y'), "_", run_of(256, 'y'), "_", run_of(88, 'y'), "_"}},
      {"a window's tail of 511", {txt(" " + run_of(511, 'z') + "\n")},
       {"_", run_of(256, 'z'), "_", run_of(255, 'z'), "_"}},
      {"an exception item", {txt("a word"), In{SYC_EXCEPT, "ph"}, txt("next\n")},
       {"a", "_", "word", "_", "SYC_EXCEPT[ph]", "_", "next", "_"}},
      {"another item ends the word", {txt("x abc"), item(SYC_SIL, 30), txt("d\n")},
       {"x", "_", "abc", "_", "SYC_SIL=30", "d", "_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened afresh for each case, because the one ending in "ple" leaves a word held that would
    // otherwise run into the next case.
    open(ANNA);
    EXPECT_EQ(run(c.input), c.out);
    EXPECT_GE(chain.task.commits, 1);
    ini_close(&chain.task);
  }
}

TEST_F(Ini, ATailOf511IsSplitWithTheNextItem) {
  open(ANNA);
  // The 510 letters after the blank are held uncut, although they are more than one word's limit
  // of 256.
  EXPECT_EQ(run({txt("a " + run_of(510, 'q'))}), (Lines{"a", "_"}));
  // The new letter makes the held run 511 long. The cut at 256 leaves 254 old letters plus the new
  // one, 255 in all.
  EXPECT_EQ(run({txt("r\n")}), (Lines{run_of(256, 'q'), "_", run_of(254, 'q') + "r", "_"}));
}

TEST_F(Ini, VoicesDecideTheWorkAndTheChannelVoiceTheLimit) {
  const std::string w60 = run_of(60, 'w');
  open(DANA);  // a Danish channel: text passes; its limit is 25
  EXPECT_EQ(run({txt("a b\n")}), (Lines{"SYC_TXT[a b\n]"}));
  // The voice item turns splitting on, but the limit stays that of the channel voice: 60 letters
  // come out as 25, 25 and 10.
  EXPECT_EQ(run({item(SYC_VOX, IVAN), txt(w60 + "\n")}),
            (Lines{"SYC_VOX=2", run_of(25, 'w'), "_", run_of(25, 'w'), "_", run_of(10, 'w'), "_"}));
  // The voice item first ends the held "ab". 77 is no voice of the fixture, and the text after it
  // passes unsplit.
  EXPECT_EQ(run({txt("x ab"), item(SYC_VOX, 77), txt("c\n")}),
            (Lines{"x", "_", "ab", "_", "SYC_VOX=77", "SYC_TXT[c\n]"}));
  ini_close(&chain.task);

  open(ANNA);  // Russian: limit 256
  EXPECT_EQ(run({txt(w60 + "\n")}), (Lines{w60, "_"}));
  EXPECT_EQ(run({item(SYC_VOX, DANA), txt("a b\n"), item(SYC_VOX, ANNA), txt("c d\n")}),
            (Lines{"SYC_VOX=1", "SYC_TXT[a b\n]", "SYC_VOX=0", "c", "_", "d", "_"}));
}

TEST_F(Ini, ResetsDropThePendingWord) {
  open(ANNA);
  EXPECT_EQ(run({txt("x abc")}), (Lines{"x", "_"}));
  EXPECT_EQ(ini_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  // A held word would come out ahead of the flush, as "exam-" does in the table, so a bare flush
  // line proves that "abc" was dropped.
  EXPECT_EQ(run({item(SYC_FLUSH)}), (Lines{"SYC_FLUSH=0"}));
  EXPECT_EQ(run({txt("exam-\n")}), Lines{});
  int32_t voice = DANA;
  EXPECT_EQ(ini_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  // The reset both dropped "exam-" and took over Dana's setting: the text is neither joined nor
  // split.
  EXPECT_EQ(run({txt("ple\n")}), (Lines{"SYC_TXT[ple\n]"}));
  voice = -1;
  EXPECT_EQ(ini_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(run({txt("x\n")}), (Lines{"SYC_TXT[x\n]"})) << "-1 keeps the current flag";
  EXPECT_EQ(ini_interrupt(&chain.task, SYC_INT_PARAM, nullptr), 0);
}

TEST_F(Ini, APayloadReadErrorEndsTheRun) {
  // A binary input whose text item is cut short.
  std::string file = testsup::item_file({{SYC_TXT, 0, "abc def ghi"}});
  file.resize(file.size() - 4);
  std::string path = testsup::temp_dir() + "/cut.syc";
  testsup::write_file(path, file);
  SycTask task = testsup::closed_task(SYC_ITF_SYC, SYC_ITF_BUFT);
  task.set = SYC_SET_SYN;
  task.out_handle = chain.down.in_handle;
  task.out_state = 0;
  ASSERT_EQ(SykOpenIn(&task, path.c_str()), 1);
  int32_t flags[MAX_SYC_VOX] = {VOX_FLAG_FIRST};
  ASSERT_EQ(ini_open(&task, flags, 0, nullptr), 1);
  testsup::MessageCapture messages;
  testsup::go_script({});
  ini_run(&task);
  EXPECT_NE(messages.text().find("ERREUR SycRead\n"), std::string::npos) << messages.text();
  EXPECT_NE(messages.text().find("SYC_PTM"), std::string::npos);
  // Both sides are masked: 0x710 & 0x70F is 0x700, so the low four bits must be clear while bit
  // 0x10 is left unchecked.
  EXPECT_EQ(task.status & 0x70F, 0x710 & 0x70F);
  ini_close(&task);
  task.out_state = -1;  // the ring belongs to the chain
  SykCloseIn(&task);
}

}  // namespace
