// comrt_peer: drives the peer component from the shell, through the runtime.
//   comrt_peer host --port N [--expect K] [--timeout SECONDS]
//       hosts "Video Session" (password required; the password setting,
//       empty unless set), prints "hosting port=N", then one line per message:
//       "received from=<id> bytes=<text>"; exits 0 after K messages, 3 on time-out.
//   comrt_peer join --host ADDRESS --port N --send TEXT
//       enumerates the host, prints "found <session> at <host>", connects,
//       prints "connect hr=0x…", sends TEXT to the host and closes.
// The password comes from PELMONT_VIDEO_PASSWORD and is never printed.
#include <comrt/Com.h>
#include <dplay/VideoSession.h>
#include <kaldrin/Kaldrin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Event sink of the peer: callbacks count and print what arrives, while main waits on cv until
// enough messages are in. m guards players and received. The callbacks that this tool has no use
// for just answer S_OK.
class Events final : public IDPlayPeerEvents {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Fixed counts: the object lives on main's stack, so no Release may ever delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnCreatePlayer(DPNID p) override {
    std::lock_guard lock(m);
    players.push_back(p);
    return S_OK;
  }
  HRESULT OnDestroyPlayer(DPNID) override { return S_OK; }
  HRESULT OnIndicateConnect(LPWSTR) override { return S_OK; }
  HRESULT OnIndicatedConnectAborted() override { return S_OK; }
  HRESULT OnReceive(DPNID s, BYTE* d, DWORD n) override {
    // The data comes with a length and need not end in a zero byte, so exactly n bytes are taken.
    std::string text(reinterpret_cast<char*>(d), n);
    // Control bytes become dots, which keeps a message on one output line and stops a zero byte
    // from cutting it short: a, newline, b prints as a.b. The unsigned cast keeps bytes from 0x80
    // up, such as UTF-8 text, from counting as negative and being replaced.
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20) c = '.';
    std::printf("received from=%u bytes=%s\n", s, text.c_str());
    std::fflush(stdout);
    {
      // Counted under the lock so that the waiting thread cannot miss the change between its test
      // and its sleep. The lock ends with the block, before the notify, so the woken thread need
      // not wait for it.
      std::lock_guard lock(m);
      ++received;
    }
    cv.notify_all();
    return S_OK;
  }
  HRESULT OnReturnBuffer(void*) override { return S_OK; }
  HRESULT OnAsyncOpComplete(DPNHANDLE, HRESULT) override { return S_OK; }
  HRESULT OnEnumHostsResponse(DPN_APPLICATION_DESC d) override {
    std::printf("found %s\n", comrt::Utf16ToUtf8(d.sessionName ? d.sessionName : u"").c_str());
    std::fflush(stdout);
    return S_OK;
  }
  HRESULT OnEnumHostsQuery(LPWSTR) override { return S_OK; }
  HRESULT OnSendComplete(HRESULT) override { return S_OK; }
  HRESULT OnConnectComplete(HRESULT) override { return S_OK; }
  HRESULT OnTerminateSession(HRESULT) override { return S_OK; }

  std::mutex m;
  std::condition_variable cv;
  std::vector<DPNID> players;
  int received = 0;
};

// Value that follows the option name, or fallback. The search starts at 2 because argv[1] is the
// mode, and the first match wins. A name in the last position has no value and yields the
// fallback.
const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

}  // namespace

// Exit codes besides those above: 1 when the peer cannot be created, host or connect, 2 for wrong
// usage.
int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "join") != 0)) {
    std::fprintf(stderr, "usage: comrt_peer host --port N [--expect K] [--timeout S] | join --host A --port N --send TEXT\n");
    return 2;
  }
  const bool hosting = std::strcmp(argv[1], "host") == 0;
  const int port = std::atoi(Arg(argc, argv, "--port", "0"));
  CoInitialize(nullptr);
  IDPlayPeer* peer = nullptr;
  HRESULT hr = CoCreateInstance(kaldrin::CLSID_DPlayPeer, nullptr, CLSCTX_INPROC_SERVER, kaldrin::IID_IDPlayPeer,
                                reinterpret_cast<void**>(&peer));
  if (FAILED(hr)) {
    std::printf("create hr=0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  Events events;
  // Own copies, so that data() gives a writable, zero-ended pointer for the calls below.
  std::u16string name(dp8::kVideoPeerName), session(dp8::kVideoSessionName);
  std::u16string password = dp8::SessionPasswordSetting();
  peer->Initialize(dp8::kVideoApplication);
  peer->SetName(name.data());
  // Set before Host and EnumHosts, so that their first callbacks already find the sink.
  peer->SetEventSink(&events);
  int rc = 0;
  if (hosting) {
    const int expect = std::atoi(Arg(argc, argv, "--expect", "1"));
    const int timeout = std::atoi(Arg(argc, argv, "--timeout", "20"));
    hr = peer->Host(session.data(), port, TRUE, password.data());
    std::printf("hosting port=%d hr=0x%08X\n", port, static_cast<unsigned>(hr));
    // Flushed at once: output to a pipe is buffered, and a script waiting for this line would
    // otherwise see nothing until the wait ends.
    std::fflush(stdout);
    if (FAILED(hr)) {
      rc = 1;
    } else {
      std::unique_lock lock(events.m);
      // The wait gives up the mutex while it sleeps, so OnReceive can count. The condition is
      // tested before sleeping, so messages that came in earlier count too and --expect 0 returns
      // immediately.
      const bool got = events.cv.wait_for(lock, std::chrono::seconds(timeout), [&] { return events.received >= expect; });
      rc = got ? 0 : 3;
    }
  } else {
    std::u16string host = comrt::Utf8ToUtf16(Arg(argc, argv, "--host", "127.0.0.1"));
    const std::string text = Arg(argc, argv, "--send", "hello");
    // Any host that answers is printed by OnEnumHostsResponse.
    hr = peer->EnumHosts(host.data(), port, 1, 0, nullptr);
    hr = peer->Connect(0, TRUE, password.data(), nullptr);
    std::printf("connect hr=0x%08X\n", static_cast<unsigned>(hr));
    std::fflush(stdout);
    if (SUCCEEDED(hr)) {
      std::string copy = text;
      hr = peer->SendToAll(reinterpret_cast<BYTE*>(copy.data()), static_cast<DWORD>(copy.size()), nullptr);
      std::printf("sent hr=0x%08X\n", static_cast<unsigned>(hr));
    } else {
      rc = 1;
    }
  }
  // The sink is detached only after Close, so callbacks during closing still reach a live object,
  // and before events goes out of scope.
  peer->Close();
  peer->SetEventSink(nullptr);
  peer->Release();
  CoUninitialize();
  return rc;
}
