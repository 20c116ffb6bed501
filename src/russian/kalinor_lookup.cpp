// Dictionary lookup and inflexion analysis: every split of a word into a
// dictionary stem and an inflexion ending that the data allow becomes a
// reading. This source is compiled in CP866.
#include "russian/kalinor_lookup.h"

#include <cstring>

#include "russian/kalinor_data.h"
#include "russian/kalinor_forms.h"
#include "russian/kalinor_text.h"

namespace {

unsigned char u(char ch) { return static_cast<unsigned char>(ch); }

// ё as е, for comparing stems.
unsigned char folded(unsigned char ch) {
  if (ch == u('ё')) return u('е');
  if (ch == u('Ё')) return u('Е');
  return ch;
}

// Unsigned comparison of two texts with ё read as е: -1, 0 or 1.
int compare_folded(const unsigned char* a, int an, const unsigned char* b, int bn) {
  int n = an < bn ? an : bn;
  for (int i = 0; i < n; i++) {
    unsigned char x = folded(a[i]), y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return an == bn ? 0 : an < bn ? -1 : 1;
}

// Ending search: the entry of the ending table with this text, by binary
// search among the entries of its length; its flexion list becomes the
// current one.
bool find_ending(RusCan* c, const char* ending, int length) {
  const RusData& d = rus_data;
  if (!d.endings || !d.ending_index || length < 0 || length > RUS_ENDING_MAX_LEN) return false;
  const RusEndingIndex& ix = d.ending_index[length];
  const int32_t size = d.values->ending_bytes;
  int low = 1, high = ix.count;
  while (high >= low) {
    int middle = (low + high) / 2;
    int32_t pos = ix.pos[middle - 1];
    const unsigned char* e = d.endings + pos;
    int n = e[0];
    if (pos + 1 + n > size || n < 1 + e[1]) return false;
    int cmp = memcmp(e + 2, ending, length);
    if (cmp < 0) {
      low = middle + 1;
    } else if (cmp > 0) {
      high = middle - 1;
    } else {
      // The list is kept whole pairs, as far as the buffer holds it.
      int bytes = (n - 1 - e[1]) & ~1;
      if (bytes > RUS_BUFFER - 2) bytes = RUS_BUFFER - 2;
      c->flexions[0] = static_cast<unsigned char>(bytes);
      memcpy(c->flexions + 1, e + 2 + length, bytes);
      return true;
    }
  }
  return false;
}

// The entry number i of a dictionary block: its stem and data bytes, or false
// when its offset ends the table or its bytes are not those of an entry.
struct EntryView {
  const unsigned char* stem;
  int stem_length;
  const unsigned char* data;
  int data_count;
};
enum EntryState { ENTRY_OK, ENTRY_END, ENTRY_BAD };
EntryState entry_at(const unsigned char* block, int i, EntryView* v) {
  if (i < 0 || 2 * i + 1 >= RUS_BLOCK) return ENTRY_END;
  int off = block[2 * i] | block[2 * i + 1] << 8;
  if (off >= RUS_BLOCK) return ENTRY_END;
  int at = off + 2;
  if (at + 1 >= RUS_BLOCK) return ENTRY_BAD;
  int total = block[at], s = block[at + 1];
  int data = total - 1 - s;
  if (data < 0 || data > 7 || at + 1 + total > RUS_BLOCK) return ENTRY_BAD;
  v->stem = block + at + 2;
  v->stem_length = s;
  v->data = block + at + 2 + s;
  v->data_count = data;
  return ENTRY_OK;
}

// Records entry i of block b as a stem match (at most RUS_MATCHES).
void add_match(RusCan* c, int b, int i, const EntryView& v) {
  if (c->match_count >= RUS_MATCHES) return;
  RusStemMatch& m = c->matches[c->match_count++];
  memset(&m, 0, sizeof m);
  m.data[0] = static_cast<uint8_t>(v.data_count);
  memcpy(m.data + 1, v.data, v.data_count);
  for (int k = 0; k < v.stem_length; k++)
    if (v.stem[k] == u('ё') || v.stem[k] == u('Ё')) {
      m.yo = static_cast<uint8_t>(k + 1);
      break;
    }
  m.block = static_cast<uint8_t>(b);
  m.entry = i;
}

// Binary search of one block for the stem; the hit and its equal neighbours
// become matches in their order in the block.
void search_block(RusCan* c, int b, int count, const unsigned char* stem, int length) {
  const RusData& d = rus_data;
  if (static_cast<int64_t>(b + 1) * RUS_BLOCK > d.values->dictionary_bytes) return;
  const unsigned char* block = d.dictionary + static_cast<size_t>(b) * RUS_BLOCK;
  int low = 0, high = count;
  while (high >= low) {
    int middle = (low + high) / 2;
    EntryView v;
    EntryState st = entry_at(block, middle, &v);
    if (st != ENTRY_OK) return;  // the end of the table, or bytes that are no entry
    int cmp = compare_folded(v.stem, v.stem_length, stem, length);
    if (cmp > 0) {
      high = middle - 1;
    } else if (cmp < 0) {
      low = middle + 1;
    } else {
      // The equal entries in their order in the block (the ё spelling
      // first), wherever the search met them.
      int first = middle;
      for (int i = middle - 1; i >= 0; i--) {
        EntryState s = entry_at(block, i, &v);
        if (s == ENTRY_END || (s == ENTRY_OK && compare_folded(v.stem, v.stem_length, stem, length) != 0)) break;
        first = i;
      }
      for (int i = first;; i++) {
        EntryState s = entry_at(block, i, &v);
        if (s == ENTRY_END || (s == ENTRY_OK && compare_folded(v.stem, v.stem_length, stem, length) != 0)) break;
        if (s == ENTRY_OK) add_match(c, b, i, v);
      }
      return;
    }
  }
}

// Stem search over the blocks: the first block whose key is not below the
// stem, and the next ones while the key equals it.
bool find_stem(RusCan* c, const char* stem, int length) {
  const RusData& d = rus_data;
  c->match_count = 0;
  if (!d.dictionary || !d.key_copy) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(stem);
  for (int b = 0; b <= RUS_KEY_RECORDS; b++) {
    const RusBlockKey& k = d.key_copy[b];
    bool closing = u(k.key[0]) == 0xFF;
    int cmp = 1;
    if (!closing) {
      int kn = static_cast<int>(strnlen(k.key, RUS_KEY_CHARS));
      cmp = compare_folded(reinterpret_cast<const unsigned char*>(k.key), kn, s, length);
    }
    if (cmp < 0) continue;
    search_block(c, b, k.count, s, length);
    if (cmp != 0 || closing) break;
  }
  return c->match_count > 0;
}

// Appends a reading to the current word (at most RUS_READINGS, the first kept).
void add_reading(RusCan* c, int yo, int stressed, int secondary, int cls, int extra, int type,
                 const RusStemMatch& m) {
  RusWord& w = c->words[c->current];
  if (w.count >= RUS_READINGS) return;
  RusReading& r = w.reading[++w.count];
  r.yo = static_cast<uint8_t>(yo);
  r.stressed = static_cast<uint8_t>(stressed);
  r.secondary = static_cast<uint8_t>(secondary);
  r.cls = static_cast<uint8_t>(cls);
  r.extra = static_cast<uint8_t>(extra);
  r.type = static_cast<uint8_t>(type);
  r.score = 0;
  r.block = m.block;
  r.entry = m.entry;
}

// A complete word form of 4 or 5 data bytes: its class and type from the
// type byte. A type byte outside every range makes an invariable word (9).
// Five data bytes carry their extra in d4.
void complete_class(int d1, int bytes, int* cls, int* type) {
  *type = d1;
  *cls = 9;
  if (bytes == 4) {
    if (d1 >= 82 && d1 <= 88) *cls = 0, *type = d1 - 81;
    else if (d1 >= 20 && d1 <= 45) *cls = 3, *type = d1 - 19;
    else if (d1 >= 46 && d1 <= 49) *cls = 4, *type = d1 - 45;
    else if (d1 == 50) *cls = 5, *type = 1;
    else if (d1 >= 60 && d1 <= 73) *cls = 6, *type = d1 - 59;
    else if (d1 >= 74 && d1 <= 81) *cls = 7, *type = d1 + 31;
    return;
  }
  if (d1 >= 1 && d1 <= 8) *cls = 1;
  else if (d1 >= 9 && d1 <= 14) *cls = 2, *type = d1 - 8;
  else if (d1 >= 100 && d1 <= 101) *cls = 1, *type = d1 - 99;
  else if (d1 >= 102 && d1 <= 105) *cls = 1, *type = d1 - 98;
}

// The readings of one flexion class's patterns that match the ending.
void pattern_readings(RusCan* c, RusStemMatch& m, int cls, int fc, int row, int stressed, int secondary, int extra,
                      const char* ending, int ending_length, int stem_length, bool verb) {
  const RusData& d = rus_data;
  const unsigned char* forms = verb ? d.verb : d.non_verb;
  const RusClassStarts* starts = verb ? d.verb_starts : d.non_verb_starts;
  if (!forms || !starts) return;
  int32_t size = verb ? RUS_VERB_BYTES : RUS_NON_VERB_BYTES;
  kalinor_class_patterns(forms, size, starts, fc, kalinor_forms_per_class[cls], [&](int form, const char* p, int n) {
    const char* alt;
    int alt_length;
    if (!kalinor_pattern_match(p, n, ending, ending_length, &alt, &alt_length)) return;
    int stem_yo = m.yo;
    RusFormStress fs = kalinor_form_stress(d.types, cls, fc, form, row, stressed, secondary, c->stem, stem_length,
                                           &stem_yo, alt, alt_length);
    m.yo = static_cast<uint8_t>(stem_yo);
    add_reading(c, fs.yo, fs.stressed, fs.secondary, cls, cls == 1 || cls == 2 ? extra : 0, form, m);
  });
}

// The reading builder for one split: the stem in c->stem, the ending of
// ending_length characters in c->ending, the matches and the flexion list.
void build_readings(RusCan* c, int ending_length) {
  int stem_length = static_cast<int>(strlen(c->stem));
  if (ending_length == 0)
    for (int i = 0; i < c->match_count; i++) {
      const RusStemMatch& m = c->matches[i];
      const uint8_t* d = m.data;
      int n = d[0];
      if (n == 0) {
        add_reading(c, m.yo, 0, 0, 8, 0, 0, m);
      } else if (n == 3) {
        add_reading(c, m.yo, d[1], d[2], 9, 0, 0, m);
      } else if (n == 4 && d[1] == 0) {
        add_reading(c, m.yo, d[2], d[3], 10, 0, 0, m);
      } else if ((n == 4 && d[1] < 254) || n == 5) {
        int cls, type;
        complete_class(d[1], n, &cls, &type);
        add_reading(c, m.yo, d[2], d[3], cls, n == 5 ? d[4] : 0, type, m);
      }
    }
  const unsigned char* list = c->flexions;
  static const char kShi[] = "ши";
  for (int p = 0; p + 1 < list[0]; p += 2) {
    int feature = list[1 + p], fc = list[2 + p];
    for (int i = 0; i < c->match_count; i++) {
      RusStemMatch& m = c->matches[i];
      const uint8_t* d = m.data;
      int n = d[0];
      if (n == 4 && d[1] >= 254 && feature == 0) {
        if (fc == d[1] - 253)
          pattern_readings(c, m, 0, fc, d[4], d[2], d[3], 0, c->ending, ending_length, stem_length, false);
      } else if (n == 6 && d[6] < 247 && feature == 0) {
        if (fc == d[1] || fc == d[2] || fc == d[3])
          pattern_readings(c, m, kalinor_non_verb_class(fc, false), fc, d[6], d[4], d[5], 0, c->ending, ending_length,
                           stem_length, false);
      } else if (n == 6 && feature == 0) {
        if (fc == d[1] || fc == d[2])
          pattern_readings(c, m, kalinor_non_verb_class(fc, true), fc, d[5], d[3], d[4], d[6] - 247, c->ending,
                           ending_length, stem_length, false);
      } else if (n == 7 && feature != 0) {
        int g = feature & 0x0F, r = feature >> 4 & 1;
        bool voice = d[4] % 3 == 2 || d[4] % 3 == r;
        bool group = g == 0 || (g == 7 && d[4] / 3 == 1) || (d[3] >> (g - 1) & 1);
        if (!voice || !group) continue;
        // A reflexive pair needs the two characters of its reflexive ending.
        if (r && ending_length < 2) continue;
        for (int k = 1; k <= 2; k++) {
          if (d[k] != fc) continue;
          int cls = kalinor_verb_class(fc);
          int length = ending_length - (r ? 2 : 0);
          if (r && cls == 7 && g == 8 && length >= 2 && memcmp(c->ending + length - 2, kShi, 2) == 0) length -= 2;
          pattern_readings(c, m, cls, fc, d[7], d[5], d[6], 0, c->ending, length, stem_length, true);
        }
      }
    }
  }
}

// Readings that disagree with a mark typed in the word are removed.
void filter_marks(RusCan* c) {
  const RusMarks& mk = c->marks[c->current];
  RusWord& w = c->words[c->current];
  int kept = 0;
  for (int i = 1; i <= w.count; i++) {
    const RusReading& r = w.reading[i];
    if ((mk.yo && r.yo != mk.yo) || (mk.stressed && r.stressed != mk.stressed) ||
        (mk.secondary && r.secondary != mk.secondary))
      continue;
    w.reading[++kept] = r;
  }
  w.count = static_cast<uint8_t>(kept);
}

// Every split of the word, the longest ending first.
void analyse(RusCan* c, const char* word, int length) {
  int n = length >= 11 ? RUS_ENDING_MAX_LEN : length - 1;
  for (int e = n; e >= 0; e--) {
    int stem_length = length - e;
    if (stem_length >= RUS_BUFFER) continue;
    memcpy(c->stem, word, stem_length);
    c->stem[stem_length] = '\0';
    memcpy(c->ending, word + stem_length, e);
    c->ending[e] = '\0';
    if (!find_ending(c, c->ending, e) || !find_stem(c, c->stem, stem_length)) continue;
    build_readings(c, e);
    filter_marks(c);
  }
}

bool is_figure(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

int kalinor_lookup(RusCan* c, const char* word) {
  RusWord& w = c->words[c->current];
  w.count = 0;
  if (u(word[0]) <= 45) return 1;
  if (is_figure(word[0])) {
    RusReading& r = w.reading[++w.count];
    memset(&r, 0, sizeof r);
    r.cls = 12;
    return strchr(word, '-') ? 0 : 1;
  }
  int length = static_cast<int>(strnlen(word, RUS_WORD_SIZE - 1));
  analyse(c, word, length);
  char low[RUS_WORD_SIZE];
  memcpy(low, word, length);
  low[length] = '\0';
  bool capitals = false;
  for (int i = 0; i < length; i++) capitals = capitals || rus_is_capital(low[i]);
  if (capitals) {
    rus_lower_word(low);
    analyse(c, low, length);
  }
  return w.count > 0;
}

void kalinor_unknown_word(RusCan* c, int index) {
  char* s = c->word[index];
  if (!s) return;
  int v = kalinor_count_vowels(s, static_cast<int>(strlen(s)));
  if (v < 1) return;
  int target = (v - 1) / 2 + 1, seen = 0;
  for (int i = 0; s[i]; i++)
    if (kalinor_vowel(u(s[i])) && ++seen == target) {
      rus_insert_char(s, RUS_WORD_SIZE, i + 1, '<');
      return;
    }
}
