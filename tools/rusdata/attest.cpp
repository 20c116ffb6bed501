// Stress attestations of a dictionary text that marks the stressed vowel of
// its Russian words by writing it as a capital letter (прилагАтельное,
// МосквУ, Имя): how often each word form is written with each stress.
#include <vector>

#include "rusdata.h"

namespace rusdata {

namespace {

bool upper(unsigned char c) { return (c >= 0x80 && c <= 0x9F) || c == 0xF0; }
bool vowel_letter(unsigned char c) {
  static const char* const kVowels = "\xA0\xA5\xF1\xA8\xAE\xE3\xEB\xED\xEE\xEF\x80\x85\xF0\x88\x8E\x93\x9B\x9D\x9E\x9F";
  for (const char* v = kVowels; *v; v++)
    if (static_cast<unsigned char>(*v) == c) return true;
  return false;
}

// The stressed vowel (1-based) that a word's capitals mark, or 0 when they
// mark none: one capital vowel inside the word; a capital first letter and
// one capital vowel after it (a name); a capital first vowel and no other
// capital; a word of one vowel. A capital consonant alone (Лондоне) is a
// name left unmarked.
int marked_stress(const std::string& w) {
  struct Capital { size_t at; int vowel; };  // vowel: its number, 0 a consonant
  std::vector<Capital> caps;
  int vowels = 0;
  for (size_t i = 0; i < w.size(); i++) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (vowel_letter(c)) vowels++;
    if (upper(c)) caps.push_back({i, vowel_letter(c) ? vowels : 0});
  }
  if (vowels == 1) return 1;
  if (caps.size() == 1) return caps[0].vowel;
  if (caps.size() == 2 && caps[0].at == 0 && caps[1].vowel) return caps[1].vowel;
  return 0;
}

}  // namespace

bool read_accented(const std::string& path, Attestations* out, long* words) {
  std::string text;
  if (!read_text(path, &text)) return false;
  *words = 0;
  std::string word;
  auto flush = [&]() {
    if (word.empty()) return;
    std::string c;
    if (to_cp866(word, &c) && c.size() <= 40) {
      int st = marked_stress(c);
      if (st) {
        std::string key = fold_yo(lower(c));
        out->forms[key][st]++;
        out->spelled[lower(c)]++;
        ++*words;
        unsigned char first = static_cast<unsigned char>(c[0]);
        if (c.size() > 1 && upper(first) && (!vowel_letter(first) || st > 1)) out->names.insert(key);
      }
    }
    word.clear();
  };
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    unsigned char b = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Cyrillic А-я (D0 90 .. D1 8F), Ё (D0 81) and ё (D1 91).
    bool cyr = (a == 0xD0 && ((b >= 0x90 && b <= 0xBF) || b == 0x81)) || (a == 0xD1 && ((b >= 0x80 && b <= 0x8F) || b == 0x91));
    if (cyr) {
      word.push_back(static_cast<char>(a));
      word.push_back(static_cast<char>(b));
      i++;
    } else {
      flush();
    }
  }
  flush();
  return true;
}

}  // namespace rusdata
