// Text form of the data, its compiler into the files the task reads, the
// reverse dump and the limit check.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "russian/kalinor_data.h"
#include "rusdata.h"

namespace rusdata {

// Moves the linguistic data between three forms: tab-separated UTF-8 text files, a Model in memory
// whose strings hold CP866 bytes, and the binary files. read_model followed by compile goes from
// text to binary; load_binary followed by write_model goes back, so the writer and the reader of a
// format must change together. The helpers for code pages, splitting and case work byte by byte,
// counting on one byte per letter in CP866. check loads the binary form again and counts broken
// limits. This null-terminated list names the files carried over as plain text, and the loops over
// it stop at the null.
const char* const kTextFiles[] = {"types.num", "types.sub", "types.adj", "types.vrb",  "duration.par",
                                  "wordstr.par", "digit1.ini", "digit2.ini", "digit3.ini", "digit4.ini",
                                  "physical.int", "tr_file1.lst", "tr_file2.lst", "pitch.par", nullptr};

namespace {
// CP866 byte of a Unicode code point, or -1.
int cp866_of(uint32_t u) {
  // The small Cyrillic letters are mapped in two runs because CP866 places box-drawing characters
  // between them: U+043F gives 0xAF, but the next letter, U+0440, gives 0xE0. Each mapping here
  // needs its reverse in unicode_of, or a dump could not be read back.
  if (u < 0x80) return static_cast<int>(u);
  if (u >= 0x410 && u <= 0x42F) return 0x80 + (u - 0x410);
  if (u >= 0x430 && u <= 0x43F) return 0xA0 + (u - 0x430);
  if (u >= 0x440 && u <= 0x44F) return 0xE0 + (u - 0x440);
  if (u == 0x401) return 0xF0;
  if (u == 0x451) return 0xF1;
  if (u == 0x2502) return 0xB3;
  if (u == 0x2551) return 0xBA;
  if (u == 0x2550) return 0xCD;
  if (u == 0x2500) return 0xC4;
  return -1;
}
uint32_t unicode_of(unsigned char c) {
  if (c < 0x80) return c;
  if (c <= 0x9F) return 0x410 + (c - 0x80);
  if (c <= 0xAF) return 0x430 + (c - 0xA0);
  if (c >= 0xE0 && c <= 0xEF) return 0x440 + (c - 0xE0);
  if (c == 0xF0) return 0x401;
  if (c == 0xF1) return 0x451;
  if (c == 0xB3) return 0x2502;
  if (c == 0xBA) return 0x2551;
  if (c == 0xCD) return 0x2550;
  if (c == 0xC4) return 0x2500;
  // A byte without a mapping becomes the replacement character. cp866_of refuses that character,
  // so such a byte does not survive a trip through the text form.
  return 0xFFFD;
}
// Handles code points up to U+FFFF, which covers all that unicode_of returns. For example, U+0451
// takes two bytes: 0xC0 | 0x11 = 0xD1, then 0x80 | 0x11 = 0x91.
void put_utf8(std::string* out, uint32_t u) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | u >> 6));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | u >> 12));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}
// Stores the low byte first, as get16 expects. Bits above the 16th are dropped, so offsets and
// counts have to stay below 65536.
void put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8 & 0xFF));
}
int get16(const std::string& s, size_t at) {
  // The casts to unsigned char keep bytes from 0x80 up from being sign-extended and spoiling the
  // sum. The caller makes sure that at + 1 is still inside the string.
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
}  // namespace

