// The singular forms of a place name from its stressed nominative.
#include "russian/kalinor_forms.h"
#include "rusdata.h"

namespace rusdata {

namespace {

bool is_vowel(char c) { return kalinor_vowel(static_cast<unsigned char>(c)); }
int vowels(const std::string& s) { return kalinor_count_vowels(s.data(), static_cast<int>(s.size())); }
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// A hushing consonant or ц (ем, ей after it where the ending is unstressed).
bool hushing(char c) {
  // Each literal is UTF-8 in the source, so cp() turns it into its single CP866 byte before it is
  // compared with c.
  for (const char* h : {"ж", "ш", "ч", "щ", "ц"})
    if (cp(h)[0] == c) return true;
  return false;
}
bool velar(char c) {
  for (const char* h : {"г", "к", "х", "ж", "ш", "ч", "щ"})
    if (cp(h)[0] == c) return true;
  return false;
}

}  // namespace

bool place_name_forms(const std::string& line, std::vector<std::pair<std::string, int>>* forms, std::string* error) {
  forms->clear();
  auto f = split(line, '\t');
  std::string marked = lower(cp(f[0]));
  std::string mark = f.size() > 1 ? f[1] : "";
  // The stressed vowel: the one after '+', else the ё.
  std::string word;
  // Counted in vowels from 1, so 0 can stand for "not found yet". For москв+а the word becomes
  // москва and stressed is 2.
  int stressed = 0;
  bool plus = false;
  for (char c : marked) {
    if (c == '+') {
      plus = true;
      continue;
    }
    word.push_back(c);
    if (is_vowel(c) && plus) stressed = vowels(word), plus = false;
  }
  // Used just when no '+' took effect. A later ё overwrites an earlier one, so the last ё in the
  // word counts.
  if (!stressed)
    for (size_t i = 0; i < word.size(); i++)
      if (word[i] == static_cast<char>(0xF1)) stressed = vowels(word.substr(0, i + 1));
  if (!stressed || word.empty() || word.find_first_of(" -") != std::string::npos) {
    *error = "no stressed vowel, or more than one word: " + line;
    return false;
  }
  const std::string a = cp("а"), ya = cp("я"), soft = cp("ь"), j = cp("й");
  const char last = word.back();
  std::string stem;
  std::vector<std::string> endings;  // genitive, dative, accusative, instrumental, prepositional
  bool feminine_soft = mark == "ж";
  // A word ending in a vowel other than а or я does not decline, and its nominative is the one
  // form returned.
  if (mark == "нескл" || (is_vowel(last) && last != a[0] && last != ya[0])) {
    forms->push_back({word, stressed});
    return true;
  }
  // Must be tested before the plain я case, which would give the prepositional е instead of и:
  // россия, россии.
  if (ends_with(word, cp("ия"))) {
    stem = word.substr(0, word.size() - 1);
    endings = {"и", "и", "ю", "ей", "и"};
  } else if (last == a[0]) {
    stem = word.substr(0, word.size() - 1);
    bool end_stress = stressed > vowels(stem);
    char before = stem.empty() ? 0 : stem.back();
    // The letter before the ending picks the spelling: рига has the velar г, so the genitive is
    // риги, not ригы. An empty stem passes 0, which matches neither list.
    endings = {velar(before) ? "и" : "ы", "е", "у", hushing(before) && !end_stress ? "ей" : "ой", "е"};
  } else if (last == ya[0]) {
    stem = word.substr(0, word.size() - 1);
    endings = {"и", "е", "ю", stressed > vowels(stem) ? "ёй" : "ей", "е"};
  } else if (last == soft[0] && feminine_soft) {
    stem = word.substr(0, word.size() - 1);
    endings = {"и", "и", "ь", "ью", "и"};
  } else if (last == soft[0] || last == j[0]) {
    stem = word.substr(0, word.size() - 1);
    endings = {"я", "ю", last == soft[0] ? "ь" : "й", "ем", "е"};
  } else {
    stem = word;
    endings = {"а", "у", "", hushing(last) ? "ем" : "ом", "е"};
  }
  // The stress stays on its vowel, in the stem or on the ending's vowel.
  bool end_stress = stressed > vowels(stem);
  forms->push_back({word, stressed});
  for (const std::string& e : endings) {
    std::string form = stem + cp(e);
    // An ending stress moves to the first vowel after the stem: москва has one stem vowel, so
    // москвой is stressed on vowel 2.
    int st = end_stress && vowels(cp(e)) ? vowels(stem) + 1 : stressed;
    if (st > vowels(form)) st = vowels(form);
    bool have = false;
    // Cases that share a spelling are stored once, with the stress of the first. Россия thus
    // yields four forms, since россии serves three cases.
    for (auto& [w, s] : *forms) have = have || w == form;
    if (!have) forms->push_back({form, st});
  }
  return true;
}

}  // namespace rusdata
