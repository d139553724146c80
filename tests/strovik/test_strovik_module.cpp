// The video component as a library: registration keys, activation through the
// runtime, dispatch tables and the unload count.
#include <comrt/Com.h>
#include <comrt/Dispatch.h>
#include <comrt/Registry.h>
#include <strovik/Strovik.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include <dlfcn.h>

namespace fs = std::filesystem;
using namespace strovik;

namespace {

// realpath gives the absolute path with links resolved, the spelling expected for InprocServer32
// and for the loaded module. If it fails it returns null and the configured path is used
// unchanged.
std::string LibraryPath() {
  char full[PATH_MAX];
  return ::realpath(STROVIK_LIBRARY, full) ? full : STROVIK_LIBRARY;
}

// Gives each test its own directory and registry file. The process id and test name in the
// directory name keep tests that run side by side apart. The environment variable is set before
// the library is loaded and before CoInitialize, so registration and lookup start from this file.
class StrovikModule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("strovik-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run could hold old keys that would
    // upset the exact key comparison.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("PELMONT_COM_REGISTRY", (dir_ / "reg.ini").c_str(), 1);
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
    // RTLD_LOCAL keeps the library's symbols out of global lookup, so the entry points are fetched
    // through this handle.
    lib_ = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    reg_ = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllRegisterServer"));
    unreg_ = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllUnregisterServer"));
    getObject_ = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib_, "DllGetClassObject"));
    canUnload_ = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllCanUnloadNow"));
    // dlsym returns null for a missing export. A fatal failure in SetUp keeps the test body from
    // running, so no test calls through a null pointer.
    ASSERT_TRUE(reg_ && unreg_ && getObject_ && canUnload_);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    fs::remove_all(dir_);
  }
  // Reads the store anew on each call, so a result is a snapshot that later registration calls do
  // not alter. The check is an EXPECT because gtest's ASSERT macros need a function returning
  // void.
  comrt::RegistryData Store() {
    comrt::RegistryData r;
    EXPECT_EQ(comrt::ReadRegistry(r), S_OK);
    return r;
  }
  fs::path dir_;
  void* lib_ = nullptr;
  HRESULT (*reg_)() = nullptr;
  HRESULT (*unreg_)() = nullptr;
  HRESULT (*getObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT (*canUnload_)() = nullptr;
};

// The name yields the other strings: "VideoPlay" becomes the ProgID "Strovik.VideoPlay", its
// versioned form "Strovik.VideoPlay.1" and the description "VideoPlay Class".
struct ClassCase {
  const char* name;
  CLSID clsid;
};
const ClassCase kClasses[] = {{"VideoCapture", CLSID_VideoCapture},
                              {"VideoPlay", CLSID_VideoPlay},
                              {"VideoNetwork", CLSID_VideoNetwork}};

