/*
 * Drives the comrt runtime through its public calls, from GUID and text helpers up to calls by
 * name, aggregation and the running object table. The TempRegistry fixture points
 * PELMONT_COM_REGISTRY at a file in a folder of its own, so reading, updating and activation there
 * see just the keys a test wrote. The later tests share Sample, whose methods are described by one
 * table; Dispatcher reaches them by name as a script would. Those tests also share g_sampleCount,
 * which must return to zero after each, so an object leaked in one test makes later ones fail too.
 */
#include <comrt/Com.h>
#include <comrt/Dispatch.h>
#include <comrt/Object.h>
#include <comrt/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A registration store in a fresh temporary folder for each test.
class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run at the same time out of each
    // other's store.
    dir_ = fs::temp_directory_path() /
           ("comrt-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder here; its keys must not leak into
    // this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Just the path is set and no file is made, so a test that does not call Write starts from a
    // missing store, which must read as an empty one.
    path_ = (dir_ / "reg.ini").string();
    ::setenv("PELMONT_COM_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // caller reads it.
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  fs::path dir_;
  std::string path_;
};

TEST(Guid, FormatsAndParsesTheBracedForm) {
  const GUID g{0xC0496A21, 0x460F, 0x4BE1, {0xB6, 0x81, 0x4D, 0xD0, 0xF5, 0xC8, 0x2C, 0xBF}};
  EXPECT_EQ(comrt::GuidToString(g), "{C0496A21-460F-4BE1-B681-4DD0F5C82CBF}");
  EXPECT_EQ(*comrt::GuidFromString("{c0496a21-460f-4be1-b681-4dd0f5c82cbf}"), g);
  // 32 digits, 4 dashes and 2 braces make 38 characters, and the ending zero makes 39. The
  // returned count includes that zero.
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(buf[0], u'{');
  EXPECT_EQ(buf[38], 0);
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);  // too small: nothing written
}

TEST(Guid, RefusesMalformedText) {
  // Each text breaks one rule: empty, no braces, one digit short, G is no hex digit, + in place of
  // a dash, and text after the closing brace.
  for (const char* bad : {"", "C0496A21-460F-4BE1-B681-4DD0F5C82CBF", "{C0496A21-460F-4BE1-B681-4DD0F5C82CB}",
                          "{C0496A21-460F-4BE1-B681-4DD0F5C82CBG}", "{C0496A21+460F-4BE1-B681-4DD0F5C82CBF}",
                          "{C0496A21-460F-4BE1-B681-4DD0F5C82CBF}x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(comrt::GuidFromString(bad));
  }
}

TEST(Text, Utf8AndUtf16RoundTrip) {
  // The four bytes at the end are U+1F3A5, which lies beyond 16 bits, so the round trip also
  // covers a surrogate pair (D83C DFA5).
  const std::string s = "视频 Video \xF0\x9F\x8E\xA5";
  EXPECT_EQ(comrt::Utf16ToUtf8(comrt::Utf8ToUtf16(s)), s);
  // The literal is split because \xFFa would be read as one longer hex escape.
  EXPECT_EQ(comrt::Utf8ToUtf16("\xFF" "a"), u"\uFFFD" u"a");  // stray byte replaced, not dropped
  BSTR b = comrt::SysAllocUtf8("abc");
  EXPECT_EQ(SysStringLen(b), 3u);
  // The ending zero lies outside the counted length of 3.
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
}

TEST(CoInit, CountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE is still a success that raises the count, so it needs its own CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  std::thread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // another thread starts its own count
    CoUninitialize();
  }).join();
  CoUninitialize();
  CoUninitialize();
  // S_OK rather than S_FALSE proves that the two calls above brought this thread's count back to
  // zero.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(RegistryData, KeysIgnoreCaseAndDeleteTreeKeepsSiblings) {
  comrt::RegistryData r;
  ASSERT_TRUE(r.SetValue("CLSID\\{A}\\InprocServer32", "", "/lib/a.so"));
  // A delete that compares bare text prefixes would take {A}X along with {A}; the match has to end
  // at a backslash or at the end of the key.
  ASSERT_TRUE(r.SetValue("CLSID\\{A}X", "", "sibling with the same prefix"));
  ASSERT_TRUE(r.SetValue("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment"));
  EXPECT_TRUE(r.HasKey("clsid\\{a}"));  // parents made, case ignored
  EXPECT_EQ(r.GetValue("CLSID\\{a}\\inprocserver32", "threadingmodel"), "Apartment");
  EXPECT_TRUE(r.DeleteTree("CLSID\\{A}"));
  EXPECT_FALSE(r.HasKey("CLSID\\{A}\\InprocServer32"));
  EXPECT_TRUE(r.HasKey("CLSID\\{A}X"));
  EXPECT_TRUE(r.HasKey("CLSID"));
  EXPECT_FALSE(r.DeleteTree("CLSID\\{A}"));
}

