// The module: dispatch tables, object map, registration and the four exports.
#include "strovik/StrovikModule.h"

#include "strovik/CVideoCapture.h"
#include "strovik/CVideoNetwork.h"
#include "strovik/CVideoPlay.h"

#include <comrt/Registry.h>

// extern "C" keeps the four names unmangled, so a loader can look them up by their plain text. The
// visibility attribute keeps them exported even when the library is built with hidden symbols by
// default.
#define STROVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace strovik {

// The count is built on the first call, which C++ makes thread-safe, so it is ready however early
// an object asks for it. DualObject::Module hands out this same count and DllCanUnloadNow reads
// it; a second count would let the two disagree.
comrt::ModuleCount& ModuleLocks() {
  static comrt::ModuleCount count;
  return count;
}

using comrt::Method;

// Each number is a dispid and has to equal the method's position in IVideoCapture: CaptureToBmp is
// the 18th method there and has 18 here. The method pointer and the name sit side by side and must
// be changed together, because a mismatched pair of the same signature still compiles. The table
// is built once and shared by all callers.
const comrt::DispTable<IVideoCapture>& VideoCaptureTable() {
  static const comrt::DispTable<IVideoCapture> t(
      IID_IVideoCapture, "IVideoCapture", "IVideoCapture Interface",
      {Method<&IVideoCapture::StartCapture>(1, "StartCapture"),
       Method<&IVideoCapture::StartRecord>(2, "StartRecord"),
       Method<&IVideoCapture::EndRecord>(3, "EndRecord"),
       Method<&IVideoCapture::Stop>(4, "Stop"),
       Method<&IVideoCapture::Run>(5, "Run"),
       Method<&IVideoCapture::AddLabel>(6, "AddLabel"),
       Method<&IVideoCapture::DisplayControl>(7, "DisplayControl"),
       Method<&IVideoCapture::SetRecordDir>(8, "SetRecordDir"),
       Method<&IVideoCapture::CreateNewRecord>(9, "CreateNewRecord"),
       Method<&IVideoCapture::StartRecord2>(10, "StartRecord2"),
       Method<&IVideoCapture::IsHaveVideoDevice>(11, "IsHaveVideoDevice"),
       Method<&IVideoCapture::IsHaveAudioDevice>(12, "IsHaveAudioDevice"),
       Method<&IVideoCapture::Clear>(13, "Clear"),
       Method<&IVideoCapture::GetPlayListName>(14, "GetPlayListName"),
       Method<&IVideoCapture::StartCaptureToWindow>(15, "StartCaptureToWindow"),
       Method<&IVideoCapture::SetVideoRect>(16, "SetVideoRect"),
       Method<&IVideoCapture::GetVideoSize>(17, "GetVideoSize"),
       Method<&IVideoCapture::CaptureToBmp>(18, "CaptureToBmp"),
       Method<&IVideoCapture::RecordToFile>(19, "RecordToFile"),
       Method<&IVideoCapture::SetWnd>(20, "SetWnd"),
       Method<&IVideoCapture::DisplayFormat>(21, "DisplayFormat"),
       Method<&IVideoCapture::SetCapDevice>(22, "SetCapDevice")});
  return t;
}

const comrt::DispTable<IVideoPlay>& VideoPlayTable() {
  static const comrt::DispTable<IVideoPlay> t(IID_IVideoPlay, "IVideoPlay", "IVideoPlay Interface",
                                              {Method<&IVideoPlay::InitFile>(1, "InitFile"),
                                               Method<&IVideoPlay::ChangeFile>(2, "ChangeFile"),
                                               Method<&IVideoPlay::Pause>(3, "Pause"),
                                               Method<&IVideoPlay::Run>(4, "Run"),
                                               Method<&IVideoPlay::SetPos>(5, "SetPos")});
  return t;
}

const comrt::DispTable<IVideoNetwork>& VideoNetworkTable() {
  static const comrt::DispTable<IVideoNetwork> t(
      IID_IVideoNetwork, "IVideoNetwork", "IVideoNetwork Interface",
      {Method<&IVideoNetwork::StartServer>(1, "StartServer"),
       Method<&IVideoNetwork::StartClient>(2, "StartClient"),
       Method<&IVideoNetwork::SetVideoRectClient>(3, "SetVideoRectClient"),
       Method<&IVideoNetwork::SetVideoRectServer>(4, "SetVideoRectServer"),
       Method<&IVideoNetwork::ClearClient>(5, "ClearClient"),
       Method<&IVideoNetwork::ClearServer>(6, "ClearServer"),
       Method<&IVideoNetwork::GetVideoSizeClient>(7, "GetVideoSizeClient"),
       Method<&IVideoNetwork::GetVideoSizeServer>(8, "GetVideoSizeServer")});
  return t;
}

