// divi32 as users run it: a pass-through channel from a plain file to an
// item file, the same through a generated and loaded static data base; the
// failures a new user meets, the usage text and the UTF-8 warning.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include "kernel/channel_file.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "base_damage.h"
#include "test_support.h"

namespace {
// Runs the probe build with dir as its working folder, so a test can name files bare in args and
// read them back from dir. The result is compared with the exit status the program should give.
// The Divi32User tests further down run DIVI32 instead, not this probe.
int divi32(const std::string& dir, const std::string& args) { return testsup::run_in(dir, DIVI32_PROBE, args); }

// Gives each test its own folder: gtest builds a new fixture object per test, so temp_dir() runs
// again and nothing an earlier test wrote is there. SetUp then copies the three description files
// and the input text into it.
struct Divi32 : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "in.txt"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("kernel/data/divi32/") + name)));
  }
  // Reads a result back from the test's folder. Use it after the run that writes the file, because
  // it keeps no copy from one call to the next.
  std::string file(const char* name) { return testsup::read_file(dir + "/" + name); }
};

TEST_F(Divi32, PassThroughRunWritesTheItemFile) {
  // Neither /i nor /o is given, so out.syc is not named on the command line. The ASSERT ends the
  // test here if the run fails, since the files read below would then mean nothing.
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e err.txt"), 0);
  // Compares the whole output, byte for byte, with a stored result. A change in the item file
  // format therefore needs a new fixture as well.
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
  std::string err = file("err.txt");
  // These three texts follow the run from module initialisation through execution to its normal
  // end. The err text is added to each failure so that the log shows how far the run got.
  EXPECT_NE(err.find("MODULES INITIALISATION"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 : EXECUTION\n"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 terminated.\n"), std::string::npos) << err;
}

TEST_F(Divi32, GeneratedBaseGivesTheSameOutput) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e gen.txt /s base.dat"), 0);
  EXPECT_FALSE(file("base.dat").empty());
  // access() gives 0 when the file exists, so a non-zero result means out.syc is absent. This also
  // proves that the out.syc compared below comes from the loading run and is not left over from
  // the generating one.
  EXPECT_NE(access((dir + "/out.syc").c_str(), F_OK), 0) << "a generating run writes no output";
  // The second run gets none of /r, /v and /c: what it knows of resources, voices and channel has
  // to come out of base.dat. The same output as in the direct run shows that saving and loading
  // lost nothing that matters to it.
  ASSERT_EQ(divi32(dir, "/d base.dat /e load.txt"), 0) << file("load.txt");
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
}

