// General routines: byte swapping, configuration lines, rounding, case
// folding, time arithmetic and the search and normalisation of file paths.
#include "kernel/standard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Swaps byte order in place, reads configuration lines, rounds and folds numbers and characters,
// computes with times in seconds and milliseconds, and finds files. Two parts are layered: fgetuns
// reads through read_physical, which takes its characters from get_char, so CR LF is already LF
// when a line is tested; find_file gathers its folders for find_file_in, which has full_path
// normalise and check each candidate. The routines keep no state of their own between calls.
void bswap16_n(void* words, int n) {
  auto* p = static_cast<uint8_t*>(words);
  for (int i = 0; i < n; ++i, p += 2) {
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
  }
}

void bswap32_n(void* words, int n) {
  auto* p = static_cast<uint8_t*>(words);
  for (int i = 0; i < n; ++i, p += 4) {
    uint8_t t0 = p[0], t1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = t1;
    p[3] = t0;
  }
}

// ---------------------------------------------------------------------------
// Configuration lines

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Next character with CR LF read as LF.
int get_char(FILE* stream) {
  int c = std::getc(stream);
  if (c == '\r') {
    int next = std::getc(stream);
    if (next == '\n') return '\n';
    // A lone CR is returned as it is and does not end a line; the character after it goes back to
    // the stream.
    if (next != EOF) std::ungetc(next, stream);
  }
  return c;
}

void skip_to_line_end(FILE* stream) {
  int c;
  while ((c = get_char(stream)) != EOF && c != '\n') {
  }
}

enum ReadResult { kLine, kEnd, kTooLong, kCommentSkipped };

