/*
 * Turns diphone units and their descriptor into the files of a voice, and reads such a voice back
 * into plain vectors. The writers build a file's whole image in memory, little-endian byte by
 * byte, before opening it, so a unit that cannot be stored leaves the old files untouched.
 * Segmentation records tie the data together: an access matrix entry names a record, the record
 * names a region of the signal, and the region yields samples. read_voice has to fill VoiceRead
 * first, because the region and sample helpers depend on its coding, signal bytes and decoded
 * regions.
 */
#include "voicefiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "kernel/dicophone.h"
#include "kernel/static_data.h"
#include "psola/tds_decomp.h"
#include "psola/tds_frames.h"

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
// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more never shifts
// into the sign bit of an int.
int32_t get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The result of fclose counts too, since buffered bytes may reach the disk only there. A failed
// write can leave a partial file behind.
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
  // fread gives 0 both at the end of the file and on an error; ferror tells the two apart.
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
    << d.coding << "\n"
    << "INTEL\n"
    << d.rules << "\n" << d.access << "\n"
    << d.segmentation << "\n" << d.signal << "\n";
  // The line is left out when the name is empty, so the text of a linear voice goes straight from
  // the signal file to PHONEMES.
  if (!d.decompression.empty()) o << d.decompression << "\n";
  o << "PHONEMES\n";
  // code class manner duration(ms) duration(s) ipa ipa mouth x 16
  for (size_t i = 0; i < map.phones.size(); ++i) {
    const PhoneDef& p = map.phones[i];
    // A phone beyond the end of median_ms gets duration 0 instead of failing.
    int ms = i < median_ms.size() ? median_ms[i] : 0;
    char line[256];
    int n = std::snprintf(line, sizeof line, "%-2s %s %s %d %.3f %x %x", p.code.c_str(), p.cls.c_str(),
                          p.manner.c_str(), ms, ms / 1000.0, p.ipa[0], p.ipa[1]);
    // snprintf returns the length it wanted, which may exceed the buffer; the clamp keeps at most
    // the 255 characters really stored, and a negative result gives an empty string.
    std::string s(line, n < 0 ? 0 : std::min(size_t(n), sizeof line - 1));
    for (int part = 0; part < 2; ++part)
      for (int k = 0; k < 8; ++k) {
        s += ' ';
        s += std::to_string(p.mouth[size_t(part)][size_t(k)]);
      }
    o << s << "\n";
  }
  return o.str();
}

// Both files get the same text, and the .pho copy is not attempted when the descriptor itself
// fails.
int write_descriptor(const std::string& dir, const std::string& name, const VoiceDescriptor& d,
                     const PhoneMap& map, const std::vector<int>& median_ms) {
  std::string text = descriptor_text(d, map, median_ms);
  return write_bytes(dir + "/" + name, text.data(), text.size()) &&
         write_bytes(dir + "/" + name + ".pho", text.data(), text.size());
}

namespace {

// The fixed record of unit u over signal blocks (or frames) start .. end, its
// marks moved by shift samples; false when its marks cannot be stored.
bool unit_record(const StoredDiphone& u, int start, int end, int shift, std::vector<uint8_t>* seg) {
  int n = int(u.marks.size());
  // A record has room for 256 marks, and boundary must be the index of an existing one. Nothing
  // has been appended to seg yet, so a refused unit leaves no partial record.
  if (n < 2 || n > SEG_MAX_MARKS || u.boundary < 0 || u.boundary >= n) return false;
  // Words not assigned below stay 0, because SegRecord initialises its array.
  SegRecord r;
  r.w[SEG_FIRST_PHONE] = u.first;
  r.w[SEG_SECOND_PHONE] = u.second;
  r.w[SEG_START_BLOCK] = start;
  r.w[SEG_END_BLOCK] = end;
  // The shift applies to sample positions alone, while mark indices and counts stay as they are.
  // With shift 256, a boundary mark at sample 100 is stored as position 356.
  r.w[SEG_BOUNDARY_POS] = u.marks[size_t(u.boundary)] + shift;
  r.w[SEG_LAST_SAMPLE] = int32_t(u.samples.size()) - 1 + shift;
  r.w[SEG_FIRST_MARK] = 0;
  r.w[SEG_BOUNDARY_MARK] = u.boundary;
  r.w[SEG_LAST_MARK] = n - 1;
  r.w[SEG_MARK_COUNT] = n;
  for (int j = 0; j < n; ++j) {
    // Position and voiced flag alternate from word 16 on. Mark 255, the last one possible, takes
    // words 526 and 527, which exactly fills the 528 words.
    r.w[size_t(SEG_MARKS + 2 * j)] = u.marks[size_t(j)] + shift;
    r.w[size_t(SEG_MARKS + 2 * j + 1)] = u.voiced[size_t(j)];
  }
  for (int32_t v : r.w) put32(seg, v);
  return true;
}

}  // namespace

