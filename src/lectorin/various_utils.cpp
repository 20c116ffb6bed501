#include "lectorin/various_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace lectorin {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The fold of a Windows-1252 character 0xC0..0xFF, or null when it has none.
const char* fold_of(unsigned c) {
  if (c < 0xC0 || c > 0xFF) return nullptr;
  unsigned u = c >= 0xE0 ? c - 0x20 : c;  // the capital of the same letter
  if (c == 0xFF) return "Y";
  if (u <= 0xC5) return "A";
  if (u == 0xC6) return "AE";
  if (u == 0xC7) return "C";
  if (u <= 0xCB) return "E";
  if (u <= 0xCF) return "I";
  if (u == 0xD1) return "N";
  if ((u >= 0xD2 && u <= 0xD6) || u == 0xD8) return "O";
  if (u >= 0xD9 && u <= 0xDC) return "U";
  if (u == 0xDD) return "Y";
  return nullptr;
}

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when the
// byte does not start one.
size_t utf8_at(const std::string& s, size_t i, unsigned* cp) {
  unsigned char c = s[i];
  size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  unsigned v = c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    v = v << 6 | (d & 0x3F);
  }
  *cp = v;
  return n;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (path.empty() || is_separator(path.back())) return path;
  return path + '/';
}

std::string StripBackslash(const std::string& path) {
  if (!path.empty() && is_separator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string FoldAccents(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c < 0x80) {
      out += c >= 'a' && c <= 'z' ? char(c - 32) : char(c);
      i++;
      continue;
    }
    unsigned cp;
    size_t n = utf8_at(text, i, &cp);
    // A lone byte stands for its Windows-1252 character; 0xC0..0xFF there
    // are the same letters as the code points U+00C0..U+00FF.
    const char* fold = fold_of(n ? cp : c);
    if (fold)
      out += fold;
    else
      out.append(text, i, n ? n : 1);
    i += n ? n : 1;
  }
  return out;
}

bool NumberedFileName(std::string* name) {
  if (name->empty()) return false;
  size_t cut = name->find_last_of("/\\");
  std::string folder, file;
  if (cut == std::string::npos) {
    char cwd[4096];
    folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    file = *name;
  } else {
    folder = name->substr(0, cut);
    if (folder.empty()) folder = "/";
    file = name->substr(cut + 1);
  }
  // The run of '*' never takes the name's last character.
  size_t star = file.find('*');
  size_t n = 0;
  if (star != std::string::npos)
    while (star + n + 1 < file.size() && file[star + n] == '*') n++;
  if (star != std::string::npos && n == 0) star = std::string::npos;
  if (n > 18) n = 18;  // numbers of more figures than 64 bits hold
  uint64_t count = 1;
  for (size_t k = 0; k < n; k++) count *= 10;
  folder = AddBackslash(folder);
  for (uint64_t i = 0; i < count; i++) {
    std::string candidate = file;
    if (star != std::string::npos) {
      char figures[24];
      std::snprintf(figures, sizeof figures, "%0*llu", int(n), static_cast<unsigned long long>(i));
      candidate.replace(star, n, figures);
    }
    if (!file_exists(folder + candidate)) {
      *name = folder + candidate;
      return true;
    }
  }
  name->clear();
  return false;
}

std::string GuidText(const plat::GUID& g) {
  char text[plat::GUID_TEXT_SIZE];
  plat::GuidToText(g, text);
  return text;
}

std::u16string GuidTextW(const plat::GUID& g) {
  std::string t = GuidText(g);
  return std::u16string(t.begin(), t.end());
}

bool InRange(int32_t value, int32_t low, int32_t high) {
  uint32_t v = static_cast<uint32_t>(value);
  return static_cast<uint32_t>(low) <= v && v < static_cast<uint32_t>(high);
}

}  // namespace lectorin
