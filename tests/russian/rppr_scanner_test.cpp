// Russian scanner: inputs to tokens (key, text, class) and group counts,
// the text conversions, and a random run over CP1251 stretches.
#include "russian/rppr_scanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "russian/rppr_text.h"
#include "test_support.h"

namespace {
using testsup::from_cp1251;
using testsup::to_cp1251;

// Runs the scanner on CP1251 stretches and compares the token cells and group counts it leaves in
// RpprData. Data owns that state: load() puts a stretch in the join buffer, rppr_scan() turns it
// into cells, and tokens() and groups() read the result as plain strings and numbers. The table
// tests expect one scan to use up the stretch, while the limit tests scan again as long as the
// result is nonzero. Between such rounds clear_tokens() has to give the cells back, or the next
// scan would start with them still taken.
struct Data {
  std::unique_ptr<RpprData> d{new RpprData{}};
  Data() {
    rppr_cells_create(d.get());
    rppr_reset_modes(d.get());
    rppr_reset_scan(d.get());
  }
  // The cells are released while the RpprData that points to them still exists; the unique_ptr
  // frees it only after this body.
  ~Data() { rppr_cells_delete(d.get()); }
  // Replaces the stretch from the start of the buffer without a bounds check or a terminator, so
  // the text must fit and join_length alone tells where it ends.
  void load(const std::string& cp1251) {
    memcpy(d->join, cp1251.data(), cp1251.size());
    d->join_length = static_cast<int>(cp1251.size());
  }
  // One token cell as "w:text:class", "p:text:class" (or ":eos=verdict"), "t:text".
  std::string token(int i) {
    // The cell is probed key by key. Punctuation replaces a word, a control text returns at once
    // without a class, and the verdict comes before the class, so a sentence end reads
    // "p:.:eos=yes".
    Cell* c = d->cells[i];
    std::string out;
    if (const char* w = cell_pget(CellKey::Rus_HLP_word, c)) out = "w:" + from_cp1251(w);
    if (const char* p = cell_pget(CellKey::Rus_HLP_punct, c)) out = "p:" + from_cp1251(p);
    if (const char* t = cell_pget(CellKey::Rus_HLP_text, c)) return "t:" + std::string(t);
    if (const char* e = cell_pget(CellKey::Rus_HLP_eos, c)) out += ":eos=" + std::string(e);
    if (const char* k = cell_pget(CellKey::Rus_HLP_comment, c)) out += ":" + std::string(k);
    return out;
  }
  // A start above 0 leaves out cells that were taken before the scan.
  std::vector<std::string> tokens(int from = 0) {
    std::vector<std::string> out;
    for (int i = from; i < d->cells_used; i++) out.push_back(token(i));
    return out;
  }
  std::vector<int> groups() { return std::vector<int>(d->groups, d->groups + d->group_count); }
  // Cells are emptied as well as released, so that token() cannot find an old key in a cell used
  // again. The join buffer is untouched and keeps the text still to be scanned.
  void clear_tokens(int from) {
    for (int i = from; i < d->cells_used; i++) cell_reset(d->cells[i]);
    d->cells_used = from;
  }
};

// The defaults are R mode 1 and P mode 0; a row names the modes only when it needs others, and the
// R mode comes first.
struct Case {
  const char* text;  // UTF-8, converted to CP1251
  std::vector<std::string> tokens;
  std::vector<int> groups;
  int r_mode = 1, p_mode = 0;
};

class ScannerCases : public ::testing::TestWithParam<Case> {};

TEST_P(ScannerCases, TokensAndGroups) {
  const Case& c = GetParam();
  Data data;
  // The modes are set after the constructor, which resets them and would otherwise undo the row's
  // choice.
  data.d->r_mode = c.r_mode;
  data.d->p_mode = c.p_mode;
  data.load(to_cp1251(c.text));
  // Zero means that no text is left for another round, which the join_length check below confirms.
  EXPECT_EQ(rppr_scan(data.d.get()), 0);
  EXPECT_EQ(data.tokens(), c.tokens) << c.text;
  EXPECT_EQ(data.groups(), c.groups) << c.text;
  EXPECT_EQ(data.d->join_length, 0);
}

// The class carries its leading colon because w() appends it directly: w("да") gives
// "w:да:_WORD_", the form token() returns.
const char* const W = ":_WORD_";
std::string w(const std::string& t, const std::string& cls = W) { return "w:" + t + cls; }
std::string num(const std::string& t) { return "w:" + t + ":_CARDINAL_"; }
std::string sym(const std::string& t) { return "w:" + t + ":_SYMBOL_"; }
std::string web(const std::string& t) { return "w:" + t + ":_WEB_"; }

// The groups of a row add up to its tokens: "Привет, мир. " gives four tokens in groups of 2 and
// 2, each word with the sign behind it. Near-identical inputs mark the borders between rules.
// 1.000.000 is one number, but 1.000 is read as a decimal, figure by figure; one or two decimals
// get a denominator word, as in 1,5 and -12,25, while 3,14159 gets none. 12.04 is a date, 12.50 a
// decimal. XIV is a numeral in R mode 1 and a plain word in mode 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScannerCases,
    ::testing::Values(
        // Numbers: thousands separators, decimals, exponents, hyphens, signs.
        Case{"1.000.000 ", {num("1000000")}, {1}},
        Case{"1.000 ", {num("1"), num("и"), num("0"), num("0"), num("0")}, {5}},
        Case{"1,000,000 ", {num("1000000")}, {1}},
        Case{"1,5 ", {num("1"), num("и"), num("5"), num("десятых")}, {4}},
        Case{"3,14159 ", {num("3"), num("и"), num("1"), num("4"), num("1"), num("5"), num("9")}, {7}},
        Case{"-12,25 ", {num("минус"), num("12"), num("и"), num("25"), num("сотых")}, {5}},
        Case{"-1,5E-3 ",
             {"w:минус:_REAL_E_", "w:1:_REAL_E_", "w:и:_REAL_E_", "w:5:_REAL_E_",
              "w:десятых:_REAL_E_", "w:умноженное:_REAL_E_", "w:на:_REAL_E_", "w:10:_REAL_E_",
              "w:степень:_REAL_E_", "w:минус:_REAL_E_", "w:3:_REAL_E_"},
             {11}},
        // Ordinals, dates and times are one token group each.
        Case{"3-й ", {"w:3й:_ORDINAL_"}, {1}},
        Case{"05-го ", {"w:5го:_ORDINAL_"}, {1}},
        Case{"5-метровый ", {w("5-метровый")}, {1}},
        Case{"01.02.2023 ", {"w:1:_DATE_", "w:февраля:_DATE_", "w:2023:_DATE_", "w:года:_DATE_"}, {4}},
        Case{"1.09.23 ", {"w:1:_DATE_", "w:сентября:_DATE_", "w:23го:_DATE_", "w:года:_DATE_"}, {4}},
        Case{"12.04 ", {"w:12:_DATE_", "w:апреля:_DATE_"}, {2}},
        Case{"12.50 ", {num("12"), num("и"), num("50"), num("сотых")}, {4}},
        Case{"2.5 ", {num("2"), num("и"), num("5"), num("десятых")}, {4}},
        Case{"13:00 ", {"w:13:_TIME_", "w:ноль-ноль:_TIME_"}, {2}},
        Case{"7:05 ", {"w:7:_TIME_", "w:ноль:_TIME_", "w:5:_TIME_"}, {3}},
        Case{"2:1 ", {num("2"), "p:::_PUNCT_", num("1")}, {3}},
        Case{"5 + 3 ", {num("5"), "w:плюс:_MATH_", num("3")}, {1, 1, 1}},
        // A word longer than a token text is stored in pieces of 99.
        Case{"777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777777 ",
             {num(std::string(99, '7')), num(std::string(21, '7'))}, {2}},
        Case{"5 - 3 ", {num("5"), "w:минус:_MATH_", num("3")}, {1, 1, 1}},
        // Titles: after a number only, and the dot behind them yields nothing.
        Case{"тел. 5 ", {"w:телефон:_TITLE_", num("5")}, {1, 1}},
        Case{"5 руб. ", {num("5"), "w:рублей:_TITLE_"}, {1, 1}},
        Case{"5 коп. ", {num("5"), "w:копеек:_TITLE_"}, {1, 1}},
        Case{"руб. ", {w("руб"), "p:.:eos=yes"}, {2}},
        // Roman numerals under the R modes: read as ordinals ("14ъ", any form).
        Case{"XIV ", {w("14ъ")}, {1}},
        Case{"I ", {w("ай")}, {1}},
        Case{"MCMXCIX ", {w("1999ъ")}, {1}},
        Case{"XIV ", {w("ксив")}, {1}, 0},
        Case{"I ", {w("1ъ")}, {1}, 2},
        Case{"IIII ", {w("и"), w("и"), w("и"), w("и")}, {4}},
        Case{"XIV, ", {w("14ъ"), "p:,:_PUNCT_"}, {2}},
        // A lone I, V or X after a capitalised word is a ruler's number.
        Case{"Пётр I ", {w("Пётр"), w("1ъ")}, {1, 1}},
        Case{"Карл V, и I ", {w("Карл"), w("5ъ"), "p:,:_PUNCT_", w("и"), w("ай")}, {1, 2, 1, 1}},
        // Words: spelled, kept, transliterated, compounds, capital YA.
        Case{"СССР ", {w("эс"), w("эс"), w("эс"), w("эр")}, {4}},
        Case{"Б ", {w("Б")}, {1}},
        Case{"BBC ", {w("ббк")}, {1}},
        Case{"Яблоко ", {w("яблоко")}, {1}},
        Case{"что-то ", {w("что-то")}, {1}},
        Case{"из-за< кое-где ", {w("из-за<"), w("кое-где")}, {1, 1}},
        Case{"что-то- ", {w("что-то"), "p:-:_PUNCT_"}, {2}},
        Case{"e-mail ", {w("э"), w("маил")}, {2}},
        Case{"мо<ре ", {w("мо<ре")}, {1}},
        Case{"shop the york you hi ", {w("шоп"), w("тэ"), w("ёрк"), w("йу"), w("хай")}, {1, 1, 1, 1, 1}},
        // Sentences.
        Case{"Привет, мир. ", {w("Привет"), "p:,:_PUNCT_", w("мир"), "p:.:eos=yes"}, {2, 2}},
        Case{"Hello. World ", {w("хэлло"), "p:.:eos=yes", w("уорлд")}, {2, 1}},
        Case{"конец... ", {w("конец"), "p:...:eos=yes"}, {2}},
        Case{"да… ..... ", {w("да"), "p:...:eos=yes", "p:.:eos=maybe"}, {2, 1}},
        Case{"Что?! ", {w("Что"), "p:?:eos=yes"}, {2}},
        Case{"Да!!! ", {w("Да"), sym("восклицательный"), sym("знак"), sym("восклицательный"),
                        sym("знак"), "p:!:eos=yes"},
             {6}, 1, 2},
        // Symbols (repeat rule) and addresses.
        Case{"$$$ ", {sym("доллар"), sym("доллар")}, {2}},
        Case{"§ € ", {sym("параграф"), sym("евро")}, {1, 1}},
        // Signs that belong to a number read as its unit; figures in groups of three.
        Case{"$10 20 $ 5 € ", {num("10"), num("долларов"), num("20"), sym("долларов"), num("5"), sym("евро")},
             {2, 1, 1, 1, 1}},
        Case{"30 °C ", {num("30"), sym("градусов"), sym("цельсия")}, {1, 2}},
        Case{"45 000 1 000 000 ", {num("45000"), num("1000000")}, {1, 1}},
        Case{"2020 100 ", {num("2020"), num("100")}, {1, 1}},
        Case{"http://www.x1.ru/%20a ",
             {web("хатэтэ"), web("пэ"), web("двоеточие"), web("полоса"), web("полоса"), web("вэ"),
              web("вэ"), web("вэ"), web("точка"), web("икс"), web("1"), web("точка"), web("эр"),
              web("у"), web("полоса"), web("процентов"), web("2"), web("0"), web("а")},
             {19}},
        Case{"ivan@yandex.com ", {web("иван"), web("собака"), web("яндэкс"), web("точка"), web("ком")}, {5}},
        Case{"ivan@yandex.ru ", {w("иван"), sym("собака"), w("яндэкс"), sym("точка"), "p:.:eos=no", w("ру")}, {6}},
        // Punctuation under the P modes, quotes, dashes, control characters.
        Case{"(да) ", {"p:(:_PUNCT_", w("да"), "p:):_PUNCT_"}, {3}},
        Case{"(да) ", {"p:(:_PUNCT_", sym("открыть"), sym("скобки"), w("да"), "p:):_PUNCT_",
                       sym("закрыть"), sym("скобки")},
             {7}, 1, 1},
        Case{"«да» ", {"p::_GARBAGE_", w("да"), "p::_GARBAGE_"}, {3}},
        Case{"\x01\x02 — ", {"p::_GARBAGE_", "p::_GARBAGE_"}, {1, 1}},
        // Mode tags and control tags.
        Case{"\\P++ ; \\P- ; ", {"p::_GARBAGE_", "p:;:_PUNCT_", sym("точка"), sym("с"), sym("запятой"),
                                 "p::_GARBAGE_", "p:;:_PUNCT_"},
             {1, 4, 1, 1}},
        Case{"{Pause=2} два слова {Pitch=90} ",
             {"t:{Pause=2}", w("два"), w("слова"), "t:{Pitch=90}"}, {1, 1, 1, 1}},
        Case{"{KLLabel=x Pause=1} ", {"t:{KLLabel=x", "t:Pause=1}"}, {1, 1}},
        Case{"{Pause=2 да ", {"p:{:_PUNCT_", w("паусэ"), sym("равный"), num("2"), w("да")}, {4, 1}}));

