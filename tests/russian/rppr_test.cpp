// rppr's item handling: word items in, one SYC_RUS_HLP per token out, kept
// items at their places, control tags, exception items, buffer limits and
// the code-page tables.
#include "russian/rppr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "go_script.h"
#include "item_files.h"
#include "kernel/handles.h"
#include "kernel/item_stream.h"
#include "kernel/ring.h"
#include "test_support.h"

namespace {
using testsup::from_cp866;
using testsup::to_cp1251;
using testsup::to_cp866;

// Drives the item handling without a chain around it: a test puts items in the input ring, run()
// feeds them to rppr_item one by one, and out() drains the output ring into strings. The task's
// own pointer and d refer to the same data, so a test can also inspect or change modes and
// counters directly.
struct Chain {
  SycTask t = testsup::closed_task(SYC_ITF_BUFT, SYC_ITF_BUFT);
  RpprData* d = new RpprData{};
  Chain(bool russian = true) {
    SycMessageReset();
    SycStreamReset();
    EXPECT_EQ(SykOpenIn(&t, ""), 1);
    EXPECT_EQ(SykOpenOut(&t, ""), 1);
    // Sets up by hand what OptionsAndPrivateData checks after rppr_open, such as allocated cells
    // and a mark counter of 1, so that items can be handled without going through the option
    // parsing.
    rppr_cells_create(d);
    rppr_reset_modes(d);
    rppr_reset_scan(d);
    d->mark_counter = 1;
    // Flag 1 makes voice 0 the current one, and voice 1 is loaded beside it. Voice 0 is Russian or
    // Danish as the argument says, voice 1 is always Danish, so a test can switch collecting off
    // with a voice item.
    int32_t flags[MAX_SYC_VOX] = {1, 2};
    int32_t languages[MAX_SYC_VOX] = {russian ? LANG_RUSSIAN : LANG_DANISH, LANG_DANISH};
    rppr_set_voices(d, flags, languages, 2, 0);
    t.own = d;
  }
  ~Chain() {
    // Must come before the deletes: the interrupt gets only the task and reaches d through t.own,
    // so d has to be alive still.
    rppr_interrupt(&t, SYC_INT_CLEAR, nullptr);
    rppr_cells_delete(d);
    delete d;
    SykCloseIn(&t);
    SykCloseOut(&t);
  }
  SykBuft* ring(int32_t h) { return static_cast<SykBuft*>(handle_get(h)); }
  // Puts one item in the input ring. A non-empty payload is copied to a malloc block whose address
  // becomes the item's data, replacing any length and data the caller gave; an empty one leaves
  // the item as it is. The length is 16 bits signed, so a payload must stay within 32767 bytes.
  void in(SycItem item, const std::string& payload = "") {
    if (!payload.empty()) {
      void* block = malloc(payload.size());
      memcpy(block, payload.data(), payload.size());
      item = SycItem{item.type, static_cast<int16_t>(payload.size()), reinterpret_cast<uintptr_t>(block)};
    }
    ASSERT_GE(SykBuftPut(ring(t.in_handle), item), 0);
  }
  // Each word item is followed by a separator item holding one space. Both appear in the output
  // when the voice is not Russian.
  void word(const std::string& utf8) {
    in(SycItem{SYC_PTM_WORD, 0, 0}, to_cp1251(utf8));
    in(SycItem{SYC_PTM_SEPR, 0, 0}, " ");
  }
  void words(const std::string& utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
      size_t j = utf8.find(' ', i);
      if (j == std::string::npos) j = utf8.size();
      // Runs of spaces give no empty words. Braces mean nothing here, so "{KLLabel=x Pause=1}"
      // goes in as two words and has to be joined again by the code under test.
      if (j > i) word(utf8.substr(i, j - i));
      i = j + 1;
    }
  }
  void item(uint16_t type, uint32_t value = 0) { in(item_inline(type, value)); }
  // Frees the payload of the output item read last.
  void release_last() {
    // SykBuftLast gives the item inside the ring, not a copy, so clearing length and data here
    // leaves no pointer to the freed block behind.
    SycItem* last = SykBuftLast(ring(t.out_handle));
    if (last->length != 0 && last->data != 0) free(item_ptr(*last));
    last->length = 0;
    last->data = 0;
  }
  // Runs the item handling until the input is empty.
  void run() {
    // The bound turns a handler that never exhausts its input into a test failure instead of a
    // hang.
    for (int guard = 0; guard < 100000; guard++) {
      SycItem it = SycGet(&t);
      if (it.type == SYC_NULL) return;
      rppr_item(&t, d, it);
    }
    FAIL() << "no end";
  }
  // The items put, as text: "w:word:class", "p:text:class", "p:.:eos=yes",
  // "sep", "txt:text", "sgm:kind:n", or "type:value".
  std::vector<std::string> out() {
    std::vector<std::string> lines;
    SycItem it;
    // The loop ends only when the get returns nonzero and the item is SYC_NULL as well; either one
    // alone does not stop it.
    while (SykBuftGet(ring(t.out_handle), &it) == 0 || it.type != SYC_NULL) {
      const char* block = static_cast<const char*>(item_ptr(it));
      if (it.type == SYC_RUS_HLP) {
        SycRusHlpData h{};
        memcpy(&h, block, item_bytes(it));
        // Offset 0 of the text is an empty string, so a zero word, punct, eos or comment offset
        // can stand for an absent field. The tests on h.word, h.punct and the others below rely on
        // that.
        EXPECT_EQ(item_bytes(it) > 28 && h.text[0] == 0, true);
        auto at = [&](int pos) { return std::string(h.text + pos); };
        std::string line;
        if (h.comment && at(h.comment) == "_SEPR_" && at(h.punct) == " ") {
          // The text of a separator takes 10 bytes: 1 for the leading zero, 2 for the space and 7
          // for "_SEPR_" with their ends. With the 28 bytes of the check above that makes 38.
          EXPECT_EQ(item_bytes(it), 38);
          line = "sep";
        } else {
          if (h.word) line = "w:" + from_cp866(at(h.word));
          // Assigns rather than appends, so a token with both a word and a punctuation would show
          // only the punctuation.
          if (h.punct) line = "p:" + from_cp866(at(h.punct));
          if (h.eos) line += ":eos=" + at(h.eos);
          if (h.comment) line += ":" + at(h.comment);
        }
        lines.push_back(line);
      } else if (it.type == SYC_TXT) {
        lines.push_back("txt:" + std::string(block, item_bytes(it)));
      } else if (it.type == SYC_SGM) {
        lines.push_back("sgm:" + std::to_string(item_subcode(item_value(it))) + ":" +
                        std::to_string(item_subvalue(item_value(it))));
      } else if (it.length != 0) {
        // Payloads are decoded as CP866 whatever they hold. A CP1251 word that passes unchanged
        // therefore shows up garbled, and the tests expect it as from_cp866(to_cp1251(...)).
        lines.push_back(std::to_string(it.type) + ":" + from_cp866(std::string(block, item_bytes(it))));
      } else {
        lines.push_back(std::to_string(it.type) + ":" + std::to_string(item_value(it)));
      }
      // Comes after the text has been copied into lines, since block points into the payload freed
      // here.
      release_last();
    }
    return lines;
  }
};

