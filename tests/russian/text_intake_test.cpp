// How a user's text enters the Russian chain: the text cases that once lost
// words, run in process from a plain text file through predoc, ini, abrev,
// except and rppr to kalinor, whose words are caught where its sentence
// analysis ends. Every word of the text must reach kalinor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel_main.h"
#include "kernel/plain_items.h"
#include "message_capture.h"
#include "russian/kalinor.h"
#include "test_support.h"

namespace {

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
const std::string kChannel = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_kalinor.dsc";

void collect(const RusCan* c, void* user) {
  auto* words = static_cast<std::vector<std::string>*>(user);
  for (int i = 1; i <= c->count; i++) words->push_back(testsup::from_cp866(c->word[i]));
}

// The words kalinor analysed for a CP1251 text given as a plain text file,
// and what the channel put out after it.
struct Spoken {
  std::vector<std::string> words;
  std::string out;
};
Spoken speak(const std::string& cp1251) {
  const std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/in.txt", cp1251);
  const std::string in = dir + "/in.txt", out = dir + "/out.txt", err = dir + "/err.txt";
  const char* argv[] = {"DIVI32", "/c", kChannel.c_str(), "/i", in.c_str(), "/o", out.c_str(), "/e", err.c_str(), nullptr};
  Spoken r;
  kalinor_observer = collect;
  kalinor_observer_user = &r.words;
  testsup::Cwd here(kConf);
  EXPECT_EQ(SycMain(9, argv, nullptr, SYC_MAIN_INIT, 0), 0) << testsup::read_file(err);
  EXPECT_EQ(SycMain(9, argv, nullptr, SYC_MAIN_RUN | SYC_MAIN_CLOSE, 0), 0) << testsup::read_file(err);
  kalinor_observer = nullptr;
  r.out = testsup::read_file(out);
  return r;
}

// Lower case of a UTF-8 Russian text (А..Я, Ё), as the data may give a
// word either way.
std::string lower(const std::string& s) {
  std::u32string w;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xC0 && i + 1 < s.size()) {
      w += static_cast<char32_t>((c & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
      i += 2;
    } else {
      w += static_cast<char32_t>(c);
      i += 1;
    }
  }
  std::string out;
  for (char32_t u : w) {
    if (u >= 0x410 && u <= 0x42F) u += 0x20;
    if (u == 0x401) u = 0x451;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) {
    if (!s.empty()) s += ' ';
    for (char ch : w)
      if (ch != '<') s += ch;  // without the stress marks
  }
  return s;
}

// The kinds of the paragraph and chapter marks of a plain output, in order.
std::string marks(const std::string& out) {
  std::string s;
  for (size_t at = 0; (at = out.find("SYC_SGM", at)) != std::string::npos; at += 7) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    for (const char* kind : {"PRG", "CHP"})
      if (line.find(kind) != std::string::npos) s += std::string(s.empty() ? "" : " ") + kind;
  }
  return s;
}

TEST(TextIntake, EveryWordReachesKalinor) {
  const struct {
    const char* what;
    std::string text;  // UTF-8, given as CP1251
    const char* words;  // as kalinor holds them, without stress marks, in either case
    const char* marks;  // the paragraph and chapter marks put out
  } cases[] = {
      {"letters CP866 lacks", "Іван пришёл. Ґанок, Ѕвезда, Јован, Ѓорѓи, Љубовь, Њива, Ќерка, Џем, Ђак, Ћирилица.\n",
       "Иван пришёл Ганок звезда Йован Горги Лубовь нива Керка Жем Дак Чирилица", ""},
      {"letters CP866 has and Russian lacks", "Єва, Їжак, Ўзел. Моє, її, краў.\n", "Ева Ижак Узел моё ии крау", ""},
      {"no-break space", "10\u00A0000 рублей\u00A0и\u00A0копеек.\n", "десять тысяч рублей и копеек", ""},
      {"lines like items", "Привет.\nSYC_SIL 100 слово\nSYC_FIN\nконец.\n", "привет сйк сил сто слово сйк фин конец", ""},
      {"three empty lines", "Раз.\n\n\n\nДва.\n", "раз два", "PRG CHP"},
      {"empty lines apart", "Раз.\n\nДва.\n\nТри.\n", "раз два три", "PRG PRG"},
  };
  for (const auto& c : cases) {
    const Spoken r = speak(plain_text_lines(testsup::to_cp1251(c.text)));
    EXPECT_EQ(lower(joined(r.words)), lower(c.words)) << c.what;
    EXPECT_EQ(marks(r.out), c.marks) << c.what;
  }
}

}  // namespace
