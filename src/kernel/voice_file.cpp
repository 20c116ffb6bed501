/*
 * Turns a text file of voice descriptions into a fixed table of records in the initialisation
 * segment, with the names in the execution segment, and answers queries by name or index. vox_load
 * finds the descriptor, has vox_read parse the file unless a loaded base already holds the
 * records, checks them and publishes the result in syc_vox. That state keeps offsets and the
 * generation of both segments. The query functions compare generations before following an offset,
 * so after a segment is released they report no voice until vox_load runs again.
 */
#include "kernel/voice_file.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kernel/item_dump.h"
#include "kernel/message.h"
#include "kernel/resource.h"
#include "kernel/standard.h"

// Holds offsets rather than addresses, so its contents mean something only while the stored
// generations match those of the segments.
SycVoxState syc_vox;

namespace {

struct Word {
  const char* text;
  int code;
};

// Two-letter entries compare exactly, longer ones as prefixes.
const Word kLanguages[] = {
    {"fr", 1},   {"FR", 1},   {"fran", 1}, {"fren", 1}, {"de", 2},   {"DE", 2},   {"deut", 2},
    {"alle", 2}, {"germ", 2}, {"it", 3},   {"IT", 3},   {"ital", 3}, {"en", 4},   {"EN", 4},
    {"engl", 4}, {"angl", 4}, {"es", 5},   {"ES", 5},   {"espa", 5}, {"span", 5}, {"dn", 8},
    {"DN", 8},   {"dano", 8}, {"dani", 8}, {"ru", 9},   {"RU", 9},   {"russ", 9}, {"br", 10},
    {"BR", 10},  {"bres", 10}, {"braz", 10}, {"bras", 10}, {"pl", 11}, {"PL", 11}, {"polo", 11},
    {"unk", 0},  {"UNK", 0},  {"inco", 0}, {"INCO", 0},
};

// No entry has code 0, which leaves 0 free to mean that no country was given.
const Word kCountries[] = {
    {"AUT", 40},  {"BEL", 56},  {"BRA", 76},  {"CAN", 124}, {"DNK", 208}, {"FRA", 250},
    {"DEU", 280}, {"IRL", 372}, {"ITA", 380}, {"PRT", 620}, {"ESP", 724}, {"CHE", 756},
    {"GBR", 826}, {"USA", 850}, {"RUS", 810},
};

const Word kCodepages[] = {
    {"iso", VOX_CP_ISO},   {"ISO", VOX_CP_ISO},   {"dos", VOX_CP_DOS},  {"DOS", VOX_CP_DOS},
    {"cp1251", VOX_CP_1251}, {"CP1251", VOX_CP_1251}, {"cp866", VOX_CP_866}, {"CP866", VOX_CP_866},
};

// Prosody words, compared by their first letters.
const Word kProsodies[] = {
    {"-", 2},    {"hibr", 3}, {"HIBR", 3}, {"rede", 4}, {"REDE", 4}, {"regr", 5}, {"REGR", 5},
    {"conc", 6}, {"CONC", 6}, {"lu", 0},   {"LU", 0},   {"pub", 1},  {"PUB", 1},  {"dia", 2},
    {"DIA", 2},
};

// Coding words after the letter tests, compared exactly.
const Word kCodings[] = {
    {"A", 2},      {"mic", 2},    {"MIC", 2},   {"u", 1},     {"mu", 1},   {"MU", 1},
    {"G721", 101}, {"g721", 101}, {"G722", 102}, {"g722", 102}, {"P40", 40}, {"p40", 40},
    {"P48", 48},   {"p48", 48},   {"HDU", 31},  {"hdu", 31},  {"HDL", 33}, {"hdl", 33},
};

// Returns the caller's none value when no entry matches; it must differ from the table's codes, or
// a miss would look like a hit.
template <size_t N>
int exact(const Word (&table)[N], const char* word, int none) {
  for (const Word& w : table)
    if (std::strcmp(word, w.text) == 0) return w.code;
  return none;
}

// The first entry that begins the word wins, so "regression" gives 5 through "regr", and a word
// starting with a dash gives 2 through "-".
template <size_t N>
int prefix(const Word (&table)[N], const char* word, int none) {
  for (const Word& w : table)
    if (std::strncmp(word, w.text, std::strlen(w.text)) == 0) return w.code;
  return none;
}

// An offset alone cannot show that its data are gone, since the same number may fall inside a
// segment opened later; the generation tells the two apart.
bool live(int segment, uint32_t generation) {
  return SycStaticDataMode() != SYC_DATA_CLOSED && SycStaticDataGeneration(segment) == generation;
}

// The letter tests run before the table, so a word starting with l or L gives 3 whatever follows,
// and "fl" or "FL" gives 100. Other words must match the table in full, or give -1.
int coding_code(const char* word) {
  if (word[0] == 'l' || word[0] == 'L') return 3;
  if (std::strncmp(word, "fl", 2) == 0 || std::strncmp(word, "FL", 2) == 0) return 100;
  return exact(kCodings, word, -1);
}

// Reads the language column: language, then an optional country and code
// page after full stops. False for an unknown language word.
bool language_column(char* col, SycVoice* v) {
  // The column is read from its right end. "fr.FRA.iso" first yields the code page and is cut to
  // "fr.FRA", then yields country 250 and is cut to "fr", which gives language 1. In "fr.BEL" the
  // last word is no code page, so the same word is tried as a country and gives 56.
  if (char* dot = std::strrchr(col, '.')) {
    int cp = vox_codepage(dot + 1);
    if (cp >= 0) {
      v->codepage = cp;
      *dot = '\0';
      // The cut removed the last full stop, so it is looked up again; null means no country word
      // is left.
      dot = std::strrchr(col, '.');
    }
    if (dot) {
      int country = vox_country(dot + 1);
      if (country) {
        v->country = country;
        *dot = '\0';
      }
    }
  }
  // Drops words that were not recognised, because a two-letter language must match in full:
  // "fr.XYZ" still gives language 1, with the country left at 0.
  if (char* dot = std::strchr(col, '.')) *dot = '\0';
  v->language = vox_language(col);
  return v->language >= 0;
}

// Reads the coding column "code[.value1[.value2[.flag]]]". False for an
// unknown code word.
bool coding_column(const char* col, SycVoice* v) {
  char words[4][32] = {};
  int n = 0;
  // Splits at most four words; text after a fourth full stop is ignored, and a word over 31
  // characters is trimmed to fit its buffer.
  for (const char* p = col; n < 4;) {
    const char* dot = std::strchr(p, '.');
    size_t len = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
    if (len > 31) len = 31;
    std::memcpy(words[n], p, len);
    words[n++][len] = '\0';
    if (!dot) break;
    p = dot + 1;
  }
  // A lone dash clears all four fields, unlike a code without values, which gets -1 as second
  // value and 1 as flag.
  if (std::strcmp(words[0], "-") == 0) {
    v->coding = v->coding_value1 = v->coding_value2 = v->coding_flag = 0;
    return true;
  }
  v->coding = coding_code(words[0]);
  if (v->coding < 0) return false;
  // A value counts as absent when its word is missing, empty or starts with a dash, so a negative
  // number cannot be given. "mic.8" yields coding 2, values 8 and -1, and flag 1.
  auto absent = [&](int k) { return k >= n || words[k][0] == '\0' || words[k][0] == '-'; };
  v->coding_value1 = absent(1) ? 0 : std::atoi(words[1]);
  v->coding_value2 = absent(2) ? -1 : std::atoi(words[2]);
  v->coding_flag = absent(3) || std::strchr("01Ii", words[3][0]) ? 1 : 0;
  return true;
}

// Parses one voice line into slot n. Returns false after the level-2 message
// of its fault (none for a line with fewer than 13 fields).
bool voice_line(const char* line, SycVoice* v, char* slot) {
  // Each width in the format below is one less than its buffer, leaving room for the terminating
  // zero. A longer field is split, and its rest is read as the next field.
  char name[80], lang[80], dict[256], prosody[80], rules[256], desc[256], coding[32];
  char sex = 0;
  int n = std::sscanf(line, "%79s %79s %255s %c %d %d %d %d %d %d %79s %255s %255s %31s", name,
                      lang, dict, &sex, &v->pitch[0], &v->pitch[1], &v->pitch[2], &v->speed[0],
                      &v->speed[1], &v->energy, prosody, rules, desc, coding);
  // Thirteen conversions mean that only the coding is missing, which is then read as "-".
  if (n < 13) return false;
  if (n == 13) std::strcpy(coding, "-");
  // Names sit in slots of equal width within one block, so a name and its terminating zero must
  // fit, or it would run into the next voice's slot.
  if (std::strlen(name) >= SYC_VOX_NAME_SLOT) {
    SycMessage(MSG_ATTENTION, "Too long voice name: %s\n", name);
    return false;
  }
  std::strcpy(slot, name);
  v->country = 0;
  v->codepage = VOX_CP_NONE;
  if (!language_column(lang, v)) {
    SycMessage(MSG_ATTENTION, "Unknown Language : %s\n", lang);
    return false;
  }
  // With "-" the dictionary stays the empty string of the zeroed record; rules and descriptor are
  // copied as written, even when they are "-".
  if (std::strcmp(dict, "-") != 0) std::strcpy(v->dictionary, dict);
  // strchr also finds the terminating zero of its string, so a zero character has to be excluded
  // separately.
  if (std::strchr("FWfw", sex) && sex) {
    v->sex = 0;
  } else if (std::strchr("HMhm", sex) && sex) {
    v->sex = 1;
  } else {
    SycMessage(MSG_ATTENTION, "incorrect sexe declaration  (h/f) : %c\n", sex);
    return false;
  }
  if (v->pitch[0] < 0 || v->pitch[1] < 0 || v->pitch[2] < 0) {
    SycMessage(MSG_ATTENTION, "incorrect pitch informations : %d, %d, %d\n", v->pitch[0],
               v->pitch[1], v->pitch[2]);
    return false;
  }
  if (v->speed[0] < 0 || v->speed[1] < 0) {
    SycMessage(MSG_ATTENTION, "incorrect speed informations : %d, %d\n", v->speed[0], v->speed[1]);
    return false;
  }
  if (v->energy < -100 || v->energy > 100) {
    SycMessage(MSG_ATTENTION, "incorrect energy information : %d\n", v->energy);
    return false;
  }
  // Code 0 is a valid prosody, so a miss is marked by -1.
  v->prosody = prefix(kProsodies, prosody, -1);
  if (v->prosody < 0) {
    SycMessage(MSG_ATTENTION, "Unknown Prosody : %s\n", prosody);
    return false;
  }
  std::strcpy(v->rules, rules);
  std::strcpy(v->descriptor, desc);
  if (!coding_column(coding, v)) {
    SycMessage(MSG_ATTENTION, "Unknown Coding : %s\n", coding);
    return false;
  }
  return true;
}

// The search stops at the array's end, since a record from a mapped base may hold no zero at all.
bool terminated(const char (&text)[SYC_VOX_TEXT]) { return std::memchr(text, 0, sizeof text) != nullptr; }

template <size_t N>
bool known(const Word (&table)[N], int code) {
  for (const Word& w : table)
    if (w.code == code) return true;
  return false;
}

// Checks a voice record of a loaded base against what the file reader
// writes; returns null when sound, else what is wrong.
const char* check_voice(const SycVoice& v) {
  // SycStaticDataText returns null unless the text ends inside the segment, so strlen cannot run
  // past it.
  const char* name = v.name % 4 == 0 ? SycStaticDataText(SYC_DATA_EXEC, v.name) : nullptr;
  if (!name || std::strlen(name) >= SYC_VOX_NAME_SLOT) return "voice name outside its segment";
  if (!known(kLanguages, v.language)) return "unknown voice language";
  if (v.country != 0 && !known(kCountries, v.country)) return "unknown voice country";
  if (v.codepage != VOX_CP_NONE && !known(kCodepages, v.codepage)) return "unknown voice code page";
  if (!terminated(v.reserved) || !terminated(v.dictionary) || !terminated(v.rules) ||
      !terminated(v.descriptor))
    return "voice file name not terminated";
  if (v.sex != 0 && v.sex != 1) return "incorrect voice sex";
  if (v.pitch[0] < 0 || v.pitch[1] < 0 || v.pitch[2] < 0 || v.speed[0] < 0 || v.speed[1] < 0)
    return "incorrect voice pitch or speed";
  if (v.energy < -100 || v.energy > 100) return "incorrect voice energy";
  if (!known(kProsodies, v.prosody)) return "unknown voice prosody";
  // Codes 0, 3 and 100 come from "-" and the letter tests of coding_code, not from the table, so
  // they are accepted by hand.
  if (v.coding != 0 && v.coding != 3 && v.coding != 100 && !known(kCodings, v.coding))
    return "unknown voice coding";
  if (v.coding_flag != 0 && v.coding_flag != 1) return "incorrect voice coding flag";
  return nullptr;
}

// Voice names of SYC_VOX items in the item text notation.
const char* lookup_name(int index) {
  // The range is tested here because vox_get would turn a negative index into the default voice
  // and an excessive one into SYC_VOX_NO_VOICE, where this lookup gives null.
  return index >= 0 && index < syc_vox.count ? vox_get(index) : nullptr;
}

}  // namespace

