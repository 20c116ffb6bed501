/*
 * Reads a built voice back, judges its records and matrix entries, and joins its units into plain
 * sound. One record test is shared by the three users: check_voice counts and reports the records
 * that fail it, segmental_snr leaves them out, and concat_voice stops with an error on one. For a
 * frame-coded voice check_voice also loads the linear voice and hands both to segmental_snr.
 * parse_phones must run on the same voice before concat_voice, which uses the phone indices
 * without checking their range.
 */
#include "check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "kernel/dicophone.h"

namespace {

char phone_kind(const VoiceRead& v, int i) {
  int c = v.phones[size_t(i)].cls;
  return c == 3 ? 'V' : c == 2 ? 'C' : '#';
}

// Refusal reason of record r of the voice, or null when it is sound.
const char* record_fault(const VoiceRead& v, const SegRecord& r) {
  const auto& w = r.w;
  // in 64 bits: a damaged record may hold any mark numbers
  int64_t count = int64_t(w[SEG_LAST_MARK]) - w[SEG_FIRST_MARK] + 1;
  int64_t boundary = int64_t(w[SEG_BOUNDARY_MARK]) - w[SEG_FIRST_MARK];
  // the segmentation lookup's own acceptance rules
  if (!(count > 0 && count <= SEG_MAX_MARKS && boundary >= 0 && boundary < count && w[SEG_FIRST_MARK] >= 0 &&
        w[SEG_LAST_MARK] < SEG_MAX_MARKS && w[SEG_FIRST_MARK] <= w[SEG_LAST_MARK]))
    return "marking refused by the segmentation lookup";
  // A unit needs a first, a boundary and a last mark. The next test keeps the boundary off both
  // ends, so each half spans at least one period; with three marks only the middle one passes.
  if (count < 3) return "fewer than three marks";
  if (boundary < 1 || boundary > count - 2) return "boundary mark not inside the unit";
  int64_t offset, length, samples;
  seg_region(v, r, &offset, &length, &samples);
  if (w[SEG_START_BLOCK] < 0 || length <= 0 || offset + length > int64_t(v.ana.size()))
    return "signal outside the signal file";
  if (w[SEG_LAST_SAMPLE] < 0 || w[SEG_LAST_SAMPLE] >= samples) return "last sample outside the signal";
  // Accepted periods run from 2.5 to 20 ms: 40 to 320 samples at 16000 Hz, 20 to 160 at 8000 Hz.
  // The lower bound also makes the marks rise strictly.
  int lo = v.d.rate / 400, hi = v.d.rate / 50;
  int longest = 0;
  for (int k = 0; k < int(count); ++k) {
    // Marks are stored in pairs with the position first, hence the step of two. The mark numbers
    // were bounded above, before they are used as an index here.
    int pos = w[size_t(SEG_MARKS + 2 * (w[SEG_FIRST_MARK] + k))];
    if (pos < 0 || pos > w[SEG_LAST_SAMPLE]) return "mark outside the signal";
    if (k > 0) {
      int d = pos - w[size_t(SEG_MARKS + 2 * (w[SEG_FIRST_MARK] + k - 1))];
      if (d < lo || d > hi) return "mark spacing outside the accepted range";
      // The longest period of the whole unit, not the one next to the edge, sets the margin needed
      // at both ends: with 160 here, a first mark at 150 is refused.
      longest = std::max(longest, d);
    }
  }
  int first = w[size_t(SEG_MARKS + 2 * w[SEG_FIRST_MARK])];
  int last = w[size_t(SEG_MARKS + 2 * w[SEG_LAST_MARK])];
  if (w[SEG_BOUNDARY_POS] != w[size_t(SEG_MARKS + 2 * w[SEG_BOUNDARY_MARK])]) return "boundary position disagrees with its mark";
  // the synthesiser reads up to one period before the first mark and after the last
  if (first < longest || last + longest > w[SEG_LAST_SAMPLE]) return "margin missing before the first or after the last mark";
  return nullptr;
}

}  // namespace

std::string linear_voice_of(const std::string& coded_dsc) {
  std::string base = coded_dsc;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dsc") == 0) base.resize(base.size() - 4);
  if (!base.empty() && base.back() == 't') base.pop_back();
  return base + ".dsc";
}

