// Readers of the Russian task's data files and the loader that finds them.
#include "russian/kalinor_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/message.h"

// Loads the data files of the Russian task into tables and keeps pointers to them in rus_data.
// kalinor_data_load calls kalinor_load once per file or word class; that finds a descriptor, runs
// a reader through SycLoadStad and turns the offset left in stad->data into a pointer. A reader
// parses into a zeroed block of the segment and ends in loaded or failed, while counts go to the
// record behind values(). The order of loads matters, because several readers build on a table or
// count left by an earlier one. When a saved base is mapped, its counts and tables are checked
// before use.
RusData rus_data;

namespace {

const char* const kModule = "kalinor";
const char* const kSystemDir = "/usr/local/lib/synthkalinor";
const char kNoFile[] = "\x8D\xA5\xE2 \xE4\xA0\xA9\xAB\xA0 %s\n";  // "Нет файла %s\n"
// The literal is split after the escape because F is a hex digit: written in one piece, the escape
// would run on into "File" and no longer be the single byte 8D. The same holds for the next
// string.
const char kNotFound8D[] = "\x8D" "File %s not found\n";
const char kNotFound8F[] = "\x8F" "File %s not found\n";
const char kNoMemory[] = "Can't allocate static syc data memory for %s\n";

// The mode travels as a number inside the user pointer; kalinor_load makes the matching cast. The
// pointer must not be dereferenced.
intptr_t mode_of(void* user) { return reinterpret_cast<intptr_t>(user); }

// The reader's result: offset of the table in stad->data, state loaded.
int loaded(SycStad* stad, int32_t offset) {
  stad->data = offset;
  stad->state = SYC_STAD_LOADED;
  return 1;
}
// Offset 0 means there is no block to give back, which fits table(), where 0 is the sign of
// failure. Pass 0 as well when the block is shared and must outlive this failure, as Init_Types
// does.
int failed(int segment, SycStad* stad, int32_t offset) {
  if (offset) SycStaticDataFree(segment, offset);
  stad->data = 0;
  stad->state = SYC_STAD_FAILED;
  return 0;
}

// A zeroed block of the segment; reports the failure with the file's path.
int32_t table(int segment, int32_t size, const SycStad* stad) {
  // Readers lean on the zero fill: short files, missing rows and unused text bytes simply stay 0.
  int32_t off = SycStaticDataCalloc(segment, 1, size);
  if (!off) SycMessage(MSG_ATTENTION, kNoMemory, stad->path);
  return off;
}

// Reads at most limit bytes of the file; false when it cannot be opened.
bool read_bytes(const char* path, int32_t limit, std::vector<unsigned char>* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  // The buffer is sized for the limit first and then shrunk to what was read. A longer file is cut
  // without a message, and a shorter one gives a shorter vector.
  out->resize(limit);
  size_t n = fread(out->data(), 1, limit, f);
  out->resize(n);
  fclose(f);
  return true;
}

// Next text line without its CR and LF, cut to max characters (the rest of
// the physical line is consumed). lf tells whether a line feed ended it.
bool read_line(FILE* f, std::string* line, size_t max, bool* lf = nullptr) {
  line->clear();
  int c;
  bool any = false, ended = false;
  while ((c = fgetc(f)) != EOF) {
    // Set for an empty line too, so "\n" gives true with an empty string, and false is left for
    // the end of the file.
    any = true;
    if (c == '\n') { ended = true; break; }
    if (line->size() < max) line->push_back(static_cast<char>(c));
  }
  if (!any) return false;
  // Only one CR goes, and only at the end of the kept text: "ab\r\n" gives "ab". A CR beyond max
  // was not stored in the first place.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (lf) *lf = ended;
  return true;
}

// The number after the k-th (1-based) occurrence of mark in line, or false.
bool value_after(const std::string& line, char mark, int k, double* value) {
  // Each search starts one past the last hit. With '=' as mark and k = 2, "a=5=7" gives 7. When
  // the mark is there but no number follows, strtod gives 0 and the result is still true; when the
  // mark is missing, *value is left untouched.
  size_t at = std::string::npos, from = 0;
  for (int i = 0; i < k; i++) {
    at = line.find(mark, from);
    if (at == std::string::npos) return false;
    from = at + 1;
  }
  *value = strtod(line.c_str() + at + 1, nullptr);
  return true;
}

// size is the whole capacity of dst, closing zero included, and must be at least 1. With size 4,
// "abcdef" is stored as "abc".
void copy_word(char* dst, const std::string& src, size_t size) {
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Points to the fallback record until kalinor_data_load has a record in the segment, so readers
// can store their counts either way. In a mapped base it points to the fallback again, which then
// holds a copy.
RusValues* values() { return rus_data.values; }

// True when the block at p lies in a mapped base: read-only, never written.
bool mapped(int segment, const void* p) {
  // Decided by offset: a block outside 0 up to the used size does not count as mapped, so
  // writable() hands it back as it is instead of copying it again.
  if (!p || SycStaticDataMode() != SYC_DATA_LOADED) return false;
  const int32_t off = SycStaticDataOffset(segment, p);
  return off >= 0 && off < SycStaticDataUsed(segment);
}

// A table that a reader goes on filling: the one given, or, when it lies in a
// mapped base (a base whose descriptor of one file was not found, so that
// file is read anew), a writable copy of it. Null when no copy can be made.
template <class T>
T* writable(int segment, T* from, const SycStad* stad) {
  if (!mapped(segment, from)) return from;
  int32_t off = table(segment, sizeof(T), stad);
  if (!off) return nullptr;
  T* copy = SycStaticDataRef<T>(segment, off);
  memcpy(copy, from, sizeof(T));
  return copy;
}

// The counts that hold until a reader replaces them. A file that fails to load leaves its number
// here as it was, so a count alone does not prove that its table exists; test the pointer too.
void starting_values(RusValues* v) {
  memset(v, 0, sizeof *v);
  v->allophones = 64;
  v->transfers = 349;
  v->keys = 68;
  v->base_pitch = 83;
  v->switches[0] = 0;
  for (int i = 1; i < RUS_SWITCHES; i++) v->switches[i] = 1;
}

// Reader of the values record (no file behind it).
int read_values(int segment, SycStad* stad, void*) {
  int32_t off = table(segment, sizeof(RusValues), stad);
  if (!off) return failed(segment, stad, 0);
  starting_values(SycStaticDataRef<RusValues>(segment, off));
  return loaded(stad, off);
}

}  // namespace

// Clears key_copy without freeing it, so kalinor_data_term must run first or the block is lost.
// Afterwards values() is usable although no file has been read.
void kalinor_data_reset() {
  memset(&rus_data, 0, sizeof rus_data);
  starting_values(&rus_data.fallback);
  rus_data.values = &rus_data.fallback;
}

// Frees the one block that comes from malloc; the tables belong to the segment. Clearing the
// pointer makes a second call harmless, as does free's acceptance of null.
void kalinor_data_term() {
  free(rus_data.key_copy);
  rus_data.key_copy = nullptr;
}

// Returns null when no descriptor is found or the reader fails, with a message of a different
// level for each. not_found must hold two %s, for the file name and then the module; load_msg has
// one, for the path, and may be null. mode reaches the reader as its user argument.
void* kalinor_load(const char* folder, const char* name, const char* not_found, const char* load_msg,
                   SycStadReader reader, intptr_t mode) {
  // The descriptor stays beside its data in segment 0, so that a saved base
  // holds both in one segment.
  SycStad* stad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, name, "", folder ? folder : "", kSystemDir,
                             static_cast<const char*>(nullptr));
  if (!stad) {
    SycMessage(MSG_INTERVENTION, not_found, name, kModule);
    return nullptr;
  }
  if (load_msg) SycMessage(MSG_TRACE, load_msg, stad->path);
  if (!SycLoadStad(reader, SYC_DATA_EXEC, stad, reinterpret_cast<void*>(mode))) {
    SycMessage(MSG_PERTE, not_found, name, kModule);
    return nullptr;
  }
  // Relies on the reader having left the offset in stad->data. Init_Types therefore sets it even
  // while the descriptor is not yet marked as loaded.
  return SycStaticDataPtr(SYC_DATA_EXEC, stad->data);
}

