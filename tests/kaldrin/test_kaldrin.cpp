// The peer-to-peer component through the runtime: registration, the class
// factory, the peer's lists and events on loopback, and the voice objects.
#include <comrt/Com.h>
#include <comrt/Registry.h>
#include <dplay/VideoSession.h>
#include <kaldrin/Kaldrin.h>

#include "tests/dplay/PeerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kaldrin;
using dptest::FreePort;
using dptest::WaitUntil;
using namespace std::chrono_literals;

namespace {

// The registration test compares this path with the one stored under InprocServer32, so links and
// relative parts are resolved first. If realpath fails, the configured path is returned as it
// stands.
std::string LibraryPath() {
  char full[PATH_MAX];
  return ::realpath(KALDRIN_LIBRARY, full) ? full : KALDRIN_LIBRARY;
}

// One recorded callback. The slot says which callback it was, from 3 for OnCreatePlayer to 14 for
// OnTerminateSession, and fields that the callback doesn't supply keep their defaults. For
// example, {9, 0, r} is an OnAsyncOpComplete with result r.
struct Ev {
  int slot;
  DPNID player = 0;
  HRESULT hr = 0;
  std::string data = {};
  std::u16string text = {};
};

// Records events in arrival order under a mutex, so a test can read them while more arrive.
// Nothing is ever removed, so counts run over the whole life of the sink and not from the last
// check.
class Sink : public IDPlayPeerEvents {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }  // never called
  // The counts are constants because sinks live on the test's stack and no Release may delete
  // them. In return, a sink has to outlive the peer's use of it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnCreatePlayer(DPNID p) override { return Add({3, p}); }
  HRESULT OnDestroyPlayer(DPNID p) override { return Add({4, p}); }
  HRESULT OnIndicateConnect(LPWSTR host) override { return Add({5, 0, 0, {}, host}); }
  HRESULT OnIndicatedConnectAborted() override { return Add({6}); }
  HRESULT OnReceive(DPNID s, BYTE* d, DWORD n) override {
    // The bytes are copied by length, as the message need not end in a zero and the buffer belongs
    // to the caller.
    return Add({7, s, 0, std::string(reinterpret_cast<char*>(d), n)});
  }
  HRESULT OnReturnBuffer(void*) override { return Add({8}); }
  HRESULT OnAsyncOpComplete(DPNHANDLE, HRESULT r) override { return Add({9, 0, r}); }
  HRESULT OnEnumHostsResponse(DPN_APPLICATION_DESC d) override { return Add({10, 0, 0, {}, d.sessionName}); }
  HRESULT OnEnumHostsQuery(LPWSTR host) override { return Add({11, 0, 0, {}, host}); }
  HRESULT OnSendComplete(HRESULT r) override { return Add({12, 0, r}); }
  HRESULT OnConnectComplete(HRESULT r) override { return Add({13, 0, r}); }
  HRESULT OnTerminateSession(HRESULT r) override { return Add({14, 0, r}); }

  // Hands out copies, so a result stays valid while new events are appended. Before indexing it, a
  // test needs a count or a WaitFor that shows the element exists.
  std::vector<Ev> Of(int slot) {
    std::lock_guard lock(m_);
    std::vector<Ev> out;
    for (auto& e : events_)
      if (e.slot == slot) out.push_back(e);
    return out;
  }
  // Waits up to five seconds for at least n events of the slot and returns false on timeout.
  // Events recorded before the call count too, so one that arrived early isn't missed.
  bool WaitFor(int slot, std::size_t n = 1) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 5s, [&] {
      std::size_t k = 0;
      for (auto& e : events_) k += e.slot == slot;
      return k >= n;
    });
  }
  std::size_t Count() {
    std::lock_guard lock(m_);
    return events_.size();
  }

 private:
  HRESULT Add(Ev e) {
    {
      std::lock_guard lock(m_);
      events_.push_back(std::move(e));
    }
    // Notified after the inner block has released the mutex, so a woken waiter can lock it at
    // once.
    cv_.notify_all();
    return S_OK;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Ev> events_;
};