// Returns false at the first character that CP866 lacks, at a cut-off sequence, or at a lead byte
// of a sequence longer than three bytes. In that case out keeps what was converted before that
// point.
bool to_cp866(const std::string& utf8_in, std::string* out) {
  const std::string utf8 = utf8_in;  // out may be the input
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    uint32_t u;
    int n;
    if (c < 0x80) { u = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; n = 3; }
    else return false;
    if (i + n > utf8.size()) return false;
    // The lead byte has given the top bits, and each following byte adds six more: 0xD1 0x91
    // starts as 0x11 and becomes 0x11 << 6 | 0x11 = 0x451.
    for (int k = 1; k < n; k++) u = u << 6 | (utf8[i + k] & 0x3F);
    int b = cp866_of(u);
    if (b < 0) return false;
    out->push_back(static_cast<char>(b));
    i += n;
  }
  return true;
}

// Gives one part more than there are separators, so empty parts are kept and an empty string
// yields one empty part. Callers rely on this when they test the number of fields in a line.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v = split(text, '\n');
  // A newline at the end closes the last line and does not start another. Only one empty part is
  // removed, so "a\n\n" still gives two lines, and an empty text gives none.
  if (!v.empty() && v.back().empty()) v.pop_back();
  return v;
}

// Ignores the result of to_cp866: text with an unmapped character comes back shortened to the part
// before it. Use to_cp866 directly where that has to be an error.
std::string cp(const std::string& utf8) {
  std::string out;
  to_cp866(utf8, &out);
  return out;
}

std::string from_cp866(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) put_utf8(&out, unicode_of(c));
  return out;
}

// Replaces ё and Ё by е and Е in CP866. The length stays the same, so positions in the folded
// string are valid in the original too.
std::string fold_yo(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) == 0xF1) c = static_cast<char>(0xA5);
    if (static_cast<unsigned char>(c) == 0xF0) c = static_cast<char>(0x85);
  }
  return s;
}

// Finds the longest common prefix of the forms, skipping empty ones. Both the comparison and the
// result are ё-folded: "ёлка" and "елок" give "ел".
std::string lcp(const std::vector<std::string>& forms) {
  std::string p;
  bool first = true;
  for (const std::string& f0 : forms) {
    if (f0.empty()) continue;
    std::string f = fold_yo(f0);
    // The flag is needed because an empty p is also a valid result. Testing p.empty() instead
    // would start afresh after two forms with nothing in common.
    if (first) {
      p = f;
      first = false;
      continue;
    }
    size_t n = 0;
    while (n < p.size() && n < f.size() && p[n] == f[n]) n++;
    p.resize(n);
  }
  return p;
}

std::string lower(std::string s) {
  for (char& ch : s) {
    unsigned char c = ch;
    // Capitals are one run in CP866 but small letters are two, hence two distances: 0x8F becomes
    // 0xAF, while 0x90 becomes 0xE0.
    if (c >= 0x80 && c <= 0x8F) c += 0x20;
    else if (c >= 0x90 && c <= 0x9F) c += 0x50;
    else if (c == 0xF0) c = 0xF1;
    else if (c >= 'A' && c <= 'Z') c += 32;
    ch = static_cast<char>(c);
  }
  return s;
}

// Reads in binary mode so that the bytes and offsets of the data files stay exact. An empty file
// is a success with an empty string; if the file cannot be opened, out is left alone.
bool read_text(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  *out = ss.str();
  return true;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may reach the disk only then.
  return fclose(f) == 0 && ok;
}

// ---- text form ----

