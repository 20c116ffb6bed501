// The channel definition file: sets, schedules, task lists, external lines,
// voices, parameters, process sections, the dump and the module table copy.
#include "kernel/channel_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/message.h"
#include "message_capture.h"
#include "test_support.h"

namespace {

using testsup::Cwd;
using testsup::Messages;

// Messages are compared whole, so the tab and the padding blanks around the words are part of what
// a test looks for.
const std::string kFatal = "\tERREUR FATALE  \t";

// A module table of the test's own: every module has init and end entries,
// "tds" has an input reader of its own, the null module the plain entries.
int init_entry(const int32_t*, int, const char* const*) { return 1; }
void term_entry() {}
// Has the same body as plain_open_in on purpose: only the pointer tells whether a module kept its
// own reader or borrowed the one of the null module.
void* own_open_in(SycTask*, const char*) { return nullptr; }
void* plain_open_in(SycTask*, const char*) { return nullptr; }
void plain_close(SycTask*, void*) {}
SycItem plain_get(SycTask*, void*) { return SycItem{}; }
int plain_data(SycTask*, void*, int, void*) { return 0; }
void* plain_open_out(SycTask*, const char*) { return nullptr; }
int plain_put(SycTask*, void*, SycItem) { return 0; }

// Must stay in the order of the enum below. Most are bare names; predoc carries a version after a
// blank, and appr a version and further text after a tab, so that the loader has something to
// split.
const char* const kBanners[] = {
    "wininput", "predoc 2.0", "ini", "abrev", "except", "appr\t1.0.5 26/11/96 (apparieur psolav1)\n",
    "rgl", "tds", "waveout", "kalinor", "rppr", "null"};
// Positions in kBanners and in Table::rows. The loader reports modules by these indexes, so a new
// module needs its banner and its enum entry at the same place, ahead of COUNT.
enum { WININPUT, PREDOC, INI, ABREV, EXCEPT, APPR, RGL, TDS, WAVEOUT, KALINOR, RPPR, NUL, COUNT };

// rows points into the modules array of the same object, so a Table must not be copied or moved:
// the copy would still point into the first one. The fixture holds it as a member and passes rows
// straight to the loader.
struct Table {
  SycModule modules[COUNT] = {};
  SycModule* rows[COUNT];
  Table() {
    for (int m = 0; m < COUNT; ++m) {
      if (m != NUL) modules[m].ModInit = init_entry, modules[m].ModTerm = term_entry;
      modules[m].Name = kBanners[m];
      rows[m] = &modules[m];
    }
    // Only OpenIn is set here, with no CloseIn beside it, so the loaded table must mix the two
    // sources: the module's own open and the null module's close.
    modules[TDS].OpenIn = own_open_in;
    SycModule& n = modules[NUL];
    n.OpenIn = plain_open_in, n.CloseIn = plain_close, n.GetItem = plain_get;
    n.GetData = plain_data, n.OpenOut = plain_open_out, n.CloseOut = plain_close;
    n.PutItem = plain_put;
  }
};

struct Channels : ::testing::Test {
  std::string dir = testsup::temp_dir();
  Table table;
  void SetUp() override { open(); }
  void TearDown() override { close(); }
  // The order counts: the static data holds what the loaders store, and the voices must be known
  // before a channel file is read, because its vox lines are matched against their names.
  void open() {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(vox_load(testsup::fixture("kernel/data/channels/voix.dsc").c_str()), 1);
  }
  // Takes down in the reverse order of open(): the channels, then the voices, then the static data
  // below both.
  void close() {
    canaux_reset();
    vox_reset();
    SycStaticDataFreeExec();
  }
  // Writes over the same file each time, so the expected messages can be built from dir and the
  // fixed name canaux.dsc.
  std::string put(const std::string& text) {
    std::string path = dir + "/canaux.dsc";
    testsup::write_file(path, text);
    return path;
  }
  // Loads a file of the given text in a fresh run.
  const SycCanaux* load(const std::string& text, const char* process = nullptr) {
    // SetUp has already opened a run, so it is ended first. Without this, sets defined by one case
    // of a table could show through in the next.
    close();
    open();
    return canaux_load_with(table.rows, COUNT, process, put(text).c_str());
  }
  static std::string line(const SycChannel& ch) {
    return ch.line ? SycStaticDataText(SYC_DATA_EXEC, ch.line) : "<none>";
  }
};

TEST_F(Channels, ValuesBeforeAnyLine) {
  const SycCanaux* c = load("// nothing\n");
  ASSERT_NE(c, nullptr);
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    EXPECT_EQ(c->channels[s], 1);
    EXPECT_EQ(c->set[s].count, 1);
    // A set without a mdl line is not empty: it holds one task, the null module. Compare the bare
    // mdl line in TaskLists, which gives a count of 0.
    EXPECT_EQ(c->set[s].modules[0], NUL);
    EXPECT_EQ(c->set[s].params, 0);
    EXPECT_EQ(c->set_defined[s], 0);
    EXPECT_EQ(c->set[s].voice_flags[0], 1);
    EXPECT_EQ(c->set[s].voice_flags[3], 3);
  }
  // IN without tasks is not scheduled, so SYN is scheduled itself.
  EXPECT_EQ(c->schedule[SYC_SET_IN], 0);
  EXPECT_EQ(c->schedule[SYC_SET_SYN], -1);
  EXPECT_EQ(c->schedule[SYC_SET_OUT], -2);
  EXPECT_EQ(c->set[SYC_SET_IN].method, SYC_ITF_SYC);
  EXPECT_EQ(c->set[SYC_SET_SYN].method, SYC_ITF_BUFT);
  EXPECT_EQ(line(c->set[SYC_SET_IN]), "");     // the standard input
  EXPECT_EQ(line(c->set[SYC_SET_SYN]), "<none>");
  EXPECT_EQ(line(c->set[SYC_SET_OUT]), "");
}

