/*
 * Turns a text file of pronunciation exceptions into one relocatable block of memory and looks
 * words up in it. Reading goes line by line into a list of entries, which is then laid out as a
 * header, the entries and a hash table whose chains are sorted by key. Links inside the block are
 * offsets from its base, with 0 as the end of a chain, so the block can sit on the heap or in the
 * static data segment. Before a lookup, the block is wrapped by userdic_view, which walks the
 * chains once; userdic_find relies on that walk and does not check offsets again.
 */
#include "front/userdic.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>
#include "kernel/code_pages.h"
#include "kernel/item.h"
#include "kernel/message.h"
#include "kernel/standard.h"

namespace {

struct Entry {
  // Words joined by one blank, in the converted code page, and folded to lower case when the entry
  // carries the /i flag.
  std::string key;
  // Stored text from the first slash before the bracket, or from the bracket itself, so the flags
  // stay readable at lookup.
  std::string phonetic;
  int words;
};

// Orders n bytes of key against a zero-terminated text by unsigned byte value. A key that is a
// prefix of the text sorts before it: "ab" against "abc" gives -1, and "abc" against "ab" gives 1.
// Insertion and lookup both use this order, so they must change together.
int compare(const char* key, int n, const char* text) {
  for (int i = 0; i < n; ++i) {
    unsigned char t = static_cast<unsigned char>(text[i]);
    unsigned char k = static_cast<unsigned char>(key[i]);
    if (t == 0) return 1;
    if (k != t) return k < t ? -1 : 1;
  }
  return text[n] == 0 ? 0 : -1;
}

// Counts marks that do not overlap: the search resumes two characters on, so "####" is two marks.
int count_marks(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("##"); at != std::string::npos; at = text.find("##", at + 2)) ++n;
  return n;
}

// Parses one line into an entry; a bad line gets its message and 0.
int parse_line(const char* line, int codepage, int language, Entry* e) {
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) {
    SycMessage(MSG_ATTENTION, "EXCEPT: pas d'indicateur de fin de grapheme pour %s\n", line);
    return 0;
  }
  std::vector<std::string> words;
  for (const char* p = line; p < colon;) {
    while (p < colon && (*p == ' ' || *p == '\t')) ++p;
    const char* start = p;
    while (p < colon && *p != ' ' && *p != '\t') ++p;
    if (p > start) words.emplace_back(start, p);
  }
  if (words.size() > USERDIC_MAX_WORDS) {
    SycMessage(MSG_ATTENTION, "EXCEPT: trop de mots (%d) dans une exception pour:\n %s, max mots: %d mots\n",
               static_cast<int>(words.size()), line, USERDIC_MAX_WORDS);
    return 0;
  }
  if (words.empty()) {
    SycMessage(MSG_ATTENTION, "EXCEPT: pas de mot avant ':' pour %s\n", line);
    return 0;
  }
  const char* after = colon + 1;
  // A '[' anywhere after the colon wins over a '<', even one that stands earlier; '<' is looked
  // for when there is no '['.
  const char* mark = std::strchr(after, '[');
  if (mark == nullptr) mark = std::strchr(after, '<');
  if (mark == nullptr) {
    SycMessage(MSG_ATTENTION, "EXCEPT: pas de Code phonetique pour %s\n", line);
    return 0;
  }
  const char* slash = std::strchr(after, '/');
  // Flags are kept when they stand before the bracket: "ab:/i[x]" stores "/i[x]", while a blank
  // between colon and bracket is dropped.
  const char* start = slash != nullptr && slash < mark ? slash : mark;
  std::string phonetic(start);
  // The phonetic text must separate its words with "##": a key of three words needs exactly two
  // marks, a single word none.
  if (count_marks(phonetic) != static_cast<int>(words.size()) - 1) {
    SycMessage(MSG_ATTENTION, "EXCEPT: nombre de mots diff\xE9rent pour %s\n", line);
    return 0;
  }
  if (*mark == '<') {
    // A respelling is text: it takes the file's code page like the key.
    std::string respelling(mark);
    const bool delimited = respelling.size() >= 2 && respelling.back() == '>';
    std::vector<char> buffer(respelling.begin(), respelling.end());
    buffer.push_back('\0');
    alpha_convert(buffer.data(), codepage);
    respelling = buffer.data();
    // Conversion can change the bytes at either end. A respelling that had its closing '>' and
    // lost a delimiter is replaced, so the stored text still begins with '<' and ends with '>'.
    if (delimited && (respelling.size() < 2 || respelling.front() != '<' || respelling.back() != '>'))
      respelling = "<\x7F>";
    phonetic = std::string(start, mark) + respelling;
  }
  const bool insensitive = userdic_insensitive(after) != 0;
  e->key.clear();
  // Conversion comes before folding because userdic_fold works on converted bytes. Runs of blanks
  // and tabs in the file become one blank here, so a lookup of several words must join them the
  // same way.
  for (std::string& w : words) {
    std::vector<char> buffer(w.begin(), w.end());
    buffer.push_back('\0');
    alpha_convert(buffer.data(), codepage);
    if (!e->key.empty()) e->key += ' ';
    e->key += buffer.data();
  }
  if (insensitive)
    for (char& c : e->key) c = static_cast<char>(userdic_fold(language, static_cast<unsigned char>(c)));
  e->phonetic = phonetic;
  e->words = static_cast<int>(words.size());
  return 1;
}