// "f1.dat" (mode 0): the file's bytes and 0xFF 0xFF. "f2.dat" (mode 1): the
// ending index, built by walking the ending table.
int kalinor_read_inflexion(int segment, SycStad* stad, void* user) {
  if (mode_of(user) == 0) {
    std::vector<unsigned char> bytes;
    // Two bytes of the table are held back, so the closing pair fits even after a file of the
    // greatest size.
    if (!read_bytes(stad->path, RUS_ENDING_TABLE - 2, &bytes)) {
      SycMessage(MSG_ATTENTION, kNoFile, stad->path);
      return failed(segment, stad, 0);
    }
    int32_t off = table(segment, RUS_ENDING_TABLE, stad);
    if (!off) return failed(segment, stad, 0);
    unsigned char* t = SycStaticDataRef<unsigned char>(segment, off);
    memcpy(t, bytes.data(), bytes.size());
    t[bytes.size()] = 0xFF;
    t[bytes.size() + 1] = 0xFF;
    // The closing pair is not counted: a file of 100 bytes gives 100, with 0xFF at positions 100
    // and 101.
    values()->ending_bytes = static_cast<int32_t>(bytes.size());
    return loaded(stad, off);
  }
  // Mode 1 takes its data from the table of mode 0 and does not open its own path. f1.dat must
  // therefore be loaded, and rus_data.endings set, before f2.dat.
  const unsigned char* t = rus_data.endings;
  if (!t) {
    SycMessage(MSG_ATTENTION, kNoFile, stad->path);
    return failed(segment, stad, 0);
  }
  int32_t off = table(segment, sizeof(RusEndingIndex) * (RUS_ENDING_MAX_LEN + 1), stad);
  if (!off) return failed(segment, stad, 0);
  RusEndingIndex* index = SycStaticDataRef<RusEndingIndex>(segment, off);
  const int32_t end = values()->ending_bytes;  // the closing 0xFF 0xFF stands there
  int32_t pos = 0;
  // A record is a size byte, then the ending's length, then the rest; the size counts what follows
  // it. Bytes 5, 3 at position 0 put 0 into index[3] and move on to position 6. Records must stand
  // in order of falling length, since len only goes down: one longer than the current len is not
  // indexed, nor is anything after it.
  for (int len = RUS_ENDING_MAX_LEN; len >= 0 && pos + 1 < end + 2;) {
    // On the end of the table, another length or a record that would run past the end, pos stays
    // and len drops by one. So the loop ends with len at -1 instead of reading beyond the closing
    // pair.
    if (pos + 1 >= end || (t[pos] == 0xFF && t[pos + 1] == 0xFF) || t[pos + 1] != len ||
        pos + 1 + t[pos] > end) {
      len--;
      continue;
    }
    RusEndingIndex* ix = &index[len];
    // A length with too many endings fails the whole file and gives the block back, rather than
    // writing past pos.
    if (ix->count == RUS_ENDINGS_PER_LEN) {
      SycMessage(MSG_ATTENTION, "File %s not exist\n", stad->path);
      return failed(segment, stad, off);
    }
    ix->pos[ix->count++] = pos;
    pos += 1 + t[pos];
  }
  return loaded(stad, off);
}

// "non_verb1.flx" (0) and "vverb1.flx" (2): the first bytes of the file;
// "non_verb2.flx" (1) and "vverb2.flx" (3): the class starts of the forms.
int kalinor_read_flexion(int segment, SycStad* stad, void* user) {
  intptr_t mode = mode_of(user);
  bool verb = mode >= 2;
  if (mode == 0 || mode == 2) {
    std::vector<unsigned char> bytes;
    // The table has its full fixed size whatever the file holds: a short file leaves zeros at the
    // end, a long one is cut.
    int32_t size = verb ? RUS_VERB_BYTES : RUS_NON_VERB_BYTES;
    if (!read_bytes(stad->path, size, &bytes)) {
      SycMessage(MSG_ATTENTION, verb ? kNotFound8D : kNoFile, stad->path);
      return failed(segment, stad, 0);
    }
    int32_t off = table(segment, size, stad);
    if (!off) return failed(segment, stad, 0);
    memcpy(SycStaticDataPtr(segment, off), bytes.data(), bytes.size());
    return loaded(stad, off);
  }
  // The starts come from the head of the forms table already in memory, not from the file named by
  // stad. The first file of each pair must be loaded before the second.
  const unsigned char* forms = verb ? rus_data.verb : rus_data.non_verb;
  if (!forms) {
    SycMessage(MSG_ATTENTION, verb ? kNotFound8D : kNoFile, stad->path);
    return failed(segment, stad, 0);
  }
  int32_t off = table(segment, sizeof(RusClassStarts), stad);
  if (!off) return failed(segment, stad, 0);
  RusClassStarts* s = SycStaticDataRef<RusClassStarts>(segment, off);
  // Classes count from 1 and take two bytes each, low byte first: class 3 is at bytes 4 and 5, and
  // 0x34 0x01 gives 308. start[0] stays 0.
  for (int c = 1; c <= RUS_CLASSES; c++) s->start[c] = forms[2 * (c - 1)] | forms[2 * (c - 1) + 1] << 8;
  return loaded(stad, off);
}