// The store is line-based text, so a line break, an = in a name or a ] in a key would be read back
// as something else. Such text is refused when it is set, and a refused call must leave no key
// behind, not even a parent.
TEST(RegistryData, RefusesTextThatWouldBreakTheFile) {
  comrt::RegistryData r;
  EXPECT_FALSE(r.SetValue("Key", "", "two\nlines"));
  EXPECT_FALSE(r.SetValue("Key", "a=b", "x"));
  EXPECT_FALSE(r.SetValue("Bad]Key", "", "x"));
  EXPECT_FALSE(r.SetValue("Bad\\\\Key", "", "x"));
  EXPECT_FALSE(r.SetValue("", "", "x"));
  EXPECT_TRUE(r.Keys().empty());
}

TEST(RegistryData, SerializeParseRoundTrip) {
  comrt::RegistryData r;
  r.SetValue("A.B.1\\CLSID", "", "{X}");
  // A value may hold = although a name may not, so splitting a line at its first = loses nothing.
  r.SetValue("CLSID\\{X}", "", "Value with = and ; inside");
  // A key without values has to be written too, or it would vanish on the next read.
  r.CreateKey("CLSID\\{X}\\Programmable");
  comrt::RegistryData back;
  ASSERT_TRUE(back.Parse(r.Serialize()));
  EXPECT_EQ(back.Serialize(), r.Serialize());
  EXPECT_TRUE(back.HasKey("CLSID\\{X}\\Programmable"));
}