std::string w(const std::string& t) { return "w:" + t + ":_WORD_"; }
const std::string flush = std::to_string(SYC_FLUSH) + ":0";
const std::string notif = std::to_string(SYC_NOTIF) + ":7";

// Without a kept item between them, words follow each other with no "sep". The full stop gives
// both the eos token and a phrase mark of value 1, which goes out before the flush.
TEST(Rppr, WordsPunctuationAndSentenceEnd) {
  Chain c;
  c.words("Привет, мир.");
  c.item(SYC_FLUSH);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("Привет"), "p:,:_PUNCT_", w("мир"), "p:.:eos=yes",
                                                "sgm:48:1", flush}));
}

// A kept item goes out after the tokens of the word before it and is followed by a separator
// token. The flush and the end item get no such separator.
TEST(Rppr, KeptItemsStayBetweenTheirWords) {
  Chain c;
  c.word("один");
  c.item(SYC_NOTIF, 7);
  c.word("два");
  c.item(SYC_FLUSH);
  c.item(SYC_NOTIF, 7);  // no word pending: at once
  c.item(SYC_FIN, SYC_END_STREAM);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("один"), notif, "sep", w("два"), flush, notif, "sep",
                                                std::to_string(SYC_FIN) + ":2"}));
}

// Segment marks from phrase level up end the stretch; smaller ones (and
// marks of a negative kind) are kept between the words.
TEST(Rppr, SegmentMarksByKind) {
  Chain c;
  c.word("да");
  c.item(SYC_SGM, item_subcode_value(SGM_MOR, 1));
  // The upper 16 bits are the kind and the lower 16 the value. 0xFFFF is -1 as a signed kind, but
  // out() prints it unsigned, hence "sgm:65535:2".
  c.item(SYC_SGM, 0xFFFF0002u);
  c.word("нет");
  c.item(SYC_SGM, item_subcode_value(SGM_PHR, 5));
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("да"), "sgm:13:1", "sep", "sgm:65535:2", "sep", w("нет"),
                                                "sgm:48:5"}));
}