// Types: one call per word class; a file shared by several classes counts as
// loaded after its last class.
int Init_Types(int segment, SycStad* stad, void* user) {
  // column is 1-based. A file shared by several classes is opened anew for each, which takes its
  // own strip of columns: from types.sub, class 1 takes columns 1 to 8 and class 2 columns 9 to
  // 14.
  struct Place { const char* file; int lines, column, columns; bool last; };
  static const Place places[RUS_TYPE_CLASSES] = {
      {"types.num", 2, 1, 7, true},  {"types.sub", 19, 1, 8, false}, {"types.sub", 19, 9, 6, true},
      {"types.adj", 11, 1, 1, false}, {"types.adj", 11, 2, 4, false}, {"types.adj", 11, 6, 1, true},
      {"types.vrb", 15, 1, 14, false}, {"types.vrb", 15, 15, 8, true}};
  intptr_t k = mode_of(user);
  if (k < 0 || k >= RUS_TYPE_CLASSES) return failed(segment, stad, 0);
  const Place& p = places[k];
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "File %s not exist\n", stad->path);
    // Offset 0 on purpose, here and below: the table may already hold the rows of earlier classes
    // and must not be freed.
    return failed(segment, stad, 0);
  }
  // The first class makes the table; the later ones fill the same one.
  RusTypes* types = rus_data.types ? writable(segment, rus_data.types, stad) : nullptr;
  if (!rus_data.types) {
    const int32_t fresh = table(segment, sizeof(RusTypes), stad);
    types = fresh ? SycStaticDataRef<RusTypes>(segment, fresh) : nullptr;
  }
  if (!types) {
    fclose(f);
    return failed(segment, stad, 0);
  }
  // Taken back from the pointer, because the table may be new, shared with earlier classes or a
  // writable copy made just now.
  const int32_t off = SycStaticDataOffset(segment, types);
  // Set at once, so that the next class fills this table instead of making another or copying the
  // mapped one again.
  rus_data.types = types;
  std::string line;
  bool lf = false;
  // A file with fewer lines is no error: the remaining rows are left as they are, with length 0 in
  // a new table.
  for (int r = 0; r < p.lines && r < RUS_TYPE_ROWS && read_line(f, &line, 79, &lf); r++) {
    if (lf && line.size() < 79) line.push_back('\n');  // the line feed is read as a character
    char* row = types->row[k][r];
    size_t from = p.column - 1;
    // The row gets the part of the line inside its strip, with the length in front. For column 9
    // and 6 columns, a line of 11 characters and its line feed gives 12 - 8 = 4 characters, the
    // line feed among them. A line that ends before the strip gives length 0.
    size_t n = line.size() > from ? line.size() - from : 0;
    if (n > static_cast<size_t>(p.columns)) n = p.columns;
    row[0] = static_cast<char>(n);
    memcpy(row + 1, line.data() + (n ? from : 0), n);
  }
  fclose(f);
  // The offset is stored for each class, since kalinor_load needs it after every call; the state
  // changes only with the last class of the file.
  stad->data = off;
  if (p.last) stad->state = SYC_STAD_LOADED;
  return 1;
}

// "duration.par": 4 headings, then a name and, after the second '│', the
// duration; the last line is not used.
int kalinor_read_durations(int segment, SycStad* stad, void*) {
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, kNotFound8D, stad->path);
    return failed(segment, stad, 0);
  }
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; read_line(f, &line, 255); i++)
    if (i >= 4) lines.push_back(line);
  fclose(f);
  // A file of 70 lines leaves 66 after the headings and gives 65 records. With nothing after the
  // headings the count is 0, and the block is still made for one record so that its size is not
  // zero.
  int count = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
  int32_t off = table(segment, sizeof(RusAllophone) * (count ? count : 1), stad);
  if (!off) return failed(segment, stad, 0);
  RusAllophone* rec = SycStaticDataRef<RusAllophone>(segment, off);
  for (int i = 0; i < count; i++) {
    const std::string& l = lines[i];
    double d;
    if (!value_after(l, '\xB3', 2, &d)) {
      SycMessage(MSG_ATTENTION, kNotFound8F, stad->path);
      return failed(segment, stad, off);
    }
    // Written as a negated range because a comparison with NaN is false, so NaN ends up here as
    // well. The check must come before the cast to int32_t below.
    if (!(d >= 0 && d <= RUS_DURATION_MAX)) {  // NaN too
      SycMessage(MSG_ATTENTION, kNotFound8F, stad->path);
      return failed(segment, stad, off);
    }
    // Two characters at most; a blank or a missing character becomes 0, so a one-letter name is
    // that letter and a 0.
    for (int j = 0; j < 2; j++) rec[i].name[j] = j < static_cast<int>(l.size()) && l[j] != ' ' ? l[j] : 0;
    // The fraction is dropped: 85.7 becomes 85.
    rec[i].duration = static_cast<int32_t>(d);
  }
  // Stored only after every row has passed, so a bad file does not change the count.
  values()->allophones = count;
  return loaded(stad, off);
}