TEST_F(Channels, Schedules) {
  // A positive value is the period in milliseconds, kept as written. IN standard gives -1 and puts
  // SYN at -2, while IN 50 gives 50 and leaves SYN at -1. The words null, no and externe give IN
  // 0, yet SYN is still -2 because IN has a task. A word that is not known is read as the number
  // 0, so SYN abc fails the range of 50 to 1000.
  struct Case {
    const char* text;
    int in, syn;
    const char* message;  // null when accepted
  } cases[] = {
      {"IN\nmdl wininput\n", -1, -2, nullptr},
      {"IN standard\nmdl wininput\n", -1, -2, nullptr},
      {"IN polled\nmdl wininput\n", -1, -2, nullptr},
      {"IN passing\nmdl wininput\n", -2, -2, nullptr},
      {"IN null\nmdl wininput\n", 0, -2, nullptr},
      {"IN no\nmdl wininput\n", 0, -2, nullptr},
      {"IN externe\nmdl wininput\n", 0, -2, nullptr},
      {"IN 50\nmdl wininput\n", 50, -1, nullptr},
      {"IN 1000\nmdl wininput\n", 1000, -1, nullptr},
      {"INPUT 200\nmdl wininput\n", 200, -1, nullptr},
      {"IN 300\nmdl wininput\nSYN standard\n", 300, -1, nullptr},
      {"IN 49\n", 0, 0, "Periodicite d'appel ( 49) incorrecte dans %s, ensemble IN. ( entre 50 et 1000 ms.)\n"},
      {"OUT 1001\n", 0, 0, "Periodicite d'appel ( 1001) incorrecte dans %s, ensemble OUT. ( entre 50 et 1000 ms.)\n"},
      {"SYN abc\n", 0, 0, "Periodicite d'appel ( 0) incorrecte dans %s, ensemble SYN. ( entre 50 et 1000 ms.)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each case and before the load, so a message of an earlier case cannot satisfy
    // the checks of this one.
    Messages log;
    const SycCanaux* r = load(c.text);
    if (c.message) {
      EXPECT_EQ(r, nullptr);
      // The path depends on the temporary folder, so the case table holds %s and the real path is
      // put in here. A refused file logs two messages: the precise cause, then the general one
      // that names the file.
      std::string m = c.message;
      m.replace(m.find("%s"), 2, dir + "/canaux.dsc");
      EXPECT_TRUE(log.has(kFatal + m)) << log.text();
      EXPECT_TRUE(log.has(kFatal + "impossible to read channel definition file " + dir + "/canaux.dsc\n"));
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->schedule[SYC_SET_IN], c.in);
    EXPECT_EQ(r->schedule[SYC_SET_SYN], c.syn);
    EXPECT_EQ(r->set_defined[SYC_SET_SYN], 0);  // a set line defines nothing
  }
}

TEST_F(Channels, TaskLists) {
  // Exactly 32 tasks, the most a set can take. Odd positions are ini, so index 31, the last, must
  // be INI. The refused case further down adds one more name to this same list and reaches 33.
  std::string many;
  for (int i = 0; i < 32; ++i) many += i % 2 ? " ini" : " abrev";
  const SycCanaux* c = load("mdl" + many + "\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->set[SYC_SET_SYN].count, 32);
  EXPECT_EQ(c->set[SYC_SET_SYN].modules[31], INI);

  // Each name is followed by a different separator: colon, comma, dot, star, semicolon, tab. The
  // dot being one of them is also why a version such as 1.0.5 after a name is reported below as
  // the unknown task 1.
  c = load("mdl predoc:ini,abrev.except*rppr;kalinor\tappr\nmdl tds rgl\nOUT\nmdl waveout\n");
  ASSERT_NE(c, nullptr);
  const SycChannel& syn = c->set[SYC_SET_SYN];
  ASSERT_EQ(syn.count, 2);  // the second list replaces the first
  EXPECT_EQ(syn.modules[0], TDS);
  EXPECT_EQ(syn.modules[1], RGL);
  EXPECT_EQ(c->set_defined[SYC_SET_SYN], 1);
  EXPECT_EQ(c->set[SYC_SET_OUT].modules[0], WAVEOUT);
  // In enum order. predoc, ini, abrev, except, appr, kalinor and rppr come from the replaced list,
  // tds and rgl from the second, waveout from OUT. wininput is named nowhere. The null module
  // stays 0 although IN still holds it by default.
  const int used[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};  // the first list stays used
  for (int m = 0; m < COUNT; ++m) EXPECT_EQ(c->module_used[m], used[m]) << kBanners[m];

  c = load("mdl\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->set[SYC_SET_SYN].count, 0);

  // Names are compared with their case, so Waveout is unknown although waveout was accepted just
  // before it. The message quotes the word as it stands in the file.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"mdl" + many + " ini\n", "Trop de taches declarees dans %s, ensemble SYN, canal #1. (max 32)\n"},
      {"OUT\nmdl waveout Waveout\n", "Tache inconnue dans %s, ensemble OUT, canal #1: Waveout\n"},
      {"mdl appr\t1.0.5\n", "Tache inconnue dans %s, ensemble SYN, canal #1: 1\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Messages log;
    EXPECT_EQ(load(k.text), nullptr);
    std::string m = k.message;
    m.replace(m.find("%s"), 2, dir + "/canaux.dsc");
    EXPECT_TRUE(log.has(kFatal + m)) << log.text();
  }
}

TEST_F(Channels, RefusedAndIgnoredLines) {
  // Line keys must match whole and in their case: mdls, canals and Connect are unknown keys,
  // whereas canal, channel and CONNECT are known and refused with their own message. A file starts
  // in the set SYN, so an i/o line before any set line is refused for SYN. GROUPE lines are passed
  // over, and the mdl line after one still loads.
  struct Case {
    const char* text;
    const char* message;  // null: accepted
  } cases[] = {
      {"canal 1\n", "lignes \"canal\" interdites pour SYC_1, dans %s\n"},
      {"channel\n", "lignes \"canal\" interdites pour SYC_1, dans %s\n"},
      {"IN\nCONNECT a b\n", "lignes \"CONNECT\" interdites pour SYC_1, dans %s\n"},
      {"i/o file\n", "Ligne de communication externe dans l'ensemble SYN dans %s, canal #1.)\n"},
      {"OUT\nSYN\ni/o file\n", "Ligne de communication externe dans l'ensemble SYN dans %s, canal #1.)\n"},
      {"mdls ini\n", "Cle de ligne (mdls) inconnue dans %s\n"},
      {"Connect\n", "Cle de ligne (Connect) inconnue dans %s\n"},
      {"GROUPE a b c\nmdl ini\n", nullptr},
      {"canals\n", "Cle de ligne (canals) inconnue dans %s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Messages log;
    const SycCanaux* r = load(c.text);
    if (!c.message) {
      EXPECT_NE(r, nullptr);
      continue;
    }
    EXPECT_EQ(r, nullptr);
    std::string m = c.message;
    m.replace(m.find("%s"), 2, dir + "/canaux.dsc");
    EXPECT_TRUE(log.has(kFatal + m)) << log.text();
  }
}

TEST_F(Channels, ProcessSections) {
  // Covers both spellings of the key, a further word after the name gamma, which is ignored, and a
  // last section without a name, which none of the cases below selects.
  const std::string file =
      "PROCES alpha\nIN\nmdl wininput\n"
      "PROCES beta\nOUT\nmdl waveout\n"
      "PROCESS gamma extra\nmdl rgl\n"
      "PROCES\nmdl tds\n";
  struct Case {
    const char* process;
    int in, syn, out;  // first module of each set
  } cases[] = {
      {nullptr, WININPUT, NUL, NUL},  // the first section that defines a set
      {"", WININPUT, NUL, NUL},
      {"alpha", WININPUT, NUL, NUL},
      {"beta", NUL, NUL, WAVEOUT},
      {"gamma", NUL, RGL, NUL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.process ? c.process : "none");
    const SycCanaux* r = load(file, c.process);
    ASSERT_NE(r, nullptr);
    // Sets outside the chosen section keep the null module. For beta only OUT is filled, so tasks
    // of alpha or gamma leaking in would show here.
    EXPECT_EQ(r->set[SYC_SET_IN].modules[0], c.in);
    EXPECT_EQ(r->set[SYC_SET_SYN].modules[0], c.syn);
    EXPECT_EQ(r->set[SYC_SET_OUT].modules[0], c.out);
  }
  // Without a process, PROCES lines pass while nothing is defined.
  const SycCanaux* r = load("PROCES a\nPROCES b\nmdl ini\nPROCES c\nmdl tds\n");
  ASSERT_NE(r, nullptr);
  // The mdl line under b defines SYN, so the next PROCES line ends the reading and tds is never
  // taken.
  EXPECT_EQ(r->set[SYC_SET_SYN].modules[0], INI);
  // A file without PROCES lines is one section.
  r = load("IN\nmdl wininput\nOUT\nmdl waveout\n");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->set[SYC_SET_OUT].modules[0], WAVEOUT);

  Messages log;
  EXPECT_EQ(load(file, "delta"), nullptr);
  EXPECT_TRUE(log.has(kFatal + " Undeclared process delta in " + dir + "/canaux.dsc.\n"));
  // A file without PROCES lines serves only a load that names no process: asking for alpha fails
  // even though the task list itself is good.
  EXPECT_EQ(load("mdl ini\n", "alpha"), nullptr);
}

TEST_F(Channels, ExternalLines) {
  // 130 characters, past the 128 from which the loader gives its notice. The name must still be
  // kept whole.
  std::string long_name(130, 'n');
  // The first word is a method if it is one, in any case and with or without the syc_ prefix;
  // otherwise it is the name and the method is SYC_ITF_SYC. The names -, stdin and stdout all
  // become the empty name. Words after the name are ignored.
  struct Case {
    std::string text;
    int method;
    std::string name;
  } cases[] = {
      {"IN\ni/o\n", SYC_ITF_SYC, ""},
      {"IN\ni/o null\n", SYC_ITF_NULL, ""},
      {"IN\ni/o in.syc\n", SYC_ITF_SYC, "in.syc"},
      {"IN\ni/o PLAIN in.txt\n", SYC_ITF_PLAIN, "in.txt"},
      {"IN\ni/o Syc_Nblk,pipe\n", SYC_ITF_NBLK, "pipe"},
      {"IN\ni/o syc -\n", SYC_ITF_SYC, ""},
      {"IN\ni/o stdin\n", SYC_ITF_SYC, ""},
      {"IN\ni/o plain\ni/o\n", SYC_ITF_PLAIN, ""},  // no word: the method stays
      {"OUT\ni/o stdout\n", SYC_ITF_SYC, ""},
      {"OUT\ni/o syc out.syc extra\n", SYC_ITF_SYC, "out.syc"},
      {"OUT\ni/o " + long_name + "\n", SYC_ITF_SYC, long_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Messages log;
    const SycCanaux* r = load(c.text);
    ASSERT_NE(r, nullptr);
    int set = c.text[0] == 'I' ? SYC_SET_IN : SYC_SET_OUT;
    EXPECT_EQ(r->set[set].method, c.method);
    EXPECT_EQ(line(r->set[set]), c.name);
    // Even a bare i/o line counts as defining its set, unlike a bare prm line.
    EXPECT_EQ(r->set_defined[set], 1);
    bool long_line = c.name.size() >= 128;
    // Compared with long_line both ways: the notice must appear for the long name and must be
    // absent for every short one. The text can say OUT because the one long case is in that set.
    EXPECT_EQ(log.has("\tINTERVENTION   \tNom de ligne externe tres long dans " + dir +
                      "/canaux.dsc, ensemble OUT, canal #1.):\n\tINTERVENTION   \t\t" + c.name +
                      "\n\tINTERVENTION   \t\tDanger uniquement pour fonction interactive\n"),
              long_line);
  }
}

TEST_F(Channels, VoiceLines) {
  // The flags are 1 for the voice that leads, 2 for the others before the semicolon, 3 for those
  // after it and 0 for a voice left out. Clara,Anna gives Clara 1 and Anna 2. A wildcard fills
  // only voices without a flag: in Boris ; all, Boris keeps 1 and the rest get 3. An unknown
  // leading name gives the lead to voice 0, so Zed Boris yields Anna 1 and Boris 2. A bare vox
  // also falls back to Anna, but a lone semicolon leaves every flag at 0.
  struct Case {
    const char* line;
    int flags[4];  // Anna, Boris, Clara, Dmitri
    bool unknown;
  } cases[] = {
      {"vox Boris", {0, 1, 0, 0}, false},
      {"vox ; Boris", {0, 3, 0, 0}, false},
      {"vox all", {1, 2, 2, 2}, false},
      {"vox toutes", {1, 2, 2, 2}, false},
      {"vox +", {1, 2, 2, 2}, false},
      {"vox Zed", {1, 0, 0, 0}, true},
      {"vox Zed Boris", {1, 2, 0, 0}, true},
      {"vox ; Zed Boris", {0, 3, 0, 0}, true},
      {"vox Boris Clara ; Dmitri", {0, 1, 2, 3}, false},
      {"vox Clara,Anna", {2, 0, 1, 0}, false},
      {"vox Boris +", {2, 1, 2, 2}, false},
      {"vox Boris ; all", {3, 1, 3, 3}, false},
      {"vox ; all", {3, 3, 3, 3}, false},
      {"vox Boris Boris", {0, 1, 0, 0}, false},
      {"vox boris", {1, 0, 0, 0}, true},
      {"vox", {1, 0, 0, 0}, false},
      {"vox ;", {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Messages log;
    const SycCanaux* r = load(std::string(c.line) + "\n");
    // An unknown voice only brings a warning: the file must still load.
    ASSERT_NE(r, nullptr);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(r->set[SYC_SET_SYN].voice_flags[v], c.flags[v]) << v;
    EXPECT_EQ(r->set_defined[SYC_SET_SYN], 1);
    EXPECT_EQ(log.has("\tATTENTION      \tUnknown voice in " + dir + "/canaux.dsc : "), c.unknown);
  }
}

TEST_F(Channels, ParameterStrings) {
  // The text after the key is kept as written, inner double blanks included. A second prm line
  // replaces the first instead of being added to it.
  struct Case {
    const char* text;
    const char* params;  // null: none
  } cases[] = {
      {"prm /a /b  c\n", "/a /b  c"},
      {"prm\t-x\n", "-x"},
      {"prm\n", nullptr},
      {"prm first\nprm second\n", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SycCanaux* r = load(c.text);
    ASSERT_NE(r, nullptr);
    const SycChannel& syn = r->set[SYC_SET_SYN];
    if (!c.params) {
      EXPECT_EQ(syn.params, 0);
      // A prm line without text is as good as absent: no string is stored and the set does not
      // become defined.
      EXPECT_EQ(r->set_defined[SYC_SET_SYN], 0);
    } else {
      EXPECT_STREQ(SycStaticDataText(SYC_DATA_INIT, syn.params), c.params);
    }
  }
}

TEST_F(Channels, ModulesKeepTheSmallestFlag) {
  // predoc runs in IN with Boris 1, Anna 2, and in SYN with Anna 1, Boris 2;
  // except runs in IN (Dmitri 3) and SYN (Dmitri 2); ini only in SYN.
  const SycCanaux* c = load(
      "IN\nmdl predoc except\nvox Boris Anna ; Dmitri\n"
      "SYN\nmdl predoc ini except\nvox Anna Boris Dmitri\n"
      "OUT\nmdl waveout\nvox ; Clara\n");
  ASSERT_NE(c, nullptr);
  // For predoc, Anna has 2 in IN and 1 in SYN, which leaves 1; Dmitri has 3 and 2, which leaves 2.
  // Clara is in neither list and stays 0. tds belongs to no set, so its whole row is 0.
  struct Case {
    int module;
    int flags[4];
  } cases[] = {
      {PREDOC, {1, 1, 0, 2}},
      {EXCEPT, {1, 1, 0, 2}},
      {INI, {1, 2, 0, 2}},
      {WAVEOUT, {0, 0, 3, 0}},
      {TDS, {0, 0, 0, 0}},
  };
  for (const Case& k : cases)
    for (int v = 0; v < 4; ++v) EXPECT_EQ(c->module_flags[k.module][v], k.flags[v]) << kBanners[k.module] << v;
  // The same sets in the other order give the same flags.
  c = load(
      "OUT\nmdl waveout\nvox ; Clara\n"
      "SYN\nmdl predoc ini except\nvox Anna Boris Dmitri\n"
      "IN\nmdl predoc except\nvox Boris Anna ; Dmitri\n");
  ASSERT_NE(c, nullptr);
  for (const Case& k : cases)
    for (int v = 0; v < 4; ++v) EXPECT_EQ(c->module_flags[k.module][v], k.flags[v]) << kBanners[k.module] << v;
}

TEST_F(Channels, ModuleTableCopy) {
  // The second pass loads again from the same table. It can find the versions and the missing
  // entries again only if the first pass edited its copy and not the rows given to it.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const SycCanaux* c = load("IN\nmdl wininput\nSYN\nmdl appr tds\nOUT\nmdl waveout\n");
    ASSERT_NE(c, nullptr);
    int count = 0;
    SycModule* m = canaux_modules(&count);
    ASSERT_EQ(count, COUNT);
    EXPECT_STREQ(m[APPR].Name, "appr");
    EXPECT_STREQ(m[PREDOC].Name, "predoc");
    // The banner is cut at its blanks: the name ends at the tab, the version is the next word, and
    // the rest keeps its inner blanks but loses the final newline.
    EXPECT_STREQ(syc_canaux.versions[APPR].version, "1.0.5");
    EXPECT_STREQ(syc_canaux.versions[APPR].rest, "26/11/96 (apparieur psolav1)");
    EXPECT_STREQ(syc_canaux.versions[PREDOC].version, "2.0");
    EXPECT_STREQ(syc_canaux.versions[PREDOC].rest, "");
    // A banner that is only a name needs no cutting, hence no copy. Its version is then an empty
    // string, not a null pointer, so it can be printed as it is.
    EXPECT_EQ(syc_canaux.versions[INI].copy, nullptr);
    EXPECT_STREQ(syc_canaux.versions[INI].version, "");
    // Used modules keep their entries and borrow the plain I/O they lack.
    EXPECT_EQ(m[APPR].ModInit, init_entry);
    EXPECT_EQ(m[APPR].OpenIn, plain_open_in);
    EXPECT_EQ(m[APPR].PutItem, plain_put);
    EXPECT_EQ(m[TDS].OpenIn, own_open_in);
    EXPECT_EQ(m[TDS].CloseIn, plain_close);
    // Unused modules are neither initialised nor ended.
    EXPECT_EQ(m[RGL].ModInit, nullptr);
    EXPECT_EQ(m[RGL].ModTerm, nullptr);
    EXPECT_EQ(m[RGL].OpenIn, nullptr);
    // The program's own table is left as it was.
    EXPECT_STREQ(table.modules[APPR].Name, kBanners[APPR]);
    EXPECT_EQ(table.modules[RGL].ModInit, init_entry);
    EXPECT_EQ(table.modules[APPR].OpenIn, nullptr);
  }
  canaux_reset();
  // After a reset there is no table to hand out. The count pointer may be null.
  EXPECT_EQ(canaux_modules(nullptr), nullptr);
}

TEST_F(Channels, GoldenDump) {
  std::string path = testsup::fixture("kernel/data/channels/canaux.dsc");
  // The dump is written during the load, so the capture has to start before it.
  Messages log;
  ASSERT_NE(canaux_load_with(table.rows, COUNT, "DIVI32", path.c_str()), nullptr);
  std::string text = log.text();
  // The expected dump must not depend on where the sources lie. The loop ends because the
  // replacement does not contain the path.
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "<path>");
  EXPECT_EQ(text, testsup::read_file(testsup::fixture("kernel/data/channels/dump.txt")));
  // Reads the record again through its handle instead of the pointer just returned, the way it is
  // reached once the load is over.
  const SycCanaux* c = SycStaticDataRef<SycCanaux>(SYC_DATA_INIT, syc_canaux.record);
  EXPECT_EQ(line(c->set[SYC_SET_IN]), "text.in");
  EXPECT_EQ(line(c->set[SYC_SET_OUT]), "");
  EXPECT_EQ(c->set[SYC_SET_IN].method, SYC_ITF_PLAIN);
}

TEST_F(Channels, CarriedByAGeneratedBase) {
  // The voices are copied into dir because the test deletes them later and also checks that the
  // voice folder is the one of the base.
  std::string voices = dir + "/voix.dsc";
  testsup::write_file(voices, testsup::read_file(testsup::fixture("kernel/data/channels/voix.dsc")));
  std::string channels = put("IN 200\nmdl wininput\ni/o plain text.in\nSYN\nmdl tds\nvox ; Clara\nprm -q\n");
  std::string base = dir + "/base.dat";
  // Ends the run of SetUp, then opens one with the base as second argument, the file to generate.
  // Voices and channels are loaded before the save, so that the base holds both.
  close();
  ASSERT_EQ(SycStaticDataOpen(nullptr, base.c_str(), 0, 0), 1);
  ASSERT_EQ(vox_load(voices.c_str()), 1);
  ASSERT_NE(canaux_load_with(table.rows, COUNT, nullptr, channels.c_str()), nullptr);
  ASSERT_EQ(SycStaticDataSave(base.c_str()), 1);
  close();
  // The files are gone: everything comes from the base.
  std::remove(voices.c_str());
  std::remove(channels.c_str());
  // Now the base is the first argument, the one to read from. The loads keep the old paths, and
  // they can succeed only if they take their data from the base and do not look for the files.
  ASSERT_EQ(SycStaticDataOpen(base.c_str(), nullptr, 0, 0), 1);
  ASSERT_EQ(vox_load(voices.c_str()), 1);
  EXPECT_EQ(syc_vox.count, 4);
  EXPECT_STREQ(vox_get(2), "Clara");
  ASSERT_NE(vox_voice(2), nullptr);
  EXPECT_EQ(vox_voice(2)->country, 250);
  EXPECT_EQ(vox_folder(), dir);  // the folder of the base file
  const SycCanaux* c = canaux_load_with(table.rows, COUNT, nullptr, channels.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->schedule[SYC_SET_IN], 200);
  // The name of an external line is looked up in SYC_DATA_EXEC, the parameters in SYC_DATA_INIT;
  // both must be available again after the base is reopened.
  EXPECT_EQ(line(c->set[SYC_SET_IN]), "text.in");
  EXPECT_EQ(c->set[SYC_SET_SYN].modules[0], TDS);
  EXPECT_EQ(c->set[SYC_SET_SYN].voice_flags[2], 3);
  EXPECT_STREQ(SycStaticDataText(SYC_DATA_INIT, c->set[SYC_SET_SYN].params), "-q");
  int count = 0;
  SycModule* m = canaux_modules(&count);
  EXPECT_EQ(m[RGL].ModInit, nullptr);  // the table is edited from the base's record too
  EXPECT_EQ(m[TDS].CloseIn, plain_close);
}

TEST_F(Channels, MissingFile) {
  Messages log;
  // A file that is not there gives the message with find, whereas a file that was opened but
  // refused gives the one with read, as in Schedules.
  EXPECT_EQ(canaux_load_with(table.rows, COUNT, nullptr, (dir + "/none.dsc").c_str()), nullptr);
  EXPECT_TRUE(log.has(kFatal + "impossible to find channel definition file " + dir + "/none.dsc\n"));
}

}  // namespace
