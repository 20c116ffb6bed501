// Writing of the Russian voices' concatenation rule file.
#include "rules.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

bool read_all(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream s(line);
  std::vector<std::string> w;
  for (std::string x; s >> x;) w.push_back(x);
  return w;
}

}  // namespace

// Collects the external allophones, then the substitutions, and writes the sections last. text is
// assigned only on success, so after an error the caller's string is unchanged.
int rules_text(const PhoneMap& map, const std::string& allophones, const std::string& log, std::string* text,
               std::string* err) {
  // Allophones that are no voice phone, with their target.
  std::vector<std::pair<std::string, std::string>> externals;
  std::istringstream in(allophones);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    // getline leaves the carriage return of a CRLF file on the line, and a lone "#" would then not
    // pass the comment test below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "#" opens a comment only when alone or followed by a blank, so a code that starts with "#"
    // can still be listed.
    if (line.empty() || (line[0] == '#' && (line.size() == 1 || line[1] == ' '))) continue;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    // A voice phone needs no rule, so the rest of its line is not checked.
    if (map.by_code(w[0]) >= 0) continue;
    std::string where = "allophones line " + std::to_string(n) + ": ";
    if (w[0].size() > 2) { *err = where + "the allophone " + w[0] + " is longer than two characters"; return 0; }
    if (w.size() < 2) { *err = where + "the allophone " + w[0] + " is no voice phone and has no mapping"; return 0; }
    if (map.by_code(w[1]) < 0) {
      *err = where + "the target " + w[1] + " of the allophone " + w[0] + " is no voice phone";
      return 0;
    }
    externals.emplace_back(w[0], w[1]);
  }
  // Substitutions: missing pair <- substitute.
  std::vector<std::pair<std::string, std::string>> subs;
  std::set<std::string> missing;
  std::istringstream lg(log);
  n = 0;
  for (std::string line; std::getline(lg, line);) {
    ++n;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    // A log line reads "a b <- c d". The size is tested first so that w[4] exists, and words after
    // the fifth are ignored.
    if (w.size() < 5 || w[2] != "<-" || map.by_code(w[0]) < 0 || map.by_code(w[1]) < 0 || map.by_code(w[3]) < 0 ||
        map.by_code(w[4]) < 0) {
      *err = "substitution log line " + std::to_string(n) + " is no pair of voice phones: " + line;
      return 0;
    }
    // "a b <- c d" becomes the pair "a + b" with the substitute "c + d". The same spelling goes
    // into the set, so the check below can compare the strings directly.
    subs.emplace_back(w[0] + " + " + w[1], w[3] + " + " + w[4]);
    missing.insert(w[0] + " + " + w[1]);
  }
  // This waits until the whole log is read, because a substitute may be listed as missing on a
  // later line. Such a rule would lead to another pair the voice lacks.
  for (const auto& s : subs)
    if (missing.count(s.second)) {
      *err = "the substitute " + s.second + " of " + s.first + " is itself a missing pair";
      return 0;
    }
  std::string t =
      "// Concatenation rules of the Russian voices ru16 and ru08, written by\n"
      "// \"rusvoice rules\" from data/ru/src/allophones.txt, data/voices/src/phones.txt\n"
      "// and the substitution logs ru16.sub and ru08.sub of the voice build.\n"
      "// The allophones that are no voice phone map onto the phone whose\n"
      "// duration they copy; each missing diphone names its substitute.\n";
  if (!externals.empty()) {
    t += "EXTERNE_PHONEMES\n";
    std::string line;
    for (const auto& e : externals) {
      // The 1 is for the blank before the code. Two-character codes fit 24 to a line: 48
      // characters and 23 blanks make 71, and one more would make 74.
      if (line.size() + e.first.size() + 1 > 72) {
        t += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + e.first;
    }
    t += line + "\n";
    t += "PHONEMES\n";
    for (const auto& e : externals) t += e.first + " := " + e.second + " ;\n";
  }
  // A section without entries is left out together with its heading.
  if (!subs.empty()) {
    t += "UNITES\n";
    for (const auto& s : subs) t += s.first + " := " + s.second + " ;\n";
  }
  *text = t;
  return 1;
}

int write_rules(const std::string& phone_map, const std::string& allophones, const std::string& voice_dir,
                std::string* err) {
  PhoneMap map;
  if (!read_phone_map(phone_map, &map, err)) return 0;
  std::string allo, log16, log08, text;
  if (!read_all(allophones, &allo)) { *err = "cannot read " + allophones; return 0; }
  if (!read_all(voice_dir + "/ru16.sub", &log16) || !read_all(voice_dir + "/ru08.sub", &log08)) {
    *err = "cannot read the substitution logs ru16.sub and ru08.sub in " + voice_dir;
    return 0;
  }
  // One rule file serves both voices, so their logs must agree byte for byte before either can
  // stand for both.
  if (log16 != log08) { *err = "the substitution logs ru16.sub and ru08.sub differ"; return 0; }
  if (!rules_text(map, allo, log16, &text, err)) return 0;
  // The text goes to a temporary file in the same directory and is renamed at the end, so a failed
  // write does not leave a half-written rus.rgl.
  std::string path = voice_dir + "/rus.rgl", tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) { *err = "cannot write " + tmp; return 0; }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write; with ok in front the file would
  // stay open.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    *err = "cannot write " + path;
    return 0;
  }
  return 1;
}
