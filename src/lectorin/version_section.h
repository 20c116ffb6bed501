// The version section that the build writes into every program linked with
// the clipboard reader's library: section ".sorelda_version" of the ELF file,
// little-endian, in this layout:
//   8 bytes  "SORVER1\0"
//   52 bytes the fixed information: 13 numbers of 32 bits (signature
//            0xFEEF04BD, structure version, file version high and low,
//            product version high and low, flags mask, flags, OS, type,
//            subtype, date high and low)
//   4 bytes  the number of translations n, then n numbers of 32 bits
//            (language id in the low 16 bits, code page in the high 16)
//   the string values of the first translation: "Name\0Value\0" pairs,
//            ended by an empty name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lectorin {

extern const char* const kVersionSectionName;

// Reads the version section of the ELF file at path whole into *block.
// False when the file cannot be read, is no ELF file or has no such section.
bool ReadVersionSection(const std::string& path, std::vector<uint8_t>* block);

// Looks up a value of a version block: "\" (the 52 bytes of the fixed
// information), "\VarFileInfo\Translation" (4 bytes per translation) or
// "\StringFileInfo\LLLLCCCC\Name" (the text with its string end; LLLL and
// CCCC the first translation's language id and code page in hexadecimal).
// False when the block does not hold it or is damaged.
bool QueryVersionValue(const std::vector<uint8_t>& block, const std::string& path, const uint8_t** data,
                       size_t* size);

}  // namespace lectorin