bool write_model(const std::string& dir, const Model& m) {
  std::string e;
  for (const Ending& en : m.endings) {
    // An empty ending is written as "#", which read_model turns back into an empty string. The
    // pairs follow the tab, as in "3:12 4:15".
    e += from_cp866(en.text.empty() ? "#" : en.text) + "\t";
    for (size_t i = 0; i < en.list.size(); i++)
      e += (i ? " " : "") + std::to_string(en.list[i].first) + ":" + std::to_string(en.list[i].second);
    e += "\n";
  }
  bool ok = write_bytes(dir + "/endings.txt", e);
  for (int verb = 0; verb < 2; verb++) {
    std::string t;
    for (const auto& [c, pats] : verb ? m.verb : m.non_verb) {
      t += std::to_string(c) + "\t";
      for (size_t i = 0; i < pats.size(); i++) t += (i ? " " : "") + from_cp866(pats[i]);
      t += "\n";
    }
    // The write stands before "&& ok" so that the remaining files are still written after one has
    // failed, while the failure is kept in ok.
    ok = write_bytes(dir + (verb ? "/verb.txt" : "/non_verb.txt"), t) && ok;
  }
  std::string d;
  for (size_t b = 0; b < m.blocks.size(); b++) {
    // A line with a single "-" stands between blocks, not before the first. Block limits are thus
    // part of the text form, and compile takes them over unchanged.
    if (b) d += "-\n";
    for (const Entry& en : m.blocks[b]) {
      d += from_cp866(en.stem) + "\t";
      for (size_t i = 0; i < en.data.size(); i++) d += (i ? " " : "") + std::to_string(en.data[i]);
      d += "\t" + from_cp866(en.stressed) + "\n";
    }
  }
  ok = write_bytes(dir + "/dictionary.txt", d) && ok;
  for (const auto& [name, bytes] : m.texts) ok = write_bytes(dir + "/" + name + ".txt", from_cp866(bytes)) && ok;
  return ok;
}

bool read_model(const std::string& dir, Model* m, std::string* error) {
  *m = Model();
  std::string text;
  auto fail = [&](const std::string& what) {
    *error = what;
    return false;
  };
  if (!read_text(dir + "/endings.txt", &text)) return fail("cannot read endings.txt");
  for (const std::string& l : lines_of(text)) {
    auto f = split(l, '\t');
    if (f.size() != 2) return fail("endings.txt: bad line: " + l);
    Ending en;
    en.text = f[0] == "#" ? "" : cp(f[0]);
    for (const std::string& p : split(f[1], ' ')) {
      int a, b;
      // An ending needs at least one pair: an empty list splits into one empty part, which fails
      // here.
      if (sscanf(p.c_str(), "%d:%d", &a, &b) != 2) return fail("endings.txt: bad pair: " + p);
      en.list.push_back({a, b});
    }
    m->endings.push_back(en);
  }
  for (int verb = 0; verb < 2; verb++) {
    const char* name = verb ? "verb.txt" : "non_verb.txt";
    if (!read_text(dir + "/" + name, &text)) return fail(std::string("cannot read ") + name);
    for (const std::string& l : lines_of(text)) {
      auto f = split(l, '\t');
      if (f.size() != 2) return fail(std::string(name) + ": bad line: " + l);
      std::vector<std::string> pats;
      for (const std::string& p : split(f[1], ' ')) pats.push_back(cp(p));
      (verb ? m->verb : m->non_verb)[atoi(f[0].c_str())] = pats;
    }
  }
  if (!read_text(dir + "/dictionary.txt", &text)) return fail("cannot read dictionary.txt");
  // The first block is opened before any line is read, since "-" only announces the following
  // ones. An empty dictionary.txt therefore gives one empty block.
  m->blocks.emplace_back();
  for (const std::string& l : lines_of(text)) {
    if (l == "-") {
      m->blocks.emplace_back();
      continue;
    }
    auto f = split(l, '\t');
    if (f.size() != 3) return fail("dictionary.txt: bad line: " + l);
    Entry en;
    en.stem = cp(f[0]);
    en.stressed = cp(f[2]);
    // An entry may have no data. Without this test, split would return one empty part and atoi
    // would add a data value of 0.
    if (!f[1].empty())
      for (const std::string& v : split(f[1], ' ')) en.data.push_back(atoi(v.c_str()));
    m->blocks.back().push_back(en);
  }
  for (int i = 0; kTextFiles[i]; i++) {
    if (!read_text(dir + "/" + kTextFiles[i] + ".txt", &text)) return fail(std::string("cannot read ") + kTextFiles[i] + ".txt");
    std::string bytes;
    // These texts are converted strictly: one unmapped character stops the whole read.
    if (!to_cp866(text, &bytes)) return fail(std::string(kTextFiles[i]) + ".txt: character outside CP866");
    m->texts[kTextFiles[i]] = bytes;
  }
  return true;
}

