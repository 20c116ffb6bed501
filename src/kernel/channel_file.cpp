/*
 * Builds the channel record that says which modules, voices, external lines and schedule each of
 * the three sets uses. canaux_load_with copies the module table, cuts the module names out of
 * their banners, finds the definition file and has canaux_read parse it; names must be cut first,
 * because mdl lines are matched against them. Reading starts from defaults, lets lines overwrite
 * the current set, then settles schedules and voice flags in finish. A record from a loaded base
 * goes through check_record before use. The module table and name copies live in syc_canaux, the
 * record and its texts in static data segments.
 */
#include "kernel/channel_file.h"
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "kernel/message.h"
#include "kernel/resource.h"
#include "kernel/standard.h"

SycCanauxState syc_canaux;

namespace {

const char* const kSetNames[SYC_SET_COUNT] = {"IN", "SYN", "OUT"};
const char* const kSetDump[SYC_SET_COUNT] = {"IN_SET", "SYN_SET", "OUT_SET"};
constexpr int kLineSize = 512;

bool begins(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Splits a text into words at any of the separators, in place.
struct Words {
  // Private copy, because next() writes terminators into it; input beyond 511 characters is cut.
  // Returned words point in here and die with the object.
  char text[kLineSize];
  char* cursor;
  const char* seps;
  Words(const char* from, const char* separators) : seps(separators) {
    std::strncpy(text, from, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    cursor = text;
  }
  // Next non-empty word, or null.
  char* next() {
    cursor += std::strspn(cursor, seps);
    if (!*cursor) return nullptr;
    char* word = cursor;
    cursor += std::strcspn(cursor, seps);
    // Stepping past the terminator lets the next call resume there; after a word that ends the
    // text the cursor stays on the end and the next call gives null.
    if (*cursor) *cursor++ = '\0';
    return word;
  }
};

constexpr const char* kBlanks = " \t\n\r";

// The reader's working state for one file.
struct Reader {
  const char* path;
  SycCanaux* c;
  int set = SYC_SET_SYN;  // lines before the first set line fill SYN
  // Last row of the module table. It fills every set until an mdl line replaces it, and finish
  // tests the IN set against it.
  int null_row;
};

bool fail(const char* format, const char* a = nullptr, const char* b = nullptr) {
  SycMessage(MSG_FATALE, format, a, b);
  return false;
}

// Keywords are tried before numbers. Other text without leading digits reads as 0 through strtol
// and is refused like a period outside 50 to 1000; "100" gives 100 with *ok set.
int32_t schedule_of(const char* word, bool* ok) {
  *ok = true;
  if (same(word, "standard") || same(word, "polled")) return SYC_SCHED_STANDARD;
  if (begins(word, "pass")) return SYC_SCHED_PASSED;
  if (same(word, "null") || same(word, "no") || begins(word, "extern")) return SYC_SCHED_NONE;
  long v = std::strtol(word, nullptr, 10);
  // Clamped before the cast to 32 bits, so an oversized number is refused as INT_MAX rather than
  // cut down to a value that might pass.
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *ok = v >= 50 && v <= 1000;
  return static_cast<int32_t>(v);
}

bool set_line(Reader& r, const char* first, const char* rest) {
  r.set = first[0] == 'I' ? SYC_SET_IN : first[0] == 'S' ? SYC_SET_SYN : SYC_SET_OUT;
  Words w(rest, kBlanks);
  const char* word = w.next();
  if (!word) return true;
  bool ok;
  int32_t s = schedule_of(word, &ok);
  if (!ok) {
    SycMessage(MSG_FATALE,
               "Periodicite d'appel ( %d) incorrecte dans %s, ensemble %s. ( entre 50 et 1000 ms.)\n",
               s, r.path, kSetNames[r.set]);
    return false;
  }
  r.c->schedule[r.set] = s;
  return true;
}

bool task_line(Reader& r, const char* rest) {
  SycChannel& ch = r.c->set[r.set];
  int count = 0;
  SycModule* modules = syc_canaux.modules;
  Words w(rest, " \t:,.*;\n");
  while (const char* word = w.next()) {
    if (count == SYC_CANAUX_TASKS) {
      SycMessage(MSG_FATALE, "Trop de taches declarees dans %s, ensemble %s, canal #%d. (max %d)\n",
                 r.path, kSetNames[r.set], 1, SYC_CANAUX_TASKS);
      return false;
    }
    int row = -1;
    for (int m = 0; m < syc_canaux.count && row < 0; ++m)
      if (modules[m].Name && same(modules[m].Name, word)) row = m;
    if (row < 0) {
      SycMessage(MSG_FATALE, "Tache inconnue dans %s, ensemble %s, canal #%d: %s\n", r.path,
                 kSetNames[r.set], 1, word);
      return false;
    }
    ch.modules[count++] = row;
    r.c->module_used[row] = 1;
  }
  // A later mdl line of the same set overwrites the list from slot 0, while modules of the earlier
  // line stay marked as used.
  ch.count = count;
  r.c->set_defined[r.set] = 1;
  return true;
}

// A copy of text in the static data segment: its offset, or 0 for no room.
int32_t static_text(int segment, const char* text) {
  size_t size = std::strlen(text) + 1;
  int32_t off = SycStaticDataMalloc(segment, static_cast<int32_t>(size));
  if (off) std::memcpy(SycStaticDataPtr(segment, off), text, size);
  return off;
}

bool line_line(Reader& r, const char* rest) {
  if (r.set == SYC_SET_SYN) {
    SycMessage(MSG_FATALE, "Ligne de communication externe dans l'ensemble SYN dans %s, canal #%d.)\n",
               r.path, 1);
    return false;
  }
  SycChannel& ch = r.c->set[r.set];
  Words w(rest, " \t,\n");
  const char* word = w.next();
  const char* name = nullptr;
  if (word) {
    static const struct { const char* word; int32_t method; } kMethods[] = {
        {"syc", SYC_ITF_SYC}, {"syc_nblk", SYC_ITF_NBLK}, {"plain", SYC_ITF_PLAIN},
        {"null", SYC_ITF_NULL}};
    // The first word counts as the line's name unless it is a method word: "foo" gives method syc
    // and line foo, "plain foo" gives plain and foo, and "null" alone gives null with the standard
    // line.
    name = word;
    ch.method = SYC_ITF_SYC;
    for (const auto& m : kMethods)
      if (strcasecmp(word, m.word) == 0) {
        ch.method = m.method;
        name = w.next();
      }
  }
  if (!name || !*name) {
    ch.line = syc_canaux.stdname;
  } else {
    size_t len = std::strlen(name);
    int32_t off = static_text(SYC_DATA_EXEC, name);
    if (!off) {
      SycMessage(MSG_FATALE,
                 "Allocation memoire statique impossible pour les lignes externes dans %s, ensemble "
                 "%s, canal #%d.)\n",
                 r.path, kSetNames[r.set], 1);
      return false;
    }
    // A long name only draws warnings; it is already stored whole and the read goes on.
    if (len >= SYC_CANAUX_LINE) {
      SycMessage(MSG_INTERVENTION, "Nom de ligne externe tres long dans %s, ensemble %s, canal #%d.):\n",
                 r.path, r.set == SYC_SET_IN ? "IN" : "OUT", 1);
      SycMessage(MSG_INTERVENTION, "\t%s\n", name);
      SycMessage(MSG_INTERVENTION, "\tDanger uniquement pour fonction interactive\n");
    }
    ch.line = off;
  }
  r.c->set_defined[r.set] = 1;
  return true;
}

// Flags follow word order: the first voice gets FIRST, later ones MORE, and those behind a
// separate ";" AFTER. With voices A, B, C and default A, "B ; +" marks B FIRST, then A and C
// AFTER. A voice keeps the first flag it gets, apart from the default one, which can be raised to
// FIRST.
void voice_line(Reader& r, const char* rest) {
  int32_t* flags = r.c->set[r.set].voice_flags;
  const int count = syc_vox.count < MAX_SYC_VOX ? syc_vox.count : MAX_SYC_VOX;
  const int def = syc_vox.default_index;
  for (int v = 0; v < count; ++v) flags[v] = VOX_FLAG_OFF;
  int mark = VOX_FLAG_FIRST;
  Words w(rest, " \t,\n");
  while (const char* word = w.next()) {
    if (same(word, ";")) {
      mark = VOX_FLAG_AFTER;
    } else if (same(word, "+") || same(word, "all") || begins(word, "tou")) {
      for (int v = 0; v < count; ++v)
        if (flags[v] == VOX_FLAG_OFF) flags[v] = mark == VOX_FLAG_FIRST ? VOX_FLAG_MORE : mark;
      // No voice was named before the "all" word, so the default one leads: with "+" alone and
      // default A, voices A, B, C end as FIRST, MORE, MORE.
      if (mark == VOX_FLAG_FIRST) flags[def] = VOX_FLAG_FIRST;
    } else {
      int v = vox_index(word);
      if (v < 0) {
        SycMessage(MSG_ATTENTION, "Unknown voice in %s : %s\n", r.path, word);
        // An unknown voice in first place stands for the default voice; later ones are skipped.
        if (mark != VOX_FLAG_FIRST) continue;
        v = def;
      }
      if (flags[v] == VOX_FLAG_OFF) flags[v] = mark;
      if (mark == VOX_FLAG_FIRST) mark = VOX_FLAG_MORE;
    }
  }
  if (mark == VOX_FLAG_FIRST) flags[def] = VOX_FLAG_FIRST;
  r.c->set_defined[r.set] = 1;
}

bool param_line(Reader& r, const char* line, const char* first) {
  size_t key = std::strlen(first);
  // A bare prm, or one followed by a single separator, changes nothing and does not define the
  // set.
  if (!line[key] || !line[key + 1]) return true;
  // The rest is stored as one text without splitting: in "prm -a -b" key is 3, so the copy starts
  // at offset 4 with -a.
  int32_t off = static_text(SYC_DATA_INIT, line + key + 1);
  if (!off) {
    SycMessage(MSG_FATALE,
               "Allocation memoire statique impossible pour les parametres dans %s, ensemble %s, "
               "canal #%d.)\n",
               r.path, kSetNames[r.set], 1);
    return false;
  }
  r.c->set[r.set].params = off;
  r.c->set_defined[r.set] = 1;
  return true;
}

// Handles one line of the section by its first word.
bool handle_line(Reader& r, const char* line) {
  Words head(line, kBlanks);
  const char* first = head.next();
  if (!first) return true;
  const char* rest = line + std::strlen(first);
  // Prefix tests accept longer forms such as IN_SET, the form that dump writes.
  if (begins(first, "IN") || begins(first, "SYN") || begins(first, "OUT"))
    return set_line(r, first, rest);
  if (same(first, "canal") || same(first, "channel"))
    return fail("lignes \"canal\" interdites pour SYC_1, dans %s\n", r.path);
  if (same(first, "mdl")) return task_line(r, rest);
  if (same(first, "i/o")) return line_line(r, rest);
  if (same(first, "vox")) {
    voice_line(r, rest);
    return true;
  }
  if (same(first, "prm")) return param_line(r, line, first);
  if (same(first, "CONNECT"))
    return fail("lignes \"CONNECT\" interdites pour SYC_1, dans %s\n", r.path);
  if (begins(first, "GROUP")) return true;
  SycMessage(MSG_FATALE, "Cle de ligne (%s) inconnue dans %s\n", first, r.path);
  return false;
}

// Reads the lines of the file's section for the process (null: the whole file).
bool read_section(Reader& r, FILE* f, const char* process) {
  char buf[kLineSize];
  const char* line;
  const bool named = process && *process;
  if (named) {
    bool found = false;
    while (!found && (line = fgetuns(buf, sizeof buf, f))) {
      Words w(line, kBlanks);
      const char* first = w.next();
      if (!first || !begins(first, "PROCES")) continue;
      const char* second = w.next();
      found = second && same(second, process);
    }
    if (!found) {
      SycMessage(MSG_FATALE, " Undeclared process %s in %s.\n", process, r.path);
      return false;
    }
  }
  while ((line = fgetuns(buf, sizeof buf, f))) {
    if (begins(line, "PROCES")) {
      const int32_t* d = r.c->set_defined;
      // A named section ends at the next PROCES line. Without a name, such lines are skipped until
      // some set has been defined by an mdl, i/o, vox or prm line; a schedule alone does not
      // count. The first section that defines a set is then also the last one read.
      if (named || d[0] || d[1] || d[2]) break;
      continue;
    }
    if (!handle_line(r, line)) return false;
  }
  return true;
}

void dump(const SycCanaux* c) {
  SycModule* modules = syc_canaux.modules;
  const int voices = syc_vox.count < MAX_SYC_VOX ? syc_vox.count : MAX_SYC_VOX;
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    char text[32];
    SycMessage(MSG_TRACE, "%s\t%s\t\t\t// %d canaux\n", kSetDump[s],
               canaux_schedule_text(c->schedule[s], text, sizeof text), c->channels[s]);
    const SycChannel& ch = c->set[s];
    SycMessage(MSG_TRACE, "\tcanal\t// #%d\n", 1);
    SycMessage(MSG_TRACE, "\t\tmdl\t");
    for (int t = 0; t < ch.count && t < SYC_CANAUX_TASKS; ++t) {
      int row = ch.modules[t];
      const char* name = row >= 0 && row < syc_canaux.count ? modules[row].Name : nullptr;
      SycMessage(MSG_TRACE, "%s ", name ? name : "?");
    }
    SycMessage(MSG_TRACE, "\t// taches\n");
    if (ch.line)
      SycMessage(MSG_TRACE, "\t\ti/o\t%s\t// lignes externes\n",
                 SycStaticDataText(SYC_DATA_EXEC, ch.line));
    SycMessage(MSG_TRACE, "\t\tvox\t");
    // One pass per flag lists voices in the form voice_line reads: with A MORE, B FIRST and C
    // AFTER the output is "B A ; C".
    for (int flag = VOX_FLAG_FIRST; flag <= VOX_FLAG_AFTER; ++flag) {
      bool first = true;
      for (int v = 0; v < voices; ++v) {
        if (ch.voice_flags[v] != flag) continue;
        if (flag == VOX_FLAG_AFTER && first) SycMessage(MSG_TRACE, "; ");
        first = false;
        SycMessage(MSG_TRACE, "%s ", vox_get(v));
      }
    }
    SycMessage(MSG_TRACE, "\t// voix traitees\n");
    if (ch.params)
      SycMessage(MSG_TRACE, "\t\tprm\t%s\t// parametres des taches\n",
                 SycStaticDataText(SYC_DATA_INIT, ch.params));
  }
}

void finish(Reader& r) {
  SycCanaux* c = r.c;
  // Both conditions are taken before any schedule changes. With IN at 100 ms, or with the null
  // module as its first task, a passed SYN set becomes standard.
  const bool in_null = c->set[SYC_SET_IN].modules[0] == r.null_row;
  const bool in_period = c->schedule[SYC_SET_IN] >= 50;
  if ((in_null || in_period) && c->schedule[SYC_SET_SYN] == SYC_SCHED_PASSED)
    c->schedule[SYC_SET_SYN] = SYC_SCHED_STANDARD;
  // For a file that defines nothing, the defaults end as IN external, SYN standard and OUT passed.
  if (in_null && c->schedule[SYC_SET_IN] == SYC_SCHED_STANDARD)
    c->schedule[SYC_SET_IN] = SYC_SCHED_NONE;
  // Dumped before the names are emptied, so the trace still shows "-" or stdin.
  dump(c);
  for (auto& ch : c->set) {
    if (!ch.line) continue;
    char* name = SycStaticDataRef<char>(SYC_DATA_EXEC, ch.line);
    if (same(name, "-") || same(name, "stdin") || same(name, "stdout")) name[0] = '\0';
  }
  SycStaticDataRef<char>(SYC_DATA_EXEC, syc_canaux.stdname)[0] = '\0';
  // Each module keeps the smallest non-zero flag of the sets it runs in.
  for (const auto& ch : c->set)
    for (int t = 0; t < ch.count && t < SYC_CANAUX_TASKS; ++t) {
      int row = ch.modules[t];
      if (row < 0 || row >= MAX_SYC_MODULE) continue;
      for (int v = 0; v < MAX_SYC_VOX; ++v) {
        // Sets are merged per voice: AFTER in one set and MORE in another leave MORE, while OFF
        // does not hide a flag.
        int32_t f = ch.voice_flags[v];
        int32_t& m = c->module_flags[row][v];
        if (f != 0 && (m == 0 || f < m)) m = f;
      }
    }
}

// A text offset of a saved record: 0, or a terminated text on a block
// boundary of the segment.
bool text_offset(int segment, int32_t offset) {
  return offset == 0 || (offset % 4 == 0 && SycStaticDataText(segment, offset) != nullptr);
}

// Checks the channel record of a loaded base against what the file reader
// writes; returns null when sound, else what is wrong.
const char* check_record(const SycCanaux* c) {
  const int rows = syc_canaux.count;
  auto flag = [](int32_t f) { return f >= VOX_FLAG_OFF && f <= VOX_FLAG_AFTER; };
  for (int m = 0; m < MAX_SYC_MODULE; ++m) {
    if (c->module_used[m] != 0 && (c->module_used[m] != 1 || m >= rows)) return "incorrect module use";
    for (int v = 0; v < MAX_SYC_VOX; ++v)
      if (!flag(c->module_flags[m][v])) return "incorrect module voice flag";
  }
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    const SycChannel& ch = c->set[s];
    const int32_t sched = c->schedule[s];
    if (c->set_defined[s] != 0 && c->set_defined[s] != 1) return "incorrect set definition";
    if (c->channels[s] != 1) return "incorrect channel count";
    // Either a schedule code from PASSED to NONE or a period of 50 to 1000 ms, so 49 is refused.
    if (sched < SYC_SCHED_PASSED || (sched > SYC_SCHED_NONE && (sched < 50 || sched > 1000)))
      return "incorrect set schedule";
    if (ch.count < 0 || ch.count > SYC_CANAUX_TASKS) return "incorrect task count";
    // Slots beyond count are checked too: the reader starts from a zeroed record, so an unfilled
    // slot holds row 0, which is valid.
    for (int t = 0; t < SYC_CANAUX_TASKS; ++t) {
      const int32_t row = ch.modules[t];
      if (row < 0 || row >= rows) return "incorrect task module";
      // The last row is exempt because the defaults put it in a set without marking it used.
      if (t < ch.count && row != rows - 1 && c->module_used[row] != 1) return "incorrect task module";
    }
    if (ch.method != SYC_ITF_SYC && ch.method != SYC_ITF_NBLK && ch.method != SYC_ITF_PLAIN &&
        ch.method != SYC_ITF_NULL && ch.method != SYC_ITF_BUFT)
      return "incorrect line method";
    // SYN has no line: its default is 0 and line_line refuses i/o there.
    if ((s == SYC_SET_SYN && ch.line != 0) || !text_offset(SYC_DATA_EXEC, ch.line))
      return "incorrect external line";
    if (!text_offset(SYC_DATA_INIT, ch.params)) return "incorrect task parameters";
    for (int v = 0; v < MAX_SYC_VOX; ++v)
      if (!flag(ch.voice_flags[v])) return "incorrect set voice flag";
  }
  return nullptr;
}

}  // namespace