// "wordstr.par": 35 values and 7 switches at fixed lines.
int kalinor_read_wordstr(int segment, SycStad* stad, void*) {
  struct Field { int line; char mark; int k; int index; };  // index < 35: value, else switch index-35
  static const Field fields[] = {
      {8, '\xB3', 1, 0},   {8, '\xB3', 2, 1},   {9, '\xB3', 1, 2},   {9, '\xB3', 2, 3},
      {10, '\xB3', 1, 4},  {10, '\xB3', 2, 5},  {19, '\xB3', 1, 6},  {19, '\xB3', 2, 7},
      {19, '\xB3', 3, 8},  {19, '\xB3', 4, 9},  {19, '\xB3', 5, 10}, {20, '\xB3', 1, 11},
      {20, '\xB3', 2, 12}, {20, '\xB3', 3, 13}, {20, '\xB3', 4, 14}, {20, '\xB3', 5, 15},
      {21, '\xB3', 1, 16}, {21, '\xB3', 2, 17}, {21, '\xB3', 4, 18}, {23, '\xBA', 1, 35},
      {23, '\xBA', 2, 36}, {23, '\xBA', 3, 37}, {23, '\xBA', 4, 38}, {23, '\xBA', 5, 39},
      {33, '\xBA', 1, 40}, {34, '\xBA', 1, 41}, {44, '\xB3', 1, 19}, {45, '\xB3', 1, 20},
      {47, '\xB3', 1, 21}, {50, '\xB3', 1, 22}, {53, '\xB3', 1, 23}, {56, '\xB3', 1, 24},
      {61, '\xB3', 1, 25}, {61, '\xB3', 2, 26}, {61, '\xB3', 3, 27}, {63, '\xB3', 1, 28},
      {65, '\xB3', 1, 29}, {67, '\xB3', 1, 30}, {68, '\xB3', 1, 31}, {69, '\xB3', 1, 32},
      {72, '\xB3', 1, 33}, {75, '\xB3', 1, 34}};
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, kNotFound8D, stad->path);
    return failed(segment, stad, 0);
  }
  // One empty entry at index 0 makes the line numbers of the field table usable as indexes.
  std::vector<std::string> lines(1);
  std::string line;
  while (read_line(f, &line, 119)) lines.push_back(line);
  fclose(f);
  int32_t off = table(segment, sizeof(RusWordstr), stad);
  if (!off) return failed(segment, stad, 0);
  RusWordstr* w = SycStaticDataRef<RusWordstr>(segment, off);
  uint8_t switches[RUS_SWITCHES];
  memcpy(switches, values()->switches, sizeof switches);
  for (const Field& fd : fields) {
    // A missing line or mark yields 0, and that 0 is stored. A short file therefore turns switches
    // off instead of leaving them at their starting 1.
    double v = 0;
    if (fd.line < static_cast<int>(lines.size())) value_after(lines[fd.line], fd.mark, fd.k, &v);
    if (fd.index >= RUS_WORDSTR_VALUES)
      switches[fd.index - RUS_WORDSTR_VALUES] = static_cast<uint8_t>(static_cast<int>(v));
    else
      w->s[fd.index] = static_cast<float>(v);
  }
  // The first 19 values stand in the file as hundredths: 120 becomes 1.2. Those from index 19 on
  // are kept as written.
  for (int i = 0; i <= 18; i++) w->s[i] = static_cast<float>(w->s[i] * 0.01);
  memcpy(values()->switches, switches, sizeof switches);
  return loaded(stad, off);
}

namespace {
// Where a line of the number-word files goes: file (0 units .. 3 rounds),
// figure, cases [c0, c1], genders [g0, g1] (units only).
struct DigitSlot { int file, figure, c0, c1, g0, g1; };

// All four files share one line numbering: the units use lines up to 154, the tens start at 156,
// the hundreds at 219 and the rounds at 299. False means that the line holds no word, as with the
// separators between blocks.
bool digit_slot(int line, DigitSlot* s) {
  auto set = [&](int file, int fig, int c0, int c1, int g0, int g1) {
    *s = {file, fig, c0, c1, g0, g1};
    return true;
  };
  if (line == 1) return set(0, 0, 0, 14, 0, 8);
  static const int one_cases[8] = {0, 1, 2, 3, 4, 6, 7, 8};
  for (int b = 0; b < 8; b++)
    if (line >= 3 + 10 * b && line <= 11 + 10 * b) {
      int g = line - 3 - 10 * b;
      return set(0, 1, one_cases[b], one_cases[b], g, g);
    }
  if (line == 83) return set(0, 1, 9, 14, 0, 8);
  if (line == 85) return set(0, 2, 0, 1, 0, 8);
  if (line >= 87 && line <= 95) return set(0, 2, 2, 3, line - 87, line - 87);
  if (line == 97) return set(0, 2, 4, 9, 0, 8);
  if (line >= 99 && line <= 103) return set(0, 2, 10 + line - 99, 10 + line - 99, 0, 8);
  for (int fig = 3; fig <= 4; fig++) {
    int base = 105 + 8 * (fig - 3);
    if (line == base) return set(0, fig, 0, 9, 0, 8);
    if (line >= base + 2 && line <= base + 6) return set(0, fig, 10 + line - base - 2, 10 + line - base - 2, 0, 8);
  }
  for (int fig = 5; fig <= 9; fig++) {
    int base = 121 + 7 * (fig - 5);
    if (line == base) return set(0, fig, 0, 10, 0, 8);
    if (line >= base + 2 && line <= base + 5) return set(0, fig, 11 + line - base - 2, 11 + line - base - 2, 0, 8);
  }
  // Tens (figures 2..9) and hundreds (1..9): blocks of one line per figure.
  struct Block { int first, file, fig0, figs, c0, c1; };
  static const Block blocks[] = {
      {156, 1, 2, 8, 0, 10}, {165, 1, 2, 8, 4, 4},   {174, 1, 2, 8, 6, 6},   {183, 1, 2, 8, 7, 8},
      {192, 1, 2, 8, 11, 12}, {201, 1, 2, 8, 13, 13}, {210, 1, 2, 8, 14, 14}, {219, 2, 1, 9, 0, 10},
      {229, 2, 1, 9, 4, 4},   {239, 2, 1, 9, 6, 6},   {249, 2, 1, 9, 7, 8},   {259, 2, 1, 9, 11, 11},
      {269, 2, 1, 9, 12, 12}, {279, 2, 1, 9, 13, 13}, {289, 2, 1, 9, 14, 14}, {299, 3, 2, 18, 0, 10},
      {318, 3, 2, 18, 11, 12}, {337, 3, 2, 18, 13, 13}, {356, 3, 2, 18, 14, 14}};
  for (const Block& b : blocks)
    if (line >= b.first && line < b.first + b.figs) return set(b.file, b.fig0 + line - b.first, b.c0, b.c1, 0, 0);
  return false;
}
}  // namespace