// Reads one physical line (newline kept) into p, which has room for room - 1
// characters and a terminating zero; *len gets the characters stored.
ReadResult read_physical(char* p, int room, FILE* stream, int* len) {
  int n = 0;
  for (;;) {
    // With room 4, "abc" fills p; a newline or the end of the file right behind it still makes a
    // complete line, but that newline is consumed without being stored.
    if (n >= room - 1) {
      // No room left: complete when the line ends right here, else too long.
      int c = get_char(stream);
      p[n] = '\0';
      *len = n;
      if (c == '\n') return kLine;
      if (c == EOF) return n == 0 ? kEnd : kLine;
      bool comment = n >= 2 && p[0] == '/' && p[1] == '/';
      skip_to_line_end(stream);
      return comment ? kCommentSkipped : kTooLong;
    }
    int c = get_char(stream);
    if (c == EOF) break;
    p[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  p[n] = '\0';
  *len = n;
  return n == 0 ? kEnd : kLine;
}

}  // namespace

ConfigLineRead config_read_physical(char* p, int room, FILE* stream, int* len) {
  switch (read_physical(p, room, stream, len)) {
    case kLine: return CONFIG_LINE;
    case kEnd: return CONFIG_END;
    case kTooLong: return CONFIG_TOO_LONG;
    default: return CONFIG_LONG_COMMENT;
  }
}

// The result points into buffer, behind any leading blanks, so the next call with the same buffer
// overwrites it.
char* fgetuns(char* buffer, int size, FILE* stream) {
  if (!buffer || size < 2 || !stream) return nullptr;
  int pos = 0;  // where the next physical line goes (behind a joined part)
  buffer[0] = '\0';
  for (;;) {
    char* line = buffer + pos;
    int len = 0;
    // Joined parts share the one buffer. A join moves pos on by at most len - 1, so at least 2
    // bytes of room remain for the next read.
    ReadResult r = read_physical(line, size - pos, stream, &len);
    if (r == kCommentSkipped) continue;
    if (r == kTooLong) {
      SycMessage(MSG_ATTENTION, "STANDARD: line too long:\n%s...\n", buffer);
      return nullptr;
    }
    if (r == kEnd) {
      if (std::ferror(stream)) {
        SycMessage(MSG_ATTENTION, "fgetuns() :ferror %d de fgets:fgetuns->[%s]\r\n",
                   std::ferror(stream), buffer);
        return nullptr;
      }
      if (pos == 0) return nullptr;
      // The file ends right after a joined part: that part is still a line.
      line[0] = '\0';
    } else {
      // pos is kept here, so an empty line or a comment line between two joined parts does not end
      // the join.
      if ((len == 1 && line[0] == '\n') || (len >= 2 && line[0] == '/' && line[1] == '/'))
        continue;
      // The backslash must stand directly before the newline. "a  \" followed by "b" gives "a b":
      // blanks before the backslash shrink to one space. A line containing "//" is not joined, as
      // its backslash may belong to the comment.
      if (len >= 2 && line[len - 1] == '\n' && line[len - 2] == '\\' &&
          !std::strstr(line, "//")) {
        int end = len - 2;
        while (end > 0 && is_space(static_cast<unsigned char>(line[end - 1]))) --end;
        line[end] = ' ';
        pos += end + 1;
        buffer[pos] = '\0';
        continue;
      }
    }
    char* start = buffer;
    while (*start && is_space(static_cast<unsigned char>(*start))) ++start;
    // The cut comes at the first "//" anywhere in the joined line, so a value cannot contain two
    // slashes in a row.
    if (char* comment = std::strstr(start, "//")) *comment = '\0';
    char* end = start + std::strlen(start);
    while (end > start && is_space(static_cast<unsigned char>(end[-1]))) --end;
    *end = '\0';
    if (*start) return start;
    if (r == kEnd) return nullptr;
    // Only blanks or a comment were left, so reading starts again with an empty buffer.
    pos = 0;
    buffer[0] = '\0';
  }
}

// ---------------------------------------------------------------------------
// Numbers and characters

int round_nearest(double x) {
  double r = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  // Only NaN differs from itself. It must be caught before the cast, which is undefined for NaN
  // and for values outside int; the next two tests clamp those.
  if (!(r == r)) return 0;
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

// Adding 3 and clearing the low two bits takes 5 to 8 and leaves 8 at 8.
void round4(int* size) { *size = (*size + 3) & ~3; }

int tolower_latin1(int c) {
  // The ranges leave out 0xD7, the multiplication sign, and 0xDF, the sharp s. c must be an
  // unsigned character value: a negative char comes back unchanged.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE))
    return c + 32;
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

// ---------------------------------------------------------------------------
// Time arithmetic

int32_t time_diff_ms(SycTime a, SycTime b) {
  // The 64-bit sum cannot overflow, but the result has 32 bits, which hold differences of up to
  // about 24 days.
  int64_t d = (static_cast<int64_t>(a.seconds) - b.seconds) * 1000 + a.millis - b.millis;
  return static_cast<int32_t>(d);
}

SycTime time_add_ms(SycTime t, int32_t n) {
  int64_t ms = static_cast<int64_t>(t.millis) + n;
  // Rounds down, also below zero, to keep millis in 0..999: 200 ms plus -500 gives ms -300, carry
  // -1 and millis 700.
  int64_t carry = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return SycTime{static_cast<int32_t>(t.seconds + carry),
                 static_cast<int16_t>(ms - carry * 1000)};
}

void time_sub(SycTime* out, SycTime a, SycTime b) {
  int32_t s = a.seconds - b.seconds;
  int ms = a.millis - b.millis;
  // Borrows a second: 5 s 200 minus 3 s 700 gives 2 s and -500, hence 1 s 500. When a is earlier
  // than b, seconds is negative and millis still counts upwards from it.
  if (ms < 0) {
    ms += 1000;
    s -= 1;
  }
  *out = SycTime{s, static_cast<int16_t>(ms)};
}

// ---------------------------------------------------------------------------
// Paths

namespace {

constexpr int kMaxPath = 260;
constexpr int kMaxParts = 32;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// True for folders as well as files; stat follows symbolic links, so a dangling link does not
// exist here.
bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Position of the last separator, or npos.
size_t last_sep(const std::string& s) { return s.find_last_of("/\\"); }

// Each test guards the next, so nothing is read past the terminating zero of a short name.
bool dot_prefixed(const char* name) {
  return (name[0] == '.' && is_sep(name[1])) ||
         (name[0] == '.' && name[1] == '.' && is_sep(name[2]));
}

}  // namespace

char* full_path(const char* name, char* out, int size) {
  if (!name || !out || size <= 0) return nullptr;
  int limit = size < kMaxPath ? size : kMaxPath;
  std::string whole;
  if (!is_sep(name[0])) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    whole = cwd;
    whole += '/';
  }
  whole += name;
  // The limit applies before normalising, with the current folder included, so a path that "." and
  // ".." would have shortened can still be refused.
  if (static_cast<int>(whole.size()) >= limit) return nullptr;

  // The parts point into whole, which must not change until result is built.
  const char* parts[kMaxParts];
  size_t lens[kMaxParts];
  int count = 0, raw = 0;
  for (size_t i = 0; i < whole.size();) {
    while (i < whole.size() && is_sep(whole[i])) ++i;
    size_t j = i;
    while (j < whole.size() && !is_sep(whole[j])) ++j;
    if (j > i) {
      // raw also counts "." and "..", which keeps count within the arrays. "/a/./b/../c" has raw 5
      // and leaves a and c, giving "/a/c".
      if (++raw > kMaxParts) return nullptr;
      size_t len = j - i;
      const char* part = whole.c_str() + i;
      if (len == 1 && part[0] == '.') {
      } else if (len == 2 && part[0] == '.' && part[1] == '.') {
        // ".." is resolved on the text alone, without following links, and has no effect at the
        // root.
        if (count > 0) --count;
      } else {
        parts[count] = part;
        lens[count] = len;
        ++count;
      }
    }
    i = j;
  }
  std::string result;
  for (int k = 0; k < count; ++k) {
    result += '/';
    result.append(parts[k], lens[k]);
  }
  if (result.empty()) result = "/";
  if (static_cast<int>(result.size()) >= size || !exists(result.c_str())) return nullptr;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return out;
}

int find_file_in(std::string* found, std::string* folder, const char* name,
                 const std::vector<std::string>& folders) {
  if (!found || !folder || !name) return 0;
  std::string base = name;
  if (is_sep(name[0])) {
    std::string path = name;
    for (char& c : path)
      if (c == '\\') c = '/';
    if (exists(path.c_str())) {
      *found = path;
      *folder = path.substr(0, last_sep(path));
      return 1;
    }
    // An absolute path that does not exist falls back to its bare file name, looked up in the
    // folders.
    base = path.substr(last_sep(path) + 1);
    if (base.empty()) return 0;
  }
  // A name starting with "./" or "../" is tried against the first folder only.
  size_t tries = dot_prefixed(base.c_str()) ? 1 : folders.size();
  for (size_t k = 0; k < tries && k < folders.size(); ++k) {
    const std::string& dir = folders[k];
    std::string combined = dir;
    // An empty folder adds no separator, so the name stays relative and full_path resolves it
    // against the current folder.
    if (!dir.empty() && !is_sep(dir.back())) combined += '/';
    combined += base;
    if (combined.size() > 258) continue;
    char abs[kMaxPath];
    if (!full_path(combined.c_str(), abs, sizeof abs)) continue;
    *found = abs;
    *folder = found->substr(0, last_sep(*found));
    return 1;
  }
  return 0;
}

int find_file(std::string* found, std::string* folder, const char* name, ...) {
  // The list must end with a null of type const char*, since va_arg reads each argument as that
  // type.
  std::vector<std::string> folders;
  va_list args;
  va_start(args, name);
  while (const char* dir = va_arg(args, const char*)) folders.push_back(dir);
  va_end(args);
  return find_file_in(found, folder, name, folders);
}

const char* syc_data_dir() {
  const char* env = std::getenv("SORELDA_DATA");
  // An empty variable counts as unset.
  return env && *env ? env : SORELDA_DATA_DIR;
}

const char* syc_build_voices() { return SORELDA_BUILD_VOICES; }