// ---- binary files ----

std::string flx_bytes(const std::map<int, std::vector<std::string>>& classes) {
  std::string pats;
  std::string starts;
  int32_t base = 2 * RUS_CLASSES;
  for (int c = 1; c <= RUS_CLASSES; c++) {
    put16(&starts, base + static_cast<int32_t>(pats.size()));
    auto it = classes.find(c);
    // The start is already stored, so a class without patterns shares it with the next class and
    // reads back as empty.
    if (it == classes.end()) continue;
    for (const std::string& p : it->second) {
      pats.push_back(static_cast<char>(p.size()));
      pats += p;
    }
  }
  // The closing zero byte ends the list of the last class, which has no following start to bound
  // it.
  return starts + pats + std::string(1, '\0');
}

namespace {
// Reverses flx_bytes. A class runs up to the start of the next one, the last up to the end of the
// data, and a zero length byte ends it early. Classes without patterns are left out of the map,
// and data shorter than the start table gives an empty map.
std::map<int, std::vector<std::string>> flx_classes(const std::string& b) {
  std::map<int, std::vector<std::string>> out;
  if (b.size() < 2 * RUS_CLASSES) return out;
  size_t end = b.size();
  for (int c = 1; c <= RUS_CLASSES; c++) {
    size_t pos = get16(b, 2 * (c - 1));
    size_t stop = c < RUS_CLASSES ? get16(b, 2 * c) : end;
    std::vector<std::string> pats;
    while (pos < stop && pos < end && b[pos] != 0) {
      size_t n = static_cast<unsigned char>(b[pos]);
      if (pos + 1 + n > end) break;
      pats.push_back(b.substr(pos + 1, n));
      pos += 1 + n;
    }
    if (!pats.empty()) out[c] = pats;
  }
  return out;
}
}  // namespace

