/*
 * Reads the phone table into a PhoneMap, finds phones by label or code, and scores how far two
 * phones differ. The reader takes two passes: it first collects shape lines and phone rows, then
 * turns the rows into PhoneDefs, so a row may name a shape defined below it. It runs the two
 * lookups on the partly filled map to refuse repeats, which keeps labels and codes unique. The
 * distance works on the features of two phones alone and needs no map.
 */
#include "phonemap.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

int PhoneMap::by_label(const std::string& label) const {
  for (size_t i = 0; i < phones.size(); ++i)
    if (phones[i].label == label) return int(i);
  return -1;
}

int PhoneMap::by_code(const std::string& code) const {
  // Only a two-character code ending in a blank is shortened, so "p " finds "p". The whole stored
  // code is compared, so "p" does not find "p'".
  size_t len = (code.size() == 2 && code[1] == ' ') ? 1 : code.size();
  for (size_t i = 0; i < phones.size(); ++i)
    if (phones[i].code.compare(0, std::string::npos, code, 0, len) == 0) return int(i);
  return -1;
}

namespace {

// Splits at each "+": "a+b" gives two parts, "a" one, and an empty text one empty part. More than
// two parts give false, since PhoneDef has room for two.
bool parse_parts(const std::string& text, std::vector<std::string>* parts) {
  parts->clear();
  std::string cur;
  for (char ch : text) {
    if (ch == '+') { parts->push_back(cur); cur.clear(); } else cur += ch;
  }
  parts->push_back(cur);
  return parts->size() <= 2;
}

}  // namespace

int read_phone_map(const std::string& path, PhoneMap* map, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) { *err = "cannot read " + path; return 0; }
  struct Row { int line; std::vector<std::string> w; };
  std::vector<Row> rows;
  std::map<std::string, std::array<int, 8>> shapes;
  char buf[512];
  int line = 0;
  bool ok = true;
  while (ok && std::fgets(buf, sizeof buf, f)) {
    // Blank and comment lines are counted too, so the number in an error message is the line in
    // the file.
    ++line;
    std::string s(buf);
    if (size_t c = s.find("//"); c != std::string::npos) s.resize(c);
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    if (w.empty()) continue;
    if (w[0] == "shape") {
      // The word "shape", a name and eight numbers make ten words. A shape name given again
      // replaces the earlier values.
      if (w.size() != 10) { ok = false; break; }
      std::array<int, 8> v{};
      for (int k = 0; k < 8; ++k) v[size_t(k)] = std::atoi(w[size_t(2 + k)].c_str());
      shapes[w[1]] = v;
    } else if (w.size() == 11) {
      rows.push_back(Row{line, w});
    } else {
      ok = false;
    }
  }
  std::fclose(f);
  if (!ok) { *err = path + ":" + std::to_string(line) + ": bad line"; return 0; }
  // The map is emptied only after the whole file was split without error. A failure further down
  // leaves it holding the rows before the bad one.
  map->phones.clear();
  for (const Row& r : rows) {
    const auto& w = r.w;
    PhoneDef p;
    std::string where = path + ":" + std::to_string(r.line) + ": ";
    p.label = w[0];
    p.code = w[1];
    p.cls = w[2];
    p.manner = w[3];
    p.artic = w[4];
    p.place = w[5];
    p.voiced = w[6] == "+";
    p.soft = w[7] == "+";
    p.level = w[8] == "-" ? -1 : std::atoi(w[8].c_str());
    if (p.code.empty() || p.code.size() > 2) { *err = where + "phone code of one or two characters expected"; return 0; }
    if (p.cls == "SI") p.kind = KIND_PAUSE;
    else if (p.cls == "VO") p.kind = KIND_VOWEL;
    else if (p.cls == "CO") p.kind = KIND_CONSONANT;
    else { *err = where + "class SI, CO or VO expected"; return 0; }
    std::vector<std::string> ipa, mouth;
    // Part k of the code points belongs to part k of the mouth shapes, so both columns need the
    // same number of parts.
    if (!parse_parts(w[9], &ipa) || !parse_parts(w[10], &mouth) || ipa.size() != mouth.size()) {
      *err = where + "one or two parts expected";
      return 0;
    }
    for (size_t k = 0; k < ipa.size(); ++k) {
      // Code points are hexadecimal: "0061" is stored as 97.
      p.ipa[k] = unsigned(std::strtoul(ipa[k].c_str(), nullptr, 16));
      auto it = shapes.find(mouth[k]);
      if (it == shapes.end()) { *err = where + "unknown mouth shape " + mouth[k]; return 0; }
      p.mouth[k] = it->second;
    }
    // This must come before push_back, or the phone would find itself and be refused.
    if (map->by_label(p.label) >= 0 || map->by_code(p.code) >= 0) { *err = where + "label or code given twice"; return 0; }
    map->phones.push_back(p);
  }
  if (map->phones.empty() || map->phones[0].kind != KIND_PAUSE) {
    *err = path + ": the pause must be the first phone";
    return 0;
  }
  return 1;
}

int phone_distance(const PhoneDef& a, const PhoneDef& b) {
  if (a.kind != b.kind) return -1;
  if (a.kind == KIND_PAUSE) return 0;
  int d = 0;
  if (a.kind == KIND_VOWEL) {
    if (a.artic != b.artic) {
      // the qualities that reduction merges are near each other
      auto pair = [&](const char* x, const char* y) {
        // Both orders are tested, so the distance from a to b equals that from b to a.
        return (a.artic == x && b.artic == y) || (a.artic == y && b.artic == x);
      };
      d += (pair("a", "o") || pair("e", "i") || pair("i", "y")) ? 4 : pair("o", "u") ? 6 : 10;
    }
    // Each level of difference costs 2, and 2 more when just one vowel is stressed: levels 1 and 2
    // are 2 apart, 0 and 1 are 4, 0 and 2 are 6.
    if (a.level != b.level) d += 2 * std::abs(a.level - b.level) + ((a.level == 0) != (b.level == 0) ? 2 : 0);
    return d;
  }
  if (a.soft != b.soft) d += 2;
  if (a.voiced != b.voiced) d += 3;
  if (a.place != b.place) {
    auto pair = [&](const char* x, const char* y) {
      return (a.place == x && b.place == y) || (a.place == y && b.place == x);
    };
    d += (pair("lab", "labdent") || pair("dent", "postalv") || pair("postalv", "pal")) ? 3 : 5;
  }
  if (a.artic != b.artic) {
    auto pair = [&](const char* x, const char* y) {
      return (a.artic == x && b.artic == y) || (a.artic == y && b.artic == x);
    };
    // The costs add up: a hard dental stop against a soft postalveolar affricate of the same
    // voicing gives 2 + 3 + 4 = 9.
    d += (pair("stop", "affr") || pair("fric", "affr") || pair("lat", "trill")) ? 4
         : (pair("nasal", "stop") || pair("glide", "lat") || pair("glide", "trill")) ? 6 : 8;
  }
  return d;
}
