/*
 * Reads the version data of a program file on first demand and keeps it until another file is
 * chosen. SetFileName stores the name and clears the values; the next value reader calls Load,
 * which fetches the raw block through ReadVersionSection and picks it apart with
 * QueryVersionValue. The flag loaded_ turns true only when the fixed information was found, and
 * until then a value reader tries the load again. VersionInt and VersionFloat turn version texts
 * into numbers and need no object.
 */
#include "lectorin/version_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "lectorin/all_languages.h"
#include "lectorin/version_section.h"

namespace lectorin {
namespace {

// Each value indexes both kTextNames and texts_, so a change of order here must be made in
// kTextNames too.
enum Text {
  COMMENTS,
  COMPANY,
  DESCRIPTION,
  INTERNAL,
  COPYRIGHT,
  ORIGINAL,
  PRODUCT,
  PRODUCT_VERSION,
  FILE_VERSION,
  TRADEMARKS
};
const char* const kTextNames[10] = {"Comments",         "CompanyName", "FileDescription", "InternalName",
                                    "LegalCopyright",   "OriginalFilename", "ProductName", "ProductVersion",
                                    "FileVersion",      "LegalTrademarks"};

bool file_exists(const std::string& name) {
  struct stat st;
  // S_ISREG turns down directories and devices, for which stat also succeeds.
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string OwnProgramFile() {
  char path[4096];
  // readlink writes no ending null, so one byte of the buffer is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  return path;
}

TVersionInfo::TVersionInfo() { SetFileName(OwnProgramFile()); }

void TVersionInfo::SetFileName(const std::string& name) {
  if (!file_exists(name)) return;
  file_name_ = name;
  Reset();
}

// Clears the values along with the flag, so that a failed load of the new file cannot show those
// of the previous one.
void TVersionInfo::Reset() {
  loaded_ = false;
  block_.clear();
  std::memset(fixed_, 0, sizeof fixed_);
  translation_ = language_count_ = 0;
  language_name_.clear();
  for (auto& t : texts_) t.clear();
  file_float_ = product_float_ = 0;
}

// The pointers that QueryVersionValue hands out lead into block_, so each value is copied into its
// own member here.
void TVersionInfo::Load() {
  if (!file_exists(file_name_) || !ReadVersionSection(file_name_, &block_)) return;
  const uint8_t* data;
  size_t size;
  std::string prefix;
  if (QueryVersionValue(block_, "\\VarFileInfo\\Translation", &data, &size) && size >= 4) {
    uint32_t first;
    std::memcpy(&first, data, 4);
    translation_ = static_cast<int32_t>(first);
    language_count_ = static_cast<int32_t>(size / 4);
    TLAnguage language;
    language.Lookup(static_cast<uint16_t>(first & 0xFFFF));
    language_name_ = language.GetName();
    char text[40];
    // Only the first translation selects the texts. Its low half comes first in the path:
    // 0x04B00409 gives "\StringFileInfo\040904b0\".
    std::snprintf(text, sizeof text, "\\StringFileInfo\\%.4x%.4x\\", first & 0xFFFF, first >> 16);
    prefix = text;
  }
  // The size must equal the 13 words of fixed_, 52 bytes; with any other size loaded_ stays false.
  if (QueryVersionValue(block_, "\\", &data, &size) && size == sizeof fixed_) {
    std::memcpy(fixed_, data, sizeof fixed_);
    loaded_ = true;
  }
  // Without a translation the prefix is empty and no text is looked up. The size counts the ending
  // null, so 1 means an empty text and size - 1 drops the null.
  for (int i = 0; i < 10; i++)
    if (!prefix.empty() && QueryVersionValue(block_, prefix + kTextNames[i], &data, &size) && size > 1)
      texts_[i].assign(reinterpret_cast<const char*>(data), size - 1);
  file_float_ = texts_[FILE_VERSION].empty() ? 0 : VersionFloat(texts_[FILE_VERSION]);
  product_float_ = texts_[PRODUCT_VERSION].empty() ? 0 : VersionFloat(texts_[PRODUCT_VERSION]);
}

// In these readers the comma operator runs the load first and then returns the member, so the
// value is not taken before it is filled.
std::string TVersionInfo::Comments() { return EnsureLoaded(), texts_[COMMENTS]; }
std::string TVersionInfo::CompanyName() { return EnsureLoaded(), texts_[COMPANY]; }
std::string TVersionInfo::FileDescription() { return EnsureLoaded(), texts_[DESCRIPTION]; }
std::string TVersionInfo::InternalName() { return EnsureLoaded(), texts_[INTERNAL]; }
std::string TVersionInfo::LegalCopyright() { return EnsureLoaded(), texts_[COPYRIGHT]; }
std::string TVersionInfo::OriginalFilename() { return EnsureLoaded(), texts_[ORIGINAL]; }
std::string TVersionInfo::ProductName() { return EnsureLoaded(), texts_[PRODUCT]; }
std::string TVersionInfo::ProductVersion() { return EnsureLoaded(), texts_[PRODUCT_VERSION]; }
std::string TVersionInfo::FileVersion() { return EnsureLoaded(), texts_[FILE_VERSION]; }
std::string TVersionInfo::LegalTrademark() { return EnsureLoaded(), texts_[TRADEMARKS]; }
// The fixed information: signature, structure version, file MS, LS,
// product MS, LS, flags mask, flags, OS, type, subtype, date MS, LS.
int32_t TVersionInfo::FileMajorVersion() { return EnsureLoaded(), static_cast<int32_t>(fixed_[2]); }
int32_t TVersionInfo::FileMinorVersion() { return EnsureLoaded(), static_cast<int32_t>(fixed_[3]); }
int32_t TVersionInfo::ProductMajorVersion() { return EnsureLoaded(), static_cast<int32_t>(fixed_[4]); }
int32_t TVersionInfo::ProductMinorVersion() { return EnsureLoaded(), static_cast<int32_t>(fixed_[5]); }
int32_t TVersionInfo::FileFlagsMask() { return EnsureLoaded(), static_cast<int32_t>(fixed_[6]); }
int32_t TVersionInfo::FileFlags() { return EnsureLoaded(), static_cast<int32_t>(fixed_[7]); }
int32_t TVersionInfo::FileOS() { return EnsureLoaded(), static_cast<int32_t>(fixed_[8]); }
int32_t TVersionInfo::FileType() { return EnsureLoaded(), static_cast<int32_t>(fixed_[9]); }
int32_t TVersionInfo::FileSubtype() { return EnsureLoaded(), static_cast<int32_t>(fixed_[10]); }
double TVersionInfo::FileDate() {
  EnsureLoaded();
  // Joined as unsigned, so the result is not negative: low halves 1 and 2 give 0x20001, that is
  // 131073.
  return static_cast<double>((fixed_[11] & 0xFFFF) | (fixed_[12] & 0xFFFF) << 16);
}
double TVersionInfo::FileVersionFloat() { return EnsureLoaded(), file_float_; }
double TVersionInfo::ProductVersionFloat() { return EnsureLoaded(), product_float_; }
int32_t TVersionInfo::FileVersionInt() { return VersionInt(FileVersion()); }
int32_t TVersionInfo::LanguageCount() { return EnsureLoaded(), language_count_; }
std::string TVersionInfo::LanguageName() { return EnsureLoaded(), language_name_; }
int32_t TVersionInfo::TranslationValue() { return EnsureLoaded(), translation_; }

int32_t VersionInt(const std::string& text) {
  uint32_t fields[5] = {};
  int field = 0;
  uint32_t value = 0;
  int figures = 0;
  for (size_t i = 0; i < text.size() && field < 5; i++) {
    char c = text[i];
    if (c >= '0' && c <= '9' && figures < 24) {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      figures++;
    }
    // The text's last character also closes a field, after its figure has been added; without this
    // the last number would be lost.
    if (c == '.' || c == ',' || i + 1 == text.size()) {
      fields[field++] = value;
      value = 0;
      figures = 0;
    }
  }
  // The masks keep 8, 6, 8 and 10 bits, so no field spills into its neighbour; a second field of
  // 64 becomes 0. A fifth field is parsed but left out.
  uint32_t packed = fields[0] << 24 | (fields[1] << 18 & 0xFFFFFF) | (fields[2] << 10 & 0x3FFFF) |
                    (fields[3] & 0x3FF);
  return static_cast<int32_t>(packed);
}

double VersionFloat(const std::string& version) {
  std::string text = version;
  size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  // The fixed format: the whole text, blanks around it allowed.
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b != std::string::npos) {
    double value;
    auto [end, ec] = std::from_chars(text.data() + b, text.data() + e + 1, value);
    if (ec == std::errc() && end == text.data() + e + 1) return value;
  }
  // The locale's rules.
  const char* point = std::localeconv()->decimal_point;
  char sep = point && *point ? *point : '.';
  size_t at = text.find('.');
  if (at != std::string::npos) {
    text[at] = sep;
    if (at + 1 == text.size()) text += '0';
  }
  std::string kept;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (i != at && (c == ' ' || c == ',' || c == '.' || std::isalpha(c))) continue;
    kept += text[i];
  }
  if (kept.empty()) return 0;
  char* end = nullptr;
  double value = std::strtod(kept.c_str(), &end);
  // Leftover characters make the result 0 rather than a partly read number.
  return end == kept.c_str() + kept.size() ? value : 0;
}

}  // namespace lectorin
