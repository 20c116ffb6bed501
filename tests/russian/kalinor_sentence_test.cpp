// kalinor's sentence pipeline on hand-made sentence texts: words, separators
// and kept counts, compounds, lone dashes, typed marks, spelled capitals,
// the table limit, normalised readings and the letter tables; and the
// string routines and letter iterator the stages share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "go_script.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "message_capture.h"
#include "russian/kalinor.h"
#include "russian/kalinor_text.h"
#include "task_chain.h"
#include "test_support.h"

using Lines = std::vector<std::string>;
using testsup::from_cp866;
using testsup::to_cp866;

namespace {

const std::string kData = std::string(SORELDA_SOURCE_DIR) + "/data/ru";

// The words as the observer sees them: word, kept marks, separator.
std::string words_of(const RusCan* c) {
  std::string line(c->words[0].kept, '&');
  for (int i = 1; i <= c->count; i++) {
    if (i > 1) line += ' ';
    line += from_cp866(c->word[i]) + std::string(c->words[i].kept, '&') + "[" + from_cp866(c->words[i].separator) + "]";
  }
  return line;
}

struct Seen {
  Lines lines;
  int count = 0;
  int readings = 0;  // readings of all words
};
void observe(const RusCan* c, void* user) {
  Seen* s = static_cast<Seen*>(user);
  s->lines.push_back(words_of(c));
  s->count = c->count;
  s->readings = 0;
  for (int i = 1; i <= c->count; i++) s->readings += c->words[i].count;
}

struct Sentence : ::testing::Test {
  static void SetUpTestSuite() {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    testsup::Messages quiet;
    ASSERT_EQ(kalinor_start(kData.c_str()), 1);
  }
  static void TearDownTestSuite() {
    kalinor_term();
    SycStaticDataFreeExec();
  }
  testsup::TaskChain chain;
  testsup::Messages messages;
  Seen seen;
  RusCan* c = nullptr;
  void SetUp() override {
    testsup::go_script({});  // the stand-in scheduler: no kernel runs here
    ASSERT_EQ(kalinor_open(&chain.task, nullptr, 0, nullptr), 1);
    c = static_cast<RusCan*>(SycPrivate(&chain.task));
    kalinor_observer = observe;
    kalinor_observer_user = &seen;
  }
  void TearDown() override {
    kalinor_observer = nullptr;
    kalinor_close(&chain.task);
  }
  // Runs kalinor_sentence on a UTF-8 sentence text and final punctuation.
  std::string run(const std::string& utf8, const char* punct = ".") {
    std::string text = to_cp866(utf8);
    EXPECT_LT(text.size(), sizeof c->text);
    memcpy(c->text, text.data(), text.size());
    c->text[text.size()] = '\0';
    c->length = static_cast<int>(text.size());
    snprintf(c->punct, sizeof c->punct, "%s", punct);
    kalinor_sentence(c);
    EXPECT_EQ(c->length, 0);
    return seen.lines.empty() ? "" : seen.lines.back();
  }
};

TEST_F(Sentence, CutsTheTextIntoWords) {
  struct Case {
    const char* text;
    const char* punct;
    const char* words;
  } cases[] = {
      {"Слово - слово, ФСБ за<мок ", ".", "сло<<во[_] сло<<во[,] э>фэ>с-бэ<[ ] за<<мок[.]"},
      {"Слово: - слово, слово, - слово ", ".", "сло<<во[:] сло<<во[,] сло<<во[_] сло<<во[.]"},  // a colon stays
      {"1-й раз ", ".", "оди<н[-] й[ ] ра<<з[.]"},
      {"кто-нибудь пришёл ", "?!", "кто<-нибудь[ ] пришё<<л[?!]"},
      {"Ёлка \"зелёная\" ", "...", "ё<лка[ ] зелё<<ная[...]"},
      {"слово - ", ".", "сло<<во[.]"},
      {"- слово ", ".", "сло<<во[.]"},
      {"&мама&, мыла&& раму ", ".", "&ма<<ма&[,] мы<ла&&[ ] ра<<му[.]"},
      {"при\x1F" "вет ", ".", "приве<<т[.]"},
      {"а,.:;бв ", ";", "а>[,.:;] бв[;]"},
  };
  for (const Case& k : cases) EXPECT_EQ(run(k.text, k.punct), k.words) << k.text;
  EXPECT_GT(seen.readings, 0);  // the dictionary knows some of these words
}

TEST_F(Sentence, TypedMarksAreKeptForWordsWithoutReadings) {
  run("за<мок ");
  EXPECT_EQ(c->marks[1].stressed, 1);
  EXPECT_EQ(seen.lines.back(), "за<<мок[.]");
  run("МО>ЛОКО< ");  // marks make the word lower case
  EXPECT_EQ(seen.lines.back(), "мо>локо<<[.]");
  run("ещё ");
  EXPECT_EQ(c->marks[1].yo, 3);
  EXPECT_EQ(seen.lines.back(), "ещё<<[.]");
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The words of a sentence line (one "[separator]" each).
int words_in(const std::string& line) { return static_cast<int>(std::count(line.begin(), line.end(), '[')); }

// The last word of a sentence line with its separator.
std::string last_word(const std::string& line) {
  size_t end = line.size();
  size_t at = line.rfind("] ", end - 1);
  return at == std::string::npos ? line : line.substr(at + 2);
}

// A sentence whose words pass the word table is read in parts, each ended
// with ";" at its best break, the last with the sentence's own punctuation;
// no word is lost.
TEST_F(Sentence, ASentencePastTheWordTableIsReadInPartsAtItsBestBreak) {
  const std::string figures99 = repeat("1", 99);  // сто одиннадцать, 33 times: 66 words
  const struct Case {
    std::string text;
    int words;                       // in all parts
    std::vector<int> parts;          // words of each part
    std::vector<std::string> ends;   // the last word of each part
  } cases[] = {
      // Over the table: the last break where the first word leans on nothing.
      {repeat("да ", 241) + "нет ", 242, {240, 2}, {"да<<[;]", "не<<т[.]"}},
      // After punctuation in the later half, before a break between words.
      {repeat("да ", 200) + "нет, " + repeat("да ", 100), 301, {201, 100}, {"не<<т[;]", "да<<[.]"}},
      // Never after a preposition: в stays with its noun.
      {repeat("да ", 239) + "в доме ", 241, {239, 2}, {"да<<[;]", "до<<ме[.]"}},
      // Hyphen splits that would pass the table split in the next part; a
      // number keeps the word before it.
      {repeat("да ", 238) + "1-й 2-й ", 242, {237, 5}, {"да<<[;]", "й[.]"}},
      // Number words past the table: each figure string whole in one part.
      {"Число " + repeat(figures99 + " ", 4) + "конец ", 266, {199, 67}, {"оди<<ннадцать[;]", "коне<<ц[.]"}},
  };
  for (const Case& k : cases) {
    seen.lines.clear();
    run(k.text);
    ASSERT_EQ(seen.lines.size(), k.parts.size()) << k.text.substr(0, 40);
    int total = 0;
    for (size_t i = 0; i < seen.lines.size(); i++) {
      EXPECT_EQ(words_in(seen.lines[i]), k.parts[i]) << i;
      EXPECT_EQ(last_word(seen.lines[i]), k.ends[i]) << i;
      total += words_in(seen.lines[i]);
    }
    EXPECT_EQ(total, k.words);
  }
  EXPECT_FALSE(messages.has("Too long Sentence"));  // nothing was lost
  // 77 figure compounds split into 154 words in one sentence.
  seen.lines.clear();
  run(repeat("5-й ", 77));
  EXPECT_EQ(seen.lines.size(), 1u);
  EXPECT_EQ(seen.count, 154);
}

TEST_F(Sentence, CapitalsAreSpelledWhenTheyFit) {
  EXPECT_EQ(run("МГУ ЭЛЬ Я "), "э>мгэ>-у<[ ] э<лЬ[ ] я<<[.]");
  EXPECT_EQ(c->words[1].count, 0);  // the spelled word has no reading
  std::string forty;
  for (int i = 0; i < 40; i++) forty += "Ж";
  EXPECT_EQ(run(forty + " "), forty + ">[.]");  // too long spelled: an unknown word
  std::string ninety_nine;
  for (int i = 0; i < RUS_WORD_CHARS; i++) ninety_nine += "я";
  EXPECT_EQ(run(ninety_nine + "я "), ninety_nine.substr(0, 100) + "<<" + ninety_nine.substr(100) + "[.]");  // cut at 99 characters
  ASSERT_NE(c->abz, nullptr);
  EXPECT_EQ(c->abz[1].count, RUS_WORD_CHARS);
}

TEST_F(Sentence, NormalisesTypeCodesSeparatorsAndPunctuation) {
  struct Case {
    uint8_t cls, type, want;
  } cases[] = {{0, 1, 82}, {1, 5, 5},   {2, 1, 9},   {3, 1, 20},  {4, 1, 46}, {5, 1, 50},  {6, 1, 60},
               {7, 1, 20}, {7, 27, 20}, {7, 53, 20}, {7, 79, 20}, {7, 109, 46}, {7, 113, 73}, {7, 120, 120}};
  c->count = 3;
  c->words[1].count = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    c->words[1].reading[i + 1] = RusReading{};
    c->words[1].reading[i + 1].cls = cases[i].cls;
    c->words[1].reading[i + 1].type = cases[i].type;
    c->words[1].reading[i + 1].score = 5;
  }
  strcpy(c->words[1].separator, " - ");
  strcpy(c->words[2].separator, ", \"");
  strcpy(c->words[3].separator, "  ");
  strcpy(c->punct, ".-!");
  kalinor_normalise_readings(c);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    EXPECT_EQ(c->words[1].reading[i + 1].type, cases[i].want) << int(cases[i].cls) << " " << int(cases[i].type);
    EXPECT_EQ(c->words[1].reading[i + 1].score, 0);
  }
  EXPECT_STREQ(c->words[1].separator, "_");
  EXPECT_STREQ(c->words[2].separator, ",");
  EXPECT_STREQ(c->words[3].separator, " ");
  EXPECT_STREQ(c->punct, ".!");
}