// Collects the expected keys while checking their values, then compares whole sets, so a surplus
// key fails as surely as a missing one. The total is 47: 8 shared keys, 2 for each of 3 interfaces
// and 11 for each of 3 classes.
TEST_F(StrovikModule, RegistrationWritesExactlyTheClassKeysAndUnregistrationRemovesThem) {
  ASSERT_EQ(reg_(), S_OK);
  const auto r = Store();
  const std::string lib = LibraryPath();
  const std::string libid = "{C432C617-E9E1-430F-BF4C-E5E67540F2DB}";
  std::set<std::string> expectedKeys = {"CLSID", "Interface", "TypeLib", "TypeLib\\" + libid,
                                        "TypeLib\\" + libid + "\\1.0", "TypeLib\\" + libid + "\\1.0\\0",
                                        "TypeLib\\" + libid + "\\1.0\\0\\linux", "TypeLib\\" + libid + "\\1.0\\FLAGS"};
  for (const char* iid : {"{DDE18AFD-052C-481C-B003-E445F70C73A3}", "{2BFD8669-75D7-4F1B-8C0F-F4002AFECA91}",
                          "{CE8D9C76-F307-403B-9DCD-4AE340A2D9CA}"}) {
    expectedKeys.insert(std::string("Interface\\") + iid);
    expectedKeys.insert(std::string("Interface\\") + iid + "\\TypeLib");
  }
  EXPECT_EQ(r.GetValue("TypeLib\\" + libid + "\\1.0"), "Strovik 1.0 Type Library");
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    const std::string id = comrt::GuidToString(c.clsid);
    const std::string prog = std::string("Strovik.") + c.name;
    const std::string desc = std::string(c.name) + " Class";
    const std::string key = "CLSID\\" + id;
    EXPECT_EQ(r.GetValue(prog + ".1"), desc);
    EXPECT_EQ(r.GetValue(prog + ".1\\CLSID"), id);
    EXPECT_EQ(r.GetValue(prog), desc);
    EXPECT_EQ(r.GetValue(prog + "\\CLSID"), id);
    EXPECT_EQ(r.GetValue(prog + "\\CurVer"), prog + ".1");
    EXPECT_EQ(r.GetValue(key), desc);
    EXPECT_EQ(r.GetValue(key + "\\ProgID"), prog + ".1");
    EXPECT_EQ(r.GetValue(key + "\\VersionIndependentProgID"), prog);
    // Only presence is checked, since this key is a marker that carries its meaning without a
    // value.
    EXPECT_TRUE(r.HasKey(key + "\\Programmable"));
    EXPECT_EQ(r.GetValue(key + "\\InprocServer32"), lib);
    EXPECT_EQ(r.GetValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(r.GetValue(key + "\\TypeLib"), libid);
    // ThreadingModel is absent from this list because it is a named value inside InprocServer32,
    // not a key of its own.
    for (const std::string& k : {prog + ".1", prog + ".1\\CLSID", prog, prog + "\\CLSID", prog + "\\CurVer", key,
                                 key + "\\ProgID", key + "\\VersionIndependentProgID", key + "\\Programmable",
                                 key + "\\InprocServer32", key + "\\TypeLib"})
      expectedKeys.insert(k);
    // The lookups go through the runtime, showing that the keys work as well as exist: the plain
    // and the versioned ProgID must lead to the same class.
    CLSID byName, byVersion;
    EXPECT_EQ(CLSIDFromProgID(prog.c_str(), &byName), S_OK);
    EXPECT_EQ(CLSIDFromProgID((prog + ".1").c_str(), &byVersion), S_OK);
    EXPECT_EQ(byName, c.clsid);
    EXPECT_EQ(byVersion, c.clsid);
  }
  std::set<std::string> actual;
  for (const auto& [k, v] : r.Keys()) actual.insert(k);
  EXPECT_EQ(actual, expectedKeys);

  ASSERT_EQ(reg_(), S_OK);  // registering again changes nothing
  // Compares the serialized stores, so a changed value would show even where the set of keys
  // stayed the same.
  EXPECT_EQ(Store().Serialize(), r.Serialize());

  // Of the 47 keys only the three top-level ones may remain, and they must hold no values.
  ASSERT_EQ(unreg_(), S_OK);
  std::set<std::string> after;
  const auto afterStore = Store();
  for (const auto& [k, v] : afterStore.Keys()) {
    after.insert(k);
    EXPECT_TRUE(v.empty()) << k;
  }
  EXPECT_EQ(after, (std::set<std::string>{"CLSID", "Interface", "TypeLib"}));
}

TEST_F(StrovikModule, ForeignClassIsNotAvailable) {
  const CLSID peer{0x84A2E810, 0x29AF, 0x4093, {0xA2, 0xA7, 0x5C, 0x5C, 0x0F, 0x7E, 0x70, 0xF5}};
  // Starts as a non-null dummy so that the null check below proves the failing call cleared the
  // pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(getObject_(peer, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(StrovikModule, ActivationLoadsTheBuiltLibraryAndCountsLiveObjects) {
  ASSERT_EQ(reg_(), S_OK);
  EXPECT_EQ(comrt::InprocServerPath(CLSID_VideoCapture), LibraryPath());
  IVideoCapture* cap = nullptr;
  // The runtime finds the library through the registered path. Because that is the file the
  // fixture opened, canUnload_ reports on the same module that holds this object.
  ASSERT_EQ(CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_ALL, IID_IVideoCapture,
                             reinterpret_cast<void**>(&cap)),
            S_OK);
  // The object's code is the library this test loaded, not another copy.
  EXPECT_EQ(comrt::ModulePathOf(*reinterpret_cast<void**>(cap)), LibraryPath());
  EXPECT_EQ(canUnload_(), S_FALSE);
  IVideoPlay* play = nullptr;
  // A refused interface must not add a reference. If it did, the single Release below would leave
  // the object alive and the library would still report S_FALSE.
  EXPECT_EQ(cap->QueryInterface(IID_IVideoPlay, reinterpret_cast<void**>(&play)), E_NOINTERFACE);
  EXPECT_EQ(play, nullptr);
  cap->Release();
  EXPECT_EQ(canUnload_(), S_OK);

  IClassFactory* f = nullptr;
  ASSERT_EQ(getObject_(CLSID_VideoPlay, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  f->Release();
  EXPECT_EQ(canUnload_(), S_FALSE);  // a server lock keeps the library
  // The factory that took the lock has been released, so the lock is undone through a newly
  // requested one. This works only if the lock count belongs to the library and not to a factory.
  ASSERT_EQ(getObject_(CLSID_VideoPlay, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  f->Release();
  EXPECT_EQ(canUnload_(), S_OK);
}

// The order of names matters: the entry at index i must have DISPID i + 1, so "GetVideoSize" at
// index 16 has 17.
struct TableCase {
  CLSID clsid;
  IID iid;
  std::vector<const char*> names;
};

TEST_F(StrovikModule, EveryMethodHasItsDispidInSlotOrder) {
  ASSERT_EQ(reg_(), S_OK);
  const TableCase cases[] = {
      {CLSID_VideoCapture,
       IID_IVideoCapture,
       {"StartCapture", "StartRecord", "EndRecord", "Stop", "Run", "AddLabel", "DisplayControl", "SetRecordDir",
        "CreateNewRecord", "StartRecord2", "IsHaveVideoDevice", "IsHaveAudioDevice", "Clear", "GetPlayListName",
        "StartCaptureToWindow", "SetVideoRect", "GetVideoSize", "CaptureToBmp", "RecordToFile", "SetWnd",
        "DisplayFormat", "SetCapDevice"}},
      {CLSID_VideoPlay, IID_IVideoPlay, {"InitFile", "ChangeFile", "Pause", "Run", "SetPos"}},
      {CLSID_VideoNetwork,
       IID_IVideoNetwork,
       {"StartServer", "StartClient", "SetVideoRectClient", "SetVideoRectServer", "ClearClient", "ClearServer",
        "GetVideoSizeClient", "GetVideoSizeServer"}},
  };
  int total = 0;
  for (const auto& c : cases) {
    // Asking for plain IDispatch shows which interface the class offers to late-bound callers; the
    // description obtained from it must name the expected IID.
    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d)),
              S_OK);
    comrt::IDispatchDescription* desc = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IDispatchDescription, reinterpret_cast<void**>(&desc)), S_OK);
    EXPECT_EQ(desc->GetInterfaceInfo()->iid, c.iid);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      SCOPED_TRACE(c.names[i]);
      DISPID id = 0;
      const char* name = c.names[i];
      EXPECT_EQ(d->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id), S_OK);
      EXPECT_EQ(id, static_cast<DISPID>(i + 1));
      EXPECT_EQ(desc->GetInterfaceInfo()->Find(id)->help, std::string("method ") + name);
      ++total;
    }
    desc->Release();
    d->Release();
  }
  // 22 capture, 5 playback and 8 network methods. The total guards against an entry being dropped
  // from the tables.
  EXPECT_EQ(total, 35);
}

