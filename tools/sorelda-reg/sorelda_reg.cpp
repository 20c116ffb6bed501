// sorelda-reg: reads and sets values of the registry hives.
//   sorelda-reg get KEY NAME
//   sorelda-reg set KEY NAME sz|dword VALUE
// KEY starts with its root: HKLM or HKEY_LOCAL_MACHINE, HKCU or
// HKEY_CURRENT_USER (any letter case), then '\' and the key's path.
// A DWORD is printed in decimal. Exit status 0 on success, 1 when the key or
// value is missing or cannot be written, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/registry.h"

using namespace plat;

// The usage text: on standard output when asked for (status 0), else on
// standard error (status 2).
static int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: sorelda-reg get KEY NAME\n"
               "       sorelda-reg set KEY NAME sz|dword VALUE\n"
               "KEY: HKLM\\path or HKCU\\path (registry folder: %s)\n",
               RegistryFolder());
  return to == stdout ? 0 : 2;
}

// Splits "ROOT\path" into the root and the path; false for an unknown root.
static bool split_key(const char* key, HKEY* root, std::string* path) {
  const char* sep = std::strchr(key, '\\');
  std::string head = sep ? std::string(key, sep) : std::string(key);
  *path = sep ? sep + 1 : "";
  if (!strcasecmp(head.c_str(), "HKLM") || !strcasecmp(head.c_str(), "HKEY_LOCAL_MACHINE"))
    *root = HKEY_LOCAL_MACHINE;
  else if (!strcasecmp(head.c_str(), "HKCU") || !strcasecmp(head.c_str(), "HKEY_CURRENT_USER"))
    *root = HKEY_CURRENT_USER;
  else
    return false;
  return true;
}

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) return usage(stdout);
  if (argc < 4) return usage();
  bool get = !std::strcmp(argv[1], "get"), set = !std::strcmp(argv[1], "set");
  if ((get && argc != 4) || (set && argc != 6) || (!get && !set)) return usage();
  HKEY root;
  std::string path;
  if (!split_key(argv[2], &root, &path)) return usage();
  HKEY key;
  if (get) {
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      std::fprintf(stderr, "sorelda-reg: no key %s\n", argv[2]);
      return 1;
    }
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key, argv[3], nullptr, nullptr, &size);
    std::string text(size + 16, '\0');
    if (rc == ERROR_SUCCESS) rc = RegGetString(key, argv[3], text.data(), static_cast<DWORD>(text.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
      std::fprintf(stderr, "sorelda-reg: no value %s in %s\n", argv[3], argv[2]);
      return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
  }
  LONG rc;
  if (!std::strcmp(argv[4], "dword")) {
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(argv[5], &end, 0);
    if (!*argv[5] || *end || errno || n < INT32_MIN || n > UINT32_MAX) return usage();
    uint32_t value = static_cast<uint32_t>(n);
    if ((rc = RegCreateKeyEx(root, path.c_str(), 0, KEY_WRITE, &key, nullptr)) == ERROR_SUCCESS) {
      rc = RegSetValueEx(key, argv[3], REG_DWORD, &value, 4);
      RegCloseKey(key);
    }
  } else if (!std::strcmp(argv[4], "sz")) {
    if ((rc = RegCreateKeyEx(root, path.c_str(), 0, KEY_WRITE, &key, nullptr)) == ERROR_SUCCESS) {
      rc = RegSetValueEx(key, argv[3], REG_SZ, argv[5], static_cast<DWORD>(std::strlen(argv[5]) + 1));
      RegCloseKey(key);
    }
  } else {
    return usage();
  }
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "sorelda-reg: cannot write %s (error %d)\n", argv[2], rc);
    return 1;
  }
  return 0;
}
