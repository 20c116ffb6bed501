/*
 * Loads a text file of abbreviations and their expansions into a static data segment and finds
 * them in words. abrev_load has the reader run as a callback, which packs each pair as two
 * zero-terminated texts and builds an index of their offsets, sorted in byte order; the result is
 * checked before the caller's table is filled. Lookups then go from abrev_lookup, which cuts the
 * word into parts, to the binary search in abrev_search, and the entry number found leads to the
 * texts. Loading must succeed first: a table with a count of zero matches nothing.
 */
#include "front/abrev_table.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "kernel/code_pages.h"
#include "kernel/item.h"
#include "kernel/message.h"
#include "kernel/resource.h"
#include "kernel/standard.h"
#include "kernel/voice_file.h"

namespace {

// Byte-order comparison of the n bytes of word with a zero-terminated text.
int compare(const char* word, int n, const char* text) {
  // A text that is a proper prefix of the word sorts before it, and a word that is a prefix of the
  // text sorts before the text. With n = 2, "ab" against "abc" gives -1 and against "a" gives 1.
  // Bytes are compared unsigned, so letters above 127 sort after ASCII.
  for (int i = 0; i < n; ++i) {
    unsigned char t = static_cast<unsigned char>(text[i]);
    unsigned char w = static_cast<unsigned char>(word[i]);
    if (t == 0) return 1;
    if (w != t) return w < t ? -1 : 1;
  }
  return text[n] == 0 ? 0 : -1;
}

// Offset 0 stands for no index, as the reader leaves it for an empty table.
const uint32_t* index_of(const AbrevTable* table) {
  const auto* h = SycStaticDataRef<const AbrevHeader>(SYC_DATA_EXEC, table->header);
  if (h == nullptr || h->index == 0) return nullptr;
  return SycStaticDataRef<const uint32_t>(SYC_DATA_EXEC, static_cast<int32_t>(h->index));
}

// Gives back the blocks taken so far, skipping zero offsets, and marks the file as failed, so that
// no offset of a freed block stays in stad->data.
void fail(int segment, SycStad* stad, std::initializer_list<int32_t> blocks) {
  for (int32_t b : blocks)
    if (b) SycStaticDataFree(segment, b);
  stad->state = SYC_STAD_FAILED;
  stad->data = 0;
}

// Every offset of a table (of a loaded base, too) leads to texts inside segment 0.
bool sound(const AbrevTable* table) {
  if (!SycStaticDataHasRecord(SYC_DATA_EXEC, table->header, sizeof(AbrevHeader))) return false;
  const auto* h = SycStaticDataRef<const AbrevHeader>(SYC_DATA_EXEC, table->header);
  if (h->count == 0) return true;
  // The limit keeps count * 4 within int32_t for the size check that follows.
  if (h->count > 0x7FFFFFFFu / 4 ||
      !SycStaticDataHasRecord(SYC_DATA_EXEC, static_cast<int32_t>(h->index), static_cast<int32_t>(h->count * 4)))
    return false;
  const uint32_t* index = index_of(table);
  for (uint32_t i = 0; i < h->count; ++i) {
    const char* abbreviation = SycStaticDataText(SYC_DATA_EXEC, static_cast<int32_t>(index[i]));
    if (abbreviation == nullptr || index[i] == 0) return false;
    // The expansion has no offset of its own: it starts right after the zero byte of the
    // abbreviation, so both texts must be checked.
    int32_t next = static_cast<int32_t>(index[i] + std::strlen(abbreviation) + 1);
    if (SycStaticDataText(SYC_DATA_EXEC, next) == nullptr) return false;
  }
  return true;
}

}  // namespace

// strchr also finds the terminating zero of its list, so '\0' has to be excluded first.
int abrev_separator(char c) { return c != '\0' && std::strchr(ABREV_SEPARATORS, c) != nullptr; }

