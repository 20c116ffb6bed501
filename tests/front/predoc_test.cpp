// predoc: commands, markers, code pages, marks at empty lines, cutting and
// prosodic entries, driven through rings item by item.
#include "front/predoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "go_script.h"
#include "item_files.h"
#include "kernel/code_pages.h"
#include "kernel/handles.h"
#include "kernel/item_dump.h"
#include "kernel/item_stream.h"
#include "kernel/ring.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "test_support.h"

namespace {

// Voices of the test: index 0 Russian with CP866 text, 1 Russian (CP1251 by
// default), 2 French, 3 Danish (25-character words), 4 German, 5 Russian
// with CP1251 text.
const char kVoices[] =
    "Olga ru.cp866 - f 80 120 200 100 90 0 dia r.rgl d.dsc\n"
    "Irina ru - f 80 120 200 100 90 0 dia r.rgl d.dsc\n"
    "Marie fr - f 80 120 200 100 90 0 dia r.rgl d.dsc\n"
    "Dorte dn - f 80 120 200 100 90 0 dia r.rgl d.dsc\n"
    "Hans de - m 80 120 200 100 90 0 dia r.rgl d.dsc\n"
    "Vera ru.cp1251 - f 80 120 200 100 90 0 dia r.rgl d.dsc\n";
// The order must follow the lines of kVoices, because these numbers serve as voice indexes in the
// open flags, the resets and the check of the current voice.
enum { OLGA, IRINA, MARIE, DORTE, HANS, VERA };

// A phoneme without points, with the pitch and second number it carries.
std::string pho_without_points(const SycItem& item) {
  // Zeroed first, since the copy below fills just the pho_length(0) bytes that an item without
  // points carries.
  SycPhoData pho{};
  memcpy(&pho, item_ptr(item), pho_length(0));
  // Takes two characters whatever the label, so a one-letter phoneme keeps its padding: b with 90
  // and -7 prints as "b  (90,-7)", with two blanks.
  return "SYC_PHO          " + std::string(pho.phoneme, 2) + " (" + std::to_string(pho.pitch) + "," +
         std::to_string(pho.aux) + ")\n";
}

// Runs predoc between two rings. feed() queues items, run() lets predoc work through them, and
// out() empties the output ring into dumped lines; part() and text() combine the three. State held
// by predoc lasts from call to call until open() is called again.
struct Predoc_ : ::testing::Test {
  SycTask task = testsup::closed_task(SYC_ITF_BUFT, SYC_ITF_BUFT);
  Predoc* pd = nullptr;
  std::string opened;  // what the open put

