/*
 * Turns phone text into an encoded stream of items. parse_item_phones checks each word against the
 * voice and fills in missing duration and pitch, unit_stream interleaves phone items with the
 * diphone items found through the lookup from voice_diphones, and stream_bytes serialises the
 * result. Phones between pauses form a phrase, framed by "#" at both ends, so no diphone is looked
 * up across a pause.
 */
#include "items.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "kernel/item_file.h"

std::string pho_item_payload(const std::string& code, int ms, int f0_start, int f0_end, bool pause) {
  SycPhoData p{};
  p.phoneme[0] = code.empty() ? ' ' : code[0];
  p.phoneme[1] = code.size() > 1 ? code[1] : ' ';
  if (pause) {
    p.n = 0;
    p.pitch = 0;
    return std::string(reinterpret_cast<const char*>(&p), pho_length(0));
  }
  // A segment's duration is one byte, so ms / 255 is rounded up: 600 ms gives 854 / 255 = 3
  // segments of 200. When MAX_SEGMENT caps the count, durations are cut at 255.
  int n = std::clamp((ms + 254) / 255, 1, MAX_SEGMENT);
  p.n = static_cast<int16_t>(n);
  p.pitch = static_cast<int16_t>(std::clamp(f0_start, 0, PHO_PITCH_NOSTART - 1));
  int at = p.pitch;
  for (int i = 0; i < n; ++i) {
    const int dur = ms / n + (i < ms % n ? 1 : 0);
    p.seg[i].dur = static_cast<uint8_t>(std::min(dur, 255));
    const int target = f0_start + (f0_end - f0_start) * (i + 1) / n;
    // Steps aim from the pitch reached so far, so rounding does not build up and a clamped step is
    // made up for later where possible: 100 to 110 in 3 segments gives 3, 3, 4.
    const int step = std::clamp(target - at, -128, 127);
    p.seg[i].step = static_cast<int8_t>(step);
    at += step;
  }
  return std::string(reinterpret_cast<const char*>(&p), pho_length(n));
}

std::string uac_item_payload(const SycUacIdData& uac) {
  return std::string(reinterpret_cast<const char*>(&uac), sizeof uac);
}

int unit_stream(const std::vector<ItemPhone>& phones, const DiphoneLookup& diphone,
                std::vector<StreamItem>* out, std::string* err) {
  out->clear();
  out->push_back({SYC_C_UAC, 3, {}});
  std::vector<const ItemPhone*> phrase;
  // Phones a b become items #, #-a, a, a-b, b, b-#, #: n phones give n + 2 phone items and n + 1
  // diphones. An empty phrase adds nothing, so neighbouring pauses leave only their silences.
  auto flush_phrase = [&]() {
    if (phrase.empty()) return true;
    std::vector<std::string> codes{"#"};
    std::vector<const ItemPhone*> items{nullptr};
    for (const ItemPhone* p : phrase) codes.push_back(p->code), items.push_back(p);
    codes.push_back("#");
    items.push_back(nullptr);
    for (size_t k = 0; k < codes.size(); ++k) {
      const ItemPhone* p = items[k];
      out->push_back({SYC_PHO, 0, p ? pho_item_payload(p->code, p->ms, p->f0_start, p->f0_end, false)
                                    : pho_item_payload("#", 0, 0, 0, true)});
      if (k + 1 == codes.size()) break;
      SycUacIdData uac{};
      if (!diphone(codes[k], codes[k + 1], &uac)) {
        *err = "no diphone for the pair " + codes[k] + " " + codes[k + 1];
        return false;
      }
      out->push_back({SYC_UAC_ID, 0, uac_item_payload(uac)});
    }
    phrase.clear();
    return true;
  };
  for (const ItemPhone& p : phones) {
    if (!p.pause) {
      phrase.push_back(&p);
      continue;
    }
    if (!flush_phrase()) return 0;
    out->push_back({SYC_SIL, static_cast<uint32_t>(std::max(p.ms, 0)), {}});
  }
  if (!flush_phrase()) return 0;
  out->push_back({SYC_FIN, SYC_END_STREAM, {}});
  return 1;
}