// Also removes the lookup functions, so item text stops resolving voice names through this table
// until a load succeeds.
void vox_reset() {
  syc_vox = SycVoxState{};
  syc_voice_lookup = SycVoiceLookup{nullptr, nullptr};
}

int vox_language(const char* word) {
  if (!word) return -1;
  for (const Word& w : kLanguages) {
    size_t len = std::strlen(w.text);
    // "french" gives 1 through "fren", while "fra" matches neither "fr" in full nor a longer
    // entry, and gives -1.
    if (len == 2 ? std::strcmp(word, w.text) == 0 : std::strncmp(word, w.text, len) == 0)
      return w.code;
  }
  return -1;
}

int vox_country(const char* word) { return word ? exact(kCountries, word, 0) : 0; }

// The -1 for an unknown word is what lets language_column try that word as a country instead.
int vox_codepage(const char* word) { return word ? exact(kCodepages, word, -1) : -1; }

// Fills two blocks and hands over only the records' offset in stad->data; the names are reached
// through each record's name field. One faulty line rejects the whole file.
int vox_read(int segment, SycStad* stad, void*) {
  const char* path = stad->path;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    SycMessage(MSG_INTERVENTION, "impossible to open voice definition file %s\n", path);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  SycMessage(MSG_TRACE, "Voice description in \t%s\n", path);
  // Zeroing matters: the first record with name offset 0 ends the table for vox_load.
  int32_t records = SycStaticDataCalloc(segment, MAX_SYC_VOX, sizeof(SycVoice));
  if (!records) {
    SycMessage(MSG_FATALE, "impossible static memory allocation for voice description in %s, line %d\n",
               "VOX", 306);
    std::fclose(f);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  // Names go to the execution segment whatever segment the records use, so vox_index and vox_get
  // keep working after the initialisation segment is released.
  int32_t names = SycStaticDataCalloc(SYC_DATA_EXEC, MAX_SYC_VOX, SYC_VOX_NAME_SLOT);
  if (!names) {
    SycMessage(MSG_FATALE, "impossible static memory allocation for voice name in %s, line %d\n",
               "VOX", 321);
    SycStaticDataFree(segment, records);
    std::fclose(f);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  auto* voices = SycStaticDataRef<SycVoice>(segment, records);
  char* block = SycStaticDataRef<char>(SYC_DATA_EXEC, names);
  char buf[512];
  bool ok = true;
  int n = 0;
  while (const char* line = fgetuns(buf, sizeof buf, f)) {
    // Tested before parsing, as voices[n] would then lie past the block; a file with exactly
    // MAX_SYC_VOX voices is accepted.
    if (n == MAX_SYC_VOX) {
      SycMessage(MSG_INTERVENTION, "Too much voices in %s\n", path);
      SycMessage(MSG_TRACE, "Augmentez la valeur de MAX_SYC_VOX dans appl\n");
      ok = false;
      break;
    }
    if (!voice_line(line, &voices[n], block + n * SYC_VOX_NAME_SLOT)) {
      SycMessage(MSG_TRACE, "Incorrect voice definition line:\n");
      SycMessage(MSG_TRACE, "%s\n", line);
      ok = false;
      break;
    }
    // Set only once the line is accepted. The third voice, n = 2, gets names plus two slot widths,
    // which is never 0 because blocks start at offset 4 or later.
    voices[n].name = names + n * SYC_VOX_NAME_SLOT;
    ++n;
  }
  std::fclose(f);
  // Both blocks are released here because the failed descriptor keeps no reference to either.
  if (!ok) {
    SycStaticDataFree(SYC_DATA_EXEC, names);
    SycStaticDataFree(segment, records);
    stad->data = 0;
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  stad->data = records;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

// Starts from a reset, so a load that fails leaves count at 0 and no lookup installed. An empty
// name falls back to the resource, then to the default file.
int vox_load(const char* name) {
  vox_reset();
  if (!name || !*name) name = rsrc_get(nullptr, "Syc", "VoxDsc", nullptr);
  if (!name || !*name) name = SYC_VOX_DEFAULT_FILE;
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, name, "", SYC_DATA_SYSTEM_DIR, nullptr);
  if (!stad) {
    SycMessage(MSG_FATALE, "impossible to open voice definition file %s\n", name);
    return 0;
  }
  if (!SycLoadStad(vox_read, SYC_DATA_INIT, stad, nullptr)) {
    SycMessage(MSG_FATALE, "impossible to red voice definition file %s\n", stad->path);
    return 0;
  }
  // Records of a loaded base are checked before they are followed.
  if (!stad->data ||
      !SycStaticDataHasRecord(SYC_DATA_INIT, stad->data, MAX_SYC_VOX * int32_t(sizeof(SycVoice))))
    return SycStaticDataMode() == SYC_DATA_LOADED ? SycStaticDataRefuse("voice records outside their segment") : 0;
  // Works with a loaded base too, since new blocks go to writable memory after the read-only
  // mapping.
  int32_t folder = SycStaticDataCalloc(SYC_DATA_INIT, 1, SYC_VOX_TEXT);
  if (!folder) {
    SycMessage(MSG_FATALE, "impossible static memory allocation  line %d, file %s\n", 179, "VOX");
    return 0;
  }
  char* text = SycStaticDataRef<char>(SYC_DATA_INIT, folder);
  const char* base = SycStaticDataLoadedPath();
  // With a loaded base the folder is that of the base file, as stad->path is only the path saved
  // when the base was generated.
  std::snprintf(text, SYC_VOX_TEXT, "%s", base ? base : stad->path);
  char* cut = nullptr;
  // Keeps the last separator of either kind: "/data/vox/list.txt" becomes "/data/vox".
  for (char* p = text; *p; ++p)
    if (*p == '/' || *p == '\\') cut = p;
  if (cut) *cut = '\0';
  const auto* voices = SycStaticDataRef<SycVoice>(SYC_DATA_INIT, stad->data);
  const bool loaded = SycStaticDataMode() == SYC_DATA_LOADED;
  int n = 0;
  // A full table has no zero name to end it, hence the bound on n.
  while (n < MAX_SYC_VOX && voices[n].name != 0) {
    if (loaded) {
      if (const char* why = check_voice(voices[n])) return SycStaticDataRefuse(why);
    } else if (!SycStaticDataText(SYC_DATA_EXEC, voices[n].name)) {
      return 0;
    }
    syc_vox.names[n] = voices[n].name;
    ++n;
  }
  // Published only after every record has passed; a return from the loop leaves count at 0, so
  // names already copied are not reachable.
  syc_vox.count = n;
  syc_vox.records = stad->data;
  syc_vox.folder = folder;
  syc_vox.default_index = 0;
  syc_vox.init_generation = SycStaticDataGeneration(SYC_DATA_INIT);
  syc_vox.exec_generation = SycStaticDataGeneration(SYC_DATA_EXEC);
  if (n == 0) {
    SycMessage(MSG_INTERVENTION, "no defined voice in %s\n", stad->path);
    return 0;
  }
  syc_voice_lookup = SycVoiceLookup{lookup_name, vox_index};
  return 1;
}

// An empty name gives the default index without checking that any voice is loaded; vox_get and
// vox_voice make that check. Of two voices with the same name, the first is found.
int vox_index(const char* name) {
  if (!name || !*name) return syc_vox.default_index;
  if (!live(SYC_DATA_EXEC, syc_vox.exec_generation)) return -1;
  for (int i = 0; i < syc_vox.count; ++i) {
    const char* text = SycStaticDataText(SYC_DATA_EXEC, syc_vox.names[i]);
    if (text && std::strcmp(text, name) == 0) return i;
  }
  return -1;
}

const char* vox_get(int index) {
  // A negative index means the default voice, so the -1 vox_index returns for an unknown name must
  // be tested before it is passed here.
  if (index < 0) index = syc_vox.default_index;
  if (index >= syc_vox.count || !live(SYC_DATA_EXEC, syc_vox.exec_generation))
    return SYC_VOX_NO_VOICE;
  const char* name = SycStaticDataText(SYC_DATA_EXEC, syc_vox.names[index]);
  return name ? name : SYC_VOX_NO_VOICE;
}

// Unlike vox_get, refuses a negative index. The address returned holds only until the
// initialisation segment is released, so it should not be kept beyond that.
const SycVoice* vox_voice(int index) {
  if (index < 0 || index >= syc_vox.count || !live(SYC_DATA_INIT, syc_vox.init_generation))
    return nullptr;
  return SycStaticDataRef<SycVoice>(SYC_DATA_INIT, syc_vox.records) + index;
}

const char* vox_folder() {
  if (!syc_vox.folder || !live(SYC_DATA_INIT, syc_vox.init_generation)) return nullptr;
  return SycStaticDataRef<char>(SYC_DATA_INIT, syc_vox.folder);
}