bool compile(const Model& m, const std::string& out, std::string* error) {
  std::string f1;
  for (const Ending& e : m.endings) {
    // The count byte covers what follows it: the length byte, the text and two bytes per pair. An
    // ending of 2 characters with 3 pairs gives 1 + 2 + 6 = 9 and takes 10 bytes in the file.
    size_t n = 1 + e.text.size() + 2 * e.list.size();
    if (n > 255) {
      *error = "ending \"" + from_cp866(e.text) + "\": flexion list too long for its count byte";
      return false;
    }
    f1.push_back(static_cast<char>(n));
    f1.push_back(static_cast<char>(e.text.size()));
    f1 += e.text;
    for (auto [feature, c] : e.list) {
      f1.push_back(static_cast<char>(feature));
      f1.push_back(static_cast<char>(c));
    }
  }
  std::string d, s, ind;
  for (size_t b = 0; b < m.blocks.size(); b++) {
    const auto& block = m.blocks[b];
    // Each block opens with a table of 16-bit offsets, one per entry and one more for the end
    // mark. Both tables have the same size, so entry i is found through slot i in d.dat as well as
    // in s.dat.
    std::string dt(2 * (block.size() + 1), '\0'), st(dt);
    std::string dd, sd;
    for (size_t i = 0; i < block.size(); i++) {
      const Entry& e = block[i];
      size_t dpos = dt.size() + dd.size(), spos = st.size() + sd.size();
      // Stored offsets are smaller than the real positions, by 2 in d.dat and by 1 in s.dat;
      // load_binary adds these back. With 3 entries the table takes 8 bytes, so the first entry
      // lies at 8 and is stored as 6 and 7.
      dt[2 * i] = static_cast<char>((dpos - 2) & 0xFF);
      dt[2 * i + 1] = static_cast<char>((dpos - 2) >> 8);
      st[2 * i] = static_cast<char>((spos - 1) & 0xFF);
      st[2 * i + 1] = static_cast<char>((spos - 1) >> 8);
      dd.push_back(static_cast<char>(1 + e.stem.size() + e.data.size()));
      dd.push_back(static_cast<char>(e.stem.size()));
      dd += e.stem;
      for (int v : e.data) dd.push_back(static_cast<char>(v));
      sd.push_back(static_cast<char>(e.stressed.size()));
      sd += e.stressed;
    }
    // The end mark is 0x4000, that is 16384, an offset just past the block. load_binary stops at
    // offsets of that size.
    dt[2 * block.size()] = 0;
    dt[2 * block.size() + 1] = 0x40;
    st[2 * block.size()] = 0;
    st[2 * block.size() + 1] = 0x40;
    std::string db = dt + dd, sb = st + sd;
    if (db.size() > RUS_BLOCK) {
      *error = "dictionary block " + std::to_string(b) + " holds more than 16384 bytes";
      return false;
    }
    // Padding to the full size puts block b at b * RUS_BLOCK in both files, which is how
    // load_binary finds it.
    db.resize(RUS_BLOCK, '\0');
    sb.resize(RUS_BLOCK, '\0');
    d += db;
    s += sb;
    // Every block but the last gets a record of key length, key and entry count, the key being its
    // last stem. The last block gets only the count, so d.ind always ends in two bytes without a
    // key.
    if (b + 1 < m.blocks.size()) {
      const std::string& key = block.empty() ? std::string() : block.back().stem;
      ind.push_back(static_cast<char>(key.size()));
      ind += key;
    }
    put16(&ind, static_cast<int>(block.size()));
  }
  // The first failure in this chain skips the rest of it, but the text files below are still
  // tried. f2.dat, non_verb2.flx and vverb2.flx get only a line of text; load_binary does not read
  // them, and check wants them present.
  bool ok = write_bytes(out + "/f1.dat", f1) && write_bytes(out + "/f2.dat", "endings index: built at load time\n") &&
            write_bytes(out + "/non_verb1.flx", flx_bytes(m.non_verb)) &&
            write_bytes(out + "/non_verb2.flx", "class starts: built at load time\n") &&
            write_bytes(out + "/vverb1.flx", flx_bytes(m.verb)) &&
            write_bytes(out + "/vverb2.flx", "class starts: built at load time\n") && write_bytes(out + "/d.dat", d) &&
            write_bytes(out + "/s.dat", s) && write_bytes(out + "/d.ind", ind);
  for (const auto& [name, bytes] : m.texts) ok = write_bytes(out + "/" + name, bytes) && ok;
  if (!ok) *error = "cannot write into " + out;
  return ok;
}

