#include "voicefiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

void put32(std::vector<uint8_t>* b, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int k = 0; k < 4; ++k) b->push_back(uint8_t(u >> (8 * k)));
}
void put16(std::vector<uint8_t>* b, int16_t v) {
  uint16_t u = uint16_t(v);
  b->push_back(uint8_t(u));
  b->push_back(uint8_t(u >> 8));
}
int32_t get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

int write_bytes(const std::string& path, const void* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = std::fwrite(data, 1, n, f) == n;
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

std::string descriptor_text(const VoiceDescriptor& d, const PhoneMap& map, const std::vector<int>& median_ms) {
  std::ostringstream o;
  o << "version Avril 92\n"
    << "russe\n"
    << (d.male ? "masculin\n" : "feminin\n")
    << d.pitch_min << "\n" << d.pitch_med << "\n" << d.pitch_max << "\n"
    << d.speed << "\n" << d.energy << "\n"
    << "DIPHONE\n"
    << "NON_COMPRESSE\n"
    << d.rate << "\n"
    << "LINEAIRE\n"
    << "INTEL\n"
    << d.rules << "\n" << d.access << "\n"
    << d.segmentation << "\n" << d.signal << "\n"
    << "PHONEMES\n";
  // code class manner duration(ms) duration(s) ipa ipa mouth x 16
  for (size_t i = 0; i < map.phones.size(); ++i) {
    const PhoneDef& p = map.phones[i];
    int ms = i < median_ms.size() ? median_ms[i] : 0;
    char line[256];
    int n = std::snprintf(line, sizeof line, "%-2s %s %s %d %.3f %x %x", p.code.c_str(), p.cls.c_str(),
                          p.manner.c_str(), ms, ms / 1000.0, p.ipa[0], p.ipa[1]);
    std::string s(line, size_t(n));
    for (int part = 0; part < 2; ++part)
      for (int k = 0; k < 8; ++k) s += " " + std::to_string(p.mouth[size_t(part)][size_t(k)]);
    o << s << "\n";
  }
  return o.str();
}

int write_descriptor(const std::string& dir, const std::string& name, const VoiceDescriptor& d,
                     const PhoneMap& map, const std::vector<int>& median_ms) {
  std::string text = descriptor_text(d, map, median_ms);
  return write_bytes(dir + "/" + name, text.data(), text.size()) &&
         write_bytes(dir + "/" + name + ".pho", text.data(), text.size());
}

int write_seg_ana(const std::string& seg_path, const std::string& ana_path,
                  const std::vector<StoredDiphone>& units) {
  std::vector<uint8_t> seg, ana;
  for (const StoredDiphone& u : units) {
    int n = int(u.marks.size());
    if (n < 2 || n > SEG_MAX_MARKS || u.boundary < 0 || u.boundary >= n) return 0;
    int start_block = int(ana.size() / SIGNAL_BLOCK);
    for (int16_t s : u.samples) put16(&ana, s);
    while (ana.size() % SIGNAL_BLOCK) ana.push_back(0);
    int end_block = int(ana.size() / SIGNAL_BLOCK) - 1;
    SegRecord r;
    r.w[SEG_FIRST_PHONE] = u.first;
    r.w[SEG_SECOND_PHONE] = u.second;
    r.w[SEG_START_BLOCK] = start_block;
    r.w[SEG_END_BLOCK] = end_block;
    r.w[SEG_BOUNDARY_POS] = u.marks[size_t(u.boundary)];
    r.w[SEG_LAST_SAMPLE] = int32_t(u.samples.size()) - 1;
    r.w[SEG_FIRST_MARK] = 0;
    r.w[SEG_BOUNDARY_MARK] = u.boundary;
    r.w[SEG_LAST_MARK] = n - 1;
    r.w[SEG_MARK_COUNT] = n;
    for (int j = 0; j < n; ++j) {
      r.w[size_t(SEG_MARKS + 2 * j)] = u.marks[size_t(j)];
      r.w[size_t(SEG_MARKS + 2 * j + 1)] = u.voiced[size_t(j)];
    }
    for (int32_t v : r.w) put32(&seg, v);
  }
  return write_bytes(seg_path, seg.data(), seg.size()) && write_bytes(ana_path, ana.data(), ana.size());
}

int write_axm(const std::string& path, const std::vector<int>& entry, int n) {
  std::vector<uint8_t> b;
  for (int k = 0; k < n * n; ++k) {
    int index = entry[size_t(k)];
    put16(&b, int16_t(index > 0 ? 0 : -1));
    put16(&b, int16_t(index > 0 ? index : 0));
  }
  return write_bytes(path, b.data(), b.size());
}

bool seg_record(const std::vector<uint8_t>& seg, int index, SegRecord* r) {
  size_t at = size_t(index) * SEG_RECORD_BYTES;
  if (index < 0 || at + SEG_RECORD_BYTES > seg.size()) return false;
  for (int k = 0; k < SEG_RECORD_WORDS; ++k) r->w[size_t(k)] = get32(&seg[at + 4 * size_t(k)]);
  return true;
}

void axm_entry(const std::vector<uint8_t>& axm, int n, int i, int j, int* part, int* index) {
  size_t at = (size_t(i) * size_t(n) + size_t(j)) * 4;
  if (at + 4 > axm.size()) { *part = -1; *index = 0; return; }
  *part = get16(&axm[at]);
  *index = get16(&axm[at + 2]);
}

// Reads the descriptor's lines as the project's descriptor reader does:
// blank lines and "//" comments skipped, lines trimmed.
int read_voice(const std::string& dsc_path, VoiceRead* v, std::string* err) {
  FILE* f = std::fopen(dsc_path.c_str(), "r");
  if (!f) { *err = "cannot open " + dsc_path; return 0; }
  std::vector<std::string> lines;
  char buf[320];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string s(buf);
    if (size_t c = s.find("//"); c != std::string::npos) s.resize(c);
    size_t a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string::npos) continue;
    size_t z = s.find_last_not_of(" \t\r\n\f\v");
    lines.push_back(s.substr(a, z - a + 1));
  }
  std::fclose(f);
  size_t slash = dsc_path.find_last_of('/');
  v->folder = slash == std::string::npos ? "." : dsc_path.substr(0, slash);
  // version, language, sex, pitch x3, speed, energy, kind, compression,
  // rate, coding, byte order, rules, access, then .seg/.ana pairs
  if (lines.size() < 17 || lines[0] != "version Avril 92") { *err = dsc_path + ": not a \"version Avril 92\" descriptor"; return 0; }
  VoiceDescriptor& d = v->d;
  d.language = lines[1].compare(0, 4, "russ") == 0 ? 9 : 0;
  d.male = lines[2].compare(0, 4, "masc") == 0 || lines[2] == "homme";
  d.pitch_min = std::atoi(lines[3].c_str());
  d.pitch_med = std::atoi(lines[4].c_str());
  d.pitch_max = std::atoi(lines[5].c_str());
  d.speed = std::atoi(lines[6].c_str());
  d.energy = std::atoi(lines[7].c_str());
  v->unit_kind = lines[8] == "DIPHONE" ? 0 : -1;
  v->compressed = lines[9] == "NON_COMPRESSE" ? 0 : lines[9] == "COMPRESSE" ? 1 : -1;
  d.rate = std::atoi(lines[10].c_str());
  v->coding = lines[11] == "LINEAIRE" ? 3 : 0;
  if (lines[12] != "INTEL") { *err = dsc_path + ": byte order not little-endian"; return 0; }
  d.rules = lines[13];
  d.access = lines[14];
  size_t k = 15;
  v->parts = 0;
  while (k < lines.size() && lines[k] != "PHONEMES") {
    if (k + 1 >= lines.size() || lines[k + 1] == "PHONEMES") { *err = dsc_path + ": .seg without .ana"; return 0; }
    if (v->parts == 0) { d.segmentation = lines[k]; d.signal = lines[k + 1]; }
    ++v->parts;
    k += 2;
  }
  if (k >= lines.size()) { *err = dsc_path + ": no PHONEMES section"; return 0; }
  v->phones.clear();
  for (++k; k < lines.size(); ++k) {
    VoiceRead::Phone p;
    char code[64], cls[64], manner[64];
    float fl;
    int n = std::sscanf(lines[k].c_str(), "%63s %63s %63s %d %f %x %x %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                        code, cls, manner, &p.value, &fl, &p.hex[0], &p.hex[1], &p.small[0], &p.small[1],
                        &p.small[2], &p.small[3], &p.small[4], &p.small[5], &p.small[6], &p.small[7],
                        &p.small[8], &p.small[9], &p.small[10], &p.small[11], &p.small[12], &p.small[13],
                        &p.small[14], &p.small[15]);
    if (n != 4 && n != 5 && n != 7 && n != 23) { *err = dsc_path + ": bad phone line: " + lines[k]; return 0; }
    p.code = code;
    p.cls = std::strcmp(cls, "CO") == 0 ? 2 : std::strcmp(cls, "VO") == 0 ? 3 : 1;
    static const char* manners[] = {"PS", "PV", "FS", "FV", "NA", "LI", "SV", "OR", "LO", "HI", "PL", "FR"};
    p.manner = 9;
    for (int m = 0; m < 12; ++m)
      if (std::strcmp(manner, manners[m]) == 0) p.manner = m + 1;
    v->phones.push_back(p);
  }
  if (v->phones.size() < 25 || v->phones.size() > 128) { *err = dsc_path + ": phone count outside 25..128"; return 0; }
  std::string dir = v->folder + "/";
  if (!read_bytes(dir + d.segmentation, &v->seg)) { *err = "cannot read " + dir + d.segmentation; return 0; }
  if (!read_bytes(dir + d.signal, &v->ana)) { *err = "cannot read " + dir + d.signal; return 0; }
  if (!read_bytes(dir + d.access, &v->axm)) { *err = "cannot read " + dir + d.access; return 0; }
  return 1;
}