// With a Danish current voice the word and separator items go out with their payload unchanged,
// and the notice gets no "sep" after it.
TEST(Rppr, OtherVoicesPassEverything) {
  Chain c(false);
  c.word("да");
  c.item(SYC_NOTIF, 7);
  c.item(SYC_FLUSH);
  c.run();
  std::vector<std::string> want = {std::to_string(SYC_PTM_WORD) + ":" + from_cp866(to_cp1251("да")),
                                   std::to_string(SYC_PTM_SEPR) + ": ", notif, flush};
  EXPECT_EQ(c.out(), want);
}

TEST(Rppr, VoiceItemsSwitchTheCollecting) {
  Chain c(true);
  c.item(SYC_VOX, 1);  // a Danish voice
  c.word("да");
  c.item(SYC_VOX, 0);
  c.word("да");
  c.item(SYC_FLUSH);
  c.run();
  std::vector<std::string> want = {std::to_string(SYC_VOX) + ":1",
                                   std::to_string(SYC_PTM_WORD) + ":" + from_cp866(to_cp1251("да")),
                                   std::to_string(SYC_PTM_SEPR) + ": ", std::to_string(SYC_VOX) + ":0",
                                   w("да"), flush};
  EXPECT_EQ(c.out(), want);
}

// The switch item itself never reaches the output; only its effect shows. Level 2 is set after
// "да", so the brackets of the next word are also read out as words, while level 9 changes nothing
// and leaves no trace.
TEST(Rppr, SwitchItemsBecomeModeTags) {
  Chain c;
  c.word("да");
  c.item(SYC_SWITCH_TXT, item_subcode_value(SWT_PUNCT_LEVEL, 2));
  c.word("(нет)");
  c.item(SYC_SWITCH_TXT, item_subcode_value(SWT_PUNCT_LEVEL, 9));  // no tag
  c.item(SYC_FLUSH);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("да"), "p:(:_PUNCT_", "w:открыть:_SYMBOL_",
                                                "w:скобки:_SYMBOL_", w("нет"), "p:):_PUNCT_",
                                                "w:закрыть:_SYMBOL_", "w:скобки:_SYMBOL_", flush}));
}

TEST(Rppr, ControlTagsKeepTheirWordsAndArriveWhole) {
  Chain c;
  c.words("{Pause=2} два слова {Pitch=90} {KLLabel=x Pause=1}");
  c.item(SYC_FLUSH);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{"txt:{Pause=2}", w("два"), w("слова"), "txt:{Pitch=90}",
                                                "txt:{KLLabel=x Pause=1}", flush}));
}

// A tag as long as a stretch allows keeps every word.
TEST(Rppr, LongControlTagArrivesWhole) {
  Chain c;
  std::string tag = "{Pause=1";
  for (int i = 0; i < 120; i++) tag += " word" + std::to_string(100 + i) + ".";
  tag += " end}";
  // The tag has 8 + 120 * 9 + 5 = 1093 bytes in 122 words. The full stops inside it must not end a
  // sentence, so no phrase mark is expected.
  ASSERT_GT(tag.size(), 1024u);
  c.words("да " + tag + " нет");
  c.item(SYC_FLUSH);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("да"), "txt:" + tag, w("нет"), flush}));
}