int write_seg_ana(const std::string& seg_path, const std::string& ana_path,
                  const std::vector<StoredDiphone>& units) {
  std::vector<uint8_t> seg, ana;
  for (const StoredDiphone& u : units) {
    // The division is exact because the previous unit was padded to a whole block. A first unit of
    // 300 samples takes 600 bytes, is padded to 1024 and gets blocks 0 to 1, so the next unit
    // starts at block 2.
    int start_block = int(ana.size() / SIGNAL_BLOCK);
    for (int16_t s : u.samples) put16(&ana, s);
    while (ana.size() % SIGNAL_BLOCK) ana.push_back(0);
    if (!unit_record(u, start_block, int(ana.size() / SIGNAL_BLOCK) - 1, 0, &seg)) return 0;
  }
  return write_bytes(seg_path, seg.data(), seg.size()) && write_bytes(ana_path, ana.data(), ana.size());
}

int write_seg_frames(const std::string& seg_path, const std::vector<StoredDiphone>& units,
                     const std::vector<int32_t>& first, const std::vector<int32_t>& count, int shift) {
  std::vector<uint8_t> seg;
  // The three vectors run in parallel, one element per unit; unequal lengths are refused before
  // any indexing.
  if (first.size() != units.size() || count.size() != units.size()) return 0;
  // The end frame is inclusive, hence the minus 1: first 10 with count 5 gives frames 10 to 14. A
  // count below 1 would put the end before the start.
  for (size_t k = 0; k < units.size(); ++k)
    if (count[k] < 1 || !unit_record(units[k], first[k], first[k] + count[k] - 1, shift, &seg)) return 0;
  return write_bytes(seg_path, seg.data(), seg.size());
}

int write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_bytes(path, bytes.data(), bytes.size());
}

// entry must hold at least n * n values, row by row. Each becomes four bytes, part and then record
// index, both signed 16-bit, so an index has to be at most 32767.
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
  // A negative index wraps to a huge offset here, but the next line tests the index before the
  // offset is used. An incomplete record at the end of the file is refused as well.
  size_t at = size_t(index) * SEG_RECORD_BYTES;
  if (index < 0 || at + SEG_RECORD_BYTES > seg.size()) return false;
  for (int k = 0; k < SEG_RECORD_WORDS; ++k) r->w[size_t(k)] = get32(&seg[at + 4 * size_t(k)]);
  return true;
}

void seg_region(const VoiceRead& v, const SegRecord& r, int64_t* offset, int64_t* length, int64_t* samples) {
  // Block numbers are in units of 32-byte frames or 512-byte blocks, depending on the coding. For
  // a linear record with blocks 2 to 3 the offset is 1024, the length 1024 and the sample count
  // 512. The products are 64-bit, so large block numbers do not overflow.
  const int64_t unit = v.coding == DICO_FRAME ? DECOMP_FRAME_BYTES : SIGNAL_BLOCK;
  *offset = int64_t(r.w[SEG_START_BLOCK]) * unit;
  *length = (int64_t(r.w[SEG_END_BLOCK]) - r.w[SEG_START_BLOCK] + 1) * unit;
  *samples = v.coding == DICO_FRAME ? *length / DECOMP_FRAME_BYTES * DECOMP_FRAME_BITS : *length / 2;
}

