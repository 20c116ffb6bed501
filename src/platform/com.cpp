/*
 * Creates objects through a process-wide table of class factories guarded by one mutex.
 * Registering stores a counted reference under a cookie; creation looks the class id up, asks the
 * entry for IClassFactory and lets that make the object, all on a thread that has initialised
 * itself first. Registration as a local server is separate: it only writes registry keys, whose
 * path is built from the text form of the class id, and does not touch the table.
 */
#include "platform/com.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace plat {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Owns one reference to factory, taken on registration and dropped on revocation.
struct Entry {
  DWORD cookie;
  CLSID clsid;
  IUnknown* factory;
};
// The process's class factory table.
struct Classes {
  std::mutex m;
  std::vector<Entry> entries;
  DWORD next = 1;
};
// Allocated once and never deleted, so the table stays usable while static objects are destroyed
// at exit.
Classes& classes() {
  static Classes* c = new Classes;
  return *c;
}

// The thread's initialisation: how many calls are open and the model of the first.
struct ThreadInit {
  int count = 0;
  DWORD model = 0;
};
thread_local ThreadInit thread_init;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hexadecimal figures at text[*at]; false at any other character.
bool read_hex(const char* text, size_t* at, int n, uint32_t* out) {
  // Each figure shifts the value by four bits: "1F" gives 1, then 0x1F. The string end is no
  // figure, so reading stops there, and *at moves only past accepted figures.
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    int d = hex_value(text[*at]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
    (*at)++;
  }
  *out = v;
  return true;
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, 8) == 0;
}

void GuidToText(const GUID& g, char out[GUID_TEXT_SIZE]) {
  std::snprintf(out, GUID_TEXT_SIZE, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool GuidFromText(const char* text, GUID* g) {
  if (!text || !g || text[0] != '{') return false;
  // Field widths in figures; a dash follows each of the first four.
  static const int widths[] = {8, 4, 4, 4, 12};
  uint32_t parts[11];  // Data1, Data2, Data3, then the eight bytes of Data4
  size_t at = 1;
  int k = 0;
  for (int f = 0; f < 5; f++) {
    if (f < 3) {
      if (!read_hex(text, &at, widths[f], &parts[k++])) return false;
    } else {
      // The last two fields are read byte by byte, 2 and 6 bytes, filling parts[3] to parts[10].
      for (int b = 0; b < widths[f] / 2; b++)
        if (!read_hex(text, &at, 2, &parts[k++])) return false;
    }
    if (f < 4 && text[at++] != '-') return false;
  }
  // The second character is read only when the first is the brace, so the check cannot run past
  // the string end.
  if (text[at] != '}' || text[at + 1] != '\0') return false;
  g->Data1 = parts[0];
  g->Data2 = static_cast<uint16_t>(parts[1]);
  g->Data3 = static_cast<uint16_t>(parts[2]);
  for (int i = 0; i < 8; i++) g->Data4[i] = static_cast<uint8_t>(parts[3 + i]);
  return true;
}

HRESULT CoInitializeEx(void*, DWORD model) {
  ThreadInit& t = thread_init;
  // A refused call is not counted and needs no CoUninitialize. Once the count is back at 0, the
  // next call may choose another model.
  if (t.count > 0 && t.model != model) return RPC_E_CHANGED_MODE;
  if (t.count++ > 0) return S_FALSE;
  t.model = model;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (thread_init.count > 0) thread_init.count--;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  factory->AddRef();
  Classes& c = classes();
  std::lock_guard<std::mutex> lock(c.m);
  *cookie = c.next++;
  // A class id may be entered more than once; CoCreateInstance takes the earliest entry still in
  // the table.
  c.entries.push_back(Entry{*cookie, clsid, factory});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* factory = nullptr;
  {
    Classes& c = classes();
    std::lock_guard<std::mutex> lock(c.m);
    for (size_t i = 0; i < c.entries.size(); i++)
      if (c.entries[i].cookie == cookie) {
        factory = c.entries[i].factory;
        c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  if (!factory) return E_INVALIDARG;
  // Released after the lock is gone: the last Release may run the factory's destructor, and the
  // mutex is not recursive should that call back into the table.
  factory->Release();
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (thread_init.count == 0) return CO_E_NOTINITIALIZED;
  IUnknown* found = nullptr;
  {
    Classes& c = classes();
    std::lock_guard<std::mutex> lock(c.m);
    for (const Entry& e : c.entries)
      if (e.clsid == clsid) {
        found = e.factory;
        // The reference must be taken under the lock, or a revocation on another thread could free
        // the factory before it is used.
        found->AddRef();
        break;
      }
  }
  if (!found) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = nullptr;
  HRESULT r = found->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  found->Release();
  // A success code with a null pointer is also treated as a missing interface.
  if (FAILED(r) || !factory) return FAILED(r) ? r : E_NOINTERFACE;
  r = factory->CreateInstance(outer, iid, out);
  factory->Release();
  if (FAILED(r)) *out = nullptr;
  return r;
}

// malloc(0) may answer null, so one byte is asked for and null means only that memory ran out.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* p) { std::free(p); }

void ClassKeyPath(REFCLSID clsid, char* out, size_t size) {
  char text[GUID_TEXT_SIZE];
  GuidToText(clsid, text);
  std::snprintf(out, size, "Software\\Sorelda\\Classes\\%s", text);
}

HRESULT RegisterLocalServer(REFCLSID clsid, const char* prog_id, const char* description,
                            const char* path) {
  // The prefix takes 25 characters and the id 38, so with the string end 64 bytes are used.
  char key_path[96];
  ClassKeyPath(clsid, key_path, sizeof key_path);
  // Deleting the whole tree first keeps values of an earlier registration from surviving; a key
  // that was not there is no error.
  LONG rc = RegDeleteTree(HKEY_CURRENT_USER, key_path);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return E_ACCESSDENIED;
  struct Item {
    const char* subkey;
    const char* text;
  } items[] = {{"", description}, {"LocalServer32", path}, {"ProgID", prog_id}};
  for (const Item& item : items) {
    // The empty subkey stands for the class key itself and gets no backslash.
    std::string sub = std::string(key_path) + (*item.subkey ? "\\" : "") + item.subkey;
    HKEY key = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, sub.c_str(), REG_OPTION_NON_VOLATILE, KEY_WRITE, &key,
                       nullptr) != ERROR_SUCCESS)
      return E_ACCESSDENIED;
    const char* text = item.text ? item.text : "";
    // The stored length counts the string end, so an empty text is stored as one byte.
    rc = RegSetValueEx(key, "", REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return E_ACCESSDENIED;
  }
  return S_OK;
}

HRESULT UnregisterLocalServer(REFCLSID clsid) {
  char key_path[96];
  ClassKeyPath(clsid, key_path, sizeof key_path);
  LONG rc = RegDeleteTree(HKEY_CURRENT_USER, key_path);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : E_ACCESSDENIED;
}

}  // namespace plat