TEST_F(Sentence, LetterTablesDescribeEveryLetter) {
  run("Моло<ко> пьёт Дщ ");  // typed marks make a word lower case
  ASSERT_NE(c->abz, nullptr);
  ASSERT_EQ(c->abz_count, 4);
  const Abz& a = c->abz[1];
  ASSERT_EQ(a.count, 6);
  std::string letters;
  for (int i = 0; i < a.count; i++) letters += a.W[i].letter;
  EXPECT_EQ(from_cp866(letters), "МОЛОКО");
  EXPECT_EQ(a.W[0].kind, 0);
  EXPECT_EQ(c->abz[3].W[0].kind, LETTER_CAPITAL);
  EXPECT_EQ(a.W[0].cls, 2 | 0x40);
  EXPECT_EQ(a.W[3].cls, 1 | 4);             // О followed by '<'
  EXPECT_EQ(a.W[5].stress, 1);              // О followed by '>'
  EXPECT_EQ(a.W[5].cls, 1 | 0x80);          // last letter
  EXPECT_EQ(a.W[4].cls, 2 | 0x20);          // К
  EXPECT_EQ(a.marks, 0x11u);
  // Vowel distances count from the last marked vowel, the '>' one (-2, -1,
  // 0); letter-to-sound then recodes them into position classes, every
  // stressed vowel of a word with a main stress taking 0.
  EXPECT_EQ(a.W[1].distance, -2);
  EXPECT_EQ(a.W[3].distance, 0);
  EXPECT_EQ(a.W[5].distance, 0);
  const Abz& b = c->abz[2];
  ASSERT_EQ(b.count, 4);
  EXPECT_EQ(b.W[0].cls, 2 | 8 | 0x20);      // П before a soft sign
  EXPECT_EQ(b.W[1].kind, LETTER_SOFT);
  EXPECT_EQ(from_cp866(std::string(1, b.W[2].letter)), "Ё");
  EXPECT_EQ(b.W[3].cls, 2 | 0x20 | 0x80);
  EXPECT_EQ(b.W[3].word, 2);
  EXPECT_EQ(b.W[3].index, 3);
  kalinor_letters_free(c);
  EXPECT_EQ(c->abz, nullptr);
}

