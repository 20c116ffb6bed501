// The kernel started with argument vectors in one process: options, start-up
// failures and their unwinding, task arguments, client commands through a
// scripted command ring, the end of input, and the wait while paused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <deque>
#include <string>
#include <vector>
#include "kernel/client_commands.h"
#include "kernel/kernel_main.h"
#include "kernel/message.h"
#include "probes/probe_modules.h"
#include "test_support.h"

namespace {
const char kVoices[] = "Anna ru.RUS.cp866 - f 80 120 200 100 100 0 dia - - -\n";

// Fake clock and wait hook: a wait moves the clock on by what it asks.
SycTime fake_now{1000, 0};
std::vector<int> waits;
SycTime fake_clock() { return fake_now; }
void fake_wait(int ms) {
  waits.push_back(ms);
  // The sum is made in whole milliseconds, in 64 bits, so that a carry goes into the seconds: from
  // 1000 s 900 ms a wait of 201 gives 1001101, stored as 1001 s 101 ms.
  int64_t t = int64_t(fake_now.seconds) * 1000 + fake_now.millis + ms;
  fake_now = SycTime{int32_t(t / 1000), int16_t(t % 1000)};
}

// Scripted command ring: each poll takes the next entry (0: nothing), and
// once the script is done an escape ends the run.
std::deque<std::pair<int, int32_t>> script;
int polls = 0;
int pop(int32_t* value) {
  // Empty entries and the closing escape are counted too; the bounds on waits and source runs rely
  // on that.
  ++polls;
  if (script.empty()) return 27;
  auto [c, v] = script.front();
  script.pop_front();
  // An entry of 0 means no command, and the caller's value is then left untouched.
  if (c != 0) *value = v;
  return c;
}

struct Kernel : ::testing::Test {
  std::string dir = testsup::temp_dir();
  // The kernel runs inside the test process and is steered through global variables, so each test
  // starts from known ones. Clock and wait hook are replaced together: time then moves only when
  // the kernel waits, and a run of many ticks takes no real time.
  void SetUp() override {
    probe::reset();
    fake_now = SycTime{1000, 0};
    waits.clear();
    script.clear();
    polls = 0;
    syc_msg.clock = fake_clock;
    syk_hooks.wait = fake_wait;
    syc_client = SycClient{};
    testsup::write_file(dir + "/voix.dsc", kVoices);
  }
  // Without this the fake clock and the scripted ring would stay installed for whatever test runs
  // next in the same process.
  void TearDown() override {
    syc_msg.clock = nullptr;
    syk_hooks = SykHooks{};
    syc_client = SycClient{};
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Runs SycMain over the channel text with extra words; returns its result.
  int run(const std::string& canaux, std::vector<std::string> extra = {}) {
    // The channel file is written anew at each call, so one test may run several different
    // channels in the same folder.
    testsup::write_file(path("canaux.dsc"), canaux);
    std::vector<std::string> words = {"DIVI32", "/v", path("voix.dsc"), "/c", path("canaux.dsc"),
                                      "/r", path("rsrc.dsc"), "/e", path("err.txt")};
    words.insert(words.end(), extra.begin(), extra.end());
    // These pointers refer to the strings held in words, so they are collected only once words is
    // complete; adding a word afterwards could move the strings and leave them dangling.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    // Start-up is a call of its own. When it fails, the second call with run and close is not
    // made, so the unwinding events that the failure tests expect must all come from this first
    // call.
    int r = SycMain(int(argv.size()), argv.data(), nullptr, SYC_MAIN_INIT, 0);
    if (r != 0) return r;
    return SycMain(int(argv.size()), argv.data(), nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0);
  }
  std::string errors() const { return testsup::read_file(path("err.txt")); }
};

TEST(KernelOptions, ScansLettersArgumentsAndModuleWords) {
  struct Case {
    std::vector<const char*> argv;
    const char* channels;
    const char* voices;
    const char* load;
    const char* generate;
    int32_t n0, n1;
    // Here mod_first is the index of the /m word itself, or the argument count when there is none.
    int banner, trace, mod_first;
  };
  // In the row "/wg 3", w raises the banner and g takes the 3 as trace level, and the scan ends at
  // index 3. In "/s 100" the number is not taken for a file name: the name comes out as an empty
  // string, not null, and 100 lands in the first number.
  const Case cases[] = {
      {{"DIVI32", "/c", "canaux.dsc", "/v", "voix.dsc", "/e", "-", "/m", "c:\\data"},
       "canaux.dsc", "voix.dsc", nullptr, nullptr, 0, 0, 0, 0, 7},
      {{"DIVI32", "/wg", "3"}, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, 3, 3},
      {{"DIVI32", "/d"}, nullptr, nullptr, "", nullptr, 0, 0, 0, 0, 2},
      {{"DIVI32", "/d", "-x"}, nullptr, nullptr, "", nullptr, 0, 0, 0, 0, 3},
      {{"DIVI32", "/D", "base.dat", "/r", "rsrc.dsc"}, nullptr, nullptr, "base.dat", nullptr, 0, 0, 0, 0, 5},
      {{"DIVI32", "/s", "base.dat", "100", "200"}, nullptr, nullptr, nullptr, "base.dat", 100, 200, 0, 0, 5},
      {{"DIVI32", "/s", "100"}, nullptr, nullptr, nullptr, "", 100, 0, 0, 0, 3},
      {{"DIVI32", "/s", "/w"}, nullptr, nullptr, nullptr, "", 0, 0, 1, 0, 3},
      {{"DIVI32", "/", "/C", "x.dsc", "/m"}, "x.dsc", nullptr, nullptr, nullptr, 0, 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    // The trace level is a global rather than a field of the options record, so the 3 set by the
    // "/wg" row would otherwise still be there in the rows after it.
    syc_msg.kernel_trace = 0;
    SykOptionsRec o;
    int first = -1;
    ASSERT_EQ(SykOptions(&o, int(c.argv.size()), c.argv.data(), &first), 1);
    EXPECT_STREQ(o.channels, c.channels);
    EXPECT_STREQ(o.voices, c.voices);
    EXPECT_STREQ(o.load, c.load);
    EXPECT_STREQ(o.generate, c.generate);
    EXPECT_EQ(o.numbers[0], c.n0);
    EXPECT_EQ(o.numbers[1], c.n1);
    EXPECT_EQ(o.banner, c.banner);
    EXPECT_EQ(syc_msg.kernel_trace, c.trace);
    EXPECT_EQ(first, int(c.argv.size()) == c.mod_first ? int(c.argv.size()) : c.mod_first);
  }
  syc_msg.kernel_trace = 0;
}

TEST(KernelOptions, ProgramProcessAndSideLines) {
  const char* argv[] = {"DIVI32", "/P", "prog", "/a", "7", "/u", "side.txt"};
  SykOptionsRec o;
  int first;
  ASSERT_EQ(SykOptions(&o, 7, argv, &first), 1);
  EXPECT_STREQ(o.program, "prog");
  // With /P alone the process takes the program's name as well; the second vector shows that an
  // explicit /p given before it is kept.
  EXPECT_STREQ(o.process, "prog");
  // A side line argument made of digits is taken as an open descriptor. Any other word is kept as
  // a name, with the descriptor at -1.
  EXPECT_EQ(syc_kernel.side_a.fd, 7);
  EXPECT_EQ(syc_kernel.side_u.fd, -1);
  EXPECT_STREQ(syc_kernel.side_u.name, "side.txt");
  const char* argv2[] = {"DIVI32", "/p", "proc", "/P", "name"};
  ASSERT_EQ(SykOptions(&o, 5, argv2, &first), 1);
  EXPECT_STREQ(o.program, "name");
  EXPECT_STREQ(o.process, "proc");
}

TEST(KernelSplit, WordsCommentsAndLimit) {
  struct Case {
    const char* text;
    int argc, found;
    const char* last;
  };
  // The expected count includes the program name already in slot 0, so "/a 2 # comment" gives 3:
  // the name, "/a" and "2". The last row has 17 words, but the count stops at 16, which leaves
  // "15" as the last word taken.
  const Case cases[] = {
      {"/a 2 # comment", 3, 1, "2"},
      {"  \t\n", 1, 0, "DIVI32"},
      {"#all comment", 1, 0, "DIVI32"},
      {"a\tb\nc", 4, 1, "c"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 16, 1, "15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The call takes a writable buffer, so it works on a copy of the literal. The copy must
    // outlive the checks on argv below.
    std::string text = c.text;
    char* argv[17] = {const_cast<char*>("DIVI32")};
    int argc = 0;
    EXPECT_EQ(SykSplitParams(text.data(), &argc, argv), c.found);
    EXPECT_EQ(argc, c.argc);
    EXPECT_STREQ(argv[argc - 1], c.last);
  }
}

TEST_F(Kernel, BadArgumentVectorsGiveTheirMessages) {
  const std::string fatal = "ERREUR FATALE  \t";
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {{"/x"}, "Unrecognized process option: \"-x\"\n"},
      {{"/d", "b", "/c", "c"}, "-p, -v or -c process options are uncompatible with -d\n"},
      {{"/d", "shm", "1"}, "Missing shared memory segment identifiers arguments after \"-d shm\"\n"},
      {{"/d", "shm", "1", "-2"}, "Incorrect Arguments - shared memory segment identifiers: 1 -2\n"},
      {{"/i"}, "Missing argument after option \"-i\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The /e option is placed before the faulty words, so the message file is already named when
    // the scan reaches them. The messages quote options with a dash even though they are given
    // with a slash.
    std::vector<std::string> words = {"DIVI32", "/e", path("err.txt")};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    EXPECT_EQ(SycMain(int(argv.size()), argv.data(), nullptr, SYC_MAIN_INIT, 0), 1);
    std::string text = errors();
    // Both texts are searched for rather than compared with the whole file: the particular message
    // first, then the fatal line that closes every refusal of this kind.
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find(fatal + "Incorrect process options, DIVI32 aborted.\n"), std::string::npos);
  }
}

TEST_F(Kernel, ModInitFailureEndsOnlyTheModulesBefore) {
  // The init of m5 is logged because it was called, but as it failed it gets no term. The four
  // modules before it are ended in reverse order.
  probe::log.fail_init = 5;
  EXPECT_EQ(run("SYN\nmdl m1 m2 m3 m4 m5\n", {"/o", path("out.syc")}), 1);
  const std::vector<std::string> expected = {"init m1", "init m2", "init m3", "init m4", "init m5",
                                             "term m4", "term m3", "term m2", "term m1"};
  EXPECT_EQ(probe::log.events, expected);
  EXPECT_NE(errors().find("DIVI32 aborted.\n"), std::string::npos);
}

TEST_F(Kernel, TaskOpenFailureClosesOpenedTasksInReverse) {
  // Two unwindings follow one another here. The failed m3 is not closed, only m2 and m1 are, yet
  // all three modules get their term because all three inits had succeeded.
  probe::log.fail_open = 3;
  EXPECT_EQ(run("SYN\nmdl m1 m2 m3\n", {"/o", path("out.syc")}), 1);
  const std::vector<std::string> expected = {"init m1",  "init m2",  "init m3", "open m1",
                                             "open m2",  "open m3",  "close m2", "close m1",
                                             "term m3",  "term m2",  "term m1"};
  EXPECT_EQ(probe::log.events, expected);
}

TEST_F(Kernel, MissingInputFailsBeforeTasksOpenOrOutputIsTouched) {
  testsup::write_file(path("out.txt"), "earlier output\n");
  EXPECT_EQ(run("IN\nmdl m1\ni/o plain\nSYN\nmdl m2\nOUT\nmdl m3\ni/o plain\n",
                {"/i", path("absent.txt"), "/o", path("out.txt")}),
            1);
  // No open event may appear: the input is tried after the modules' init but before the first task
  // opens.
  const std::vector<std::string> expected = {"init m1", "init m2", "init m3",
                                             "term m3", "term m2", "term m1"};
  EXPECT_EQ(probe::log.events, expected);
  // Opening the output for writing would empty it, so the earlier text survives only if the input
  // is tried first.
  EXPECT_EQ(testsup::read_file(path("out.txt")), "earlier output\n");
  const std::string err = errors();
  EXPECT_NE(err.find("-> impossible d'ouvrir l'entree " + path("absent.txt") + ".\n-> " + path("absent.txt") +
                     ": No such file or directory\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("SykOpenIn() de " + path("absent.txt") + " impossible, DIVI32 aborte.\n"), std::string::npos);
}

TEST_F(Kernel, TaskArgumentsFromPrmAndModuleWords) {
  syc_client.pop_command = pop;
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nprm /a 2 # comment\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n",
                {"/m", "c:\\data"}),
            0);
  ASSERT_EQ(probe::log.open_args.size(), 3u);
  // The source's arguments are the program name, then the words of its prm line up to the #, then
  // the module words after /m. The task m1, which has no prm line, gets the program name alone.
  EXPECT_EQ(probe::log.open_args[0], (std::vector<std::string>{"DIVI32", "/a", "2", "c:\\data"}));
  EXPECT_EQ(probe::log.open_args[1], (std::vector<std::string>{"DIVI32"}));
}

// A channel source -> m1 -> sink, the input null and the output a plain file;
// the commands are played one per service, then an escape ends the run.
struct Commands : Kernel {
  // Returns the interrupts of the run as text, in the order the tasks got them: task name and
  // code, with "sub,value" added for parameter changes and clears, as in "source 4 17,150". The
  // probe log keeps growing, so a second call in the same test needs probe::reset() before it.
  std::vector<std::string> run_commands(std::deque<std::pair<int, int32_t>> commands) {
    script = std::move(commands);
    syc_client.pop_command = pop;
    EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o plain\n",
                  {"/o", path("out.txt")}),
              0);
    std::vector<std::string> seen;
    for (const probe::Intr& i : probe::log.intrs) {
      std::string s = i.task + " " + std::to_string(i.code);
      if (i.code == SYC_INT_PARAM || i.code == SYC_INT_CLEAR) s += " " + std::to_string(i.sub) + "," + std::to_string(i.value);
      seen.push_back(s);
    }
    return seen;
  }
  int purges_in_output() const {
    std::string out = testsup::read_file(path("out.txt"));
    int n = 0;
    // Stepping one past each hit is what makes the search progress; otherwise the same match would
    // be found for ever.
    for (size_t at = 0; (at = out.find("SYC_PURGE", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

TEST_F(Commands, PauseAndResume) {
  EXPECT_EQ(run_commands({{'>', 0}}), (std::vector<std::string>{"sink 2"}));
  probe::reset();
  EXPECT_EQ(run_commands({{'?', 0}}), (std::vector<std::string>{"sink 3"}));
}

TEST_F(Commands, SpeedGoesToEveryTaskThenMarkIsRefused) {
  // The parameter is sent inside a pause: code 2 to the sink first, then code 4 to the three tasks
  // in channel order, and last codes 1 and 3 to the sink.
  EXPECT_EQ(run_commands({{'w', 150}}),
            (std::vector<std::string>{"sink 2", "source 4 17,150", "m1 4 17,150", "sink 4 17,150",
                                      "sink 1", "sink 3"}));
  // The tasks' good PARAM acknowledgements are no error.
  EXPECT_EQ(errors().find("SYCMASTER - requete/ack erronee"), std::string::npos) << errors();
}

TEST_F(Commands, ParameterChangeDuringAPauseKeepsThePause) {
  // Against the speed test above, the closing "sink 3" is missing and there is a single "sink 2".
  // The channel was already paused by the first command, so the change neither pauses it again nor
  // resumes it.
  EXPECT_EQ(run_commands({{'>', 0}, {'I', 7}}),
            (std::vector<std::string>{"sink 2", "source 4 11,-10", "m1 4 11,-10",
                                      "sink 4 11,-10", "sink 1"}));
}

TEST_F(Commands, PurgeClearsFromTheOutputBack) {
  // The clears run against the channel order, from sink to source, and are enclosed by the pause
  // and the resume. The purge must also show exactly once in the output file.
  EXPECT_EQ(run_commands({{'<', 0}}),
            (std::vector<std::string>{"sink 2", "sink 6 1,-1", "m1 6 1,-1", "source 6 1,-1",
                                      "sink 3"}));
  EXPECT_EQ(purges_in_output(), 1);
}

TEST_F(Commands, BackSpellingAndSynchro) {
  struct Case {
    int c;
    std::vector<std::string> seen;
  };
  // 'K' and '@' give the same sequence as a speed change without its parameter interrupts. The
  // character 31 sends a lone code 0 with no pause around it, and 'z' interrupts no task.
  const Case cases[] = {
      {'K', {"sink 2", "sink 1", "sink 3"}},
      {'@', {"sink 2", "sink 1", "sink 3"}},
      {31, {"sink 0"}},
      {'z', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    probe::reset();
    EXPECT_EQ(run_commands({{c.c, 0}}), c.seen);
  }
}

TEST_F(Commands, TracedRunEndsAsUsual) {
  // Every trace of the kernel and the master on: the run still ends by the escape.
  std::deque<std::pair<int, int32_t>> commands = {{'w', 90}, {'<', 0}, {'>', 0}, {'?', 0},
                                                 {'K', 0}, {'|', 0}, {'z', 0}, {31, 0}};
  // This calls run directly because it needs the trace options and a null output, which
  // run_commands does not offer.
  script = commands;
  syc_client.pop_command = pop;
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n",
                {"/f", "7", "/g", "4", "/w"}),
            0);
  const std::string text = errors();
  for (const char* piece : {"Mast>Syc", "Syc>Mast", "CMD\tabsspeed\n", "CMD\tpurge\n", "Rpmrk",
                            "kernel     \tversion 1.1\t28/11/94\n", "m1     \tversion 1.0\tfirst probe\n",
                            "DIVI32 terminated.\n"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST_F(Commands, UnknownAndIgnoredCharactersDispatchNothing) {
  // The message quotes the unknown character as its raw byte, hence the \x01 in the searched text.
  EXPECT_EQ(run_commands({{1, 0}, {'*', 0}, {'M', 0}, {'!', 0}}), std::vector<std::string>{});
  EXPECT_NE(errors().find("Sycmaster: caractere de commande inconnu \x01"), std::string::npos);
}

TEST_F(Commands, EscapeEndsTheRun) {
  EXPECT_EQ(run_commands({}), std::vector<std::string>{});
  EXPECT_NE(errors().find("DIVI32 terminated.\n"), std::string::npos);
}

TEST_F(Commands, WhilePausedTheLoopWaitsOncePerTick) {
  std::deque<std::pair<int, int32_t>> commands = {{'>', 0}};
  // Each {0, 0} entry is a poll that finds nothing, so the kernel has no work and has to wait.
  for (int i = 0; i < 20; ++i) commands.push_back({0, 0});
  run_commands(commands);
  // Every turn of the loop without work waited; no wait outlasts a tick and
  // no tick passed without its poll.
  ASSERT_FALSE(waits.empty());
  for (int ms : waits) {
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 201);
  }
  // The 22 polls are the pause, the twenty empty entries and the closing escape.
  EXPECT_GE(polls, 22);
  EXPECT_LE(int(waits.size()), polls);
  // At most two polls may pass without a wait. A loop that kept spinning while paused would show
  // far more polls than waits.
  EXPECT_GE(int(waits.size()), polls - 2);
}

TEST_F(Kernel, EndOfInputEndsTheRun) {
  testsup::write_file(path("in.txt"), "SYC_SIL 120\nSYC_SIL 7\n");
  // No command ring is set here, so no escape can end the run; it has to end by itself when the
  // input file is used up, and SYC_FIN must reach the output.
  EXPECT_EQ(run("IN\nmdl source\ni/o plain\nSYN\nmdl m1\nOUT\nmdl sink\ni/o plain\n",
                {"/i", path("in.txt"), "/o", path("out.txt")}),
            0);
  std::string out = testsup::read_file(path("out.txt"));
  EXPECT_NE(out.find("SYC_SIL"), std::string::npos) << out;
  EXPECT_NE(out.find("SYC_FIN"), std::string::npos) << out;
  EXPECT_NE(errors().find("DIVI32 terminated.\n"), std::string::npos);
}

TEST_F(Kernel, ItemsPutAtOpenReachTheOutput) {
  // Items put while tasks are still opening must be kept until the rest of the channel is ready to
  // take them.
  probe::log.put_at_open = 1;
  testsup::write_file(path("in.txt"), "SYC_SIL 7\n");
  EXPECT_EQ(run("IN\nmdl source\ni/o plain\nSYN\nmdl m1\nOUT\nmdl sink\ni/o plain\n",
                {"/i", path("in.txt"), "/o", path("out.txt")}),
            0);
  const std::string out = testsup::read_file(path("out.txt"));
  // Only the 7 ms silence stands in the input file; the others come from what the probe tasks put
  // at open.
  for (const char* sil : {"1 ms", "101 ms", "201 ms", "7 ms"}) EXPECT_NE(out.find(sil), std::string::npos) << sil << out;
}

TEST_F(Kernel, PeriodicSetRunsOncePerTick) {
  for (int i = 0; i < 20; ++i) script.push_back({0, 0});
  syc_client.pop_command = pop;
  // The 100 after IN sets the period of the input set, and the limit on a single wait falls with
  // it, from 201 in the pause test to 101 here.
  EXPECT_EQ(run("IN 100\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n"), 0);
  // The runs are held to the number of polls from both sides: a source run on every turn of the
  // loop would exceed the upper bound, and a starved one would miss the lower.
  EXPECT_GE(probe::log.source_runs, polls - 2);
  EXPECT_LE(probe::log.source_runs, polls + 1);
  for (int ms : waits) EXPECT_LE(ms, 101);
}

TEST_F(Kernel, SideLineFilesAreLeftAlone) {
  syc_client.pop_command = pop;
  testsup::write_file(path("side.txt"), "keep");
  // The side line is given here by name and not by number. The run must not empty or write the
  // file it names.
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n", {"/a", path("side.txt")}), 0);
  EXPECT_EQ(testsup::read_file(path("side.txt")), "keep");
}

TEST_F(Kernel, SideLineDescriptorIsClosedAtTheEnd) {
  syc_client.pop_command = pop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Passing the number hands the write end over to the kernel, which closes it at the end of the
  // run. The test therefore closes only the read end itself.
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n",
                {"/u", std::to_string(fds[1])}),
            0);
  // F_GETFD fails with -1 on a closed descriptor; on an open one it gives the flags, which are 0
  // for a fresh pipe.
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1) << "the given descriptor is closed";
  EXPECT_EQ(fcntl(fds[0], F_GETFD), 0) << "nothing else is";
  close(fds[0]);
  // The standard descriptors are never closed.
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl m1\nOUT\nmdl sink\ni/o null\n", {"/a", "2"}), 0);
  EXPECT_NE(fcntl(2, F_GETFD), -1);
}

// Of two tasks holding the synchro role, the later in channel order gets
// the pause.
TEST_F(Kernel, SynchroGoesToTheLaterOfTwoHolders) {
  script = {{'>', 0}};
  syc_client.pop_command = pop;
  EXPECT_EQ(run("IN\nmdl source\ni/o null\nSYN\nmdl sink\nOUT\nmdl sink\ni/o null\n"), 0);
  std::vector<std::pair<int, int>> paused;
  // Both holders are called "sink", so the task name could not tell them apart; set and index do.
  // Comparing the whole list also proves that there was only one pause.
  for (const probe::Intr& i : probe::log.intrs)
    if (i.code == SYC_INT_PAUSE) paused.push_back({i.set, i.index});
  EXPECT_EQ(paused, (std::vector<std::pair<int, int>>{{SYC_SET_OUT, 0}}));
}
}  // namespace