int segmental_snr(const VoiceRead& coded, const VoiceRead& linear, double* snr, int* segments, std::string* err) {
  const int records = int(coded.seg.size() / SEG_RECORD_BYTES);
  if (records != int(linear.seg.size() / SEG_RECORD_BYTES) || coded.d.rate != linear.d.rate) {
    *err = "the coded and the linear voice differ in records or rate";
    return 0;
  }
  const int seg = coded.d.rate * 16 / 1000;
  double sum = 0;
  int count = 0;
  for (int k = 0; k < records; ++k) {
    SegRecord rc, rl;
    seg_record(coded.seg, k, &rc);
    seg_record(linear.seg, k, &rl);
    if (record_fault(coded, rc) || record_fault(linear, rl)) continue;
    const int64_t n = int64_t(rl.w[SEG_LAST_SAMPLE]) + 1;
    // The coded region may hold extra samples in front, so the two are aligned at their last
    // samples. With last samples 1099 and 999 the shift is 100, and linear sample 0 is compared
    // with coded sample 100.
    const int64_t shift = int64_t(rc.w[SEG_LAST_SAMPLE]) - rl.w[SEG_LAST_SAMPLE];
    if (rc.w[SEG_FIRST_PHONE] != rl.w[SEG_FIRST_PHONE] || rc.w[SEG_SECOND_PHONE] != rl.w[SEG_SECOND_PHONE] || shift < 0) {
      *err = "record " + std::to_string(k + 1) + " holds another diphone in the coded voice";
      return 0;
    }
    // Only whole segments count. At 16000 Hz a segment has 256 samples, so a region of 600 gives
    // two and its last 88 samples are left out.
    for (int64_t s = 0; s + seg <= n; s += seg) {
      double ex = 0, ee = 0;
      for (int64_t i = s; i < s + seg; ++i) {
        const double x = record_sample(linear, k, rl, i), y = record_sample(coded, k, rc, i + shift);
        ex += x * x;
        ee += (x - y) * (x - y);
      }
      if (ex < 100.0 * seg) continue;
      // The floor under the error energy avoids a division by zero when both regions agree
      // exactly; such a segment then counts as 35 dB. The upper clamp keeps a few perfect segments
      // from lifting the mean.
      sum += std::clamp(10.0 * std::log10(ex / std::max(ee, 1e-9)), -10.0, 35.0);
      ++count;
    }
  }
  *snr = count ? sum / count : 0;
  *segments = count;
  return 1;
}

// Refused records and empty entries do not make this return 0; the caller has to look at the
// counts. The result is reset only after the voice has been read, so an unreadable one leaves it
// untouched.
int check_voice(const std::string& dsc, FILE* out, CheckResult* res, std::string* err, const std::string& linear) {
  VoiceRead v;
  if (!read_voice(dsc, &v, err)) return 0;
  *res = CheckResult{};
  const int n = int(v.phones.size());
  if ((v.coding != DICO_LINEAR && v.coding != DICO_FRAME) || v.compressed != 0 || v.unit_kind != 0 || v.parts != 1) {
    *err = dsc + ": not a linear or frame-coded, uncompressed diphone voice of one part";
    return 0;
  }
  if (v.seg.size() % SEG_RECORD_BYTES || v.axm.size() != size_t(n) * size_t(n) * 4) {
    *err = dsc + ": segmentation or access matrix of the wrong size";
    return 0;
  }
  // every sounding phone carries the columns copied into its
  // phoneme-synchronisation records: its code point and mouth shape
  for (const VoiceRead::Phone& p : v.phones) {
    // Pauses are exempt from this test.
    if (p.cls == 1) continue;
    bool shaped = false;
    for (int b : p.small) shaped = shaped || b != 0;
    if (p.hex[0] == 0 || !shaped) {
      ++res->bare_phones;
      std::fprintf(out, "phone %s lacks its synchronisation columns\n", p.code.c_str());
    }
  }
  res->records = int(v.seg.size() / SEG_RECORD_BYTES);
  // Maps each record to the pair it was cut for, coded as first * n + second: with 50 phones, the
  // pair 3, 7 becomes 157. Refused records and those with phone numbers out of range keep -1,
  // which matches no pair.
  std::vector<int> pair_of(size_t(res->records), -1);
  for (int k = 0; k < res->records; ++k) {
    SegRecord r;
    seg_record(v.seg, k, &r);
    if (const char* why = record_fault(v, r)) {
      ++res->refused;
      std::fprintf(out, "record %d refused: %s\n", k + 1, why);
      continue;
    }
    if (r.w[SEG_FIRST_PHONE] >= 0 && r.w[SEG_FIRST_PHONE] < n && r.w[SEG_SECOND_PHONE] >= 0 && r.w[SEG_SECOND_PHONE] < n)
      pair_of[size_t(k)] = r.w[SEG_FIRST_PHONE] * n + r.w[SEG_SECOND_PHONE];
  }
  const char* classes[] = {"CV", "VC", "VV", "CC", "#C", "C#", "#V", "V#", "##"};
  std::map<std::string, std::pair<int, int>> table;
  // Seeding all nine classes makes the table print a row of zeros for a class that has no entries.
  for (const char* c : classes) table[c] = {0, 0};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      int part, index;
      axm_entry(v.axm, n, i, j, &part, &index);
      // Unit numbers in the matrix start at 1, so 0 means no unit and number k stands for record k
      // - 1. This test must come first, as the number indexes pair_of below.
      if (part != 0 || index < 1 || index > res->records) { ++res->empty; continue; }
      std::string c{phone_kind(v, i), phone_kind(v, j)};
      if (pair_of[size_t(index - 1)] == i * n + j) { ++res->found; ++table[c].first; }
      else { ++res->substituted; ++table[c].second; }
    }
  }
  std::fprintf(out, "%s: %d Hz, %d phones, %d records\n", dsc.c_str(), v.d.rate, n, res->records);
  std::fprintf(out, "class  found  substituted\n");
  for (const char* c : classes) std::fprintf(out, "%-5s %6d %12d\n", c, table[c].first, table[c].second);
  std::fprintf(out, "total %6d %12d\n", res->found, res->substituted);
  std::fprintf(out, "refused records: %d, empty entries: %d, phones without synchronisation columns: %d\n",
               res->refused, res->empty, res->bare_phones);
  if (v.coding == DICO_FRAME) {
    res->coded = true;
    const std::string lin_path = linear.empty() ? linear_voice_of(dsc) : linear;
    VoiceRead lin;
    // By now the coverage table is printed and the counts are filled in, so a missing or differing
    // linear voice returns 0 with that part of the result still usable.
    if (!read_voice(lin_path, &lin, err) || !segmental_snr(v, lin, &res->snr, &res->segments, err)) return 0;
    std::fprintf(out, "segmental SNR against %s: %.2f dB over %d segments\n", lin_path.c_str(), res->snr,
                 res->segments);
  }
  return 1;
}