TEST_F(Divi32, LoadingRefusesChannelAndVoiceFiles) {
  // No /s run came first, so base.dat does not exist in this folder. The expected message is about
  // the options, which means the clash must be reported even when the base could not be opened.
  EXPECT_EQ(divi32(dir, "/d base.dat /v voix.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("-p, -v or -c process options are uncompatible with -d\n"),
            std::string::npos);
}
// A saved base opened for changes by record: the descriptor of a data file in
// the initialisation segment, and the records it points to.
struct Base {
  // The whole file as read from disk. The edits overwrite bytes in place and never change the
  // length, so positions stored in the base stay right.
  std::string bytes;
  // Copies the four bytes out because at need not be aligned for a direct read. The value is taken
  // in the machine's own byte order, and at + 4 must not pass the end of bytes, as nothing checks
  // it.
  uint32_t u32(size_t at) const {
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  // File position of the descriptor of the file whose path ends with name.
  size_t descriptor(const std::string& name) const {
    // The word at byte 12 gives the file position of the segment. Links inside the segment count
    // from its start, so seg has to be added before they can index bytes.
    const size_t seg = u32(12);
    // Walks a linked list: the segment's first word leads to the first descriptor, each next leads
    // to the following one, and 0 ends it.
    for (uint32_t at = u32(seg); at != 0;) {
      SycStad d;
      memcpy(&d, bytes.data() + seg + at, sizeof d);
      const std::string path = d.path;
      // Matches the end of the path, so a folder in front of the name does no harm. The size test
      // must come first: with a path shorter than name the unsigned subtraction would wrap round
      // to a huge start position.
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
        return seg + at;
      at = static_cast<uint32_t>(d.next);
    }
    // 0 can stand for not found because a real result is seg plus a non-zero offset. Callers have
    // to test for it before they edit.
    return 0;
  }
  // Changes the record of type T that the named file's descriptor points to.
  template <class T>
  void edit(const std::string& name, const std::function<void(T&)>& change) {
    // Goes through the descriptor to the record: d.data counts from the segment start, so the
    // record lies at u32(12) + d.data. It is copied out, changed and copied back, which needs a T
    // that may be copied as raw bytes. The name must exist, since a descriptor position of 0 would
    // make the file's first bytes pass for a descriptor.
    SycStad d;
    memcpy(&d, bytes.data() + descriptor(name), sizeof d);
    T record;
    const size_t at = u32(12) + d.data;
    memcpy(&record, bytes.data() + at, sizeof record);
    change(record);
    memcpy(bytes.data() + at, &record, sizeof record);
  }
  // Changes the descriptor itself and not the record behind it. The two boundary cases use it to
  // shift d.data, which leaves the record's bytes alone and moves only where the loader looks for
  // them.
  void edit_descriptor(const std::string& name, const std::function<void(SycStad&)>& change) {
    SycStad d;
    const size_t at = descriptor(name);
    memcpy(&d, bytes.data() + at, sizeof d);
    change(d);
    memcpy(bytes.data() + at, &d, sizeof d);
  }
};

// Bases damaged in one field each: each is refused with the level-5 message
// naming the fault, or the run ends because no task can run; never a hang
// (the time-out) nor a run.
TEST_F(Divi32, DamagedBasesAreRefusedAndTheRunEnds) {
  // One good base is made here and kept in memory. Each case below starts from a fresh copy of it,
  // so the faults do not add up.
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e gen.txt /s base.dat"), 0);
  const std::string saved = file("base.dat");
  using Change = std::function<void(Base&)>;
  // This helper and the next wrap a change to one record into a change to a whole Base, so that
  // the table can hold record edits and descriptor edits in the same column.
  auto channel = [](std::function<void(SycCanaux&)> f) { return Change([f](Base& b) { b.edit<SycCanaux>("canaux.dsc", f); }); };
  auto voice = [](std::function<void(SycVoice&)> f) { return Change([f](Base& b) { b.edit<SycVoice>("voix.dsc", f); }); };
  // Most rows put one field just outside what is accepted or make two fields disagree: a task
  // count of 33 or -1, an energy of 101, a line moved by 1. A new check in the loader should get a
  // row here with its exact message.
  const struct {
    const char* what;
    Change change;
    // Searched for as a part of err.txt. Whether it contains the word "refused" also decides if
    // the output file is checked below.
    const char* message;
  } cases[] = {
      {"no SYN nor OUT task", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].count = c.set[SYC_SET_OUT].count = 0; }),
       "no task can run in this channel\n"},
      {"an IN task never run", channel([](SycCanaux& c) { c.set[SYC_SET_IN].modules[0] = c.set[SYC_SET_SYN].modules[0]; }),
       "no task can run in this channel\n"},
      {"SYN schedule", channel([](SycCanaux& c) { c.schedule[SYC_SET_SYN] = -65281; }), "refused: incorrect set schedule\n"},
      {"period", channel([](SycCanaux& c) { c.schedule[SYC_SET_IN] = 20; }), "refused: incorrect set schedule\n"},
      {"task count", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].count = 33; }), "refused: incorrect task count\n"},
      {"negative count", channel([](SycCanaux& c) { c.set[SYC_SET_OUT].count = -1; }), "refused: incorrect task count\n"},
      {"module row", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].modules[0] = 400; }), "refused: incorrect task module\n"},
      {"unused module", channel([](SycCanaux& c) { c.module_used[c.set[SYC_SET_SYN].modules[0]] = 0; }),
       "refused: incorrect task module\n"},
      {"channels", channel([](SycCanaux& c) { c.channels[SYC_SET_OUT] = 2; }), "refused: incorrect channel count\n"},
      {"method", channel([](SycCanaux& c) { c.set[SYC_SET_IN].method = 7; }), "refused: incorrect line method\n"},
      {"line", channel([](SycCanaux& c) { c.set[SYC_SET_OUT].line = 0x7ffffff0; }), "refused: incorrect external line\n"},
      {"line boundary", channel([](SycCanaux& c) { c.set[SYC_SET_IN].line += 1; }), "refused: incorrect external line\n"},
      {"SYN line", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].line = c.set[SYC_SET_IN].line; }),
       "refused: incorrect external line\n"},
      {"parameters", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].params = -8; }), "refused: incorrect task parameters\n"},
      {"set voice flag", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].voice_flags[3] = 4; }),
       "refused: incorrect set voice flag\n"},
      {"module voice flag", channel([](SycCanaux& c) { c.module_flags[0][0] = -1; }), "refused: incorrect module voice flag\n"},
      {"set definition", channel([](SycCanaux& c) { c.set_defined[SYC_SET_IN] = 9; }), "refused: incorrect set definition\n"},
      {"voice name", voice([](SycVoice& v) { v.name += 2; }), "refused: voice name outside its segment\n"},
      {"language", voice([](SycVoice& v) { v.language = 77; }), "refused: unknown voice language\n"},
      {"code page", voice([](SycVoice& v) { v.codepage = 5; }), "refused: unknown voice code page\n"},
      {"sex", voice([](SycVoice& v) { v.sex = 2; }), "refused: incorrect voice sex\n"},
      {"pitch", voice([](SycVoice& v) { v.pitch[1] = -1; }), "refused: incorrect voice pitch or speed\n"},
      {"energy", voice([](SycVoice& v) { v.energy = 101; }), "refused: incorrect voice energy\n"},
      {"prosody", voice([](SycVoice& v) { v.prosody = 9; }), "refused: unknown voice prosody\n"},
      {"coding", voice([](SycVoice& v) { v.coding = 55; }), "refused: unknown voice coding\n"},
      {"descriptor text", voice([](SycVoice& v) { memset(v.descriptor, 'x', sizeof v.descriptor); }),
       "refused: voice file name not terminated\n"},
      {"channel record boundary", Change([](Base& b) { b.edit_descriptor("canaux.dsc", [](SycStad& d) { d.data += 2; }); }),
       "refused: descriptor data not on a 4-byte boundary\n"},
      {"voice records boundary", Change([](Base& b) { b.edit_descriptor("voix.dsc", [](SycStad& d) { d.data += 1; }); }),
       "refused: descriptor data not on a 4-byte boundary\n"},
  };
  for (const auto& c : cases) {
    Base base{saved};
    // These asserts guard the edits: with a missing descriptor the change would be written over
    // the start of the file, and the case would then fail for the wrong reason.
    ASSERT_NE(base.descriptor("canaux.dsc"), 0u);
    ASSERT_NE(base.descriptor("voix.dsc"), 0u);
    c.change(base);
    testsup::write_file(dir + "/bad.dat", testsup::base_without_checks(base.bytes));
    // Clears an out.syc from an earlier case. The first two cases are not required to leave none,
    // so without this a leftover could be blamed on a later, correctly refused base.
    unlink((dir + "/out.syc").c_str());
    // timeout ends a run that lasts 20 seconds and then returns 124, so a hang fails the
    // comparison with 1 and does not block the suite. DIVI32_PROBE is joined to the text around it
    // and must therefore be a string literal; the single quotes keep a path with blanks in one
    // piece.
    EXPECT_EQ(testsup::run_in(dir, "timeout", "20 '" DIVI32_PROBE "' /d bad.dat /e err.txt"), 1) << c.what;
    const std::string err = file("err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
    // A refusal has to come before the output is opened. The cases that end with "no task can run"
    // promise only the status and the message, so they are left out.
    if (std::string(c.message).find("refused") != std::string::npos) {
      EXPECT_NE(access((dir + "/out.syc").c_str(), F_OK), 0) << c.what << ": a refused base opens no output";
    }
  }
  // The base as saved still runs.
  EXPECT_EQ(divi32(dir, "/d base.dat /e load.txt"), 0) << file("load.txt");
}

