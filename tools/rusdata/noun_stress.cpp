// Stress of every form of a noun fitted to a paradigm's stress scheme: the
// sources stress forms one by one, and a spelling shared by two forms (руки:
// genitive singular and nominative plural) or a form no source stresses
// (окнам) leaves its stress open; the scheme that explains the attested
// stresses of the noun's spellings best places them.
#include "rusdata.h"

#include <set>

#include "russian/kalinor_forms.h"

namespace rusdata {

namespace {

int vowels(const std::string& s) { return kalinor_count_vowels(s.data(), static_cast<int>(s.size())); }

// Sides of the 14 slots (singular nominative, genitive, second genitive,
// dative, accusative, instrumental, prepositional, second prepositional;
// plural nominative, genitive, dative, accusative, instrumental,
// prepositional): 'S' stem stressed, 'E' ending stressed. The second
// genitive follows the genitive and the second prepositional the
// prepositional (set by the fit). Each with its cost: the rarer the scheme,
// the more evidence it needs to win over the plain ones.
struct Scheme {
  const char* sides;
  double cost;
};
const Scheme kSchemes[] = {
    {"SSSSSSSS" "SSSSSS", 0.0},  // ко́мната
    {"SSSSSSSS" "EEEEEE", 0.3},  // мо́ре — моря́, го́род — города́
    {"EEEEEEEE" "EEEEEE", 0.3},  // стол — стола́ — столы́
    {"EEEEEEEE" "SSSSSS", 0.5},  // окно́ — о́кна, вино́ — ви́на
    {"SSSSSSSS" "SEESEE", 0.5},  // зуб — зу́бы — зуба́м
    {"EEEEEEEE" "SEESEE", 0.7},  // губа́ — гу́бы — губа́м
    {"EEEESEEE" "SSSSSS", 0.7},  // стена́ — сте́ну — сте́ны — сте́нам
    {"EEEESEEE" "SEESEE", 0.7},  // рука́ — ру́ку — ру́ки — рука́м
};
// What a spelling shared by forms of two stresses costs a scheme for each
// of those stresses that no source gives the spelling.
const double kUnattested = 0.5;

}  // namespace

std::vector<int> fit_noun_stress(const std::vector<std::string>& forms, const std::vector<std::map<int, double>>& cands) {
  const size_t n = 14;
  std::vector<int> out(n, 0);
  if (forms.size() != n || cands.size() != n) return out;
  const std::string stem = lcp(forms);  // ё read as е
  const int sv = vowels(stem);
  if (sv == 0) return out;
  // Stem stress of each number: the stem vowel its forms are attested with
  // most; the other number's when it has none; else the last stem vowel.
  int stem_stress[2] = {0, 0};
  for (int num = 0; num < 2; num++) {
    std::map<int, double> votes;
    for (size_t j = num ? 8 : 0; j < (num ? n : 8); j++)
      for (auto& [st, w] : cands[j])
        if (st >= 1 && st <= sv) votes[st] += w;
    double best = 0;
    for (auto& [st, w] : votes)
      if (w > best) best = w, stem_stress[num] = st;
  }
  for (int num = 0; num < 2; num++)
    if (!stem_stress[num]) stem_stress[num] = stem_stress[1 - num] ? stem_stress[1 - num] : sv;
  // The stress a scheme gives each slot (0 for a missing form).
  auto predict = [&](const char* scheme) {
    std::vector<int> p(n, 0);
    std::string side(scheme);
    side[2] = side[1];
    side[7] = side[6];
    // A second prepositional of its own (в снегу́, в лесу́) is stressed on its ending.
    if (!forms[7].empty() && fold_yo(forms[7]) != fold_yo(forms[6])) side[7] = 'E';
    for (size_t j = 0; j < n; j++) {
      if (forms[j].empty()) continue;
      std::string ending = fold_yo(forms[j]).substr(stem.size());
      if (side[j] == 'S') p[j] = stem_stress[j < 8 ? 0 : 1];
      else p[j] = vowels(ending) ? sv + 1 : sv;
    }
    return p;
  };
  // A scheme's score: for every attested spelling, the share of its
  // attestations that the scheme's stresses of the slots so spelled explain
  // (less kUnattested for each of two or more such stresses that none
  // attests), less the scheme's cost.
  std::map<std::string, std::vector<size_t>> spellings;
  for (size_t j = 0; j < n; j++)
    if (!forms[j].empty()) spellings[fold_yo(forms[j])].push_back(j);
  const size_t schemes = sizeof kSchemes / sizeof kSchemes[0];
  std::vector<std::vector<int>> preds;
  std::vector<double> score(schemes, 0);
  double best = -1e9;
  for (size_t s = 0; s < schemes; s++) {
    preds.push_back(predict(kSchemes[s].sides));
    score[s] = -kSchemes[s].cost;
    for (auto& [sp, slots] : spellings) {
      const std::map<int, double>& c = cands[slots[0]];
      double total = 0, explained = 0;
      std::set<int> given;
      for (size_t j : slots) given.insert(preds[s][j]);
      for (auto& [st, w] : c) {
        total += w;
        if (given.count(st)) explained += w;
      }
      if (total <= 0) continue;
      score[s] += explained / total;
      if (given.size() > 1)
        for (int st : given)
          if (!c.count(st)) score[s] -= kUnattested;
    }
    if (score[s] > best + 1e-9) best = score[s];
  }
  bool attested = false;
  for (const std::map<int, double>& c : cands) attested = attested || !c.empty();
  if (!attested) return out;
  // A slot is decided where every best scheme gives it the same stress.
  for (size_t j = 0; j < n; j++) {
    int st = -1;
    for (size_t s = 0; s < schemes; s++) {
      if (score[s] < best - 1e-9) continue;
      if (st < 0) st = preds[s][j];
      else if (st != preds[s][j]) st = 0;
    }
    out[j] = st > 0 ? st : 0;
  }
  return out;
}

}  // namespace rusdata
