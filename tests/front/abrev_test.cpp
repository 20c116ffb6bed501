// abrev: abbreviation files, their table, the lookup and the held-word machine.
#include "front/abrev.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "go_script.h"
#include "item_files.h"
#include "kernel/item_stream.h"
#include "task_chain.h"
#include "test_support.h"
#include "voice_fixture.h"

using Lines = std::vector<std::string>;
using testsup::to_cp1251;

namespace {

// Voices of the fixture: 0 Anna ru, 1 Dana Danish, 2 Ivan ru.
enum { ANNA, DANA, IVAN };

std::string cp(const std::string& utf8) { return to_cp1251(utf8); }

// The abbreviation file of most tests (CP1251).
std::string fixture_file() {
  // Each odd line serves a case below: д. stands twice, ул. has blanks round it and a third
  // column, two expansions end in a plus, one in a full stop, and an entry follows the *** line.
  // The entries before *** number 11, both lines of д. counted.
  return cp("// cp1251\n"
            "км\tкилометров\n"
            "км/ч\tкилометров в час\n"
            "М\tмужской\n"
            "М.\tМихаил\n"
            "т.е.\tто есть\n"
            "д.\tдом\n"
            "д.\tдеревня\n"
            "  ул.   \tулица\tignored\n"
            "плюс\tплюсы+\n"
            "пробел\tплюс +\n"
            "итд.\tи так далее.\n"
            "***\n"
            "после\tне читается\n");
}

// One task with the abrev module between the items a test sends and those it receives. The tables
// are in the global abrev_mod, not in the task, so they outlive a test; load and the module init
// put them into a known state.
struct Abrev : ::testing::Test {
  testsup::VoiceFixture voices{testsup::fixture("front/data/voices/voix.dsc")};
  testsup::TaskChain chain;
  std::string dir = testsup::temp_dir();
  testsup::MessageCapture messages;

  void SetUp() override {
    ASSERT_TRUE(voices.loaded());
    SycStreamReset();
  }
  // Runs after every test, also after one that only loaded a table and never opened the task.
  void TearDown() override { abrev_close(&chain.task); }