// Reads the entries of a file in order, duplicates left out with their message.
bool read_entries(const char* path, int language, std::vector<Entry>* entries) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    SycMessage(MSG_ATTENTION, "EXCEPT: Erreur ouverture fichier %s\n", path);
    return false;
  }
  char line[USERDIC_LINE];
  int codepage = 0;
  // The first line is looked at for a code page, then the file is rewound so that the same line
  // also passes through the normal reading.
  if (std::fgets(line, sizeof line, f) != nullptr) codepage = charset_comment(line);
  if (codepage == 0 && language == LANG_RUSSIAN)
    SycMessage(MSG_ATTENTION, "EXCEPT: Fichier d'exceptions %s sans ligne de code de page, lu en PC/DOS.\n", path);
  std::rewind(f);
  std::unordered_set<std::string> keys;
  Entry e;
  while (const char* p = fgetuns(line, sizeof line, f)) {
    if (!parse_line(p, codepage, language, &e)) continue;
    // The key is compared after folding, so "ABC" with /i and a later "abc" are duplicates; the
    // first one in the file is kept.
    if (!keys.insert(e.key).second) {
      SycMessage(MSG_ATTENTION, "EXCEPT: l'exception [%s] est un doublon, il est donc ignor\x82!\n", e.key.c_str());
      continue;
    }
    entries->push_back(e);
  }
  std::fclose(f);
  return true;
}

// Size of a laid-out entry: both strings with their zeros, padded to four bytes, plus the
// next-entry word. Key "ab" with "[x]" takes 3 + 4 = 7, padded to 8, then 12 in all. next_of and
// next_field repeat this sum and must agree with it.
int32_t entry_bytes(const Entry& e) {
  int size = static_cast<int>(e.key.size() + 1 + e.phonetic.size() + 1);
  round4(&size);
  return size + 4;
}