// Gives each test its own registry file and creates objects through CoCreateInstance, so
// registration, the class factory and the built library are exercised each time. Tests own the
// references they get and release them before TearDown.
class Kaldrin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart. Clearing the folder first drops
    // anything left by an earlier run that had the same id.
    dir_ = fs::temp_directory_path() / ("kaldrin-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("PELMONT_COM_REGISTRY", (dir_ / "reg.ini").c_str(), 1);
    ::setenv("PELMONT_DPLAY_BIND", "127.0.0.1", 1);  // listen on loopback only
    ::setenv("PELMONT_VOICE_SOURCE", "audiotestsrc", 1);
    ::setenv("PELMONT_VOICE_SINK", "fakesink", 1);
    // RTLD_NOW resolves undefined functions here, so a missing one fails the check below with a
    // message and not in the middle of a later call. RTLD_LOCAL keeps the library's symbols out of
    // other lookups, so tests reach it through the entry points fetched next.
    lib_ = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllRegisterServer"));
    unreg_ = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllUnregisterServer"));
    canUnload_ = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllCanUnloadNow"));
    getObject_ = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib_, "DllGetClassObject"));
    // Has to precede any Make, because CoCreateInstance finds the classes through the keys written
    // here.
    ASSERT_EQ(reg(), S_OK);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    fs::remove_all(dir_);
  }
  template <class I>
  I* Make(const CLSID& c, const IID& i) {
    I* p = nullptr;
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and can't be used in a
    // function that returns a pointer.
    EXPECT_EQ(CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, i, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }
  // Returns an initialized, named peer whose reference belongs to the caller. The sink is set
  // before the peer hosts or joins, so that the very first player event is recorded.
  IDPlayPeer* Peer(Sink& sink, const char16_t* name = u"Video Server") {
    IDPlayPeer* p = Make<IDPlayPeer>(CLSID_DPlayPeer, IID_IDPlayPeer);
    EXPECT_EQ(p->Initialize(dp8::kVideoApplication), S_OK);
    EXPECT_EQ(p->SetEventSink(&sink), S_OK);
    // The interface takes pointers to writable text, so the literal is copied into a string that
    // lives for the call. The helpers below do the same.
    std::u16string n(name);
    EXPECT_EQ(p->SetName(n.data()), S_OK);
    return p;
  }
  // Like Enum, Join and Send, this passes the result on unjudged, so tests can use it for calls
  // that should be refused.
  static HRESULT Host(IDPlayPeer* p, int port, bool pw, const char16_t* password) {
    std::u16string s(u"Video Session"), w(password);
    return p->Host(s.data(), port, pw, w.data());
  }
  // Tests read the slot 10 events or join right after this returns, without waiting. They rely on
  // the call, made with a null last argument, ending only once the responses are in.
  static HRESULT Enum(IDPlayPeer* p, int port, DWORD count) {
    std::u16string h(u"127.0.0.1");
    return p->EnumHosts(h.data(), port, count, 0, nullptr);
  }
  // The index counts from 0 in the host list that this peer's own Enum filled, so Enum has to come
  // first.
  static HRESULT Join(IDPlayPeer* p, int index, bool pw, const char16_t* password) {
    std::u16string w(password);
    return p->Connect(index, pw, w.data(), nullptr);
  }
  // Hosts on port and lets client find the session.
  static void HostAndFind(IDPlayPeer* host, IDPlayPeer* client, int port, bool pw, const char16_t* password) {
    // An ASSERT here leaves only the helper, not the test that called it.
    ASSERT_EQ(Host(host, port, pw, password), S_OK);
    ASSERT_EQ(Enum(client, port, 1), S_OK);
  }
  // Each peer finds the session on port and joins it.
  static void JoinAll(int port, std::initializer_list<IDPlayPeer*> peers) {
    // Peers join one after another, so the order of the list is the order in which they enter the
    // session.
    for (IDPlayPeer* p : peers) {
      ASSERT_EQ(Enum(p, port, 1), S_OK);
      ASSERT_EQ(Join(p, 0, false, u""), S_OK);
    }
  }
  // Clears each sink before giving up the peer, so the shutdown can't call into it. The result of
  // SetEventSink is ignored because clearing answers E_POINTER even though it works.
  static void ReleaseAll(std::initializer_list<IDPlayPeer*> peers) {
    for (IDPlayPeer* p : peers) {
      p->SetEventSink(nullptr);
      p->Release();
    }
  }
  // Taking the string by value gives writable bytes. Only its size is sent, without the ending
  // zero, so "frame" goes out as 5 bytes.
  static HRESULT Send(IDPlayPeer* p, DPNID to, std::string s) {
    return p->SendTo(to, reinterpret_cast<BYTE*>(s.data()), static_cast<DWORD>(s.size()), nullptr);
  }

  // A host, a talker and a listener on one open session, with their sessions.
  struct Trio {
    Sink hs, cs, os;
    IDPlayPeer *host = nullptr, *talker = nullptr, *listener = nullptr;
    IDirectPlay8Peer *hostSession = nullptr, *talkSession = nullptr, *heard = nullptr;
  };
  // Fills t with three joined peers and one session reference for each, which the test must
  // release along with the peers. Call it inside ASSERT_NO_FATAL_FAILURE, or a failed step would
  // leave null pointers for the test to use.
  void Gather(Trio& t, int port) {
    t.host = Peer(t.hs);
    t.talker = Peer(t.cs);
    t.listener = Peer(t.os);
    ASSERT_EQ(Host(t.host, port, false, u""), S_OK);
    JoinAll(port, {t.talker, t.listener});
    ASSERT_EQ(t.host->GetDirectPlayPeer(&t.hostSession), S_OK);
    ASSERT_EQ(t.talker->GetDirectPlayPeer(&t.talkSession), S_OK);
    ASSERT_EQ(t.listener->GetDirectPlayPeer(&t.heard), S_OK);
  }

  fs::path dir_;
  void* lib_ = nullptr;
  HRESULT (*unreg_)() = nullptr;
  HRESULT (*canUnload_)() = nullptr;
  HRESULT (*getObject_)(REFCLSID, REFIID, void**) = nullptr;
};

