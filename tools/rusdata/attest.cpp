// Stress attestations of a dictionary text that marks the stressed vowel of
// its Russian words by writing it as a capital letter (прилагАтельное,
// МосквУ, Имя): how often each word form is written with each stress.
#include <cstdio>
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
// one capital vowel after it (a name); a word of one vowel. A capital
// consonant alone (Лондоне) is a name left unmarked; -1 for a capital first
// vowel and no other capital (the first vowel, weakly).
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
  if (caps.size() == 1 && caps[0].at == 0 && caps[0].vowel) return -1;  // a capital first vowel alone: weak
  if (caps.size() == 1) return caps[0].vowel;
  if (caps.size() == 2 && caps[0].at == 0 && caps[1].vowel) return caps[1].vowel;
  return 0;
}

}  // namespace

bool read_accented(const std::string& path, Attestations* out, long* words) {
  std::string text;
  if (!read_text(path, &text)) return false;
  *words = 0;
  // A capital first vowel alone (Имя, Италии) marks the stress of a common
  // word but is also how a name starting with a vowel is written unmarked:
  // such an attestation counts only for a form that no other one marks.
  std::map<std::string, long> weak;
  std::string word;
  auto flush = [&]() {
    if (word.empty()) return;
    std::string c;
    if (to_cp866(word, &c) && c.size() <= 40) {
      int st = marked_stress(c);
      if (st < 0) {
        weak[fold_yo(lower(c))]++;
        out->spelled[lower(c)]++;
        ++*words;
      } else if (st) {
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
  for (auto& [key, n] : weak)
    if (!out->forms.count(key)) out->forms[key][1] += n;
  return true;
}

}  // namespace rusdata

namespace rusdata {

int compare_sources(const std::string& lexicon, const std::string& accented_path, const std::string& conflicts_out) {
  Lexicon lex;
  if (!read_lexicon(lexicon, &lex, nullptr)) {
    fprintf(stderr, "rusdata: cannot read %s\n", lexicon.c_str());
    return 1;
  }
  Attestations acc;
  long words = 0;
  if (!read_accented(accented_path, &acc, &words)) {
    fprintf(stderr, "rusdata: cannot read %s\n", accented_path.c_str());
    return 1;
  }
  // Forms of two vowels or more: only those have a stress to disagree on.
  auto many_vowels = [](const std::string& w) {
    int n = 0;
    for (char c : w) n += vowel_letter(static_cast<unsigned char>(c));
    return n >= 2;
  };
  long forms = 0, attested = 0, agree = 0, conflict = 0, two = 0, two_decided = 0, only_text = 0;
  std::string conflicts;
  for (auto& [w, list] : lex) {
    if (!many_vowels(w)) continue;
    std::set<int> stresses;
    for (auto& [pos, st] : list)
      if (st > 0) stresses.insert(st);
    if (stresses.empty()) continue;
    forms++;
    auto at = acc.forms.find(w);
    if (stresses.size() >= 2) {
      two++;
      if (at != acc.forms.end()) two_decided++;
    }
    if (at == acc.forms.end()) continue;
    attested++;
    bool any = false;
    for (auto& [st, n] : at->second) any = any || stresses.count(st);
    if (any) {
      agree++;
    } else {
      conflict++;
      conflicts += from_cp866(w) + "\tlexicon";
      for (int st : stresses) conflicts += " " + std::to_string(st);
      conflicts += "\ttext";
      for (auto& [st, n] : at->second) conflicts += " " + std::to_string(st) + "x" + std::to_string(n);
      conflicts += "\n";
    }
  }
  for (auto& [w, c] : acc.forms)
    if (many_vowels(w) && !lex.count(w)) only_text++;
  auto pct = [](long a, long b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; };
  printf("stressed words of the accented text: %ld, distinct forms: %zu\n", words, acc.forms.size());
  printf("lexicon forms of two vowels or more: %ld\n", forms);
  printf("  attested by the accented text: %ld (%.1f%%)\n", attested, pct(attested, forms));
  printf("  of those, with a stress of the lexicon: %ld (%.1f%%)\n", agree, pct(agree, attested));
  printf("  conflicts (the text has only other stresses): %ld (%.1f%%)\n", conflict, pct(conflict, attested));
  printf("  spellings with two stresses in the lexicon: %ld, attested by the text: %ld\n", two, two_decided);
  printf("forms of the accented text the lexicon lacks: %ld\n", only_text);
  if (!conflicts_out.empty() && !write_bytes(conflicts_out, conflicts)) {
    fprintf(stderr, "rusdata: cannot write %s\n", conflicts_out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace rusdata
