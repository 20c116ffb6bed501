// The object layer of the platform: class and interface ids (GUID), result
// codes (HRESULT), the IUnknown base of every interface, a per-process table
// of class factories with creation by class id, the task allocator, the
// per-thread initialisation and the registration of a class as a local
// server in the user hive.
//
// Interfaces are C++ classes of pure virtual functions only (no virtual
// destructor), so the order of their declarations is their slot order:
// IUnknown holds slots 0..2 and an interface's own methods follow.
//
// Creation by class id finds the class in the calling process's factory
// table only; a registered local server is not started for another process
// (the engine and the reader load one another in one process).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base.h"

namespace plat {

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT hresult_of(uint32_t v) { return static_cast<HRESULT>(v); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002u);
constexpr HRESULT E_POINTER = hresult_of(0x80004003u);
constexpr HRESULT E_FAIL = hresult_of(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_of(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = hresult_of(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = hresult_of(0x80010106u);
constexpr HRESULT E_ACCESSDENIED = hresult_of(0x80070005u);

constexpr bool SUCCEEDED(HRESULT r) { return r >= 0; }
constexpr bool FAILED(HRESULT r) { return r < 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case figures,
// 38 characters; out gets them and a string end (39 bytes).
constexpr size_t GUID_TEXT_SIZE = 39;
void GuidToText(const GUID& g, char out[GUID_TEXT_SIZE]);
// Parses the text form (figures of either case, braces required, nothing
// after them). False, *g untouched, for any other text.
bool GuidFromText(const char* text, GUID* g);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
extern const IID IID_IUnknown;

// The reference count of an object, shared by all its interfaces; it starts
// at 1 and may be changed from any thread.
struct RefCount {
  std::atomic<ULONG> n{1};
  ULONG add() { return ++n; }
  // The count left; the owner frees the object when it reaches 0.
  ULONG release() { return --n; }
};

struct IClassFactory : IUnknown {
  // A new object of the class, asked for iid; outer must be null
  // (CLASS_E_NOAGGREGATION). E_NOINTERFACE, *out null, when the object has
  // no such interface.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
extern const IID IID_IClassFactory;

// Per-thread initialisation: the first call on a thread answers S_OK, later
// ones S_FALSE (each to be matched by CoUninitialize); another threading
// model than the thread's first answers RPC_E_CHANGED_MODE.
enum : DWORD { COINIT_MULTITHREADED = 0, COINIT_APARTMENTTHREADED = 2 };
HRESULT CoInitializeEx(void* reserved, DWORD model);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Class context and registration flags (kept for the callers' sake; objects
// are always made in this process).
enum : DWORD { CLSCTX_INPROC_SERVER = 1, CLSCTX_LOCAL_SERVER = 4, CLSCTX_ALL = 0x17 };
enum : DWORD { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };

// Enters factory in the process's table for clsid (it holds a reference);
// *cookie names the entry. E_INVALIDARG for a null factory or cookie.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              DWORD* cookie);
// Removes the entry and drops its reference; E_INVALIDARG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);
// A new object of class clsid asked for iid. CO_E_NOTINITIALIZED on a thread
// not initialised; REGDB_E_CLASSNOTREG when no factory is entered for the
// class; else the factory's answer (E_NOINTERFACE for a missing interface).
// *out is null whenever the answer is a failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The task allocator: memory one side allocates and the other frees.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* p);

// Registers clsid as a local server started by the program at path, under
// HKEY_CURRENT_USER "Software\Sorelda\Classes\<class id text>": its default
// value the description, subkey "LocalServer32" with the path and subkey
// "ProgID" with prog_id. Any earlier registration of the class is replaced.
// S_OK, or E_ACCESSDENIED when the hive cannot be written.
HRESULT RegisterLocalServer(REFCLSID clsid, const char* prog_id, const char* description,
                            const char* path);
// Removes that key; S_OK also when it was not there.
HRESULT UnregisterLocalServer(REFCLSID clsid);
// The key path of a class's registration in the user hive.
void ClassKeyPath(REFCLSID clsid, char* out, size_t size);

}  // namespace plat