TEST(ScannerText, RomanValues) {
  // Zero stands for letters that do not form an accepted numeral. The rule is looser than the
  // classical spelling in places: VL counts as 50 - 5 = 45, yet VX and IIII give 0.
  struct { const char* letters; int value; } cases[] = {
      {"XIV", 14}, {"MCMXCIX", 1999}, {"IIII", 0}, {"VX", 0}, {"XL", 40}, {"VL", 45},
      {"IX", 9}, {"XIX", 19}, {"XXXIX", 39}, {"XXXXIX", 0}, {"XCIX", 99}, {"LX", 60}, {"XLX", 0}, {"CD", 400}, {"MMMCMXCIX", 3999}, {"IVI", 0},
  };
  for (auto& c : cases) EXPECT_EQ(roman_value(c.letters), c.value) << c.letters;
}

TEST(ScannerText, Transliteration) {
  struct { const char* latin; const char* cyrillic; } cases[] = {
      {"shop", "шоп "}, {"the", "тэ "}, {"york", "ёрк "}, {"you", "йу "}, {"hi", "хай "},
      {"cat", "кат "}, {"city", "ситй "}, {"chess", "чэсс "}, {"news", "нюс "}, {"tsar", "цар "},
      {"boil", "буал "}, {"schema", "щэма "}, {"yes", "ес "}, {"tea", "ти "}, {"x", "кс "},
  };
  for (auto& c : cases) {
    // The conversions append to the list, so each case needs a fresh one. The result is the number
    // of words added, and each word is followed by a blank.
    std::string list;
    EXPECT_EQ(text_translit(list, c.latin), 1);
    EXPECT_EQ(from_cp1251(list), c.cyrillic) << c.latin;
  }
}

