// Thread initialisation and class activation through the registration store.
#include <comrt/Com.h>
#include <comrt/Registry.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include <dlfcn.h>

namespace {

// Kept per thread, so no lock is needed. It decides the return code of CoInitializeEx; activation
// below does not consult it.
thread_local int t_initCount = 0;

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Loaded libraries by path. They are never unloaded: a library's own threads
// (media pipelines, network workers) may outlive the last object, so unloading
// could pull code out from under them.
std::mutex g_modulesMutex;
// Built on first use rather than at load time, so it is ready even for a call made during static
// initialisation. Hold g_modulesMutex while using the returned map.
std::map<std::string, void*>& Modules() {
  static std::map<std::string, void*> m;
  return m;
}

// The lock is held across dlopen, so two threads asking for the same path get one load and one map
// entry. The key is the path exactly as registered.
HRESULT LoadModule(const std::string& path, void** handle) {
  std::lock_guard lock(g_modulesMutex);
  auto& mods = Modules();
  if (auto it = mods.find(path); it != mods.end()) {
    *handle = it->second;
    return S_OK;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
  // RTLD_LOCAL keeps the DllGetClassObject of one library from clashing with that of another.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failure is not remembered, so the next activation tries the load again.
  if (!h) return CO_E_DLLNOTFOUND;
  mods.emplace(path, h);
  *handle = h;
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, 0); }

HRESULT CoInitializeEx(void* reserved, DWORD) {
  if (reserved) return E_INVALIDARG;
  // The old count decides: the first call sees 0 and returns S_OK, the second sees 1 and returns
  // S_FALSE. A refused call, with reserved set, leaves the count alone.
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // An unmatched call is ignored; a negative count would make the next first call return S_FALSE.
  if (t_initCount > 0) --t_initCount;
}

namespace comrt {

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr reports failure with 0, the reverse of many C calls.
  if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  char resolved[PATH_MAX];
  // The loader may know the library by a relative path or a link, which realpath resolves. If that
  // fails, the loader's own name is returned unchanged.
  if (::realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string InprocServerPath(REFCLSID rclsid) {
  RegistryData reg;
  if (FAILED(ReadRegistry(reg))) return {};
  return reg.GetValue("CLSID\\" + GuidToString(rclsid) + "\\InprocServer32").value_or("");
}

}  // namespace comrt

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Other context bits may be set as well, but without an in-process bit there is nothing to load.
  if ((clsctx & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  comrt::RegistryData reg;
  if (HRESULT hr = comrt::ReadRegistry(reg); FAILED(hr)) return hr;
  const auto path = reg.GetValue("CLSID\\" + comrt::GuidToString(rclsid) + "\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  // Only absolute paths: a bare name would make the loader search for it.
  if ((*path)[0] != '/') return CO_E_DLLNOTFOUND;
  void* handle = nullptr;
  if (HRESULT hr = LoadModule(*path, &handle); FAILED(hr)) return hr;
  auto fn = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (!fn) return CO_E_ERRORINDLL;
  return fn(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // The factory is released whether or not this succeeds; the caller's reference is the one placed
  // in *ppv.
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid) {
  if (!progId || !clsid) return E_POINTER;
  *clsid = GUID_NULL;
  comrt::RegistryData reg;
  if (HRESULT hr = comrt::ReadRegistry(reg); FAILED(hr)) return hr;
  std::string name = progId;
  // Follow CurVer (bounded, in case a store points a ProgID at itself).
  for (int hops = 0; hops < 8; ++hops) {
    if (!reg.HasKey(name)) return CO_E_CLASSSTRING;
    // A key naming itself is not followed, so its own CLSID is read. Two keys naming each other
    // use up the eight rounds and end in CO_E_CLASSSTRING.
    if (auto cur = reg.GetValue(name + "\\CurVer"); cur && !cur->empty() && *cur != name) {
      name = *cur;
      continue;
    }
    const auto text = reg.GetValue(name + "\\CLSID");
    if (!text) return CO_E_CLASSSTRING;
    const auto g = comrt::GuidFromString(*text);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(const char* text, CLSID* clsid) {
  if (!text || !clsid) return E_POINTER;
  // Text with an opening brace is never tried as a ProgID, so a malformed GUID fails without
  // reading the store.
  if (text[0] == '{') {
    const auto g = comrt::GuidFromString(text);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  return CLSIDFromProgID(text, clsid);
}
