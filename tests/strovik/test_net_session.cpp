// The network video's event object and the process-wide shared network: what
// a received message does, the answers to format requests, and starting and
// stopping the network on loopback while senders are busy.
#include "strovik/CNetVideo.h"
#include "strovik/NetSession.h"
#include "tests/strovik/PeerEventsBase.h"
#include "tests/strovik/VideoTestSupport.h"

#include <comrt/Com.h>
#include <dplay/VideoSession.h>

#include "tests/dplay/PeerHarness.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <media/Gst.h>
#include <gst/app/gstappsrc.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace strovik;
using namespace std::chrono_literals;

namespace {

struct FakeReceiver : INetReceiver {
  std::mutex m;
  std::vector<int> delivered;  // sizes
  std::vector<std::uint8_t> lastData;
  int formats = 0;
  int lastWidth = 0;  // of the last format set
  void Deliver(const std::uint8_t* data, int size) override {
    std::lock_guard lock(m);
    delivered.push_back(size);
    lastData.assign(data, data + size);
  }
  void SetFormat(const NetMediaFormat& f) override {
    std::lock_guard lock(m);
    ++formats;
    const auto params = ParseNetMediaFormat(f);
    lastWidth = params ? params->width : -1;
  }
};

// Records the sends of the event object; everything else is unused.
struct FakePeer : IDPlayPeer {
  std::vector<std::pair<DPNID, std::vector<std::uint8_t>>> sentTo;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Initialize(GUID) override { return E_NOTIMPL; }
  HRESULT Reinitialize() override { return E_NOTIMPL; }
  HRESULT SetName(LPWSTR) override { return E_NOTIMPL; }
  HRESULT GetName(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT GetPlayerName(DPNID, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT Host(LPWSTR, int, BOOL, LPWSTR) override { return E_NOTIMPL; }
  HRESULT Connect(int, BOOL, LPWSTR, DPNHANDLE*) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT EnumHosts(LPWSTR, int, DWORD, DWORD, DPNHANDLE*) override { return E_NOTIMPL; }
  HRESULT SendTo(DPNID p, BYTE* d, DWORD n, DPNHANDLE*) override {
    sentTo.emplace_back(p, std::vector<std::uint8_t>(d, d + n));
    return S_OK;
  }
  HRESULT SendToAll(BYTE*, DWORD, DPNHANDLE*) override { return E_NOTIMPL; }
  HRESULT CancelAsyncOperation(DPNHANDLE, short) override { return E_NOTIMPL; }
  HRESULT SetEventSink(IDPlayPeerEvents*) override { return E_NOTIMPL; }
  HRESULT GetDirectPlayPeer(IDirectPlay8Peer**) override { return E_NOTIMPL; }
};

std::vector<std::uint8_t> Typed(DWORD type, std::size_t size) {
  std::vector<std::uint8_t> m(size, 0xA5);
  if (size >= 4) std::memcpy(m.data(), &type, 4);
  return m;
}

}  // namespace

TEST(NetEventSink, OnReceiveTable) {
  const auto format = FormatMessage(DefaultNetMediaFormat());
  auto zero = format;
  std::memset(zero.data() + 4, 0, 4160);
  auto big = format;
  const std::uint32_t cb = 5000;
  std::memcpy(big.data() + 4 + 60, &cb, 4);
  auto longer = format;
  longer.push_back(0);
  auto shorter = format;
  shorter.pop_back();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int deliveredSize;  // -1: nothing delivered
    int formats;
  } cases[] = {
      {"3 bytes", Typed(3, 3), -1, 0},
      {"data of 4 bytes", Typed(3, 4), 0, 0},
      {"data of 100 bytes", Typed(3, 100), 96, 0},
      {"format 4163", shorter, -1, 0},
      {"format 4164", format, -1, 1},
      {"format 4165", longer, -1, 0},
      {"format cbFormat 5000", big, -1, 0},
      {"format all zero", zero, -1, 0},
      {"unknown type", Typed(7, 64), -1, 0},
  };
  for (auto& c : cases) {
    FakeReceiver r;
    int requests = 0;
    auto* sink = new CNetEventSink([&] { ++requests; });
    sink->SetReceiver(&r);
    sink->SetHostPlayer(1);
    EXPECT_EQ(sink->OnReceive(1, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), S_OK) << c.name;
    if (c.deliveredSize < 0) {
      EXPECT_TRUE(r.delivered.empty()) << c.name;
    } else {
      ASSERT_EQ(r.delivered, std::vector<int>{c.deliveredSize}) << c.name;
      EXPECT_TRUE(std::equal(r.lastData.begin(), r.lastData.end(), c.bytes.begin() + 4)) << c.name;
    }
    EXPECT_EQ(r.formats, c.formats) << c.name;
    EXPECT_EQ(requests, 0) << c.name;
    EXPECT_EQ(sink->Release(), 0u);
  }
}

TEST(NetEventSink, VideoAndFormatAreTakenOnlyFromTheHost) {
  auto data = Typed(3, 40), format = FormatMessage(DefaultNetMediaFormat()), request = Typed(13, 4);
  FakeReceiver r;
  int requests = 0;
  auto* sink = new CNetEventSink([&] { ++requests; });
  sink->SetReceiver(&r);
  // Before the host is known nobody's picture is taken.
  sink->OnReceive(2, data.data(), 40);
  sink->SetHostPlayer(2);
  struct Case {
    const char* label;
    DPNID sender;
    const std::vector<std::uint8_t>& bytes;
    std::size_t delivered;
    int formats;
    unsigned ignored;
  } cases[] = {
      {"video from another player", 7, data, 0, 0, 2},
      {"format from another player", 7, format, 0, 0, 3},
      {"video from the host", 2, data, 1, 0, 3},
      {"format from the host", 2, format, 1, 1, 3},
      {"format request from another player (answered)", 7, request, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    sink->OnReceive(c.sender, const_cast<BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()));
    EXPECT_EQ(r.delivered.size(), c.delivered);
    EXPECT_EQ(r.formats, c.formats);
    EXPECT_EQ(sink->IgnoredMessages(), c.ignored);
  }
  EXPECT_EQ(requests, 1);
  // Once the host has left, its id is nobody's.
  sink->OnDestroyPlayer(2);
  sink->OnReceive(2, data.data(), 40);
  EXPECT_EQ(r.delivered.size(), 1u);
  sink->Release();
}

TEST(NetEventSink, WithoutReceiverNothingIsDeliveredAndRequestsAreAnsweredOncePerSender) {
  int requests = 0;
  auto* sink = new CNetEventSink([&] { ++requests; });
  auto data = Typed(3, 40), format = FormatMessage(DefaultNetMediaFormat()), request = Typed(13, 4);
  EXPECT_EQ(sink->OnReceive(1, data.data(), 40), S_OK);
  EXPECT_EQ(sink->OnReceive(1, format.data(), 4164), S_OK);
  EXPECT_EQ(sink->OnReceive(2, nullptr, 0), S_OK);
  EXPECT_EQ(requests, 0);
  // A flood from one sender gets one answer; another sender gets its own.
  for (int i = 0; i < 20; ++i) sink->OnReceive(5, request.data(), 4);
  EXPECT_EQ(requests, 1);
  sink->OnReceive(6, request.data(), 4);
  EXPECT_EQ(requests, 2);
  sink->Release();
}

// A client asks for the format as soon as it has joined; the host's answer
// may arrive before the receive graph exists. The receiver gets it when it is
// set, whatever the request limiter does with the client's second request.
TEST(NetEventSink, TheHostsFormatBeforeTheReceiverIsGivenToIt) {
  auto sized = [](int width, int height) {
    NetVideoParams p;
    p.fourcc = FourCC("MP42");
    p.width = width;
    p.height = height;
    p.avgTimePerFrame = 333333;
    return FormatMessage(MakeNetMediaFormat(p));
  };
  const auto vga = sized(640, 480), hd = sized(1280, 720);
  auto unusable = vga;
  std::memset(unusable.data() + 4, 0, 4160);
  struct Sent {
    DPNID sender;
    const std::vector<std::uint8_t>* bytes;
  };
  struct Case {
    const char* label;
    std::vector<Sent> before;  // messages before the receiver is set
    int formats;               // formats the receiver gets when it is set
    int width;
  } cases[] = {
      {"the host's answer", {{1, &vga}}, 1, 640},
      {"two answers: the later", {{1, &vga}, {1, &hd}}, 1, 1280},
      {"another player's format", {{7, &hd}}, 0, 0},
      {"the host's answer, then another player's", {{1, &vga}, {7, &hd}}, 1, 640},
      {"an unusable format after the host's", {{1, &hd}, {1, &unusable}}, 1, 1280},
      {"nothing", {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeReceiver r;
    auto* sink = new CNetEventSink({});
    sink->SetHostPlayer(1);
    for (const Sent& m : c.before)
      sink->OnReceive(m.sender, const_cast<BYTE*>(m.bytes->data()), static_cast<DWORD>(m.bytes->size()));
    sink->SetReceiver(&r);
    EXPECT_EQ(r.formats, c.formats);
    EXPECT_EQ(r.lastWidth, c.width);
    // A later announcement still reaches the receiver at once.
    sink->OnReceive(1, const_cast<BYTE*>(vga.data()), static_cast<DWORD>(vga.size()));
    EXPECT_EQ(r.formats, c.formats + 1);
    EXPECT_EQ(r.lastWidth, 640);
    sink->SetReceiver(nullptr);
    EXPECT_EQ(sink->Release(), 0u);
  }
}

TEST(NetEventSink, ConnectCompleteRequestsTheFormatFromTheLastCreatedPlayer) {
  FakePeer peer;
  auto* sink = new CNetEventSink({});
  sink->SetPeer(&peer);
  EXPECT_EQ(sink->OnConnectComplete(S_OK), S_OK);
  EXPECT_TRUE(peer.sentTo.empty());  // no player seen yet
  sink->OnCreatePlayer(0x10);
  sink->OnCreatePlayer(0x22);
  EXPECT_EQ(sink->OnConnectComplete(S_OK), S_OK);
  ASSERT_EQ(peer.sentTo.size(), 1u);
  EXPECT_EQ(peer.sentTo[0].first, 0x22u);
  EXPECT_EQ(peer.sentTo[0].second, FormatRequestMessage());
  void* p = nullptr;
  EXPECT_EQ(sink->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IUnknown*>(sink));
  EXPECT_EQ(sink->Release(), 1u);
  EXPECT_EQ(sink->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(sink->Release(), 0u);
}

TEST(RequestLimiter, OneAnswerPerSenderPerInterval) {
  using C = RequestLimiter::Clock;
  RequestLimiter l(500ms);
  const C::time_point t0{};
  struct Step {
    DPNID sender;
    C::duration at;
    bool allowed;
  } steps[] = {
      {1, 0ms, true}, {1, 499ms, false}, {2, 499ms, true}, {1, 500ms, true}, {1, 999ms, false}, {2, 1000ms, true},
  };
  for (const Step& s : steps) EXPECT_EQ(l.Allow(s.sender, t0 + s.at), s.allowed) << s.sender << " at " << s.at.count();
  // Many new senders cannot grow it without bound: once full, new ids wait.
  RequestLimiter full(500ms);
  int allowed = 0;
  for (DPNID id = 100; id < 1100; ++id) allowed += full.Allow(id, t0);
  EXPECT_EQ(allowed, 64);
  EXPECT_TRUE(full.Allow(5000, t0 + 500ms));  // stale entries make room again
}

namespace {

std::string KaldrinPath() {
  char full[PATH_MAX];
  return ::realpath(KALDRIN_LIBRARY, full) ? full : KALDRIN_LIBRARY;
}

// A plain peer of the component, for the far side of the session.
class FarSink : public videotest::PeerEventsBase {
 public:
  HRESULT OnReceive(DPNID, BYTE* d, DWORD n) override {
    {
      std::lock_guard lock(m_);
      received_.emplace_back(d, d + n);
    }
    cv_.notify_all();
    return S_OK;
  }

  std::vector<std::vector<std::uint8_t>> All() {
    std::lock_guard lock(m_);
    return received_;
  }
  // The first received message of the given type and size, waiting up to 5 s.
  std::vector<std::uint8_t> WaitFor(DWORD type, std::size_t size) {
    return WaitUntil([&](const std::vector<std::uint8_t>& r) {
      DWORD t = 0;
      if (r.size() >= 4) std::memcpy(&t, r.data(), 4);
      return t == type && r.size() == size;
    });
  }
  // The first received message that matches, waiting up to 5 s (empty if none).
  template <class Match>
  std::vector<std::uint8_t> WaitUntil(Match match) {
    std::unique_lock lock(m_);
    std::vector<std::uint8_t> found;
    cv_.wait_for(lock, 5s, [&] {
      for (auto& r : received_)
        if (match(r)) {
          found = r;
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::vector<std::uint8_t>> received_;
};

class SharedNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("netvideo-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("PELMONT_COM_REGISTRY", (dir_ / "reg.ini").c_str(), 1);
    ::setenv("PELMONT_DPLAY_BIND", "127.0.0.1", 1);
    ::setenv("PELMONT_DPLAY_PORT", std::to_string(dptest::FreePort()).c_str(), 1);
    ::setenv("PELMONT_VOICE_SOURCE", "audiotestsrc", 1);
    ::setenv("PELMONT_VOICE_SINK", "fakesink", 1);
    ::unsetenv("PELMONT_VIDEO_PASSWORD");
    lib_ = ::dlopen(KaldrinPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib_, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    StopNetwork();
    OnSenderFormat(NetMediaFormat{});
    CoUninitialize();
    fs::remove_all(dir_);
  }
  IDPlayPeer* Join(FarSink& sink) {
    IDPlayPeer* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kaldrin::CLSID_DPlayPeer, nullptr, CLSCTX_INPROC_SERVER, kaldrin::IID_IDPlayPeer,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    if (!p) return nullptr;
    EXPECT_EQ(p->Initialize(dp8::kVideoApplication), S_OK);
    EXPECT_EQ(p->SetEventSink(&sink), S_OK);
    std::u16string host(u"127.0.0.1"), password;
    EXPECT_EQ(p->EnumHosts(host.data(), 0, 1, 0, nullptr), S_OK);
    EXPECT_EQ(p->Connect(0, TRUE, password.data(), nullptr), S_OK);
    return p;
  }
  // Hosts the shared network, joins client to it and asks for the format:
  // the first answer (empty when none came).
  std::vector<std::uint8_t> HostJoinAndAsk(FarSink& far, IDPlayPeer*& client) {
    if (StartNetwork(true) != 1 || !(client = Join(far))) return {};
    auto request = FormatRequestMessage();
    if (client->SendToAll(request.data(), 4, nullptr) != S_OK) return {};
    return far.WaitFor(NETVIDEO_FORMAT, kNetFormatMessageSize);
  }
  // Starts server on a fake camera ("Name=videotestsrc:WxH:pattern"), its
  // preview in owner, its messages in the test's log.
  static int StartServer(CNetVideoServer& server, QWidget& owner, const char* camera, const fs::path& log) {
    ::setenv("STROVIK_DEVICES", camera, 1);
    ::setenv("STROVIK_MESSAGE_LOG", log.c_str(), 1);
    owner.resize(352, 288);
    return server.Start(0, static_cast<HWND>(owner.winId()), 1234);
  }
  static void Leave(IDPlayPeer* p) {
    p->SetEventSink(nullptr);
    p->Close();
    p->Release();
  }

  fs::path dir_;
  void* lib_ = nullptr;
};

}  // namespace

TEST_F(SharedNetworkTest, StartsOnceAndStopsSafely) {
  StopNetwork();  // nothing started: harmless
  std::uint8_t msg[8] = {3};
  EXPECT_EQ(SendToAllPeers(msg, 8), 0);
  EXPECT_EQ(NetworkPeer(), nullptr);
  ASSERT_EQ(StartNetwork(true), 1);
  IDPlayPeer* first = NetworkPeer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(StartNetwork(false), 1);  // already running: nothing new is made
  IDPlayPeer* second = NetworkPeer();
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
  StopNetwork();
  EXPECT_FALSE(NetworkStarted());
  EXPECT_EQ(NetworkPeer(), nullptr);
  StopNetwork();
}

TEST_F(SharedNetworkTest, FormatRequestsAreAnsweredWithTheKeptFormat) {
  OnSenderFormat(DefaultNetMediaFormat());
  FarSink far;
  IDPlayPeer* client = nullptr;
  ASSERT_EQ(HostJoinAndAsk(far, client), FormatMessage(DefaultNetMediaFormat()));
  // Media data sent by the server reaches the peer whole.
  const std::uint8_t sample[] = {1, 2, 3};
  auto data = MediaDataMessage(kSampleKeyFrame, 42, sample, 3);
  EXPECT_EQ(SendToAllPeers(data.data(), static_cast<int>(data.size())), S_OK);
  EXPECT_EQ(far.WaitFor(NETVIDEO_MEDIA_DATA, data.size()), data);
  Leave(client);
}

// A client that joins before the server has encoded its first sample is
// answered with no format, and its second request falls within the limiter's
// interval; the server's first format still reaches it, and its receiver
// (set later) takes that size.
TEST_F(SharedNetworkTest, AClientAnsweredBeforeTheFirstSampleGetsTheFormatOnceKnown) {
  FarSink far;
  IDPlayPeer* client = nullptr;
  ASSERT_EQ(HostJoinAndAsk(far, client), FormatMessage(NetMediaFormat{}));  // nothing known yet
  auto request = FormatRequestMessage();
  ASSERT_EQ(client->SendToAll(request.data(), 4, nullptr), S_OK);  // within the interval: not answered

  NetVideoParams p;
  p.fourcc = FourCC("MP42");
  p.width = 640;
  p.height = 480;
  p.avgTimePerFrame = 333333;
  OnSenderFormat(MakeNetMediaFormat(p));  // the first encoded sample
  const auto usable = far.WaitUntil([](const std::vector<std::uint8_t>& m) {
    return ClassifyNetMessage(m.data(), m.size()).kind == NetMessage::Kind::Format;
  });
  ASSERT_FALSE(usable.empty());

  // The client's event object sees what arrived before its receiver exists.
  FakeReceiver r;
  auto* sink = new CNetEventSink({});
  sink->SetHostPlayer(1);
  for (const auto& m : far.All()) sink->OnReceive(1, const_cast<BYTE*>(m.data()), static_cast<DWORD>(m.size()));
  sink->SetReceiver(&r);
  EXPECT_EQ(r.lastWidth, 640);
  sink->SetReceiver(nullptr);
  EXPECT_EQ(sink->Release(), 0u);
  Leave(client);
}

TEST_F(SharedNetworkTest, StopWhileSendersAndRequestsAreBusy) {
  FarSink far;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(StartNetwork(true), 1);
    IDPlayPeer* client = Join(far);
    ASSERT_NE(client, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&] {
        auto data = MediaDataMessage(0, 0, nullptr, 0);
        while (!stop) {
          SendToAllPeers(data.data(), static_cast<int>(data.size()));
          OnSenderFormat(DefaultNetMediaFormat());
        }
      });
    threads.emplace_back([&] {
      auto request = FormatRequestMessage();
      while (!stop) {
        client->SendToAll(request.data(), 4, nullptr);
        std::this_thread::sleep_for(1ms);
      }
    });
    std::this_thread::sleep_for(50ms);
    StopNetwork();  // while all of the above keep going
    std::this_thread::sleep_for(20ms);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_FALSE(NetworkStarted());
    Leave(client);
  }
}

TEST(NetVideo, JoinFailureMessages) {
  struct Case {
    HRESULT hr;
    const char* text;
  } cases[] = {
      {S_OK, nullptr}, {kEPending, nullptr}, {E_FAIL, kMsgNoServer}, {kSessionFull, kMsgServerFull},
      {static_cast<HRESULT>(0x80158410), kMsgJoinFailed}, {E_OUTOFMEMORY, kMsgJoinFailed},
  };
  for (const Case& c : cases) EXPECT_STREQ(JoinFailureMessage(c.hr), c.text) << std::hex << c.hr;
}

// The server's send graph has no text overlay and no still grabber: a missing
// overlay element is nothing to the server.
TEST_F(SharedNetworkTest, TheServersGraphHasNoOverlayAndNoGrabber) {
  ::setenv("STROVIK_FILTERS", "Add String=no_such_element", 1);
  QWidget owner;
  CNetVideoServer server;
  ASSERT_EQ(StartServer(server, owner, "Blue=videotestsrc:352x288:blue", dir_ / "messages.log"), 1);
  ::unsetenv("STROVIK_FILTERS");
  EXPECT_EQ(server.State(), 2);
  EXPECT_FALSE(fs::exists(dir_ / "messages.log"));
  for (const char* name : {"Add String", "Grabber", "Grab Split", "Smart Tee", "Net Sender"}) {
    SCOPED_TRACE(name);
    GstElement* e = gst_bin_get_by_name(GST_BIN(server.Pipeline()), name);
    EXPECT_EQ(e != nullptr, std::string(name) == "Smart Tee" || std::string(name) == "Net Sender");
    if (e) gst_object_unref(e);
  }
  server.Teardown();
}

TEST_F(SharedNetworkTest, ServerSendsItsCameraAndAReceiverShowsIt) {
  QWidget owner;
  CNetVideoServer server;
  ASSERT_EQ(StartServer(server, owner, "Blue=videotestsrc:352x288:blue", dir_ / "messages.log"), 1);
  EXPECT_EQ(server.State(), 2);
  FarSink far;
  IDPlayPeer* peer = Join(far);
  ASSERT_NE(peer, nullptr);
  // The encoder's format reaches the kept format, and requests are answered
  // with it (before the first sample the answer is all zero, which receivers ignore).
  auto request = FormatRequestMessage();
  NetMessage m;
  for (int i = 0; i < 10 && m.kind != NetMessage::Kind::Format; ++i) {
    ASSERT_EQ(peer->SendToAll(request.data(), 4, nullptr), S_OK);
    videotest::Pump(600);  // longer than the answers' interval
    for (const auto& msg : far.All()) {
      const NetMessage c = ClassifyNetMessage(msg.data(), msg.size());
      if (c.kind == NetMessage::Kind::Format) m = c;
    }
  }
  ASSERT_EQ(m.kind, NetMessage::Kind::Format);
  EXPECT_EQ(CapsForFormat(m.format).value_or(""),
            "video/x-msmpeg, msmpegversion=(int)42, width=(int)352, height=(int)288, framerate=(fraction)30/1");
  // A hostile peer's random messages (valid types with wrong sizes among them) change nothing.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> junk(rng() % 5000 + 1);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    const DWORD types[] = {3, 12, 13, static_cast<DWORD>(rng())};
    if (junk.size() >= 4) std::memcpy(junk.data(), &types[i % 4], 4);
    peer->SendToAll(junk.data(), static_cast<DWORD>(junk.size()), nullptr);
  }
  videotest::Pump(2500);  // at least one key frame (every 30 frames) arrives
  EXPECT_EQ(server.State(), 2);
  const auto all = far.All();
  Leave(peer);

  // A receive graph fed with what arrived (plus hostile noise) shows blue.
  CNetVideoClient client;
  QWidget view;
  view.resize(352, 288);
  ASSERT_EQ(client.BuildReceiveGraph(), 1);
  NetReceiver* r = client.Receiver();
  ASSERT_NE(r, nullptr);
  std::uint8_t noise[64];
  for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  r->Deliver(noise, 5);  // shorter than a sample header
  int samples = 0;
  for (const auto& msg : all) {
    const NetMessage c = ClassifyNetMessage(msg.data(), msg.size());
    if (c.kind != NetMessage::Kind::MediaData) continue;
    r->Deliver(c.payload, static_cast<int>(c.payloadSize));
    r->Deliver(noise, sizeof noise);  // garbage between samples never stops the graph
    ++samples;
  }
  EXPECT_GT(samples, 20);
  ASSERT_NE(client.Surface(), nullptr);
  client.SetFormatAndWindow(static_cast<HWND>(view.winId()), 352, 288);
  const bool blue = videotest::PumpUntil(
      [&] {
        const QColor c = client.Surface()->grab().toImage().pixelColor(176, 144);
        return c.blue() > 180 && c.red() < 80 && c.green() < 80;
      },
      5000);
  EXPECT_TRUE(blue);
  server.Teardown();
  client.Clear();
}

// A server whose camera shows a busy picture (noise: far more than a slow link
// takes) keeps a viewer that reads a steady 100 KB/s for a minute, and drops
// one that stops reading. The viewers are raw connections with small receive
// buffers, so the rate the server sees is the rate they read at.
TEST_F(SharedNetworkTest, AViewerOnASlowLinkStaysAMinuteAndOneThatStopsReadingIsDropped) {
  QWidget owner;
  CNetVideoServer server;
  ASSERT_EQ(StartServer(server, owner, "Snow=videotestsrc:352x288:snow", dir_ / "messages.log"), 1);
  const auto port = static_cast<unsigned short>(std::atoi(std::getenv("PELMONT_DPLAY_PORT")));
  constexpr int kReceiveBuffer = 16 << 10;
  const dptest::RawPlayer slow = dptest::RawJoin(port, "127.0.0.1", u"", kReceiveBuffer);
  const dptest::RawPlayer stopped = dptest::RawJoin(port, "127.0.0.1", u"", kReceiveBuffer);
  ASSERT_GE(slow.socket, 0);
  ASSERT_GE(stopped.socket, 0);
  dptest::SteadyReader reader(slow.socket, 100'000);
  IDPlayPeer* peer = NetworkPeer();
  ASSERT_NE(peer, nullptr);
  const auto listed = [peer](DPNID id) {
    LPWSTR name = nullptr;
    const bool found = peer->GetPlayerName(id, &name) == S_OK;
    CoTaskMemFree(name);
    return found;
  };
  // Listed once the host has handled their joining (after its answer went out).
  ASSERT_TRUE(videotest::PumpUntil([&] { return listed(slow.id) && listed(stopped.id); }, 5000));
  QElapsedTimer clock;
  clock.start();
  qint64 stoppedDroppedAt = -1;
  while (clock.elapsed() < 60000 && !reader.Closed() && listed(slow.id)) {
    videotest::Pump(100);
    if (stoppedDroppedAt < 0 && !listed(stopped.id)) stoppedDroppedAt = clock.elapsed();
  }
  const qint64 slowLasted = clock.elapsed();
  EXPECT_FALSE(reader.Closed());
  EXPECT_TRUE(listed(slow.id));
  EXPECT_GE(slowLasted, 60000);
  // The one that stopped reading is gone (its queue filled, then it took nothing).
  EXPECT_TRUE(videotest::PumpUntil([&] { return !listed(stopped.id); }, 60000));
  if (stoppedDroppedAt < 0 && !listed(stopped.id)) stoppedDroppedAt = clock.elapsed();
  std::printf("slow viewer: %lld ms in the session, %zu bytes read, longest pause %.0f ms; the one that stopped "
              "reading was dropped after %lld ms\n",
              static_cast<long long>(slowLasted), reader.Bytes(), reader.LongestPauseMs(),
              static_cast<long long>(stoppedDroppedAt));
  peer->Release();
  reader.Stop();
  ::close(slow.socket);
  ::close(stopped.socket);
  server.Teardown();
}

namespace {

// A receiver that records the first bytes of each sample it is given.
struct TaggedReceiver : INetReceiver {
  std::mutex m;
  std::vector<std::uint8_t> samples;  // first payload byte after the sample header
  int formats = 0;
  void Deliver(const std::uint8_t* data, int size) override {
    const auto sample = ParseSamplePayload(data, static_cast<std::size_t>(size));
    std::lock_guard lock(m);
    if (sample && sample->size > 0) samples.push_back(sample->data[0]);
  }
  void SetFormat(const NetMediaFormat&) override {
    std::lock_guard lock(m);
    ++formats;
  }
};

std::vector<std::uint8_t> TaggedSample(std::uint8_t tag) {
  const std::uint8_t bytes[] = {tag, tag, tag};
  return MediaDataMessage(kSampleKeyFrame, 0, bytes, sizeof bytes);
}

}  // namespace

// A client joined to a server, with a hostile second player in the session that
// sends its own picture and a wrong format: the client shows only the server's.
TEST_F(SharedNetworkTest, AClientTakesThePictureOnlyFromTheServer) {
  const unsigned short port = static_cast<unsigned short>(std::stoi(std::getenv("PELMONT_DPLAY_PORT")));
  dptest::TestPeer server(u"Video Server"), hostile(u"Video Server");
  ASSERT_EQ(server.Host(port, dp8::kVideoSessionName, true, u""), S_OK);
  ASSERT_EQ(hostile.Join(port, true, u""), S_OK);

  ASSERT_EQ(StartNetwork(false), 1);
  TaggedReceiver r;
  SetNetworkReceiver(&r);
  IDPlayPeer* client = NetworkPeer();
  ASSERT_NE(client, nullptr);
  std::u16string host(u"127.0.0.1"), password;
  ASSERT_EQ(client->EnumHosts(host.data(), 0, 1, 0, nullptr), S_OK);
  ASSERT_EQ(client->Connect(0, TRUE, password.data(), nullptr), S_OK);
  client->Release();
  ASSERT_TRUE(hostile.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 3));  // the client is in the session

  auto bytes = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
  NetMediaFormat wrong = DefaultNetMediaFormat();
  wrong.subtype = SubtypeForFourCC(FourCC("DIVX"));
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(hostile.Send(dp8::DPNID_ALL_PLAYERS, bytes(TaggedSample(0xBA))), S_OK);
    ASSERT_EQ(hostile.Send(dp8::DPNID_ALL_PLAYERS, bytes(FormatMessage(wrong))), S_OK);
    ASSERT_EQ(server.Send(dp8::DPNID_ALL_PLAYERS, bytes(TaggedSample(0x60))), S_OK);
  }
  ASSERT_EQ(server.Send(dp8::DPNID_ALL_PLAYERS, bytes(FormatMessage(DefaultNetMediaFormat()))), S_OK);
  const bool all = videotest::PumpUntil(
      [&] {
        std::lock_guard lock(r.m);
        return r.samples.size() >= 20 && r.formats >= 1;
      },
      5000);
  EXPECT_TRUE(all);
  videotest::Pump(200);
  StopNetwork();
  std::lock_guard lock(r.m);
  EXPECT_EQ(r.samples, std::vector<std::uint8_t>(20, 0x60));
  EXPECT_EQ(r.formats, 1);
}

namespace {

long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

// A sender much faster than the decoder: the receiver's queue stays within its
// limits, memory stays bounded, and after the drops the decoder is fed again
// from a key frame.
TEST(NetReceiver, AFloodKeepsMemoryBounded) {
  ASSERT_TRUE(media::EnsureGstreamer());
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=in is-live=true do-timestamp=true format=time caps=video/x-msmpeg,msmpegversion=42 "
      "! identity sleep-time=20000 ! fakesink name=out sync=false",
      &error);
  ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
  GstElement* appsrc = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  NetReceiver* receiver = new NetReceiver(appsrc);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  std::vector<std::uint8_t> frame(64 * 1024, 0x5A);
  const long before = ResidentKiB();
  guint64 maxLevel = 0, maxBuffers = 0;
  for (int i = 0; i < 4000; ++i) {  // 250 MiB, every 30th sample a key frame
    auto m = MediaDataMessage(i % 30 == 0 ? kSampleKeyFrame : 0, i, frame.data(), frame.size());
    receiver->Deliver(m.data() + 4, static_cast<int>(m.size() - 4));
    maxLevel = std::max(maxLevel, gst_app_src_get_current_level_bytes(GST_APP_SRC(appsrc)));
    maxBuffers = std::max(maxBuffers, gst_app_src_get_current_level_buffers(GST_APP_SRC(appsrc)));
  }
  const long grown = ResidentKiB() - before;
  EXPECT_LE(maxLevel, NetReceiver::kMaxQueuedBytes + frame.size() + 64);
  EXPECT_LE(maxBuffers, NetReceiver::kMaxQueuedSamples);
  EXPECT_LT(grown, 40 * 1024) << "KiB grown";
  gst_element_set_state(pipeline, GST_STATE_NULL);
  delete receiver;
  gst_object_unref(appsrc);
  gst_object_unref(pipeline);
}
