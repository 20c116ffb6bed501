// The registry: keys holding named REG_SZ and REG_DWORD values, kept per
// root in a text file ("hive") of the registry folder:
//   SORELDA_REGISTRY when set, else "$XDG_CONFIG_HOME/sorelda/registry",
//   else "$HOME/.config/sorelda/registry";
// "local_machine.txt" for HKEY_LOCAL_MACHINE, "current_user.txt" for
// HKEY_CURRENT_USER. A hive reads
//   [SOFTWARE\Vendor\Product]
//   "Name"="text with \\ \" \n \r \t \xHH escapes"
//   "Count"=dword:16
// Key and value names compare without letter case; a key name is never used
// as a file path. Every change rereads the hive and rewrites it whole under
// an exclusive lock on "<hive>.lock" through a temporary file renamed over
// it, so parallel writers neither corrupt the file nor lose updates. Lines
// starting with '#' are skipped and not kept; a hive with any other line that
// does not parse is read as far as it goes and never rewritten (ERROR_BAD_FORMAT).
#pragma once
#include "platform/base.h"

namespace plat {

using HKEY = uint32_t;
using LONG = int32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

enum : DWORD { REG_SZ = 1, REG_DWORD = 4 };
enum : DWORD { KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F };
enum : DWORD { REG_OPTION_NON_VOLATILE = 0 };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// The registry folder (see above).
const char* RegistryFolder();

// Opens subkey (components joined by '\') of an open key or root, creating
// it and its parents when missing; *disposition (when given) tells which.
// ERROR_SUCCESS or an error code.
LONG RegCreateKeyEx(HKEY parent, const char* subkey, DWORD options, DWORD access, HKEY* result,
                    DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY parent, const char* subkey, DWORD options, DWORD access, HKEY* result);
LONG RegCloseKey(HKEY key);

// Reads a value: *type gets REG_SZ or REG_DWORD; data (may be null) gets the
// text with its string end or the 4-byte number; *size holds the room and
// gets the bytes needed (ERROR_MORE_DATA when data is too small).
// ERROR_FILE_NOT_FOUND when there is no such value.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, void* data, DWORD* size);
// Reads a value as text: REG_SZ as it is, REG_DWORD as its signed decimal
// form. ERROR_MORE_DATA when it does not fit with its string end in size bytes.
LONG RegGetString(HKEY key, const char* name, char* text, DWORD size);
// Sets a value: REG_SZ from the text in data (size bytes, a string end
// ending it early), REG_DWORD from 4 bytes.
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const void* data, DWORD size);
// Deletes subkey of an open key or root with all its values and subkeys.
// ERROR_FILE_NOT_FOUND when it does not exist; an empty subkey is refused
// (ERROR_INVALID_PARAMETER).
LONG RegDeleteTree(HKEY parent, const char* subkey);

}  // namespace plat