TEST_F(Kaldrin, RegistrationHoldsExactlyTheClassKeys) {
  comrt::RegistryData r;
  ASSERT_EQ(comrt::ReadRegistry(r), S_OK);
  std::set<std::string> keys;
  for (const auto& [k, v] : r.Keys()) keys.insert(k);
  // The full set is the CLSID root plus two keys for each of the three classes, 1 + 3 * 2 = 7.
  // Comparing whole sets also catches a key too many.
  std::set<std::string> expected = {"CLSID"};
  const std::pair<CLSID, const char*> classes[] = {
      {CLSID_DPlayPeer, "DPlayPeer"}, {CLSID_DPlayVoiceServer, "DPlayVoiceServer"}, {CLSID_DPlayVoiceClient, "DPlayVoiceClient"}};
  for (const auto& [clsid, name] : classes) {
    const std::string key = "CLSID\\" + comrt::GuidToString(clsid);
    expected.insert(key);
    expected.insert(key + "\\InprocServer32");
    EXPECT_EQ(r.GetValue(key), name);
    EXPECT_EQ(r.GetValue(key + "\\InprocServer32"), LibraryPath());
    EXPECT_EQ(r.GetValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The two values are the library path and ThreadingModel, and the class key holds only its
    // name. The sizes would reveal a value that the checks above don't ask for.
    EXPECT_EQ(r.Keys().at(key + "\\InprocServer32").size(), 2u);
    EXPECT_EQ(r.Keys().at(key).size(), 1u);
  }
  EXPECT_EQ(keys, expected);  // no ProgID, no type library
  ASSERT_EQ(unreg_(), S_OK);
  ASSERT_EQ(comrt::ReadRegistry(r), S_OK);
  // Unregistering leaves the bare CLSID root, without values.
  ASSERT_EQ(r.Keys().size(), 1u);
  EXPECT_TRUE(r.Keys().begin()->second.empty());
  EXPECT_EQ(unreg_(), SELFREG_E_CLASS);  // nothing left to remove
}

TEST_F(Kaldrin, FactoryAndObjectIdentity) {
  // Starts as a non-null value so that the null check below proves the failed call cleared it.
  void* p = reinterpret_cast<void*>(1);
  const CLSID capture{0xC0496A21, 0x460F, 0x4BE1, {0xB6, 0x81, 0x4D, 0xD0, 0xF5, 0xC8, 0x2C, 0xBF}};
  EXPECT_EQ(getObject_(capture, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  IClassFactory* f = nullptr;
  ASSERT_EQ(getObject_(CLSID_DPlayPeer, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  // A held factory alone keeps the library in use, which matters because LockServer isn't offered
  // as a way to do so.
  EXPECT_EQ(canUnload_(), S_FALSE);
  EXPECT_EQ(f->LockServer(TRUE), E_NOTIMPL);
  // Any outer object is refused before it is used.
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(&f), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, &p), E_NOINTERFACE);
  f->Release();
  // Also shows that the two failed CreateInstance calls left no object behind that would still be
  // counted.
  EXPECT_EQ(canUnload_(), S_OK);

  const std::pair<CLSID, IID> objects[] = {{CLSID_DPlayPeer, IID_IDPlayPeer},
                                           {CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer},
                                           {CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient}};
  for (const auto& [clsid, iid] : objects) {
    // Asks for IUnknown first, then for the object's own interface, so both ways to a pointer are
    // covered. Of the four interfaces tried below, each object may answer only its own.
    IUnknown* u = Make<IUnknown>(clsid, IID_IUnknown);
    ASSERT_NE(u, nullptr);
    IUnknown* own = nullptr;
    EXPECT_EQ(u->QueryInterface(iid, reinterpret_cast<void**>(&own)), S_OK);
    own->Release();
    for (const IID& other : {IID_IDPlayPeer, IID_IDPlayVoiceServer, IID_IDPlayVoiceClient, IID_IDispatch}) {
      if (other == iid) continue;
      EXPECT_EQ(u->QueryInterface(other, reinterpret_cast<void**>(&own)), E_NOINTERFACE);
    }
    // The extra reference has been given back by now, so it is u alone that keeps the library in
    // use.
    EXPECT_EQ(canUnload_(), S_FALSE);
    u->Release();
  }
  EXPECT_EQ(canUnload_(), S_OK);
}

TEST_F(Kaldrin, BeforeInitializeEveryMethodAnswersUninitialized) {
  IDPlayPeer* p = Make<IDPlayPeer>(CLSID_DPlayPeer, IID_IDPlayPeer);
  // The usual answer before Initialize. Three cases differ: Reinitialize gives E_FAIL,
  // SetEventSink already works, and SendToAll succeeds because the player list is still empty.
  const HRESULT U = dp8::DPNERR_UNINITIALIZED;
  std::u16string s(u"x");
  BYTE b = 1;
  LPWSTR out = nullptr;
  IDirectPlay8Peer* dp = nullptr;
  DPNHANDLE h = 0;
  Sink sink;
  // The calls run while the array is being built, in the order listed, as braced initializers are
  // evaluated from left to right. The loop afterwards only compares results.
  struct Case {
    const char* name;
    HRESULT got, expected;
  } cases[] = {
      {"Reinitialize", p->Reinitialize(), E_FAIL},
      {"SetName", p->SetName(s.data()), U},
      {"GetName", p->GetName(&out), U},
      {"GetPlayerName", p->GetPlayerName(1, &out), U},
      {"Host", p->Host(s.data(), 0, FALSE, nullptr), U},
      {"Connect", p->Connect(0, FALSE, nullptr, nullptr), U},
      {"Close", p->Close(), U},
      {"EnumHosts", p->EnumHosts(s.data(), 0, 1, 0, nullptr), U},
      {"SendTo", p->SendTo(1, &b, 1, nullptr), U},
      {"SendToAll", p->SendToAll(&b, 1, &h), S_OK},
      {"CancelAsyncOperation", p->CancelAsyncOperation(1, 0), U},
      {"SetEventSink", p->SetEventSink(&sink), S_OK},
      {"GetDirectPlayPeer", p->GetDirectPlayPeer(&dp), U},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  EXPECT_EQ(p->Initialize(dp8::kVideoApplication), S_OK);
  EXPECT_EQ(p->Initialize(dp8::kVideoApplication), dp8::DPNERR_ALREADYINITIALIZED);
  EXPECT_EQ(p->Connect(0, FALSE, nullptr, nullptr), E_FAIL);  // empty host list
  // Null data and an empty message are told apart: the first gives E_POINTER, while valid data of
  // length 0 gives E_FAIL.
  EXPECT_EQ(p->SendTo(1, nullptr, 1, nullptr), E_POINTER);
  EXPECT_EQ(p->SendTo(1, &b, 0, nullptr), E_FAIL);
  EXPECT_EQ(p->SendToAll(&b, 1, nullptr), S_OK);  // nobody to send to
  p->Release();
}

TEST_F(Kaldrin, NamesLocalAndOfPlayers) {
  Sink sink;
  IDPlayPeer* p = Make<IDPlayPeer>(CLSID_DPlayPeer, IID_IDPlayPeer);
  ASSERT_EQ(p->Initialize(dp8::kVideoApplication), S_OK);
  // No name is set yet, so GetName has to fail and also overwrite this non-null value with null.
  LPWSTR name = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(p->GetName(&name), E_FAIL);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(p->SetName(nullptr), E_POINTER);
  std::u16string n(u"Video Server");
  ASSERT_EQ(p->SetName(n.data()), S_OK);
  ASSERT_EQ(p->GetName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Video Server");
  EXPECT_NE(name, n.data());  // a new copy
  CoTaskMemFree(name);
  std::u16string longName(400, u'n');
  ASSERT_EQ(p->SetName(longName.data()), S_OK);  // truncated to the record size
  ASSERT_EQ(p->GetName(&name), S_OK);
  // Of the 400 characters 259 are kept, which with the ending zero makes 260.
  EXPECT_EQ(comrt::WcsLen(name), 259u);
  CoTaskMemFree(name);

  std::u16string one(u"Z");
  ASSERT_EQ(p->SetName(one.data()), S_OK);
  // Hosting puts the peer itself into its player list, so GetPlayerName can then be asked for the
  // local player's id.
  ASSERT_EQ(Host(p, FreePort(), false, u""), S_OK);
  IDirectPlay8Peer* dp = nullptr;
  ASSERT_EQ(p->GetDirectPlayPeer(&dp), S_OK);
  const DPNID me = dp->LocalPlayer();
  dp->Release();
  ASSERT_EQ(p->GetPlayerName(me, &name), S_OK);
  EXPECT_EQ(name[0], u'Z');
  // The end must follow the single letter directly, so nothing of the 259 characters set before
  // may show through.
  EXPECT_EQ(name[1], 0);
  CoTaskMemFree(name);
  // An id that no player has. The failure must clear the pointer, which still holds the address
  // just freed.
  EXPECT_EQ(p->GetPlayerName(me + 100, &name), E_FAIL);
  EXPECT_EQ(name, nullptr);
  p->Release();
}

TEST_F(Kaldrin, HostEnumerateConnectSendAndForwardEvents) {
  const int port = FreePort();
  Sink hs, cs;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* client = Peer(cs);
  ASSERT_EQ(Host(host, port, true, u""), S_OK);
  // A count of 2 sends two queries, so the host sees two and the client gets two responses. Both
  // name the same host and make one record, which leaves 0 as the only valid index.
  ASSERT_EQ(Enum(client, port, 2), S_OK);
  EXPECT_EQ(cs.Of(10).size(), 2u);  // two responses...
  EXPECT_EQ(cs.Of(10)[0].text, u"Video Session");
  EXPECT_EQ(Join(client, 1, true, u""), E_FAIL);  // ...one host record
  EXPECT_EQ(hs.Of(11).size(), 2u);
  EXPECT_EQ(hs.Of(11)[0].text, u"127.0.0.1");

  ASSERT_EQ(Join(client, 0, true, u""), S_OK);
  ASSERT_EQ(cs.Of(13).size(), 1u);
  EXPECT_EQ(cs.Of(13)[0].hr, S_OK);
  // Connect returns after the client's own events are in, so they can be read without waiting. The
  // client itself is created first and the host second, which is why element 1 gives the host's id
  // below.
  ASSERT_EQ(cs.Of(3).size(), 2u);
  // The host handles the join on its own time, so its side needs a wait. Once the second creation
  // is there, the slot 5 event can be read directly because it came earlier.
  ASSERT_TRUE(hs.WaitFor(3, 2));
  EXPECT_EQ(hs.Of(5).at(0).text, u"127.0.0.1");
  const DPNID hostId = cs.Of(3)[1].player;

  ASSERT_EQ(Send(client, hostId, "frame"), S_OK);
  ASSERT_TRUE(hs.WaitFor(7));
  EXPECT_EQ(hs.Of(7)[0].data, "frame");
  EXPECT_EQ(hs.Of(7)[0].player, cs.Of(3)[0].player);

  // The host's list: itself first, then the client; SendToAll skips the first.
  std::string msg = "all";
  ASSERT_EQ(host->SendToAll(reinterpret_cast<BYTE*>(msg.data()), 3, nullptr), S_OK);
  ASSERT_TRUE(cs.WaitFor(7));
  // Still just the "frame" message, so the host didn't receive its own broadcast.
  EXPECT_EQ(hs.Of(7).size(), 1u);

  ASSERT_EQ(host->Close(), S_OK);
  ASSERT_TRUE(cs.WaitFor(14));
  EXPECT_EQ(cs.Of(14)[0].hr, dp8::DPNERR_CONNECTIONLOST);
  EXPECT_EQ(hs.Of(4).size(), 2u);  // Close destroyed both players, so the list is empty

  // Closed, prepared again, and hosting again on the same port.
  EXPECT_EQ(host->Host(nullptr, port, FALSE, nullptr), dp8::DPNERR_UNINITIALIZED);
  // Neither the sink nor the name is set again. The events awaited at the end show that the sink
  // outlives Close and Reinitialize.
  ASSERT_EQ(host->Reinitialize(), S_OK);
  ASSERT_EQ(Host(host, port, true, u""), S_OK);
  ASSERT_EQ(client->Close(), S_OK);
  ASSERT_EQ(client->Reinitialize(), S_OK);
  ASSERT_EQ(Enum(client, port, 1), S_OK);
  ASSERT_EQ(Join(client, 0, true, u""), S_OK);
  // The count covers both sessions: two creations in the first, then the host itself and the
  // returning client, which makes four.
  EXPECT_TRUE(hs.WaitFor(3, 4));  // the host saw the client arrive again
  ReleaseAll({client, host});
}

TEST_F(Kaldrin, SendToAllReachesEveryoneButTheFirstRecord) {
  const int port = FreePort();
  Sink hs, as, bs;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* a = Peer(as);
  IDPlayPeer* b = Peer(bs);
  ASSERT_EQ(Host(host, port, false, u""), S_OK);
  std::string one = "alone";
  ASSERT_EQ(host->SendToAll(reinterpret_cast<BYTE*>(one.data()), 5, nullptr), S_OK);  // only itself: nothing
  JoinAll(port, {a, b});
  // SendToAll goes by the host's own list, so both joins must have reached the host before it
  // sends. The three creations are the host itself, a and b.
  ASSERT_TRUE(hs.WaitFor(3, 3));
  ASSERT_TRUE(as.WaitFor(3, 3));
  std::string three = "three";
  ASSERT_EQ(host->SendToAll(reinterpret_cast<BYTE*>(three.data()), 5, nullptr), S_OK);
  ASSERT_TRUE(as.WaitFor(7));
  ASSERT_TRUE(bs.WaitFor(7));
  EXPECT_EQ(as.Of(7).size(), 1u);  // "alone" went nowhere
  EXPECT_EQ(bs.Of(7)[0].data, "three");
  EXPECT_TRUE(hs.Of(7).empty());
  ReleaseAll({a, b, host});
}

TEST_F(Kaldrin, WrongPasswordIsRefused) {
  const int port = FreePort();
  Sink hs, cs;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* client = Peer(cs);
  HostAndFind(host, client, port, true, u"backroom");
  EXPECT_EQ(Join(client, 0, true, u"frontdoor"), dp8::DPNERR_INVALIDPASSWORD);
  // A refusal is reported twice, as the result of Connect and through OnConnectComplete.
  EXPECT_EQ(cs.Of(13).at(0).hr, dp8::DPNERR_INVALIDPASSWORD);
  // There is no event to wait for when nothing should happen, so a wrongly admitted player gets 50
  // ms to show up. The one creation expected is the host itself.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(hs.Of(3).size(), 1u);
  EXPECT_EQ(Join(client, 0, true, u"backroom"), S_OK);  // the password stays for later calls too
  ReleaseAll({client, host});
}

TEST_F(Kaldrin, ClearedSinkGetsNoMoreEvents) {
  const int port = FreePort();
  Sink hs, cs;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* client = Peer(cs);
  HostAndFind(host, client, port, false, u"");
  ASSERT_EQ(Join(client, 0, false, u""), S_OK);
  ASSERT_TRUE(hs.WaitFor(3, 2));
  // The null pointer is answered with E_POINTER but still takes the old sink away, as the
  // unchanged count below proves.
  EXPECT_EQ(host->SetEventSink(nullptr), E_POINTER);
  const std::size_t before = hs.Count();
  // The message and the client's departure would each give the host's sink an event if it were
  // still attached.
  ASSERT_EQ(Send(client, cs.Of(3)[1].player, "late"), S_OK);
  ASSERT_EQ(client->Close(), S_OK);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(hs.Count(), before);
  client->SetEventSink(nullptr);
  client->Release();
  host->Release();
}

TEST_F(Kaldrin, SinkMayBeChangedFromInsideAnEvent) {
  const int port = FreePort();
  // Records the creation, then removes itself while the peer is still delivering that event. A
  // lock that the peer holds during delivery must therefore let the same thread in again.
  struct Switching final : Sink {
    IDPlayPeer* peer = nullptr;
    HRESULT OnCreatePlayer(DPNID p) override {
      Sink::OnCreatePlayer(p);
      return peer->SetEventSink(nullptr) == E_POINTER ? S_OK : E_FAIL;  // same thread: no deadlock
    }
  } hs;
  IDPlayPeer* host = Make<IDPlayPeer>(CLSID_DPlayPeer, IID_IDPlayPeer);
  ASSERT_EQ(host->Initialize(dp8::kVideoApplication), S_OK);
  // Has to be set before Host, because the host's own creation event arrives inside that call and
  // uses this pointer.
  hs.peer = host;
  ASSERT_EQ(host->SetEventSink(&hs), S_OK);
  ASSERT_EQ(Host(host, port, false, u""), S_OK);
  EXPECT_EQ(hs.Of(3).size(), 1u);
  host->Release();
}

TEST_F(Kaldrin, VoiceObjectsOnTheSession) {
  const int port = FreePort();
  Sink hs;
  IDPlayPeer* host = Peer(hs);
  IDirectPlay8Peer* session = nullptr;
  // Fetched before the peer hosts anything, and the same pointer is used after Host, so it stays
  // good across the change.
  ASSERT_EQ(host->GetDirectPlayPeer(&session), S_OK);
  auto* server = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);
  auto* client = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  EXPECT_EQ(server->StartSession(GUID_NULL), DVERR_NOTINITIALIZED);
  EXPECT_EQ(server->Initialize(nullptr), E_POINTER);
  ASSERT_EQ(server->Initialize(session), S_OK);
  EXPECT_EQ(server->StartSession(GUID_NULL), DVERR_NOTCONNECTED);  // no peer session yet; the object drops
  EXPECT_EQ(server->StopSession(), DVERR_NOTINITIALIZED);
  // The failed start dropped the voice object, so once the peer hosts, the server needs a new
  // Initialize before it can start.
  ASSERT_EQ(Host(host, port, false, u""), S_OK);
  ASSERT_EQ(server->Initialize(session), S_OK);
  EXPECT_EQ(server->StartSession(GUID_NULL), S_OK);
  EXPECT_EQ(server->StopSession(), S_OK);
  EXPECT_EQ(server->StopSession(), DVERR_NOTHOSTING);
  // A second start while one runs fails, and the failure stops the running one.
  ASSERT_EQ(server->Initialize(session), S_OK);
  EXPECT_EQ(server->StartSession(GUID_NULL), S_OK);
  EXPECT_EQ(server->StartSession(GUID_NULL), DVERR_HOSTING);
  // Read without a wait, as the host's own session shows the stop as soon as the failed call
  // returns.
  EXPECT_FALSE(session->VoiceSession().running);
  EXPECT_EQ(server->StopSession(), DVERR_NOTINITIALIZED);

  ASSERT_EQ(client->Initialize(session), S_OK);
  EXPECT_EQ(client->Connect(0), DVERR_NOVOICESESSION);  // none runs
  EXPECT_EQ(client->Connect(0), DVERR_NOTINITIALIZED);
  ASSERT_EQ(server->Initialize(session), S_OK);
  ASSERT_EQ(server->StartSession(GUID_NULL), S_OK);
  ASSERT_EQ(client->Initialize(session), S_OK);
  EXPECT_EQ(client->Connect(0), S_OK);
  EXPECT_EQ(client->Disconnect(), S_OK);
  EXPECT_EQ(client->Disconnect(), DVERR_NOTCONNECTED);
  EXPECT_EQ(client->Connect(0), DVERR_NOTINITIALIZED);  // the failure dropped the voice object

  EXPECT_EQ(client->CheckAudioSetup(0, TRUE), S_OK);
  ::setenv("PELMONT_VOICE_SINK", "no-such-element", 1);
  // FALSE tests the audio setup again and so meets the unknown sink element just set. The TRUE
  // call after it answers from an earlier check and doesn't notice the change.
  EXPECT_EQ(client->CheckAudioSetup(0, FALSE), DVERR_SOUNDINITFAILURE);
  EXPECT_EQ(client->CheckAudioSetup(0, TRUE), S_OK);  // already checked in this process: query answers
  server->Release();
  client->Release();
  session->Release();
  host->SetEventSink(nullptr);
  host->Release();
}

}  // namespace

namespace {

TEST_F(Kaldrin, ConnectedVoiceClientTalksToThePlayers) {
  const int port = FreePort();
  Sink hs, cs, os;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* talker = Peer(cs);
  IDPlayPeer* listener = Peer(os);
  ASSERT_EQ(Host(host, port, false, u""), S_OK);
  JoinAll(port, {talker, listener});
  // The talker must know itself, the host and the listener before voice begins.
  ASSERT_TRUE(cs.WaitFor(3, 3));

  // The listener's session counts the voice frames it gets.
  IDirectPlay8Peer* heard = nullptr;
  ASSERT_EQ(listener->GetDirectPlayPeer(&heard), S_OK);
  IDirectPlay8Peer* talkSession = nullptr;
  ASSERT_EQ(talker->GetDirectPlayPeer(&talkSession), S_OK);
  const DPNID talkerId = talkSession->LocalPlayer();
  // Atomic because frames are counted while the test thread reads. The receiver holds references
  // to these locals, so it has to be removed before they go out of scope.
  std::atomic<std::size_t> bytes{0}, others{0};
  ASSERT_EQ(heard->SetVoiceReceiver([&](DPNID from, const BYTE*, DWORD n) { (from == talkerId ? bytes : others) += n; }),
            S_OK);

  // The talker's voice client, and the host's, which also plays what it hears.
  IDirectPlay8Peer* hostSession = nullptr;
  ASSERT_EQ(host->GetDirectPlayPeer(&hostSession), S_OK);
  auto* server = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);
  ASSERT_EQ(server->Initialize(hostSession), S_OK);
  ASSERT_EQ(server->StartSession(GUID_NULL), S_OK);
  // The start is announced by the host and reaches the talker's session later, and connecting
  // before that would find no voice session.
  ASSERT_TRUE(WaitUntil([&] { return talkSession->VoiceSession().running; }));
  auto* voice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  auto* hostVoice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  ASSERT_EQ(voice->Initialize(talkSession), S_OK);
  ASSERT_EQ(hostVoice->Initialize(hostSession), S_OK);
  ASSERT_EQ(hostVoice->Connect(0), S_OK);
  ASSERT_EQ(voice->Connect(0), S_OK);
  // Gives up after 500 steps of 10 ms, about five seconds.
  for (int i = 0; i < 500 && bytes < 16000; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(bytes.load(), 16000u);  // a second of 8 kHz 16-bit audio
  ASSERT_EQ(voice->Disconnect(), S_OK);
  // Lets frames already on their way arrive before the count is taken. A talker still sending at
  // 16000 bytes a second would add about 3200 in the 200 ms that follow.
  std::this_thread::sleep_for(100ms);
  const std::size_t after = bytes;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(bytes.load(), after);  // the talker is silent once disconnected
  EXPECT_GT(others.load(), 0u);    // while the host still talks
  EXPECT_TRUE(hs.Of(7).empty());   // voice never arrives as a message
  EXPECT_TRUE(os.Of(7).empty());

  ASSERT_EQ(heard->SetVoiceReceiver(nullptr), S_OK);
  voice->Release();
  // The voice objects go first, then the session references and last the peers.
  hostVoice->Release();  // still connected: releasing stops it
  server->Release();
  for (IDirectPlay8Peer* s : {heard, talkSession, hostSession}) s->Release();
  ReleaseAll({talker, listener, host});
}

// A hostile player sends voice frames that hold only their target's id (and
// one of an odd number of bytes, no whole sample) to the host and to every
// player. The host and an honest client, both playing what they hear, go on
// talking.
TEST_F(Kaldrin, VoiceFramesWithoutSoundHarmNobody) {
  const int port = FreePort();
  Trio t;
  // Gather's own ASSERTs only end Gather, so this wrapper is what stops the test.
  ASSERT_NO_FATAL_FAILURE(Gather(t, port));
  const DPNID hostId = t.hostSession->LocalPlayer(), talkerId = t.talkSession->LocalPlayer();
  std::atomic<std::size_t> fromHost{0}, fromTalker{0};
  ASSERT_EQ(t.heard->SetVoiceReceiver([&](DPNID from, const BYTE*, DWORD n) {
    if (from == hostId) fromHost += n;
    if (from == talkerId) fromTalker += n;
  }), S_OK);
  auto* server = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);
  ASSERT_EQ(server->Initialize(t.hostSession), S_OK);
  ASSERT_EQ(server->StartSession(GUID_NULL), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return t.talkSession->VoiceSession().running; }));
  auto* hostVoice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  auto* voice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  ASSERT_EQ(hostVoice->Initialize(t.hostSession), S_OK);
  ASSERT_EQ(voice->Initialize(t.talkSession), S_OK);
  ASSERT_EQ(hostVoice->Connect(0), S_OK);
  ASSERT_EQ(voice->Connect(0), S_OK);

  // Joins over a plain socket, so the test can write frames byte by byte and not through a voice
  // client.
  dptest::RawPlayer stranger = dptest::RawJoin(static_cast<unsigned short>(port), "127.0.0.2");
  ASSERT_GE(stranger.socket, 0);
  using dp8::wire::Writer;
  // Sends four frames, two for each target. The three bytes of "abc" make one 16-bit sample and
  // one byte over.
  for (DPNID to : {hostId, dp8::DPNID_ALL_PLAYERS}) {
    ASSERT_TRUE(dptest::SendRaw(stranger.socket, Writer(dp8::wire::kVoice).U32(to).Take()));
    ASSERT_TRUE(dptest::SendRaw(stranger.socket, Writer(dp8::wire::kVoice).U32(to).Bytes("abc", 3).Take()));
  }
  // Waits until the host has met bad frames, so that the growth measured next comes after them.
  ASSERT_TRUE(WaitUntil([&] { return t.hostSession->IgnoredFrames() == 2; }));
  // Both still talk, and each still plays what it hears (a crash would end the test here).
  const std::size_t host0 = fromHost, talker0 = fromTalker;
  // Counts only what is new since host0 and talker0. More than 8000 bytes from each is over half a
  // second of sound, so a last buffered frame isn't enough to pass.
  EXPECT_TRUE(WaitUntil([&] { return fromHost > host0 + 8000 && fromTalker > talker0 + 8000; }));
  ::close(stranger.socket);

  ASSERT_EQ(t.heard->SetVoiceReceiver(nullptr), S_OK);
  voice->Release();
  hostVoice->Release();
  server->Release();
  for (IDirectPlay8Peer* s : {t.heard, t.talkSession, t.hostSession}) s->Release();
  ReleaseAll({t.talker, t.listener, t.host});
}

// Passed to StartSession and expected unchanged in the VoiceSession() of the other players.
const GUID kCompression{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// A voice client on a player's session, and the voice bytes another player's
// session hears from it.
TEST_F(Kaldrin, VoiceSessionRunsFromStartToStop) {
  const int port = FreePort();
  Trio t;
  ASSERT_NO_FATAL_FAILURE(Gather(t, port));
  const DPNID talkerId = t.talkSession->LocalPlayer();
  std::atomic<std::size_t> bytes{0};
  ASSERT_EQ(t.heard->SetVoiceReceiver([&](DPNID from, const BYTE*, DWORD n) {
    if (from == talkerId) bytes += n;
  }), S_OK);
  auto* voice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  auto* server = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);
  // Sits on the talker's session, so that its start can be refused because that peer isn't the
  // host.
  auto* playerServer = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);

  // Before any voice session: no client connects, and only the host starts one.
  ASSERT_EQ(voice->Initialize(t.talkSession), S_OK);
  EXPECT_EQ(voice->Connect(0), DVERR_NOVOICESESSION);
  EXPECT_EQ(voice->Disconnect(), DVERR_NOTINITIALIZED);  // the failure released the voice object
  ASSERT_EQ(playerServer->Initialize(t.talkSession), S_OK);
  EXPECT_EQ(playerServer->StartSession(kCompression), DVERR_TRANSPORTNOTHOST);

  ASSERT_EQ(server->Initialize(t.hostSession), S_OK);
  ASSERT_EQ(server->StartSession(kCompression), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return t.talkSession->VoiceSession().running; }));
  EXPECT_TRUE(t.talkSession->VoiceSession().compression == kCompression);
  ASSERT_EQ(voice->Initialize(t.talkSession), S_OK);
  ASSERT_EQ(voice->Connect(0), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return bytes >= 8000; }));  // half a second of its voice

  // A player who joins now learns of the voice session and can connect to it.
  Sink lateSink;
  IDPlayPeer* late = Peer(lateSink);
  // Joins only after the voice session was started, so the news must reach this player as part of
  // joining and not through the original announcement.
  JoinAll(port, {late});
  IDirectPlay8Peer* lateSession = nullptr;
  ASSERT_EQ(late->GetDirectPlayPeer(&lateSession), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return lateSession->VoiceSession().running; }));
  EXPECT_TRUE(lateSession->VoiceSession().compression == kCompression);
  auto* lateVoice = Make<IDPlayVoiceClient>(CLSID_DPlayVoiceClient, IID_IDPlayVoiceClient);
  ASSERT_EQ(lateVoice->Initialize(lateSession), S_OK);
  EXPECT_EQ(lateVoice->Connect(0), S_OK);

  // Stopping disconnects the clients: the talker falls silent, and later
  // connects fail.
  ASSERT_EQ(server->StopSession(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return !t.talkSession->VoiceSession().running; }));
  // First lets late frames drain. At 16000 bytes a second, the 300 ms after the count would
  // otherwise bring about 4800 more.
  std::this_thread::sleep_for(100ms);
  const std::size_t after = bytes;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(bytes.load(), after);
  // The stop ended the connection but left the voice object, hence this answer and not
  // DVERR_NOTINITIALIZED. The failure then drops the object, so Initialize comes again before the
  // next Connect.
  EXPECT_EQ(voice->Disconnect(), DVERR_NOTCONNECTED);
  ASSERT_EQ(voice->Initialize(t.talkSession), S_OK);
  EXPECT_EQ(voice->Connect(0), DVERR_NOVOICESESSION);
  EXPECT_EQ(lateVoice->Connect(0), DVERR_NOVOICESESSION);  // the stale connection is gone too

  ASSERT_EQ(t.heard->SetVoiceReceiver(nullptr), S_OK);
  // The list type is spelled out because the client and server pointers differ in type and only
  // share IUnknown.
  for (IUnknown* o : std::initializer_list<IUnknown*>{voice, lateVoice, server, playerServer}) o->Release();
  for (IDirectPlay8Peer* s : {t.hostSession, t.talkSession, t.heard, lateSession}) s->Release();
  ReleaseAll({late, t.talker, t.listener, t.host});
}