// A channel lost during the run (a damaged binary input) fails the program.
TEST_F(Divi32, ALostChannelExitsNonZero) {
  // A channel of its own that reads its input as items from bad.syc. It names both files, so the
  // command line needs no /i or /o.
  testsup::write_file(dir + "/lose.dsc", "IN\ni/o syc bad.syc\nSYN\nmdl m1\nOUT\ni/o syc out.syc\n");
  // The file exists and can be opened, so the failure has to come from its content and not from a
  // missing input.
  testsup::write_file(dir + "/bad.syc", "no item file");
  EXPECT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c lose.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("PERTE DE CANAL \tPerte de flux sur erreur"), std::string::npos) << file("err.txt");
}

// A text with words whose run writes the signal format but only silence
// failed, though no task said so; silence for a text without words, and any
// sound, do not fail.
TEST_F(Divi32, ATextWithWordsThatMadeNoAudioExitsNonZero) {
  // The IN and OUT lines name no file; /i and /o supply the names for each case.
  testsup::write_file(dir + "/speak.dsc", "IN\ni/o plain\nSYN\nmdl speaker\nOUT\ni/o syc\n");
  // The first two rows hold only letters, once in ASCII and once in CP1251, and must fail. Adding
  // the digit 7 to the same word makes the run succeed, and so does a line of punctuation alone.
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {"word\n", 1},
      {testsup::to_cp1251("слово\n"), 1},
      {"word 7\n", 0},
      {" . , !\n", 0},
  };
  for (const auto& c : cases) {
    testsup::write_file(dir + "/words.txt", c.text);
    EXPECT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c speak.dsc /i words.txt /o out.syc /e err.txt"), c.status)
        << c.text << file("err.txt");
    // Ties the message to the status in both directions: it must appear when the run fails and
    // must be absent when it succeeds.
    EXPECT_EQ(file("err.txt").find("no audio for a text with words") != std::string::npos, c.status == 1) << c.text;
  }
}