void canaux_reset() {
  if (syc_canaux.versions) {
    // Module names may point into these copies, so the table of modules is cleared in the same
    // call.
    for (int m = 0; m < syc_canaux.count; ++m) std::free(syc_canaux.versions[m].copy);
    std::free(syc_canaux.versions);
  }
  syc_canaux = SycCanauxState{};
}

int canaux_use_modules(SycModule* const* table, int count) {
  canaux_reset();
  if (!table || count < 1 || count > MAX_SYC_MODULE) {
    SycMessage(MSG_FATALE, "Table des modules incorrecte (%d modules, max %d)\n", count,
               MAX_SYC_MODULE);
    return 0;
  }
  for (int m = 0; m < count; ++m) {
    if (!table[m]) {
      SycMessage(MSG_FATALE, "Table des modules incorrecte (module %d absent)\n", m);
      canaux_reset();
      return 0;
    }
    // Rows are copied because names and functions are changed later; the caller's table stays as
    // it was. The last row must be the null module, which serves as default task and lends its
    // stream functions.
    syc_canaux.modules[m] = *table[m];
  }
  syc_canaux.count = count;
  return 1;
}

SycModule* canaux_modules(int* count) {
  if (count) *count = syc_canaux.count;
  return syc_canaux.count ? syc_canaux.modules : nullptr;
}

