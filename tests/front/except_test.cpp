// except: the user dictionary (reader, hash table, lookups) and the runs of
// words replaced by exception items.
#include "front/except_task.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "go_script.h"
#include "item_files.h"
#include "kernel/except_data.h"
#include "kernel/item_stream.h"
#include "task_chain.h"
#include "test_support.h"
#include "voice_fixture.h"

using Lines = std::vector<std::string>;
using testsup::from_cp1251;
using testsup::to_cp1251;

namespace {

// The values are the positions of the voice lines that voice_file writes into voix.dsc, so the two
// orders must stay the same. They index the flag arrays of open and are also the values sent with
// SYC_VOX: DANA shows up in the output as "SYC_VOX=1".
enum { ANNA, DANA, IVAN };

std::string cp(const std::string& utf8) { return to_cp1251(utf8); }

// The dictionary of most tests (written in UTF-8, stored in CP1251).
const char* kDictionary =
    "// cp1251\n"
    "слово : <сло<во>\n"
    "Слово : <Сло<во>\n"
    "нью йорк : <нью<##йо<рк>\n"
    "человек : <челове<к>\n"
    "дом : [d0\"o0\"m0\"]\n"
    "ЧАЙ : /i <ча<й>\n"
    "Ёлка : /I <ё<лка>\n"
    "раз два три четыре пять шесть : <много>\n"
    "без двоеточия\n"
    "нет : фонетики\n"
    "два слова : <одно>\n"
    "раз два три : <р##д##т>\n"
    "слово : <дубль>\n";

// A test calls voice_file first, because except_init and except_open work on the voices it loads,
// then open, then run. The chain lives as long as the test, so whatever the task still holds after
// one run is there at the next, unless an interrupt, a reset or a flush ends it.
struct Except : ::testing::Test {
  std::string dir = testsup::temp_dir();
  std::unique_ptr<testsup::VoiceFixture> voices;
  testsup::TaskChain chain;
  testsup::MessageCapture messages;