// An output that takes nothing (a full disk) fails the run with the reason,
// whether the items are written as text or binary.
TEST_F(Divi32, AFullOutputExitsNonZero) {
  // Both kinds are tried with the same channel, which differs only in the last word of its OUT
  // line.
  for (const char* kind : {"plain", "syc"}) {
    SCOPED_TRACE(kind);
    testsup::write_file(dir + "/full.dsc", std::string("IN\ni/o plain in.txt\nSYN\nmdl m1\nOUT\ni/o ") + kind + "\n");
    // /dev/full is a Linux device that opens normally and then fails each write with ENOSPC. The
    // error therefore shows up only when data is written or flushed, not when the output is
    // opened.
    EXPECT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c full.dsc /o /dev/full /e err.txt"), 1);
    EXPECT_NE(file("err.txt").find("No space left on device"), std::string::npos) << file("err.txt");
  }
}

// The real program over the predoc channel (a Russian voice reading CP866),
// without "/e": what it says must reach standard error.
struct Divi32User : ::testing::Test {
  std::string dir = testsup::temp_dir();
  // Content of items.txt before a run. A failing run that names this file as its output must leave
  // exactly these bytes, so opening the output too early would show.
  const std::string earlier = "SYC_TXT          {earlier items}\n";
  // Prepares one valid setup and the means to break it: a UTF-8 text beside the CP866 one, a
  // folder without description files, which also serves as an input that is no file, and a channel
  // using waveout.
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("front/data/predoc/") + name)));
    testsup::write_file(dir + "/in.txt", testsup::to_cp866("Привет, мир.\n"));
    testsup::write_file(dir + "/utf8.txt", "Привет, мир. Меня зовут Юрий.\n");
    testsup::write_file(dir + "/items.txt", earlier);
    mkdir((dir + "/elsewhere").c_str(), 0700);
    testsup::write_file(dir + "/elsewhere/in.txt", "text\n");
    testsup::write_file(dir + "/elsewhere/items.txt", earlier);
    testsup::write_file(dir + "/audio.dsc", "IN\ni/o plain\nSYN\nmdl predoc waveout\nOUT\ni/o syc\n");
  }
};