// Callback for SycLoadStad; user carries the language number itself, not a pointer to it. Returns
// 1 with the header offset in stad->data, or 0 after fail.
int abrev_read_file(int segment, SycStad* stad, void* user) {
  const int language = static_cast<int>(reinterpret_cast<intptr_t>(user));
  FILE* f = std::fopen(stad->path, "r");
  if (f == nullptr) {
    SycMessage(MSG_ATTENTION, "ABREV: Erreur ouverture fichier %s\n", stad->path);
    fail(segment, stad, {});
    return 0;
  }
  char line[ABREV_LINE];
  int codepage = 0;
  if (std::fgets(line, sizeof line, f) != nullptr) codepage = charset_comment(line);
  if (codepage == 0 && language == LANG_RUSSIAN)
    SycMessage(MSG_ATTENTION, "ABREV: Fichier abreviation %s sans ligne de code de page, lu en PC/DOS.\n",
               stad->path);
  // The first line was read only to look for the code page; it may be an entry and has to be read
  // again.
  std::rewind(f);
  struct stat st;
  const long long size = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  // Tested on the wide type, before the size is narrowed to int32_t for the allocation.
  if (size > SYC_DATA_EXEC_SIZE) {
    SycMessage(MSG_ATTENTION, "ABREV: Erreur reservation memoire statique pour la table de %s\n", stad->path);
    std::fclose(f);
    fail(segment, stad, {});
    return 0;
  }

  int32_t header = SycStaticDataMalloc(segment, sizeof(AbrevHeader));
  if (header == 0) {
    SycMessage(MSG_ATTENTION, "ABREV: Erreur reservation memoire statique pour la table d'offset de %s\n",
               stad->path);
    std::fclose(f);
    fail(segment, stad, {});
    return 0;
  }
  // Each entry takes at most the bytes of its line and its line end; only the
  // last line may lack a line end, hence the extra bytes.
  const int32_t area_size = static_cast<int32_t>(size) + 2;
  int32_t area = SycStaticDataMalloc(segment, area_size);
  if (area == 0) {
    SycMessage(MSG_ATTENTION, "ABREV: Erreur reservation memoire statique pour la table de %s\n", stad->path);
    std::fclose(f);
    fail(segment, stad, {header});
    return 0;
  }
  char* strings = SycStaticDataRef<char>(segment, area);
  int32_t used = 0;
  std::vector<uint32_t> sorted;  // entry offsets, insertion-sorted
  bool ended = false;
  while (char* p = fgetuns(line, sizeof line, f)) {
    if (std::strncmp(p, "***", 3) == 0) {
      ended = true;
      break;
    }
    while (*p == ' ' || *p == '\t') ++p;
    char* abbreviation = p;
    char* cut = p + std::strcspn(p, " \t");
    // A line without a blank after the abbreviation ends the reading, but the entries before it
    // are kept and the load still succeeds.
    if (*cut == '\0') {
      SycMessage(MSG_ATTENTION, "ABREV: pas de correspondance pour %s\n dans le fichier %s", abbreviation,
                 stad->path);
      ended = true;
      break;
    }
    *cut = '\0';
    char* expansion = cut + 1;
    while (*expansion == ' ' || *expansion == '\t') ++expansion;
    // Blanks inside the expansion stay, while a tab ends it: "ab  cd ef\tgh" gives "ab" and "cd
    // ef".
    expansion[std::strcspn(expansion, "\t")] = '\0';
    alpha_convert(abbreviation, codepage);
    alpha_convert(expansion, codepage);
    // Measured after the conversion, so the lengths are those of the bytes stored.
    const int32_t a = static_cast<int32_t>(std::strlen(abbreviation));
    const int32_t e = static_cast<int32_t>(std::strlen(expansion));
    if (used + a + e + 2 > area_size) break;  // cannot happen for a file read once
    char* entry = strings + used;
    std::memcpy(entry, abbreviation, a + 1);
    std::memcpy(entry + a + 1, expansion, e + 1);
    // Kept as an offset in the segment, not as a pointer, since this is what the index holds.
    const uint32_t offset = static_cast<uint32_t>(area + used);
    used += a + e + 2;
    // Before the first entry not smaller than the new one.
    size_t at = 0;
    // Stopping at an equal entry puts a later duplicate before the earlier one; abrev_search
    // relies on this order to return the file's first.
    while (at < sorted.size() &&
           compare(entry, a, SycStaticDataRef<const char>(segment, static_cast<int32_t>(sorted[at]))) > 0)
      ++at;
    sorted.insert(sorted.begin() + static_cast<long>(at), offset);
  }
  if (!ended && !std::ferror(f))
    SycMessage(MSG_ATTENTION, "ABREV: Fichier abreviation %s format invalide ou vide.\n", stad->path);
  std::fclose(f);

  auto* h = SycStaticDataRef<AbrevHeader>(segment, header);
  // An empty table is still a valid load, with index and count both 0.
  h->index = 0;
  h->count = static_cast<uint32_t>(sorted.size());
  if (sorted.empty()) {
    SycMessage(MSG_ATTENTION, "ABREV: Fichier abreviation %s vide.\n", stad->path);
  } else {
    int32_t index = SycStaticDataMalloc(segment, static_cast<int32_t>(sorted.size() * 4));
    if (index == 0) {
      SycMessage(MSG_ATTENTION, "ABREV: Erreur reservation memoire statique pour la table d'index\n");
      fail(segment, stad, {area, header});
      return 0;
    }
    std::memcpy(SycStaticDataPtr(segment, index), sorted.data(), sorted.size() * 4);
    h->index = static_cast<uint32_t>(index);
  }
  // The header is the only offset handed over; the texts are reached through its index.
  stad->data = header;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

// Returns 1 with *table filled, or 0 with *table left empty, which the search functions accept and
// answer with no match.
int abrev_load(const char* path, int language, AbrevTable* table) {
  *table = AbrevTable{0, 0};
  const char* rsrc_folder = nullptr;
  rsrc_get(&rsrc_folder, static_cast<const char*>(nullptr));
  const char* voice_folder = vox_folder();
  // Folders that are not known are passed as empty texts, so a null pointer stands only at the end
  // of the arguments.
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, path, rsrc_folder ? rsrc_folder : "",
                             voice_folder ? voice_folder : "", static_cast<const char*>(nullptr));
  if (stad == nullptr) {
    SycMessage(MSG_PERTE, "ABREV: Erreur SycGetStad du fichier %s\n", path);
    return 0;
  }
  if (!SycLoadStad(abrev_read_file, SYC_DATA_EXEC, stad, reinterpret_cast<void*>(static_cast<intptr_t>(language))) ||
      stad->state != SYC_STAD_LOADED) {
    SycMessage(MSG_PERTE, "ABREV: Erreur SycLoadStad pour le fichier %s\n", path);
    return 0;
  }
  // The count stays 0 until the header it is read from has been checked.
  AbrevTable loaded{stad->data, 0};
  if (!sound(&loaded)) {
    SycMessage(MSG_PERTE, "ABREV: Erreur SycLoadStad pour le fichier %s\n", path);
    return 0;
  }
  loaded.count = static_cast<int32_t>(SycStaticDataRef<const AbrevHeader>(SYC_DATA_EXEC, loaded.header)->count);
  *table = loaded;
  return 1;
}

