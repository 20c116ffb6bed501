/*
 * Checks what the message output writes and returns: the prefix of each level, the cut of long
 * text, the origin line from SycWhereId, the serious output used when no other is open, and the
 * clock with its time text. The option scanner SycGetOpt is tested at the end. The message state
 * is global, so the message tests start from SycMessageReset, directly or through captured, which
 * runs a body against a fresh file and returns the text. Files are read back only once closed,
 * because buffered output might not have reached them before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/message.h"
#include "kernel/standard.h"
#include "test_support.h"

namespace {

// Runs body with the message output in a fresh file and returns what it wrote.
template <class F>
std::string captured(F body) {
  std::string path = testsup::temp_dir() + "/err.txt";
  SycMessageReset();
  EXPECT_EQ(SycMessageOpen(path.c_str()), 1);
  body();
  SycMessageClose();
  return testsup::read_file(path);
}

}  // namespace

TEST(Message, PrefixPerLevel) {
  // Levels outside the named ones, such as -1 and 10, share the prefix "SYC" with 7 and 8, so no
  // level is refused. Level 1 writes its text bare.
  struct Case {
    int level;
    const char* prefix;
  } cases[] = {
      {0, "\nFONCTION\t"},           {1, ""},
      {2, "\tATTENTION      \t"},    {3, "\tINTERVENTION   \t"},
      {4, "\tPERTE DE CANAL \t"},    {5, "\tERREUR FATALE  \t"},
      {6, "\tERREUR         \t"},    {7, "SYC\t"},
      {8, "SYC\t"},                  {9, "MESSAGE\t"},
      {10, "SYC\t"},                 {-1, "SYC\t"},
  };
  for (const Case& c : cases) {
    int n = 0;
    std::string out = captured([&] { n = SycMessage(c.level, "x=%d\n", 42); });
    EXPECT_EQ(out, std::string(c.prefix) + "x=42\n") << c.level;
    // The result counts the formatted text without its prefix: "x=42" and the newline make 5 at
    // every level.
    EXPECT_EQ(n, 5) << c.level;
  }
}

TEST(Message, LongTextIsCut) {
  std::string big(600, 'a');
  int n = 0;
  std::string out = captured([&] { n = SycMessage(MSG_TRACE, "%s", big.c_str()); });
  // Of 600 letters 511 remain, and the result is the length after the cut, not the length the full
  // text would have had.
  EXPECT_EQ(n, 511);
  EXPECT_EQ(out, std::string(511, 'a'));
}

TEST(Message, NothingWithoutOutput) {
  // The two ways to have no output are tried: never opened, and opened as "null", which succeeds
  // and still writes nothing.
  for (const char* choice : {static_cast<const char*>(nullptr), "null"}) {
    SycMessageReset();
    if (choice) {
      ASSERT_EQ(SycMessageOpen(choice), 1);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int level = -1; level <= 10; ++level) EXPECT_EQ(SycMessage(level, "text %d\n", level), 0);
    SycWhereId("predoc", 0, 0, 1, "SYCBIB", 251);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// A lost-channel message marks the run as failed even when nothing is
// written (divi32 exits non-zero on it); no other level does.
TEST(Message, LostChannelIsRecordedWithoutOutput) {
  // Level 4 is left out of this list because it is the lost-channel level, tried by itself below.
  for (int level : {0, 1, 2, 3, 5, 6, 9}) {
    SycMessageReset();
    SycMessage(level, "text\n");
    EXPECT_EQ(syc_msg.lost, 0) << level;
  }
  SycMessageReset();
  SycMessage(MSG_PERTE, "-> fin d'entree inattendue.\n");
  EXPECT_EQ(syc_msg.lost, 1);
  // Clears the lost mark again, so that it does not reach later tests in the process.
  SycMessageReset();
}

// Without an output, the serious output takes the levels 2 to 6 only, each
// with the origin prefix it belongs to.
TEST(Message, SeriousOutputTakesWarningsAndErrors) {
  std::string path = testsup::temp_dir() + "/serious.txt";
  SycMessageReset();
  // The test opens this stream and keeps owning it: SycMessageClose leaves it open, and it is
  // closed by hand further down.
  syc_msg.serious = fopen(path.c_str(), "w");
  ASSERT_NE(syc_msg.serious, nullptr);
  int written = 0;
  for (int level = -1; level <= 10; ++level) {
    // The origin is given before every message, even those that will be dropped, so it has to be
    // held back until the level of the message is known.
    SycWhereId("predoc", 0, 0, 1, nullptr, 0);
    if (SycMessage(level, "level %d\n", level) != 0) ++written;
  }
  SycWhereId(nullptr, 0, 0, 0, "SYCBIB", 1);  // before a message not written: dropped
  SycMessage(MSG_TRACE, "trace\n");
  SycWhereId(nullptr, 0, 0, 0, "SYCBIB", 9);
  SycMessage(MSG_ERREUR, "-> lost in :\n");
  SycWhereId("rppr", 1, 0, 4, "SYCBIB", 2);  // the place line of the error before it
  SycMessage(MSG_TRACE, "trace\n");
  SycWhereId("rppr", 1, 0, 4, "SYCBIB", 3);  // follows a message not written: dropped
  SycMessageClose();
  FILE* f = syc_msg.serious;
  // The global is cleared before the stream is closed, so that no later message can be written to
  // a closed file.
  syc_msg.serious = nullptr;
  fclose(f);
  // The five are levels 2 to 6; for the others SycMessage returns 0.
  EXPECT_EQ(written, 5);
  const std::string who = "DIVI32      predoc: in[0][1] ";
  EXPECT_EQ(testsup::read_file(path),
            who + "\tATTENTION      \tlevel 2\n" + who + "\tINTERVENTION   \tlevel 3\n" + who +
                "\tPERTE DE CANAL \tlevel 4\n" + who + "\tERREUR FATALE  \tlevel 5\n" + who +
                "\tERREUR         \tlevel 6\n" +
                "DIVI32                              <SYCBIB, line 9>\n"
                "\tERREUR         \t-> lost in :\n"
                "DIVI32        rppr:syn[0][4] <SYCBIB, line 2>\n");
  SycMessageReset();
}

TEST(Message, StandardStreamsAndBadFile) {
  SycMessageReset();
  ASSERT_EQ(SycMessageOpen("-"), 1);
  testing::internal::CaptureStdout();
  SycMessage(MSG_MESSAGE, "banner\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MESSAGE\tbanner\n");
  ASSERT_EQ(SycMessageOpen("stderr"), 1);
  testing::internal::CaptureStderr();
  SycMessage(MSG_ERREUR, "bad\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tERREUR         \tbad\n");
  // A failed open does not fall back on the stream chosen before: the next message returns 0
  // instead of going to standard error.
  EXPECT_EQ(SycMessageOpen("/nonexistent-folder/x/err.txt"), 0);
  EXPECT_EQ(SycMessage(MSG_ERREUR, "lost\n"), 0);
  SycMessageReset();
}

TEST(Message, OriginPrefix) {
  // The name is right-aligned in ten columns after two blanks, so "predoc" has six blanks before
  // it and "rgl" nine. Without a name, 28 blanks stand for the whole place. A file and line end
  // the origin with a newline; without them it ends in a blank, and the message goes on in the
  // same line.
  struct Case {
    const char* name;
    int set, channel, index;
    const char* file;
    int line;
    const char* text;
  } cases[] = {
      {"predoc", 0, 0, 1, "SYCBIB", 251, "DIVI32      predoc: in[0][1] <SYCBIB, line 251>\n"},
      {"rgl", 1, 2, 0, nullptr, 0, "DIVI32         rgl:syn[2][0] "},
      {"waveout", 2, 0, 3, "x.cpp", 7, "DIVI32     waveout:out[0][3] <x.cpp, line 7>\n"},
      {nullptr, 0, 0, 0, "SYCBIB", 12, "DIVI32                              <SYCBIB, line 12>\n"},
      {nullptr, 0, 0, 0, nullptr, 0, "DIVI32                              "},
  };
  for (const Case& c : cases) {
    std::string out =
        captured([&] { SycWhereId(c.name, c.set, c.channel, c.index, c.file, c.line); });
    EXPECT_EQ(out, c.text);
  }
  std::string out = captured([] {
    SycWhereId(nullptr, 0, 0, 0, nullptr, 0);
    SycMessage(MSG_ATTENTION, "w\n");
  });
  EXPECT_EQ(out, std::string("DIVI32  ") + std::string(28, ' ') + "\tATTENTION      \tw\n");
}

TEST(Message, TimeText) {
  SycMessageReset();
  syc_msg.start = SycTime{3, 900};
  // Needs a borrow from the seconds: 5.100 less 3.900 is 1.200, with the seconds padded to three
  // digits. The second case shows that four digits are not cut.
  EXPECT_STREQ(SycTimeText(SycTime{5, 100}), "001.200");
  syc_msg.start = SycTime{100, 0};
  EXPECT_STREQ(SycTimeText(SycTime{1334, 5}), "1234.005");
  SycMessageReset();
}

TEST(Message, InjectedClock) {
  SycMessageReset();
  syc_msg.clock = [] { return SycTime{77, 123}; };
  SycTime t = SycClock();
  EXPECT_EQ(t.seconds, 77);
  EXPECT_EQ(t.millis, 123);
  // The reset also removes the injected clock, so the calls that follow read the real one.
  SycMessageReset();
  SycTime a = SycClock();
  SycTime b = SycClock();
  EXPECT_GE(time_diff_ms(b, a), 0);
  EXPECT_GE(a.millis, 0);
  EXPECT_LE(a.millis, 999);
}

namespace {

// What one call of SycGetOpt gave: the letter, and the index it left in the caller's variable.
struct Step {
  int letter;
  int index;
};

// Scans argv from a new start; after each letter, the caller takes the
// argument words listed in takes (by the letter) and steps past them.
std::vector<Step> scan(std::vector<const char*> argv, const std::string& takes = "") {
  std::vector<Step> steps;
  int index = 0;
  // Bounds the scan, so that a scanner which never returned 0 would fail on the number of steps
  // instead of hanging the test.
  for (int guard = 0; guard < 20; ++guard) {
    int c = SycGetOpt(static_cast<int>(argv.size()), argv.data(), &index);
    steps.push_back({c, index});
    if (c == 0) break;
    // The index stands on the word that holds the letter. Adding one moves it to the argument, and
    // the next call goes on after that.
    if (takes.find(static_cast<char>(c)) != std::string::npos) ++index;
  }
  return steps;
}

}  // namespace

// In the first case w and g both report index 1, the caller steps over "3", m is found at 3, and
// the end gives the argument count, 5. The second case has the same steps with nothing taken,
// because the scan passes over words that are no options.
TEST(GetOpt, Scans) {
  struct Case {
    const char* what;
    std::vector<const char*> argv;
    std::string takes;
    std::vector<Step> steps;
  } cases[] = {
      {"letters of one word, argument after", {"prog", "/wg", "3", "/m", "x"}, "g",
       {{'w', 1}, {'g', 1}, {'m', 3}, {0, 5}}},
      {"caller that takes nothing", {"prog", "/wg", "3", "/m", "x"}, "",
       {{'w', 1}, {'g', 1}, {'m', 3}, {0, 5}}},
      {"absolute path argument", {"prog", "/d", "/usr/local/lib/synth", "/x"}, "d",
       {{'d', 1}, {'x', 3}, {0, 4}}},
      {"absolute path never an option", {"prog", "/usr/local/lib/synth", "/a/b", "/q"}, "",
       {{'q', 3}, {0, 4}}},
      {"slash alone gives a blank", {"prog", "/", "/e", "-"}, "e", {{' ', 1}, {'e', 2}, {0, 4}}},
      {"no options", {"prog", "a", "b"}, "", {{0, 3}}},
      {"program only", {"prog"}, "", {{0, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<Step> got = scan(c.argv, c.takes);
    ASSERT_EQ(got.size(), c.steps.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].letter, c.steps[i].letter) << c.what << " step " << i;
      EXPECT_EQ(got[i].index, c.steps[i].index) << c.what << " step " << i;
    }
  }
}

TEST(GetOpt, RestartAndNegativeIndex) {
  const char* argv[] = {"prog", "/ab", "/c"};
  int index = 0;
  EXPECT_EQ(SycGetOpt(3, argv, &index), 'a');
  index = 0;  // a new scan forgets the word in progress
  EXPECT_EQ(SycGetOpt(3, argv, &index), 'a');
  EXPECT_EQ(SycGetOpt(3, argv, &index), 'b');
  // A negative index restarts the scan just as 0 does; one beyond the end, as below, gives 0 and
  // is brought back to the argument count.
  index = -5;
  EXPECT_EQ(SycGetOpt(3, argv, &index), 'a');
  EXPECT_EQ(index, 1);
  index = 7;
  EXPECT_EQ(SycGetOpt(3, argv, &index), 0);
  EXPECT_EQ(index, 3);
}