// Copies through memcpy, so the offset need not be aligned; values are in the machine's own byte
// order.
uint32_t get32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void set32(char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Offset of the next-entry word of the entry at off (a block being laid out).
uint32_t next_of(const char* base, uint32_t off) {
  const char* key = base + off;
  int size = static_cast<int>(std::strlen(key) + 1);
  size += static_cast<int>(std::strlen(key + size) + 1);
  round4(&size);
  return off + static_cast<uint32_t>(size);
}

// Lays the entries out in block (offsets from base; the header at `at`).
void lay_out(char* base, int32_t at, const std::vector<Entry>& entries) {
  // Order in the block: two header words (offsets of the word-count cell and of the hash table),
  // the cell, the entries, then the chain count n and n chain heads. userdic_read adds up the same
  // parts to size the block.
  const uint32_t n = userdic_hash_size(static_cast<uint32_t>(entries.size()));
  int32_t max_cell = at + 8;
  int32_t pos = max_cell + 4;
  int max_words = 1;
  std::vector<int32_t> placed;
  for (const Entry& e : entries) {
    std::memset(base + pos, 0, entry_bytes(e));
    std::memcpy(base + pos, e.key.c_str(), e.key.size() + 1);
    std::memcpy(base + pos + e.key.size() + 1, e.phonetic.c_str(), e.phonetic.size() + 1);
    placed.push_back(pos);
    pos += entry_bytes(e);
    if (e.words > max_words) max_words = e.words;
  }
  const int32_t hash = pos;
  std::memset(base + hash, 0, 4 + 4 * static_cast<size_t>(n));
  set32(base + hash, n);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    char* head = base + hash + 4 + 4 * userdic_hash(e.key.c_str(), n);
    // Ascending byte order: before the first key greater than this one.
    char* link = head;
    // link points at the word to patch, first the chain head and then the next-entry word of the
    // entry just passed, so insertion at the front, middle or end is the same two writes.
    for (uint32_t cur = get32(link); cur != 0; cur = get32(link)) {
      if (compare(e.key.c_str(), static_cast<int>(e.key.size()), base + cur) < 0) break;
      link = base + next_of(base, cur);
    }
    set32(base + placed[i] + entry_bytes(e) - 4, get32(link));
    set32(link, static_cast<uint32_t>(placed[i]));
  }
  set32(base + at, static_cast<uint32_t>(max_cell));
  set32(base + at + 4, static_cast<uint32_t>(hash));
  set32(base + max_cell, static_cast<uint32_t>(max_words));
}

// A zero-terminated text at off inside the block, or null.
const char* text_at(const UserDic* d, uint32_t off) {
  if (off == 0 || off >= static_cast<uint32_t>(d->size)) return nullptr;
  const void* end = std::memchr(d->base + off, '\0', d->size - off);
  return end != nullptr ? d->base + off : nullptr;
}

// Tests that n bytes at off lie in the block. The subtraction comes after the test on off, so no
// sum can wrap around.
bool inside(const UserDic* d, uint32_t off, uint32_t n) {
  return off != 0 && off <= static_cast<uint32_t>(d->size) && n <= static_cast<uint32_t>(d->size) - off;
}

// Offset of the next-entry word of the entry at off, or 0 when it is not sound.
uint32_t next_field(const UserDic* d, uint32_t off) {
  const char* key = text_at(d, off);
  if (key == nullptr) return 0;
  uint32_t ph = off + static_cast<uint32_t>(std::strlen(key)) + 1;
  const char* phonetic = text_at(d, ph);
  if (phonetic == nullptr) return 0;
  int size = static_cast<int>(ph - off + std::strlen(phonetic) + 1);
  round4(&size);
  uint32_t next = off + static_cast<uint32_t>(size);
  return inside(d, next, 4) ? next : 0;
}

uint32_t hash_of(const UserDic* d) {
  return get32(d->base + d->header + 4);
}

}  // namespace

int userdic_fold(int language, int c) {
  c &= 0xFF;
  if (language != LANG_RUSSIAN) return tolower_latin1(c);
  // In these ranges the small letter is 32 above the capital, 0xC0 giving 0xE0; the pairs below do
  // not follow that rule and are listed singly.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return c + 32;
  switch (c) {
    case 0xA8: return 0xB8;  // Ё
    case 0x80: return 0x90;
    case 0x81: return 0x83;
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8D: return 0x9D;
    case 0x8E: return 0x9E;
    case 0x8F: return 0x9F;
    case 0xA1: return 0xA2;
    case 0xA3: return 0xBC;
    case 0xA5: return 0xB4;
    case 0xAA: return 0xBA;
    case 0xAF: return 0xBF;
    case 0xB2: return 0xB3;
    case 0xBD: return 0xBE;
    default: return c;
  }
}