TEST(KalinorText, LengthPrefixedStrings) {
  RusPstr a, b;
  rus_ps_from(a, "hello");
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(rus_ps_pos('l', a), 3);
  EXPECT_EQ(rus_ps_pos('z', a), 0);
  rus_ps_sub(b, a, 2, 3);
  EXPECT_EQ(rus_ps_compare_str(b, "ell"), 0);
  rus_ps_sub(b, a, 4, 10);
  EXPECT_EQ(rus_ps_compare_str(b, "lo"), 0);
  rus_ps_delete(a, 2, 2);
  EXPECT_EQ(rus_ps_compare_str(a, "hlo"), 0);
  rus_ps_delete(a, 3, 9);
  EXPECT_EQ(rus_ps_compare_str(a, "hl"), 0);
  std::string big(300, 'x');
  rus_ps_from(b, big.c_str());
  EXPECT_EQ(b[0], 255);
  rus_ps_append(b, a);
  EXPECT_EQ(b[0], 255);
  rus_ps_from(a, "ab");
  rus_ps_append(a, a);
  EXPECT_EQ(rus_ps_compare_str(a, "abab"), 0);
  char out[3];
  rus_ps_to(out, sizeof out, a);
  EXPECT_STREQ(out, "ab");
  // Comparisons are unsigned and by length.
  RusPstr hi;
  rus_ps_from(hi, "\xE0");
  EXPECT_EQ(rus_ps_compare_str(hi, "a"), 1);
  EXPECT_EQ(rus_ps_compare_str(a, "abab"), 0);
  EXPECT_EQ(rus_ps_compare_str(a, "ababa"), -1);
  EXPECT_EQ(rus_ps_compare_str(a, "aba"), 1);
}

