// The resource file: a chain of key/value cells in static data segment 1.
#include "kernel/resource.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "kernel/message.h"
#include "kernel/standard.h"

namespace {

// RSRC_KEY_MAX characters and the terminating null.
constexpr int kLine = 320;  // line and key buffer

// The module's state: the resource file's descriptor and the resource folder.
struct Resources {
  SycStad* stad = nullptr;
  const char* folder = SYC_DATA_SYSTEM_DIR;
  uint32_t generation = 0;  // of segment 1 when loaded
};
Resources rs;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The descriptor while the segment that holds it still exists.
SycStad* live_stad() {
  // A changed generation means segment 1 was replaced since the load, so all the state goes back
  // to its defaults, the folder included.
  if (rs.stad && rs.generation != SycStaticDataGeneration(SYC_DATA_INIT)) rs = Resources{};
  return rs.stad;
}

}  // namespace

int rsrc_load(const char* name) {
  rs = Resources{};
  if (!name || !*name) name = "rsrc.dsc";
  SycStad* stad = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, name, "", SYC_DATA_SYSTEM_DIR,
                             static_cast<const char*>(nullptr));
  // The state keeps its defaults here, so later lookups get a null descriptor and find nothing.
  if (!stad) return 1;
  if (!SycLoadStad(rsrc_read, SYC_DATA_INIT, stad, nullptr)) {
    SycMessage(MSG_PERTE, "Impossible read of ressources file %s\n", stad->path);
    return 0;
  }
  rs.stad = stad;
  rs.generation = SycStaticDataGeneration(SYC_DATA_INIT);
  // No words make the empty key, which the header cell written by rsrc_read answers with the
  // folder.
  if (const char* folder = rsrc_find(SYC_DATA_INIT, stad, nullptr)) rs.folder = folder;
  return 1;
}