  // Voices Anna (ru, with the dictionary), Dana (Danish), Ivan (ru, none).
  void voice_file(const std::string& dictionary_bytes, const char* name = "user.txt") {
    // The name goes both to the file written here and to Anna's line below; the two must agree, or
    // the voice points at a dictionary that does not exist.
    testsup::write_file(dir + "/" + name, dictionary_bytes);
    testsup::write_file(dir + "/voix.dsc",
                        std::string("Anna ru.RUS.cp866 ") + name + " f 80 120 200 100 100 0 dia - - -\n"
                        "Dana dani - f 90 130 220 100 100 0 dia - - -\n"
                        "Ivan ru - m 50 90 150 100 100 0 dia - - -\n");
    // Destroys the old fixture before the new one is built. With the assignment alone, the new
    // fixture would load first and the old one's destructor would run after it.
    voices.reset();
    voices = std::make_unique<testsup::VoiceFixture>(dir + "/voix.dsc");
    ASSERT_TRUE(voices->loaded());
    SycStreamReset();
  }
  void open(int channel = ANNA, std::vector<const char*> argv = {}) {
    // Anna, Dana and Ivan are all marked for the module init, while the task opened below gets one
    // voice only, flagged VOX_FLAG_FIRST. The same argv goes to both calls, so an option such as
    // /H reaches the loading as well as the task.
    int32_t module_flags[MAX_SYC_VOX] = {1, 1, 1};
    ASSERT_EQ(except_init(module_flags, static_cast<int>(argv.size()), argv.data()), 1);
    int32_t flags[MAX_SYC_VOX] = {};
    flags[channel] = VOX_FLAG_FIRST;
    ASSERT_EQ(except_open(&chain.task, flags, static_cast<int>(argv.size()), argv.data()), 1);
  }
  // Runs after every test, even one that never opened the task or has already closed it, so
  // except_close must accept both. The voices go last, once the task and the module have ended.
  void TearDown() override {
    except_close(&chain.task);
    except_end();
    voices.reset();
  }
  // Words as ini puts them ("_" a separator, "NOTIF" a notification), then a
  // flush; the output with exception items as "E(ortho|phone|reglo)", in UTF-8.
  Lines run(const std::vector<std::string>& words, bool flush = true) {
    for (const std::string& w : words) {
      if (w == "NOTIF") chain.send(SYC_NOTIF, 7);
      else if (w == "_") chain.send(SYC_PTM_SEPR, std::string(" "));
      else chain.send(SYC_PTM_WORD, cp(w));
    }
    // The flush forces out words the task still holds in case they begin a longer entry. Without
    // it "нью" and its separator stay inside the task and the result is empty, which the test of
    // the interrupts relies on.
    if (flush) chain.send(SYC_FLUSH, 0);
    testsup::go_script({});
    chain.task.go_calls = 0;
    except_run(&chain.task);
    Lines out;
    for (const std::string& line : chain.received()) {
      // The 11 is the length of "SYC_EXCEPT[" and the final 1 is the closing bracket. Checking the
      // whole size first keeps the fixed offsets used below inside the line; an item of any other
      // size is listed raw and fails the comparison.
      if (line.rfind("SYC_EXCEPT[", 0) == 0 && line.size() == 11 + sizeof(SycExceptData) + 1) {
        // Offsets into SycExceptData: reglo starts at 778, phone at 10 and ortho at 1034, and
        // gram, which the German and English test reads, at 0. They are written out by hand, so a
        // change in the layout of the structure must be repeated here. Each string ends at its
        // zero byte.
        const char* d = line.data() + 11;
        out.push_back("E(" + from_cp1251(d + 1034) + "|" + std::string(d + 10) + "|" + from_cp1251(d + 778) + ")");
      } else if (line != "SYC_FLUSH=0") {
        // The flush is left out because run added it itself. Other lines starting with SYC_ stay
        // as they are; what remains is the bare text of words and separators, in CP1251 until
        // converted here.
        out.push_back(line.rfind("SYC_", 0) == 0 ? line : from_cp1251(line));
      }
    }
    return out;
  }
};

// A dictionary without entries gets 0 chains, so the hash is tried from size 1 up: its result
// indexes the chains and must stay below their number. The 0xFF bytes are negative where char is
// signed, which makes them the keys most likely to give an index out of range.
TEST(UserDic, HashSizes) {
  struct {
    uint32_t entries, chains;
  } cases[] = {{100, 127}, {3, 4}, {0, 0}, {1, 1}, {2, 3}, {8, 11}};
  for (const auto& c : cases) EXPECT_EQ(userdic_hash_size(c.entries), c.chains) << c.entries;
  for (uint32_t size : {1u, 4u, 127u})
    for (const char* key : {"", "a", "\xFF\xFF\xFF\xFF\xFF\xFF", "human"}) EXPECT_LT(userdic_hash(key, size), size);
}

// The same byte folds differently by language. In CP1251 0xD7 is Ч and becomes 0xF7, but for a
// French voice 0xD7 is the multiplication sign and must stay. Ё is tested with the rest because it
// lies outside the run from А to Я: 0xA8 becomes 0xB8, where А to Я move up by 0x20.
TEST(UserDic, CaseFoldsOfRussianAndOtherVoices) {
  const std::string upper = cp("ЁЧЯАБВ"), lower = cp("ёчяабв");
  // The casts keep bytes above 127 positive; a signed char would pass a negative code to the fold.
  for (size_t i = 0; i < upper.size(); ++i)
    EXPECT_EQ(userdic_fold(LANG_RUSSIAN, static_cast<unsigned char>(upper[i])),
              static_cast<unsigned char>(lower[i]));
  EXPECT_EQ(userdic_fold(LANG_FRENCH, 0xC9), 0xE9);
  EXPECT_EQ(userdic_fold(LANG_FRENCH, 0xD7), 0xD7);
  EXPECT_EQ(userdic_fold(LANG_RUSSIAN, 'Q'), 'q');
}

// Loads the dictionary without opening a task, then looks at its size, its lookups and its
// messages. Of the 13 lines after the code page line five are refused: six words, no colon, no
// phonetic marks, two words against one group, and the second "слово".
TEST_F(Except, TheDictionaryKeepsItsGoodLinesAndReportsTheBadOnes) {
  voice_file(cp(kDictionary));
  UserDic dic;
  int32_t module_flags[MAX_SYC_VOX] = {1};
  ASSERT_EQ(except_init(module_flags, 0, nullptr), 1);
  dic = except_load_userdic(ANNA);
  ASSERT_NE(dic.base, nullptr);
  // The longest accepted entry is "раз два три". The refused line of six words must not raise this
  // maximum.
  EXPECT_EQ(userdic_max_words(&dic), 3);
  // Eight lines are accepted, so the table has the 11 chains that the size test gives for 8
  // entries. Counting refused lines would give another size.
  EXPECT_EQ(userdic_chains(&dic), userdic_hash_size(8));
  // Entries marked /i or /I are stored under a folded key, so "чай" is found and "ЧАЙ" is not: the
  // caller folds before the lookup. An insensitive search accepts marked entries only, hence no
  // "человек"; a plain search finds both sorts. "нью" alone is not found, since the key is the
  // whole run of words, and "слово" gives its first line, not the duplicate.
  struct {
    const char* key;
    const char* phonetic;  // null: not found
    bool insensitive = false;
  } cases[] = {
      {"слово", "<сло<во>"}, {"Слово", "<Сло<во>"}, {"нью йорк", "<нью<##йо<рк>"},
      {"дом", "[d0\"o0\"m0\"]"}, {"чай", "/i <ча<й>", true}, {"ёлка", "/I <ё<лка>", true},
      {"ЧАЙ", nullptr}, {"нью", nullptr}, {"чай", "/i <ча<й>"}, {"человек", nullptr, true},
      {"раз", nullptr}, {"два слова", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string key = cp(c.key);
    const char* p = userdic_find(&dic, key.data(), static_cast<int>(key.size()), c.insensitive);
    if (c.phonetic == nullptr) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(from_cp1251(p), c.phonetic);
    }
  }
  // The messages are compared byte for byte, which is why the accented letters are written as
  // escapes. The 6 is the word count of the refused line, one more than the limit of 5 quoted in
  // the same message.
  const std::string m = messages.text();
  for (const char* expected :
       {"Module except, Acces a la voix #1 (Anna):\n", "\tuserdic:\t\t",
        "EXCEPT: trop de mots (6) dans une exception pour:\n", ", max mots: 5 mots\n",
        "EXCEPT: pas d'indicateur de fin de grapheme pour ", "EXCEPT: pas de Code phonetique pour ",
        "EXCEPT: nombre de mots diff\xE9rent pour ", "est un doublon, il est donc ignor\x82!\n"})
    EXPECT_NE(m.find(expected), std::string::npos) << expected << "\n" << m;
}

TEST_F(Except, DictionariesOfManyTinyEntriesEmptyOnesAndOthers) {
  // Entries smaller than their share of the file lose nothing.
  std::string tiny = "// cp1251\n";
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    // Keys are kept in CP1251, ready for the lookups below. A line such as "я0:<йа>" takes 8 bytes
    // with its line end, so the file has very many entries for its size.
    keys.push_back(cp("я") + std::to_string(i));
    tiny += keys.back() + ":" + cp("<йа>") + "\n";
  }
  voice_file(tiny);
  int32_t module_flags[MAX_SYC_VOX] = {1};
  ASSERT_EQ(except_init(module_flags, 0, nullptr), 1);
  UserDic dic = except_load_userdic(ANNA);
  ASSERT_NE(dic.base, nullptr);
  EXPECT_EQ(userdic_chains(&dic), userdic_hash_size(2000));
  // Adds up the hits instead of asserting on each key, so that a table that loses entries gives
  // one failure with the number found.
  int found = 0;
  for (const std::string& k : keys) found += userdic_find(&dic, k.data(), static_cast<int>(k.size()), false) != nullptr;
  EXPECT_EQ(found, 2000);
  EXPECT_EQ(messages.text().find("EXCEPT:"), std::string::npos) << messages.text();
  // Reads the chain count back from loaded dictionaries rather than from the size function: 100
  // entries give 127 chains and 3 give 4. The file name changes with n, and voice_file points Anna
  // at the new file before the module is initialised again.
  for (uint32_t n : {100u, 3u}) {
    std::string file = "// cp1251\n";
    for (uint32_t i = 0; i < n; ++i) file += "w" + std::to_string(i) + " : [a0\"]\n";
    voice_file(file, ("n" + std::to_string(n) + ".txt").c_str());
    ASSERT_EQ(except_init(module_flags, 0, nullptr), 1);
    UserDic sized = except_load_userdic(ANNA);
    EXPECT_EQ(userdic_chains(&sized), n == 100 ? 127u : 4u);
  }