TEST_F(StrovikModule, InvokeReachesTheMethodThroughTheVtable) {
  ASSERT_EQ(reg_(), S_OK);
  IVideoCapture* cap = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoCapture,
                             reinterpret_cast<void**>(&cap)),
            S_OK);
  int h = 0, w = 0;
  // Dispatch arguments are stored last to first, so the height, declared first, sits in args[1]
  // and the width in args[0].
  VARIANT args[2];
  args[1].vt = VT_BYREF | VT_I4;  // first argument: height
  args[1].plVal = &h;
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &w;
  DISPPARAMS p;
  p.rgvarg = args;
  p.cArgs = 2;
  // 17 is the DISPID of GetVideoSize. Height and width differ, 1024 and 1280, so swapped arguments
  // would be noticed.
  EXPECT_EQ(cap->Invoke(17, IID_IUnknown, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(w, 1280);
  int direct_h = 0, direct_w = 0;
  EXPECT_EQ(cap->GetVideoSize(&direct_h, &direct_w), S_OK);  // slot order matches the declaration
  EXPECT_EQ(direct_h, 1024);
  cap->Release();
}

// The network object's methods answer S_OK whatever they are given; a missing
// argument receives nothing, the other one its size.
TEST_F(StrovikModule, NetworkVideoSizesAnswerSOkWithAMissingArgument) {
  ASSERT_EQ(reg_(), S_OK);
  IVideoNetwork* net = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoNetwork, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoNetwork,
                             reinterpret_cast<void**>(&net)),
            S_OK);
  int w = -1, h = -1;
  // The lambdas capture by reference and so write to the w and h above. Here the width comes
  // first, unlike in the capture object's GetVideoSize.
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    int width, height;  // what w and h hold afterwards
  } cases[] = {
      {"client, no width", [&] { return net->GetVideoSizeClient(nullptr, &h); }, -1, 288},
      {"client, no height", [&] { return net->GetVideoSizeClient(&w, nullptr); }, 352, -1},
      {"client, neither", [&] { return net->GetVideoSizeClient(nullptr, nullptr); }, -1, -1},
      {"server, no width", [&] { return net->GetVideoSizeServer(nullptr, &h); }, -1, -1},  // no server running
      {"server, no height", [&] { return net->GetVideoSizeServer(&w, nullptr); }, -1, -1},
      {"server, neither", [&] { return net->GetVideoSizeServer(nullptr, nullptr); }, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each call keeps a size from an earlier row from passing as this row's
    // result. After "client, no height" w is 352, yet the next row expects -1.
    w = h = -1;
    EXPECT_EQ(c.call(), S_OK);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  net->Release();
}

}  // namespace
