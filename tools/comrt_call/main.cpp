// comrt_call <ProgID | {CLSID}> ["Method arg ..."] ...
// Creates one object through the component runtime and calls its methods by
// name, one quoted call per argument, printing one line per call:
//   created {CLSID} from /path/lib.so
//   Method hr=0x00000000 out=1024,1280
// Arguments are given for the in-parameters only; out-parameters (int*, DWORD*,
// WCHAR**) are supplied by the tool and printed after "out=", unless the word
// null stands in their place, which passes NULL. The word null passes NULL
// (VT_EMPTY) for any parameter. Double quotes
// group words into one argument ("Video Server"). Classes without IDispatch are
// driven through a member table the tool knows (PlainTables.h).
// Three words are the tool's own, for components that show video: "sleep MS"
// runs the Qt event loop for MS milliseconds, "grab FILE.png" saves a picture
// of the host window, and $window in an argument stands for the id of that
// host window (a 640 x 480 window the tool shows; offscreen under
// QT_QPA_PLATFORM=offscreen or without a display). These need an object with
// its own IDispatch.
// Exit code: 0 all calls succeeded, 1 creation failed, 2 some call failed.
#include "tools/comrt_call/PlainTables.h"

#include <comrt/Com.h>
#include <comrt/Dispatch.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuotes = false, have = false;
  for (char c : s) {
    if (c == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if (c == ' ' && !inQuotes) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur.push_back(c);
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

// Storage for one argument of a call.
struct Slot {
  VARIANT v;
  LONG l = 0;
  ULONG ul = 0;
  WCHAR* w = nullptr;
  VARTYPE outType = 0;  // non-zero for an out-parameter
};

bool CallOne(IDispatch* disp, const comrt::InterfaceInfo* info, const std::string& text) {
  const auto words = SplitWords(text);
  if (words.empty()) return true;
  const char* name = words[0].c_str();
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = disp->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id);
  if (FAILED(hr)) {
    std::printf("%s hr=0x%08X (unknown name)\n", name, static_cast<unsigned>(hr));
    return false;
  }
  const comrt::MemberInfo* member = info ? info->Find(id) : nullptr;
  std::vector<Slot> slots;
  std::size_t next = 1;
  auto addIn = [&](const std::string& s) {
    Slot sl;
    if (s != "null") {
      sl.v.vt = VT_BSTR;
      sl.v.bstrVal = comrt::SysAllocUtf8(s);
    }
    slots.push_back(sl);
  };
  if (member) {
    for (VARTYPE t : member->params) {
      if ((t & VT_BYREF) && next < words.size() && words[next] == "null") {
        addIn(words[next++]);
      } else if (t & VT_BYREF) {
        Slot sl;
        sl.outType = t;
        slots.push_back(sl);
      } else if (next < words.size()) {
        addIn(words[next++]);
      } else {
        std::printf("%s hr=0x%08X (too few arguments)\n", name, static_cast<unsigned>(DISP_E_BADPARAMCOUNT));
        for (auto& s : slots) VariantClear(&s.v);
        return false;
      }
    }
  }
  for (; next < words.size(); ++next) addIn(words[next]);
  // Point out-parameters at their storage now that the vector will not move.
  for (auto& s : slots) {
    if (!s.outType) continue;
    s.v.vt = s.outType;
    if (s.outType == (VT_BYREF | VT_UI4)) s.v.pulVal = &s.ul;
    else if (s.outType == (VT_BYREF | VT_LPWSTR)) s.v.ppwszVal = &s.w;
    else s.v.plVal = &s.l;
  }
  std::vector<VARIANT> args(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) args[slots.size() - 1 - i] = slots[i].v;
  DISPPARAMS params;
  params.rgvarg = args.data();
  params.cArgs = static_cast<UINT>(args.size());
  VARIANT result;
  UINT argErr = 0;
  hr = disp->Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, &params, &result, nullptr, &argErr);
  std::string outs;
  for (auto& s : slots) {
    if (!s.outType) continue;
    if (!outs.empty()) outs += ",";
    if (s.outType == (VT_BYREF | VT_UI4)) outs += std::to_string(s.ul);
    else if (s.outType == (VT_BYREF | VT_LPWSTR)) {
      outs += s.w ? comrt::Utf16ToUtf8(s.w) : "(null)";
      CoTaskMemFree(s.w);
    } else outs += std::to_string(s.l);
  }
  std::printf("%s hr=0x%08X%s%s\n", name, static_cast<unsigned>(hr), outs.empty() ? "" : " out=", outs.c_str());
  for (auto& s : slots)
    if (!s.outType) VariantClear(&s.v);
  VariantClear(&result);
  return SUCCEEDED(hr);
}

}  // namespace

