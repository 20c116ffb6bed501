// The Russian chain predoc, ini, abrev, except and rppr run by divi32 over the
// project's configuration, and the same chain ending in kalinor, must end
// normally on any text: random bytes in both
// code pages, and generated texts mixing words, numbers, money, addresses and
// abbreviations with commands (good, bad, unclosed and huge arguments), raw
// items, prosodic entries, markers, control tags, very long words and lines,
// empty lines, lone CRs and NUL bytes. Every run must stop in bounded time,
// exit with 0, say nothing from the sanitizers, and write an item stream that
// is a list of well-formed item lines and ends with the end of the stream. The seeds are
// fixed, so every run sees the same inputs.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "item_lines.h"
#include "test_support.h"

namespace {

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
const std::string kVoice866 = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/voix866.dsc";
const std::string kRppr = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_rppr.dsc";
const std::string kKalinor = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_kalinor.dsc";
// The same chains with predoc told that the text is CP866.
const std::string kRppr866 = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_rppr866.dsc";
const std::string kKalinor866 = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_kalinor866.dsc";

// Draws from a fixed-seed generator; the modulo keeps the sequence the same
// on every standard library.
struct Draw {
  std::mt19937 gen;
  explicit Draw(uint32_t seed) : gen(seed) {}
  int below(int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  std::string bytes(int n, int low = 0, int high = 255) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(low + below(high - low + 1));
    return s;
  }
};

// Pieces of text, in UTF-8; encoded in the run's code page when used.
const std::vector<std::string> kWords = {
    "Привет", "мир",   "слово", "Юрий",    "и",      "т.д.",     "т.е.",   "и т.п.",  "г.",    "ул.",
    "д.",     "кв.",   "пр.",   "стр.",    "см.",    "руб.",     "коп.",   "тыс.",    "млн.",  "Google",
    "ООО",    "СССР",  "ёж",    "ЁЛКА",    "съел",   "в/ч",      "км/ч",   "№",       "§",     "%",
    "Москва", "Ленина", "д.5",  "кв.12",   "1-й",    "XX",       "IV",     "e-mail",  "Hello", "о'кей"};
const std::vector<std::string> kNumbers = {
    "0",     "5",        "12",     "007",           "1234567",   "99999999999999999999999",
    "3,14",  "2.5",      "-17",    "+7",            "1/2",       "10:30",
    "1.000.000", "12.05.2024", "5 руб.", "5 руб. 30 коп.", "1 000 000 руб.", "$5",
    "г. Москва, ул. Ленина, д. 5, кв. 12", "тел. 8-800-555-35-35", "2024 г.", "15 %"};
const std::vector<std::string> kPunct = {".", ",", "!", "?", "...", ";", ":", "-", "—", "(", ")", "\"", "«", "»", "'"};
const std::vector<std::string> kCommands = {
    "u",       "s",        "c",      "t",       "d",      "a",        "R-",     "R+",        "R++",   "P-",
    "P+",      "P++",      "alpha",  "pitch",   "abspitch", "tempo",  "duree",  "duration",  "speed", "vitesse",
    "dureeabs", "absduration", "absspeed", "vitesseabs", "gain", "prompt", "pause", "vox",   "audio", "IGNORE",
    "",        "diacr",    "notif",  "rspl<",   "rspl>",  "emph<",    "emph>",  "repr",      "raw",   "phone",
    "proso",   "ZZZZZZ",   "nosuch", "PAUSE"};
const std::vector<std::string> kArguments = {
    "0", "1", "50", "-5", "-100", "100", "250", "2s", "3mn", " 250ms", "99999999999999999999mn", "-99999999999",
    "x", "", " ", "CP1251", "dos", "iso", "koi8", "Irina", "Ivan", "nobody", "acc", "QK:12", "f.wav", " f.wav x",
    "a0\" 80 120", "1,2,3", "{", "\\", "\\pause{5}"};
const std::vector<std::string> kProso = {
    "a0\" 80 120 10 90 130", "[a0\" 80,120] 10 [90,130] 20 [60,0]", "a0\" 80 120 10 208 130",
    "a0\" 80 120 10 90 130 20", "a0\" 1001 120", "a0\" 80", "a0\" 80 120 sil", "sil 200 a0\" b0\" 90 -7 t0\"",
    "zz\" 80 120", "\x01" "ABCD a0\" 80 \x01" "EFGH 120", "", "[", "]]]", "sil", "a0\" -1 -1", "a0\" 80 120 [",
    "i1\" 100 100 100 100 100 100 100 100"};
const std::vector<std::string> kRaw = {
    "124,0,07", "127,0,10", "125,0,0", "1,-4,41 42", "1,2,41 42", "7", "124,-4,41 42", "124,2,41 42 43",
    "124,9,41", "105,0,14 00 0A 00", "0x2b, 0, e8 03", "43,3,01 02 03", "10,0,06", "10,0,02", "",
    ",,,", "65535,32767,ff", "-1,-32768,00", "124,200,41", "99999999999,0,0", "124,0,zz zz", "0x", "43,-9999,01"};
const std::vector<std::string> kTags = {
    "{Pause=2}", "{Pause=2", "{Pause=}", "{Pause=-1}", "{Pause=999999999999}", "{pause=2}", "{Pause}",
    "{", "}", "{}", "{{Pause=2}}", "{Rate=5}", "{Pause=2}{Pause=3}", "{Pause=2 слово}"};

// CP866 has no dash nor guillemets: those pieces come out as '?'.
std::string to_cp866_or_mark(const std::string& utf8) {
  try {
    return testsup::to_cp866(utf8);
  } catch (...) {
    return "?";
  }
}

// One random piece of a generated text, in the code page of `encode`.
std::string piece(Draw& d, std::string (*encode)(const std::string&)) {
  auto from = [&](const std::vector<std::string>& v) { return v[d.below(static_cast<int>(v.size()))]; };
  auto huge = [&](char c) { return std::string(1000 + d.below(4000), c); };
  switch (d.below(20)) {
    case 0: case 1: case 2: case 3: return encode(from(kWords));
    case 4: case 5: return encode(from(kNumbers));
    case 6: return encode(from(kPunct));
    case 7: case 8: {
      // A command: with an argument, without, unclosed, or a huge one.
      std::string c = "\\" + from(kCommands);
      switch (d.below(5)) {
        case 0: return c;
        case 1: return c + "{" + encode(from(kArguments));
        case 2: return c + "{" + huge('9') + "}";
        case 3: return c + " " + encode(from(kArguments));
        default: return c + "{" + encode(from(kArguments)) + "}";
      }
    }
    case 9: return "\\raw{" + from(kRaw) + (d.chance(80) ? "}" : "");
    case 10: return "\\proso{" + from(kProso) + (d.chance(80) ? "}" : "");
    case 11: return "\x01" + d.bytes(d.below(6));  // a marker, whole or short
    case 12: return encode(from(kTags));
    case 13: {
      // A very long word or line without blanks.
      std::string w;
      const std::string letter = encode(from({"а", "Я", "x", "1", ".", "\\", "-", "{", "ё"}));
      while (w.size() < 1000u + static_cast<unsigned>(d.below(5000))) w += letter;
      return w;
    }
    case 14: return std::string(1 + d.below(40), '\n');
    case 15: return d.chance(50) ? "\r" : "\r\n";
    case 16: return std::string(1 + d.below(3), '\0');
    case 17: return d.bytes(1 + d.below(8));
    case 18: return std::string(1 + d.below(d.chance(10) ? 3000 : 5), d.chance(50) ? ' ' : '\t');
    default: return " ";
  }
}

std::string generated(Draw& d, std::string (*encode)(const std::string&)) {
  std::string text;
  const int pieces = 1 + d.below(120);
  for (int i = 0; i < pieces; ++i) text += piece(d, encode) + (d.chance(70) ? " " : "");
  if (d.chance(70)) text += "\n";
  return text;
}

struct ChainFuzz : ::testing::Test {
  std::string dir = testsup::temp_dir();

