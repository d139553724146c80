// comrt_register [-u] library.so
// Registers (or with -u unregisters) a component library by calling its own
// DllRegisterServer / DllUnregisterServer, as the platform's registrar does.
#include <comrt/Com.h>
#include <comrt/Registry.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

// Returns 0 on success, 2 for wrong usage and 1 for every other failure.
int main(int argc, char** argv) {
  bool unregister = false;
  const char* lib = nullptr;
  // -u may stand before or after the library. A second library name clears lib and ends the loop,
  // so it leads to the usage message.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) unregister = true;
    else if (!lib) lib = argv[i];
    else lib = nullptr, i = argc;
  }
  if (!lib) {
    std::fprintf(stderr, "usage: comrt_register [-u] library.so\n");
    return 2;
  }
  char full[PATH_MAX];
  // dlopen searches the system's library directories for a name without a slash; the absolute path
  // makes a bare lib.so mean the one in the current directory.
  if (!::realpath(lib, full)) {
    std::fprintf(stderr, "comrt_register: cannot find %s\n", lib);
    return 1;
  }
  // RTLD_NOW resolves the functions at load time, so a missing one is reported here and not in the
  // middle of registering.
  void* h = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "comrt_register: cannot load %s: %s\n", full, ::dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(h, entry));
  if (!fn) {
    std::fprintf(stderr, "comrt_register: %s has no %s\n", full, entry);
    return 1;
  }
  const HRESULT hr = fn();
  std::printf("%s %s hr=0x%08X store=%s\n", entry, full, static_cast<unsigned>(hr), comrt::RegistryPath().c_str());
  return SUCCEEDED(hr) ? 0 : 1;
}
