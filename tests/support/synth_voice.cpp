/*
 * Writes a small artificial diphone voice to disk and predicts what a reader of it should find.
 * The constructor makes a descriptor, a segment file with one record for each ordered pair of
 * phones, and a signal file of pulses, in a packed or an unpacked layout. It keeps the offset of
 * each record and signal, from which record_at, signal_at and unit answer later. The remaining
 * functions split item files and FAC payloads into plain fields for comparison.
 */
#include "synth_voice.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include "test_support.h"

namespace testsup {

namespace {
void put16(std::string* s, int v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}
void put32(std::string* s, int32_t v) {
  // Shifting the unsigned value gives the low byte first, for negative numbers too.
  for (int k = 0; k < 4; ++k) s->push_back(char((uint32_t(v) >> (8 * k)) & 0xFF));
}
int16_t get16(const std::string& s, size_t at) { return int16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t(s[at + k])) << (8 * k);
  return v;
}
bool pause_code(const std::string& code) { return code == "#"; }
}  // namespace

// The order is part of the voice: a phone's place here is its index in the records and in the
// offset tables.
const std::vector<std::string>& SynthVoice::phones() {
  static const std::vector<std::string> kPhones = {"#", "a", "o", "u", "e", "i", "y", "p", "b", "t", "d", "k", "g",
                                                   "f", "v", "s", "z", "m", "n", "l", "r", "j", "x", "c", "sh", "zh"};
  return kPhones;
}

int SynthVoice::index(const std::string& code) const {
  for (size_t i = 0; i < phones().size(); ++i)
    if (phones()[i] == code) return int(i);
  throw std::runtime_error("no phone " + code);
}

// Lays out the marks of the diphone a-b, in samples from its start. Each half puts marks at its
// own step, and a closing mark stands at the very end. boundary is the index of the first mark of
// b, not a position.
void SynthVoice::marks(const std::string& a, const std::string& b, std::vector<int>* m, std::vector<int>* v,
                       int* boundary) const {
  m->clear();
  v->clear();
  int pos = 0;
  auto half = [&](const std::string& code) {
    const bool pause = pause_code(code);
    const int step = pause ? spec_.rate / 100 : SYNTH_PERIOD;
    const int length = pause ? spec_.pause_half : SYNTH_PERIODS * SYNTH_PERIOD;
    for (int done = 0; done < length; done += step) {
      m->push_back(pos);
      v->push_back(pause ? 0 : 1);
      // The last step is cut to the half's length. At rate 16000 a pause half of 400 samples has
      // marks at 0, 160 and 320, and the next half starts at 400.
      pos += std::min(step, length - done);
    }
  };
  half(a);
  *boundary = int(m->size());
  half(b);
  m->push_back(pos);
  v->push_back(pause_code(b) ? 0 : 1);
}

SynthVoice::SynthVoice(const std::string& dir, const std::string& name, const SynthSpec& spec) : spec_(spec) {
  dsc_ = dir + "/" + name + ".dsc";
  // The descriptor names .rgl and .axm files as well, but only the .seg and .ana files are written
  // here.
  std::string text = "version Avril 92\nrusse\nmasculin\n" + std::to_string(spec.pitch[0]) + "\n" +
                     std::to_string(spec.pitch[1]) + "\n" + std::to_string(spec.pitch[2]) + "\n" +
                     std::to_string(spec.speed) + "\n1\nDIPHONE\n" + (spec.packed ? "COMPRESSE" : "NON_COMPRESSE") +
                     "\n" + std::to_string(spec.rate) + "\nLINEAIRE\nINTEL\n" + name + ".rgl\n" + name + ".axm\n" +
                     name + ".seg\n" + name + ".ana\nPHONEMES\n";
  for (const std::string& p : phones()) {
    const char* cls = pause_code(p) ? "SI SI" : p.size() == 1 && std::strchr("aouiey", p[0]) ? "VO OR" : "CO PS";
    // Codes fill two columns, so a one-letter code gets a blank.
    text += (p.size() == 1 ? p + " " : p) + " " + cls + (pause_code(p) ? " 350 0.350" : " 80 0.080") +
            " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  write_file(dsc_, text);
  std::string seg, ana;
  const size_t n = phones().size();
  offset_.assign(n * n, 0);
  signal_.assign(n * n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      std::vector<int> m, v;
      int boundary = 0;
      marks(phones()[i], phones()[j], &m, &v, &boundary);
      const int last = m.back();
      // The signal: a pulse at every voiced mark.
      const size_t start = ana.size();
      // Samples are 16 bits, low byte first: 0x20 in the second byte makes a pulse of 0x2000. A
      // mark at sample 80 sets byte 161.
      std::string sig(size_t(last + 1) * 2, '\0');
      for (size_t k = 0; k < m.size(); ++k)
        if (v[k]) sig[size_t(m[k]) * 2 + 1] = 0x20;
      ana += sig;
      offset_[i * n + j] = int32_t(seg.size());
      signal_[i * n + j] = int32_t(start);
      if (!spec.packed) {
        while (ana.size() % 512 != 0) ana.push_back('\0');
        // Each unpacked record is 528 words whatever its number of marks; from word 16 on there is
        // room for 256 pairs of position and voicing.
        std::vector<int32_t> w(528, 0);
        w[1] = int(i);
        w[2] = int(j);
        w[4] = int32_t(start / 512);
        w[5] = int32_t((ana.size() - 1) / 512);
        w[7] = m[size_t(boundary)];
        w[8] = last;
        w[9] = 0;
        w[10] = boundary;
        w[11] = int(m.size()) - 1;
        w[15] = int(m.size());
        for (size_t k = 0; k < m.size(); ++k) {
          w[16 + 2 * k] = m[k];
          w[17 + 2 * k] = v[k];
        }
        for (int32_t x : w) put32(&seg, x);
      } else {
        // A packed record lists only the marks between the first and the last, so its size varies:
        // 18 bytes and 2 more for each inner mark.
        const int inner = int(m.size()) - 2;
        const int32_t end = int32_t(start + sig.size());
        put32(&seg, int32_t(start));
        // The sign carries the voicing of the last mark, and the next field's sign that of the
        // first, as neither is in the list.
        put32(&seg, v.back() ? end : -end);
        put16(&seg, v[0] ? 3 : -3);
        put16(&seg, inner);
        // One less than the full index, because the first mark is not in the list.
        put16(&seg, boundary - 1);
        put16(&seg, 0);
        put16(&seg, inner);
        // Each inner mark is stored as its distance from the mark before, negative when unvoiced:
        // an unvoiced mark at 320 after one at 160 gives -160.
        for (int k = 1; k <= inner; ++k) put16(&seg, v[size_t(k)] ? m[size_t(k)] - m[size_t(k) - 1] : -(m[size_t(k)] - m[size_t(k) - 1]));
      }
    }
  }
  seg_end_ = int32_t(seg.size());
  write_file(dir + "/" + name + ".seg", seg);
  write_file(dir + "/" + name + ".ana", ana);
}

