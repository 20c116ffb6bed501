// The user's language as a language id, from the locale settings of the
// environment: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty, read through a table of locale names of our own.
#pragma once
#include <cstdint>

namespace lectorin {

// The language id of a locale name such as "fr_CA.UTF-8" or "de_AT@euro":
// the id of its language and country; a known language of another country
// gives the language's standard id; "C", "POSIX", an unknown language or
// an empty name give 0.
uint16_t LanguageOfLocale(const char* locale);
// LanguageOfLocale of the user's locale setting; 0 when none is set.
uint16_t UserDefaultLanguage();

}  // namespace lectorin