// "digit1.ini" .. "digit4.ini" (user 0..3): each fills its own table and,
// from line 1, the units of figure 0.
int kalinor_read_digits(int segment, SycStad* stad, void* user) {
  int file = static_cast<int>(mode_of(user));
  static const int32_t sizes[4] = {sizeof(RusUnits), sizeof(RusTens), sizeof(RusTens), sizeof(RusRounds)};
  if (file < 0 || file > 3) return failed(segment, stad, 0);
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "File %s not exist\n", stad->path);
    return failed(segment, stad, 0);
  }
  int32_t off = table(segment, sizes[file], stad);
  if (!off) {
    fclose(f);
    return failed(segment, stad, 0);
  }
  void* mine = SycStaticDataPtr(segment, off);
  RusUnits* units = file == 0 ? static_cast<RusUnits*>(mine) : writable(segment, rus_data.units, stad);
  if (file != 0 && units) rus_data.units = units;
  std::string line;
  for (int n = 1; n <= RUS_DIGIT_LINES && read_line(f, &line, 119); n++) {
    DigitSlot s;
    if (!digit_slot(n, &s) || (s.file != file && n != 1)) continue;
    // A word that is too long fails the file instead of being cut. Only this file's block is
    // freed; the units, when they belong to digit1.ini, stay.
    if (line.size() > RUS_DIGIT_WORD) {
      SycMessage(MSG_ATTENTION, "File %s not exist\n", stad->path);
      fclose(f);
      return failed(segment, stad, off);
    }
    for (int c = s.c0; c <= s.c1; c++) {
      if (s.file == 0) {
        if (!units) continue;
        for (int g = s.g0; g <= s.g1; g++) copy_word(units->w[s.figure][c][g], line, sizeof(RusDigitWord));
      } else if (s.file == 3) {
        copy_word(static_cast<RusRounds*>(mine)->w[s.figure][c], line, sizeof(RusDigitWord));
      } else {
        copy_word(static_cast<RusTens*>(mine)->w[s.figure][c], line, sizeof(RusDigitWord));
      }
    }
  }
  fclose(f);
  return loaded(stad, off);
}

// "physical.int": 13 rows of a name and 39 values, each after the next blank.
int kalinor_read_physical(int segment, SycStad* stad, void*) {
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "File not exist: physical.int\n");
    return failed(segment, stad, 0);
  }
  int32_t off = table(segment, sizeof(RusPhysRow) * RUS_PHYS_ROWS, stad);
  if (!off) {
    fclose(f);
    return failed(segment, stad, 0);
  }
  RusPhysRow* rows = SycStaticDataRef<RusPhysRow>(segment, off);
  std::string line;
  // Row 0 is not read and stays zero, so the first line of the file lands in row 1.
  for (int r = 1; r < RUS_PHYS_ROWS; r++) {
    bool ok = read_line(f, &line, 255);
    size_t at = 0;
    for (int i = 0; ok && i < RUS_PHYS_VALUES; i++) {
      // Each search starts right after the last blank: "ab 5 7" gives 5, then 7. Values must be
      // set apart by exactly one blank, because with two the same number is read twice and the
      // later ones shift.
      at = line.find(' ', at);
      if (at == std::string::npos) { ok = false; break; }
      at++;
      // Values have to lie within -128..127 to survive the cast to int8_t.
      rows[r].c[i] = static_cast<int8_t>(atoi(line.c_str() + at));
    }
    if (!ok) {
      SycMessage(MSG_ATTENTION, "Initialization Physical Parameters Error\n");
      fclose(f);
      return failed(segment, stad, off);
    }
    rows[r].name[0] = line.size() > 0 ? line[0] : 0;
    rows[r].name[1] = line.size() > 1 ? line[1] : 0;
  }
  fclose(f);
  return loaded(stad, off);
}

// "tr_file1.lst" (user 0): first words and replacements, the text before the
// first blank; "tr_file2.lst" (1): the text after it. Reads of 19 characters.
int kalinor_read_transfers(int segment, SycStad* stad, void* user) {
  int file = static_cast<int>(mode_of(user));
  FILE* f = fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "File not exist: tr_file.lst\n");
    return failed(segment, stad, 0);
  }
  std::vector<std::string> reads;
  char buf[20];
  // A read takes 19 characters at most, line ending included. A line may thus have 17 characters
  // before CR LF; with 18, the LF arrives as an extra empty read and shifts the pairing of
  // everything after it.
  while (fgets(buf, sizeof buf, f)) {
    std::string s(buf);
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    reads.push_back(s);
  }
  fclose(f);
  // Two reads make one record, and an odd last read is dropped. The second file takes over the
  // count of the first, so that record i of both tables belongs together; it must be loaded later.
  int count = file == 0 ? static_cast<int>(reads.size() / 2) : values()->transfers;
  int32_t off = table(segment, sizeof(RusTransfer) * (count ? count : 1), stad);
  if (!off) return failed(segment, stad, 0);
  RusTransfer* t = SycStaticDataRef<RusTransfer>(segment, off);
  for (int i = 0; i < count; i++) {
    for (int j = 0; j < 2 && 2 * i + j < static_cast<int>(reads.size()); j++) {
      const std::string& s = reads[2 * i + j];
      // "ab cd" gives "ab" to the first table and "cd" to the second. Without a blank the whole
      // text goes to the first and an empty one to the second.
      size_t blank = s.find(' ');
      std::string part = file == 0 ? s.substr(0, blank) : (blank == std::string::npos ? "" : s.substr(blank + 1));
      // Even reads are words and odd ones their replacements; both are cut to the field size.
      copy_word(j == 0 ? t[i].word : t[i].replacement, part, RUS_TRANSFER_WORD);
    }
  }
  if (file == 0) values()->transfers = count;
  return loaded(stad, off);
}

