// The object layer: ids and their text, per-thread initialisation, the class
// factory table with creation by class id, and local-server registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/registry.h"
#include "test_support.h"

using namespace plat;

namespace {

// Exercises the object layer through a small fake: an interface, an object that implements it and
// a class factory that makes such objects. The creation test registers the factory under one class
// id, and the objects it hands out count themselves in a global, so a leaked or doubly freed
// reference shows up as a wrong total. Text parsing, per-thread initialisation and registry
// entries are tested apart from that fake. The registry test must point the environment at a
// temporary directory before its first registry call.
const CLSID kClass = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// Also serves as a second, unrelated class id in the registration test.
const IID kIValue = {0x0A0B0C0D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

struct IValue : IUnknown {
  virtual int Value() = 0;
};

// A plain int is enough: the worker threads below only pair AddRef with Release while the creation
// reference is held, so they never run a destructor.
int live_objects = 0;

struct Thing final : IValue {
  RefCount refs;
  Thing() { live_objects++; }
  ~Thing() { live_objects--; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // Both accepted ids get the same IValue pointer, and success adds a reference the caller must
    // release. A refusal nulls the result and leaves the count alone.
    if (iid != IID_IUnknown && iid != kIValue) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IValue*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs.add(); }
  ULONG Release() override {
    // The new count is copied to a local because refs is part of the object and is gone after the
    // delete.
    ULONG n = refs.release();
    if (n == 0) delete this;
    return n;
  }
  int Value() override { return 42; }
};

struct Factory : IClassFactory {
  RefCount refs;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs.add(); }
  ULONG Release() override { return refs.release(); }  // lives on the stack
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new object holds one reference of its own. A successful query raises it to 2 and the
    // Release below brings it back to 1, which belongs to the caller. A failed query adds none, so
    // the same Release destroys the object.
    Thing* t = new Thing;
    HRESULT r = t->QueryInterface(iid, out);
    t->Release();
    return r;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(Guid, TextFormAndParsing) {
  char text[GUID_TEXT_SIZE];
  GuidToText(kClass, text);
  // The first two bytes of the trailing array form the fourth group, 0123, and the other six form
  // the last one.
  EXPECT_STREQ(text, "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  GUID back{};
  ASSERT_TRUE(GuidFromText(text, &back));
  EXPECT_EQ(back, kClass);
  // Lower-case figures parse to the same id.
  ASSERT_TRUE(GuidFromText("{12345678-9abc-def0-0123-456789abcdef}", &back));
  EXPECT_EQ(back, kClass);

  const char* bad[] = {
      "12345678-9ABC-DEF0-0123-456789ABCDEF",     // no braces
      "{12345678-9ABC-DEF0-0123-456789ABCDEF",    // no closing brace
      "{12345678-9ABC-DEF0-0123-456789ABCDEF}x",  // text after it
      "{12345678-9ABC-DEF0-0123-456789ABCDE}",    // a figure short
      "{12345678-9ABC-DEF0-012G-456789ABCDEF}",   // not a figure
      "{12345678+9ABC-DEF0-0123-456789ABCDEF}",   // wrong separator
      "",
  };
  for (const char* t : bad) {
    // The target starts with a known id so that a failed parse can be shown to leave it untouched.
    GUID g = kIValue;
    EXPECT_FALSE(GuidFromText(t, &g)) << t;
    EXPECT_EQ(g, kIValue) << t;
  }
}

TEST(Com, ThreadInitialisation) {
  // Initialisation is kept per thread, so a fresh thread guarantees an uninitialised start
  // whatever other tests did on the main one.
  std::thread([] {
    // A non-null start value proves that the failing call itself clears the pointer.
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kIValue, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Two calls balance S_OK and S_FALSE; the refused mode change took no count. Only then can the
    // thread enter the other mode.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Com, CreationByClassId) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  void* out = &out;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kIValue, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  Factory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // One reference is the factory's own and the other is held by the class table.
  EXPECT_EQ(factory.refs.n.load(), 2u);

  IValue* a = nullptr;
  IValue* b = nullptr;
  ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kIValue, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kIValue, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_NE(a, b);  // each client gets its own object
  EXPECT_EQ(a->Value(), 42);
  EXPECT_EQ(live_objects, 2);

  // A missing interface: no object, nothing left alive.
  out = &out;
  // The factory does build a Thing here, but the query for this interface fails and its last
  // reference is dropped, so the total stays at 2.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(live_objects, 2);

  // Counts change atomically from many threads.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([a] {
      for (int k = 0; k < 10000; k++) a->AddRef(), a->Release();
    });
  for (auto& t : threads) t.join();
  // After 40000 balanced pairs only the creation reference is left. A lost update would make this
  // result something other than 0.
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_EQ(live_objects, 0);

  // The factory is a local variable, so the table must let go of it before this function returns.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs.n.load(), 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kIValue, &out), REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

TEST(Com, TaskAllocator) {
  void* p = CoTaskMemAlloc(18);
  ASSERT_NE(p, nullptr);
  CoTaskMemFree(p);
  // Freeing null is allowed and does nothing.
  CoTaskMemFree(nullptr);
}

std::string value_of(const std::string& path) {
  HKEY key = 0;
  // The bracketed texts let a missing key and a missing value be told apart in a failed
  // comparison.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char text[256];
  LONG rc = RegGetString(key, "", text, sizeof text);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? text : "<no value>";
}

TEST(Com, LocalServerRegistration) {
  std::string dir = testsup::temp_dir() + "/registry";
  // The variable stays set after this test, for the rest of the process.
  setenv("SORELDA_REGISTRY", dir.c_str(), 1);
  const std::string key = "Software\\Sorelda\\Classes\\{12345678-9ABC-DEF0-0123-456789ABCDEF}";
  char path[96];
  ClassKeyPath(kClass, path, sizeof path);
  EXPECT_EQ(path, key);

  ASSERT_EQ(RegisterLocalServer(kClass, "lectorin.TREVANEADO", "", "/opt/bin/lectorin"), S_OK);
  EXPECT_EQ(value_of(key), "");
  EXPECT_EQ(value_of(key + "\\LocalServer32"), "/opt/bin/lectorin");
  EXPECT_EQ(value_of(key + "\\ProgID"), "lectorin.TREVANEADO");
  // Registering again at another path replaces the old one.
  ASSERT_EQ(RegisterLocalServer(kClass, "lectorin.TREVANEADO", "", "/usr/bin/lectorin"), S_OK);
  EXPECT_EQ(value_of(key + "\\LocalServer32"), "/usr/bin/lectorin");

  // Removal takes this class's key and nothing beside it.
  ASSERT_EQ(RegisterLocalServer(kIValue, "other", "", "/bin/other"), S_OK);
  EXPECT_EQ(UnregisterLocalServer(kClass), S_OK);
  EXPECT_EQ(value_of(key), "<no key>");
  char other[96];
  ClassKeyPath(kIValue, other, sizeof other);
  EXPECT_EQ(value_of(std::string(other) + "\\LocalServer32"), "/bin/other");
  // The subkeys must go too, not just the class key above them.
  EXPECT_EQ(value_of(key + "\\LocalServer32"), "<no key>");
  // Removing a class that is no longer registered still counts as success.
  EXPECT_EQ(UnregisterLocalServer(kClass), S_OK);
}

}  // namespace
