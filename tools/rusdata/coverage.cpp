// Coverage: every form of every stem of the data (stem + the patterns of its
// classes, stressed as the lookup stresses them) against the lexicon.
#include <cstdio>
#include <cstring>
#include <set>

#include "russian/kalinor_forms.h"
#include "rusdata.h"

namespace rusdata {

namespace {
// ё in CP866. The keys of the comparison have it folded away by fold_yo, so spellings that keep it
// are gathered apart in made_yo.
const char kYo = static_cast<char>(0xF1);

// The types table as Init_Types fills it from the four texts.
void types_of(const Model& m, RusTypes* t) {
  // The block of a text that one class takes: its first lines, from the 1-based column on, columns
  // wide. Classes can lie side by side in one text, as in types.adj, cut into columns 1, 2 to 5
  // and 6.
  struct Place { const char* file; int lines, column, columns; };
  static const Place places[RUS_TYPE_CLASSES] = {{"types.num", 2, 1, 7},  {"types.sub", 19, 1, 8}, {"types.sub", 19, 9, 6},
                                                 {"types.adj", 11, 1, 1}, {"types.adj", 11, 2, 4}, {"types.adj", 11, 6, 1},
                                                 {"types.vrb", 15, 1, 14}, {"types.vrb", 15, 15, 8}};
  // Rows that are never filled, because a text is absent or too short, keep the length 0.
  memset(t, 0, sizeof *t);
  for (int k = 0; k < RUS_TYPE_CLASSES; k++) {
    auto it = m.texts.find(places[k].file);
    if (it == m.texts.end()) continue;
    size_t pos = 0;
    const std::string& text = it->second;
    for (int r = 0; r < places[k].lines && pos < text.size(); r++) {
      size_t nl = text.find('\n', pos);
      // The line keeps its newline, which therefore counts as a character when the block reaches
      // past the text: "ab" and its newline give n = 3 for a block of 8 columns from column 1.
      std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
      pos = nl == std::string::npos ? text.size() : nl + 1;
      size_t from = places[k].column - 1;
      size_t n = line.size() > from ? std::min(line.size() - from, static_cast<size_t>(places[k].columns)) : 0;
      // Each row is stored as its length followed by its characters. A line of 10 characters,
      // newline included, gives 2 of them to the block that starts at column 9.
      t->row[k][r][0] = static_cast<char>(n);
      memcpy(t->row[k][r] + 1, line.data() + (n ? from : 0), n);
    }
  }
}

// The forms table and its class starts, as the reader takes them from the file.
std::string flx(const std::map<int, std::vector<std::string>>& classes, RusClassStarts* starts) {
  std::string bytes = flx_bytes(classes);
  // The bytes open with one 16-bit start for each class, low byte first: 0x34 0x12 reads as
  // 0x1234. The string is returned whole, this table included.
  for (int c = 1; c <= RUS_CLASSES; c++)
    starts->start[c] = static_cast<unsigned char>(bytes[2 * (c - 1)]) |
                       static_cast<unsigned char>(bytes[2 * (c - 1) + 1]) << 8;
  return bytes;
}
}  // namespace

// Generates the forms of all stems first, then walks the lexicon for the hits and the generated
// spellings for the absent ones. The result is 1 only when a file cannot be read or written; low
// coverage does not change it.
int coverage(const std::string& dir, const std::string& lexicon, const std::string& absent_out) {
  Model m;
  std::string error;
  if (!load_binary(dir, &m, &error)) {
    fprintf(stderr, "rusdata: %s\n", error.c_str());
    return 1;
  }
  Lexicon lex;
  Spellings lexicon_spelled;
  if (!read_lexicon(lexicon, &lex, nullptr, &lexicon_spelled)) {
    fprintf(stderr, "rusdata: cannot read %s\n", lexicon.c_str());
    return 1;
  }
  RusTypes types;
  types_of(m, &types);
  RusClassStarts nvs{}, vs{};
  std::string nv = flx(m.non_verb, &nvs), vb = flx(m.verb, &vs);
  // Generated (folded form, stressed vowel) pairs.
  std::set<std::pair<std::string, int>> made, made_complete;
  std::set<std::string> spellings;
  long stems = 0;
  // Generated spellings (ё kept) of the forms made with an ё.
  std::set<std::string> made_yo;
  auto make = [&](const std::string& stem, int klass, int c, int row, int stressed, bool verb) {
    const std::string& forms = verb ? vb : nv;
    // The place of the first ё in the stem, counted from 1, with 0 for none.
    size_t y = stem.find(kYo);
    int stem_yo = y == std::string::npos ? 0 : static_cast<int>(y) + 1;
    kalinor_class_patterns(reinterpret_cast<const unsigned char*>(forms.data()), static_cast<int32_t>(forms.size()),
                           verb ? &vs : &nvs, c, kalinor_forms_per_class[klass], [&](int form, const char* p, int n) {
      // Every alternative of the pattern makes a form.
      int at = 0;
      // The test is at <= n so that an empty alternative counts too: in "a/", with n = 2, the
      // second pass starts at 2 with length 0 and makes the bare stem.
      while (at <= n) {
        const char* slash = static_cast<const char*>(memchr(p + at, '/', n - at));
        int len = slash ? static_cast<int>(slash - (p + at)) : n - at;
        std::string alt(p + at, len);
        if (alt != "*") {
          std::string ending;
          // '<' and '#' are marks, not letters: they are left out of the ending, but the stress
          // call below gets the alternative with them.
          for (char ch : alt)
            if (ch != '<' && ch != '#') ending.push_back(ch);
          RusFormStress fs = kalinor_form_stress(&types, klass, c, form, row, stressed, 0, stem.data(),
                                                 static_cast<int>(stem.size()), &stem_yo, alt.data(), len);
          std::string w = fold_yo(stem + ending);
          made.insert({w, fs.stressed});
          spellings.insert(w);
          // fs.yo is a position in the whole word counted from 1, so 3 puts ё at index 2; a value
          // outside the word leaves the form out of made_yo.
          if (fs.yo >= 1 && fs.yo <= static_cast<int>(w.size())) {
            std::string spelled = w;
            spelled[fs.yo - 1] = kYo;
            made_yo.insert(spelled);
          }
        }
        if (!slash) break;
        at += len + 1;
      }
    });
  };
  for (const auto& block : m.blocks)
    for (const Entry& e : block) {
      const auto& d = e.data;
      std::string stem = e.stem;
      // The length of the data tells the kinds of entry apart, and a last byte of 247 or more
      // splits the entries of 6 bytes. Each kind keeps its classes, row and stress at other
      // offsets. A class of 0 is an empty slot and makes no forms.
      if (d.size() == 6 && d[5] >= 247) {
        stems++;
        for (int i = 0; i < 2; i++)
          if (d[i]) make(stem, kalinor_non_verb_class(d[i], true), d[i], d[4], d[2], false);
      } else if (d.size() == 6) {
        stems++;
        for (int i = 0; i < 3; i++)
          if (d[i]) make(stem, kalinor_non_verb_class(d[i], false), d[i], d[5], d[3], false);
      } else if (d.size() == 7) {
        stems++;
        for (int i = 0; i < 2; i++)
          if (d[i]) make(stem, kalinor_verb_class(d[i]), d[i], d[6], d[4], true);
        // The reflexive forms: the lexicon's -ся/-сь forms take the plain form's stress.
      } else if (d.size() == 4 && d[0] >= 254) {
        stems++;
        // The first byte carries the class: 254 gives class 1 and 255 gives class 2.
        make(stem, 0, d[0] - 253, d[3], d[1], false);
      } else {
        stems++;
        int v = d.size() == 3 ? d[0] : d.size() == 4 || d.size() == 5 ? (d[0] == 0 ? d[1] : d[1]) : 0;
        // Whole words are kept apart from made, so that the report can give the hits with and
        // without them.
        made_complete.insert({fold_yo(stem), v});
        if (stem.find(kYo) != std::string::npos) made_yo.insert(stem);
      }
    }
  long total = 0, hit = 0, hit_all = 0;
  std::set<std::string> lexicon_spellings;
  static const std::string sya = [] { std::string s; to_cp866("ся", &s); return s; }();
  static const std::string sj = [] { std::string s; to_cp866("сь", &s); return s; }();
  for (auto& [w, list] : lex) {
    // Entered before the part of speech is tested, so a generated form that the lexicon has only
    // as another part of speech is not reported as absent.
    lexicon_spellings.insert(w);
    for (auto& [pos, st] : list) {
      if (pos != "n" && pos != "adj" && pos != "v") continue;
      total++;
      bool ok = made.count({w, st}) != 0;
      // Each letter is one byte in CP866, so the ending is the last 2 bytes. It follows the rest
      // of the word, so the stress number still holds for the plain form.
      if (!ok && pos == "v" && w.size() > 2 && (w.substr(w.size() - 2) == sya || w.substr(w.size() - 2) == sj))
        ok = made.count({w.substr(0, w.size() - 2), st}) != 0;
      if (ok) hit++;
      if (ok || made_complete.count({w, st})) hit_all++;
    }
  }
  long absent = 0;
  std::string absent_text;
  // Only the folded spelling is compared here: a form generated with another stress than the
  // lexicon's is not absent.
  for (const std::string& s : spellings)
    if (!lexicon_spellings.count(s)) {
      absent++;
      absent_text += from_cp866(s) + "\n";
    }
  // Written before the report, so a failed write returns without printing any figures.
  if (!absent_out.empty() && !write_bytes(absent_out, absent_text)) {
    fprintf(stderr, "rusdata: cannot write %s\n", absent_out.c_str());
    return 1;
  }
  printf("stems (dictionary entries): %ld\n", stems);
  printf("lexicon forms of nouns, adjectives and verbs: %ld\n", total);
  printf("generated from stems and classes with the lexicon's stress: %ld (%.1f%%)\n", hit, total ? 100.0 * hit / total : 0.0);
  printf("with the complete word forms too: %ld (%.1f%%)\n", hit_all, total ? 100.0 * hit_all / total : 0.0);
  // A spelling that differs from its folded key has a ё; the set counts each such spelling once.
  std::set<std::string> lexicon_yo;
  for (auto& [w, list] : lexicon_spelled)
    for (const std::string& y : list)
      if (y != w) lexicon_yo.insert(y);
  long yo_hit = 0;
  for (const std::string& w : lexicon_yo) yo_hit += made_yo.count(w) != 0;
  printf("lexicon forms spelled with ё, generated with it: %ld of %zu (%.1f%%)\n", yo_hit, lexicon_yo.size(),
         lexicon_yo.empty() ? 0.0 : 100.0 * yo_hit / lexicon_yo.size());
  printf("generated forms: %zu, not in the lexicon: %ld (%.1f%%)\n", spellings.size(), absent,
         spellings.empty() ? 0.0 : 100.0 * absent / spellings.size());
  return 0;
}

}  // namespace rusdata