// Splits each banner in a private copy: "abc v some text" gives Name abc, version v and rest "some
// text". Names without a blank need no copy and keep empty version and rest. Needs the table from
// canaux_use_modules and must run before the file is read.
int module_versions() {
  const int count = syc_canaux.count;
  auto* table = static_cast<SycModuleVersion*>(std::calloc(count ? count : 1, sizeof(SycModuleVersion)));
  if (!table) {
    SycMessage(MSG_FATALE, "impossible dynamic memory allocation  for SycModuleVersion in %s, line %d\n",
               "TASK", 1077);
    return 0;
  }
  for (int m = 0; m < count; ++m) {
    SycModuleVersion& e = table[m];
    e.version = e.rest = "";
    const char* banner = syc_canaux.modules[m].Name;
    if (!banner || !std::strpbrk(banner, " \t\n")) continue;
    e.copy = strdup(banner);
    if (!e.copy) {
      SycMessage(MSG_FATALE,
                 "impossible dynamic memory allocation  for SycModuleVersion in %s, line %d\n",
                 "TASK", 1077);
      for (int k = 0; k < m; ++k) std::free(table[k].copy);
      std::free(table);
      return 0;
    }
    char* p = e.copy + std::strspn(e.copy, " \t\n");
    const char* name = p;
    p += std::strcspn(p, " \t\n");
    if (*p) *p++ = '\0';
    p += std::strspn(p, " \t\n");
    if (*p) {
      e.version = p;
      p += std::strcspn(p, " \t\n");
      if (*p) *p++ = '\0';
      p += std::strspn(p, " \t");
      p[std::strcspn(p, "\n")] = '\0';
      e.rest = p;
    }
    syc_canaux.modules[m].Name = name;
  }
  syc_canaux.versions = table;
  return 1;
}

