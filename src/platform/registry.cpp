/*
 * Keeps registry keys and values in two text files, one per root, and answers the Reg calls from
 * them. An open key is only a root and a path in a process-wide map; no values are cached, so each
 * read parses the whole hive file again and sees what other processes wrote. Changes go through
 * modify, which takes a lock file, rereads the hive, applies the caller's edit and swaps in a new
 * file by rename. Names keep their spelling in the file but are compared without regard to ASCII
 * case.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

struct Value {
  std::string name;
  DWORD type = REG_SZ;
  std::string text;  // REG_SZ
  uint32_t number = 0;  // REG_DWORD
};
// path is relative to the root, with '\' between components and none at either end; an empty path
// is the root itself.
struct Key {
  std::string path;
  std::vector<Value> values;
};
struct Hive {
  std::vector<Key> keys;
  // While this is false modify refuses to write, since render would drop the lines that did not
  // parse.
  bool clean = true;  // every line parsed
};

// Open keys: handle -> root and path.
struct OpenKey {
  HKEY root;
  std::string path;
};
struct Registry {
  std::mutex m;
  std::map<HKEY, OpenKey> keys;
  HKEY next = 1;
};
Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
bool same(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// A variable set to an empty string counts as unset. The environment is read on each call, so a
// change takes effect with the next one.
std::string folder() {
  if (const char* d = getenv("SORELDA_REGISTRY"); d && *d) return d;
  if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/sorelda/registry";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/") + "/.config/sorelda/registry";
}

std::string hive_path(HKEY root) {
  return folder() + (root == HKEY_LOCAL_MACHINE ? "/local_machine.txt" : "/current_user.txt");
}

// Joins the non-empty components of a and b with '\'; false for a name with
// a control character.
bool join(const std::string& a, const char* b, std::string* out) {
  std::string all = a + "\\" + (b ? b : "");
  std::string path, part;
  // Runs one step past the end, where a '\' is supplied, so the last component is flushed like the
  // others. Empty components add nothing: Soft and \A\\B give Soft\A\B.
  for (size_t i = 0; i <= all.size(); i++) {
    char c = i < all.size() ? all[i] : '\\';
    // Paths stand unquoted in the [path] line of the hive, where a line break would end the line
    // early.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty()) path += (path.empty() ? "" : "\\") + part;
    part.clear();
  }
  *out = path;
  return true;
}

// Copies root and path out under the lock, so the caller can go on with them even if the key is
// closed meanwhile.
bool resolve(HKEY key, OpenKey* out) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    *out = OpenKey{key, ""};
    return true;
  }
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.keys.find(key);
  if (it == r.keys.end()) return false;
  *out = it->second;
  return true;
}

// ---- hive text ----

std::string quote(const std::string& s) {
  std::string out = "\"";
  // Control bytes are escaped so that a value fits on one line of the hive: byte 0x01 becomes
  // \x01. The bytes are taken as unsigned, else those from 0x80 up could compare as below 0x20.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at line[*at]; moves *at past it.
bool unquote(const std::string& line, size_t* at, std::string* out) {
  size_t i = *at;
  if (i >= line.size() || line[i] != '"') return false;
  out->clear();
  for (i++; i < line.size(); i++) {
    char c = line[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= line.size()) return false;
    switch (line[i]) {
      case '\\': *out += '\\'; break;
      case '"': *out += '"'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        if (i + 2 >= line.size()) return false;
        int h = hexdigit(line[i + 1]), l = hexdigit(line[i + 2]);
        if (h < 0 || l < 0) return false;
        *out += static_cast<char>(h * 16 + l);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

bool parse_value(const std::string& line, Value* v) {
  size_t at = 0;
  if (!unquote(line, &at, &v->name) || at >= line.size() || line[at] != '=') return false;
  at++;
  if (line.compare(at, 6, "dword:") == 0) {
    std::string digits = line.substr(at + 6);
    if (digits.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, hexadecimal and octal: 16, 0x10 and 020 all give 16. strtoull accepts
    // a minus sign and wraps the number, hence the check of the first character below.
    unsigned long long n = std::strtoull(digits.c_str(), &end, 0);
    if (*end || errno || n > 0xFFFFFFFFull || digits[0] == '-') return false;
    v->type = REG_DWORD;
    v->number = static_cast<uint32_t>(n);
    return true;
  }
  v->type = REG_SZ;
  return unquote(line, &at, &v->text) && at == line.size();
}

Hive load(HKEY root) {
  Hive h;
  FILE* f = std::fopen(hive_path(root).c_str(), "rb");
  // A missing file reads as an empty, clean hive, which lets the first write create it.
  if (!f) return h;
  std::string line;
  Key* key = nullptr;
  auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') return;
    if (line[0] == '[') {
      // The last ']' must end the line, so a path may itself contain one: [a]b] names a]b.
      size_t close = line.rfind(']');
      std::string path;
      if (close == std::string::npos || close + 1 != line.size() || !join("", line.substr(1, close - 1).c_str(), &path)) {
        h.clean = false;
        // Values under a bad header must not fall to the key before it.
        key = nullptr;
        return;
      }
      h.keys.push_back(Key{path, {}});
      // push_back may move the keys in memory, so the pointer is taken anew here; it holds until
      // the next header.
      key = &h.keys.back();
      return;
    }
    Value v;
    if (!key || !parse_value(line, &v)) {
      h.clean = false;
      return;
    }
    // Of two lines for the same name the later one wins, in the place of the first.
    for (Value& old : key->values)
      if (same(old.name, v.name)) {
        old = v;
        return;
      }
    key->values.push_back(v);
  };
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      take();
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  take();
  std::fclose(f);
  return h;
}

std::string render(const Hive& h) {
  std::string out;
  for (const Key& k : h.keys) {
    out += "[" + k.path + "]\n";
    for (const Value& v : k.values) {
      out += quote(v.name) + "=";
      out += v.type == REG_DWORD ? "dword:" + std::to_string(v.number) : quote(v.text);
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

Key* find_key(Hive& h, const std::string& path) {
  for (Key& k : h.keys)
    if (same(k.path, path)) return &k;
  return nullptr;
}

// A key exists when it is listed or is the parent of a listed key.
bool key_exists(Hive& h, const std::string& path) {
  if (path.empty() || find_key(h, path)) return true;
  // The closing '\' keeps App from matching Apple, while App\X still shows that App exists.
  std::string prefix = lower(path) + "\\";
  for (Key& k : h.keys)
    if (lower(k.path).compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool make_folders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Rereads the hive under its lock, lets change() edit it, and writes it back
// when change() answers ERROR_SUCCESS and *changed.
LONG modify(HKEY root, const std::function<LONG(Hive&, bool*)>& change) {
  std::string path = hive_path(root);
  if (!make_folders(folder())) return ERROR_ACCESS_DENIED;
  // The lock sits on a file of its own because rename replaces the hive file, and a lock on the
  // replaced file would no longer hold off the next writer.
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return ERROR_ACCESS_DENIED;
  while (flock(lock, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(lock);
      return ERROR_ACCESS_DENIED;
    }
  // Read only once the lock is held; an earlier copy could miss another writer's change and undo
  // it.
  Hive h = load(root);
  bool changed = false;
  LONG rc = change(h, &changed);
  if (rc == ERROR_SUCCESS && changed) {
    if (!h.clean) {
      rc = ERROR_BAD_FORMAT;
    } else {
      // Made beside the hive so that rename can replace it in one step. load takes no lock and
      // relies on finding either the old or the new text whole.
      std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
      std::string text = render(h);
      int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      bool ok = fd >= 0;
      for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
      }
      // The data is flushed before the rename makes it the hive. ok stands last in each test so
      // that fsync and close run even after a failed write.
      if (fd >= 0) ok = fsync(fd) == 0 && ok, ok = close(fd) == 0 && ok;
      if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
      if (!ok) {
        unlink(tmp.c_str());
        rc = ERROR_ACCESS_DENIED;
      }
    }
  }
  // The lock file is left in place: if it were removed, a writer waiting on the old one and a
  // newcomer with a fresh one could both hold a lock.
  flock(lock, LOCK_UN);
  close(lock);
  return rc;
}

HKEY add_key(HKEY root, const std::string& path) {
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.m);
  HKEY h = r.next++;
  r.keys[h] = OpenKey{root, path};
  return h;
}

LONG open_key(HKEY parent, const char* subkey, bool create, HKEY* result, DWORD* disposition) {
  OpenKey base;
  std::string path;
  if (!result || !resolve(parent, &base)) return ERROR_INVALID_HANDLE;
  if (!join(base.path, subkey, &path)) return ERROR_INVALID_PARAMETER;
  Hive h = load(base.root);
  bool existed = key_exists(h, path);
  if (!existed && !create) return ERROR_FILE_NOT_FOUND;
  if (!existed) {
    LONG rc = modify(base.root, [&](Hive& fresh, bool* changed) {
      // Another process may have added the key since the first look, so it is checked again under
      // the lock.
      if (!key_exists(fresh, path)) {
        fresh.keys.push_back(Key{path, {}});
        *changed = true;
      }
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = add_key(base.root, path);
  return ERROR_SUCCESS;
}

// Finds a value of an open key in a fresh read of its hive.
LONG find_value(HKEY key, const char* name, Value* out) {
  OpenKey k;
  if (!resolve(key, &k)) return ERROR_INVALID_HANDLE;
  Hive h = load(k.root);
  Key* found = find_key(h, k.path);
  // A key that exists only as the parent of a listed one has no entry here and so no values.
  if (!found) return ERROR_FILE_NOT_FOUND;
  for (Value& v : found->values)
    if (same(v.name, name ? name : "")) {
      *out = v;
      return ERROR_SUCCESS;
    }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

const char* RegistryFolder() {
  // The returned text stays valid until the same thread calls again.
  static thread_local std::string f;
  f = folder();
  return f.c_str();
}

LONG RegCreateKeyEx(HKEY parent, const char* subkey, DWORD, DWORD, HKEY* result, DWORD* disposition) {
  return open_key(parent, subkey, true, result, disposition);
}

LONG RegOpenKeyEx(HKEY parent, const char* subkey, DWORD, DWORD, HKEY* result) {
  return open_key(parent, subkey, false, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  Registry& r = reg();
  std::lock_guard<std::mutex> lock(r.m);
  return r.keys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, void* data, DWORD* size) {
  Value v;
  if (LONG rc = find_value(key, name, &v); rc != ERROR_SUCCESS) return rc;
  if (type) *type = v.type;
  // Text counts its closing NUL, so abc takes 4 bytes, as a number does.
  std::string bytes = v.type == REG_DWORD ? std::string(reinterpret_cast<const char*>(&v.number), 4)
                                          : v.text + '\0';
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The needed size is stored before the room is compared, so a call with null data and one that
  // gets ERROR_MORE_DATA both learn how much to provide.
  DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LONG RegGetString(HKEY key, const char* name, char* text, DWORD size) {
  Value v;
  if (LONG rc = find_value(key, name, &v); rc != ERROR_SUCCESS) return rc;
  // Numbers are shown signed: 0xFFFFFFFF gives -1.
  std::string s = v.type == REG_DWORD ? std::to_string(static_cast<int32_t>(v.number)) : v.text;
  if (!text || size < s.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(text, s.c_str(), s.size() + 1);
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  OpenKey k;
  if (!resolve(key, &k)) return ERROR_INVALID_HANDLE;
  Value v;
  v.name = name ? name : "";
  v.type = type;
  if (type == REG_DWORD) {
    if (size != 4 || !data) return ERROR_INVALID_PARAMETER;
    std::memcpy(&v.number, data, 4);
  } else if (type == REG_SZ) {
    const char* p = static_cast<const char*>(data);
    // Stops at the first NUL or at size, so data with and without a closing NUL store the same
    // text.
    v.text = p ? std::string(p, strnlen(p, size)) : std::string();
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return modify(k.root, [&](Hive& h, bool* changed) {
    Key* found = find_key(h, k.path);
    // The key may have been deleted since it was opened, or exist only through a key below it;
    // setting a value lists it.
    if (!found) {
      h.keys.push_back(Key{k.path, {}});
      found = &h.keys.back();
    }
    *changed = true;
    for (Value& old : found->values)
      if (same(old.name, v.name)) {
        old.type = v.type;
        old.text = v.text;
        old.number = v.number;
        return ERROR_SUCCESS;
      }
    found->values.push_back(v);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTree(HKEY parent, const char* subkey) {
  OpenKey base;
  std::string path;
  if (!resolve(parent, &base)) return ERROR_INVALID_HANDLE;
  // A null or empty subkey leads back to the parent itself, which is refused, and so is a root.
  if (!join(base.path, subkey, &path) || path.empty() || lower(path) == lower(base.path))
    return ERROR_INVALID_PARAMETER;
  return modify(base.root, [&](Hive& h, bool* changed) {
    if (!key_exists(h, path)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Deleting App drops App and App\X but keeps Apple. Handles open on a dropped key stay in the
    // map, and reads through them answer ERROR_FILE_NOT_FOUND until the key is listed again.
    std::string prefix = lower(path) + "\\";
    std::vector<Key> kept;
    for (Key& k : h.keys) {
      std::string l = lower(k.path);
      if (l != lower(path) && l.compare(0, prefix.size(), prefix) != 0) kept.push_back(k);
    }
    h.keys = std::move(kept);
    *changed = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

}  // namespace plat