bool load_binary(const std::string& dir, Model* m, std::string* error) {
  *m = Model();
  std::string f1, nv, vb, d, s, ind;
  if (!read_text(dir + "/f1.dat", &f1) || !read_text(dir + "/non_verb1.flx", &nv) || !read_text(dir + "/vverb1.flx", &vb) ||
      !read_text(dir + "/d.dat", &d) || !read_text(dir + "/s.dat", &s) || !read_text(dir + "/d.ind", &ind)) {
    *error = "cannot read the binary files of " + dir;
    return false;
  }
  for (size_t pos = 0; pos + 1 < f1.size();) {
    size_t n = static_cast<unsigned char>(f1[pos]);
    size_t len = static_cast<unsigned char>(f1[pos + 1]);
    // Rejects an entry whose count is too small for its text, runs past the end of the file, or
    // leaves an odd number of bytes for the pairs. The loops below rely on this.
    if (n < 1 + len || pos + 1 + n > f1.size() || (n - 1 - len) % 2) {
      *error = "f1.dat: bad entry at " + std::to_string(pos);
      return false;
    }
    Ending e;
    e.text = f1.substr(pos + 2, len);
    for (size_t i = pos + 2 + len; i < pos + 1 + n; i += 2)
      e.list.push_back({static_cast<unsigned char>(f1[i]), static_cast<unsigned char>(f1[i + 1])});
    m->endings.push_back(e);
    pos += 1 + n;
  }
  m->non_verb = flx_classes(nv);
  m->verb = flx_classes(vb);
  // Blocks: counts from d.ind.
  std::vector<int> counts;
  // The last two bytes are kept for the final count. A key of 5 bytes makes a record of 1 + 5 + 2
  // = 8 bytes. Keys are skipped, since compile takes them from the last stems again.
  for (size_t pos = 0; ind.size() - pos > 2;) {
    size_t len = static_cast<unsigned char>(ind[pos]);
    if (pos + 3 + len > ind.size()) break;
    counts.push_back(get16(ind, pos + 1 + len));
    pos += 3 + len;
  }
  if (ind.size() >= 2) counts.push_back(get16(ind, ind.size() - 2));
  for (size_t b = 0; b < counts.size(); b++) {
    size_t base = b * RUS_BLOCK;
    std::vector<Entry> block;
    for (int i = 0; i < counts[b]; i++) {
      // A block that is not wholly present in both files ends the loop, so it comes out empty
      // without an error.
      if (base + RUS_BLOCK > d.size() || base + RUS_BLOCK > s.size()) break;
      size_t o = get16(d, base + 2 * i), so = get16(s, base + 2 * i);
      if (o >= RUS_BLOCK || so >= RUS_BLOCK) break;
      size_t at = base + o + 2;
      size_t t = static_cast<unsigned char>(d[at]), sl = static_cast<unsigned char>(d[at + 1]);
      Entry e;
      e.stem = d.substr(at + 2, sl);
      // The count byte t includes the stem length byte and the stem. With t = 8 and a stem of 4
      // bytes, k runs over 0, 1 and 2, giving 3 data bytes. Adding on the left avoids an unsigned
      // subtraction that could wrap.
      for (size_t k = 0; k + 1 + sl < t; k++) e.data.push_back(static_cast<unsigned char>(d[at + 2 + sl + k]));
      size_t sat = base + so + 1;
      e.stressed = s.substr(sat + 1, static_cast<unsigned char>(s[sat]));
      block.push_back(e);
    }
    m->blocks.push_back(block);
  }
  for (int i = 0; kTextFiles[i]; i++) {
    std::string bytes;
    if (!read_text(dir + "/" + kTextFiles[i], &bytes)) {
      *error = std::string("cannot read ") + kTextFiles[i];
      return false;
    }
    m->texts[kTextFiles[i]] = bytes;
  }
  return true;
}

// ---- limits ----