// Cells and texts refer to each other by segment offsets, not pointers, and every block is noted
// so that a failed load can give them all back.
int rsrc_read(int segment, SycStad* stad, void*) {
  FILE* in = fopen(stad->path, "r");
  if (!in) {
    SycMessage(MSG_ATTENTION, "Impossible to open ressource file %s\n", stad->path);
    return 0;
  }
  SycMessage(MSG_TRACE, "Ressources in\t\t\t%s\n", stad->path);
  int32_t header = SycStaticDataMalloc(segment, sizeof(SycRsrcCell));
  if (!header) {
    SycMessage(MSG_ATTENTION, "Impossible to get static memory for \n ressource file header\n\t%s\n", stad->path);
    fclose(in);
    return 0;
  }
  std::vector<int32_t> blocks{header};
  auto alloc = [&](size_t size) {
    int32_t off = SycStaticDataMalloc(segment, static_cast<int32_t>(size));
    if (off) blocks.push_back(off);
    return off;
  };
  auto cell = [&](int32_t off) { return SycStaticDataRef<SycRsrcCell>(segment, off); };
  auto text = [&](const char* from, size_t n) {
    int32_t off = alloc(n + 1);
    if (off) {
      char* p = SycStaticDataRef<char>(segment, off);
      memcpy(p, from, n);
      p[n] = 0;
    }
    return off;
  };
  stad->data = header;
  cell(header)->next = 0;

  const char* cut = strrchr(stad->path, '/');
  // The later of the two separators ends the folder and stays part of it: "/a/b/rsrc.dsc" gives
  // "/a/b/".
  if (const char* back = strrchr(stad->path, '\\'); back && (!cut || back > cut)) cut = back;
  std::string folder = cut ? std::string(static_cast<const char*>(stad->path), cut + 1) : std::string(".\\");
  int32_t folder_off = text(folder.data(), folder.size());
  bool ok = folder_off != 0;
  // The folder's terminating null doubles as the shared empty string: with "/a/b/" at offset 100,
  // empty is 105. It needs no block of its own.
  int32_t empty = folder_off + static_cast<int32_t>(folder.size());
  if (ok) {
    cell(header)->key = empty;
    cell(header)->value = folder_off;
  }
  int32_t last = header;
  char line[kLine];
  // Each line read gets a cell, even a blank one, whose key stays empty. The header comes first in
  // the chain, so it still answers the empty key.
  while (ok && fgetuns(line, kLine, in)) {
    int32_t c = alloc(sizeof(SycRsrcCell));
    if (!c) {
      ok = false;
      break;
    }
    cell(last)->next = c;
    *cell(c) = SycRsrcCell{empty, empty, 0};
    last = c;
    size_t key_len, value_at;
    // The first colon ends the key, and blanks before it are dropped; without a colon the first
    // blank ends it. Both "a.b : x y" and "a.b x y" give the key "a.b" and the value "x y".
    if (const char* colon = strchr(line, ':')) {
      key_len = static_cast<size_t>(colon - line);
      value_at = key_len + 1;
      while (key_len && is_space(line[key_len - 1])) --key_len;
    } else {
      key_len = 0;
      while (line[key_len] && !is_space(line[key_len])) ++key_len;
      value_at = key_len;
    }
    while (line[value_at] && is_space(line[value_at])) ++value_at;
    size_t value_len = strlen(line + value_at);
    // Offset 0 means the allocation failed. An empty key or value skips the allocation and keeps
    // the shared empty text.
    if (key_len && !(cell(c)->key = text(line, key_len))) ok = false;
    if (ok && value_len && !(cell(c)->value = text(line + value_at, value_len))) ok = false;
  }
  fclose(in);
  if (!ok) {
    SycMessage(MSG_ATTENTION, "missing static memory for ressource file\n\t%s\n", stad->path);
    for (int32_t off : blocks) SycStaticDataFree(segment, off);
    // With data 0, rsrc_find returns null for this descriptor instead of walking freed cells.
    stad->data = 0;
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  stad->state = SYC_STAD_LOADED;
  return 1;
}

const char* rsrc_find(int segment, const SycStad* stad, const char* const* words) {
  if (!stad || !stad->data) return nullptr;
  char key[kLine];
  size_t len = 0;
  key[0] = 0;
  for (int i = 0; words && words[i]; ++i) {
    size_t n = strlen(words[i]);
    size_t dot = i > 0 ? 1 : 0;
    // One byte stays for the null: a joined key of 319 characters fits, 320 are refused.
    if (len + dot + n >= kLine) {
      SycWhereId(nullptr, 0, 0, 0, "RESOURCE", 305);
      SycMessage(MSG_ATTENTION, "Ressource request for too much long properties list\n");
      return nullptr;
    }
    if (dot) key[len++] = '.';
    // Copying n + 1 bytes brings the null along, so key is a complete string after each word.
    memcpy(key + len, words[i], n + 1);
    len += n;
  }
  // Every offset is checked: the chain may come from a base file.
  int32_t off = stad->data;
  // The step limit ends the walk even if the offsets form a loop. When a key occurs twice, the
  // entry nearer the start of the file wins.
  for (int steps = 0; off && steps <= SYC_DATA_NB; ++steps) {
    if (!SycStaticDataHasRecord(segment, off, sizeof(SycRsrcCell))) return nullptr;
    const auto* c = SycStaticDataRef<const SycRsrcCell>(segment, off);
    const char* k = SycStaticDataText(segment, c->key);
    if (k && strcmp(k, key) == 0) return SycStaticDataText(segment, c->value);
    off = c->next;
  }
  return nullptr;
}

const char* rsrc_get(const char** folder, ...) {
  // Must come before rs.folder is read: a stale load resets the folder too, which pointed into the
  // old segment.
  SycStad* stad = live_stad();
  if (folder) {
    const char* base = SycStaticDataLoadedFolder();
    *folder = base ? base : rs.folder;
  }
  std::vector<const char*> words;
  va_list ap;
  va_start(ap, folder);
  while (const char* w = va_arg(ap, const char*)) words.push_back(w);
  va_end(ap);
  // The loop above stops at the caller's null without storing it, and rsrc_find needs one.
  words.push_back(nullptr);
  return rsrc_find(SYC_DATA_INIT, stad, words.data());
}