TEST_F(TempRegistry, MalformedStoreIsAnErrorAndIsNotOverwritten) {
  // In order: a value with no key above it, a header without its closing bracket, a root other
  // than HKCR, and a line that is neither header nor value.
  for (const char* text : {"@=value before any key\n", "[HKCR\\A\n", "[HKLM\\A]\n", "[HKCR\\A]\nno equals sign\n"}) {
    SCOPED_TRACE(text);
    Write(text);
    comrt::RegistryData r;
    EXPECT_EQ(comrt::ReadRegistry(r), REGDB_E_READREGDB);
    // This edit would succeed if it ran on an empty store, so the error has to come from reading.
    // Treating a damaged file as empty would replace the user's keys with K alone.
    EXPECT_EQ(comrt::UpdateRegistry([](comrt::RegistryData& d) { return d.SetValue("K", "", "v") ? S_OK : E_FAIL; }),
              REGDB_E_READREGDB);
    std::ifstream in(path_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
}

TEST_F(TempRegistry, FailingEditWritesNothing) {
  ASSERT_EQ(comrt::UpdateRegistry([](comrt::RegistryData& d) { return d.SetValue("K", "", "1") ? S_OK : E_FAIL; }), S_OK);
  // The edit changes its data before it fails. Finding "1" afterwards shows that the changes reach
  // the file just when the edit reports success.
  EXPECT_EQ(comrt::UpdateRegistry([](comrt::RegistryData& d) {
              d.SetValue("K", "", "2");
              return E_FAIL;
            }),
            E_FAIL);
  comrt::RegistryData r;
  ASSERT_EQ(comrt::ReadRegistry(r), S_OK);
  EXPECT_EQ(r.GetValue("K"), "1");
}

// Six threads add ten keys each, all different, so 60 must be there at the end. If two updates
// could read the same old store, the later write would drop the other's key; reading, editing and
// writing must therefore be one locked step.
TEST_F(TempRegistry, ConcurrentUpdatesAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        EXPECT_EQ(comrt::UpdateRegistry([&](comrt::RegistryData& d) {
                    return d.SetValue("T" + std::to_string(t) + "\\" + std::to_string(i), "", "x") ? S_OK : E_FAIL;
                  }),
                  S_OK);
    });
  for (auto& th : threads) th.join();
  comrt::RegistryData r;
  ASSERT_EQ(comrt::ReadRegistry(r), S_OK);
  for (int t = 0; t < 6; ++t)
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(r.HasKey("T" + std::to_string(t) + "\\" + std::to_string(i)));
  for (const auto& e : fs::directory_iterator(dir_))  // no temporary files left behind
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(TempRegistry, ProgIdFollowsCurVerAndActivationFailuresAreClear) {
  ASSERT_EQ(comrt::UpdateRegistry([](comrt::RegistryData& d) {
              // Maker.Thing has a CLSID of its own ending in 1, but its CurVer names
              // Maker.Thing.2. The expected result ends in 2, so CurVer goes before the key's own
              // CLSID.
              d.SetValue("Maker.Thing.2\\CLSID", "", "{00000000-0000-0000-0000-000000000002}");
              d.SetValue("Maker.Thing\\CLSID", "", "{00000000-0000-0000-0000-000000000001}");
              d.SetValue("Maker.Thing\\CurVer", "", "Maker.Thing.2");
              // These two names point at each other; following CurVer must give up with an error
              // instead of going round for good.
              d.SetValue("Loop\\CurVer", "", "Loop2");
              d.SetValue("Loop2\\CurVer", "", "Loop");
              d.SetValue("CLSID\\{00000000-0000-0000-0000-000000000002}\\InprocServer32", "", "relative.so");
              d.SetValue("CLSID\\{00000000-0000-0000-0000-000000000003}\\InprocServer32", "", "/nonexistent/lib.so");
              return S_OK;
            }),
            S_OK);
  CLSID c;
  ASSERT_EQ(CLSIDFromProgID("Maker.Thing", &c), S_OK);
  // Data4[7] is the last byte of the GUID, the one that tells these ids apart.
  EXPECT_EQ(c.Data4[7], 2);
  EXPECT_EQ(CLSIDFromProgID("Loop", &c), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID("Nobody.Here", &c), CO_E_CLASSSTRING);

  // The id ending in 9 has no key at all. The other two are registered, one with a relative path
  // and one with a path to no file, and both must report a missing library rather than a missing
  // class.
  struct Case {
    const char* clsid;
    HRESULT expected;
  } cases[] = {{"{00000000-0000-0000-0000-000000000009}", REGDB_E_CLASSNOTREG},
               {"{00000000-0000-0000-0000-000000000002}", CO_E_DLLNOTFOUND},
               {"{00000000-0000-0000-0000-000000000003}", CO_E_DLLNOTFOUND}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.clsid);
    ASSERT_EQ(CLSIDFromString(k.clsid, &c), S_OK);
    // Starts as a non-null value so that the check below proves a failed call clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), k.expected);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(CLSIDFromString("{00000000-0000-0000-0000-000000000002}", &c), S_OK);
  void* p = nullptr;
  // This class has an InprocServer32 entry and nothing for a local server, so the answer is "not
  // registered" here and not the missing library of the loop above.
  EXPECT_EQ(CoCreateInstance(c, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

// ---- dispatch and objects ----

const IID IID_ISample{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// The parameters are picked for the conversions they need: numbers, narrow and wide text,
// out-pointers, a GUID by value, a handle and a short.
struct ISample : IDispatch {
  virtual HRESULT Add(LONG a, LONG b, int* sum) = 0;
  virtual HRESULT Echo(char* text, WCHAR** copy) = 0;
  virtual HRESULT Wide(LPWSTR text, unsigned int* length) = 0;
  virtual HRESULT Take(GUID id, HWND window, short flags) = 0;
};

// Counts live Sample objects; the tests read it to see that the last release really destroyed one.
comrt::ModuleCount g_sampleCount;

class Sample;
const comrt::DispTable<ISample>& SampleTable() {
  // Built on the first call and then shared by all Samples. The order here is also the order of
  // the members in the interface description.
  static const comrt::DispTable<ISample> t(IID_ISample, "ISample", "ISample Interface",
                                           {comrt::Method<&ISample::Add>(1, "Add"),
                                            comrt::Method<&ISample::Echo>(2, "Echo"),
                                            comrt::Method<&ISample::Wide>(3, "Wide"),
                                            comrt::Method<&ISample::Take>(4, "Take")});
  return t;
}

class Sample : public comrt::DispatchImpl<ISample, Sample> {
 public:
  static comrt::ModuleCount& Module() { return g_sampleCount; }
  static const comrt::DispTable<ISample>& Table() { return SampleTable(); }
  // Hands out the pointer without counting a reference; the QueryInterface that calls it does
  // that. Ids other than ISample's go on to QueryDispatch.
  bool QueryOwn(REFIID riid, void** ppv) {
    if (riid == IID_ISample) {
      *ppv = static_cast<ISample*>(this);
      return true;
    }
    return QueryDispatch(riid, ppv);
  }
  HRESULT Add(LONG a, LONG b, int* sum) override {
    // Dispatch passes an empty argument on as NULL, so the method has to check for itself.
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Echo(char* text, WCHAR** copy) override {
    // The caller owns the copy and frees it with CoTaskMemFree. "Video Server" has 12 units, so 13
    // are allocated and copied, the ending zero included.
    const std::u16string w = comrt::Utf8ToUtf16(text);
    *copy = static_cast<WCHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(WCHAR)));
    std::copy(w.c_str(), w.c_str() + w.size() + 1, *copy);
    return S_OK;
  }
  HRESULT Wide(LPWSTR text, unsigned int* length) override {
    *length = static_cast<unsigned>(comrt::WcsLen(text));
    return S_OK;
  }
  HRESULT Take(GUID id, HWND window, short flags) override {
    lastGuid = id;
    lastWindow = window;
    lastFlags = flags;
    return S_OK;
  }
  GUID lastGuid;
  HWND lastWindow = 0;
  short lastFlags = 0;
};

// Calls a method by name with its arguments in reading order. It borrows d without counting a
// reference. argErr stays untouched when the name is unknown, since Invoke is then not reached.
struct Dispatcher {
  IDispatch* d;
  HRESULT Call(const char* name, std::vector<VARIANT> argsInOrder, UINT* argErr = nullptr) {
    DISPID id;
    HRESULT hr = d->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // DISPPARAMS holds arguments last first: for Add(2, "40", &sum), rgvarg[0] is &sum and
    // rgvarg[2] is 2.
    std::vector<VARIANT> rev(argsInOrder.rbegin(), argsInOrder.rend());
    DISPPARAMS p;
    p.rgvarg = rev.data();
    p.cArgs = static_cast<UINT>(rev.size());
    // 99 is no index used here, so it still shows afterwards when Invoke named no argument.
    UINT err = 99;
    hr = d->Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, &p, nullptr, nullptr, &err);
    if (argErr) *argErr = err;
    return hr;
  }
};

VARIANT I4(LONG v) {
  VARIANT x;
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT Str(const char* s) {  // borrowed UTF-8 text
  // The variant just points at s, so s must outlive the call and the variant must not be cleared.
  // The cast is needed because VARIANT has no const text pointer.
  VARIANT x;
  x.vt = VT_LPSTR;
  x.pszVal = const_cast<char*>(s);
  return x;
}
VARIANT RefI4(int* p) {
  VARIANT x;
  x.vt = VT_BYREF | VT_I4;
  x.plVal = p;
  return x;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(comrt::ComObject<Sample>::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
  }
  void TearDown() override {
    disp->Release();
    // Release gave up the fixture's one reference, so any other value means a call in the test
    // kept an extra one.
    EXPECT_EQ(g_sampleCount.Value(), 0);
  }
  IDispatch* disp = nullptr;
};

TEST_F(DispatchTest, CallsByNameWithConvertedArguments) {
  Dispatcher d{disp};
  int sum = 0;
  // "40" is converted to the LONG that Add asks for, and 2 + 40 gives 42.
  EXPECT_EQ(d.Call("add", {I4(2), Str("40"), RefI4(&sum)}), S_OK);  // name case ignored, text to number
  EXPECT_EQ(sum, 42);
  VARIANT out;
  WCHAR* copy = nullptr;
  out.vt = VT_BYREF | VT_LPWSTR;
  out.ppwszVal = &copy;
  EXPECT_EQ(d.Call("Echo", {Str("Video Server"), out}), S_OK);
  EXPECT_EQ(std::u16string(copy), u"Video Server");
  CoTaskMemFree(copy);
  unsigned len = 0;
  VARIANT ul;
  ul.vt = VT_BYREF | VT_UI4;
  ul.pulVal = &len;
  VARIANT b;
  b.vt = VT_BSTR;
  // A BSTR is passed where the method takes LPWSTR. The length is 2 UTF-16 units, not the 6 bytes
  // of the UTF-8 text.
  b.bstrVal = comrt::SysAllocUtf8("名字");
  EXPECT_EQ(d.Call("Wide", {b, ul}), S_OK);
  EXPECT_EQ(len, 2u);
  // The call does not take over its arguments, so the BSTR is still the caller's to free.
  VariantClear(&b);
  // 0x10000000000 is 2 to the 40th, so the handle must be converted as a 64-bit number, and from
  // hex text.
  EXPECT_EQ(d.Call("Take", {Str("{00000000-0000-0000-0000-0000000000AB}"), Str("0x10000000000"), I4(-1)}), S_OK);
}

TEST_F(DispatchTest, RefusesWrongArgumentsWithTheirIndex) {
  Dispatcher d{disp};
  int sum = 0;
  struct Case {
    const char* label;
    const char* name;
    std::vector<VARIANT> args;
    HRESULT hr;
    UINT argErr;
  };
  // The index counts in the reversed array: of three arguments the first is 2 and the last is 0.
  // 4294967296 is one more than 32 bits can hold, and 40000 is above a short's 32767. A wrong
  // count or an unknown name blames no argument, so 99 stays.
  const Case cases[] = {
      {"too few", "Add", {I4(1), RefI4(&sum)}, DISP_E_BADPARAMCOUNT, 99},
      {"too many", "Add", {I4(1), I4(2), RefI4(&sum), I4(3)}, DISP_E_BADPARAMCOUNT, 99},
      {"not a number", "Add", {Str("x"), I4(2), RefI4(&sum)}, DISP_E_TYPEMISMATCH, 2},
      {"out of range", "Add", {I4(1), Str("4294967296"), RefI4(&sum)}, DISP_E_TYPEMISMATCH, 1},
      {"value for out", "Add", {I4(1), I4(2), I4(3)}, DISP_E_TYPEMISMATCH, 0},
      {"short overflow", "Take", {Str("{00000000-0000-0000-0000-0000000000AB}"), I4(0), I4(40000)}, DISP_E_TYPEMISMATCH, 0},
      {"bad guid", "Take", {Str("{nope}"), I4(0), I4(0)}, DISP_E_TYPEMISMATCH, 2},
      {"unknown", "Subtract", {}, DISP_E_UNKNOWNNAME, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UINT err = 99;
    EXPECT_EQ(d.Call(c.name, c.args, &err), c.hr);
    EXPECT_EQ(err, c.argErr);
  }
  EXPECT_EQ(d.Call("Add", {I4(1), I4(2), VARIANT{}}), E_POINTER);  // an empty out-parameter reaches the method as NULL
}

TEST_F(DispatchTest, DescriptionListsParameterTypes) {
  comrt::IDispatchDescription* desc = nullptr;
  ASSERT_EQ(disp->QueryInterface(IID_IDispatchDescription, reinterpret_cast<void**>(&desc)), S_OK);
  const comrt::InterfaceInfo* info = desc->GetInterfaceInfo();
  // disp still keeps the object alive, so info can be read after this release.
  desc->Release();
  ASSERT_EQ(info->members.size(), 4u);
  EXPECT_EQ(info->members[0].help, "method Add");
  EXPECT_EQ(info->members[0].params, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_BYREF | VT_I4}));
  // A GUID is described as VT_CLSID, and a window handle as a 64-bit unsigned number.
  EXPECT_EQ(info->members[3].params, (std::vector<VARTYPE>{VT_CLSID, VT_UI8, VT_I2}));
  // Starts at 7 so that the 0 must have been written by the call.
  UINT n = 7;
  EXPECT_EQ(disp->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 0u);
}

// An outer object that aggregates a Sample.
struct Outer final : IUnknown {
  // The inner object's own IUnknown, which does not delegate. It is the one reference that keeps
  // the inner object alive.
  IUnknown* inner = nullptr;
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is answered here and must not be forwarded, or the pair would show two identities.
    // Everything else goes to the inner object, whose interfaces then count on this one.
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  // The object lives on the test's stack, so a count of zero destroys nothing.
  ULONG Release() override { return --refs; }
};

TEST(Aggregation, InnerInterfacesDelegateToTheOuterObject) {
  Outer outer;
  void* p = nullptr;
  // An outer object may ask for IUnknown alone at creation; with another interface it would have
  // no handle on the inner object's own lifetime.
  EXPECT_EQ(comrt::ComObject<Sample>::Create(&outer, IID_ISample, &p), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(comrt::ComObject<Sample>::Create(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  ISample* s = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ISample, reinterpret_cast<void**>(&s)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the inner object's interface counts on the outer one
  IUnknown* back = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, static_cast<IUnknown*>(&outer));  // identity is the outer object's
  back->Release();
  s->Release();
  // Both releases above went to the outer count, so the inner object is still there until its own
  // IUnknown is released.
  EXPECT_EQ(g_sampleCount.Value(), 1);
  outer.inner->Release();
  EXPECT_EQ(g_sampleCount.Value(), 0);
}

}  // namespace

#include <comrt/Rot.h>

namespace {

TEST(RunningObjectTable, RegistersFindsAndRevokesByName) {
  IRunningObjectTable* rot = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  IMoniker* name = nullptr;
  IMoniker* same = nullptr;
  IMoniker* other = nullptr;
  // Two separate monikers with the same text: the table has to match them by name, not by address.
  ASSERT_EQ(CreateItemMoniker("!", "FilterGraph 0000abcd pid 00000042", &name), S_OK);
  ASSERT_EQ(CreateItemMoniker("!", "FilterGraph 0000abcd pid 00000042", &same), S_OK);
  ASSERT_EQ(CreateItemMoniker("!", "something else", &other), S_OK);
  IDispatch* obj = nullptr;
  ASSERT_EQ(comrt::ComObject<Sample>::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(&obj)), S_OK);

  DWORD first = 0, second = 0;
  EXPECT_EQ(rot->Register(0, obj, name, &first), S_OK);
  // A second entry under a used name is a success with a notice. It has its own cookie and must be
  // revoked on its own.
  EXPECT_EQ(rot->Register(0, obj, same, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(first, second);
  EXPECT_EQ(rot->IsRunning(same), S_OK);
  EXPECT_EQ(rot->IsRunning(other), S_FALSE);
  IUnknown* found = nullptr;
  // GetObject hands back a counted reference, which has to be released or the count at the end
  // would not reach zero.
  ASSERT_EQ(rot->GetObject(same, &found), S_OK);
  found->Release();
  EXPECT_EQ(rot->Revoke(first), S_OK);
  EXPECT_EQ(rot->Revoke(first), E_INVALIDARG);
  EXPECT_EQ(rot->IsRunning(name), S_OK);  // the second entry remains
  EXPECT_EQ(rot->Revoke(second), S_OK);
  EXPECT_EQ(rot->GetObject(name, &found), MK_E_UNAVAILABLE);
  // With both entries revoked this is the last reference, so a count above zero would mean the
  // table kept one.
  obj->Release();
  EXPECT_EQ(g_sampleCount.Value(), 0);  // the table let go of the object
  for (IMoniker* m : {name, same, other}) m->Release();
}

}  // namespace