TEST(Rppr, CapitalLettersReachCp866) {
  Chain c;
  c.word("Юрий");
  c.item(SYC_FLUSH);
  c.run();
  SycItem it;
  SykBuftGet(c.ring(c.t.out_handle), &it);
  ASSERT_EQ(it.type, SYC_RUS_HLP);
  SycRusHlpData h{};
  memcpy(&h, item_ptr(it), item_bytes(it));
  // Compared as raw CP866 bytes, without the decoding helper: 9E is Ю, E0 is р, A8 is и and A9 is
  // й.
  EXPECT_EQ(std::string(h.text + h.word), "\x9E\xE0\xA8\xA9");
  c.release_last();
}

TEST(Rppr, FullCountsFlushWithoutAnEndItem) {
  Chain c;
  c.word("да");
  for (int i = 0; i < 99; i++) c.item(SYC_NOTIF, 7);
  c.run();
  EXPECT_TRUE(c.out().empty());
  c.item(SYC_NOTIF, 7);  // the 100th kept item
  c.run();
  std::vector<std::string> got = c.out();
  // One word and 100 pairs of notice and separator make 201 lines. The k-th notice stands at 2k -
  // 1, so the last is at 199 and its separator at 200.
  ASSERT_EQ(got.size(), 201u);
  EXPECT_EQ(got[0], w("да"));
  EXPECT_EQ(got[199], notif);
  EXPECT_EQ(got[200], "sep");
}

// A stretch longer than the join buffer loses no word, and a number that
// ends one forced stretch still takes its title from the next.
TEST(Rppr, LongStretchesLoseNothing) {
  Chain c;
  for (int i = 0; i < 300; i++) c.word("слово" + std::to_string(i % 10) + "ааааа");
  c.item(SYC_FLUSH);
  c.run();
  std::vector<std::string> got = c.out();
  ASSERT_EQ(got.size(), 300u * 3 + 1);  // each word gives a word, a number, a word
  for (int i = 0; i < 300; i++) {
    EXPECT_EQ(got[3 * i], w("слово")) << i;
    EXPECT_EQ(got[3 * i + 1], "w:" + std::to_string(i % 10) + ":_CARDINAL_") << i;
  }

  Chain n;
  for (int i = 0; i < 249; i++) n.word("да");
  // This is the 250th word, the one that fills the stretch, so "руб." arrives in the next. The
  // title must still agree with the 5, and its full stop gives no sentence end: 249 + 1 + 1 and
  // the flush make 252.
  n.word("5");
  n.word("руб.");
  n.item(SYC_FLUSH);
  n.run();
  got = n.out();
  ASSERT_EQ(got.size(), 252u);
  EXPECT_EQ(got[249], "w:5:_CARDINAL_");
  EXPECT_EQ(got[250], "w:рублей:_TITLE_");
}

// Tokens beyond the cells are scanned in a second round; a kept item still
// comes right after the tokens of its word.
TEST(Rppr, ManyTokensKeepTheirPlaces) {
  Chain c;
  for (int i = 0; i < 200; i++) c.word("±a");
  c.item(SYC_NOTIF, 7);
  // 200 + 49 words stay one below the 250 that force a stretch out, so the number of tokens is
  // what is tested. Each word gives 4 tokens: the first 200 fill places 0 to 799, then come the
  // notice, its separator and the "плюс" of the next word at 802.
  for (int i = 0; i < 49; i++) c.word("±a");
  c.item(SYC_FLUSH);
  c.run();
  std::vector<std::string> got = c.out();
  ASSERT_EQ(got.size(), 249u * 4 + 3);
  EXPECT_EQ(got[799], w("а"));
  EXPECT_EQ(got[800], notif);
  EXPECT_EQ(got[801], "sep");
  EXPECT_EQ(got[802], "w:плюс:_SYMBOL_");
}

// Builds an exception payload of 1292 zero bytes with three texts at fixed offsets. Each replace
// overwrites as many bytes as it inserts, so the size holds, and the zeros left over end each
// text. The phonetics have 768 bytes before the next field, reglo 256.
std::string except_payload(const std::string& phone, const std::string& reglo, const std::string& ortho) {
  std::string p(1292, '\0');
  p.replace(10, phone.size(), phone);
  p.replace(778, reglo.size(), reglo);
  p.replace(1034, ortho.size(), ortho);
  return p;
}