const char* abrev_abbreviation(const AbrevTable* table, int i) {
  if (table == nullptr || i < 0 || i >= table->count) return nullptr;
  const uint32_t* index = index_of(table);
  return index ? SycStaticDataRef<const char>(SYC_DATA_EXEC, static_cast<int32_t>(index[i])) : nullptr;
}

// For "ab\0cd\0" the expansion is at abbreviation + 3. The pointer leads into the static segment,
// so the caller must not free it.
const char* abrev_expansion(const AbrevTable* table, int i) {
  const char* abbreviation = abrev_abbreviation(table, i);
  return abbreviation ? abbreviation + std::strlen(abbreviation) + 1 : nullptr;
}

// Returns the entry number of an exact, case-sensitive match of n bytes, or -1. The word needs no
// terminating zero.
int abrev_search(const char* word, int n, const AbrevTable* table) {
  if (word == nullptr || n <= 0 || table == nullptr || table->count <= 0) return -1;
  const uint32_t* index = index_of(table);
  if (index == nullptr) return -1;
  // The first entry greater than the word; equal entries stand in reverse
  // file order, so the one before it is the file's first.
  int low = 0, high = table->count;
  // With entries b, d (second in the file), d (first), f and the word d: middle 2 gives low = 3,
  // middle 3 gives high = 3, and entry low - 1 = 2 is the file's first d.
  while (low < high) {
    int middle = low + (high - low) / 2;
    const char* text = SycStaticDataRef<const char>(SYC_DATA_EXEC, static_cast<int32_t>(index[middle]));
    if (compare(word, n, text) >= 0) low = middle + 1;
    else high = middle;
  }
  if (low == 0) return -1;
  const char* text = SycStaticDataRef<const char>(SYC_DATA_EXEC, static_cast<int32_t>(index[low - 1]));
  return compare(word, n, text) == 0 ? low - 1 : -1;
}