TEST_F(Divi32User, FailuresSayWhyAndKeepTheOutput) {
  // Ends with a blank so that a case can append its own options directly.
  const std::string conf = "/r rsrc.dsc /v voix.dsc /c canaux.dsc ";
  // The folder is appended to dir and becomes the working folder of the run. Each string in said
  // must be found in standard error, in no particular order.
  struct Case {
    const char* what;
    std::string folder, args;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"missing input", "", conf + "/i nothere.txt /o items.txt", 1,
       {"-> impossible d'ouvrir l'entree nothere.txt.\n", "-> nothere.txt: No such file or directory\n",
        "ERREUR FATALE  \tSykOpenIn() de nothere.txt impossible, DIVI32 aborte.\n"}},
      {"input is a folder", "", conf + "/i elsewhere /o items.txt", 1, {"-> elsewhere: Is a directory\n"}},
      {"missing output folder", "", conf + "/i in.txt /o nofolder/items.txt", 1,
       {"-> impossible d'ouvrir la sortie nofolder/items.txt.\n",
        "-> nofolder/items.txt: No such file or directory\n"}},
      {"no voix.dsc", "/elsewhere", "/i in.txt /o items.txt", 1,
       {"impossible to open voice definition file voix.dsc\n", "Incorrect voice description, DIVI32 aborted.\n"}},
      {"unknown option", "", conf + "/x /i in.txt /o items.txt", 1,
       {"Unrecognized process option: \"-x\"\n", "\nusage: divi32 "}},
      {"UTF-8 text", "", conf + "/i utf8.txt /o out.txt", 0,
       {"\tATTENTION      \tPREDOC: text looks like UTF-8; Russian voices read CP1251 or CP866 (convert it with "
        "iconv).\n"}},
      {"audio output without a client window", "", "/r rsrc.dsc /v voix.dsc /c audio.dsc /i in.txt /o audio.syc", 1,
       {"PERTE DE CANAL \tPas de fenetre client : le module waveout ne s'utilise que dans le serveur\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsup::RunResult r = testsup::run_captured(dir + c.folder, DIVI32, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    // Without /e only problems may reach the user; this word would betray progress lines.
    EXPECT_EQ(r.err.find("FONCTION"), std::string::npos) << "progress stays silent without /e:\n" << r.err;
    // Checked after each case, the successful UTF-8 run included. That run writes out.txt, so
    // items.txt must stay untouched there too.
    EXPECT_EQ(testsup::read_file(dir + c.folder + "/items.txt"), earlier);
  }
  // Reads what the UTF-8 case left behind: its warning does not stop the conversion, and out.txt
  // still holds text items.
  EXPECT_NE(testsup::read_file(dir + "/out.txt").find("SYC_TXT"), std::string::npos) << "the UTF-8 text is read";
  // "/e null" silences everything, "/e FILE" takes everything.
  testsup::RunResult r = testsup::run_captured(dir, DIVI32, conf + "/i nothere.txt /o items.txt /e null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // With a file name the messages move out of standard error completely; they are not written to
  // both places.
  r = testsup::run_captured(dir, DIVI32, conf + "/i nothere.txt /o items.txt /e err.txt");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(testsup::read_file(dir + "/err.txt").find("nothere.txt: No such file or directory"), std::string::npos);
  EXPECT_EQ(testsup::read_file(dir + "/items.txt"), earlier);
}

TEST_F(Divi32User, UsageText) {
  // The third form puts another option first, so the request for help has to be recognised behind
  // it as well. Help goes to standard output with status 0, unlike the usage shown after an
  // unknown option, which goes to standard error with status 1.
  for (const char* ask : {"-h", "--help", "/e err.txt --help"}) {
    const testsup::RunResult r = testsup::run_captured(dir, DIVI32, ask);
    EXPECT_EQ(r.status, 0) << ask;
    EXPECT_EQ(r.err, "") << ask;
    // rfind with start position 0 can match only at the very beginning, so this tests that the
    // output starts with the usage line.
    EXPECT_EQ(r.out.rfind("usage: divi32 ", 0), 0u) << r.out;
    // Each option must open its own line after two blanks and be followed by a blank. The search
    // respects case, so /P and /p need separate lines.
    for (const char* word : {"/a", "/c", "/d", "/e", "/f", "/g", "/i", "/m", "/o", "/P", "/p", "/r", "/s", "/u",
                             "/v", "/w"})
      EXPECT_NE(r.out.find(std::string("\n  ") + word + " "), std::string::npos) << "a line for " << word;
    EXPECT_NE(r.out.find("run divi32 in data/conf"), std::string::npos);
    EXPECT_NE(r.out.find("\nExample:\n"), std::string::npos);
  }
  // "-h" as an option's argument is that argument.
  EXPECT_EQ(testsup::run_captured(dir, DIVI32, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /i -h /o out.txt").status, 1);
}
}  // namespace