TEST(KalinorText, ZeroTerminatedStrings) {
  char s[8] = "abc";
  rus_insert_char(s, sizeof s, 1, 'X');
  EXPECT_STREQ(s, "aXbc");
  rus_insert(s, sizeof s, 99, "de");
  EXPECT_STREQ(s, "aXbcde");
  rus_insert(s, sizeof s, 0, "123");  // only what fits
  EXPECT_STREQ(s, "1aXbcde");
  rus_delete(s, 1, 2);
  EXPECT_STREQ(s, "1bcde");
  rus_delete(s, 3, 50);
  EXPECT_STREQ(s, "1bc");
  EXPECT_TRUE(rus_contains(s, "bc"));
  EXPECT_EQ(rus_find(s, "c"), 2);
  EXPECT_EQ(rus_find(s, "z"), -1);
  char line[] = "ab\r\ncd";
  rus_cut_line(line);
  EXPECT_STREQ(line, "ab");
}

TEST(KalinorText, LetterIteratorWalksOneWord) {
  std::string w = to_cp866("Съе<>шь");
  letter_start(w.c_str());
  letter_marks_reset(0, 0);
  struct Step {
    int kind, flags;
    const char* letter;
  } steps[] = {{LETTER_CAPITAL, LETTER_FLAG_CONSONANT, "С"},
               {LETTER_HARD, 0, "Ъ"},
               {0, LETTER_FLAG_VOWEL | LETTER_FLAG_MARK, "Е"},
               {0, LETTER_FLAG_CONSONANT, "Ш"},
               {LETTER_SOFT, 0, "Ь"},
               {LETTER_END, LETTER_FLAG_END, ""}};
  for (const Step& s : steps) {
    EXPECT_EQ(letter_next(), s.kind) << s.letter;
    EXPECT_EQ(letter_kind(), s.kind);
    EXPECT_EQ(letter_flags(), s.flags) << s.letter;
    EXPECT_EQ(from_cp866(letter_text()), s.letter);
  }
  EXPECT_EQ(letter_marks(), 0x11u);
  EXPECT_EQ(rus_upper(to_cp866("ё")[0]), to_cp866("Ё")[0]);
  char word[] = "\x80\xA1";  // Аб
  EXPECT_TRUE(rus_lower_word(word));
  EXPECT_EQ(from_cp866(word), "аб");
  EXPECT_FALSE(rus_lower_word(word));
}

}  // namespace