TEST(ScannerText, CountsOfConversions) {
  std::string list;
  // The count is of words, not of characters: й gives two words and the figure 1 gives none.
  EXPECT_EQ(text_letters(list, to_cp1251("й1")), 2);
  EXPECT_EQ(from_cp1251(list), "и короткое ");
  list.clear();
  // Inputs these conversions do not handle return 0 and add nothing. The list is not cleared
  // before text_math, so the last comparison would also show any stray text from here.
  EXPECT_EQ(text_figures(list, "a-b"), 0);
  EXPECT_EQ(text_symbol(list, 'A'), 0);
  EXPECT_EQ(text_math(list, 0xB1), 3);
  EXPECT_EQ(from_cp1251(list), " плюс или минус ");
}

// Tokens that do not fit the cells stop the scan; the rest is rescanned in
// the next round and nothing is lost.
TEST(ScannerLimit, EarlyStopLosesNoToken) {
  Data data;
  std::string text;
  // Each "±a" gives four tokens in one group, плюс, или, минус and а, so 250 of them make 1000
  // tokens.
  for (int i = 0; i < 250; i++) text += to_cp1251("±a ");
  data.load(text);
  // Ten cells count as already taken by input, so tokens start at cell 10 and the scan has less
  // room.
  data.d->cells_used = data.d->input_cells = 10;
  int rounds = 0, total = 0, groups = 0;
  int more = 1;
  while (more) {
    more = rppr_scan(data.d.get());
    ASSERT_LE(data.d->cells_used, RPPR_CELL_LIMIT);
    auto t = data.tokens(10);
    // Stepping by four from the start of each round also checks that the stop fell between groups:
    // a split group would shift плюс and а from their places.
    for (size_t i = 0; i < t.size(); i += 4) {
      ASSERT_EQ(t[i], sym("плюс"));
      ASSERT_EQ(t[i + 3], w("а"));
    }
    total += static_cast<int>(t.size());
    for (int g : data.groups()) EXPECT_EQ(g, 4);
    // Group counts belong to a single scan, so they are summed before the next one replaces them.
    groups += data.d->group_count;
    data.clear_tokens(10);
    rounds++;
  }
  EXPECT_EQ(total, 1000);
  EXPECT_EQ(groups, 250);
  EXPECT_EQ(rounds, 2);
}