// Picks the first prime above 1.25 n and below 1.5 n, or 1.5 n rounded down when there is none.
// For n = 8 the bounds are 10 and 12 and the result is 11; for n = 4 they are 5 and 6, and the
// result is 6.
uint32_t userdic_hash_size(uint32_t n) {
  if (n == 0) return 0;
  const uint32_t low = n * 10 / 8;
  const uint32_t high = static_cast<uint32_t>(1.5 * n);
  std::vector<char> composite;
  try {
    composite.assign(high, 0);
  } catch (...) {
    return low;
  }
  for (uint32_t i = 2; i < high; ++i) {
    if (composite[i]) continue;
    if (i > low) return i;
    for (uint64_t j = uint64_t(i) * i; j < high; j += i) composite[j] = 1;
  }
  return high;
}

// Takes the key as a base-256 number modulo size: "ab" is 97 * 256 + 98 = 24930, which modulo 11
// is 4. The remainder stays below 2^32, so the 64-bit product cannot overflow.
uint32_t userdic_hash(const char* key, uint32_t size) {
  if (size == 0) return 0;
  uint64_t r = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) r = (r * 256 + *p) % size;
  return static_cast<uint32_t>(r);
}

int userdic_insensitive(const char* phonetic) {
  for (const char* p = std::strchr(phonetic, '/'); p != nullptr; p = std::strchr(p + 1, '/'))
    if (p[1] == 'i' || p[1] == 'I') return 1;
  return 0;
}

// Returns 1 with *header left at 0 for a file without entries, and 0 for a failure, so callers
// must test the header as well. With heap set, block and size must not be null, and the caller
// receives a calloc'ed block to free.
int userdic_read(const char* path, int language, int heap, int32_t* header, char** block, int32_t* size) {
  *header = 0;
  if (block) *block = nullptr;
  if (size) *size = 0;
  std::vector<Entry> entries;
  if (!read_entries(path, language, &entries)) return 0;
  if (entries.empty()) {
    SycMessage(MSG_ATTENTION, "EXCEPT: Fichier d'exceptions vide : %s\n", path);
    return 1;
  }
  // Summed in 64 bits, so the comparison with the segment size is made before any narrowing to
  // int32_t.
  int64_t total = 8 + 4;
  for (const Entry& e : entries) total += entry_bytes(e);
  total += 4 + 4 * int64_t(userdic_hash_size(static_cast<uint32_t>(entries.size())));
  if (total > SYC_DATA_EXEC_SIZE) {
    SycMessage(MSG_ATTENTION, "EXCEPT: Pas assez de m\xE9moire pour charger : %s\n", path);
    return 0;
  }
  if (heap) {
    // The header starts at offset 4, since offset 0 means "none" in the links; hence the four
    // extra bytes.
    char* b = static_cast<char*>(std::calloc(1, static_cast<size_t>(total) + 4));
    if (b == nullptr) {
      SycMessage(MSG_ATTENTION, "EXCEPT: Pas assez de m\xE9moire pour charger : %s\n", path);
      return 0;
    }
    lay_out(b, 4, entries);
    *block = b;
    *header = 4;
    *size = static_cast<int32_t>(total) + 4;
    return 1;
  }
  int32_t at = SycStaticDataMalloc(SYC_DATA_EXEC, static_cast<int32_t>(total));
  if (at == 0) {
    SycMessage(MSG_ATTENTION, "EXCEPT: Erreur reservation memoire statique pour le fichier des exceptions de %s\n",
               path);
    return 0;
  }
  lay_out(SycStaticDataBase(SYC_DATA_EXEC), at, entries);
  *header = at;
  if (size) *size = static_cast<int32_t>(total);
  return 1;
}