  void SetUp() override {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    vox_reset();
    std::string path = testsup::temp_dir() + "/voix.dsc";
    // The voices come from a file written for each test, so the indexes do not depend on any
    // installed voice list.
    testsup::write_file(path, kVoices);
    ASSERT_EQ(vox_load(path.c_str()), 1);
    ASSERT_EQ(SykOpenIn(&task, ""), 1);
    ASSERT_EQ(SykOpenOut(&task, ""), 1);
  }
  void TearDown() override {
    // pd is set only after a successful open, so a test whose last open failed has nothing to
    // close here.
    if (pd != nullptr) predoc_close(&task);
    SykCloseIn(&task);
    SykCloseOut(&task);
    vox_reset();
    SycStaticDataFreeExec();
  }
  // Module init with its options, then the task open on a voice; the two
  // items the open puts are dropped.
  bool open(int voice, std::vector<const char*> task_args = {}, std::vector<const char*> mod_args = {}) {
    // A test may open several times. The pointer is cleared before the new attempt, so that a
    // failed open does not leave TearDown closing the old state a second time.
    if (pd != nullptr) predoc_close(&task);
    pd = nullptr;
    // The first argument is the module's own name, as in argv; the options follow it.
    mod_args.insert(mod_args.begin(), "predoc");
    task_args.insert(task_args.begin(), "predoc");
    // The module options are given anew at each open, so a "/p" from an earlier open in the same
    // test is not passed again.
    predoc_init(nullptr, static_cast<int>(mod_args.size()), mod_args.data());
    int32_t flags[SYC_VOICE_FLAGS] = {};
    flags[voice] = 1;
    if (!predoc_open(&task, flags, static_cast<int>(task_args.size()), task_args.data())) return false;
    pd = static_cast<Predoc*>(SycPrivate(&task));
    // Draining the ring here keeps the items of the open out of the first comparison a test makes.
    opened = out();
    return true;
  }
  SykBuft* in_ring() { return static_cast<SykBuft*>(handle_get(task.in_handle)); }
  // Queues one item. With an empty payload it stays an inline item with its value, so feeding an
  // empty text sends no text block at all. A payload must fit the 16-bit signed length.
  void feed(uint16_t type, uint32_t value, const std::string& payload = "") {
    SycItem item = item_inline(type, value);
    if (!payload.empty()) {
      // The block travels with the item through the ring and is not freed here; out() frees the
      // payloads of the items that predoc puts.
      void* block = malloc(payload.size());
      memcpy(block, payload.data(), payload.size());
      item.length = static_cast<int16_t>(payload.size());
      item.data = reinterpret_cast<uintptr_t>(block);
    }
    ASSERT_GE(SykBuftPut(in_ring(), item), 0);
  }
  // Runs the process step over everything fed.
  void run() {
    testsup::go_script({});
    task.go_calls = 0;  // a new activation
    predoc_run(&task);
    // Predoc must have taken each queued item in this one activation, or the leftovers would show
    // up in the next comparison.
    EXPECT_EQ(SykBuftCount(in_ring()), 0);
  }
  // Text without a flush: what the text reader releases.
  std::string part(const std::string& t) {
    feed(SYC_TXT, 0, t);
    run();
    return out();
  }
  // Text, then a flush that ends the held text; the item lines put, the
  // flush's own line left out.
  std::string text(const std::string& t) {
    feed(SYC_TXT, 0, t);
    feed(SYC_FLUSH, 0);
    run();
    std::string s = out();
    const std::string flush = "SYC_FLUSH        0\n";
    // Removes the flush line only at the very end. A flush that came out ahead of held text would
    // stay in the result and show in the comparison.
    if (s.size() >= flush.size() && s.compare(s.size() - flush.size(), flush.size(), flush) == 0)
      s.resize(s.size() - flush.size());
    return s;
  }
  // Everything put so far, one dumped line per item.
  std::string out() {
    // Items that the general dump does not serve here get a format of their own: a notification
    // prints as a number when inline and in braces when it has a payload, and a phoneme without
    // points prints its two numbers.
    std::string s;
    SykBuft* ring = static_cast<SykBuft*>(handle_get(task.out_handle));
    SycItem item;
    while (SykBuftCount(ring) > 0) {
      SykBuftGet(ring, &item);
      if (item.type == SYC_NOTIF && item.length == 0)
        s += "SYC_NOTIF        " + std::to_string(item_value(item)) + "\n";
      else if (item.type == SYC_NOTIF)
        s += "SYC_NOTIF        {" + std::string(static_cast<char*>(item_ptr(item)), item.length) + "}\n";
      else if (item.type == SYC_PHO && item.length == pho_length(0))
        s += pho_without_points(item);
      else
        s += std::string(item_dump(item, 1, 1)) + "\n";
      if (item.length > 0) free(item_ptr(item));
      // The payload has just been freed, so the ring's own record of the last item is emptied too;
      // otherwise it would still point to freed memory.
      SykBuftLast(ring)->length = 0;
      SykBuftLast(ring)->data = 0;
    }
    return s;
  }
};

TEST_F(Predoc_, CommandsAndTheirItems) {
  struct Case {
    // Examples of the arguments: a pause of "2s" gives 2000 ms and "3mn" gives 3 * 60000 = 180000
    // ms, and a number too large to hold ends at 3600000 ms. \gain without a complete argument
    // stays text, whereas \pitch without one takes the value 1.
    const char* in;
    // Expected values are worked out by command: \absspeed{50} gives 100 * 100 / 50 = 200, and
    // \speed{100} gives -50, half the duration at double speed. Where that division would be by
    // zero, with \speed{-100} or \absspeed{0}, the value is 0. A marker's four bytes are read
    // lowest first: "ABCD" is 0x44434241, or 1145258561; with three bytes after it the marker
    // stays text.
    const char* out;
  } cases[] = {
      {"\\pitch{20} ", "SYC_PARAM        MOD_PITCH # 20\nSYC_TXT          { }\n"},
      {"\\pitch x", "SYC_PARAM        MOD_PITCH # 1\nSYC_TXT          { x}\n"},
      {"\\speed{100}", "SYC_PARAM        MOD_DUREE # -50\n"},
      {"\\speed{-100}", "SYC_PARAM        MOD_DUREE # 0\n"},
      {"\\speed x", "SYC_PARAM        ?15 # 1\nSYC_TXT          { x}\n"},
      {"\\s", "SYC_PARAM        ?15 # 1\n"},
      {"\\absspeed{50}", "SYC_PARAM        ?16 # 200\n"},
      {"\\vitesseabs{0}", "SYC_PARAM        ?16 # 0\n"},
      {"\\tempo{10}", "SYC_PARAM        MOD_DUREE # -10\n"},
      {"\\gain{50}", "SYC_PARAM        MOD_VOLUM # 50\n"},
      {"\\gain{50", "SYC_TXT          {\\gain{50}\n"},
      {"\\gain x", "SYC_TXT          {\\gain x}\n"},
      {"\\R++ a", "SYC_SWITCH_TXT   Nombre Romain = 2\nSYC_TXT          { a}\n"},
      {"\\R- a", "SYC_SWITCH_TXT   Nombre Romain = 0\nSYC_TXT          { a}\n"},
      {"\\P+\r\nb", "SYC_SWITCH_TXT   Punct Prononciation Level = 1\nSYC_TXT          {\r}\nSYC_TXT          {b}\n"},
      {"\\u", "SYC_TXT          {\\u}\n"},
      {"\\durationX{5}", "SYC_PARAM        MOD_DUREE # 1\nSYC_TXT          {X{5}}\n"},
      {"\\dureeabs{5}", "SYC_PARAM        ?16 # 5\n"},
      {"\\dureeabs", "SYC_PARAM        ?16 # 1\n"},
      {"\\pause{2s}", "SYC_SIL          2000 ms\n"},
      {"\\pause{3mn}", "SYC_SIL          180000 ms\n"},
      {"\\pause{250}", "SYC_SIL          250 ms\n"},
      {"\\pause{ 250ms}", "SYC_SIL          250 ms\n"},
      {"\\pause{-5}a", "SYC_TXT          {a}\n"},
      {"\\pause{0}a", "SYC_TXT          {a}\n"},
      {"\\pause{99999999999999999999mn}", "SYC_SIL          3600000 ms\n"},
      {"\\notif{7}", "SYC_NOTIF        7\n"},
      {"\\notif{QK:12}", "SYC_NOTIF        {QK:12}\n"},
      {"a\\{hidden}b", "SYC_TXT          {a}\nSYC_TXT          {b}\n"},
      {"a\\IGNORE{hidden}b", "SYC_TXT          {a}\nSYC_TXT          {b}\n"},
      {"\\rspl<{0}\\rspl>{0}\\rspl<{0}\\rspl>{0}\\rspl<{7}",
       "SYC_SGM          SPD # 1\nSYC_SGM          SPF # 1\nSYC_SGM          SPD # 2\n"
       "SYC_SGM          SPF # 2\nSYC_SGM          SPD # 7\n"},
      {"\\emph<{0}\\emph>{0}\\repr{0}\\repr{0}",
       "SYC_SGM          EMD # 1\nSYC_SGM          EMF # 1\nSYC_SGM          50 # 1\n"
       "SYC_SGM          50 # 2\n"},
      {"\\vox{Irina}", "SYC_VOX          Irina\nSYC_DIACR        Texte accentues\nSYC_ALPHA        dos Code PC/DOS\n"},
      {"\\vox{nobody}a", "SYC_TXT          {a}\n"},
      {"\\vox{}", "SYC_VOX          Olga\nSYC_DIACR        Texte accentues\nSYC_ALPHA        dos Code PC/DOS\n"},
      {"\\diacr{acc}\\alpha{iso}\\prompt{3}", "SYC_PROMPT       3\n"},
      {"\\audio{ f.wav x}",
       "SYC_PHO          #  [  0,0]  50 [  0,0]\nSYC_SIL          50 ms\nSYC_SIG_FILE     {f.wav}\n"},
      {"\\audio{}a", "SYC_TXT          {a}\n"},
      {"\\ZZZZZZ{1}a", "SYC_TXT          {a}\n"},
      {"x\x01" "ABC", "SYC_TXT          {x\x01" "ABC}\n"},
      {"x\x01" "ABCDy", "SYC_TXT          {x}\nSYC_NOTIF        1145258561\nSYC_TXT          {y}\n"},
  };
  // One open serves the whole table, so the cases share state and their order counts: \vox{Irina}
  // leaves her current until the later \vox{} goes back to Olga, the voice of the open.
  ASSERT_TRUE(open(OLGA));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text(c.in), c.out);
  }
}

