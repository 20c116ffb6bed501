// Small routines of the reader's voice component: path ends, accent
// folding, numbered free file names, class id texts and range tests.
#pragma once
#include <cstdint>
#include <string>

#include "platform/com.h"

namespace lectorin {

// path with a separator at its end: an empty path stays empty, a path
// ending in '/' or '\' is returned as is, else '/' is added.
std::string AddBackslash(const std::string& path);
// path without one trailing '/' or '\'.
std::string StripBackslash(const std::string& path);
// The UTF-8 text upper-cased with the accents of the Windows-1252 letters
// folded: À..Å and à..å give "A", Æ æ "AE", Ç ç "C", È..Ë è..ë "E", Ì..Ï
// ì..ï "I", Ñ ñ "N", Ò..Ö Ø ò..ö ø "O", Ù..Ü ù..ü "U", Ý ý ÿ "Y"; a..z
// are upper-cased and every other character is kept. A byte that is not
// part of a UTF-8 sequence is read as a Windows-1252 character.
std::string FoldAccents(const std::string& text);
// Replaces the first run of '*' in the file name of *name (not counting
// its last character) by the first number 0, 1, ... written in as many
// figures that names no existing file, and puts that name, in its folder
// (the current folder when it names none), into *name: true. When every
// number is taken (or *name is empty), *name becomes empty: false.
bool NumberedFileName(std::string* name);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case figures.
std::string GuidText(const plat::GUID& g);
std::u16string GuidTextW(const plat::GUID& g);
// low <= value < high, compared as unsigned 32-bit numbers.
bool InRange(int32_t value, int32_t low, int32_t high);

}  // namespace lectorin
