/*
 * Loads the sentences of the corpus from three parallel folders and reads and writes plain WAV
 * files. read_sentence ties the readers together: the recording comes first because its rate turns
 * the label times into sample positions, and its length then bounds the segments. The readers
 * return 0 with a message on the first failure, which may leave their outputs partly filled.
 * Held-out sentences are not refused at this level.
 */
#include "corpus.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The top byte is made unsigned before its shift, since a value of 128 or more would otherwise run
// into the sign bit of an int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

bool slurp(const std::string& path, std::string* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  // A read error ends the loop just like the end of the file, so it has to be told apart here. An
  // empty file counts as a success.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

std::string sentence_id(int number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "ru_%04d", number);
  return buf;
}

// A missing folder gives an empty list, the same as a folder without recordings.
std::vector<int> corpus_numbers(const std::string& dir) {
  std::vector<int> out;
  DIR* d = opendir((dir + "/wav").c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    int n = 0;
    char tail[8] = "";
    // The tail is read up to seven characters, so a name such as "ru_0001.wav.bak" does not pass
    // as a recording.
    if (std::sscanf(e->d_name, "ru_%d.%7s", &n, tail) == 2 && std::strcmp(tail, "wav") == 0)
      out.push_back(n);
  }
  closedir(d);
  // Folder entries come in no fixed order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

int read_wav(const std::string& path, std::vector<int16_t>* samples, int* rate, std::string* err) {
  std::string b;
  if (!slurp(path, &b)) { *err = "cannot read " + path; return 0; }
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  if (b.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    *err = path + ": not a RIFF WAVE file";
    return 0;
  }
  size_t pos = 12;
  bool have_fmt = false;
  while (pos + 8 <= b.size()) {
    uint32_t len = le32(p + pos + 4);
    size_t body = pos + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated
    // recording still gives its samples and the reads stay inside the buffer.
    if (len > b.size() - body) len = uint32_t(b.size() - body);
    if (std::memcmp(p + pos, "fmt ", 4) == 0 && len >= 16) {
      // The three fields are the format tag (1 is PCM), the channel count and the bits per sample.
      if (le16(p + body) != 1 || le16(p + body + 2) != 1 || le16(p + body + 14) != 16) {
        *err = path + ": not 16-bit mono PCM";
        return 0;
      }
      *rate = int(le32(p + body + 4));
      have_fmt = true;
    } else if (std::memcmp(p + pos, "data", 4) == 0) {
      if (!have_fmt) break;
      samples->resize(len / 2);
      for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = int16_t(le16(p + body + 2 * i));
      return 1;
    }
    // RIFF chunks are padded to an even length: a body of 5 bytes moves the position by 8 + 6.
    pos = body + len + (len & 1);
  }
  *err = path + ": no format or data chunk";
  return 0;
}

int write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  auto put32 = [&](uint32_t v) { unsigned char c[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(c, 1, 4, f); };
  auto put16 = [&](uint16_t v) { unsigned char c[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(c, 1, 2, f); };
  // The RIFF size counts everything after its own field: 4 bytes of "WAVE", 24 of the format chunk
  // and 8 of the data header make the 36 added to the samples.
  uint32_t data = uint32_t(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f); put32(36 + data); std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16); put16(1); put16(1); put32(uint32_t(rate)); put32(uint32_t(rate) * 2); put16(2); put16(16);
  std::fwrite("data", 1, 4, f); put32(data);
  for (int16_t s : samples) put16(uint16_t(s));
  bool ok = !std::ferror(f);
  // Closing flushes the last buffer and can fail on a full disk, so it is part of the result, and
  // it runs even after an earlier write error.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// Each line gives only the end time of its label. A segment starts where the previous one ended,
// so the segments cover the recording from sample 0 without gaps.
int read_labels(const std::string& path, int rate, std::vector<Segment>* segs, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) { *err = "cannot read " + path; return 0; }
  segs->clear();
  char line[256];
  bool header = true;
  int prev = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (header) { header = std::strncmp(line, "#", 1) != 0; continue; }
    double t;
    int colour;
    char label[64];
    if (std::sscanf(line, "%lf %d %63s", &t, &colour, label) != 3) continue;
    int end = int(std::lround(t * rate));
    // A time that runs backwards gives an empty segment instead of one of negative length.
    if (end < prev) end = prev;
    segs->push_back(Segment{-1, label, prev, end});
    prev = end;
  }
  std::fclose(f);
  if (segs->empty()) { *err = path + ": no labels"; return 0; }
  return 1;
}

int read_mcep(const std::string& path, std::vector<double>* times, std::vector<Mcep>* frames,
              std::string* err) {
  std::string b;
  if (!slurp(path, &b)) { *err = "cannot read " + path; return 0; }
  const char* end_tag = "EST_Header_End\n";
  size_t h = b.find(end_tag);
  if (b.compare(0, 14, "EST_File Track") != 0 || h == std::string::npos) {
    *err = path + ": not an analysis track";
    return 0;
  }
  int nframes = 0, nch = 0, breaks = 0;
  std::string head = b.substr(0, h);
  if (const char* q = std::strstr(head.c_str(), "NumFrames ")) nframes = std::atoi(q + 10);
  if (const char* q = std::strstr(head.c_str(), "NumChannels ")) nch = std::atoi(q + 12);
  if (std::strstr(head.c_str(), "BreaksPresent true")) breaks = 1;
  bool binary_le = std::strstr(head.c_str(), "DataType binary") && std::strstr(head.c_str(), "ByteOrder 01");
  size_t body = h + std::strlen(end_tag);
  // A row holds the time, a break flag if present, and the channels, each as a 4-byte float. With
  // the flag and 25 channels that is 27 values, or 108 bytes.
  size_t width = size_t(1 + breaks + nch);
  // The size is checked against the header's counts before any row is read. Channels beyond
  // MCEP_ORDER are accepted and skipped.
  if (!binary_le || nch < MCEP_ORDER || nframes <= 0 || b.size() - body < width * 4 * size_t(nframes)) {
    *err = path + ": unexpected track layout";
    return 0;
  }
  times->resize(size_t(nframes));
  frames->resize(size_t(nframes));
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + body);
  for (int i = 0; i < nframes; ++i) {
    const unsigned char* r = p + size_t(i) * width * 4;
    auto f32 = [](const unsigned char* q) { uint32_t u = le32(q); float v; std::memcpy(&v, &u, 4); return v; };
    (*times)[size_t(i)] = f32(r);
    for (int c = 0; c < MCEP_ORDER; ++c) (*frames)[size_t(i)][size_t(c)] = f32(r + 4 * (1 + breaks + c));
  }
  return 1;
}

int read_sentence(const std::string& dir, int number, Sentence* s, std::string* err) {
  s->id = sentence_id(number);
  s->number = number;
  if (!read_wav(dir + "/wav/" + s->id + ".wav", &s->samples, &s->rate, err)) return 0;
  if (!read_labels(dir + "/lab/" + s->id + ".lab", s->rate, &s->segments, err)) return 0;
  if (!read_mcep(dir + "/mcep/" + s->id + ".mcep", &s->frame_times, &s->frames, err)) return 0;
  int n = int(s->samples.size());
  // Labels may run past the end of the recording. With 48000 samples, a segment 47000 to 48200
  // ends at 48000, and one that starts later becomes empty.
  for (Segment& g : s->segments) {
    g.start = std::min(g.start, n);
    g.end = std::min(g.end, n);
  }
  return 1;
}
