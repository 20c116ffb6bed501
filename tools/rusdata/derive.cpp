// Derivation of the data from the public sources: the paradigms of the
// morphological dictionary, the stress of the stressed lexicon, the hand-written
// tables of data/ru/src and the durations of the labelled recordings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sstream>

#include "russian/kalinor_data.h"
#include "russian/kalinor_forms.h"
#include "rusdata.h"

namespace rusdata {

namespace {

bool is_vowel(char c) { return kalinor_vowel(static_cast<unsigned char>(c)); }
int vowels(const std::string& s) { return kalinor_count_vowels(s.data(), static_cast<int>(s.size())); }
const char kYo = static_cast<char>(0xF1);
const char kE = static_cast<char>(0xA5);

// Kinds of inflected parts: word class of the readings they make.
enum Kind { NSG = 1, NPL = 2, ALONG = 3, ASHORT = 4, ACOMP = 5, VFIN = 6, VPART = 7, KINDS = 8 };
const int kSlots[KINDS] = {7, 8, 6, 26, 4, 1, 14, 113};

// The slot (1-based) of a form in its kind, from its tags; 0 none.
struct Tags {
  std::set<std::string> g;
  bool has(const char* t) const { return g.count(t) != 0; }
};
int adj_slot(const Tags& t) {
  static const char* cases[] = {"nomn", "gent", "datv", "accs", "ablt", "loct"};
  int c = -1;
  for (int i = 0; i < 6; i++)
    if (t.has(cases[i])) c = i;
  if (c < 0) return 0;
  if (t.has("plur")) {
    static const int pl[] = {20, 21, 22, 23, 25, 26};
    if (c == 3) return t.has("inan") ? 24 : 23;
    return pl[c];
  }
  if (t.has("femn")) return 8 + c;
  if (t.has("neut")) return 14 + c;
  static const int m[] = {1, 2, 3, 4, 6, 7};
  if (c == 3) return t.has("inan") ? 5 : 4;
  return m[c];
}

struct Part {
  Kind kind;
  std::vector<std::string> forms;  // by slot - 1; CP866, "" missing
  std::vector<std::string> tags;   // the form's tag text, for complete forms
  std::vector<std::pair<int, std::string>> others;  // (slot, form): second forms of a filled slot
};

// One lexeme of the morphological dictionary, cut into its parts.
struct Lexeme {
  std::vector<Part> parts;
  int extra = 0;        // nouns: gender code
  int verb_code = 0;    // verbs: reflexive + 3 * aspect
  bool verb = false, noun = false, adj = false;
  int split_of = -1;    // a half of that verb's finite forms (half 1 infinitive and past, 2 the others)
  int half = 0;
};

bool variant(const Tags& t) {
  for (const std::string& g : t.g)
    if (g.rfind("V-", 0) == 0 || g == "Infr" || g == "Arch" || g == "Dist" || g == "Erro") return true;
  return false;
}

bool parse_lexeme(const std::string& line, Lexeme* lx) {
  auto f = split(line, '\t');
  if (f.size() < 2) return false;
  std::vector<std::pair<std::string, Tags>> forms;
  for (size_t i = 1; i < f.size(); i++) {
    size_t sp = f[i].find(' ');
    if (sp == std::string::npos) continue;
    Tags t;
    for (const std::string& g : split(f[i].substr(sp + 1), ' '))
      for (const std::string& h : split(g, ',')) t.g.insert(h);
    forms.push_back({lower(cp(f[i].substr(0, sp))), t});
  }
  if (forms.empty()) return false;
  const Tags& first = forms[0].second;
  Part parts[KINDS];
  for (int k = 0; k < KINDS; k++) {
    parts[k].kind = static_cast<Kind>(k);
    parts[k].forms.assign(kSlots[k], "");
  }
  auto put = [&](Kind k, int slot, const std::string& form) {
    if (slot < 1 || slot > kSlots[k]) return;
    if (parts[k].forms[slot - 1].empty()) parts[k].forms[slot - 1] = form;
    else if (parts[k].forms[slot - 1] != form) parts[k].others.push_back({slot, form});
  };
  if (first.has("NOUN")) {
    lx->noun = true;
    int g = first.has("femn") ? 2 : first.has("neut") ? 3 : first.has("ms-f") ? 7 : first.has("masc") ? 1 : 0;
    if (g && first.has("anim")) g = g == 7 ? 8 : g + 3;
    if (first.has("Pltm")) g = 0;
    lx->extra = g;
    for (auto& [w, t] : forms) {
      if (variant(t)) continue;
      static const char* sg[] = {"nomn", "gent", "gen2", "datv", "accs", "ablt", "loct", "loc2"};
      static const char* pl[] = {"nomn", "gent", "datv", "accs", "ablt", "loct"};
      if (t.has("sing")) {
        for (int i = 0; i < 8; i++)
          if (t.has(sg[i])) put(NSG, i + 1, w);
      } else if (t.has("plur")) {
        for (int i = 0; i < 6; i++)
          if (t.has(pl[i])) put(NPL, i + 1, w);
      }
    }
    auto& s = parts[NSG].forms;
    if (s[2].empty()) s[2] = s[1];
    if (s[7].empty()) s[7] = s[6];
  } else if (first.has("ADJF") || first.has("ADJS") || first.has("COMP")) {
    lx->adj = true;
    for (auto& [w, t] : forms) {
      if (variant(t)) continue;
      if (t.has("ADJF")) put(ALONG, adj_slot(t), w);
      else if (t.has("ADJS")) put(ASHORT, t.has("plur") ? 4 : t.has("femn") ? 2 : t.has("neut") ? 3 : 1, w);
      else if (t.has("COMP")) put(ACOMP, 1, w);
    }
  } else if (first.has("INFN") || first.has("VERB")) {
    lx->verb = true;
    std::string inf = forms[0].first;
    bool refl = inf.size() > 2 && (inf.substr(inf.size() - 2) == cp("ся") || inf.substr(inf.size() - 2) == cp("сь"));
    lx->verb_code = (refl ? 1 : 0) + 3 * (first.has("impf") ? 1 : 0);
    std::string pres_gerund;
    for (auto& [w0, t] : forms) {
      if (variant(t)) continue;
      std::string w = w0;
      if (refl) {
        if (w.size() < 3) continue;
        std::string tail = w.substr(w.size() - 2);
        if (tail != cp("ся") && tail != cp("сь")) continue;
        w = w.substr(0, w.size() - 2);
        if (t.has("GRND") && t.has("past") && w.size() > 2 && w.substr(w.size() - 2) == cp("ши")) w = w.substr(0, w.size() - 2);
      }
      if (t.has("INFN")) put(VFIN, 1, w);
      else if (t.has("VERB")) {
        if (t.has("impr")) {
          if (t.has("excl")) put(VFIN, t.has("plur") ? 13 : 12, w);
        } else if (t.has("past")) {
          put(VFIN, t.has("plur") ? 11 : t.has("femn") ? 9 : t.has("neut") ? 10 : 8, w);
        } else {
          int p = t.has("1per") ? 0 : t.has("2per") ? 1 : 2;
          put(VFIN, (t.has("plur") ? 5 : 2) + p, w);
        }
      } else if (t.has("GRND")) {
        if (t.has("pres")) put(VFIN, 14, w);
        else put(VPART, 113, w);
      } else if (t.has("PRTF")) {
        int base = t.has("pres") ? (t.has("actv") ? 0 : 52) : (t.has("actv") ? 26 : 78);
        put(VPART, base + adj_slot(t), w);
      } else if (t.has("PRTS")) {
        int base = t.has("pres") ? 104 : 108;
        put(VPART, base + (t.has("plur") ? 4 : t.has("femn") ? 2 : t.has("neut") ? 3 : 1), w);
      }
    }
    if (parts[VFIN].forms[13].empty()) parts[VFIN].forms[13] = parts[VPART].forms[112];
  } else {
    return false;
  }
  for (int k = 1; k < KINDS; k++) {
    bool any = false;
    for (const std::string& w : parts[k].forms) any = any || !w.empty();
    if (any) lx->parts.push_back(parts[k]);
  }
  return !lx->parts.empty();
}

// Lexicon parts of speech that attest a kind's forms.
bool pos_fits(Kind k, const std::string& pos) {
  switch (k) {
    case NSG: case NPL: return pos == "n";
    case ALONG: case ASHORT: case ACOMP: return pos == "adj";
    case VFIN: return pos == "v" || pos == "adv-v";
    case VPART: return pos == "adv-j" || pos == "adv-v";
    default: return false;
  }
}

// One inflected part as an entry would hold it.
struct Shape {
  Kind kind;
  std::string stem;                 // folded
  std::vector<std::string> pats;    // per slot: pattern ("*" missing)
  std::vector<int> stress;          // per slot: -1 unknown, else vowel number
  std::vector<char> keep;           // per slot: '+' keeps the dictionary stress, '-' pattern, '?' unknown
  std::vector<char> yo;             // per slot: stressed ending vowel spelled ё
  std::vector<char> attested;
};

// The key of a part's pattern list among the candidate classes. A noun's
// key also names its forms whose stressed ending vowel is ё: such a class
// needs a number that restores ё in exactly those forms, so копьё's endings
// must not take море's class away.
std::string class_key(const Shape& s) {
  std::string key;
  for (const std::string& p : s.pats) key += p + " ";
  if (s.kind == NSG || s.kind == NPL)
    for (size_t j = 0; j < s.yo.size(); j++)
      if (s.yo[j] && s.keep[j] == '-') key += "\xF1" + std::to_string(j + 1);
  return key;
}

// Pattern text of an ending with '<' before its vowel number k (1-based; 0 none).
std::string pattern_of(const std::string& ending, int k) {
  if (ending.empty()) return "#";
  std::string p;
  int v = 0;
  bool marked = false;
  for (char c : ending) {
    if (is_vowel(c) && ++v == (k ? k : 1) && !marked) {
      p.push_back('<');
      marked = true;
    }
    p.push_back(c);
  }
  return p;
}

std::string strip_marks(const std::string& p) {
  std::string s;
  for (char c : p)
    if (c != '<') s.push_back(c);
  return s == "#" ? "" : s;
}

// The vowel after '<' of a pattern is an е (ё restored there by the lookup).
bool stressed_e(const std::string& p) {
  size_t at = p.find('<');
  std::string upto = at == std::string::npos ? p : p.substr(0, at + 2);
  for (size_t i = upto.size(); i-- > 0;)
    if (is_vowel(upto[i])) return upto[i] == kE;
  return false;
}

}  // namespace

bool read_lexicon(const std::string& path, Lexicon* lex, std::vector<std::string>* order, Spellings* spelled_out,
                  std::set<std::string>* fix_yo) {
  std::string text;
  if (!read_text(path, &text)) return false;
  for (const std::string& l : lines_of(text)) {
    // ("word" pos (n))
    if (l.size() < 4 || l[0] != '(' || l[1] != '"') continue;
    size_t q = l.find('"', 2);
    if (q == std::string::npos) continue;
    std::string spelled = lower(cp(l.substr(2, q - 2)));
    std::string word = fold_yo(spelled);
    size_t sp = l.find(' ', q + 2);
    if (sp == std::string::npos) continue;
    std::string pos = l.substr(q + 2, sp - q - 2);
    size_t par = l.find('(', sp);
    if (par == std::string::npos) continue;
    int stress = atoi(l.c_str() + par + 1);
    (*lex)[word].push_back({pos, stress});
    if (order) order->push_back(word);
    if (spelled_out) (*spelled_out)[word].push_back(spelled);
    if (fix_yo && l.find(" fix_yo)", par) != std::string::npos) fix_yo->insert(word + "\t" + pos);
  }
  return true;
}

namespace {

struct Candidate {
  Kind kind;
  std::vector<std::string> pats;
  double weight = 0;
  int number = 0;
  std::set<int> yo_slots;
  int half = 0;                                  // finite verb classes: 0 whole set, 1 or 2 a half
  std::vector<std::pair<int, double>> users;     // finite verb classes: (verb, attested forms)
  bool refused = false;
};

struct Built {
  int lexeme;
  std::vector<Shape> shapes;  // parts sharing one stem
  std::string stem;           // spelled, ё kept
  int stressed = 0;
  std::string mask;           // per column of the entry kind's types line
  int row = 0;
  // A noun's singular and plural parts as entries of their own (own stem
  // stress, mask and stem spelling), for when one stress row cannot hold
  // both.
  std::vector<Built> halves;
  int lost = 0;               // nouns: forms whose stress no row gives (neither the stem's nor a pattern's)
};

// Columns of the types line of an entry kind: nouns 14 (8 + 6), adjectives 6
// (1 + 4 + 1), verbs 22 (14 + 8).
int line_column(Kind k, int slot) {
  switch (k) {
    case NSG: return slot;
    case NPL: return 8 + slot;
    case ALONG: return 1;
    case ASHORT: return 1 + slot;
    case ACOMP: return 6;
    case VFIN: return slot;
    case VPART: return 14 + kalinor_type_column(7, slot);
    default: return 0;
  }
}
int line_width(Kind k) { return k <= NPL ? 14 : k <= ACOMP ? 6 : 22; }

}  // namespace

bool derive(const std::string& src, const std::string& lexicon_path, const std::string& lexemes_path,
            const std::string& labels, const std::string& accented_path, Model* m, std::string* report) {
  *m = Model();
  std::ostringstream rep;
  Lexicon lex;
  Spellings spelled;
  std::set<std::string> fix_yo;
  if (!read_lexicon(lexicon_path, &lex, nullptr, &spelled, &fix_yo)) {
    *report = "cannot read the lexicon " + lexicon_path;
    return false;
  }
  Attestations accented;
  if (!accented_path.empty()) {
    long words = 0;
    if (!read_accented(accented_path, &accented, &words)) {
      *report = "cannot read the accented text " + accented_path;
      return false;
    }
    rep << "accented text: " << words << " stressed words, " << accented.forms.size() << " forms\n";
  }
  std::string text;
  if (!read_text(lexemes_path, &text)) {
    *report = "cannot read the lexemes " + lexemes_path;
    return false;
  }
  std::vector<Lexeme> lexemes;
  std::map<std::string, std::set<int>> numeral_codes;  // form -> common type codes 82..88
  for (const std::string& l : lines_of(text)) {
    Lexeme lx;
    if (parse_lexeme(l, &lx)) {
      lexemes.push_back(lx);
      continue;
    }
    // Numerals are complete word forms typed by their case.
    auto f = split(l, '\t');
    for (size_t i = 1; i < f.size(); i++) {
      size_t sp = f[i].find(' ');
      if (sp == std::string::npos || f[i].find("NUMR") == std::string::npos) continue;
      Tags t;
      for (const std::string& g : split(f[i].substr(sp + 1), ' '))
        for (const std::string& h : split(g, ',')) t.g.insert(h);
      if (variant(t)) continue;
      int code = t.has("nomn") ? 82 : t.has("gent") ? 83 : t.has("datv") ? 84 : t.has("accs") ? (t.has("anim") ? 85 : 86)
               : t.has("ablt") ? 87 : t.has("loct") ? 88 : 0;
      if (code) numeral_codes[fold_yo(lower(cp(f[i].substr(0, sp))))].insert(code);
    }
  }
  // A paradigm spelled without ё beside a paradigm of the same word spelled
  // with ё (темный beside тёмный: the predictor's reading of an е spelling) is left out: its
  // readings would take the ё away.
  {
    std::map<std::string, std::vector<size_t>> by_forms;
    for (size_t i = 0; i < lexemes.size(); i++) {
      // The same kind of word and the same dictionary form.
      const Lexeme& lx = lexemes[i];
      std::string key = std::to_string(lx.noun) + std::to_string(lx.adj) + std::to_string(lx.verb) +
                        std::to_string(lx.split_of >= 0) + std::to_string(lx.verb_code % 3) + " ";
      for (const std::string& f : lx.parts[0].forms)
        if (!f.empty()) {
          key += fold_yo(f);
          break;
        }
      by_forms[key].push_back(i);
    }
    auto has_yo = [](const Lexeme& lx) {
      for (const Part& p : lx.parts)
        for (const std::string& f : p.forms)
          if (f.find(kYo) != std::string::npos) return true;
      return false;
    };
    std::vector<char> drop(lexemes.size(), 0);
    long twins = 0;
    for (auto& [key, idx] : by_forms) {
      bool any_yo = false;
      for (size_t i : idx) any_yo = any_yo || has_yo(lexemes[i]);
      if (idx.size() < 2 || !any_yo) continue;
      for (size_t i : idx)
        if (!has_yo(lexemes[i])) drop[i] = 1, twins++;
    }
    std::vector<Lexeme> kept;
    for (size_t i = 0; i < lexemes.size(); i++)
      if (!drop[i]) kept.push_back(lexemes[i]);
    lexemes.swap(kept);
    rep << "paradigms left out beside one spelled with ё: " << twins << "\n";
  }
  // A noun paradigm named by a form of another noun (стен, the genitive
  // plural of стена, read as a masculine стен — стена — стены́) whose
  // attested forms are all forms of that noun (but not the other way round)
  // is the predictor's shadow of it: it only adds readings with the wrong
  // stress.
  {
    auto noun_forms = [](const Lexeme& lx) {
      std::set<std::string> f;
      for (const Part& p : lx.parts)
        if (p.kind == NSG || p.kind == NPL)
          for (const std::string& w : p.forms)
            if (!w.empty()) f.insert(fold_yo(w));
      return f;
    };
    auto lemma = [](const Lexeme& lx) {
      for (const Part& p : lx.parts)
        if ((p.kind == NSG || p.kind == NPL) && !p.forms[0].empty()) return fold_yo(p.forms[0]);
      return std::string();
    };
    std::vector<std::set<std::string>> forms(lexemes.size());
    std::map<std::string, std::vector<size_t>> owners;  // form -> noun lexemes
    for (size_t i = 0; i < lexemes.size(); i++) {
      if (!lexemes[i].noun) continue;
      forms[i] = noun_forms(lexemes[i]);
      for (const std::string& f : forms[i]) owners[f].push_back(i);
    }
    std::vector<char> drop(lexemes.size(), 0);
    long shadows = 0;
    for (size_t i = 0; i < lexemes.size(); i++) {
      if (!lexemes[i].noun) continue;
      std::string l = lemma(lexemes[i]);
      for (size_t o : owners[l]) {
        if (o == i || drop[o] || lemma(lexemes[o]) == l) continue;
        // Inside o, and o not inside it (two predictions of one word).
        auto inside_of = [&](size_t a, size_t b) {
          for (const std::string& f : forms[a])
            if ((lex.count(f) || accented.forms.count(f)) && !forms[b].count(f)) return false;
          return true;
        };
        bool inside = inside_of(i, o) && !inside_of(o, i);
        if (inside) {
          drop[i] = 1;
          shadows++;
          break;
        }
      }
    }
    std::vector<Lexeme> kept;
    for (size_t i = 0; i < lexemes.size(); i++)
      if (!drop[i]) kept.push_back(lexemes[i]);
    lexemes.swap(kept);
    rep << "noun paradigms left out as shadows of another noun: " << shadows << "\n";
  }
  rep << "lexemes: " << lexemes.size() << "\n";
  // Each verb's finite forms also as two halves with stems of their own
  // (infinitive and past; present, imperative and gerund): a verb whose whole
  // set no chosen class makes may take a class for each half. The imperative
  // and the gerund go with the half whose stem they begin with (взяв with
  // взять, взял; бей with бить, бил), else with the present.
  for (size_t i = 0, n = lexemes.size(); i < n; i++) {
    if (!lexemes[i].verb) continue;
    for (const Part& p : lexemes[i].parts) {
      if (p.kind != VFIN) continue;
      std::vector<std::string> core[3];
      for (int j = 1; j <= 11; j++) core[j == 1 || j >= 8 ? 1 : 2].push_back(p.forms[j - 1]);
      std::string stem1 = lcp(core[1]), stem2 = lcp(core[2]);
      auto begins = [](const std::string& f, const std::string& stem) {
        return !stem.empty() && fold_yo(f).compare(0, stem.size(), stem) == 0;
      };
      int side[15] = {};
      for (int j = 1; j <= 14; j++) {
        side[j] = j == 1 || (j >= 8 && j <= 11) ? 1 : 2;
        const std::string& f = p.forms[j - 1];
        if (j >= 12 && !f.empty() && begins(f, stem1) && !begins(f, stem2)) side[j] = 1;
      }
      for (int half = 1; half <= 2; half++) {
        Lexeme h;
        h.verb = true;
        h.verb_code = lexemes[i].verb_code;
        h.split_of = static_cast<int>(i);
        h.half = half;
        Part q = p;
        bool any = false;
        for (int j = 1; j <= 14; j++) {
          if (side[j] != half) q.forms[j - 1].clear();
          any = any || !q.forms[j - 1].empty();
        }
        if (!any) continue;
        h.parts.push_back(q);
        lexemes.push_back(h);
      }
    }
  }

  // The forms of the nouns and adjectives (folded).
  std::set<std::string> nominal_forms;
  for (const Lexeme& lx : lexemes)
    if (lx.noun || lx.adj)
      for (const Part& p : lx.parts)
        for (const std::string& f : p.forms)
          if (!f.empty()) nominal_forms.insert(fold_yo(f));
  // Shapes of every part, grouped by stem into entries.
  std::vector<Built> built;
  std::map<std::string, std::set<int>> paradigm_stress;  // folded form -> stresses the paradigms give it
  std::map<std::string, std::set<int>> paradigm_owners;  // folded form -> the lexemes that make it
  std::map<std::string, std::set<int>> plural_stress;    // folded form -> stresses of the plural nouns' slots
  // The forms of a part without a common stem (год and лет) are complete
  // word forms typed by their form.
  std::vector<Entry> stemless;
  // So are the second forms of a slot that do not begin with the part's
  // stem (лет beside годов).
  auto add_stemless = [&](const Lexeme& lx, const Part& p, const std::string& stem) {
    std::vector<std::pair<int, std::string>> forms;
    if (stem.empty())
      for (size_t j = 0; j < p.forms.size(); j++) forms.push_back({static_cast<int>(j) + 1, p.forms[j]});
    for (const auto& [slot, f] : p.others)
      if (fold_yo(f).compare(0, stem.size(), stem) != 0 || stem.empty()) forms.push_back({slot, f});
    // A noun form whose ё lies past the stem (лёд beside льда, костёр beside
    // костра) is one too when the stressed lexicon has it as a noun: the
    // endings are kept without ё, so its ё would be lost.
    const size_t own = forms.size();
    if (!stem.empty() && (p.kind == NSG || p.kind == NPL))
      for (size_t j = 0; j < p.forms.size(); j++) {
        const size_t y = p.forms[j].find(kYo);
        if (y != std::string::npos && y >= stem.size()) forms.push_back({static_cast<int>(j) + 1, p.forms[j]});
      }
    for (size_t k = 0; k < forms.size(); k++) {
      const auto& [slot, f] = forms[k];
      if (f.empty() || f.size() > RUS_KEY_CHARS) continue;
      int st = 0;
      auto it = lex.find(fold_yo(f));
      if (it != lex.end())
        for (auto& [pos, v] : it->second)
          if (pos_fits(p.kind, pos) && v > 0) {
            st = v;
            break;
          }
      if (!st && k >= own) continue;
      size_t y = f.find(kYo);
      if (!st && y != std::string::npos) st = vowels(f.substr(0, y + 1));
      if (!st) continue;
      std::vector<int> data;
      // Nouns: five bytes (type, stressed, secondary, gender, 0); the others
      // four (type, stressed, secondary, 0).
      switch (p.kind) {
        case NSG: data = {slot, st, 0, lx.extra, 0}; break;
        case NPL: data = {8 + slot, st, 0, lx.extra, 0}; break;
        case ALONG: data = {19 + slot, st, 0, 0}; break;
        case ASHORT: data = {45 + slot, st, 0, 0}; break;
        case ACOMP: data = {50, st, 0, 0}; break;
        case VFIN: data = {59 + slot, st, 0, 0}; break;
        default: continue;
      }
      stemless.push_back({f, data, f});
    }
  };
  // Nouns: the stress of each form by the paradigm's fitted scheme, for the
  // forms that no source stresses and those whose spelling another form of
  // the noun shares (the attestations of such a spelling mix both forms).
  std::vector<std::vector<int>> noun_fit(lexemes.size());
  std::vector<std::vector<char>> noun_shared(lexemes.size());
  for (size_t li = 0; li < lexemes.size(); li++) {
    const Lexeme& lx = lexemes[li];
    if (!lx.noun) continue;
    std::vector<std::string> forms(14);
    std::vector<std::map<int, double>> fc(14);
    for (const Part& p : lx.parts)
      if (p.kind == NSG || p.kind == NPL)
        for (size_t j = 0; j < p.forms.size(); j++) forms[(p.kind == NPL ? 8 : 0) + j] = p.forms[j];
    for (size_t j = 0; j < 14; j++) {
      if (forms[j].empty()) continue;
      std::string ff = fold_yo(forms[j]);
      int fv = vowels(ff);
      auto it = lex.find(ff);
      if (it != lex.end())
        for (auto& [pos, st] : it->second)
          if (pos_fits(NSG, pos) && st >= 1 && st <= fv) fc[j][st] += 2;
      auto at = accented.forms.find(ff);
      if (at != accented.forms.end())
        for (auto& [st, count] : at->second)
          if (st >= 1 && st <= fv) fc[j][st] += static_cast<double>(count);
    }
    noun_fit[li] = fit_noun_stress(forms, fc);
    noun_shared[li].assign(14, 0);
    for (size_t j = 0; j < 14; j++)
      for (size_t k = 0; k < 14; k++)
        if (k != j && !forms[j].empty() && fold_yo(forms[j]) == fold_yo(forms[k])) noun_shared[li][j] = 1;
  }
  // The entry of a stem's parts once each form's stress is known: the stem
  // stress (the stem vowel most attested forms are stressed on), whether
  // each form keeps it or takes its pattern's, the patterns, the stem's
  // spelling and the stress mask.
  auto finish = [&](Built& b, const Lexeme& lx, const std::string& stem) {
    int sv = vowels(stem);
    std::map<int, int> votes;
    for (const Shape& s : b.shapes)
      for (size_t j = 0; j < s.stress.size(); j++)
        if (s.attested[j] && s.stress[j] >= 1 && s.stress[j] <= sv) votes[s.stress[j]] += 1;
    int d = 0, best = 0;
    for (auto& [v, c] : votes)
      if (c > best) { best = c; d = v; }
    if (!d) d = sv;
    b.stressed = d;
    for (Shape& s : b.shapes) {
      s.keep.assign(s.keep.size(), '?');
      s.yo.assign(s.yo.size(), 0);
      const Part* part = nullptr;
      for (const Part& p : lx.parts)
        if (p.kind == s.kind) part = &p;
      for (size_t j = 0; j < s.pats.size(); j++) {
        const std::string& f = part->forms[j];
        if (f.empty() || fold_yo(f).size() - stem.size() > RUS_ENDING_MAX_LEN) continue;
        std::string ending = fold_yo(f.substr(stem.size()));
        std::string spelled = f.substr(stem.size());
        int v = s.stress[j];
        int k = 0;
        if (v > sv) {
          k = v - sv;
          s.keep[j] = '-';
          int seen = 0;
          for (char c : spelled)
            if (is_vowel(c) && ++seen == k) s.yo[j] = c == kYo;
        } else if (v >= 1 && v == d) {
          s.keep[j] = '+';
        } else if (v >= 1 && v == sv && vowels(ending) == 0) {
          s.keep[j] = '-';
        }
        s.pats[j] = pattern_of(ending, k);
      }
    }
    // Stem spelling: ё where the stem-stressed forms spell it.
    b.stem = stem;
    for (const Shape& s : b.shapes) {
      const Part* part = nullptr;
      for (const Part& p : lx.parts)
        if (p.kind == s.kind) part = &p;
      for (size_t j = 0; j < s.pats.size(); j++)
        if (s.keep[j] == '+' || s.keep[j] == '?')
          for (size_t i = 0; i < stem.size() && i < part->forms[j].size(); i++)
            if (part->forms[j][i] == kYo && (s.keep[j] == '+' || s.stress[j] < 0)) b.stem[i] = kYo;
    }
    // Stress mask over the entry kind's types line.
    Kind k0 = b.shapes[0].kind;
    int width = line_width(k0);
    std::vector<int> plus(width + 1), minus(width + 1);
    for (const Shape& s : b.shapes) {
      const Part* part = nullptr;
      for (const Part& p : lx.parts)
        if (p.kind == s.kind) part = &p;
      for (size_t j = 0; j < s.keep.size(); j++) {
        int col = line_column(s.kind, static_cast<int>(j) + 1);
        if (col < 1 || col > width) continue;
        // A noun form without an ending vowel stressed on the last stem
        // vowel, the stem stress, comes out right with either mark.
        if ((s.kind == NSG || s.kind == NPL) && s.stress[j] == d && d == sv && vowels(strip_marks(s.pats[j])) == 0)
          continue;
        if (s.keep[j] == '+') plus[col]++;
        if (s.keep[j] == '-') minus[col]++;
        // A form that neither mark stresses right and that does not spell
        // the stem's ё fares better with the pattern's stress: the stem's
        // would add the ё as well (свернувших beside свёрнутых).
        if (s.keep[j] == '?' && s.stress[j] >= 1) {
          const std::string& f = part->forms[j];
          bool lacks_yo = false;
          for (size_t i = 0; i < b.stem.size() && i < f.size(); i++) lacks_yo = lacks_yo || (b.stem[i] == kYo && f[i] != kYo);
          if (lacks_yo) minus[col]++;
        }
      }
    }
    b.lost = 0;
    for (const Shape& s : b.shapes)
      for (size_t j = 0; j < s.keep.size(); j++) b.lost += s.stress[j] >= 1 && s.keep[j] == '?';
    b.mask.assign(width, '?');
    for (int c = 1; c <= width; c++)
      if (plus[c] || minus[c]) b.mask[c - 1] = plus[c] >= minus[c] ? '+' : '-';
  };
  for (size_t li = 0; li < lexemes.size(); li++) {
    Lexeme& lx = lexemes[li];
    std::vector<Shape> shapes;
    for (Part& p : lx.parts) {
      Shape s;
      s.kind = p.kind;
      s.stem = lcp(p.forms);
      if (lx.split_of < 0) add_stemless(lx, p, s.stem);
      if (s.stem.empty() || s.stem.size() > RUS_KEY_CHARS) continue;
      shapes.push_back(s);
    }
    // Parts with the same folded stem share an entry.
    std::map<std::string, std::vector<int>> by_stem;
    for (size_t i = 0; i < shapes.size(); i++) by_stem[shapes[i].stem].push_back(static_cast<int>(i));
    for (auto& [stem, idx] : by_stem) {
      Built b;
      b.lexeme = static_cast<int>(li);
      for (int i : idx) b.shapes.push_back(shapes[i]);
      // Stress of each form and the dictionary stress. The candidates of a
      // form are the lexicon's stresses (weight 2 each) and the accented
      // text's (weight: how often it writes the form so).
      int sv = vowels(stem);
      std::map<int, int> votes;
      std::vector<std::vector<std::map<int, double>>> cands(b.shapes.size());
      std::set<std::string> sg_spellings, pl_spellings;
      for (size_t si = 0; si < b.shapes.size(); si++) {
        Shape& s = b.shapes[si];
        const Part* part = nullptr;
        for (const Part& p : lx.parts)
          if (p.kind == s.kind) part = &p;
        size_t n = part->forms.size();
        s.pats.assign(n, "*");
        s.stress.assign(n, -1);
        s.keep.assign(n, '?');
        s.yo.assign(n, 0);
        s.attested.assign(n, 0);
        cands[si].assign(n, {});
        for (size_t j = 0; j < n; j++) {
          const std::string& f = part->forms[j];
          if (f.empty()) continue;
          std::string ff = fold_yo(f);
          if (ff.size() - stem.size() > RUS_ENDING_MAX_LEN - (lx.verb_code % 3 == 1 ? 2 : 0)) continue;
          int fv = vowels(ff);
          // A reflexive verb's forms are held without their ending ся / сь
          // (шись of the past gerund); the sources spell them whole.
          std::string look = ff;
          if (lx.verb_code % 3 == 1) {
            if (s.kind == VPART) look += cp(j + 1 == 113 ? "шись" : "ся");
            else look += cp(!ff.empty() && is_vowel(ff.back()) ? "сь" : "ся");
          }
          auto it = lex.find(look);
          if (it != lex.end())
            for (auto& [pos, st] : it->second)
              if (pos_fits(s.kind, pos) && st >= 1 && st <= fv) cands[si][j][st] += 2;
          // The accented text's count of a verb form spelled like a noun or
          // adjective form (начала, начало) is mostly the other word's: the
          // lexicon's verb stress, where it has one, stands alone.
          auto at = accented.forms.find(look);
          bool shared = (s.kind == VFIN || s.kind == VPART) && !cands[si][j].empty() && nominal_forms.count(look);
          if (at != accented.forms.end() && !shared)
            for (auto& [st, count] : at->second)
              if (st <= fv) cands[si][j][st] += static_cast<double>(count);
          if (s.kind == NSG) sg_spellings.insert(ff);
          if (s.kind == NPL) pl_spellings.insert(ff);
        }
      }
      // A noun spelling of a singular and a plural form with two stresses
      // (руки: руки́ and ру́ки; города: го́рода and города́): the singular form
      // takes the stress on the side (stem or ending) where the noun's other
      // singular forms have theirs, the plural form the other one.
      int sg_stem = 0, sg_end = 0;
      auto best_of = [](const std::map<int, double>& c, int side, int sv) {
        int best = -1;
        double w = 0;
        for (auto& [st, cw] : c) {
          if (side > 0 && st > sv) continue;
          if (side < 0 && st <= sv) continue;
          if (cw > w) { w = cw; best = st; }
        }
        return best;
      };
      for (size_t si = 0; si < b.shapes.size(); si++)
        if (b.shapes[si].kind == NSG) {
          const Part* part = nullptr;
          for (const Part& p : lx.parts)
            if (p.kind == NSG) part = &p;
          for (size_t j = 0; j < cands[si].size(); j++) {
            if (part->forms[j].empty() || pl_spellings.count(fold_yo(part->forms[j]))) continue;
            int st = best_of(cands[si][j], 0, sv);
            if (st > 0 && vowels(part->forms[j]) > sv) (st <= sv ? sg_stem : sg_end)++;
          }
        }
      for (size_t si = 0; si < b.shapes.size(); si++) {
        Shape& s = b.shapes[si];
        const Part* part = nullptr;
        for (const Part& p : lx.parts)
          if (p.kind == s.kind) part = &p;
        for (size_t j = 0; j < cands[si].size(); j++) {
          const std::map<int, double>& c = cands[si][j];
          const std::string& f = part->forms[j];
          if (f.empty() || fold_yo(f).size() - stem.size() > RUS_ENDING_MAX_LEN - (lx.verb_code % 3 == 1 ? 2 : 0)) continue;
          size_t y = f.find(kYo);
          int yo_vowel = y == std::string::npos ? 0 : vowels(f.substr(0, y + 1));
          int st = -1;
          int fit = 0;
          if ((s.kind == NSG || s.kind == NPL) && !noun_fit[li].empty()) {
            size_t slot = (s.kind == NPL ? 8 : 0) + j;
            if (slot < 14 && (c.empty() || noun_shared[li][slot])) fit = noun_fit[li][slot];
          }
          if (yo_vowel && (c.empty() || c.count(yo_vowel))) {
            // ё is the stressed vowel.
            st = yo_vowel;
          } else if (fit > 0) {
            st = fit;
          } else if (c.size() >= 2 && (s.kind == NSG || s.kind == NPL) && sg_spellings.count(fold_yo(f)) &&
                     pl_spellings.count(fold_yo(f)) && sg_stem != sg_end) {
            bool stem_side = (s.kind == NSG) == (sg_stem > sg_end);
            st = best_of(c, stem_side ? 1 : -1, sv);
            if (st < 0) st = best_of(c, 0, sv);
          } else {
            st = best_of(c, 0, sv);
          }
          s.stress[j] = st;
          if (st >= 1 && lx.verb_code % 3 != 1) {
            paradigm_stress[fold_yo(f)].insert(st);
            paradigm_owners[fold_yo(f)].insert(static_cast<int>(li));
            if (s.kind == NPL) plural_stress[fold_yo(f)].insert(st);
          }
          if (!c.empty()) {
            s.attested[j] = 1;
          }
        }
      }
      finish(b, lx, stem);
      if (lx.noun && b.shapes.size() == 2)
        for (const Shape& s : b.shapes) {
          Built h;
          h.lexeme = b.lexeme;
          h.shapes = {s};
          finish(h, lx, stem);
          b.halves.push_back(h);
        }
      // A paradigm none of whose forms a source attests is a guess of the
      // morphological dictionary's predictor (a verb made of a surname): it
      // only adds wrong readings.
      bool any_attested = false;
      for (const Shape& s : b.shapes)
        for (char a : s.attested) any_attested = any_attested || a;
      if (any_attested) built.push_back(b);
    }
  }
  rep << "entries before selection: " << built.size() << "\n";

  // Candidate classes: one per distinct pattern list of a kind.
  std::map<std::pair<int, std::string>, Candidate> cands;
  for (Built& b : built)
    for (Shape& s : b.shapes) {
      std::string key = class_key(s);
      const Lexeme& owner = lexemes[b.lexeme];
      Candidate& c = cands[{s.kind * 4 + (s.kind == VFIN ? owner.half : 0), key}];
      c.kind = s.kind;
      c.pats = s.pats;
      c.half = s.kind == VFIN ? owner.half : 0;
      double w = 0;
      for (size_t j = 0; j < s.pats.size(); j++) {
        w += s.attested[j];
        if (s.yo[j] && s.keep[j] == '-') c.yo_slots.insert(static_cast<int>(j) + 1);
      }
      c.weight += w + 0.01;
      if (s.kind == VFIN) c.users.push_back({owner.split_of >= 0 ? owner.split_of : b.lexeme, w});
    }
  std::vector<Candidate*> order;
  for (auto& [k, c] : cands) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const Candidate* a, const Candidate* b) { return a->weight > b->weight; });

  // Numbers: pools by kind, ё numbers with the forms where the lookup restores ё.
  std::set<int> free_nv, free_v;
  for (int c = 3; c <= 255; c++) free_nv.insert(c);
  for (int c = 1; c <= 255; c++) free_v.insert(c);
  auto yo_forms = [](Kind k, int c) -> std::set<int> {
    std::set<int> s;
    for (int j = 1; j <= kSlots[k]; j++)
      if (kalinor_yo_form(k, c, j)) s.insert(j);
    return s;
  };
  auto fits_number = [&](const Candidate& cd, int c) {
    switch (cd.kind) {
      case NSG: if (c < 3 || c > 99 || kalinor_comparative_class(c)) return false; break;
      case NPL: if (c < 100 || (c >= 203 && c <= 231) || kalinor_comparative_class(c)) return false; break;
      case ALONG: if (c < 203 || c > 231) return false; break;
      case ASHORT: if ((c >= 203 && c <= 231) || kalinor_comparative_class(c)) return false; break;
      case ACOMP: if (!kalinor_comparative_class(c)) return false; break;
      case VFIN: if (c > 88) return false; break;
      case VPART: if (c <= 88) return false; break;
      default: return false;
    }
    std::set<int> ys = yo_forms(cd.kind, c);
    for (int j : cd.yo_slots)
      if (!ys.count(j)) return false;
    for (int j : ys)
      if (j <= static_cast<int>(cd.pats.size()) && !cd.yo_slots.count(j) && stressed_e(cd.pats[j - 1])) return false;
    return true;
  };
  auto bytes_of = [](const Candidate& cd) {
    int n = 0;
    for (const std::string& p : cd.pats) n += 1 + static_cast<int>(p.size());
    return n;
  };
  int nv_budget = RUS_NON_VERB_BYTES - 2 * RUS_CLASSES - 1;
  int v_budget = RUS_VERB_BYTES - 2 * RUS_CLASSES - 1;
  // Hand-written numeral classes 1 and 2.
  std::string numerals;
  if (read_text(src + "/numerals.txt", &numerals)) {
    for (const std::string& l : lines_of(numerals)) {
      if (l.empty() || l[0] == '#') continue;
      auto f = split(l, '\t');
      if (f.size() == 2 && (f[0] == "1" || f[0] == "2")) {
        std::vector<std::string> pats;
        for (const std::string& p : split(f[1], ' ')) pats.push_back(cp(p));
        for (const std::string& p : pats) nv_budget -= 1 + static_cast<int>(p.size());
        m->non_verb[atoi(f[0].c_str())] = pats;
      }
    }
  }
  std::vector<Candidate*> chosen;
  auto place = [&](Candidate* cd) {
    bool verb = cd->kind >= VFIN;
    int& budget = verb ? v_budget : nv_budget;
    int need = bytes_of(*cd);
    if (need > budget) return false;
    std::set<int>& pool = verb ? free_v : free_nv;
    int number = 0;
    // ё classes first take the numbers that restore their ё; others avoid them.
    // Short adjectives fit both noun pools: they take the plural numbers first,
    // which are more plentiful.
    std::vector<int> numbers(pool.begin(), pool.end());
    if (cd->kind == ASHORT) std::reverse(numbers.begin(), numbers.end());
    for (int pass = 0; pass < 2 && !number; pass++)
      for (int c : numbers) {
        bool yo_number = !yo_forms(cd->kind, c).empty();
        if (pass == 0 && yo_number != !cd->yo_slots.empty()) continue;
        if (fits_number(*cd, c)) {
          number = c;
          break;
        }
      }
    if (!number) return false;
    pool.erase(number);
    budget -= need;
    cd->number = number;
    chosen.push_back(cd);
    (verb ? m->verb : m->non_verb)[number] = cd->pats;
    return true;
  };
  // Finite verb classes by what each adds: the attested forms of the verbs
  // (or halves of verbs) it makes that no class chosen before makes.
  {
    std::vector<Candidate*> fin;
    for (Candidate* cd : order)
      if (cd->kind == VFIN) fin.push_back(cd);
    std::map<int, double> whole;           // verb -> attested forms of its finite set
    std::map<int, double> half_w[3];
    for (Candidate* cd : fin)
      for (auto [v, w] : cd->users) (cd->half ? half_w[cd->half][v] : whole[v]) = w;
    std::map<int, int> covered;            // verb -> bits: 1 whole, 2 half 1, 4 half 2
    auto gain = [&](const Candidate* cd) {
      double g = 0;
      for (auto [v, w] : cd->users) {
        int c = covered[v];
        if (c & 1) continue;
        if (cd->half == 0) g += w - ((c & 2) ? half_w[1][v] : 0) - ((c & 4) ? half_w[2][v] : 0);
        else if (!(c & (1 << cd->half))) g += w;
      }
      return g;
    };
    for (;;) {
      Candidate* best = nullptr;
      double best_gain = 0.999;
      for (Candidate* cd : fin) {
        if (cd->number || cd->refused) continue;
        double g = gain(cd);
        if (g > best_gain) {
          best_gain = g;
          best = cd;
        }
      }
      if (!best) break;
      if (!place(best)) {
        best->refused = true;
        continue;
      }
      for (auto [v, w] : best->users) covered[v] |= best->half ? 1 << best->half : 1;
    }
  }
  for (Candidate* cd : order) {
    if (cd->weight < 1) break;
    if (cd->kind == VFIN) continue;
    place(cd);
  }
  rep << "classes chosen: " << chosen.size() << " of " << cands.size() << "; bytes left: non-verb " << nv_budget
      << ", verb " << v_budget << "\n";

  // Each part takes its class, or a chosen class that makes all its attested forms.
  std::map<int, std::vector<Candidate*>> by_kind;
  for (Candidate* c : chosen) by_kind[c->kind].push_back(c);
  // The finite verb forms of a half: 1 the infinitive and the past, 2 the
  // present; the imperative and the gerund may stand in either.
  auto in_half = [](int half, int slot) {
    if (slot >= 12) return true;
    bool past = slot == 1 || (slot >= 8 && slot <= 11);
    return past == (half == 1);
  };
  auto class_of = [&](const Shape& s, int half) -> int {
    std::string key = class_key(s);
    auto it = cands.find({s.kind * 4 + (s.kind == VFIN ? half : 0), key});
    if (it != cands.end() && it->second.number) return it->second.number;
    int best = 0;
    for (Candidate* c : by_kind[s.kind]) {
      bool ok = true;
      int hits = 0;
      for (size_t j = 0; j < s.pats.size() && ok; j++) {
        // A half of a verb's finite forms takes no class that makes forms
        // of the other half: its stem would make them with another stress
        // (ра́стут beside the other half's расту́т).
        if (s.kind == VFIN && half && !in_half(half, static_cast<int>(j) + 1)) {
          ok = c->pats[j] == "*";
          continue;
        }
        if (!s.attested[j]) continue;
        if (s.keep[j] == '-') ok = c->pats[j] == s.pats[j];
        else ok = strip_marks(c->pats[j]) == strip_marks(s.pats[j]) && c->pats[j] != "*";
        hits++;
      }
      if (ok && hits) {
        best = c->number;
        break;
      }
    }
    return best;
  };

  // Stress rows: the most used masks of each entry kind. An entry whose stem
  // has no vowel takes pattern stress on every form (the mask of '-' only).
  // The rows that verb entries with pattern-stressed ё forms use take row
  // numbers that are ё stress types: those of the participles (which share
  // the row number) first, then those of the finite forms.
  enum Need { NO_YO = 0, FINITE_YO = 1, PARTICIPLE_YO = 2 };
  auto need_of = [](const Built& b) {
    int need = NO_YO;
    for (const Shape& s : b.shapes)
      for (size_t j = 0; j < s.yo.size(); j++)
        if (s.yo[j] && s.keep[j] == '-') need |= s.kind == VFIN ? FINITE_YO : s.kind == VPART ? PARTICIPLE_YO : NO_YO;
    return need;
  };
  auto vowel_less = [](const Built& b) { return vowels(b.stem) == 0; };
  struct RowSet { std::vector<std::string> rows; std::vector<int> numbers; };
  std::map<int, std::map<std::string, double>> mask_use;  // entry kind -> mask -> weight
  std::map<int, std::map<std::string, double>> mask_need[3];  // the same, of entries needing ё rows
  auto entry_kind = [](Kind k) { return k <= NPL ? 1 : k <= ACOMP ? 3 : 6; };
  for (Built& b : built) {
    if (vowel_less(b)) b.mask.assign(b.mask.size(), '-');
    std::string full = b.mask;
    for (char& c : full)
      if (c == '?') c = '+';
    double w = 0;
    for (const Shape& s : b.shapes)
      for (char a : s.attested) w += a;
    int ek = entry_kind(b.shapes[0].kind);
    mask_use[ek][full] += w + 0.01;
    int need = need_of(b);
    if (need & PARTICIPLE_YO) mask_need[PARTICIPLE_YO][ek][full] += w + 0.01;
    else if (need & FINITE_YO) mask_need[FINITE_YO][ek][full] += w + 0.01;
  }
  std::map<int, RowSet> rows;
  static const std::map<int, std::vector<int>> row_numbers = {
      {1, {1, 2, 4, 5, 6, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 3, 7, 8, 12}},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {6, {2, 1, 5, 6, 7, 8, 12, 3, 4, 9, 10, 11, 13, 14, 15}}};
  for (auto& [ek, uses] : mask_use) {
    std::vector<std::pair<double, std::string>> v;
    for (auto& [mk, w] : uses) v.push_back({-w, mk});
    std::sort(v.begin(), v.end());
    const std::vector<int>& nums = row_numbers.at(ek);
    std::string all_plus(v.empty() ? 0 : v[0].second.size(), '+');
    std::string all_minus(all_plus.size(), '-');
    // The mask without pattern stress takes the first number (no ё from
    // patterns); the mask of pattern stress only is always among the rows.
    std::vector<std::string> picked;
    bool any_minus = uses.count(all_minus) != 0;
    for (auto& [w, mk] : v) {
      if (picked.size() + (any_minus ? 1 : 0) == nums.size()) break;
      if (mk != all_minus) picked.push_back(mk);
    }
    auto it = std::find(picked.begin(), picked.end(), all_plus);
    if (it != picked.end()) std::rotate(picked.begin(), it, it + 1);
    if (any_minus) picked.insert(picked.begin() + (picked.empty() || picked[0] != all_plus ? 0 : 1), all_minus);
    RowSet rs;
    std::vector<int> free(nums.begin(), nums.end());
    auto take = [&](const std::string& mk, auto fits) {
      for (size_t i = 0; i < free.size(); i++)
        if (fits(free[i])) {
          rs.rows.push_back(mk);
          rs.numbers.push_back(free[i]);
          free.erase(free.begin() + static_cast<long>(i));
          return true;
        }
      return false;
    };
    auto any_number = [](int) { return true; };
    std::vector<char> done(picked.size(), 0);
    if (ek == 6) {
      // ё rows by need, the most used first; all-plus keeps the first number.
      auto part_number = [](int n) { return kalinor_yo_type(7, n); };
      auto fin_number = [](int n) { return kalinor_yo_type(6, n); };
      if (!picked.empty() && picked[0] == all_plus) done[0] = take(all_plus, [](int n) { return !kalinor_yo_type(6, n); });
      for (int pass = 0; pass < 3; pass++)
        for (auto& [w, mk] : v) {
          size_t i = std::find(picked.begin(), picked.end(), mk) - picked.begin();
          if (i == picked.size() || done[i]) continue;
          bool part = mk == all_minus || mask_need[PARTICIPLE_YO][ek].count(mk);
          bool fin = mask_need[FINITE_YO][ek].count(mk) != 0;
          if (pass == 0 && part) done[i] = take(mk, part_number) || take(mk, fin_number);
          if (pass == 1 && fin) done[i] = take(mk, fin_number);
        }
    }
    for (size_t i = 0; i < picked.size(); i++)
      if (!done[i]) take(picked[i], any_number);
    rows[ek] = rs;
  }
  // The nearest row; *cost_out (unless null) gets the number of columns it
  // marks otherwise.
  auto pick_row = [&](Built& b, int* cost_out = nullptr) {
    int ek = entry_kind(b.shapes[0].kind);
    RowSet& rs = rows[ek];
    int need = need_of(b);
    bool all_minus = vowel_less(b);
    auto allowed = [&](size_t i) {
      if (all_minus) return rs.rows[i].find('+') == std::string::npos;
      if (ek != 6 || need == NO_YO) return true;
      return (need & PARTICIPLE_YO) ? kalinor_yo_type(7, rs.numbers[i]) : kalinor_yo_type(6, rs.numbers[i]);
    };
    int best = -1, best_cost = 1 << 30;
    for (int strict = 1; strict >= 0 && best < 0; strict--)
      for (size_t i = 0; i < rs.rows.size(); i++) {
        if (strict && !allowed(i)) continue;
        int cost = 0;
        for (size_t c = 0; c < b.mask.size(); c++)
          if (b.mask[c] != '?' && b.mask[c] != rs.rows[i][c]) cost++;
        if (cost < best_cost) {
          best_cost = cost;
          best = static_cast<int>(i);
        }
      }
    if (cost_out) *cost_out = best < 0 ? 0 : best_cost;
    return best < 0 ? 1 : rs.numbers[best];
  };
  // The verb rows fitted to the verbs' masks: the most used masks leave out
  // the verbs whose mask is only partly known (the past of понять: по́нял,
  // поняла́), whose forms then take a row that misses their own.
  if (rows.count(6)) {
    RowSet& rs = rows[6];
    std::vector<MaskUse> uses;
    std::vector<char> pinned(rs.rows.size(), 0);
    for (size_t i = 0; i < rs.rows.size(); i++) pinned[i] = rs.rows[i].find('+') == std::string::npos;
    for (const Built& b : built) {
      if (entry_kind(b.shapes[0].kind) != 6) continue;
      MaskUse u;
      u.mask = b.mask;
      for (const Shape& s : b.shapes)
        for (char a : s.attested) u.weight += a;
      u.weight += 0.01;
      int need = need_of(b);
      for (size_t i = 0; i < rs.rows.size(); i++) {
        bool ok = vowel_less(b) ? pinned[i] != 0
                  : need == NO_YO ? true
                  : (need & PARTICIPLE_YO) ? kalinor_yo_type(7, rs.numbers[i]) : kalinor_yo_type(6, rs.numbers[i]);
        u.allowed.push_back(ok);
      }
      uses.push_back(u);
    }
    int changed = fit_rows(uses, &rs.rows, pinned, 20);
    rep << "verb stress rows fitted to their users: " << changed << " columns changed\n";
  }
  // Types files: line r is row r of the entry kind.
  {
    auto line_of = [&](int ek, int number) {
      RowSet& rs = rows[ek];
      for (size_t i = 0; i < rs.numbers.size(); i++)
        if (rs.numbers[i] == number) return rs.rows[i];
      return std::string();
    };
    std::string sub, adj, vrb;
    for (int r = 1; r <= 19; r++) {
      std::string l = line_of(1, r);
      if (l.empty()) l = std::string(14, '-');
      sub += l + "\n";
    }
    for (int r = 1; r <= 11; r++) {
      std::string l = line_of(3, r);
      if (l.empty()) l = std::string(6, '-');
      adj += l + "\n";
    }
    for (int r = 1; r <= 15; r++) {
      std::string l = line_of(6, r);
      if (l.empty()) l = std::string(22, '-');
      l[20] = '-';  // class 7 column 7: no form
      vrb += l + "\n";
    }
    m->texts["types.sub"] = sub;
    m->texts["types.adj"] = adj;
    m->texts["types.vrb"] = vrb;
    std::string num;
    if (!read_text(src + "/types.num.txt", &num)) num = "+++++++\n-------\n";
    to_cp866(num, &num);
    m->texts["types.num"] = num;
  }

  // Entries. A verb whose whole finite set no chosen class makes takes its
  // halves when a class was chosen for one of them.
  // (class_of is defined above: exact class, else a chosen class that makes
  // all the attested forms.)
  std::vector<char> use_halves(lexemes.size(), 0);
  for (Built& b : built) {
    const Lexeme& lx = lexemes[b.lexeme];
    if (lx.split_of < 0) continue;
    for (const Shape& s : b.shapes) {
      std::string key;
      for (const std::string& p : s.pats) key += p + " ";
      auto it = cands.find({VFIN * 4 + lx.half, key});
      if (it != cands.end() && it->second.number) use_halves[lx.split_of] = 1;
    }
  }
  for (Built& b : built)
    for (const Shape& s : b.shapes)
      if (s.kind == VFIN && lexemes[b.lexeme].split_of < 0) {
        std::string key;
        for (const std::string& p : s.pats) key += p + " ";
        if (class_of(s, 0)) use_halves[b.lexeme] = 0;
      }
  std::vector<Entry> entries = stemless;
  long stems_nouns = 0, stems_adj = 0, stems_verbs = 0, split_nouns = 0;
  for (Built& b : built) {
    Lexeme& lx = lexemes[b.lexeme];
    if (lx.split_of >= 0 && !use_halves[lx.split_of]) continue;
    int cls[KINDS] = {};
    bool any = false;
    for (const Shape& s : b.shapes) {
      cls[s.kind] = s.kind == VFIN && lx.split_of < 0 && use_halves[b.lexeme] ? 0 : class_of(s, lx.half);
      any = any || cls[s.kind];
    }
    if (!any) continue;
    int row = pick_row(b);
    Entry e;
    e.stem = b.stem;
    e.stressed = b.stem;
    int d = b.stressed;
    // A noun whose singular and plural no one row stresses as well as two
    // rows do becomes two entries, the singular's and the plural's.
    if (lx.noun && b.halves.size() == 2 && cls[NSG] && cls[NPL]) {
      int joint = 0, split = 0;
      pick_row(b, &joint);
      joint += b.lost;
      int half_row[2];
      for (int h = 0; h < 2; h++) {
        int c = 0;
        half_row[h] = pick_row(b.halves[h], &c);
        split += c + b.halves[h].lost;
      }
      if (split < joint) {
        for (int h = 0; h < 2; h++) {
          const Built& hb = b.halves[h];
          bool sg = hb.shapes[0].kind == NSG;
          entries.push_back({hb.stem, {sg ? cls[NSG] : 0, sg ? 0 : cls[NPL], hb.stressed, 0, half_row[h], 247 + lx.extra}, hb.stem});
        }
        stems_nouns += 2;
        split_nouns++;
        continue;
      }
    }
    if (lx.noun) {
      e.data = {cls[NSG], cls[NPL], d, 0, row, 247 + lx.extra};
      stems_nouns++;
    } else if (lx.adj) {
      e.data = {cls[ALONG], cls[ASHORT], cls[ACOMP], d, 0, row};
      stems_adj++;
    } else {
      e.data = {cls[VFIN], cls[VPART], 0x81, lx.verb_code, d, 0, row};
      stems_verbs++;
    }
    entries.push_back(e);
  }
  rep << "nouns split into a singular and a plural entry: " << split_nouns << "\n";
  rep << "stems: nouns " << stems_nouns << ", adjectives " << stems_adj << ", verbs " << stems_verbs
      << "; forms of parts without a stem: " << stemless.size() << "\n";

  // Complete word forms: the lexicon's other words, and the hand-written list;
  // proper names last, as far as the blocks hold them.
  std::vector<Entry> names;
  {
    std::set<std::string> have;
    for (const Entry& e : entries) have.insert(e.stem);
    long added = 0;
    std::map<std::string, std::set<std::vector<int>>> words;
    std::set<std::string> adjective_forms;
    for (const Lexeme& lx : lexemes)
      if (lx.adj)
        for (const Part& p : lx.parts)
          for (const std::string& f : p.forms) adjective_forms.insert(fold_yo(f));
    // A form that the lexicon writes both with е (marked fix_yo) and with ё
    // in one part of speech is one word, spelled with ё; every other line
    // keeps its spelling (все and всё, чем and чём are two words each).
    for (auto& [w0, list] : lex)
      for (size_t li = 0; li < list.size(); li++) {
        auto& [pos, st] = list[li];
        const std::vector<std::string>& sp = spelled[w0];
        std::string w = li < sp.size() ? sp[li] : w0;
        if (w == w0 && fix_yo.count(w0 + "\t" + pos))
          for (size_t k = 0; k < sp.size() && k < list.size(); k++)
            if (sp[k] != w0 && list[k].first == pos) w = sp[k];
        if (pos == "name" || pos == "surname" || pos == "sname") {
          if (st > 0 && w.size() <= RUS_KEY_CHARS) names.push_back({w, {st, 0, 0}, w});
          continue;
        }
        // The lexicon's "adj" words that no adjective paradigm holds are
        // adverbs made from adjectives (class 10 like the other adverbs).
        if (pos == "adj" && st > 0 && !adjective_forms.count(w0) && w.size() <= RUS_KEY_CHARS) {
          words[w].insert({0, st, 0, 0});
          continue;
        }
        if (pos == "n" || pos == "v" || pos == "adj" || pos == "adv-j" || pos == "adv-v") continue;
        if (w.empty() || w.size() > RUS_KEY_CHARS) continue;
        std::vector<int> data;
        auto num = numeral_codes.find(w0);
        if ((pos == "num" || pos == "num-p") && st > 0 && num != numeral_codes.end()) {
          for (int code : num->second) words[w].insert({code, st, 0, 0});
          continue;
        }
        // A word the lexicon leaves unstressed (a preposition, a particle) is
        // an invariable word without a stressed vowel.
        if (st <= 0) data = {0, 0, 0};
        else if (pos == "adv") data = {0, st, 0, 0};
        else data = {st, 0, 0};
        words[w].insert(data);
      }
    // One spelling with two stresses of one kind of word (когда: когда́ and
    // ко́гда) keeps the stress that the accented text attests most, when it
    // attests one: no context rule tells such readings apart.
    long dropped = 0;
    for (auto& [w, set] : words) {
      auto at = accented.forms.find(fold_yo(w));
      if (set.size() < 2 || at == accented.forms.end()) continue;
      auto stress_at = [](const std::vector<int>& d) { return d.size() == 3 ? 0 : 1; };
      std::map<std::vector<int>, std::vector<std::vector<int>>> groups;  // data without its stress -> members
      for (const std::vector<int>& d : set) {
        std::vector<int> key = d;
        key[stress_at(d)] = -1;
        groups[key].push_back(d);
      }
      for (auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        long best = 0;
        const std::vector<int>* keep = nullptr;
        for (const std::vector<int>& d : members) {
          auto c = at->second.find(d[stress_at(d)]);
          long n = c == at->second.end() ? 0 : c->second;
          if (n > best) { best = n; keep = &d; }
        }
        if (!keep) continue;
        std::vector<int> kept = *keep;
        for (const std::vector<int>& d : members)
          if (d != kept) {
            set.erase(d);
            dropped++;
          }
      }
    }
    rep << "second stresses of a spelling left out by attestation: " << dropped << "\n";
    // A form the lexicon spells both with е and with ё keeps only the ё
    // spelling when the accented text writes it so and never with е (своё,
    // вперёд; все and всё are both written, so both stay).
    long e_spellings = 0;
    std::set<std::string> yo_written;  // folded forms the text writes with ё
    for (auto& [w2, n] : accented.spelled)
      if (w2.find(kYo) != std::string::npos && words.count(w2)) yo_written.insert(fold_yo(w2));
    for (auto it = words.begin(); it != words.end();) {
      const std::string& w = it->first;
      bool drop = w.find(kYo) == std::string::npos && !accented.spelled.count(w) && yo_written.count(w);
      if (drop) {
        it = words.erase(it);
        e_spellings++;
      } else {
        ++it;
      }
    }
    rep << "е spellings left out beside their attested ё spelling: " << e_spellings << "\n";
    // A form that the paradigms and complete forms read with two stresses
    // (or that two words make) and that the accented text writes often (5 times or more) and mostly
    // (three times in four) with one of them becomes a complete word form
    // with that stress too (руки: ру́ки): its reading outscores the others
    // unless a preposition or an agreeing adjective speaks for one of them.
    {
      const long min_count = 5;
      const double min_share = 0.75;
      std::map<std::string, std::pair<std::string, long>> yo_spelling;  // folded -> most written ё spelling
      for (auto& [w2, n] : accented.spelled)
        if (w2.find(kYo) != std::string::npos) {
          auto& best = yo_spelling[fold_yo(w2)];
          if (n > best.second) best = {w2, n};
        }
      std::map<std::string, std::set<int>> word_stress;  // folded complete form -> its stresses
      for (auto& [w2, set] : words)
        for (const std::vector<int>& d : set)
          if (!d.empty()) word_stress[fold_yo(w2)].insert(d[d.size() == 3 ? 0 : 1]);
      long added = 0;
      for (auto& [w, stresses] : paradigm_stress) {
        // Only a form read with two stresses, or made by two words, needs
        // the choice (the stress a paradigm's row gives a form may differ
        // from the form's own).
        std::set<int> all = stresses;
        auto ws = word_stress.find(w);
        if (ws != word_stress.end()) all.insert(ws->second.begin(), ws->second.end());
        size_t makers = paradigm_owners[w].size() + (ws != word_stress.end() ? 1 : 0);
        if (all.size() < 2 && makers < 2) continue;
        auto at = accented.forms.find(w);
        if (at == accented.forms.end() || vowels(w) < 2 || w.size() > RUS_KEY_CHARS) continue;
        long total = 0, best = 0;
        int st = 0;
        for (auto& [v, n] : at->second) {
          total += n;
          if (n > best) { best = n; st = v; }
        }
        if (best < min_count || best < min_share * static_cast<double>(total)) continue;
        // A plural noun form keeps its reading against a singular one
        // (го́ры beside горы́): the plural is the more frequent in prose.
        auto pl = plural_stress.find(w);
        if (pl != plural_stress.end() && !pl->second.count(st)) continue;
        // Spelled with ё where the text writes the ё spelling (with its ё
        // stressed) at least as often as the е spelling (берёт beside берет).
        std::string spelled_form = w;
        auto y = yo_spelling.find(w);
        if (y != yo_spelling.end()) {
          auto e = accented.spelled.find(w);
          size_t at = y->second.first.find(kYo);
          bool on_stress = vowels(y->second.first.substr(0, at + 1)) == st;
          if (e == accented.spelled.end() || (on_stress && y->second.second >= e->second)) spelled_form = y->second.first;
        }
        if (words[spelled_form].count({st, 0, 0})) continue;
        // A word the lexicon reads without stress (the preposition перед
        // beside the noun перёд) keeps that reading alone: two complete
        // readings tie, and the tie is decided by where the search lands.
        if (words[spelled_form].count({0, 0, 0})) continue;
        words[spelled_form].insert({st, 0, 0});
        added++;
      }
      rep << "frequent paradigm forms added as complete forms: " << added << "\n";
      // Words the lexicon and the paradigms lack (несмотря́) that the text
      // writes as often and as consistently.
      std::set<std::string> folded_words;
      for (auto& [w2, set] : words) folded_words.insert(fold_yo(w2));
      long others = 0;
      for (auto& [w, c] : accented.forms) {
        if (lex.count(w) || paradigm_stress.count(w) || folded_words.count(w) || accented.names.count(w)) continue;
        if (vowels(w) < 2 || w.size() > RUS_KEY_CHARS) continue;
        long total = 0, best = 0;
        int st = 0;
        for (auto& [v, n] : c) {
          total += n;
          if (n > best) { best = n; st = v; }
        }
        if (best < min_count || best < min_share * static_cast<double>(total)) continue;
        std::string spelled_form = w;
        auto y = yo_spelling.find(w);
        if (y != yo_spelling.end() && !accented.spelled.count(w)) spelled_form = y->second.first;
        words[spelled_form].insert({st, 0, 0});
        others++;
      }
      rep << "other frequent words of the accented text: " << others << "\n";
    }
    std::string hand;
    std::set<std::string> hand_words;
    if (read_text(src + "/words.txt", &hand))
      for (const std::string& l : lines_of(hand)) {
        if (l.empty() || l[0] == '#') continue;
        auto f = split(l, '\t');
        if (f.size() < 2) continue;
        std::vector<int> data;
        for (const std::string& v : split(f[1], ' '))
          if (!v.empty()) data.push_back(atoi(v.c_str()));
        // The hand-written readings of a spelling replace the lexicon's
        // readings of every spelling that folds to it (все and всё).
        std::string w = lower(cp(f[0]));
        if (hand_words.insert(fold_yo(w)).second)
          for (auto it = words.begin(); it != words.end();)
            it = fold_yo(it->first) == fold_yo(w) ? words.erase(it) : std::next(it);
        words[w].insert(data);
      }
    for (auto& [w, set] : words)
      for (const std::vector<int>& data : set) {
        Entry e;
        e.stem = w;
        e.stressed = w;
        e.data = data;
        entries.push_back(e);
        added++;
      }
    rep << "complete word forms: " << added << "\n";
  }

  // ё-folded order, then packed into blocks; proper names are added while
  // the 80 blocks hold them.
  auto sorted = [](std::vector<Entry> v) {
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
      std::string fa = fold_yo(a.stem), fb = fold_yo(b.stem);
      if (fa != fb) return fa < fb;
      if (a.stem != b.stem) return a.stem > b.stem;  // the ё spelling first
      return a.data < b.data;
    });
    v.erase(std::unique(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.stem == b.stem && a.data == b.data; }),
            v.end());
    return v;
  };
  auto pack = [](const std::vector<Entry>& v, std::vector<std::vector<Entry>>* blocks) {
    blocks->assign(1, {});
    size_t used = 2;
    for (const Entry& e : v) {
      size_t need = 2 + 2 + e.stem.size() + e.data.size();
      if (used + need > RUS_BLOCK) {
        blocks->emplace_back();
        used = 2;
      }
      blocks->back().push_back(e);
      used += need;
    }
    return blocks->size() <= static_cast<size_t>(RUS_KEY_RECORDS + 1);
  };
  // Names the lexicon lacks (cities, countries) from the accented text.
  {
    long added = 0;
    for (const std::string& w : accented.names) {
      if (lex.count(w) || w.size() > RUS_KEY_CHARS) continue;
      const std::map<int, long>& c = accented.forms[w];
      int st = 0;
      long n = 0;
      for (auto& [v, k] : c)
        if (k > n) { n = k; st = v; }
      if (st) {
        names.push_back({w, {st, 0, 0}, w});
        added++;
      }
    }
    rep << "names from the accented text: " << added << "\n";
  }
  // The hand-written place names (cities, countries, regions) with their
  // forms: the sources lack many or stress them as the guess does. Their
  // forms replace other names of the same spelling and go in beside a
  // common word of that spelling: the place is what a text means far more
  // often (Ки́ев, not the lexicon's кие́в; Со́чи and За́греб, not the verbs
  // сочи́ and загрёб).
  {
    std::string text;
    long places = 0, forms_added = 0;
    std::set<std::string> spellings;
    std::vector<Entry> place_entries;
    if (read_text(src + "/places.txt", &text))
      for (const std::string& l : lines_of(text)) {
        if (l.empty() || l[0] == '#') continue;
        std::vector<std::pair<std::string, int>> forms;
        std::string error;
        if (!place_name_forms(l, &forms, &error)) {
          rep << "places.txt: " << error << "\n";
          continue;
        }
        places++;
        for (auto& [w, st] : forms) {
          if (w.size() > RUS_KEY_CHARS || !spellings.insert(fold_yo(w)).second) continue;
          place_entries.push_back({w, {st, 0, 0}, w});
          forms_added++;
        }
      }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const Entry& e) { return spellings.count(fold_yo(e.stem)) != 0; }),
                names.end());
    names.insert(names.end(), place_entries.begin(), place_entries.end());
    rep << "place names: " << places << ", forms " << forms_added << "\n";
  }
  names = sorted(names);
  size_t keep = names.size();
  for (;;) {
    std::vector<Entry> all = entries;
    for (size_t i = 0; i < keep; i++) all.push_back(names[i * names.size() / (keep ? keep : 1)]);
    if (pack(sorted(all), &m->blocks) || keep == 0) break;
    keep = keep * 9 / 10;
  }
  if (!pack(sorted(entries), &m->blocks) && keep == 0) rep << "dictionary does not fit 80 blocks\n";
  if (keep) {
    std::vector<Entry> all = entries;
    for (size_t i = 0; i < keep; i++) all.push_back(names[i * names.size() / keep]);
    pack(sorted(all), &m->blocks);
  }
  rep << "proper names: " << keep << " of " << names.size() << "\n";
  long total = 0;
  for (auto& b : m->blocks) total += static_cast<long>(b.size());
  rep << "dictionary entries: " << total << " in " << m->blocks.size() << " blocks\n";

  // Ending table from the chosen patterns.
  std::map<std::string, std::set<std::pair<int, int>>> ends;
  auto add_end = [&](const std::string& e, int feature, int c) {
    if (e.size() <= RUS_ENDING_MAX_LEN) ends[e].insert({c, feature});
  };
  for (const auto& [c, pats] : m->non_verb)
    for (const std::string& p : pats)
      for (const std::string& alt : split(p, '/'))
        if (alt != "*") add_end(strip_marks(alt), 0, c);
  for (const auto& [c, pats] : m->verb)
    for (size_t j = 0; j < pats.size(); j++)
      for (const std::string& alt : split(pats[j], '/')) {
        if (alt == "*") continue;
        std::string e = strip_marks(alt);
        add_end(e, 0x01, c);
        bool part = c > 88;
        int form = static_cast<int>(j) + 1;
        if (part && form == 113) {
          add_end(e + cp("шись"), 0x18, c);
        } else if (part && form <= 104) {
          add_end(e + cp("ся"), 0x11, c);
        } else if (!part) {
          bool v = !e.empty() && is_vowel(e.back());
          add_end(e + (v ? cp("сь") : cp("ся")), 0x11, c);
          if (e.empty()) add_end(cp("ся"), 0x11, c);
        }
      }
  std::vector<std::string> keys;
  for (auto& [e, l] : ends) keys.push_back(e);
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  });
  for (const std::string& k : keys) {
    Ending en;
    en.text = k;
    for (auto [c, f] : ends[k]) en.list.push_back({f, c});
    size_t room = (255 - 1 - k.size()) / 2;
    if (en.list.size() > room) {
      rep << "ending \"" << from_cp866(k) << "\": " << en.list.size() - room << " flexion pairs dropped (count byte)\n";
      en.list.resize(room);
    }
    m->endings.push_back(en);
  }

  // Hand-written text files.
  for (const char* name : {"wordstr.par", "physical.int", "pitch.par"}) {
    std::string t;
    if (!read_text(src + "/" + name + ".txt", &t) || !to_cp866(t, &t)) {
      *report = rep.str() + "cannot read " + src + "/" + name + ".txt";
      return false;
    }
    m->texts[name] = t;
  }
  {
    std::string t;
    if (!read_text(src + "/digits.txt", &t) || !to_cp866(t, &t)) {
      *report = rep.str() + "cannot read " + src + "/digits.txt";
      return false;
    }
    for (const char* name : {"digit1.ini", "digit2.ini", "digit3.ini", "digit4.ini"}) m->texts[name] = t;
  }
  {
    std::string t, t1, t2;
    if (!read_text(src + "/transfers.txt", &t)) {
      *report = rep.str() + "cannot read " + src + "/transfers.txt";
      return false;
    }
    for (const std::string& l : lines_of(t)) {
      if (l.empty() || l[0] == '#') continue;
      auto f = split(l, '\t');
      if (f.size() < 2) continue;
      std::string w1 = cp(f[0]), r1 = cp(f[1]), w2 = f.size() > 3 ? cp(f[2]) : "", r2 = f.size() > 3 ? cp(f[3]) : "";
      t1 += w1 + (w2.empty() ? "" : " " + w2) + "\n" + r1 + (w2.empty() ? "" : " " + r2) + "\n";
      t2 += w1 + (w2.empty() ? "" : " " + w2) + "\n" + r1 + (w2.empty() ? "" : " " + r2) + "\n";
    }
    m->texts["tr_file1.lst"] = t1;
    m->texts["tr_file2.lst"] = t2;
  }

  // Durations: per-allophone means of the labelled recordings, held-out
  // sentences (number ending in 0) left out.
  {
    // The corpus-label map of the voices: label -> allophone name.
    std::string voice_map, map_text;
    std::string voice_path = src + "/../../voices/src/phones.txt";
    if (!read_text(voice_path, &voice_map) || !read_text(src + "/allophones.txt", &map_text)) {
      *report = rep.str() + "cannot read " + voice_path + " or " + src + "/allophones.txt";
      return false;
    }
    std::map<std::string, std::vector<std::string>> labels_of;  // name -> labels
    for (const std::string& l : lines_of(voice_map)) {
      if (l.empty() || l[0] == '/' || l.rfind("shape", 0) == 0) continue;
      std::istringstream in(l);
      std::string label, code;
      if (in >> label >> code) labels_of[code].push_back(label);
    }
    // Every name the task emits; a name no label measures copies another's.
    struct Name { std::string name; std::vector<std::string> labels; std::string fallback; };
    std::vector<Name> names;
    for (const std::string& l : lines_of(map_text)) {
      if (l.empty() || l[0] == '#') continue;
      auto f = split(l, '\t');
      Name n;
      n.name = f[0];
      n.labels = labels_of[n.name];
      if (f.size() > 1) n.fallback = f[1];
      names.push_back(n);
    }
    std::map<std::string, std::pair<double, long>> sums;  // label -> total ms, count
    DIR* dir = opendir(labels.c_str());
    std::vector<std::string> files;
    if (dir) {
      while (dirent* de = readdir(dir)) {
        std::string n = de->d_name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".lab") files.push_back(n);
      }
      closedir(dir);
    }
    std::sort(files.begin(), files.end());
    long used_files = 0;
    for (const std::string& n : files) {
      std::string stem = n.substr(0, n.size() - 4);
      if (!stem.empty() && stem.back() == '0') continue;  // held out
      std::string lab;
      if (!read_text(labels + "/" + n, &lab)) continue;
      used_files++;
      double last = 0;
      bool body = false;
      for (const std::string& l : lines_of(lab)) {
        if (l == "#") { body = true; continue; }
        if (!body) continue;
        double t;
        int dummy;
        char ph[32];
        if (sscanf(l.c_str(), "%lf %d %31s", &t, &dummy, ph) != 3) continue;
        double ms = (t - last) * 1000.0;
        last = t;
        if (ms <= 0) continue;
        sums[ph].first += ms;
        sums[ph].second += 1;
      }
    }
    rep << "labelled recordings used: " << used_files << "\n";
    std::map<std::string, int> dur;
    std::map<std::string, long> cnt;
    for (const Name& n : names) {
      double s = 0;
      long c = 0;
      for (const std::string& l : n.labels) {
        s += sums[l].first;
        c += sums[l].second;
      }
      if (c) dur[n.name] = static_cast<int>(std::lround(s / c));
      cnt[n.name] = c;
    }
    for (const Name& n : names)
      if (!dur.count(n.name) && dur.count(n.fallback)) dur[n.name] = dur[n.fallback];
    std::string out;
    out += "\xCD\xCD\xCD\xCD allophone durations (ms), means of the labelled recordings\n";
    out += "name\xB3 phones \xB3 ms\n";
    out += "\xCD\xCD\xCD\xCD\n";
    out += "\n";
    for (const Name& n : names) {
      char line[64];
      std::string nm = n.name.size() == 1 ? n.name + " " : n.name;
      snprintf(line, sizeof line, "%s  \xB3 %6ld \xB3 %4d\n", nm.c_str(), cnt[n.name], dur.count(n.name) ? dur[n.name] : 0);
      out += line;
    }
    out += "\xCD\xCD\xCD\xCD end\n";
    m->texts["duration.par"] = out;
  }
  *report = rep.str();
  return true;
}

}  // namespace rusdata
