// Stress and ё of the Russian task through rus-say -w with the committed
// data: words whose stress or ё the data must give, and a read corpus (the
// texts of the festvox-ru voice, each with its stress marks '+' taken out and
// ё written as е), whose every word's main stress and ё are compared with the
// text's marks and the voice's lexicon.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kVoice = "/usr/share/festival/voices/russian/msu_ru_nsh_clunits";
const std::string kTexts = kVoice + "/etc/txt.done.data";
const std::string kLexicon = kVoice + "/dict/msu_ru_nsh_dict.scm";

// UTF-8 text as code points and back.
std::u32string decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + k < s.size(); k++) u = u << 6 | (s[i + k] & 0x3F);
    out.push_back(u);
    i += n;
  }
  return out;
}
std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t u : s) {
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | u >> 6));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | u >> 12));
      out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

const char32_t kYo = U'ё', kYoUpper = U'Ё';
bool letter(char32_t u) { return (u >= U'А' && u <= U'я') || u == kYo || u == kYoUpper; }
bool vowel(char32_t u) { return std::u32string(U"аеёиоуыэюяАЕЁИОУЫЭЮЯ").find(u) != std::u32string::npos; }
bool is_yo(char32_t u) { return u == kYo || u == kYoUpper; }
char32_t lower(char32_t u) {
  if (u >= U'А' && u <= U'Я') return u + 0x20;
  return u == kYoUpper ? kYo : u;
}
char32_t fold(char32_t u) { return u == kYo ? U'е' : u; }