// "d.dat" (0) and "s.dat" (2): read whole, in whole blocks; "d.ind" (1): the
// block keys and the closing record.
int kalinor_read_dictionary(int segment, SycStad* stad, void* user) {
  intptr_t mode = mode_of(user);
  std::vector<unsigned char> bytes;
  if (!read_bytes(stad->path, mode == 1 ? RUS_DIND_BYTES : RUS_DICT_BYTES, &bytes)) {
    SycMessage(MSG_ATTENTION, "Dictionary File not exist: %s\n", stad->path);
    return failed(segment, stad, 0);
  }
  if (mode != 1) {
    int32_t size = static_cast<int32_t>(bytes.size());
    // Rounded up to full blocks: one byte more than a block takes two blocks, the rest being
    // zeros. Readers of the table can then take the last block at full length.
    int32_t whole = (size + RUS_BLOCK - 1) / RUS_BLOCK * RUS_BLOCK;
    // An empty file still gets a small block, so that the size asked for is not zero.
    int32_t off = table(segment, whole ? whole : 4, stad);
    if (!off) return failed(segment, stad, 0);
    memcpy(SycStaticDataPtr(segment, off), bytes.data(), size);
    (mode == 0 ? values()->dictionary_bytes : values()->stressed_bytes) = whole;
    return loaded(stad, off);
  }
  std::vector<RusBlockKey> keys;
  size_t pos = 0, n = bytes.size();
  // A record is a length byte, the key and a count of two bytes, low byte first: 2, 'a', 'b', 5, 0
  // is key "ab" with count 5. The loop leaves the last two bytes for the closing record.
  while (n - pos > 2 && static_cast<int>(keys.size()) < RUS_KEY_RECORDS) {
    size_t len = bytes[pos];
    // Checked before copying: the key must fit its field, and the record must end within the file.
    // This also keeps pos from passing n, so the unsigned n - pos cannot wrap.
    if (len > RUS_KEY_CHARS || pos + 1 + len + 2 > n) {
      SycMessage(MSG_ATTENTION, "Dictionary File not exist: %s\n", stad->path);
      return failed(segment, stad, 0);
    }
    RusBlockKey k{};
    memcpy(k.key, &bytes[pos + 1], len);
    k.count = bytes[pos + 1 + len] | bytes[pos + 2 + len] << 8;
    keys.push_back(k);
    pos += 1 + len + 2;
  }
  // The closing record below reads the last two bytes, so a file shorter than that has to stop
  // here.
  if (n < 2) {
    SycMessage(MSG_ATTENTION, "Dictionary File not exist: %s\n", stad->path);
    return failed(segment, stad, 0);
  }
  // Key byte 0xFF marks the end of the table; both tables_fault and the key copy in
  // kalinor_data_load look for it. Its count comes from the last two bytes read.
  RusBlockKey closing{};
  closing.key[0] = static_cast<char>(0xFF);
  closing.count = bytes[n - 2] | bytes[n - 1] << 8;
  keys.push_back(closing);
  int32_t off = table(segment, static_cast<int32_t>(sizeof(RusBlockKey) * keys.size()), stad);
  if (!off) return failed(segment, stad, 0);
  memcpy(SycStaticDataPtr(segment, off), keys.data(), sizeof(RusBlockKey) * keys.size());
  // The closing record is not counted: valid keys are 0 to keys - 1, and the closing one stands at
  // index keys.
  values()->keys = static_cast<int32_t>(keys.size()) - 1;
  return loaded(stad, off);
}

// "pitch.par": the base pitch after the first '=' of the first line.
int kalinor_read_pitch(int segment, SycStad* stad, void*) {
  FILE* f = fopen(stad->path, "rb");
  std::string line;
  // Null f is tested first, so a file that cannot be opened and an empty one take the same path
  // below.
  bool ok = f && read_line(f, &line, 255);
  if (f) fclose(f);
  if (!ok) {
    printf("File pitch.par not exist");
    return failed(segment, stad, 0);
  }
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    printf("File pitch.par is bad");
    return failed(segment, stad, 0);
  }
  // The pitch also gets a block of its own, because kalinor_load needs an offset to return a
  // pointer, and kalinor_data_load takes its result from that pointer.
  int32_t off = table(segment, sizeof(int32_t), stad);
  if (!off) return failed(segment, stad, 0);
  // "pitch=90" gives 90; text without a number after the sign gives 0, which is stored as the
  // pitch.
  int32_t pitch = atoi(line.c_str() + eq + 1);
  *SycStaticDataRef<int32_t>(segment, off) = pitch;
  values()->base_pitch = pitch;
  return loaded(stad, off);
}