  struct Input {
    std::string name, bytes, options;
  };
  std::vector<Input> waiting;
  static constexpr size_t kAtOnce = 8;

  // Queues one input, through the chain ending at rppr and through the one
  // ending in kalinor (predoc told the text is CP866 when cp866); the inputs
  // run kAtOnce at a time.
  void check(const std::string& name, const std::string& bytes, const std::string& options = "", bool cp866 = false) {
    waiting.push_back({name, bytes, "/c '" + (cp866 ? kRppr866 : kRppr) + "' " + options});
    waiting.push_back({name + "_kalinor", bytes, "/c '" + (cp866 ? kKalinor866 : kKalinor) + "' " + options});
    if (waiting.size() >= kAtOnce) run_waiting();
  }
  void TearDown() override { run_waiting(); }

  // Runs divi32 in the configuration folder over every waiting input side by
  // side, each in its own folder, and reports each run that did not end
  // normally with a well-formed stream; its input is kept under its name.
  void run_waiting() {
    std::string command;
    for (size_t k = 0; k < waiting.size(); ++k) {
      // A fresh folder, so that every run is judged by its own output; the
      // options come last, as after "/m" every word is the tasks'.
      const std::string at = dir + "/" + std::to_string(k);
      std::filesystem::remove_all(at);
      std::filesystem::create_directories(at);
      testsup::write_file(at + "/in.txt", waiting[k].bytes);
      command += "(cd '" + kConf + "' && timeout -k 5 60 '" DIVI32 "' /i '" + at + "/in.txt' /o '" + at +
                 "/out.txt' /e '" + at + "/err.txt' " + waiting[k].options + " >/dev/null 2>'" + at +
                 "/stderr.txt'; echo $? >'" + at + "/status') & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (size_t k = 0; k < waiting.size(); ++k) {
      const std::string at = dir + "/" + std::to_string(k);
      const std::string fault = outcome(at);
      if (fault.empty()) continue;
      const std::string kept = dir + "/" + waiting[k].name + ".txt";
      testsup::write_file(kept, waiting[k].bytes);
      ADD_FAILURE() << waiting[k].name << " (" << waiting[k].bytes.size() << " bytes, kept in " << kept
                    << ", options '" << waiting[k].options << "'): " << fault.substr(0, 4000);
    }
    waiting.clear();
  }