// A word is read from either text field, and phonetics given beside it are only reported.
// Phonetics alone are dropped with a message, and an item with all fields empty gives nothing, so
// five items yield two words.
TEST(Rppr, ExceptionItemsAreReadFromTheirWords) {
  Chain c;
  testsup::MessageCapture messages;
  c.in(SycItem{SYC_EXCEPT, 0, 0}, except_payload("a0b'i0", "", to_cp1251("Юла")));
  c.in(SycItem{SYC_EXCEPT, 0, 0}, except_payload("", to_cp1251("кот"), ""));
  c.in(SycItem{SYC_EXCEPT, 0, 0}, except_payload("a0", "", ""));
  c.in(SycItem{SYC_EXCEPT, 0, 0}, except_payload("", "", ""));
  c.in(SycItem{SYC_EXCEPT, 0, 0}, "ab");  // short payload: empty fields
  c.item(SYC_FLUSH);
  c.run();
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("Юла"), w("кот"), flush}));
  std::string text = messages.text();
  EXPECT_NE(text.find("phonetics not used, word read"), std::string::npos) << text;
  EXPECT_NE(text.find("phonetic input \"a0\" dropped"), std::string::npos) << text;
}

TEST(Rppr, InterruptsResetTheStretchAndModes) {
  Chain c;
  c.word("да");
  c.item(SYC_NOTIF, 7);
  c.run();
  // Both modes are moved off their defaults so that the checks below can tell a reset from values
  // never touched.
  c.d->p_mode = 2;
  c.d->r_mode = 0;
  int voice = 1;
  EXPECT_EQ(rppr_interrupt(&c.t, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(c.d->voice, 1);
  EXPECT_EQ(c.d->current_russian, 0);
  EXPECT_EQ(c.d->cells_used, 0);
  EXPECT_EQ(c.d->kept_count, 0);
  EXPECT_EQ(c.d->p_mode, 0);
  EXPECT_EQ(c.d->r_mode, 1);
  EXPECT_EQ(rppr_interrupt(&c.t, SYC_INT_PARAM, nullptr), 0);
  EXPECT_EQ(rppr_interrupt(&c.t, SYC_INT_CLEAR, nullptr), 1);
  c.item(SYC_FLUSH);
  c.run();
  // Only the flush comes out: the word and the notice collected before the interrupts are gone,
  // not merely delayed.
  EXPECT_EQ(c.out(), (std::vector<std::string>{flush}));
}

TEST(Rppr, CodePageTables) {
  struct { std::string in, out; } cp866[] = {
      {to_cp1251("Юрий Яша ёж"), to_cp866("Юрий Яша ёж")},
      {"a\x95z", "a\xF9z"},
      {"a\xA0z", "az"},  // a byte without an equivalent is dropped, the text goes on
      {"ok\x80z\x80", "okz"},
  };
  for (auto& c : cp866) {
    std::string s = c.in;
    rppr_cp1251_to_cp866(s.data());
    // The conversion works in place and may shorten the text, but the std::string keeps its old
    // size. Reading through c_str() stops at the new end: "a\xA0z" becomes "az" and a zero, still
    // 3 bytes long by size().
    EXPECT_EQ(std::string(s.c_str()), c.out);
  }
  struct { std::string in, out; } dos[] = {
      {"caf\xE9", "caf\x82"}, {"\x97", "\xC4"}, {"\xB3\xB7", "\xFC\xF9"}, {"a\xA0z", "az"}, {"a\x80", "a"},
  };
  for (auto& c : dos) {
    std::string s = c.in;
    rppr_latin1_to_dos(s.data());
    EXPECT_EQ(std::string(s.c_str()), c.out);
  }
}
}  // namespace

namespace {
// The value after /a is accepted as "dos" or as "Iso" with a capital. An unknown value, a missing
// one, or another option in its place makes the open fail with the usage message and no private
// data, while a lone "/d" after a valid value does no harm.
TEST(RpprOpen, OptionsAndPrivateData) {
  struct { std::vector<const char*> argv; int result; } cases[] = {
      {{"rppr"}, 1}, {{"rppr", "/a", "dos"}, 1}, {{"rppr", "/a", "Iso", "/d"}, 1},
      {{"rppr", "/a", "x"}, 0}, {{"rppr", "/a"}, 0}, {{"rppr", "/a", "/d"}, 0},
  };
  int32_t flags[MAX_SYC_VOX] = {};
  for (auto& c : cases) {
    SycMessageReset();
    testsup::MessageCapture messages;
    SycTask t = testsup::closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
    int argc = static_cast<int>(c.argv.size());
    ASSERT_EQ(rppr_open(&t, flags, argc, c.argv.data()), c.result) << c.argv.size();
    if (c.result == 0) {
      EXPECT_EQ(messages.text(), "\tINTERVENTION   \tParameter error for rppr: -a { d[os] | i[so] }\n");
      EXPECT_EQ(t.own, nullptr);
      // A failed open has left t.own null, so there is nothing to close.
      continue;
    }
    RpprData* d = static_cast<RpprData*>(SycPrivate(&t));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->cells[RPPR_CELLS - 1], nullptr);
    EXPECT_EQ(d->r_mode, 1);
    EXPECT_EQ(d->mark_counter, 1);
    EXPECT_EQ(d->current_russian, 0);  // no voices loaded
    rppr_close(&t);
    EXPECT_EQ(t.own, nullptr);
  }
}

TEST(RpprOpen, VoiceFlags) {
  RpprData d{};
  int32_t flags[MAX_SYC_VOX] = {2, 1, 3, 0, 1};
  int32_t languages[MAX_SYC_VOX] = {LANG_RUSSIAN, LANG_RUSSIAN, LANG_ENGLISH, LANG_RUSSIAN, LANG_RUSSIAN};
  rppr_set_voices(&d, flags, languages, 4, 3);
  EXPECT_EQ(d.voice, 1);
  EXPECT_EQ(d.current_russian, 1);
  // Voices 0 and 1 are loaded and Russian. Voice 2 is English, voice 3 has flag 0, and voice 4
  // lies past the count of 4, so its flag 1 is not looked at. Flag 1 at voice 1 also wins over the
  // 3 passed as last argument.
  EXPECT_EQ(std::vector<int>(d.russian, d.russian + 5), (std::vector<int>{1, 1, 0, 0, 0}));
  int32_t none[MAX_SYC_VOX] = {2, 0, 0, 0};
  rppr_set_voices(&d, none, languages, 4, 0);
  EXPECT_EQ(d.voice, 0);
  EXPECT_EQ(d.current_russian, 1);
  rppr_select_voice(&d, 40);
  EXPECT_EQ(d.current_russian, 0);
}
}  // namespace

