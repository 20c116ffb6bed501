/*
 * Finds the version section of a 64-bit ELF file and looks up values in its contents.
 * ReadVersionSection walks the section headers and copies the named section into the caller's
 * block; QueryVersionValue then answers paths written like those of the Windows version functions.
 * The block holds a magic, the fixed information, a count, that many 4-byte translations and then
 * pairs of null-ended texts. Each query checks the bounds through parts before it reads anything
 * else.
 */
#include "lectorin/version_section.h"

#include <elf.h>

#include <cstdio>
#include <cstring>

namespace lectorin {
namespace {

// Counts the ending null of "SORVER1", which the comparison in parts covers too.
constexpr size_t kMagicSize = 8;
constexpr size_t kFixedSize = 52;
constexpr uint32_t kSectionMax = 1u << 16;

bool read_at(FILE* f, uint64_t offset, void* out, size_t size) {
  return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
}

// Copies because the offset may not be aligned; the caller must make sure that four bytes are
// there.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The bounds of the block's parts; false when it is too short or not ours.
bool parts(const std::vector<uint8_t>& b, size_t* translations, uint32_t* count, size_t* strings) {
  if (b.size() < kMagicSize + kFixedSize + 4 || std::memcmp(b.data(), "SORVER1", kMagicSize) != 0) return false;
  *translations = kMagicSize + kFixedSize + 4;
  *count = u32_at(b, kMagicSize + kFixedSize);
  // Dividing the space left avoids an overflow in count * 4: a block of 72 bytes has 8 after the
  // count and allows at most 2.
  if (*count > (b.size() - *translations) / 4) return false;
  *strings = *translations + 4ull * *count;
  return true;
}

// Folds ASCII letters only, whatever the locale; b needs n readable bytes but no ending null.
bool same_text(const std::string& a, const char* b, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool ReadVersionSection(const std::string& path, std::vector<uint8_t>* block) {
  block->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool found = false;
  Elf64_Ehdr eh;
  if (read_at(f, 0, &eh, sizeof eh) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shstrndx < eh.e_shnum) {
    Elf64_Shdr names;
    std::vector<char> text;
    if (read_at(f, eh.e_shoff + uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), &names, sizeof names) &&
        names.sh_size <= kSectionMax) {
      // The extra byte stays zero and ends the last name even if the table does not.
      text.resize(names.sh_size + 1);
      if (!read_at(f, names.sh_offset, text.data(), names.sh_size)) text.clear();
    }
    size_t want = std::strlen(kVersionSectionName);
    for (unsigned i = 0; !text.empty() && !found && i < eh.e_shnum; i++) {
      Elf64_Shdr sh;
      if (!read_at(f, eh.e_shoff + uint64_t{i} * sizeof sh, &sh, sizeof sh)) break;
      // Comparing want + 1 bytes includes the null, so a longer name with the same start does not
      // match; the bound before it keeps those bytes inside text.
      if (sh.sh_name + want >= text.size() || std::memcmp(&text[sh.sh_name], kVersionSectionName, want + 1) != 0)
        continue;
      if (sh.sh_type != SHT_PROGBITS || sh.sh_size > kSectionMax) break;
      block->resize(sh.sh_size);
      found = read_at(f, sh.sh_offset, block->data(), sh.sh_size);
    }
  }
  std::fclose(f);
  // A short read may have left the block sized and partly filled.
  if (!found) block->clear();
  return found;
}

// On success *data points into b and holds only while b is neither changed nor destroyed; on false
// neither output is set.
bool QueryVersionValue(const std::vector<uint8_t>& b, const std::string& path, const uint8_t** data,
                       size_t* size) {
  size_t translations, strings;
  uint32_t count;
  if (!parts(b, &translations, &count, &strings)) return false;
  if (path == "\\") {
    *data = b.data() + kMagicSize;
    *size = kFixedSize;
    return true;
  }
  if (same_text(path, "\\VarFileInfo\\Translation", 24)) {
    if (count == 0) return false;
    *data = b.data() + translations;
    *size = 4ull * count;
    return true;
  }
  if (count == 0) return false;
  char prefix[40];
  uint32_t first = u32_at(b, translations);
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%.4x%.4x\\", first & 0xFFFF, first >> 16);
  size_t n = std::strlen(prefix);
  // Only the first translation's path is accepted, with its hex letters in either case, and a name
  // must follow it.
  if (path.size() <= n || !same_text(path.substr(0, n), prefix, n)) return false;
  std::string name = path.substr(n);
  // Name and value pairs, each text ended within the block.
  size_t at = strings;
  while (at < b.size()) {
    const char* key = reinterpret_cast<const char*>(b.data() + at);
    size_t key_len = strnlen(key, b.size() - at);
    // An empty name ends the list; a name that runs to the block's end without a null is refused.
    if (key_len == 0 || at + key_len >= b.size()) return false;
    size_t value_at = at + key_len + 1;
    if (value_at >= b.size()) return false;
    size_t value_len = strnlen(reinterpret_cast<const char*>(b.data() + value_at), b.size() - value_at);
    if (value_at + value_len >= b.size()) return false;
    if (same_text(name, key, key_len)) {
      *data = b.data() + value_at;
      *size = value_len + 1;
      return true;
    }
    // Steps over the value's null to the next name.
    at = value_at + value_len + 1;
  }
  return false;
}

}  // namespace lectorin