  struct {
    const char* what;
    std::string bytes;
    const char* message;
  } none[] = {
      {"empty", "", "EXCEPT: Fichier d'exceptions vide : "},
      {"comments only", "// cp1251\n// nothing\n", "EXCEPT: Fichier d'exceptions vide : "},
      {"no code page line", cp("слово : <сло<во>\n"), "sans ligne de code de page"},
  };
  int n = 0;
  for (const auto& c : none) {
    SCOPED_TRACE(c.what);
    voice_file(c.bytes, ("none" + std::to_string(++n) + ".txt").c_str());
    ASSERT_EQ(except_init(module_flags, 0, nullptr), 1);
    UserDic empty = except_load_userdic(ANNA);
    // The missing code page line is checked by its message alone. For the two empty files the view
    // has a null base, and userdic_max_words must still answer 1 for it.
    if (std::strcmp(c.what, "no code page line") != 0) {
      EXPECT_EQ(empty.base, nullptr);
      EXPECT_EQ(userdic_max_words(&empty), 1);
    }
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
  }
  // A voice whose dictionary cannot be found.
  testsup::write_file(dir + "/voix.dsc", "Anna ru missing.txt f 80 120 200 100 100 0 dia - - -\n");
  // Written by hand because voice_file would also create the dictionary it names. The voice itself
  // loads; only the search for missing.txt fails, leaving a null base and a message with the file
  // name.
  voices.reset();
  voices = std::make_unique<testsup::VoiceFixture>(dir + "/voix.dsc");
  ASSERT_EQ(except_init(module_flags, 0, nullptr), 1);
  EXPECT_EQ(except_load_userdic(ANNA).base, nullptr);
  EXPECT_NE(messages.text().find("Module except, loadfile : impossible de trouver l'userdic missing.txt\n"),
            std::string::npos);
}