int16_t record_sample(const VoiceRead& v, int index, const SegRecord& r, int64_t i) {
  if (v.coding == DICO_FRAME) {
    // Frames cannot be read sample by sample, so the region decoded beforehand is used; r plays no
    // part here. Positions outside it, or in a region that was skipped, read as 0.
    const std::vector<int16_t>& d = v.decoded[size_t(index)];
    return i >= 0 && i < int64_t(d.size()) ? d[size_t(i)] : int16_t(0);
  }
  // The linear path has no range check: i must be at least 0 and lie inside the record's region,
  // and that region inside v.ana. Here index is not used.
  const size_t at = size_t(r.w[SEG_START_BLOCK]) * SIGNAL_BLOCK + 2 * size_t(i);
  return int16_t(uint16_t(v.ana[at] | v.ana[at + 1] << 8));
}

void axm_entry(const std::vector<uint8_t>& axm, int n, int i, int j, int* part, int* index) {
  // Rows belong to the first phone. With n = 40, entry (1, 2) is cell 42 and starts at byte 168. A
  // cell past the end reads as no unit, the same pair write_axm stores for one.
  size_t at = (size_t(i) * size_t(n) + size_t(j)) * 4;
  if (at + 4 > axm.size()) { *part = -1; *index = 0; return; }
  *part = get16(&axm[at]);
  *index = get16(&axm[at + 2]);
}

namespace {

// Copies the loaded bytes of a data file (its length is the file's).
bool loaded_bytes(const SycStad* stad, std::vector<uint8_t>* out) {
  std::error_code ec;
  auto size = std::filesystem::file_size(stad->path, ec);
  const uint8_t* p = SycStaticDataRef<const uint8_t>(SYC_DATA_EXEC, stad->data);
  // ec is tested first because size is meaningless after a failed query. A null pointer is
  // accepted for an empty file, which has no bytes to copy.
  if (ec || stad->state != SYC_STAD_LOADED || (size > 0 && !p)) return false;
  out->assign(p, p + size);
  return true;
}

// Decodes every record's region of a transform-coded voice with its
// decompression set (located beside the descriptor), in record order.
int decode_regions(const char* name, VoiceRead* v, std::string* err) {
  DecompSet* set = tds_read_decomp_set(name, v->folder.c_str());
  if (set == nullptr || !tds_load_decomp_files(set) || !tds_init_decomp(set)) {
    if (set != nullptr) tds_free_decomp_set(set, 1);
    *err = std::string("cannot read the decompression set ") + name;
    return 0;
  }
  v->decompression = set->name;
  tds_noise_reset();
  const int records = int(v->seg.size() / SEG_RECORD_BYTES);
  // One empty vector per record keeps decoded in step with the record indices, even for records
  // the loop skips.
  v->decoded.assign(size_t(records), {});
  for (int k = 0; k < records; ++k) {
    SegRecord r;
    int64_t offset, length, samples;
    // The result needs no test, since k stays below the number of whole records.
    seg_record(v->seg, k, &r);
    seg_region(*v, r, &offset, &length, &samples);
    // A region that is empty or reaches outside the signal is skipped rather than failing the
    // voice. The INT32_MAX limit is there because the sample count is passed on as an int.
    if (offset < 0 || length <= 0 || offset + length > int64_t(v->ana.size()) || samples > INT32_MAX) continue;
    std::vector<int16_t>& out = v->decoded[size_t(k)];
    out.assign(size_t(samples), 0);
    decode_frames(set, v->ana.data() + offset, length, out.data(), int(length / DECOMP_FRAME_BYTES), int(samples),
                  r.w[SEG_START_BLOCK]);
  }
  tds_free_decomp_set(set, 1);
  return 1;
}

// The order of steps matters: the folder has to be known before the part's files are searched, and
// coding, seg and ana must be filled before the regions are decoded. On failure v keeps whatever
// was read so far.
int read_voice_loaded(const std::string& dsc_path, VoiceRead* v, std::string* err) {
  SycStad* ds = SycGetStad(SYC_DATA_INIT, SYC_STAD_AS_GIVEN, dsc_path.c_str(), nullptr);
  if (!ds || !SycLoadStad(dicophone_read, SYC_DATA_INIT, ds, nullptr)) {
    *err = "cannot read the descriptor " + dsc_path;
    return 0;
  }
  const SycDicophone& d = *SycStaticDataRef<SycDicophone>(SYC_DATA_INIT, ds->data);
  std::string path = ds->path;
  size_t slash = path.find_last_of('/');
  v->folder = slash == std::string::npos ? "." : path.substr(0, slash);
  v->d.language = d.language;
  v->d.male = d.sex;
  v->d.pitch_min = d.pitch_min;
  v->d.pitch_med = d.pitch_med;
  v->d.pitch_max = d.pitch_max;
  v->d.speed = d.speed;
  v->d.energy = d.energy;
  v->d.rate = d.sampling;
  v->d.rules = d.rules;
  v->d.access = d.access;
  v->d.segmentation = d.seg[0];
  v->d.signal = d.signal[0];
  // The numeric coding goes into v->coding; the text v->d.coding is not set here and keeps its
  // default, even for a frame voice.
  v->coding = d.coding;
  v->compressed = d.compression;
  v->unit_kind = d.unit_kind;
  v->parts = d.parts;
  // The get helpers assemble little-endian words, so a voice in another byte order would give
  // wrong numbers.
  if (d.byte_order != 1) { *err = dsc_path + ": byte order not little-endian"; return 0; }

  std::string pho = path + ".pho";
  SycStad* ps = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, pho.c_str(), nullptr);
  if (!ps || !SycLoadStad(phonemes_read, SYC_DATA_EXEC, ps, ds)) {
    *err = "cannot read the phone table " + pho;
    return 0;
  }
  const SycPhoneSet& set = *SycStaticDataRef<SycPhoneSet>(SYC_DATA_EXEC, ps->data);
  v->phones.clear();
  for (int i = 0; i < set.count && i < DICO_PHONES; ++i) {
    VoiceRead::Phone p;
    p.code = std::string(1, set.code[i][0]);
    // A one-character code has a space or a zero in second place, which is dropped: 'a' followed
    // by a space becomes "a".
    if (set.code[i][1] != ' ' && set.code[i][1] != 0) p.code += set.code[i][1];
    p.cls = set.cls[i];
    p.manner = set.manner[i];
    p.value = set.value[i];
    p.hex[0] = set.hex[i][0];
    p.hex[1] = set.hex[i][1];
    for (int k = 0; k < 16; ++k) p.small[k] = uint8_t(set.small[i][k]);
    v->phones.push_back(p);
  }