// The language travels in the user pointer as an integer. A file without entries still counts as
// loaded, with data at 0.
int userdic_read_stad(int segment, SycStad* stad, void* user) {
  const int language = static_cast<int>(reinterpret_cast<intptr_t>(user));
  int32_t header = 0;
  if (segment != SYC_DATA_EXEC || !userdic_read(stad->path, language, 0, &header, nullptr, nullptr)) {
    stad->state = SYC_STAD_FAILED;
    stad->data = 0;
    return 0;
  }
  stad->data = header;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

UserDic userdic_view(const char* base, int32_t size, int32_t header) {
  UserDic d{base, header, size};
  const UserDic none{nullptr, 0, 0};
  if (base == nullptr || header <= 0 || !inside(&d, static_cast<uint32_t>(header), 8)) return none;
  const uint32_t max_cell = get32(base + header);
  const uint32_t hash = get32(base + header + 4);
  if (!inside(&d, max_cell, 4) || !inside(&d, hash, 4)) return none;
  const uint32_t n = get32(base + hash);
  // Bounding n by size / 4 first keeps 4 * n from overflowing in the range test.
  if (n == 0 || n > static_cast<uint32_t>(size) / 4 || !inside(&d, hash + 4, 4 * n)) return none;
  // Every chain ends inside the block, in fewer steps than entries could fit.
  uint64_t steps = 0;
  // The smallest entry takes 8 bytes: two empty strings padded to 4, plus the link. More than size
  // / 8 steps therefore means that links loop or chains share entries, and the block is refused.
  const uint64_t most = static_cast<uint64_t>(size) / 8;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t cur = get32(base + hash + 4 + 4 * i); cur != 0;) {
      uint32_t next = next_field(&d, cur);
      if (next == 0 || ++steps > most) return none;
      cur = get32(base + next);
    }
  }
  return d;
}

uint32_t userdic_chains(const UserDic* dic) {
  if (dic == nullptr || dic->base == nullptr) return 0;
  return get32(dic->base + hash_of(dic));
}

// Upper bound on the words a key can hold, clamped to 1..USERDIC_MAX_WORDS whatever the cell
// contains; 1 without a dictionary.
int userdic_max_words(const UserDic* dic) {
  if (dic == nullptr || dic->base == nullptr) return 1;
  int n = static_cast<int>(get32(dic->base + get32(dic->base + dic->header)));
  return n < 1 ? 1 : n > USERDIC_MAX_WORDS ? USERDIC_MAX_WORDS : n;
}

// The key is taken as given: the caller converts and folds it beforehand. With insensitive set, an
// entry matches only if its stored text has the /i flag. The result points into the block and
// lasts as long as the block does.
const char* userdic_find(const UserDic* dic, const char* key, int n, bool insensitive) {
  if (dic == nullptr || dic->base == nullptr || key == nullptr || n <= 0) return nullptr;
  const uint32_t hash = hash_of(dic);
  const uint32_t size = get32(dic->base + hash);
  std::string text(key, static_cast<size_t>(n));
  uint32_t cur = get32(dic->base + hash + 4 + 4 * userdic_hash(text.c_str(), size));
  while (cur != 0) {
    const char* entry = dic->base + cur;
    int c = compare(key, n, entry);
    // Chains ascend, so once the key sorts before an entry it cannot come later.
    if (c < 0) return nullptr;
    if (c == 0) {
      const char* phonetic = entry + std::strlen(entry) + 1;
      return !insensitive || userdic_insensitive(phonetic) ? phonetic : nullptr;
    }
    cur = get32(dic->base + next_field(dic, cur));
  }
  return nullptr;
}
