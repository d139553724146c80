// The module: one class factory for the three classes, the object count, and
// registration under the class ids (no ProgIDs, no type library).
#include "kaldrin/DPlayPeer.h"
#include "kaldrin/Module.h"
#include "kaldrin/Voice.h"

#include <comrt/Com.h>
#include <comrt/Object.h>
#include <comrt/Registry.h>

#include <new>

// C linkage keeps the entry point names unmangled, and default visibility exports them even when
// the build hides other symbols.
#define KALDRIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kaldrin {

// Counts factories as well as the objects they create.
std::atomic<long> g_objectCount{0};

namespace {

class DPlayClassFactory final : public comrt::SingleInterface<DPlayClassFactory, IClassFactory, IID_IClassFactory> {
 public:
  explicit DPlayClassFactory(const CLSID& clsid) : clsid_(clsid) { ++g_objectCount; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Stays null if the class id matches none of the three, but DllGetClassObject makes factories
    // only for ids in kClasses.
    IUnknown* obj = nullptr;
    if (clsid_ == CLSID_DPlayPeer) obj = new (std::nothrow) DPlayPeer();
    else if (clsid_ == CLSID_DPlayVoiceServer) obj = new (std::nothrow) DPlayVoiceServer();
    else if (clsid_ == CLSID_DPlayVoiceClient) obj = new (std::nothrow) DPlayVoiceClient();
    if (!obj) return E_OUTOFMEMORY;
    // The object's initial reference is dropped after the query: on success the caller holds the
    // remaining one, on failure the object is destroyed.
    const HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return E_NOTIMPL; }

 private:
  friend class comrt::SingleInterface<DPlayClassFactory, IClassFactory, IID_IClassFactory>;
  ~DPlayClassFactory() { --g_objectCount; }
  CLSID clsid_;
};

struct ClassEntry {
  const CLSID& clsid;
  const char* name;
};
// Both the registration and the class lookup run over this table; a new class also needs its
// branch in CreateInstance.
const ClassEntry kClasses[] = {{CLSID_DPlayPeer, "DPlayPeer"},
                               {CLSID_DPlayVoiceServer, "DPlayVoiceServer"},
                               {CLSID_DPlayVoiceClient, "DPlayVoiceClient"}};

// Writes or removes the keys of one class: "CLSID\{…}" with the class name,
// and its InprocServer32 with the module path and ThreadingModel.
bool RegisterClassKeys(comrt::RegistryData& reg, const CLSID& clsid, const char* name, const std::string& path,
                       bool add) {
  const std::string key = "CLSID\\" + comrt::GuidToString(clsid);
  // Removing the class key takes its InprocServer32 subkey along.
  if (!add) return reg.DeleteTree(key);
  // The chain stops at the first value that cannot be written, and UpdateClasses turns that into
  // SELFREG_E_CLASS.
  return reg.SetValue(key, "", name) && reg.SetValue(key + "\\InprocServer32", "", path) &&
         reg.SetValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
}

HRESULT UpdateClasses(bool add) {
  // An address inside this module identifies the library file whose path is registered. Without a
  // path nothing is changed, even when unregistering.
  const std::string path = comrt::ModulePathOf(reinterpret_cast<const void*>(&UpdateClasses));
  if (path.empty()) return SELFREG_E_CLASS;
  // One store update: all three classes change, or none.
  return comrt::UpdateRegistry([&](comrt::RegistryData& reg) -> HRESULT {
    for (const auto& c : kClasses)
      if (!RegisterClassKeys(reg, c.clsid, c.name, path, add)) return SELFREG_E_CLASS;
    return S_OK;
  });
}

}  // namespace
}  // namespace kaldrin

using namespace kaldrin;

KALDRIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Unknown ids are refused before a factory is allocated.
  bool known = false;
  for (const auto& c : kClasses) known = known || c.clsid == rclsid;
  if (!known) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) DPlayClassFactory(rclsid);
  if (!f) return E_OUTOFMEMORY;
  const HRESULT hr = f->QueryInterface(riid, ppv);
  // Leaves the caller's reference as the only one, or destroys the factory when riid was not
  // supported.
  f->Release();
  return hr;
}

// A factory still held by a client also gives S_FALSE, since its constructor raised the count.
KALDRIN_EXPORT HRESULT DllCanUnloadNow() { return g_objectCount == 0 ? S_OK : S_FALSE; }
KALDRIN_EXPORT HRESULT DllRegisterServer() { return UpdateClasses(true); }
KALDRIN_EXPORT HRESULT DllUnregisterServer() { return UpdateClasses(false); }