  // the part's files, in the descriptor's folder
  int fixed_records = 1;
  SycStad* ss = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, d.seg[0], v->folder.c_str(), "", nullptr);
  if (!ss || !SycLoadStad(seg_read, SYC_DATA_EXEC, ss, d.compression == 0 ? &fixed_records : nullptr) ||
      !loaded_bytes(ss, &v->seg)) {
    *err = std::string("cannot read the segmentation file ") + d.seg[0];
    return 0;
  }
  SycStad* as = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, d.signal[0], v->folder.c_str(), "", nullptr);
  if (!as || !SycLoadStad(ana_read, SYC_DATA_EXEC, as, nullptr) || !loaded_bytes(as, &v->ana)) {
    *err = std::string("cannot read the signal file ") + d.signal[0];
    return 0;
  }
  // Linear voices skip this step and leave decoded empty.
  if (d.coding == DICO_FRAME && !decode_regions(d.decompression, v, err)) return 0;
  // the access matrix is read as raw records (its reader builds the unit
  // tree of the matching task)
  std::string axm = v->folder + "/" + d.access;
  if (!read_bytes(axm, &v->axm)) { *err = "cannot read " + axm; return 0; }
  return 1;
}

}  // namespace

// Reads the voice through the project's readers of descriptors, phone sets,
// segmentation and signal files, in a static data base of its own.
int read_voice(const std::string& dsc_path, VoiceRead* v, std::string* err) {
  *v = VoiceRead{};
  // Old state is dropped before the data base is opened, so voices can be read one after another.
  // Everything kept in v is a copy, which is why the static data can be freed below on success and
  // failure alike.
  dico_reset();
  if (!SycStaticDataOpen(nullptr, nullptr, 0, 0)) { *err = "cannot open the static data"; return 0; }
  int ok = read_voice_loaded(dsc_path, v, err);
  SycStaticDataFreeExec();
  return ok;
}