int parse_phones(const VoiceRead& v, const std::string& text, std::vector<ConcatPhone>* out, std::string* err) {
  out->clear();
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    ConcatPhone p{-1, -1};
    std::string code = w;
    // "#:120" splits into the code "#" and 120 ms; a plain "#" keeps the length -1, as recorded.
    if (size_t c = w.find(':'); c != std::string::npos) {
      code = w.substr(0, c);
      p.pause_ms = std::atoi(w.c_str() + c + 1);
    }
    for (size_t i = 0; i < v.phones.size(); ++i) {
      std::string pc = v.phones[i].code;
      if (pc == code) p.phone = int(i);
    }
    if (p.phone < 0) { *err = "unknown phone \"" + code + "\""; return 0; }
    if (p.pause_ms >= 0 && v.phones[size_t(p.phone)].cls != 1) { *err = "a length is given only to a pause: " + w; return 0; }
    out->push_back(p);
  }
  if (out->size() < 2) { *err = "at least two phones are needed"; return 0; }
  return 1;
}

// A string of N phones takes N - 1 units. When a pair has no usable unit the call fails, and out
// still holds the units joined before it.
int concat_voice(const VoiceRead& v, const std::vector<ConcatPhone>& phones, std::vector<int16_t>* out,
                 std::string* err) {
  const int n = int(v.phones.size());
  out->clear();
  // A pause between two sounds is made of the end of one unit and the start of the next, so its
  // recorded length is known only once both halves are counted.
  int pending = 0;  // silence already made for the current pause
  auto pad_pause = [&](const ConcatPhone& p) {
    if (p.pause_ms < 0) return;
    int want = int(int64_t(p.pause_ms) * v.d.rate / 1000);
    for (int k = pending; k < want; ++k) out->push_back(0);
  };
  for (size_t k = 0; k + 1 < phones.size(); ++k) {
    int part, index;
    axm_entry(v.axm, n, phones[k].phone, phones[k + 1].phone, &part, &index);
    SegRecord r;
    if (part != 0 || !seg_record(v.seg, index - 1, &r) || record_fault(v, r)) {
      *err = "no sound unit for the pair " + v.phones[size_t(phones[k].phone)].code + " " +
             v.phones[size_t(phones[k + 1].phone)].code;
      return 0;
    }
    const auto& w = r.w;
    int m0 = w[size_t(SEG_MARKS + 2 * w[SEG_FIRST_MARK])];
    int mb = w[SEG_BOUNDARY_POS];
    int m1 = w[size_t(SEG_MARKS + 2 * w[SEG_LAST_MARK])];
    auto sample = [&](int i) { return record_sample(v, index - 1, r, i); };
    // first half: the pause before it (if any) gets its silence first
    if (v.phones[size_t(phones[k].phone)].cls == 1) {
      // The first half of this unit is counted before it is written, so that the zeros fall
      // between the two recorded halves. At 16000 Hz a pause of 120 ms wants 1920 samples; halves
      // of 500 and 400 leave 1020 zeros. A recorded pause that is already longer is not shortened.
      pending += mb - m0;
      pad_pause(phones[k]);
    }
    // The sample at the last mark is left out because the next unit starts on its own first mark;
    // the join then falls on a mark and keeps the period before it whole.
    for (int i = m0; i < m1; ++i) out->push_back(sample(i));
    pending = v.phones[size_t(phones[k + 1].phone)].cls == 1 ? m1 - mb : 0;
    // A closing pause has no following unit to pad it, so its silence is added here, after the
    // recorded half.
    if (k + 2 == phones.size() && v.phones[size_t(phones[k + 1].phone)].cls == 1) pad_pause(phones[k + 1]);
  }
  return 1;
}
