// TVersionInfo: the version block of a program file (lectorin/version_section.h)
// for the about box. Every reader but FileName and InfoLoaded loads the block
// first while it is not loaded. Texts missing from the block are empty and
// numbers 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lectorin {

class TVersionInfo {
 public:
  // FileName is the program's own file.
  TVersionInfo();

  // Ignored unless the file exists; else the name is kept, the values reset
  // and InfoLoaded false.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return file_name_; }
  // True once the block with its fixed information was read.
  bool InfoLoaded() const { return loaded_; }

  std::string Comments();
  std::string CompanyName();
  std::string FileDescription();
  std::string InternalName();
  std::string LegalCopyright();
  std::string OriginalFilename();
  std::string ProductName();
  std::string ProductVersion();
  std::string FileVersion();
  std::string LegalTrademark();  // the value "LegalTrademarks"
  int32_t FileMajorVersion();
  int32_t FileMinorVersion();
  int32_t ProductMajorVersion();
  int32_t ProductMinorVersion();
  int32_t FileFlags();
  int32_t FileFlagsMask();
  int32_t FileOS();
  int32_t FileType();
  int32_t FileSubtype();
  // Days: the low 16 bits of the date's high word, above them those of its
  // low word.
  double FileDate();
  double FileVersionFloat();
  double ProductVersionFloat();
  // FileVersion packed into a << 24 | b << 18 | c << 10 | d (see VersionInt).
  int32_t FileVersionInt();
  int32_t LanguageCount();
  std::string LanguageName();
  int32_t TranslationValue();

 private:
  void Reset();
  void Load();
  void EnsureLoaded() {
    if (!loaded_) Load();
  }

  std::string file_name_;
  bool loaded_ = false;
  std::vector<uint8_t> block_;
  uint32_t fixed_[13] = {};
  int32_t translation_ = 0;
  int32_t language_count_ = 0;
  std::string language_name_;
  std::string texts_[10];
  double file_float_ = 0, product_float_ = 0;
};

// The path of the running program's file; empty when it cannot be read.
std::string OwnProgramFile();

// The packed form of a version text: up to five fields of figures (at most
// 24 each) ended by "." or "," or the text's end; of the first four a, b, c,
// d: a << 24 | (b << 18 & 0xFFFFFF) | (c << 10 & 0x3FFFF) | (d & 0x3FF).
int32_t VersionInt(const std::string& text);
// A version text as a number: converted as it is with "." as the decimal
// point (its first "," read as "."), else with its first "." read as the C
// library locale's decimal point and every other blank, comma, full stop and
// letter dropped; 0 when neither converts.
double VersionFloat(const std::string& text);

}  // namespace lectorin