std::unique_ptr<QWidget> g_host;

QWidget* HostWindow() {
  if (!g_host && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    g_host = std::make_unique<QWidget>();
    g_host->setWindowTitle("comrt_call");
    g_host->resize(640, 480);
    g_host->show();
  }
  return g_host.get();
}

// The tool's own words; false when text is a method call.
bool ToolWord(const std::string& text, bool* ok) {
  const auto words = SplitWords(text);
  if (words.size() == 2 && words[0] == "sleep") {
    const long ms = std::atol(words[1].c_str());
    if (QCoreApplication::instance()) {
      QEventLoop loop;
      QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
      loop.exec();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::printf("sleep %ld\n", ms);
    *ok = true;
    return true;
  }
  if (words.size() == 2 && words[0] == "grab") {
    *ok = HostWindow() && HostWindow()->grab().save(QString::fromStdString(words[1]));
    std::printf("grab %s %s\n", words[1].c_str(), *ok ? "saved" : "failed");
    return true;
  }
  return false;
}

std::string WithWindow(std::string text) {
  const std::string key = "$window";
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
    text.replace(at, key.size(),
                 std::to_string(HostWindow() ? static_cast<unsigned long long>(HostWindow()->winId()) : 0ULL));
  return text;
}

int main(int argc, char** argv) {
  // Components with their own dispatch may show windows: they get a Qt
  // application (offscreen when there is no display). Classes driven through
  // a member table do not need one.
  std::unique_ptr<QApplication> app;
  auto startQt = [&] {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
  };
  if (argc < 2) {
    std::fprintf(stderr, "usage: comrt_call <ProgID|{CLSID}> [\"Method arg ...\"] ...\n");
    return 1;
  }
  CoInitialize(nullptr);
  CLSID clsid;
  HRESULT hr = CLSIDFromString(argv[1], &clsid);
  if (FAILED(hr)) {
    std::printf("create %s hr=0x%08X\n", argv[1], static_cast<unsigned>(hr));
    return 1;
  }
  IUnknown* unk = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk));
  if (FAILED(hr)) {
    std::printf("create %s hr=0x%08X\n", argv[1], static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("created %s from %s\n", comrt::GuidToString(clsid).c_str(), comrt::InprocServerPath(clsid).c_str());
  IDispatch* disp = nullptr;
  if (SUCCEEDED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) startQt();
  else disp = comrt_call::WrapPlainObject(clsid, unk);
  int rc = 0;
  if (!disp) {
    if (argc > 2) {
      std::printf("no dispatch for %s\n", comrt::GuidToString(clsid).c_str());
      rc = 2;
    }
  } else {
    const comrt::InterfaceInfo* info = nullptr;
    comrt::IDispatchDescription* desc = nullptr;
    if (SUCCEEDED(disp->QueryInterface(IID_IDispatchDescription, reinterpret_cast<void**>(&desc)))) {
      info = desc->GetInterfaceInfo();
      desc->Release();
    }
    for (int i = 2; i < argc; ++i)
    {
      bool ok = true;
      if (!ToolWord(argv[i], &ok)) ok = CallOne(disp, info, WithWindow(argv[i]));
      if (!ok) rc = 2;
    }
    disp->Release();
  }
  unk->Release();
  g_host.reset();
  std::fflush(stdout);
  CoUninitialize();
  return rc;
}
