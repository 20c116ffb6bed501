/*
 * Turns a locale name into a 16-bit language id by searching two tables: first for the name
 * without its encoding or modifier among the language and country pairs, then for its language
 * part alone. UserDefaultLanguage picks the environment variable that decides and hands its text
 * to LanguageOfLocale. Nothing is kept between calls, so a changed environment shows at the next
 * call.
 */
#include "lectorin/user_locale.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace lectorin {

namespace {

// Languages: the ISO 639 code and the primary language id.
struct LanguageRow {
  const char* code;
  uint16_t primary;
};
// Codes may share an id: "nb", "no" and "nn" give 0x14, so an id cannot be turned back into one
// code.
const LanguageRow kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21},
    {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29},
    {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F}, {"st", 0x30}, {"af", 0x36},
    {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41}, {"uz", 0x43},
    {"tt", 0x44}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47}, {"or", 0x48}, {"ta", 0x49}, {"te", 0x4A},
    {"kn", 0x4B}, {"ml", 0x4C}, {"as", 0x4D}, {"mr", 0x4E}, {"sa", 0x4F}, {"my", 0x55}, {"kok", 0x57},
    {"mni", 0x58}, {"sd", 0x59}, {"ks", 0x60}, {"ne", 0x61},
};

// Language and country pairs whose id is not the language's standard one.
struct LocaleRow {
  const char* name;
  uint16_t id;
};
// Full ids, returned unchanged after an exact, case-sensitive match. A pair not listed, such as
// "de_DE", falls through to kLanguages and gets 0x0407.
const LocaleRow kLocales[] = {
    {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001}, {"ar_DZ", 0x1401}, {"ar_MA", 0x1801},
    {"ar_TN", 0x1C01}, {"ar_OM", 0x2001}, {"ar_YE", 0x2401}, {"ar_SY", 0x2801}, {"ar_JO", 0x2C01},
    {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801}, {"ar_BH", 0x3C01}, {"ar_QA", 0x4001},
    {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"nl_BE", 0x0813},
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2C09}, {"en_ZW", 0x3009},
    {"en_PH", 0x3409}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr_MC", 0x180C}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407},
    {"it_CH", 0x0810}, {"nn_NO", 0x0814}, {"pt_PT", 0x0816}, {"sr_RS", 0x0C1A}, {"ms_BN", 0x083E},
    {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A}, {"es_DO", 0x1C0A},
    {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A}, {"es_EC", 0x300A},
    {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A}, {"es_BO", 0x400A}, {"es_SV", 0x440A},
    {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"sv_FI", 0x081D}, {"ur_IN", 0x0820},
    {"ks_IN", 0x0860}, {"ne_IN", 0x0861},
};

}  // namespace

uint16_t LanguageOfLocale(const char* locale) {
  if (!locale) return 0;
  // Cuts at the first "." or "@", so "fr_CA.UTF-8" is looked up as "fr_CA" and gives 0x0C0C; a
  // name with neither is taken whole.
  std::string name(locale, strcspn(locale, ".@"));
  for (const LocaleRow& r : kLocales)
    if (name == r.name) return r.id;
  // Without "_", find gives npos and substr keeps the whole name, so a bare "de" works too, while
  // "C" matches no code and ends in 0.
  std::string language = name.substr(0, name.find('_'));
  for (const LanguageRow& r : kLanguages)
    if (language == r.code) return static_cast<uint16_t>(0x0400 | r.primary);
  return 0;
}

uint16_t UserDefaultLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable with text decides even when its result is 0: with LC_ALL "C" and LANG
    // "de_DE" the answer is 0 and LANG is not read.
    if (v && *v) return LanguageOfLocale(v);
  }
  return 0;
}

}  // namespace lectorin