  // The empty string when the run in folder `at` ended normally with a
  // well-formed stream, else what went wrong.
  static std::string outcome(const std::string& at) {
    const int status = std::atoi(testsup::read_file(at + "/status").c_str());
    const std::string stderr_text = testsup::read_file(at + "/stderr.txt");
    if (status == 124 || status == 137) return "no end within the time limit";
    if (status != 0) return "exit status " + std::to_string(status) + "\n" + stderr_text;
    if (stderr_text.find("Sanitizer") != std::string::npos || stderr_text.find("runtime error") != std::string::npos)
      return stderr_text;
    return testsup::item_lines_fault(testsup::read_file(at + "/out.txt"));
  }
};

TEST_F(ChainFuzz, RandomBytesInEitherCodePage) {
  Draw d(1251);
  for (int i = 0; i < 60; ++i) {
    const int size = d.chance(10) ? 2000 + d.below(20000) : d.below(600);
    // Every byte, or printable bytes with a few controls, as texts mostly are.
    const std::string text = d.chance(50) ? d.bytes(size) : d.bytes(size, 9, 255);
    check("bytes1251_" + std::to_string(i), text);
  }
  // Bytes of the syntax: command, tag and marker characters, line ends,
  // figures, letters.
  std::string syntax = "\\\\{}{}\x01\r\n\n \t.,;:=\"[]-+0123456789ab\xe0\xff\xc0\xa8";
  syntax += '\0';
  for (int i = 0; i < 60; ++i) {
    std::string text;
    for (int n = d.chance(10) ? 5000 : d.below(400); n > 0; --n) text += syntax[d.below(static_cast<int>(syntax.size()))];
    check("syntax_" + std::to_string(i), text);
  }
  Draw e(866);
  for (int i = 0; i < 40; ++i) {
    const int size = e.chance(10) ? 2000 + e.below(20000) : e.below(600);
    const std::string text = e.chance(50) ? e.bytes(size) : e.bytes(size, 9, 255);
    check("bytes866_" + std::to_string(i), text, i % 2 ? "/v '" + kVoice866 + "'" : "", i % 2 == 0);
  }
}

TEST_F(ChainFuzz, GeneratedTextsWithCommandsTagsAndLongRuns) {
  Draw d(20240);
  for (int i = 0; i < 160; ++i) check("text1251_" + std::to_string(i), generated(d, testsup::to_cp1251));
  Draw e(8660);
  for (int i = 0; i < 40; ++i)
    check("text866_" + std::to_string(i), generated(e, to_cp866_or_mark), "/v '" + kVoice866 + "'");
}

TEST_F(ChainFuzz, ExtremeShapes) {
  const std::string word = testsup::to_cp1251("слово");
  std::string many_words;
  for (int i = 0; i < 4000; ++i) many_words += word + (i % 7 ? " " : ", ");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"nul_only", std::string(5000, '\0')},
      {"newlines_only", std::string(20000, '\n')},
      {"crs_only", std::string(20000, '\r')},
      {"blanks_only", std::string(20000, ' ')},
      {"one_word_50k", std::string(50000, '\xe0')},
      {"one_number_20k", std::string(20000, '7')},
      {"dots_20k", std::string(20000, '.')},
      {"backslashes_10k", std::string(10000, '\\')},
      {"braces_10k", std::string(10000, '{')},
      {"markers_10k", std::string(10000, '\x01')},
      {"long_line_of_words", many_words},
      {"unclosed_command_at_end", many_words + "\\pause{"},
      {"unclosed_tag_at_end", many_words + "{Pause=2"},
      {"huge_pause", "\\pause{" + std::string(20000, '9') + "}"},
      {"huge_raw", "\\raw{124,0," + std::string(20000, 'f') + "}"},
      {"huge_proso", "\\proso{" + std::string(20000, 'a') + "}"},
      {"many_tags", [] { std::string s; for (int i = 0; i < 3000; ++i) s += "{Pause=2}"; return s; }()},
      {"many_commands", [] { std::string s; for (int i = 0; i < 3000; ++i) s += "\\pause{1}a"; return s; }()},
      {"money_run", [] { std::string s; for (int i = 0; i < 2000; ++i) s += testsup::to_cp1251("5 руб. "); return s; }()},
  };
  for (const auto& c : cases) check(c.name, c.text);
}

}  // namespace