int check(const std::string& dir) {
  int broken = 0;
  auto report = [&](const std::string& file, const std::string& limit) {
    printf("%s: %s\n", file.c_str(), limit.c_str());
    broken++;
  };
  std::string b;
  // SIZE_MAX as the limit means that the file only has to exist.
  auto size_limit = [&](const char* name, size_t limit, const char* what) {
    if (!read_text(dir + "/" + name, &b)) report(name, "missing");
    else if (b.size() > limit) report(name, what);
  };
  size_limit("f1.dat", RUS_ENDING_TABLE - 2, "more than 48778 bytes (ending table)");
  size_limit("f2.dat", SIZE_MAX, "");
  size_limit("non_verb1.flx", RUS_NON_VERB_BYTES, "more than 10570 bytes (non-verb forms)");
  size_limit("non_verb2.flx", SIZE_MAX, "");
  size_limit("vverb1.flx", RUS_VERB_BYTES, "more than 54728 bytes (verb forms)");
  size_limit("vverb2.flx", SIZE_MAX, "");
  // One block more than there are key records is allowed, because the last block has no key.
  size_limit("d.dat", static_cast<size_t>(RUS_KEY_RECORDS + 1) * RUS_BLOCK, "more than 80 blocks of 16384 bytes (block keys)");
  size_limit("s.dat", static_cast<size_t>(RUS_KEY_RECORDS + 1) * RUS_BLOCK, "more than 80 blocks of 16384 bytes (block keys)");
  size_limit("d.ind", RUS_DIND_BYTES, "more than 2048 bytes (block keys read)");
  Model m;
  std::string error;
  // If loading fails, the checks of endings, forms and entries are skipped. The text files are
  // checked all the same, and those not loaded are read one at a time further down.
  bool binary = load_binary(dir, &m, &error);
  if (!binary) report(dir, error);
  if (binary) {
  int per_len[RUS_ENDING_MAX_LEN + 1] = {};
  int last_len = RUS_ENDING_MAX_LEN;
  std::string last_text;
  for (const Ending& e : m.endings) {
    int len = static_cast<int>(e.text.size());
    if (len > RUS_ENDING_MAX_LEN) { report("f1.dat", "ending longer than 10 characters"); continue; }
    // Lengths may only fall from one ending to the next, and within a length the texts must rise
    // strictly, so a repeated ending is reported as well.
    if (len > last_len || (len == last_len && !last_text.empty() && e.text <= last_text && len > 0))
      report("f1.dat", "endings not grouped by length from 10 down to 0 and sorted: " + from_cp866(e.text));
    if (len != last_len) last_text.clear();
    last_len = len;
    last_text = e.text;
    // Comparing for equality with the limit plus one reports each length once, not again for every
    // further ending.
    if (++per_len[len] == RUS_ENDINGS_PER_LEN + 1) report("f1.dat", "more than 1500 endings of length " + std::to_string(len));
  }
  for (int verb = 0; verb < 2; verb++)
    for (const auto& [c, pats] : verb ? m.verb : m.non_verb) {
      int klass = verb ? (c <= 88 ? 6 : 7) : 0;
      // The number of forms allowed depends on the class number: verbs get 14 up to class 88 and
      // 113 above it. Other words get 7 in classes 1 and 2, 26 in 203 to 231 and 8 elsewhere, so
      // class 210 may have 26 but class 50 only 8.
      size_t most = verb ? (klass == 6 ? 14 : 113) : (c < 3 ? 7 : c >= 203 && c <= 231 ? 26 : 8);
      if (pats.size() > most) report(verb ? "vverb1.flx" : "non_verb1.flx", "class " + std::to_string(c) + " has more forms than its word class");
      for (const std::string& p : pats)
        if (p.size() > 40) report(verb ? "vverb1.flx" : "non_verb1.flx", "pattern longer than 40 characters");
    }
  if (m.blocks.size() > RUS_KEY_RECORDS + 1) report("d.ind", "more than 79 block keys");
  for (size_t i = 0; i + 1 < m.blocks.size(); i++)
    if (!m.blocks[i].empty() && m.blocks[i].back().stem.size() > RUS_KEY_CHARS) report("d.ind", "block key longer than 40 characters");
  // Kept across blocks, so the order must hold for the whole dictionary. Equal stems may follow
  // each other. Stems are folded first because ё is 0xF1 and would otherwise sort after я, 0xEF.
  std::string prev;
  for (const auto& block : m.blocks)
    for (const Entry& e : block) {
      std::string k = fold_yo(e.stem);
      if (k < prev) report("d.dat", "stems not in ё-folded order: " + from_cp866(e.stem));
      prev = k;
      size_t n = e.data.size();
      // An entry has either no data bytes or 3 to 7 of them.
      if (n == 1 || n == 2 || n > 7) report("d.dat", "entry with " + std::to_string(n) + " data bytes: " + from_cp866(e.stem));
    }
  }
  // Text files.
  for (int i = 0; kTextFiles[i]; i++)
    if (!m.texts.count(kTextFiles[i])) read_text(dir + "/" + kTextFiles[i], &m.texts[kTextFiles[i]]);
  // Returns the lines without their line ends, dropping a carriage return too, so the length
  // limits below do not count them. A text that could not be read has no lines and fails the
  // minimum counts.
  auto text_lines = [&](const char* name) {
    std::vector<std::string> v = lines_of(m.texts[name]);
    for (std::string& l : v)
      if (!l.empty() && l.back() == '\r') l.pop_back();
    return v;
  };
  static const struct { const char* name; size_t lines; } types[] = {
      {"types.num", 2}, {"types.sub", 19}, {"types.adj", 11}, {"types.vrb", 15}};
  for (const auto& t : types) {
    auto v = text_lines(t.name);
    if (v.size() < t.lines) report(t.name, "fewer lines than the reader takes (" + std::to_string(t.lines) + ")");
    for (const std::string& l : v)
      if (l.size() > 78) report(t.name, "line longer than 79 characters");
  }
  {
    auto v = text_lines("duration.par");
    if (v.size() < 6) report("duration.par", "no allophone line");
    // The first four lines and the last one are not allophone lines and are passed over, which is
    // why at least 4 + 1 + 1 = 6 lines are needed.
    for (size_t i = 4; i + 1 < v.size(); i++) {
      if (std::count(v[i].begin(), v[i].end(), '\xB3') < 2) report("duration.par", "line without a second \xE2\x94\x82: " + from_cp866(v[i]));
      // The name takes the first two bytes, so the third must be a space or the column separator.
      if (v[i].size() > 2 && v[i][2] != ' ' && v[i][2] != '\xB3')
        report("duration.par", "allophone name longer than 2 characters: " + from_cp866(v[i]));
    }
  }
  {
    auto v = text_lines("wordstr.par");
    if (v.size() < 75) report("wordstr.par", "fewer than 75 lines");
    for (const std::string& l : v)
      if (l.size() > 118) report("wordstr.par", "line longer than 119 characters");
  }
  for (const char* name : {"digit1.ini", "digit2.ini", "digit3.ini", "digit4.ini"}) {
    auto v = text_lines(name);
    if (v.size() < RUS_DIGIT_LINES) report(name, "fewer than 373 lines");
    for (const std::string& l : v)
      if (l.size() > RUS_DIGIT_WORD) report(name, "number word longer than 20 characters: " + from_cp866(l));
  }
  {
    auto v = text_lines("physical.int");
    if (v.size() < 13) report("physical.int", "fewer than 13 rows");
    for (size_t r = 0; r < v.size() && r < 13; r++) {
      if (v[r].size() > 254) report("physical.int", "line longer than 255 characters");
      // Field 0 is skipped and fields 1 to 39 are the values, hence the 40 fields. Splitting is at
      // each single space, so two spaces in a row make an empty field, which counts and reads as
      // 0.
      auto f = split(v[r], ' ');
      if (f.size() < 40) report("physical.int", "row " + std::to_string(r + 1) + " has fewer than 39 values");
      for (size_t i = 1; i < f.size() && i <= 39; i++) {
        int x = atoi(f[i].c_str());
        if (x < -128 || x > 127) report("physical.int", "value outside a signed byte");
      }
    }
  }
  for (const char* name : {"tr_file1.lst", "tr_file2.lst"}) {
    auto v = text_lines(name);
    // Lines are taken in pairs within a file, and the two files must also agree in their number of
    // lines, which is compared after this loop.
    if (v.size() % 2) report(name, "odd number of lines");
    for (const std::string& l : v)
      if (l.size() > 19) report(name, "line longer than the 19-character read: " + from_cp866(l));
  }
  if (text_lines("tr_file1.lst").size() != text_lines("tr_file2.lst").size()) report("tr_file2.lst", "not as many lines as tr_file1.lst");
  {
    auto v = text_lines("pitch.par");
    if (v.empty() || v[0].find('=') == std::string::npos) report("pitch.par", "no '=' in the first line");
  }
  return broken;
}

}  // namespace rusdata