// A single lexeme too large for the cells becomes one word.
TEST(ScannerLimit, OversizedLexemeIsOneWord) {
  Data data;
  // The whole braces expression is one lexeme of 7 + 1600 + 1 characters, with a blank after it,
  // so it cannot be divided at a group border like the text of the previous test.
  std::string text = "{Pause=";
  for (int i = 0; i < 800; i++) text += " a";
  text += "} ";
  data.load(text);
  EXPECT_EQ(rppr_scan(data.d.get()), 0);
  ASSERT_EQ(data.d->cells_used, 1);
  // Only the first 100 characters are kept, "{Pause=" and 93 more. The scan still returns 0, so
  // the remainder is not offered again in another round.
  EXPECT_EQ(data.token(0), "w:" + text.substr(0, 100) + ":_TOO_COMPLEX_");
}

// Random CP1251 stretches: never past the cell limit, the group counts add up
// to the tokens, no empty group, and every round makes progress.
TEST(ScannerLimit, RandomStretches) {
  // The fixed seed gives the same stretches on every run, so a failure can be repeated.
  std::mt19937 rng(2026);
  const std::string alphabet = to_cp1251("аеЯюр.,-!?:;()«»{}<>\\+=*/%@$#~") + "XIVLCDMabcxyz0123456789'_`\"";
  for (int round = 0; round < 300; round++) {
    Data data;
    data.d->r_mode = rng() % 3;
    data.d->p_mode = rng() % 3;
    std::string text;
    int words = 1 + rng() % 250;
    for (int i = 0; i < words && text.size() < 2000; i++) {
      int n = 1 + rng() % 8;
      for (int k = 0; k < n; k++) {
        // About a third of the characters are arbitrary bytes from 1 to 255, never zero; the
        // others come from letters, figures and signs that the scanner has rules for.
        unsigned char c = (rng() % 3 == 0) ? static_cast<unsigned char>(1 + rng() % 255)
                                           : static_cast<unsigned char>(alphabet[rng() % alphabet.size()]);
        text += static_cast<char>(c);
      }
      // About one word in twenty is followed by an opened control tag that may never be closed, so
      // the scanner also meets braces without an end.
      if (rng() % 20 == 0) text += "{Pause=1 ";
      text += ' ';
    }
    // The loop checks the size only before it adds a word and can run past 2000, so the text is
    // cut to leave two bytes free in the join buffer.
    text.resize(std::min<size_t>(text.size(), RPPR_JOIN_SIZE - 2));
    data.load(text);
    // Between 0 and 250 cells count as taken before the scan, which moves the point where the
    // limit is reached.
    int first = data.d->cells_used = static_cast<int>(rng() % 251);
    for (int pass = 0;; pass++) {
      // Bounds the rounds, so a scan that keeps asking for more fails the test instead of hanging
      // it.
      ASSERT_LT(pass, 50);
      int before = data.d->join_length;
      int more = rppr_scan(data.d.get());
      ASSERT_LE(data.d->cells_used, RPPR_CELL_LIMIT);
      int sum = 0;
      for (int g : data.groups()) {
        EXPECT_GT(g, 0);
        sum += g;
      }
      // A zero closes the group list, so the array needs room for one entry beyond group_count.
      EXPECT_EQ(data.d->groups[data.d->group_count], 0);
      EXPECT_EQ(sum, data.d->cells_used - first);
      data.clear_tokens(first);
      if (!more) break;
      // Checked only when another round is due: it must start with less text than this one did, or
      // the loop could repeat the same stretch.
      ASSERT_LT(data.d->join_length, before);
    }
  }
}
}  // namespace