// The run's text holds words only where the lines predoc puts hold a letter
// or a figure: embedded commands, their arguments and markers hold none.
TEST_F(Predoc_, OnlyTheTextItselfHoldsWords) {
  const struct Case {
    const char* in;  // CP1251
    // In CP1251 the byte 0xA8 is a letter that lies apart from the main Cyrillic range, so it has
    // a case of its own. The bytes 0x85, 0xAB, 0xBB and 0x97 are an ellipsis, quotation marks and
    // a dash, which make no word.
    int words;
  } cases[] = {
      {"\\pitch{50}", 0}, {"\\pause{300}", 0}, {"\\vox{Irina}", 0}, {"\\notif{3}", 0},
      {"\\IGNORE{\xF1\xEB\xEE\xE2\xEE}", 0}, {"\x85", 0}, {"\xAB\xBB \x97", 0}, {"\x01" "ABCD", 0},
      {"\\pitch{50}\xE4\xE0", 1}, {"a\\{hidden}", 1}, {"7", 1}, {"\xA8", 1}, {"x\x01" "ABCD", 1},
  };
  // syc_streams is shared by the whole program: it is reset before the open so that earlier tests
  // do not count, and again at the end for later ones.
  SycStreamReset();
  // Vera reads CP1251, so the bytes of the table reach the output unconverted.
  ASSERT_TRUE(open(VERA));
  EXPECT_EQ(syc_streams.text_judged, 1);  // the input's own text items no longer count
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Cleared before each case, as the count would otherwise carry over from the one before.
    syc_streams.text_words = 0;
    text(c.in);
    EXPECT_EQ(syc_streams.text_words, c.words);
  }
  SycStreamReset();
}