// Releasing the server ends its voice session too.
TEST_F(Kaldrin, ReleasedVoiceServerEndsItsSession) {
  const int port = FreePort();
  Sink hs, cs;
  IDPlayPeer* host = Peer(hs);
  IDPlayPeer* player = Peer(cs);
  ASSERT_EQ(Host(host, port, false, u""), S_OK);
  JoinAll(port, {player});
  IDirectPlay8Peer *hostSession = nullptr, *playerSession = nullptr;
  ASSERT_EQ(host->GetDirectPlayPeer(&hostSession), S_OK);
  ASSERT_EQ(player->GetDirectPlayPeer(&playerSession), S_OK);
  auto* server = Make<IDPlayVoiceServer>(CLSID_DPlayVoiceServer, IID_IDPlayVoiceServer);
  ASSERT_EQ(server->Initialize(hostSession), S_OK);
  ASSERT_EQ(server->StartSession(kCompression), S_OK);
  // The player must first see the session running, or the wait for its end would pass at once
  // without proving anything.
  ASSERT_TRUE(WaitUntil([&] { return playerSession->VoiceSession().running; }));
  // No StopSession comes before this, so the release alone has to end the session and tell the
  // player.
  server->Release();
  EXPECT_TRUE(WaitUntil([&] { return !playerSession->VoiceSession().running; }));
  for (IDirectPlay8Peer* s : {hostSession, playerSession}) s->Release();
  ReleaseAll({player, host});
}

}  // namespace