namespace {
// The process step reads until the input is empty, flushing on answer 2;
// an unknown answer ends the run with reason 48.
TEST(RpprRun, ProcessStepAndDescriptor) {
  Chain c;
  c.words("да.");
  c.item(SYC_FLUSH);
  testsup::go_script({SYC_MODE_PASS});
  EXPECT_EQ(rppr_run(&c.t), 0);
  EXPECT_EQ(c.out(), (std::vector<std::string>{w("да"), "p:.:eos=yes", "sgm:48:1", flush}));

  testsup::MessageCapture messages;
  c.t.go_calls = 0;
  // 7 is no answer the process step knows. The reason 48 is both returned by the run and sent on
  // as the value of an end item, so the next task in the chain sees it too.
  testsup::go_script({7});
  EXPECT_EQ(rppr_run(&c.t), 48);
  EXPECT_NE(messages.text().find("Unknown SykGo return value \n"), std::string::npos);
  EXPECT_EQ(c.out(), (std::vector<std::string>{std::to_string(SYC_FIN) + ":48"}));

  EXPECT_EQ(rppr_module.TaskOpen, rppr_open);
  EXPECT_EQ(rppr_module.TaskRun, rppr_run);
  EXPECT_EQ(rppr_module.TaskIntr, rppr_interrupt);
  EXPECT_STREQ(rppr_module.Name, "rppr   1.0    11/27/99 (pre-processing - RUSSIAN)");
  EXPECT_EQ(rppr_module.ModInit(nullptr, 0, nullptr), 1);
}
}  // namespace