const char* canaux_schedule_text(int32_t schedule, char* buffer, size_t size) {
  switch (schedule) {
    case SYC_SCHED_PASSED: return "passed by standard syc scheduling";
    case SYC_SCHED_STANDARD: return "standard syc scheduling";
    case SYC_SCHED_NONE: return "external scheduling";
    // Only a period is written to buffer; the codes return constant texts, so callers must use the
    // result.
    default: std::snprintf(buffer, size, "%d ms periodic scheduling", schedule); return buffer;
  }
}

// Reader passed to SycLoadStad; user is the process name. The record's offset goes into stad->data
// only after a full read, so it stays 0 on each failure.
int canaux_read(int segment, SycStad* stad, void* user) {
  const char* process = static_cast<const char*>(user);
  stad->data = 0;
  FILE* f = std::fopen(stad->path, "r");
  if (!f) {
    SycMessage(MSG_FATALE, "impossible to open channel definition file %s\n", stad->path);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  SycMessage(MSG_TRACE, "Channel definition in\t%s\n", stad->path);
  int32_t off = SycStaticDataCalloc(segment, 1, sizeof(SycCanaux));
  if (!off) {
    SycMessage(MSG_FATALE, "impossible static memory allocation  for proc in %s, line %d\n", "TASK",
               277);
    std::fclose(f);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  // Two zeroed bytes, so writing '-' leaves a terminated text; it stands for the standard line in
  // both IN and OUT.
  int32_t stdname = SycStaticDataCalloc(SYC_DATA_EXEC, 1, 2);
  if (!stdname) {
    SycMessage(MSG_FATALE, "impossible static memory allocation  for stdname in %s, line %d\n",
               "TASK", 294);
    SycStaticDataFree(segment, off);
    std::fclose(f);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  SycStaticDataRef<char>(SYC_DATA_EXEC, stdname)[0] = '-';
  syc_canaux.stdname = stdname;
  auto* c = SycStaticDataRef<SycCanaux>(segment, off);
  // Needs the module table in place, as the null row is its last one.
  Reader r{stad->path, c, SYC_SET_SYN, syc_canaux.count - 1};
  static const int32_t kSchedule[] = {SYC_SCHED_STANDARD, SYC_SCHED_PASSED, SYC_SCHED_PASSED};
  // BUFT comes only from this default; no i/o word selects it.
  static const int32_t kMethod[] = {SYC_ITF_SYC, SYC_ITF_BUFT, SYC_ITF_SYC};
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    SycChannel& ch = c->set[s];
    c->channels[s] = 1;
    c->schedule[s] = kSchedule[s];
    ch.count = 1;
    ch.modules[0] = r.null_row;
    ch.method = kMethod[s];
    ch.line = s == SYC_SET_SYN ? 0 : stdname;
    // Voice 0 leads until a vox line resets the flags of the known voices.
    for (int v = 0; v < MAX_SYC_VOX; ++v) ch.voice_flags[v] = v == 0 ? VOX_FLAG_FIRST : VOX_FLAG_AFTER;
  }
  bool ok = read_section(r, f, process);
  std::fclose(f);
  if (!ok) {
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  finish(r);
  stad->data = off;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

SycCanaux* canaux_load_with(SycModule* const* table, int count, const char* process,
                            const char* name) {
  if (!canaux_use_modules(table, count) || !module_versions()) return nullptr;
  if (!name || !*name) name = rsrc_get(nullptr, "Syc", "CanauxDsc", nullptr);
  if (!name || !*name) name = SYC_CANAUX_DEFAULT_FILE;
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, name, "", SYC_DATA_SYSTEM_DIR, nullptr);
  if (!stad) {
    SycMessage(MSG_FATALE, "impossible to find channel definition file %s\n", name);
    return nullptr;
  }
  if (!SycLoadStad(canaux_read, SYC_DATA_INIT, stad, const_cast<char*>(process)) || !stad->data) {
    SycMessage(MSG_FATALE, "impossible to read channel definition file %s\n", stad->path);
    return nullptr;
  }
  if (SycStaticDataMode() == SYC_DATA_LOADED) {
    // The extent is checked first because check_record reads the whole structure.
    if (!SycStaticDataHasRecord(SYC_DATA_INIT, stad->data, sizeof(SycCanaux))) {
      SycStaticDataRefuse("channel record outside its segment");
      return nullptr;
    }
    if (const char* why = check_record(SycStaticDataRef<SycCanaux>(SYC_DATA_INIT, stad->data))) {
      SycStaticDataRefuse(why);
      return nullptr;
    }
  }
  syc_canaux.record = stad->data;
  auto* c = SycStaticDataRef<SycCanaux>(SYC_DATA_INIT, stad->data);
  SycModule& null_module = syc_canaux.modules[syc_canaux.count - 1];
  for (int m = 0; m < syc_canaux.count; ++m) {
    SycModule& mod = syc_canaux.modules[m];
    // Unused modules keep their row, so indexes stay valid, but lose their init and term
    // functions. This can include the null module, whose stream functions can still be lent.
    if (!c->module_used[m]) {
      mod.ModInit = nullptr;
      mod.ModTerm = nullptr;
      continue;
    }
    // Used modules borrow each absent stream function from the null module, so these pointers are
    // non-null wherever the null module has them.
    if (!mod.OpenIn) mod.OpenIn = null_module.OpenIn;
    if (!mod.CloseIn) mod.CloseIn = null_module.CloseIn;
    if (!mod.GetItem) mod.GetItem = null_module.GetItem;
    if (!mod.GetData) mod.GetData = null_module.GetData;
    if (!mod.OpenOut) mod.OpenOut = null_module.OpenOut;
    if (!mod.CloseOut) mod.CloseOut = null_module.CloseOut;
    if (!mod.PutItem) mod.PutItem = null_module.PutItem;
  }
  return c;
}