int32_t SynthVoice::record_at(const std::string& a, const std::string& b) const {
  return offset_[size_t(index(a)) * phones().size() + size_t(index(b))];
}

int32_t SynthVoice::signal_at(const std::string& a, const std::string& b) const {
  return signal_[size_t(index(a)) * phones().size() + size_t(index(b))];
}

// Gives the unit expected for a phone sequence: one record offset for each neighbouring pair, then
// the end of the last record. Three phones give two offsets and an end in ids[2], while count is
// 3. An unknown code throws from index.
SycUacIdData SynthVoice::unit(const std::vector<std::string>& codes) const {
  SycUacIdData u{};
  u.count = int16_t(codes.size());
  u.part = 0;
  for (size_t k = 0; k + 1 < codes.size() && k < UAC_MAX_PHONES; ++k) u.ids[k] = record_at(codes[k], codes[k + 1]);
  if (codes.size() >= 2) {
    // The record after the last diphone's: where a packed record ends.
    const size_t n = phones().size();
    const size_t at = size_t(index(codes[codes.size() - 2])) * n + size_t(index(codes.back()));
    // Records lie in pair order, so the next pair's offset is this one's end; the last pair ends
    // with the file.
    const int32_t next = at + 1 < offset_.size() ? offset_[at + 1] : seg_end_;
    const int32_t end = spec_.packed ? next : u.ids[codes.size() - 2] + UAC_SEG_RECORD;
    if (codes.size() - 1 < UAC_MAX_PHONES) u.ids[codes.size() - 1] = end;
  }
  return u;
}

std::string synth_voice_line(const std::string& name, const std::string& descriptor, const std::string& pitch,
                             const std::string& speed) {
  return name + " ru.RUS.cp1251 - m " + pitch + " " + speed + " 0 dia - " + descriptor + " l16\n";
}

// Reads low byte first only, so the file must be in that order. The first eight bytes stand before
// the items and are skipped.
std::vector<ReadItem> read_item_file(const std::string& path) {
  const std::string s = read_file(path);
  std::vector<ReadItem> out;
  size_t at = 8;
  while (at + 4 <= s.size()) {
    ReadItem it{uint16_t(get16(s, at)), 0, {}};
    const int length = get16(s, at + 2);
    // A positive length means that many payload bytes after the 4-byte head, so length 10 moves on
    // by 14; otherwise a 4-byte value follows and the step is 8.
    if (length > 0) {
      it.payload = s.substr(at + 4, size_t(length));
      at += 4 + size_t(length);
    } else {
      it.value = get32(s, at + 4);
      at += 8;
    }
    out.push_back(it);
  }
  return out;
}

// Splits a payload into arrays sized by the n in its head, which must be at least 1: n marks and
// voicings, but n - 1 times and pitches. The bytes are copied out because a string's data need not
// be aligned for wider types.
FacItem fac_of(const std::string& p) {
  FacItem f{};
  std::memcpy(&f.head, p.data(), sizeof f.head);
  const int n = f.head.n;
  f.time.resize(size_t(n - 1));
  f.pitch.resize(size_t(n - 1));
  f.marks.resize(size_t(n));
  f.voiced.resize(size_t(n));
  std::memcpy(f.time.data(), p.data() + uac_fac_time_at(n), 4 * size_t(n - 1));
  std::memcpy(f.pitch.data(), p.data() + uac_fac_pitch_at(n), 4 * size_t(n - 1));
  std::memcpy(f.marks.data(), p.data() + uac_fac_marks_at(n), 4 * size_t(n));
  std::memcpy(f.voiced.data(), p.data() + uac_fac_voiced_at(n), 2 * size_t(n));
  std::memcpy(&f.boundary, p.data() + uac_fac_boundary_at(n), 2);
  f.code = p.substr(size_t(uac_fac_code_at(n, f.head.b)), 2);
  return f;
}

}  // namespace testsup