// An entry of several words gives one item per word, its respelling cut at "##": "<нью<##йо<рк>"
// becomes "нью<" and "йо<рк", with separators and notifications kept in place between them. A
// comma stuck to a found word comes out as a word of its own after a new separator, but "кот,",
// which is not found, stays whole. "Человек" matches the lower-case entry only after "Конец.",
// with its full stop.
TEST_F(Except, RunsOfWordsBecomeExceptionItems) {
  voice_file(cp(kDictionary));
  open();
  struct {
    const char* what;
    std::vector<std::string> in;
    Lines out;
  } cases[] = {
      {"a respelling", {"слово", "_"}, {"E(слово||сло<во)", "_"}},
      {"a phonetic transcription", {"дом", "_"}, {"E(дом|do0m|)", "_"}},
      {"a word and its comma", {"Слово,", "_"}, {"E(Слово||Сло<во)", "_", ",", "_"}},
      {"a comma of its own", {"слово", "_", ",", "_"}, {"E(слово||сло<во)", "_", ",", "_"}},
      {"an unknown word with its comma", {"кот,", "_"}, {"кот,", "_"}},
      {"an unknown word and a comma of its own", {"кот", "_", ",", "_"}, {"кот", "_", ",", "_"}},
      {"two words", {"нью", "_", "йорк", "_"}, {"E(нью||нью<)", "_", "E(йорк||йо<рк)", "_"}},
      {"two words and a notification", {"нью", "NOTIF", "_", "йорк", "."},
       {"E(нью||нью<)", "SYC_NOTIF=7", "_", "E(йорк||йо<рк)", "."}},
      {"three words, two of an entry", {"нью", "_", "йорк", "_", "дом", "_"},
       {"E(нью||нью<)", "_", "E(йорк||йо<рк)", "_", "E(дом|do0m|)", "_"}},
      {"three words of an entry", {"раз", "_", "два", "NOTIF", "_", "три", "_"},
       {"E(раз||р)", "_", "E(два||д)", "SYC_NOTIF=7", "_", "E(три||т)", "_"}},
      {"a first word of two", {"дом", "_", "кот", "_"}, {"E(дом|do0m|)", "_", "кот", "_"}},
      {"a second word of two", {"кот", "_", "дом", "_"}, {"кот", "_", "E(дом|do0m|)", "_"}},
      {"a sentence start", {"Конец.", "_", "Человек", "_"}, {"Конец.", "_", "E(Человек||челове<к)", "_"}},
      {"no sentence start", {"Конец", "_", "Человек", "_"}, {"Конец", "_", "Человек", "_"}},
      {"case-insensitive", {"чАй", "_", "ЧАЙ", "_", "Чай", "_"},
       {"E(чАй||ча<й)", "_", "E(ЧАЙ||ча<й)", "_", "E(Чай||ча<й)", "_"}},
      {"case-insensitive Ё", {"ЁЛКА"}, {"E(ЁЛКА||ё<лка)"}},
      {"punctuation alone", {".", "_", "!"}, {".", "_", "!"}},
      {"a word of blanks inside a run", {"нью", "_", "  ", "йорк"}, {"E(нью||нью<)", "_", "  ", "E(йорк||йо<рк)"}},
      {"a word of blanks first", {"  ", "слово"}, {"  ", "E(слово||сло<во)"}},
      {"other items end the run", {"нью", "_", "SIL"}, {"нью", "_", "SYC_SIL=5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> in = c.in;
    // "SIL" has a meaning only as the last element: it is taken off the list and sent as a SYC_SIL
    // item after the words. It shows that an item other than a word releases the held words ahead
    // of itself.
    bool sil = !in.empty() && in.back() == "SIL";
    if (sil) in.pop_back();
    for (const std::string& w : in) {
      if (w == "NOTIF") chain.send(SYC_NOTIF, 7);
      else if (w == "_") chain.send(SYC_PTM_SEPR, std::string(" "));
      else chain.send(SYC_PTM_WORD, cp(w));
    }
    if (sil) chain.send(SYC_SIL, 5);
    // The input is already queued, so run gets no words; it adds the flush, runs the task and
    // formats the output.
    EXPECT_EQ(run({}), c.out);
    // Keeps a case from inheriting what the one before left in the task, as all of them share one
    // open task.
    except_reset(&chain.task, nullptr);
  }
}

TEST_F(Except, LongWordsVoicesAndResets) {
  voice_file(cp(kDictionary));
  open();
  // Tests words of 511, 512 (511 and a full stop) and 601 characters, alone or after a held "нью".
  // They must come out uncut, and the next entry must still be found.
  const std::string w511(511, 'x'), w600(600, 'y');
  EXPECT_EQ(run({w511, "_", "слово", "_"}), (Lines{w511, "_", "E(слово||сло<во)", "_"}));
  EXPECT_EQ(run({"нью", "_", w600 + ",", "_"}), (Lines{"нью", "_", w600 + ",", "_"}));
  EXPECT_EQ(run({"нью", "_", w511 + ".", "_"}), (Lines{"нью", "_", w511 + ".", "_"}));
  EXPECT_EQ(run({"нью", "_"}), (Lines{"нью", "_"}));

  // "нью" may begin "нью йорк", so nothing comes out yet. SYC_INT_CLEAR then drops the held word
  // and its separator: neither appears later, and "йорк" alone matches nothing. SYC_INT_PARAM is
  // not handled and returns 0.
  EXPECT_EQ(run({"нью", "_"}, false), Lines{});
  EXPECT_EQ(except_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(run({"йорк", "_"}), (Lines{"йорк", "_"})) << "the held run starts over";
  EXPECT_EQ(except_interrupt(&chain.task, SYC_INT_PARAM, nullptr), 0);

  // After a change to a Danish voice the words pass untouched. The reset naming Anna switches the
  // work back on without a SYC_VOX item, so the same word is replaced again.
  chain.send(SYC_VOX, DANA);
  EXPECT_EQ(run({"слово", "_"}), (Lines{"SYC_VOX=1", "слово", "_"})) << "a voice not worked on";
  int32_t voice = ANNA;
  EXPECT_EQ(except_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(run({"слово", "_"}), (Lines{"E(слово||сло<во)", "_"}));
  except_close(&chain.task);

  open(IVAN);  // only Ivan in the set: a voice without a dictionary
  EXPECT_EQ(run({"слово", "_"}), (Lines{"слово", "_"}));
  except_close(&chain.task);
  // The two options differ only in case: /h runs without a dictionary, /H loads it into the heap.
  // The first argument is the module name.
  open(ANNA, {"except", "/h"});
  EXPECT_EQ(run({"слово", "_"}), (Lines{"слово", "_"})) << "/h loads none";
  except_close(&chain.task);
  open(ANNA, {"except", "/H"});
  EXPECT_EQ(run({"слово", "_", "нью", "_", "йорк"}),
            (Lines{"E(слово||сло<во)", "_", "E(нью||нью<)", "_", "E(йорк||йо<рк)"}))
      << "/H: the dictionary in heap memory";
}

// The steps depend on their order. Only the task is closed between them, not the module, so each
// init meets the heap dictionary left by the one before. The second file has a different
// respelling, which proves it was read again. Once the file is gone, the message depends on
// whether a dictionary was still loaded: INTERVENTION if so, ATTENTION if not.
TEST_F(Except, HeapDictionariesAreFoundAgainAtEveryModuleInit) {
  const std::string lost = "Module except, loadfile : impossible de trouver l'userdic user.txt\n";
  voice_file("");
  struct {
    const char* what;
    std::string file;  // dictionary before the init ("" removes it)
    Lines out;
    const char* message;  // of this init
  } steps[] = {
      {"first load", cp("// cp1251\nслово : <сло<во>\n"), {"E(слово||сло<во)", "_"}, "\tuserdic:\t\t"},
      {"loaded: unloaded, found and read again", cp("// cp1251\nслово : <сл<ово>\n"), {"E(слово||сл<ово)", "_"},
       "\tuserdic:\t\t"},
      {"loaded but gone", "", {"слово", "_"}, "\tINTERVENTION   \t"},
      {"gone, nothing loaded", "", {"слово", "_"}, "\tATTENTION      \t"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.file.empty()) {
      std::remove((dir + "/user.txt").c_str());
    } else {
      testsup::write_file(dir + "/user.txt", s.file);
    }
    // The capture grows over the whole test; cutting it here leaves the messages of this init
    // only.
    const size_t before = messages.text().size();
    open(ANNA, {"except", "/H"});
    EXPECT_EQ(run({"слово", "_"}), s.out);
    const std::string m = messages.text().substr(before);
    EXPECT_NE(m.find(s.message), std::string::npos) << m;
    // The search joins the prefix and the text, so the prefix must stand directly before the line
    // about the lost file.
    if (s.file.empty()) {
      EXPECT_NE(m.find(std::string(s.message) + lost), std::string::npos) << m;
    }
    except_close(&chain.task);
  }
}

// Both voices share one dictionary, so only the language makes the difference. English keeps the
// marks as written, while for German "nom+" becomes "+", "acc$" becomes "$" and "dat" becomes
// "%dat". In "(nom+ acc$)" the first mark goes to "Haus" and the second to "Tor".
TEST_F(Except, GrammaticalMarksOfGermanAndEnglishVoices) {
  testsup::write_file(dir + "/de.txt", "// iso-8859-1\nHaus Tor : [h.##t.] (nom+ acc$)\nTag : [t.] (dat)\n");
  testsup::write_file(dir + "/voix.dsc",
                      "Hans de de.txt m 90 130 220 100 100 0 dia - - -\n"
                      "John en.GBR de.txt m 90 130 220 100 100 0 dia - - -\n");
  voices = std::make_unique<testsup::VoiceFixture>(dir + "/voix.dsc");
  ASSERT_TRUE(voices->loaded());
  SycStreamReset();
  struct {
    int voice;
    std::vector<std::string> grams;
  } cases[] = {{0, {"+", "$", "%dat"}}, {1, {"nom+", "acc$", "dat"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voice);
    open(c.voice);
    // Sent without separators: "Haus" and "Tor" still form the entry of two words.
    for (const char* w : {"Haus", "Tor", "Tag"}) chain.send(SYC_PTM_WORD, std::string(w));
    chain.send(SYC_FLUSH, 0);
    testsup::go_script({});
    chain.task.go_calls = 0;
    except_run(&chain.task);
    std::vector<std::string> grams;
    // The gram field opens the structure, so its text starts right after the 11 characters of
    // "SYC_EXCEPT[" and ends at its zero byte.
    for (const std::string& line : chain.received())
      if (line.rfind("SYC_EXCEPT[", 0) == 0) grams.push_back(line.data() + 11);
    EXPECT_EQ(grams, c.grams);
    except_close(&chain.task);
  }
}

// Reads the dictionary of the source tree with userdic_read directly, without voices or a task.
// The data goes into the SYC_DATA_EXEC area, so its base and used size are taken after the read,
// together with the header value the read filled in.
TEST(UserRus, TheSampleDictionaryLoadsWhole) {
  testsup::MessageCapture messages;
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  const std::string path = std::string(SORELDA_SOURCE_DIR) + "/data/ru/user_rus.txt";
  ASSERT_EQ(testsup::read_file(path).rfind("// cp1251\n", 0), 0u);
  int32_t header = 0;
  ASSERT_EQ(userdic_read(path.c_str(), LANG_RUSSIAN, 0, &header, nullptr, nullptr), 1);
  UserDic dic = userdic_view(SycStaticDataBase(SYC_DATA_EXEC), SycStaticDataUsed(SYC_DATA_EXEC), header);
  ASSERT_NE(dic.base, nullptr);
  EXPECT_EQ(messages.text().find("EXCEPT"), std::string::npos) << messages.text();
  for (const char* key : {"что", "Нью Йорк", "google"}) {
    std::string k = cp(key);
    // "google" is searched insensitively, so it must be marked /i or /I in the file; the other two
    // need an exact match.
    const char* p = userdic_find(&dic, k.data(), static_cast<int>(k.size()), std::strcmp(key, "google") == 0);
    ASSERT_NE(p, nullptr) << key;
    EXPECT_NE(std::strchr(p, '<'), nullptr) << "a respelling";
  }
  SycStaticDataFreeExec();
}

}  // namespace