std::string stream_bytes(const std::vector<StreamItem>& items) {
  FILE* f = tmpfile();
  if (f == nullptr) throw std::runtime_error("tmpfile failed");
  // Items are written through the descriptor and nothing through f before the read, so no stdio
  // buffer holds stale data.
  const int fd = fileno(f);
  bool ok = item_file_mark(fd, 0) == 1;
  for (const StreamItem& it : items) {
    SycItem item = item_inline(it.type, it.value);
    if (!it.payload.empty()) {
      item.length = static_cast<int16_t>(it.payload.size());
      item.data = reinterpret_cast<uintptr_t>(it.payload.data());
    }
    ok = ok && item_file_write(fd, item, 0) >= 0;
  }
  std::string bytes;
  if (ok && fseek(f, 0, SEEK_SET) == 0) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  }
  fclose(f);
  if (!ok) throw std::runtime_error("item stream could not be written");
  return bytes;
}

int parse_item_phones(const VoiceRead& v, const std::string& text, std::vector<ItemPhone>* out, std::string* err) {
  out->clear();
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
      const size_t c = w.find(':', at);
      parts.push_back(w.substr(at, c == std::string::npos ? std::string::npos : c - at));
      if (c == std::string::npos) break;
      at = c + 1;
    }
    const std::string& code = parts[0];
    int index = -1;
    for (size_t i = 0; i < v.phones.size(); ++i)
      if (v.phones[i].code == code) index = int(i);
    if (index < 0) {
      *err = "the voice has no phone \"" + code + "\"";
      return 0;
    }
    // A missing field takes the fallback, but an empty one, as in "a::100", is an error.
    auto number = [&](size_t k, int fallback, int* value) {
      if (k >= parts.size()) return *value = fallback, true;
      char* end = nullptr;
      const long n = std::strtol(parts[k].c_str(), &end, 10);
      if (parts[k].empty() || *end != '\0' || n < 0 || n > 100000) return false;
      return *value = int(n), true;
    };
    ItemPhone p;
    p.code = code;
    p.pause = v.phones[size_t(index)].cls == 1;
    // A pause takes a duration at most. Without an end pitch the start pitch is used, so
    // "a:80:120" stays at 120; the start must therefore be read before the end.
    const size_t most = p.pause ? 2 : 4;
    if (parts.size() > most || !number(1, v.phones[size_t(index)].value, &p.ms) ||
        !number(2, v.d.pitch_med, &p.f0_start) || !number(3, p.f0_start, &p.f0_end)) {
      *err = "bad phone \"" + w + "\"";
      return 0;
    }
    out->push_back(p);
  }
  if (out->empty()) {
    *err = "no phone given";
    return 0;
  }
  return 1;
}

DiphoneLookup voice_diphones(const VoiceRead& v) {
  // Holds v by reference, so the voice must outlive the returned lookup.
  return [&v](const std::string& a, const std::string& b, SycUacIdData* uac) {
    int i = -1, j = -1;
    for (size_t k = 0; k < v.phones.size(); ++k) {
      if (v.phones[k].code == a) i = int(k);
      if (v.phones[k].code == b) j = int(k);
    }
    if (i < 0 || j < 0) return false;
    int part = -1, index = 0;
    axm_entry(v.axm, int(v.phones.size()), i, j, &part, &index);
    if (part < 0 || index < 1) return false;
    *uac = SycUacIdData{};
    uac->count = 2;
    uac->part = static_cast<int16_t>(part);
    // Entries count from 1, and a diphone is two records in a row: index 3 gives 2 and 3 times
    // UAC_SEG_RECORD.
    uac->ids[0] = (index - 1) * UAC_SEG_RECORD;
    uac->ids[1] = uac->ids[0] + UAC_SEG_RECORD;
    return true;
  };
}