// Tries the longest run of neighbouring parts first, and the leftmost among runs of equal length,
// so a joined abbreviation wins over its pieces. Match positions are byte offsets in word; *match
// is written only when 1 is returned.
int abrev_lookup(const char* word, int n, const AbrevTable* table, AbrevMatch* match) {
  if (word == nullptr || n <= 0 || table == nullptr || table->count <= 0) return 0;
  std::vector<int> starts, ends;
  int i = 0;
  while (i < n && abrev_separator(word[i])) ++i;
  while (i < n) {
    starts.push_back(i);
    while (i < n && !abrev_separator(word[i])) ++i;
    ends.push_back(i);
    while (i < n && abrev_separator(word[i])) ++i;
  }
  const int parts = static_cast<int>(starts.size());
  for (int length = parts; length >= 1; --length) {
    for (int first = 0; first + length <= parts; ++first) {
      const int start = starts[first];
      const int end = ends[first + length - 1];
      // One letter right after figures and a hyphen is the number's ending
      // (5-м, 21-й), not an abbreviation.
      if (end - start == 1 && start >= 2 && word[start - 1] == '-' && word[start - 2] >= '0' && word[start - 2] <= '9')
        continue;
      // The form with its full stop is tried before the bare one; -1 means no full stop follows.
      // For "x.y." the order is "x.y.", "x.y", "x.", "x", "y.", "y". Separators inside a run are
      // compared as they stand, so "x. y" does not match an entry "x.y".
      for (int stop : {end < n && word[end] == '.' ? end + 1 : -1, end}) {
        if (stop < 0) continue;
        int entry = abrev_search(word + start, stop - start, table);
        if (entry >= 0) {
          *match = AbrevMatch{start, stop, entry};
          return 1;
        }
      }
    }
  }
  return 0;
}

// Copies the expansion, cut to size - 1 bytes, and returns its length. A size of zero or less
// writes nothing.
int abrev_expansion_text(const char* expansion, char* out, int size) {
  if (size <= 0) return 0;
  int n = static_cast<int>(std::strlen(expansion));
  if (n > size - 1) n = size - 1;
  std::memcpy(out, expansion, n);
  out[n] = '\0';
  // A final '+' replaces the character before it: "abc+" becomes "ab+" with length 3. The test
  // sees the text after cutting, so a '+' that did not fit has no effect.
  if (n >= 2 && out[n - 1] == '+') {
    out[n - 2] = '+';
    out[--n] = '\0';
  }
  return n;
}