  // Loads a file as the Russian table (module init with /h first).
  int files = 0;
  // The init with /h comes first because it leaves the tables empty and reads no built-in file, so
  // the table then holds this file's entries alone. The running number gives each load in a test
  // its own file.
  void load(const std::string& bytes) {
    const char* argv[] = {"abrev", "/h"};
    ASSERT_EQ(abrev_init(nullptr, 2, argv), 1);
    std::string path = dir + "/abb" + std::to_string(++files) + ".txt";
    testsup::write_file(path, bytes);
    ASSERT_EQ(abrev_load(path.c_str(), LANG_RUSSIAN, &abrev_mod.table[LANG_RUSSIAN]), 1);
  }
  // Marks the given voice as the channel's first and the other two as further ones. Tests load the
  // table before this call, as the module init comes before the task's open.
  void open(int channel = ANNA) {
    int32_t flags[MAX_SYC_VOX] = {};
    flags[ANNA] = flags[DANA] = flags[IVAN] = VOX_FLAG_MORE;
    flags[channel] = VOX_FLAG_FIRST;
    ASSERT_EQ(abrev_open(&chain.task, flags, 0, nullptr), 1);
  }
  // Words go in as ini puts them: each followed by a separator.
  Lines run(const std::vector<std::string>& words, bool flush = true) {
    // The two markers become items of their own, the notification with the value 7; any other
    // string is sent as a word, byte for byte, so callers convert it to CP1251 first.
    for (const std::string& w : words) {
      if (w == "NOTIF") chain.send(SYC_NOTIF, 7);
      else if (w == "_") chain.send(SYC_PTM_SEPR, std::string(" "));
      else chain.send(SYC_PTM_WORD, w);
    }
    // The flush makes the module give up a word it still holds, so one case cannot leak into the
    // next. Without it the held word stays for the following run.
    if (flush) chain.send(SYC_FLUSH, 0);
    testsup::go_script({});
    chain.task.go_calls = 0;
    abrev_run(&chain.task);
    Lines out = chain.received();
    // The flush itself comes out last and is taken off, so the expected lists need not name it;
    // one that came out earlier would stay and fail the comparison.
    if (flush && !out.empty() && out.back() == "SYC_FLUSH=0") out.pop_back();
    return out;
  }
  const AbrevTable* table() { return &abrev_mod.table[LANG_RUSSIAN]; }
};

TEST_F(Abrev, TheFileBecomesASortedTableOfItsFirstEntries) {
  load(fixture_file());
  ASSERT_EQ(table()->count, 11);
  // std::string compares bytes as unsigned, so CP1251 letters rank above ASCII in this check.
  // Equal neighbours are allowed because both lines of д. are in the table.
  for (int i = 1; i < table()->count; ++i)
    EXPECT_LE(std::string(abrev_abbreviation(table(), i - 1)), abrev_abbreviation(table(), i));
  struct {
    const char* word;
    const char* expansion;  // null: not found
  } cases[] = {
      {"км", "километров"},    {"км/ч", "километров в час"}, {"М.", "Михаил"},
      {"М", "мужской"},        {"д.", "дом"},                 {"ул.", "улица"},
      {"км/", nullptr},        {"к", nullptr},                {"после", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string w = cp(c.word);
    // The search takes a length and matches whole abbreviations only: км/ is the start of км/ч and
    // к the start of км, yet both give -1, as does the empty word.
    int i = abrev_search(w.data(), static_cast<int>(w.size()), table());
    if (c.expansion == nullptr) {
      EXPECT_EQ(i, -1);
    } else {
      ASSERT_GE(i, 0);
      EXPECT_EQ(abrev_expansion(table(), i), cp(c.expansion));
    }
  }
}

TEST_F(Abrev, FileFaultsAreReportedAndTheEntriesKept) {
  // The count tells how much of a faulty file is kept. Without the *** line both entries stay; at
  // кг, which has no expansion, the load stops, so м after it is not read and the count is 1. The
  // message carries the CP1251 bytes of кг as they are.
  struct {
    const char* what;
    std::string bytes;
    int count;
    const char* message;  // part of the messages
  } cases[] = {
      {"no end line", cp("// cp1251\nкм\tкилометров\nкг\tкилограммов\n"), 2, "format invalide ou vide"},
      {"a line without expansion", cp("// cp1251\nкм\tкилометров\nкг\nм\tметров\n***\n"), 1,
       "pas de correspondance pour \xEA\xE3\n dans le fichier "},
      {"empty", "", 0, "vide.\n"},
      {"Russian without a code page line", cp("км\tкилометров\n***\n"), 1, "sans ligne de code de page"},
      {"a line with no line end", cp("// cp1251\nкм к"), 1, "format invalide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    EXPECT_EQ(table()->count, c.count);
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
  }
  const char* argv[] = {"abrev", "/h"};
  abrev_init(nullptr, 2, argv);
  AbrevTable t;
  // A file that cannot be opened gives 0, whereas the faulty files above still give 1 from load.
  EXPECT_EQ(abrev_load((dir + "/none.txt").c_str(), LANG_RUSSIAN, &t), 0);
  EXPECT_NE(messages.text().find("ABREV: Erreur SycGetStad du fichier"), std::string::npos);
}

TEST_F(Abrev, WordsAreExpandedIntoWordItems) {
  load(fixture_file());
  open();
  // A match needs a separator before it: 10-км is split after the hyphen, 10км stays whole. What
  // is left after a match becomes a word with its own separator, so км, ends in two. For a plus,
  // плюсы+ loses its ы and пробел's expansion its blank, both giving плюс+. After a notification a
  // lone full stop is joined to the held word before the lookup: т.е becomes т.е. and comes out as
  // one item, то есть.
  struct {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {"one word", {"км", "_"}, {"километров", "_"}},
      {"several words", {"км/ч", "_"}, {"километров", "_", "в", "_", "час", "_"}},
      {"no separator before it", {"10км", "_"}, {"10км", "_"}},
      {"a prefix", {"10-км", "_"}, {"10-", "_", "километров", "_"}},
      {"a number's ending", {"5-М", "_"}, {"5-М", "_"}},
      {"a suffix", {"км,", "_"}, {"километров", "_", ",", "_", "_"}},
      {"the full stop first", {"М.", "_"}, {"Михаил", "_"}},
      {"without the full stop", {"М", "_"}, {"мужской", "_"}},
      {"a run of parts", {"т.е.", "_"}, {"то", "_", "есть", "_"}},
      {"the file's first duplicate", {"д.", "_"}, {"дом", "_"}},
      {"two in one word", {"км/км", "_"}, {"километров", "_", "/", "_", "километров", "_"}},
      {"unknown", {"слово", "_"}, {"слово", "_"}},
      {"separators only", {"-", "_"}, {"-", "_", "_"}},
      {"a plus drops the character before it", {"плюс", "_"}, {"плюс+", "_"}},
      {"a blank and a plus", {"пробел", "_"}, {"плюс+", "_"}},
      {"the placeholder word", {"bidon", "_"}, {"bidon", "_"}},
      {"a notification after a word", {"км", "NOTIF", "_"}, {"километров", "SYC_NOTIF=7", "_"}},
      {"a full stop after a notification", {"т.е", "NOTIF", "."}, {"то есть", "SYC_NOTIF=7"}},
      {"a full stop kept by the expansion", {"итд", "NOTIF", "."}, {"и так далее", "SYC_NOTIF=7", ".", "_"}},
      {"a full stop after a notification, no match", {"слово", "NOTIF", ".", "_"},
       {"слово.", "SYC_NOTIF=7", "_"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> in, out;
    for (const std::string& s : c.in) in.push_back(s == "NOTIF" || s == "_" ? s : cp(s));
    for (const std::string& s : c.out) out.push_back(s.rfind("SYC_", 0) == 0 || s == "_" ? s : cp(s));
    // The flush at the end of run lets all cases share one open task and one table.
    EXPECT_EQ(run(in), out);
  }
}

// Readings that the words around an abbreviation decide: the separator after
// such a word waits with it for the next word.
TEST_F(Abrev, ContextDecidesSomeReadings) {
  load(cp("// cp1251\nт.е.\tто есть\nг.\tгод\nмед.\tмедицинский\nст.\tстатья\nст.л.\tстоловых ложек\n"
           "зам.\tзаместитель\nпл.\tплощадь\nстр.\tстраница\nгл.\tглава\n***\n"));
  open();
  // The same г. reads as год, года, году, город, городе or граммов by its neighbours, and
  // disappears after a full date, leaving two separators. This table has no entry for с. or в., so
  // секунд and веке do not come from the file. Joined parts win over single ones: ст. and л. are
  // read as ст.л., not as статья. An unclear word such as мед. stays as written at the end of the
  // text or before a capital.
  struct {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {"two parts the table knows joined", {"т.", "_", "е.", "_"}, {"то", "_", "есть", "_"}},
      {"a run of separators between them", {"Т.", "_", "_", "е.", "_"}, {"то", "_", "есть", "_"}},
      {"initials", {"Т.", "_", "Е.", "_"}, {"Т.", "_", "Е.", "_"}},
      {"a pair the table lacks keeps its order", {"т.", "_", "я.", "_"}, {"т.", "_", "я.", "_"}},
      {"a notification between them", {"т.", "_", "NOTIF", "е.", "_"}, {"т.", "_", "SYC_NOTIF=7", "е.", "_"}},
      {"a year after a preposition", {"в", "_", "2020", "_", "г.", "_"}, {"в", "_", "2020", "_", "году", "_"}},
      {"a year without one", {"2020", "_", "г.", "_"}, {"2020", "_", "год", "_"}},
      {"a year after a month", {"марта", "_", "2024", "_", "г.", "_"}, {"марта", "_", "2024", "_", "года", "_"}},
      {"a year after a season", {"Зимой", "_", "2020", "_", "г.", "_"}, {"Зимой", "_", "2020", "_", "года", "_"}},
      {"a date in figures says its year", {"12.05.1980", "_", "г.", "_", "в", "_"}, {"12.05.1980", "_", "_", "в", "_"}},
      {"grams after a number of no year", {"с", "_", "5", "_", "г.", "_"}, {"с", "_", "5", "_", "граммов", "_"}},
      {"seconds after a decimal", {"9,58", "_", "с.", "_"}, {"9,58", "_", "секунд", "_"}},
      {"parts of a longer entry", {"1", "_", "ст.", "_", "л.", "_"}, {"1", "_", "столовых", "_", "ложек", "_"}},
      {"a capital opening a sentence", {"Зам.", "_", "директора", "_"}, {"заместитель", "_", "директора", "_"}},
      {"a place after a preposition", {"на", "_", "пл.", "_", "Победы", "_"}, {"на", "_", "площади", "_", "Победы", "_"}},
      {"a name in the accusative", {"в", "_", "г.", "_", "Тулу.", "_"}, {"в", "_", "город", "_", "Тулу.", "_"}},
      {"a century after a Roman number", {"в", "_", "XVIII", "_", "в.", "_"}, {"в", "_", "XVIII", "_", "веке", "_"}},
      {"a building of a house", {"д.", "_", "5", "_", "стр.", "_", "2", "_"}, {"д.", "_", "5", "_", "строение", "_", "2", "_"}},
      {"an adjective agrees with its noun", {"мед.", "_", "наук", "_"}, {"медицинских", "_", "наук", "_"}},
      {"an adjective before a noun", {"Гл.", "_", "врач", "_"}, {"главный", "_", "врач", "_"}},
      {"the noun before a figure", {"гл.", "_", "5", "_"}, {"глава", "_", "5", "_"}},
      {"a city before a name", {"г.", "_", "Москва", "_"}, {"город", "_", "Москва", "_"}},
      {"a city after a preposition", {"в", "_", "г.", "_", "Москве", "_"}, {"в", "_", "городе", "_", "Москве", "_"}},
      {"a year before a name", {"2020", "_", "г.", "_", "Москва", "_"}, {"2020", "_", "год", "_", "Москва", "_"}},
      {"no name after it", {"г.", "_", "москва", "_"}, {"год", "_", "москва", "_"}},
      {"a word at the end of the text", {"мед.", "_"}, {"мед.", "_"}},
      {"a word before a capital", {"мед.", "_", "Потом", "_"}, {"мед.", "_", "Потом", "_"}},
      {"the sentence goes on", {"мед.", "_", "сестра", "_"}, {"медицинская", "_", "сестра", "_"}},
      {"a unit after a number", {"5", "_", "мед.", "_"}, {"5", "_", "медицинский", "_"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> in, out;
    for (const std::string& s : c.in) in.push_back(s == "NOTIF" || s == "_" ? s : cp(s));
    for (const std::string& s : c.out) out.push_back(s.rfind("SYC_", 0) == 0 || s == "_" ? s : cp(s));
    EXPECT_EQ(run(in), out);
  }
}

TEST_F(Abrev, TheHeldWordWaitsForTheNextItem) {
  load(fixture_file());
  open();
  // A word is not sent on at once, because a notification and a full stop may still follow that
  // belong to it. The first run therefore gives nothing, and the second gives the first км while
  // holding its own.
  EXPECT_EQ(run({cp("км")}, false), Lines{});
  EXPECT_EQ(run({cp("км")}, false), (Lines{cp("километров")}));
  // An item of another kind releases the held word, which must come out ahead of it to keep the
  // order.
  chain.send(SYC_SIL, 20);
  EXPECT_EQ(run({}, false), (Lines{cp("километров"), "SYC_SIL=20"}));
  // A notification does not release the word; it is held along with it, so the reset below has
  // both to drop.
  EXPECT_EQ(run({cp("км"), "NOTIF"}, false), Lines{});
  EXPECT_EQ(abrev_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(run({}), Lines{}) << "a reset drops the held word and its notification";
  // An interrupt of another kind gives 0, where the clear gave 1.
  EXPECT_EQ(abrev_interrupt(&chain.task, SYC_INT_PARAM, nullptr), 0);
}

TEST_F(Abrev, LongWordsAreCutAndClean) {
  load(fixture_file());
  open();
  // 511 characters is the longest word shown to pass whole. One of 600 is cut to 510, not 511, and
  // the message gives the length before the cut.
  const std::string w511(511, 'x');
  EXPECT_EQ(run({w511, "_"}), (Lines{w511, "_"}));
  EXPECT_EQ(run({std::string(600, 'y'), "_"}), (Lines{std::string(510, 'y'), "_"}));
  EXPECT_NE(messages.text().find("mot prephonetise, lng = 600"), std::string::npos);
  // The full stop joined after the notification makes 512 characters, one more than the longest
  // word sent, and must not be lost or cut.
  EXPECT_EQ(run({w511, "NOTIF", "."}), (Lines{w511 + ".", "SYC_NOTIF=7"}));
  std::string parts;
  // 170 times км. is 510 characters, which stays within the length that passes uncut, while the
  // output grows far beyond the input.
  for (int i = 0; i < 170; ++i) parts += cp("км.");
  Lines out = run({parts, "_"});
  // Each км. gives four items: the expansion, a separator, the full stop and a separator. That is
  // 170 * 4 = 680, and the separator sent after the word makes 681. The last full stop is thus
  // third from the end, at 678.
  ASSERT_EQ(out.size(), 2u + 169 * 4 + 2 + 1);
  EXPECT_EQ(out[2], ".");
  EXPECT_EQ(out[out.size() - 3], ".");
}

TEST_F(Abrev, VoicesAndOptionsDecideTheWork) {
  load(fixture_file());
  open(DANA);  // a Danish channel: the current voice's flag is 0
  EXPECT_EQ(run({cp("км"), "_"}), (Lines{cp("км"), "_"}));
  EXPECT_EQ(run({}), Lines{});
  // The change to a Russian voice passes through as an item but does not bring in the Russian
  // table: the word after it is still not expanded.
  chain.send(SYC_VOX, ANNA);
  EXPECT_EQ(run({cp("км"), "_"}), (Lines{"SYC_VOX=0", cp("км"), "_"}))
      << "the Danish channel voice has no table";
  // The task is closed before the module is set up again, as it is opened anew below with ANNA as
  // the channel's voice.
  abrev_close(&chain.task);

  // Module init loads each flagged voice's language once, from the built-in folder.
  testsup::write_file(dir + "/abb_rus.txt", fixture_file());
  // Stands in for the built-in data folder, so the init without options finds the abb_rus.txt just
  // written.
  setenv("SORELDA_DATA", dir.c_str(), 1);
  int32_t flags[MAX_SYC_VOX] = {};
  flags[ANNA] = flags[IVAN] = flags[DANA] = 1;
  ASSERT_EQ(abrev_init(flags, 0, nullptr), 1);
  // ANNA and IVAN are both Russian, and the count is still 11, not 22: the second voice does not
  // add the file again.
  EXPECT_EQ(abrev_mod.table[LANG_RUSSIAN].count, 11);
  const char* argv[] = {"abrev", "/h"};
  // The same flags with /h: the table filled by the init before is emptied and not loaded again,
  // so the count goes back to 0.
  ASSERT_EQ(abrev_init(flags, 2, argv), 1);
  // The variable belongs to the whole process and would otherwise reach the tests that run after
  // this one.
  unsetenv("SORELDA_DATA");
  EXPECT_EQ(abrev_mod.table[LANG_RUSSIAN].count, 0);
  EXPECT_NE(messages.text().find("Module abrev, Acces et chargements globaux :\n"), std::string::npos);
  open(ANNA);
  EXPECT_EQ(run({cp("км"), "_"}), (Lines{cp("км"), "_"})) << "/h: no expansions";

  // For English the country chooses the file, and a country without one gives none, even though
  // the language has files. Russian and Polish are asked with country 0 and still have theirs.
  struct {
    int language, country;
    const char* file;  // null: none
  } files[] = {{LANG_ENGLISH, 826, "abb_eng.txt"}, {LANG_ENGLISH, 850, "abb_usa.txt"},
               {LANG_ENGLISH, 124, nullptr},       {LANG_RUSSIAN, 0, "abb_rus.txt"},
               {LANG_DANISH, 0, nullptr},          {LANG_POLISH, 0, "abb_pol.txt"}};
  for (const auto& f : files) {
    const char* folder = nullptr;
    const char* file = nullptr;
    // The result must be exactly 1 or 0, since it is compared with a truth value. The name is
    // looked at only when a file is expected, as a null would not do for the string comparison.
    EXPECT_EQ(abrev_file_of(f.language, f.country, &folder, &file), f.file != nullptr);
    if (f.file) {
      EXPECT_STREQ(file, f.file);
    }
  }
}

}  // namespace