namespace {

// The object map: each class, its registration and its factory.
struct ObjectEntry {
  // A reference is enough because the class ids are namespace-scope constants that live as long as
  // the module.
  const CLSID& clsid;
  // A function rather than a stored value, so the strings of a registration are built only when
  // the module is registered or unregistered.
  comrt::ClassRegistration (*registration)();
  HRESULT (*factory)(REFIID, void**);
};

// Derives all names of a class from one word: "VideoPlay" gives the description "VideoPlay Class",
// the program id "Strovik.VideoPlay.1" and the version-independent id "Strovik.VideoPlay".
// Changing the pattern changes the names under which clients look the classes up.
comrt::ClassRegistration Registration(const CLSID& clsid, const char* name) {
  comrt::ClassRegistration r;
  r.clsid = clsid;
  r.description = std::string(name) + " Class";
  r.progId = std::string("Strovik.") + name + ".1";
  r.versionIndependentProgId = std::string("Strovik.") + name;
  r.threadingModel = "Apartment";
  r.typeLib = LIBID_STROVIKLib;
  r.programmable = true;
  return r;
}

// Class lookup, registration and unregistration all loop over this array, so a new class needs one
// row here, plus its interface in TypeLib().
const ObjectEntry kObjectMap[] = {
    {CLSID_VideoCapture, [] { return Registration(CLSID_VideoCapture, "VideoCapture"); },
     &comrt::GetFactory<CVideoCapture>},
    {CLSID_VideoPlay, [] { return Registration(CLSID_VideoPlay, "VideoPlay"); }, &comrt::GetFactory<CVideoPlay>},
    {CLSID_VideoNetwork, [] { return Registration(CLSID_VideoNetwork, "VideoNetwork"); },
     &comrt::GetFactory<CVideoNetwork>},
};

// Registration and unregistration both take their library id and version from here, so what is
// removed matches what was written.
comrt::TypeLibRegistration TypeLib() {
  comrt::TypeLibRegistration t;
  t.libid = LIBID_STROVIKLib;
  t.version = "1.0";
  t.helpString = "Strovik 1.0 Type Library";
  t.interfaces = {{IID_IVideoCapture, "IVideoCapture"},
                  {IID_IVideoPlay, "IVideoPlay"},
                  {IID_IVideoNetwork, "IVideoNetwork"}};
  return t;
}

}  // namespace
}  // namespace strovik

using namespace strovik;

// S_OK tells the host it may unload the module, so it is given only while the module count is
// zero.
STROVIK_EXPORT HRESULT DllCanUnloadNow() { return ModuleLocks().Value() == 0 ? S_OK : S_FALSE; }

// The output is cleared before the search, so an unknown class id leaves a null pointer beside the
// error. Whether riid is supported is left to the factory of the matching row.
STROVIK_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const auto& e : kObjectMap)
    if (e.clsid == rclsid) return e.factory(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STROVIK_EXPORT HRESULT DllRegisterServer() {
  // The address of a function in this module leads to the module's own file, not to the host
  // program's, and that path is what gets registered.
  const std::string path = comrt::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  if (path.empty()) return SELFREG_E_CLASS;
  return comrt::UpdateRegistry([&](comrt::RegistryData& reg) -> HRESULT {
    // The type library goes first, then the classes in map order. The first step that fails ends
    // the callback with its own code, so the caller can tell a library failure from a class
    // failure.
    if (!comrt::RegisterTypeLib(reg, TypeLib(), path)) return SELFREG_E_TYPELIB;
    for (const auto& e : kObjectMap)
      if (!comrt::RegisterClass(reg, e.registration(), path)) return SELFREG_E_CLASS;
    return S_OK;
  });
}

STROVIK_EXPORT HRESULT DllUnregisterServer() {
  return comrt::UpdateRegistry([&](comrt::RegistryData& reg) -> HRESULT {
    // Runs in the reverse order of registration, classes before the library. The results of the
    // removals are not looked at, so the callback itself reports S_OK and an error can only come
    // from UpdateRegistry.
    for (const auto& e : kObjectMap) comrt::UnregisterClass(reg, e.registration());
    comrt::UnregisterTypeLib(reg, TypeLib());
    return S_OK;
  });
}