namespace {

// The counts of a mapped values record against what the readers can write.
const char* values_fault(const RusValues& v) {
  // Allophones and transfers have no upper limit here; tables_fault bounds them by requiring their
  // blocks to fit in the segment.
  if (v.allophones < 0) return "incorrect allophone count";
  if (v.transfers < 0) return "incorrect transfer count";
  if (v.keys < 0 || v.keys > RUS_KEY_RECORDS) return "incorrect block key count";
  if (v.ending_bytes < 0 || v.ending_bytes > RUS_ENDING_TABLE - 2) return "incorrect ending table size";
  for (int32_t bytes : {v.dictionary_bytes, v.stressed_bytes})
    if (bytes < 0 || bytes % RUS_BLOCK || bytes > (RUS_DICT_BYTES + RUS_BLOCK - 1) / RUS_BLOCK * RUS_BLOCK)
      return "incorrect dictionary size";
  return nullptr;
}

// Null passes, since a table that was not loaded has nothing to check. size is 64 bits wide so
// that a large count times the record size is compared before it is narrowed to 32.
bool inside(const void* table, int64_t size) {
  if (!table) return true;
  return size >= 0 && size <= INT32_MAX &&
         SycStaticDataHas(SYC_DATA_EXEC, SycStaticDataOffset(SYC_DATA_EXEC, table), static_cast<int32_t>(size));
}

// N is the size of the field itself, so the search for the zero stays within it.
template <size_t N>
bool terminated(const char (&text)[N]) {
  return memchr(text, 0, N) != nullptr;
}

// Class starts within their forms table.
bool starts_inside(const RusClassStarts* s, int32_t size) {
  // A missing table passes. A start equal to size is accepted too, so a class may begin right at
  // the end of the forms table.
  if (!s) return true;
  for (int c = 1; c <= RUS_CLASSES; c++)
    if (s->start[c] < 0 || s->start[c] > size) return false;
  return true;
}

// Every table of a mapped base: its block inside the segment, then each
// count, position and text in it within the bounds its reader keeps.
const char* tables_fault(const RusData& d) {
  // v must already have passed values_fault, since the sizes below are computed from its counts.
  const RusValues& v = *d.values;
  const struct {
    const void* table;
    int64_t size;
  } blocks[] = {
      {d.endings, RUS_ENDING_TABLE},
      {d.ending_index, int64_t(sizeof(RusEndingIndex)) * (RUS_ENDING_MAX_LEN + 1)},
      {d.non_verb, RUS_NON_VERB_BYTES},
      {d.non_verb_starts, sizeof(RusClassStarts)},
      {d.verb, RUS_VERB_BYTES},
      {d.verb_starts, sizeof(RusClassStarts)},
      {d.types, sizeof(RusTypes)},
      {d.allophones, int64_t(sizeof(RusAllophone)) * v.allophones},
      {d.wordstr, sizeof(RusWordstr)},
      {d.units, sizeof(RusUnits)},
      {d.tens, sizeof(RusTens)},
      {d.hundreds, sizeof(RusTens)},
      {d.rounds, sizeof(RusRounds)},
      {d.physical, int64_t(sizeof(RusPhysRow)) * RUS_PHYS_ROWS},
      {d.transfers1, int64_t(sizeof(RusTransfer)) * v.transfers},
      {d.transfers2, int64_t(sizeof(RusTransfer)) * v.transfers},
      {d.dictionary, v.dictionary_bytes},
      {d.keys, int64_t(sizeof(RusBlockKey)) * (v.keys + 1)},
      {d.stressed, v.stressed_bytes},
  };
  // Has to come first: the checks after it read the tables, and this is what shows that the
  // blocks, at the sizes the counts give, lie in the segment.
  for (const auto& b : blocks)
    if (!inside(b.table, b.size)) return "table outside its segment";
  if (d.ending_index)
    for (int len = 0; len <= RUS_ENDING_MAX_LEN; len++) {
      const RusEndingIndex& ix = d.ending_index[len];
      // The count is tested before it is used as the limit of the loop over pos.
      if (ix.count < 0 || ix.count > RUS_ENDINGS_PER_LEN) return "incorrect ending index";
      for (int k = 0; k < ix.count; k++)
        if (ix.pos[k] < 0 || ix.pos[k] >= v.ending_bytes) return "incorrect ending index";
    }
  if (!starts_inside(d.non_verb_starts, RUS_NON_VERB_BYTES) || !starts_inside(d.verb_starts, RUS_VERB_BYTES))
    return "incorrect flexion class start";
  // The length byte is compared as unsigned, because a plain char may be signed and a length of
  // 200 would then be negative and pass.
  if (d.types)
    for (const auto& klass : d.types->row)
      for (const auto& row : klass)
        if (static_cast<unsigned char>(row[0]) > RUS_TYPE_CHARS) return "incorrect types row";
  for (int i = 0; d.allophones && i < v.allophones; i++)
    if (d.allophones[i].duration < 0 || d.allophones[i].duration > RUS_DURATION_MAX) return "incorrect allophone duration";
  // The comparison is negated so that NaN is refused along with values that are too large.
  if (d.wordstr)
    for (float x : d.wordstr->s)
      if (!(std::fabs(x) <= RUS_PARAMETER_MAX)) return "incorrect prosodic parameter";
  // Units have one dimension more, the gender. The size of b tells at compile time whether it is a
  // word or a row of words, so one check serves both shapes.
  auto words = [](const auto& table) {
    for (const auto& a : table.w)
      for (const auto& b : a) {
        if constexpr (sizeof b == sizeof(RusDigitWord)) {
          if (!terminated(b)) return false;
        } else {
          for (const auto& c : b)
            if (!terminated(c)) return false;
        }
      }
    return true;
  };
  if ((d.units && !words(*d.units)) || (d.tens && !words(*d.tens)) || (d.hundreds && !words(*d.hundreds)) ||
      (d.rounds && !words(*d.rounds)))
    return "number word not terminated";
  for (const RusTransfer* t : {d.transfers1, d.transfers2})
    for (int i = 0; t && i < v.transfers; i++)
      if (!terminated(t[i].word) || !terminated(t[i].replacement)) return "transfer word not terminated";
  // The index v.keys is inside the block because the size tested above counts one record more than
  // the keys.
  if (d.keys && static_cast<unsigned char>(d.keys[v.keys].key[0]) != 0xFF) return "block keys not closed";
  return nullptr;
}

}  // namespace