// The words of a text: runs of letters with the marks that go with them
// ('+' before a vowel in the corpus, '<' and '>' after one in the output).
std::vector<std::u32string> words_of(const std::u32string& text) {
  std::vector<std::u32string> out;
  std::u32string cur;
  for (char32_t u : text) {
    if (letter(u) || u == U'+' || u == U'<' || u == U'>') {
      cur.push_back(u);
    } else if (!cur.empty()) {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::u32string letters(const std::u32string& w) {
  std::u32string out;
  for (char32_t u : w)
    if (letter(u)) out.push_back(u);
  return out;
}
int vowels(const std::u32string& w) {
  int n = 0;
  for (char32_t u : w) n += vowel(u);
  return n;
}
// Number (1-based) of the vowel after '+', or 0.
int plus_vowel(const std::u32string& w) {
  int n = 0;
  bool plus = false;
  for (char32_t u : w) {
    if (u == U'+') plus = true;
    else if (vowel(u) && ++n && plus) return n;
  }
  return 0;
}
// Number of the vowel that the first '<' follows, or 0.
int main_stress(const std::u32string& w) {
  int n = 0;
  for (char32_t u : w) {
    if (vowel(u)) n++;
    else if (u == U'<') return n;
  }
  return 0;
}
std::u32string key_of(const std::u32string& w) {
  std::u32string k;
  for (char32_t u : letters(w)) k.push_back(fold(lower(u)));
  return k;
}

// The lexicon's stressed vowels of every word (lower case, ё as е).
std::map<std::u32string, std::set<int>> read_lexicon() {
  std::map<std::u32string, std::set<int>> lex;
  std::ifstream f(kLexicon);
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() < 4 || line[0] != '(' || line[1] != '"') continue;
    size_t q = line.find('"', 2);
    size_t par = q == std::string::npos ? q : line.find('(', q);
    if (par == std::string::npos) continue;
    lex[key_of(decode(line.substr(2, q - 2)))].insert(atoi(line.c_str() + par + 1));
  }
  return lex;
}

// rus-say -w of one text: every output line joined.
std::string say(const std::string& dir, const std::string& text) {
  std::string in = dir + "/in.txt";
  testsup::write_file(in, text + "\n");
  std::string cmd = std::string(SORELDA_BINARY_DIR) + "/rus-say -d " + SORELDA_SOURCE_DIR + "/data/ru -w < " + in;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The words of a rus-say -w line, '<<' and '<<<' read as '<'.
std::vector<std::string> said_words(const std::string& text) {
  std::vector<std::string> out;
  for (const std::u32string& w : words_of(decode(say(testsup::temp_dir(), text)))) {
    std::u32string v;
    for (char32_t u : w)
      if (u != U'<' || v.empty() || v.back() != U'<') v.push_back(u);
    out.push_back(encode(v));
  }
  return out;
}

TEST(KalinorSay, StressAndYoOfWords) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"Мама мыла раму.", {"ма<ма", "мы<ла", "ра<му"}},
      {"звезды горят.", {"звё<зды", "горя<т"}},
      {"у звезды.", {"у", "звезды<"}},
      {"елка желтый еще ее идет пошел дни.", {"ё<лка", "жё<лтый", "ещё<", "её<", "идё<т", "пошё<л", "дни<"}},
      // A capital the stem's spelling does not cover stays.
      {"Елка.", {"Ё<лка"}},
      // A typed ё stays. всё without a plural context is the invariable
      // word, stressed on its ё like every ё; сейчас is read as written.
      {"ёлка всё.", {"ё<лка", "всё<"}},
      {"Было всё это. Я всё знаю. Он сейчас придёт.",
       {"бы<ло", "всё<", "э<то", "я<", "всё<", "зна<ю", "о<н", "сейча<с", "придё<т"}},
      // все before a plural predicate, всё before a neuter one; чём after о.
      {"все были. все было. о чем?", {"все<", "бы<ли", "всё<", "бы<ло", "о", "чё<м"}},
      // Nouns of mobile stress: one spelling, the genitive singular after a
      // preposition and the nominative plural before a plural verb; an
      // accusative and a second prepositional stressed apart from the rest.
      {"окна были. у окна. горы были. с горы. стены были. у стены.",
       {"о<кна", "бы<ли", "у", "окна<", "го<ры", "бы<ли", "с", "горы<", "сте<ны", "бы<ли", "у", "стены<"}},
      {"взял руку. в снегу.", {"взя<л", "ру<ку", "в", "снегу<"}},
      // Two complete forms alike but for ё (the town, and a surname spelled
      // with е): the ё spelling, which the data put first.
      {"в Могилев.", {"в", "могилё<в"}},
      // After figures the form their count takes, also past adjectives
      // (лет, not лёт after a masculine verb; ме́ста, not места́).
      {"он жил 10 лет. осталось 2 свободных места.",
       {"о<н", "жи<л", "де<сять", "ле<т", "оста<лось", "два<", "свобо<дных", "ме<ста"}},
      // Place names spelled like a rarer common word (кие́в, the verb forms
      // сочи́ and загрёб, ма́рсель the sail): the place's stress.
      {"мы поехали в Киев. Сочи, Баку, Марсель и Загреб.",
       {"мы<", "пое<хали", "в", "ки<ев", "со<чи", "баку<", "марсе<ль", "и", "за<греб"}},
      // Signs CP1251 lacks, and units of a metric prefix stressed as the
      // unit noun.
      {"Площадь 45 м². Билет 90 ₽.",
       {"пло<щадь", "со<рок", "пя<ть", "квадра<тных", "ме<тров", "биле<т", "девяно<сто", "рубле<й"}},
      {"Ночью −20 °C.", {"но<чью", "ми<нус", "два<дцать", "гра<дусов", "це<льсия"}},
      {"Размер 20 × 30 см.", {"разме<р", "два<дцать", "на", "три<дцать", "сантиме<тров"}},
      {"Влейте 200 мл воды и 5 кг муки.",
       {"вле<йте", "две<сти", "миллили<тров", "воды<", "и", "пя<ть", "килогра<ммов", "муки<"}},
      // A noun form whose ё lies past the stem its other forms share (лёд
      // beside льда, костёр beside костра).
      {"На реке лед. Горел костер.", {"на", "реке<", "лё<д", "горе<л", "костё<р"}},
      // A stressed е of an ending after ь or a vowel is ё; бытие́ keeps its е.
      {"Он пьет, она поет. Мое белье. Бытие.", {"о<н", "пьё<т", "она<", "поё<т", "моё<", "бельё<", "бытие<"}},
      // A stress that the preposition or the word before decides.
      {"Мы жили в Перми. Он из Перми.", {"мы<", "жи<ли", "в", "перми<", "о<н", "из", "пе<рми"}},
      {"Поезд идёт в Ростов-на-Дону.", {"по<езд", "идё<т", "в", "росто>в", "на", "дону<"}},
      {"Мы были в замке. Дверь на замке.", {"мы<", "бы<ли", "в", "за<мке", "две<рь", "на", "замке<"}},
      // Homographs by the grammar around them: стоять before a place phrase,
      // стоить before an infinitive (or a price); платить before за, a sum or
      // what is paid; the short дорога́ after the one it is dear to.
      {"Дом стоит в саду. Люди стоят у входа. Тебе стоит попробовать.",
       {"до<м", "стои<т", "в", "саду<", "лю<ди", "стоя<т", "у", "вхо<да", "тебе<", "сто<ит", "попро<бовать"}},
      {"Я плачу за квартиру. Я плачу пятьсот рублей. Я не плачу долгов. Я часто плачу.",
       {"я<", "плачу<", "за", "кварти<ру", "я<", "плачу<", "пятьсо<т", "рубле<й", "я<", "не", "плачу<", "долго<в", "я<",
        "ча<сто", "пла<чу"}},
      {"Эта вещь мне дорога. Дорога шла через лес. Они нам дороги.",
       {"э<та", "ве<щь", "мне<", "дорога<", "доро<га", "шла<", "через", "ле<с", "они<", "на<м", "дороги<"}},
      // The noun after its head or a preposition, the verb after its subject;
      // the comparative before чем, the genitive after нет, полка́ after два.
      {"Жители села. Она села. Мы приехали в село.",
       {"жи<тели", "села<", "она<", "се<ла", "мы<", "прие<хали", "в", "село<"}},
      {"Юбка стала уже, чем была. Он уже пришёл.",
       {"ю<бка", "ста<ла", "у<же", "чем", "была<", "о<н", "уже<", "пришё<л"}},
      // сорока́ before what it counts, стоит past the adjective of its genitive,
      // a place word before стоит; замки́ by a door, пла́чу by night.
      {"Ему около сорока лет. Замки на дверях. Я плачу по ночам.",
       {"ему<", "о<коло", "сорока<", "ле<т", "замки<", "на", "дверя<х", "я<", "пла<чу", "по", "ноча<м"}},
      {"Работа стоит больших денег. Вдали стоит лес.",
       {"рабо<та", "сто<ит", "больши<х", "де<нег", "вдали<", "стои<т", "ле<с"}},
      // в before the castle's adjective; an infinitive the dictionary lacks; a
      // price told by an adverb.
      {"В старом замке жили. Риск стоит учесть. Такси стоит недешево.",
       {"в", "ста<ром", "за<мке", "жи<ли", "ри<ск", "сто<ит", "у<честь", "такси<", "сто<ит", "неде<шево"}},
      {"Сердце - важный орган. У него нет ноги. Два полка.",
       {"се<рдце", "ва<жный", "о<рган", "у", "него<", "не<т", "ноги<", "два<", "полка<"}},
      // Readings the grammar cannot part, by the words that go with one.
      {"Злые духи. Новые духи. Яичные белки. Рыжие белки.",
       {"злы<е", "ду<хи", "но<вые", "духи<", "яи<чные", "белки<", "ры<жие", "бе<лки"}},
      {"Раздался хлопок. Хлопок растёт. Это настоящая мука.",
       {"разда<лся", "хлопо<к", "хло<пок", "растё<т", "э<то", "настоя<щая", "му<ка"}},
      {"Дети ходят в кружки. Кружки с чаем. Купи атлас. Платье из атласа.",
       {"де<ти", "хо<дят", "в", "кружки<", "кру<жки", "с", "ча<ем", "купи<", "а<тлас", "пла<тье", "из", "атла<са"}},
      {"В мясе много белков. Рубашка из хлопка. Вы трусы.",
       {"в", "мя<се", "мно<го", "белко<в", "руба<шка", "из", "хло<пка", "вы<", "тру<сы"}},
      {"Полки в магазине были пусты. Полки шли через поле.",
       {"по<лки", "в", "магази<не", "бы<ли", "пусты<", "полки<", "шли<", "через", "по<ле"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> got = said_words(k.text);
    // Letter case is not compared, but for the first letter of a capitalised word.
    ASSERT_EQ(got.size(), k.want.size()) << k.text;
    for (size_t i = 0; i < got.size(); i++) {
      std::u32string g = decode(got[i]), w = decode(k.want[i]);
      bool keep_case = !w.empty() && ((w[0] >= U'А' && w[0] <= U'Я') || w[0] == kYoUpper);
      for (size_t j = keep_case ? 1 : 0; j < g.size(); j++) g[j] = lower(g[j]);
      EXPECT_EQ(encode(g), k.want[i]) << k.text;
    }
  }
}

// The active participles of a verb whose passive participles spell their
// stem with ё (свёрнутый) come out without that ё, however they are stressed.
TEST(KalinorSay, NoYoFromThePassiveParticipleStem) {
  for (const std::string& w : said_words("свернувший свернувшие свернувших."))
    EXPECT_EQ(decode(w).find(kYo), std::u32string::npos) << w;
}

struct Share {
  long hit = 0, total = 0;
  double percent() const { return total ? 100.0 * hit / total : 0.0; }
};

// Ordinary prose: names of cities, countries and people with patronymics,
// nouns of mobile stress in the plural, frequent verbs and adverbs. Each
// word of two vowels or more carries its stress as '+' before the stressed
// vowel (a word with ё is stressed on its ё); the stress given must match.
// The words still read wrongly are printed; their share is held where it is.
TEST(KalinorSay, StressOfProseWords) {
  const char* const texts[] = {
      "Мы +едем в Москв+у.",
      "Он ж+ил в Москв+е и в Петерб+урге.",
      "Он верн+улся из Москв+ы.",
      "Л+етом мы б+ыли в К+иеве и в М+инске.",
      "Пар+иж и Л+ондон - больш+ие город+а.",
      "Он ж+ил в Герм+ании и во Фр+анции.",
      "Росс+ия - больш+ая стран+а.",
      "Мы говор+или об Ит+алии и Исп+ании.",
      "Их друзь+я из Ам+ерики и Кит+ая.",
      "Нат+аша и Серг+ей пошл+и дом+ой.",
      "Ив+ан Петр+ович пришёл в+ечером.",
      "+Ольга Никол+аевна сид+ела у окн+а.",
      "Алекс+андр и Миха+ил раб+отают вм+есте.",
      "Бор+ис и Тать+яна жд+али нас.",
      "Андр+ей позвон+ил Ел+ене.",
      "Дм+итрий Серг+еевич раб+отает врач+ом.",
      "Мар+ия Ив+ановна жив+ёт в Н+овгороде.",
      "Ег+о р+уки б+ыли хол+одные.",
      "Н+оги у нег+о уст+али.",
      "+Окна б+ыли откр+ыты.",
      "В+олны б+ились о б+ерег.",
      "Г+оры б+ыли в снег+у.",
      "Ст+ены б+ыли б+елые.",
      "Город+а раст+ут.",
      "Дер+евья шум+ели.",
      "Глаз+а у неё б+ыли с+иние.",
      "Когд+а ты придёшь?",
      "Несмотр+я на д+ождь, мы пошл+и.",
      "На +улице хол+одно.",
      "Он х+очет получ+ить письм+о.",
      "Я всегд+а чит+аю по утр+ам.",
      "Он ещё д+ома.",
      "Мы т+оже пойдём.",
      "Он+а ч+асто говор+ила об +этом.",
      "Пот+ом он ушёл.",
      "Теп+ерь всё хорош+о.",
      "Здесь +очень т+ихо.",
      "Мы жд+али д+олго.",
      "Он ск+оро вернётся.",
      "Я никогд+а не в+идел м+оря.",
      "Он+а сказ+ала, что придёт.",
      "Он посмотр+ел на мен+я.",
      "Мы науч+ились чит+ать.",
      "Он+и н+ачали раб+отать.",
      "Ты поним+аешь мен+я?",
      "Я д+умаю, что он прав.",
      "Он спрос+ил о дор+оге.",
      "Он+а улыбн+улась и отв+етила.",
      "Мы м+ожем пом+очь.",
      "Он+и могл+и бы сказ+ать.",
      "Ты х+очешь ч+аю?",
      "Он д+олжен был уйт+и.",
      "Нам н+ужно идт+и.",
      "Он+а понял+а всё.",
      "Мы пр+иняли реш+ение.",
      "Он+а куп+ила хлеб и молок+о.",
      "Он куп+ил н+овую маш+ину.",
      "Он+а был+а дов+ольна.",
      "Он давн+о не спал.",
      "Мы вм+есте пошл+и в кин+о.",
      "Он пл+охо спал +этой н+очью.",
      "Он+а б+ыстро б+егала.",
      "Он держ+ал р+уку на стол+е.",
      "Мы в+ышли на +улицу.",
      "Пойдём в лес.",
      "Он сн+ова пришёл.",
      "Он+и сид+ели р+ядом.",
      "Там нет никог+о.",
      "Он+а отвеч+ала спок+ойно.",
      "Он сел на стул.",
      "Он пис+ал письм+о др+угу.",
      "Д+ети игр+али во двор+е.",
      "Он+и ж+или в дер+евне.",
      "Мы ход+или по г+ороду.",
      "Он нёс тяжёлую с+умку.",
      "Он+а шла по мост+у.",
      "Он+и говор+или т+ихо.",
      "Он зн+ает +это.",
      "Мы зн+аем +этого челов+ека.",
      "Он+а откр+ыла дв+ерь.",
      "Он закр+ыл окн+о.",
      "Он+и жив+ут в больш+ом д+оме.",
      "Я в+ижу твой дом.",
      "Он+и в+идели нас вчер+а.",
      "Мы сказ+али ем+у пр+авду.",
      "Он+а хот+ела уйт+и.",
      "Ты д+олжен +это сд+елать.",
      "Он+и пришл+и п+оздно.",
      "Он пришёл р+ано.",
      "Мы +едем на раб+оту.",
      "Он сто+ял у дв+ери.",
      "Он+а пл+акала.",
      "Он+и сме+ялись.",
      "Он+а поднял+ась по л+естнице.",
      "Он ч+асто быв+ает в Сам+аре.",
      "Мы лет+ели в Новосиб+ирск.",
      "Он+а родил+ась в Каз+ани.",
      "Он+и +ездили в Од+ессу.",
  };
  std::string dir = testsup::temp_dir();
  Share right;
  std::string wrong;
  for (const char* t : texts) {
    std::u32string text = decode(t), input;
    for (char32_t u : text)
      if (u != U'+') input.push_back(u);
    std::vector<std::u32string> want = words_of(text), got = words_of(decode(say(dir, encode(input))));
    ASSERT_EQ(want.size(), got.size()) << t;
    for (size_t i = 0; i < want.size(); i++) {
      std::u32string w = want[i];
      if (vowels(letters(w)) < 2) continue;
      int p = plus_vowel(w);
      if (!p) {
        std::u32string l = letters(w);
        for (size_t k = 0, n = 0; k < l.size(); k++)
          if (vowel(l[k]) && ++n && is_yo(l[k])) p = static_cast<int>(n);
      }
      ASSERT_NE(p, 0) << "no stress given for " << encode(w) << " in " << t;
      right.total++;
      if (main_stress(got[i]) == p) right.hit++;
      else wrong += " " + encode(got[i]) + " (" + encode(w) + ")";
    }
  }
  std::cout << "prose words stressed right: " << right.hit << " of " << right.total << " (" << right.percent()
            << "%); wrong:" << wrong << "\n";
  EXPECT_GE(right.total, 200);
  EXPECT_GE(right.percent(), 98.0);
}

TEST(KalinorCorpus, StressAndYoOfTheReadTexts) {
  std::ifstream texts(kTexts);
  if (!texts || access(kLexicon.c_str(), R_OK) != 0)
    GTEST_SKIP() << "needs the Debian package festvox-ru (installed by scripts/setup)";
  auto lex = read_lexicon();
  std::string dir = testsup::temp_dir();
  Share stress, marked, yo, false_yo;
  long sentences = 0, dropped = 0, unknown = 0;
  std::string line;
  while (std::getline(texts, line)) {
    // ( ru_0001 "text" )
    size_t id = line.find("ru_"), q1 = line.find('"'), q2 = line.rfind('"');
    if (id == std::string::npos || q1 == std::string::npos || q2 <= q1) continue;
    int number = atoi(line.c_str() + id + 3);
    if (number % 10 == 0) continue;
    std::u32string text = decode(line.substr(q1 + 1, q2 - q1 - 1));
    std::u32string input;
    for (char32_t u : text)
      if (u != U'+') input.push_back(u == kYo ? U'е' : u == kYoUpper ? U'Е' : u);
    sentences++;
    std::vector<std::u32string> want = words_of(text), got = words_of(decode(say(dir, encode(input))));
    if (want.size() != got.size()) {
      dropped++;
      continue;
    }
    for (size_t i = 0; i < want.size(); i++) {
      const std::u32string& w = want[i];
      const std::u32string& g = got[i];
      bool has_yo = false, has_e = false;
      for (char32_t u : w) {
        has_yo = has_yo || is_yo(u);
        has_e = has_e || u == U'е' || u == U'Е';
      }
      bool got_yo = false;
      for (char32_t u : g) got_yo = got_yo || is_yo(u);
      if (has_yo) {
        yo.total++;
        yo.hit += got_yo;
      } else if (has_e) {
        false_yo.total++;
        false_yo.hit += got_yo;
      }
      int v = vowels(letters(w));
      if (v == 0) continue;
      stress.total++;
      int s = main_stress(g);
      bool right;
      if (v == 1) {
        right = true;
      } else if (int p = plus_vowel(w)) {
        right = s == p;
        marked.total++;
        marked.hit += right;
      } else {
        auto it = lex.find(key_of(w));
        if (it == lex.end()) unknown++;
        right = it != lex.end() && it->second.count(s);
      }
      stress.hit += right;
    }
  }
  double dropped_percent = sentences ? 100.0 * dropped / sentences : 0.0;
  std::cout << "sentences: " << sentences << ", left out (word counts differ): " << dropped << " ("
            << dropped_percent << "%)\n"
            << "main stress right: " << stress.hit << " of " << stress.total << " (" << stress.percent() << "%)\n"
            << "  of the words marked with '+': " << marked.hit << " of " << marked.total << " (" << marked.percent()
            << "%)\n"
            << "  unmarked words the lexicon lacks (counted wrong): " << unknown << "\n"
            << "words spelled with ё that come out with ё: " << yo.hit << " of " << yo.total << " (" << yo.percent()
            << "%)\n"
            << "words spelled with е that come out with ё: " << false_yo.hit << " of " << false_yo.total << " ("
            << false_yo.percent() << "%)\n";
  EXPECT_GE(stress.percent(), 96.0);
  EXPECT_GE(yo.percent(), 85.0);
  EXPECT_LE(false_yo.percent(), 1.0);
  EXPECT_LE(dropped_percent, 5.0);
}

}  // namespace