TEST_F(Predoc_, RawItemsNeedTheOptionAndAHarmlessType) {
  testsup::MessageCapture messages;
  ASSERT_TRUE(open(OLGA));
  // Without "/r" the command is still consumed, with a message, and the text after it goes on.
  EXPECT_EQ(text("\\raw{124,0,07}a"), "SYC_TXT          {a}\n");
  EXPECT_NE(messages.text().find("PREDOC: commande raw ignoree.\n"), std::string::npos);
  struct Case {
    // The arguments are item type, length and bytes in hex. With length 0 or -4 the bytes form an
    // inline value, lowest first: "41 42" is 0x4241 = 16961, and "e8 03" is 0x03E8 = 1000. A
    // positive length makes a payload, limited to the bytes present: length 9 with one byte gives
    // "A".
    const char* in;
    // A refused item leaves just the "a" that follows it. Voice 06 is refused because the indexes
    // end at 5, and type 43 because a silence takes a value and not a payload.
    const char* out;
  } cases[] = {
      {"\\raw{127,0,10}a", "SYC_TXT          {a}\n"},
      {"\\raw{125,0,0}a", "SYC_TXT          {a}\n"},
      {"\\raw{1,-4,41 42}a", "SYC_TXT          {a}\n"},
      {"\\raw{1,2,41 42}a", "SYC_TXT          {a}\n"},
      {"\\raw{7}a", "SYC_TXT          {a}\n"},
      {"\\raw{124,-4,41 42}", "SYC_NOTIF        16961\n"},
      {"\\raw{124,2,41 42 43}", "SYC_NOTIF        {AB}\n"},
      {"\\raw{124,9,41}", "SYC_NOTIF        {A}\n"},
      {"\\raw{105,0,14 00 0A 00}", "SYC_PARAM        MOD_PITCH # 20\n"},
      {"\\raw{0x2b, 0, e8 03}", "SYC_SIL          1000 ms\n"},
      {"\\raw{43,3,01 02 03}a", "SYC_TXT          {a}\n"},
      {"\\raw{10,0,06}a", "SYC_TXT          {a}\n"},
      {"\\raw{10,0,02}", "SYC_VOX          Marie\nSYC_DIACR        Texte accentues\nSYC_ALPHA        dos Code PC/DOS\n"},
  };
  // "/r" is an option of the task, not of the module, so it goes in the first list.
  ASSERT_TRUE(open(OLGA, {"/r"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text(c.in), c.out);
  }
}

TEST_F(Predoc_, CodePagesAndTheTypographicTable) {
  const std::string hello = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // "Привет" in UTF-8
  // The same word in both code pages: whichever one is fed, the output is expected in CP1251.
  const std::string cp866 = testsup::to_cp866(hello), cp1251 = testsup::to_cp1251(hello);
  const std::string as1251 = "SYC_TXT          {" + cp1251 + "}\n";
  ASSERT_TRUE(open(OLGA));
  EXPECT_EQ(opened, "SYC_DIACR        Texte accentues\nSYC_ALPHA        iso Code ISO 8859/Latin 1\n");
  EXPECT_EQ(text("\\pitch{20} " + cp866 + ".\n\n"),
            "SYC_PARAM        MOD_PITCH # 20\nSYC_TXT          { " + cp1251 + ".}\nSYC_TXT          {}\n"
            "SYC_SGM          PRG # 1\n");
  // A code page declared by an item or a command switches the conversion.
  feed(SYC_ALPHA, ALPHA_CP1251);
  // The item is consumed: only the text line comes out. The setting then lasts, so each of the
  // next lines has to switch the code page again before it feeds the other form.
  EXPECT_EQ(text(cp1251), as1251);
  feed(SYC_ALPHA, ALPHA_PCDOS);
  EXPECT_EQ(text(cp866), as1251);
  EXPECT_EQ(text("\\alpha{CP1251}" + cp1251), as1251);
  EXPECT_EQ(text("\\alpha{dos}" + cp866), as1251);

  ASSERT_TRUE(open(IRINA));
  // A Russian voice without a code page in its language field reads CP1251.
  EXPECT_EQ(text(cp1251), as1251);
  // The task option wins over the voice: Irina now reads CP866, and below Olga reads CP1251. The
  // option letter may be written in either case.
  ASSERT_TRUE(open(IRINA, {"/c", "dos"}));
  EXPECT_EQ(text(cp866), as1251);
  ASSERT_TRUE(open(OLGA, {"/C", "iso"}));
  EXPECT_EQ(text(cp1251), as1251);
  {
    testsup::MessageCapture messages;
    EXPECT_FALSE(open(IRINA, {"/c", "x"}));
    EXPECT_NE(messages.text().find("Erreur de parametre de codage pour predoc ( -c { d[os] | i[so] } )\n"),
              std::string::npos);
  }
  // "/p" turns the Latin-1 table on, but never over Cyrillic text.
  ASSERT_TRUE(open(OLGA, {}, {"/p"}));
  EXPECT_EQ(opened, "SYC_DIACR        Texte sans accents\nSYC_ALPHA        iso Code ISO 8859/Latin 1\n");
  EXPECT_EQ(text(cp866), as1251);
  ASSERT_TRUE(open(MARIE, {}, {"/p"}));
  // Without a conversion the bytes are read as Windows Latin text, where 0x82 is a low quotation
  // mark and 0x93 an opening one; the table turns them into a plain comma and quote.
  EXPECT_EQ(text("caf\x82 \x93"), "SYC_TXT          {caf, \"}\n");
  ASSERT_TRUE(open(MARIE, {"/c", "d", "/p"}, {"/p"}));
  // The DOS conversion comes first, which makes the same bytes accented letters, and the table
  // then takes the accents off. In the other order the result would be the punctuation seen above.
  EXPECT_EQ(text("caf\x82 \x93"), "SYC_TXT          {cafe o}\n");
  ASSERT_TRUE(open(MARIE, {"/c", "d"}));
  EXPECT_EQ(text("caf\x82"), "SYC_TXT          {caf\xe9}\n");
  // The item switches accent removal on during a run. It comes out as a SYC_PROMPT line with the
  // opposite value, 0 for on and 1 for off, ahead of the text.
  feed(F_SYC_C_NONACC, 1);
  EXPECT_EQ(text("caf\x82"), "SYC_PROMPT       0\nSYC_TXT          {cafe}\n");
  feed(F_SYC_C_NONACC, 0);
  EXPECT_EQ(text("caf\x82"), "SYC_PROMPT       1\nSYC_TXT          {caf\xe9}\n");
}

// UTF-8 Cyrillic text on a Russian voice: one warning a run, decided on the
// first block, the text read as it is; never for CP1251 or CP866 text.
TEST_F(Predoc_, Utf8TextOnARussianVoiceIsTold) {
  const std::string kWarning =
      "PREDOC: text looks like UTF-8; Russian voices read CP1251 or CP866 (convert it with iconv).\n";
  const std::string utf8 = "Привет, мир. Меня зовут Юрий.\n";
  // Counts the warnings of one fresh run. Each piece is fed in an activation of its own, which
  // shows whether the decision is kept or made again for each block.
  auto warnings = [&](int voice, const std::vector<std::string>& pieces) {
    testsup::MessageCapture messages;
    EXPECT_TRUE(open(voice));
    for (const std::string& p : pieces) part(p);
    // The final flush releases held text, so a warning that came this late would be counted as
    // well.
    text("");
    const std::string m = messages.text();
    size_t n = 0;
    for (size_t at = 0; (at = m.find(kWarning, at)) != std::string::npos; at += kWarning.size()) ++n;
    return n;
  };
  struct Case {
    int voice;
    std::vector<std::string> pieces;
    // Three UTF-8 pieces still want one warning. A first block of blanks, or one in CP1251, wants
    // none even though UTF-8 follows, and neither does a French voice.
    size_t want;
  } cases[] = {
      {OLGA, {utf8, utf8, utf8}, 1},
      {IRINA, {utf8}, 1},
      {VERA, {std::string(UTF8_SNIFF_BLOCK, ' '), utf8}, 0},  // the first block decides
      {MARIE, {utf8}, 0},
      {OLGA, {testsup::to_cp866(utf8)}, 0},
      {IRINA, {testsup::to_cp1251(utf8)}, 0},
      {VERA, {testsup::to_cp1251(utf8), utf8}, 0},
      {OLGA, {"ascii only\n"}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(warnings(c.voice, c.pieces), c.want) << c.voice << " " << c.pieces[0].substr(0, 20);
  // The text goes on as the code page says: CP866 to CP1251 for this voice.
  ASSERT_TRUE(open(OLGA));
  // The closing line feed ends the line and is not part of the text item, so it is left out of the
  // expected text.
  std::string kept = utf8.substr(0, utf8.size() - 1);
  cp866_to_cp1251(kept.data());
  // The conversion works in place on a C string, so the length is taken again from its terminator.
  kept.resize(strlen(kept.c_str()));
  EXPECT_EQ(text(utf8), "SYC_TXT          {" + kept + "}\n");
}

TEST_F(Predoc_, MarksAtEmptyLinesAndSentenceEnds) {
  ASSERT_TRUE(open(IRINA));
  // Empty lines before the first text give no mark. After "a" the first empty line puts a PRG, the
  // second a CHP and the third nothing more.
  EXPECT_EQ(text("\n\na\n\n\n\nb"),
            "SYC_TXT          {}\nSYC_TXT          {}\nSYC_TXT          {a}\nSYC_TXT          {}\n"
            "SYC_SGM          PRG # 1\nSYC_TXT          {}\nSYC_SGM          CHP # 1\n"
            "SYC_TXT          {}\nSYC_TXT          {b}\n");
  // The PRG counter runs on from the check above, as no reset came between them.
  EXPECT_EQ(text("c\n\nd"), "SYC_TXT          {c}\nSYC_TXT          {}\nSYC_SGM          PRG # 2\nSYC_TXT          {d}\n");
  // Text waits for a sentence end; a full stop after a figure is none.
  EXPECT_EQ(part("Il a 12. ans"), "");
  // The full stop after "et" ends a sentence and releases everything up to it; " Puis" stays held
  // and opens the next line.
  EXPECT_EQ(part(" et. Puis"), "SYC_TXT          {Il a 12. ans et.}\n");
  // The carriage return before the line feed stays in the text, and "x" is held until the end item
  // below.
  EXPECT_EQ(part(" fin!\r\nx"), "SYC_TXT          { Puis fin!\r}\n");
  // The end of the stream releases held text without a sentence end, and the text has to come out
  // before the end item itself.
  feed(SYC_FIN, SYC_END_STREAM);
  run();
  EXPECT_EQ(out(), "SYC_TXT          {x}\nSYC_FIN          STREAM \n");
}

// A zero byte keeps the words it stands between apart (a run of them is one
// blank, none next to a blank); bytes 3, 4 and 5 are dropped.
TEST_F(Predoc_, ControlBytes) {
  using namespace std::string_literals;
  ASSERT_TRUE(open(IRINA));
  // The s suffix builds the string with its full length; as a plain C string it would end at the
  // first zero byte.
  EXPECT_EQ(text("a\0b c\0\0d e\0 f"s), "SYC_TXT          {a b c d e f}\n");
  EXPECT_EQ(text("a\x03\x04\x05" "b"), "SYC_TXT          {ab}\n");
  // A line holding nothing but a zero byte counts as empty, so it still puts the paragraph mark.
  EXPECT_EQ(text("c\n\0\nd"s), "SYC_TXT          {c}\nSYC_TXT          {}\nSYC_SGM          PRG # 1\nSYC_TXT          {d}\n");
}

TEST_F(Predoc_, OverLongWordsAreCut) {
  testsup::MessageCapture messages;
  // The 294 letters and the six characters of "\phone" or "\audio" make a word of 300.
  const std::string a25(25, 'a'), x300(294, 'x');
  ASSERT_TRUE(open(DORTE));
  struct Case {
    // The Danish limit is 25, so 60 letters become 25, 25 and 10. A word beginning with "\phone"
    // is cut at 256 instead, 6 + 250, which leaves 44 letters, and one beginning with "\audio" is
    // not cut.
    std::string in, out;
  } cases[] = {
      {a25 + " b", a25 + " b"},
      {a25 + "a b", a25 + " a b"},
      {std::string(60, 'a'), a25 + " " + a25 + " " + std::string(10, 'a')},
      {"\\phone" + x300, "\\phone" + x300.substr(0, 250) + " " + x300.substr(250)},
      {"\\audio" + x300, "\\audio" + x300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text(c.in), "SYC_TXT          {" + c.out + "}\n");
  }
  EXPECT_NE(messages.text().find("PREDOC: mot trop long, decoupe du mot.\n"), std::string::npos);
  // A cut that would fall inside a marker goes before it.
  EXPECT_EQ(text(std::string(22, 'a') + "\x01" "ABCDxxxxx"),
            "SYC_TXT          {" + std::string(22, 'a') + " }\nSYC_NOTIF        1145258561\nSYC_TXT          {xxxxx}\n");
}

TEST_F(Predoc_, OverLongSentencesAreCut) {
  testsup::MessageCapture messages;
  std::string words;
  // Each round adds nine letters and a blank, so the 110 words make 1100 characters without a
  // sentence end.
  for (int i = 0; i < 110; ++i) words += "aaaaaaaaa ";
  ASSERT_TRUE(open(IRINA));
  // One round: " ." after the last word before the limit, no PHR mark.
  EXPECT_EQ(part(words), "SYC_TXT          {" + words.substr(0, 1019) + " .}\n");
  EXPECT_NE(messages.text().find("PREDOC: phrase trop longue, decoupe de la phrase.\n"), std::string::npos);
  // The cut stands after 102 words, 102 * 10 - 1 = 1019 characters. The blank after them was not
  // consumed, so the rest starts with it.
  EXPECT_EQ(text(""), "SYC_TXT          {" + words.substr(1019) + "}\n");
  // Cutting in rounds over the held text itself.
  struct Case {
    // The length counts from the start of the sentence: after "A. " or an empty line the cut again
    // falls 1019 characters further on. A run of letters without a blank after its start is cut
    // through at 1024 characters, where " . " goes in.
    std::string in, out;
    // 1 when the cut was made between words, 0 when a single long word was cut or nothing needed
    // cutting.
    int cut;
  } cases[] = {
      {"A. " + words, "A. " + words.substr(0, 1019) + " ." + words.substr(1019), 1},
      {"  " + std::string(1100, 'b'), "  " + std::string(1022, 'b') + " . " + std::string(78, 'b'), 0},
      {std::string(1024, 'b'), std::string(1024, 'b') + " . ", 0},
      {"Short. text", "Short. text", 0},
      {"x\n\n" + words, "x\n\n" + words.substr(0, 1019) + " ." + words.substr(1019), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    pd_text_clear(&pd->held);
    // Fills the held text directly, so the cutting is tested by itself, without the reading and
    // releasing that run() would add.
    ASSERT_EQ(pd_text_insert(&pd->held, 0, c.in.data(), static_cast<int>(c.in.size())), 1);
    predoc_cut_sentences(pd);
    EXPECT_EQ(std::string(pd->held.text, pd->held.length), c.out);
    EXPECT_EQ(pd->sentence_cut, c.cut);
  }
  pd_text_clear(&pd->held);
}

TEST_F(Predoc_, ProsodicEntries) {
  testsup::MessageCapture messages;
  ASSERT_TRUE(open(IRINA));
  struct Case {
    // Brackets and commas in an entry are optional decoration. A marker ahead of a phoneme becomes
    // a notification, while one among its numbers is dropped: "EFGH" does not show in the output.
    const char* in;
    // A phoneme followed by another label without numbers gets 100 and 0, as a0 does before b0.
    // The t0 that ends the entry without numbers puts nothing and is not an error. Phonemes
    // completed before a faulty part are kept, as with the sil that has no duration.
    const char* out;
    bool error;
  } cases[] = {
      {"\\proso{a0\" 80 120 10 90 130}", "SYC_PHO          a0 [ 80,120]  10 [ 90,130]\n", false},
      {"\\proso{[a0\" 80,120] 10 [90,130] 20 [60,0]}",
       "SYC_PHO          a0 [ 80,120]  10 [ 90,130]  20 [ 60,0]\n", false},
      {"\\proso{a0\" 80 120 10 208 130}", "", true},
      {"\\proso{a0\" 80 120 10 90 130 20}", "", true},
      {"\\proso{a0\" 1001 120}", "", true},
      {"\\proso{a0\" 80}", "", true},
      {"\\proso{a0\" 80 120 sil}", "SYC_PHO          a0 (80,120)\n", true},
      {"\\proso{sil 200 a0\" b0\" 90 -7 t0\"}",
       "SYC_SIL          200 ms\nSYC_PHO          a0 (100,0)\nSYC_PHO          b  (90,-7)\n", false},
      {"\\proso{zz\" 80 120}", "", true},
      {"\\proso{\x01" "ABCD a0\" 80 \x01" "EFGH 120}",
       "SYC_NOTIF        1145258561\nSYC_PHO          a0 (80,120)\n", false},
      {"\\proso{a0\" 80 120} Hello.", "SYC_PHO          a0 (80,120)\nSYC_TXT          { Hello.}\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Messages pile up over the table, so the search starts where this case began; an earlier
    // error would otherwise count for each later case.
    const size_t before = messages.text().size();
    EXPECT_EQ(text(c.in), c.out);
    const bool error = messages.text().find("syntax error on prosodic entry : ", before) != std::string::npos;
    EXPECT_EQ(error, c.error);
  }
  // An entry waits for its end; the end of input closes it.
  EXPECT_EQ(part("\\proso{a0\" 80 120\n"), "");
  feed(SYC_NIP, 0);
  run();
  EXPECT_EQ(out(), "SYC_PHO          a0 (80,120)\nSYC_NIP          \n");
  // A long entry is cut at a line feed, or on one line before a phone label,
  // and started again: no phoneme is lost.
  for (const char* gap : {" ", "\n"}) {
    SCOPED_TRACE(gap[0] == ' ' ? "one line" : "lines");
    std::string entry = "\\proso{";
    // 400 phonemes of 11 characters each make 4400, so the entry has to be cut several hundred
    // characters or more before its closing brace.
    for (int i = 0; i < 400; ++i) entry += std::string("a0\" 80 120") + gap;
    entry += "}";
    ASSERT_GT(entry.size(), 4000u);
    const size_t before = messages.text().size();
    std::string all = text(entry);
    int phonemes = 0;
    for (size_t at = 0; (at = all.find("SYC_PHO          a0 (80,120)\n", at)) != std::string::npos; ++at) ++phonemes;
    EXPECT_EQ(phonemes, 400);
    // A cut inside a phoneme's numbers would leave an incomplete entry and a message, so silence
    // here shows that the cuts fall between phonemes.
    EXPECT_EQ(messages.text().find("syntax error", before), std::string::npos);
  }
}

TEST_F(Predoc_, ItemsFromTheInput) {
  testsup::MessageCapture messages;
  ASSERT_TRUE(open(IRINA));
  feed(SYC_VOX_NAME, 0, "Marie");
  // The unknown name is dropped with a message and leaves Marie as the current voice, which is
  // checked below.
  feed(SYC_VOX_NAME, 0, "Nobody");
  feed(SYC_DIACR, 1);
  // A mark with number 0 takes the next count, here 1, while the PRG below keeps the 4 it brings.
  feed(SYC_SGM, item_subcode_value(SGM_SPD, 0));
  feed(SYC_SGM, item_subcode_value(SGM_PRG, 4));
  feed(F_SYC_C_DECODE_SPE, 0);
  // The payload is read like the inside of a \proso entry, so the item comes out as a binary
  // phoneme.
  feed(SYC_PHO, 0, "a0\" 70 0");
  feed(SYC_SIL, 40);
  run();
  EXPECT_EQ(out(),
            "SYC_VOX          Marie\nSYC_DIACR        Texte accentues\nSYC_ALPHA        dos Code PC/DOS\n"
            "SYC_SGM          SPD # 1\nSYC_SGM          PRG # 4\nSYC_PHO          a0 (70,0)\n"
            "SYC_SIL          40 ms\n");
  EXPECT_EQ(pd->base.current_voice, MARIE);
  // Eight items in one activation make a single commit.
  EXPECT_EQ(task.commits, 1);
  EXPECT_NE(messages.text().find(" erreur de voix sur SYC_VOX_NAME. item ignore.\n"), std::string::npos);
  EXPECT_NE(messages.text().find("item F_SYC_C_DECODE_SPE ignore.\n"), std::string::npos);
}

TEST_F(Predoc_, InterruptsAndResets) {
  const std::string cp866 = testsup::to_cp866("\xd0\xb4\xd0\xb0"), cp1251 = testsup::to_cp1251("\xd0\xb4\xd0\xb0");
  ASSERT_TRUE(open(IRINA, {"/c", "i"}));
  SycIntParam block{};
  block.sub = 14;
  block.value = '#';
  // The result is 0 although the setting takes effect: from here "#" begins a marker, as the next
  // line shows.
  EXPECT_EQ(predoc_interrupt(&task, SYC_INT_PARAM, &block), 0);
  EXPECT_EQ(text("x#ABCDy"), "SYC_TXT          {x}\nSYC_NOTIF        1145258561\nSYC_TXT          {y}\n");
  // A reset drops what is held and the counters.
  EXPECT_EQ(part("\\rspl<{0}. held"), "SYC_SGM          SPD # 1\nSYC_TXT          {.}\n");
  EXPECT_EQ(predoc_interrupt(&task, SYC_INT_CLEAR, nullptr), 1);
  // Neither " held" nor a second SPD number appears: the clear emptied the text and set the
  // counter back to its start.
  EXPECT_EQ(text("\\rspl<{0}"), "SYC_SGM          SPD # 1\n");
  // With a voice: that voice's code page sets the conversion again.
  int32_t voice = OLGA;
  EXPECT_EQ(predoc_interrupt(&task, SYC_INT_RESET, &voice), 1);
  // The reset puts the accent and code page items again. Olga's CP866 replaces the "/c i" given at
  // the open.
  EXPECT_EQ(out(), "SYC_DIACR        Texte accentues\nSYC_ALPHA        dos Code PC/DOS\n");
  EXPECT_EQ(text(cp866), "SYC_TXT          {" + cp1251 + "}\n");
  voice = VERA;
  predoc_interrupt(&task, SYC_INT_RESET, &voice);
  // Drops the items the reset put, so the next comparison sees the text alone.
  out();
  EXPECT_EQ(text(cp1251), "SYC_TXT          {" + cp1251 + "}\n");
  EXPECT_EQ(predoc_interrupt(&task, SYC_INT_RESET, nullptr), 1);
  // A reset without a voice goes back to the voice of the open, not to Vera, who was set last.
  EXPECT_EQ(pd->base.current_voice, IRINA);
  EXPECT_EQ(predoc_interrupt(&task, SYC_INT_MARK, nullptr), 0);
}

TEST_F(Predoc_, PausePhoneAndPhoneticWords) {
  ASSERT_TRUE(open(HANS));
  // The phoneme that goes with the short silence before a sound file depends on the voice: ":" for
  // the German one, "#" for Olga in the command table.
  EXPECT_EQ(text("\\audio{f}"), "SYC_PHO          :  [  0,0]  50 [  0,0]\nSYC_SIL          50 ms\nSYC_SIG_FILE     {f}\n");
  ASSERT_TRUE(open(IRINA));
  // "#" divides the phonetic words, so two SYC_EXCEPT items are expected, and what follows the
  // comma is left out.
  std::string words = text("\\phone{ a0\"b0\"#t0\", ignored}");
  EXPECT_NE(words.find("a0b"), std::string::npos) << words;
  EXPECT_EQ(words.find("ignored"), std::string::npos) << words;
  EXPECT_EQ(words.find("SYC_EXCEPT"), 0u);
  // The search starts at 1 to step over the item found at 0, so it succeeds only if there is a
  // second one.
  EXPECT_NE(words.find("SYC_EXCEPT", 1), std::string::npos) << words;
}
}  // namespace