// Returns 1 when pitch.par was loaded and 0 when not; other files may have failed all the same, so
// test their pointers before use. A mapped base that fails a check ends early with the result of
// SycStaticDataRefuse.
int kalinor_data_load(const char* folder) {
  // Before the reset, which would clear the pointer to the old key copy. On the first call the
  // pointer is null, as rus_data is a global.
  kalinor_data_term();
  kalinor_data_reset();
  // The values record first, so that the readers fill it.
  if (SycStad* v = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "kalinor.values", static_cast<const char*>(nullptr))) {
    // If the record cannot be made, values() stays on the fallback and the readers write their
    // counts there.
    if (SycLoadStad(read_values, SYC_DATA_EXEC, v, nullptr) && v->state == SYC_STAD_LOADED) {
      // The place of the record is checked before anything is read from it.
      if (SycStaticDataMode() == SYC_DATA_LOADED && !SycStaticDataHas(SYC_DATA_EXEC, v->data, sizeof(RusValues)))
        return SycStaticDataRefuse("table outside its segment");
      rus_data.values = SycStaticDataRef<RusValues>(SYC_DATA_EXEC, v->data);
      if (SycStaticDataMode() == SYC_DATA_LOADED) {  // mapped read-only: work on a copy
        rus_data.fallback = *rus_data.values;
        rus_data.values = &rus_data.fallback;
        // Checked now, because readers and table sizes use these counts from here on.
        if (const char* why = values_fault(rus_data.fallback)) return SycStaticDataRefuse(why);
      }
    }
  }
  RusData& d = rus_data;
  // Each not-found message names the file looked for, then the module.
  const char* inflex = "Cannot find the inflexion inform table \"%s\", module %s.\n";
  const char* inflex_msg = "\tinflexion initialization\t%s\n";
  // f1.dat goes first: the reader of f2.dat walks d.endings. The two .flx pairs below depend on
  // their order in the same way.
  d.endings = static_cast<unsigned char*>(kalinor_load(folder, "f1.dat", inflex, inflex_msg, kalinor_read_inflexion, 0));
  d.ending_index = static_cast<RusEndingIndex*>(kalinor_load(folder, "f2.dat", inflex, inflex_msg, kalinor_read_inflexion, 1));
  const char* nv = "Cannot find the non_verb inflexion inform table \"%s\", module %s.\n";
  d.non_verb = static_cast<unsigned char*>(
      kalinor_load(folder, "non_verb1.flx", nv, "\tnon_verb inflexion initialization\t%s\n", kalinor_read_flexion, 0));
  d.non_verb_starts = static_cast<RusClassStarts*>(
      kalinor_load(folder, "non_verb2.flx", nv, "\tnon_verb_class initialization\t%s\n", kalinor_read_flexion, 1));
  const char* vb = "Cannot find the verb inflexion inform table \"%s\", module %s.\n";
  d.verb = static_cast<unsigned char*>(
      kalinor_load(folder, "vverb1.flx", vb, "\tverb inflexion initialization\t%s\n", kalinor_read_flexion, 2));
  d.verb_starts = static_cast<RusClassStarts*>(
      kalinor_load(folder, "vverb2.flx", vb, "\tverb_class initialization\t%s\n", kalinor_read_flexion, 3));
  static const char* const type_files[RUS_TYPE_CLASSES] = {"types.num", "types.sub", "types.sub", "types.adj",
                                                           "types.adj", "types.adj", "types.vrb", "types.vrb"};
  for (int k = 0; k < RUS_TYPE_CLASSES; k++) {
    void* t = kalinor_load(folder, type_files[k], "Cannot find the file \"%s\", module %s.\n",
                           "\tInit_Types initialization\t%s\n", Init_Types, k);
    // Replaced only on success, so that one failed class does not lose the rows of the others.
    if (t) d.types = static_cast<RusTypes*>(t);
  }
  d.allophones = static_cast<RusAllophone*>(
      kalinor_load(folder, "duration.par", "Cannot find the allophones duration  table \"%s\", module %s.\n",
                   "\tallophones duration\t%s\n", kalinor_read_durations, 0));
  d.wordstr = static_cast<RusWordstr*>(
      kalinor_load(folder, "wordstr.par", "Cannot find the prosodic parameters  table \"%s\", module %s.\n",
                   "\tprosodic parameters\t%s\n", kalinor_read_wordstr, 0));
  const char* dg = "Cannot find the digit words  table \"%s\", module %s.\n";
  const char* dg_msg = "\tdigit words initialization\t%s\n";
  // Comes before the other three, which write their first line into these units.
  d.units = static_cast<RusUnits*>(kalinor_load(folder, "digit1.ini", dg, dg_msg, kalinor_read_digits, 0));
  d.tens = static_cast<RusTens*>(kalinor_load(folder, "digit2.ini", dg, dg_msg, kalinor_read_digits, 1));
  d.hundreds = static_cast<RusTens*>(kalinor_load(folder, "digit3.ini", dg, dg_msg, kalinor_read_digits, 2));
  d.rounds = static_cast<RusRounds*>(kalinor_load(folder, "digit4.ini", dg, dg_msg, kalinor_read_digits, 3));
  d.physical = static_cast<RusPhysRow*>(kalinor_load(folder, "physical.int", "Cannot find file \"%s\", module %s.\n",
                                                     "\tphysical initialization\t%s\n", kalinor_read_physical, 0));
  const char* tr = "Cannot find file \"%s\", module %s.\n";
  const char* tr_msg = "\ttransfers initialization\t%s\n";
  // Its record count sets the size of the second table, so these two calls must not change places.
  d.transfers1 = static_cast<RusTransfer*>(kalinor_load(folder, "tr_file1.lst", tr, tr_msg, kalinor_read_transfers, 0));
  d.transfers2 = static_cast<RusTransfer*>(kalinor_load(folder, "tr_file2.lst", tr, tr_msg, kalinor_read_transfers, 1));
  const char* dict_msg = "\tdictionary initialization\t%s\n";
  d.dictionary = static_cast<unsigned char*>(
      kalinor_load(folder, "d.dat", "Cannot find file \"%s\", module %s.\n", dict_msg, kalinor_read_dictionary, 0));
  d.keys = static_cast<RusBlockKey*>(
      kalinor_load(folder, "d.ind", "Cannot find file \"%s\", module %s.\n", dict_msg, kalinor_read_dictionary, 1));
  d.stressed = static_cast<unsigned char*>(
      kalinor_load(folder, "s.dat", "Cannot find file \"%s\", module %s.\n", dict_msg, kalinor_read_dictionary, 2));
  // Done before the tables are used further, and so ahead of the key scan below. Freshly read
  // tables skip it, as their readers kept the bounds.
  if (SycStaticDataMode() == SYC_DATA_LOADED)
    if (const char* why = tables_fault(d)) return SycStaticDataRefuse(why);
  // Copies the keys up to and including the closing 0xFF record to the heap. The limit on n stops
  // the scan at the last record the reader can make. key_copy stays null if there are no keys or
  // malloc fails.
  if (d.keys) {
    int n = 0;
    while (n < RUS_KEY_RECORDS && static_cast<unsigned char>(d.keys[n].key[0]) != 0xFF) n++;
    d.key_copy = static_cast<RusBlockKey*>(malloc(sizeof(RusBlockKey) * (n + 1)));
    if (d.key_copy) memcpy(d.key_copy, d.keys, sizeof(RusBlockKey) * (n + 1));
  }
  // The last load, and the one that decides the result.
  void* pitch = kalinor_load(folder, "pitch.par", "Cannot find file \"%s\", module %s.\n", "\tpitch initialization\t%s\n",
                             kalinor_read_pitch, 0);
  return pitch ? 1 : 0;
}
