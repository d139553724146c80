#pragma once
// Test helpers: a peer with a handler that records every message, waits with
// time limits, a free loopback port, and raw connections that speak the wire
// format by hand (hostile peers).
#include <dplay/DPlay.h>
#include <dplay/VideoSession.h>
#include "dplay/Frames.h"
#include "dplay/Wire.h"

#include <comrt/Com.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dptest {

struct Event {
  DWORD id = 0;
  dp8::DPNID player = 0;
  HRESULT result = 0;
  std::string data;
  std::u16string text;
  DWORD latency = 0;
};

inline unsigned short FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Polls done until it holds, for up to ms milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class TestPeer {
 public:
  explicit TestPeer(const char16_t* name = u"") {
    dp8::CreatePeer(&peer);
    peer->Initialize(this, &TestPeer::Handler, 0);
    SetName(name);
  }
  ~TestPeer() {
    peer->Close(0);
    peer->Release();
  }
  void SetName(const char16_t* name) {
    dp8::PlayerInfo info;
    info.infoFlags = dp8::kInfoName;
    std::u16string n(name);
    info.name = n.data();
    peer->SetPeerInfo(&info, nullptr, nullptr, dp8::DPN_SYNC);
  }
  HRESULT Host(unsigned short port, const char16_t* session, bool requirePassword, const char16_t* password,
               const GUID& app = dp8::kVideoApplication, DWORD maxPlayers = 0) {
    dp8::Address device;
    device.SetSP(dp8::CLSID_SP_TCPIP);
    device.hostname = "127.0.0.1";
    device.port = port;
    const dp8::Address* devs[] = {&device};
    std::u16string s(session), p(password);
    dp8::ApplicationDesc d;
    d.flags = requirePassword ? dp8::DPNSESSION_REQUIREPASSWORD : 0;
    d.application = app;
    d.sessionName = s.data();
    d.password = requirePassword ? p.data() : nullptr;
    d.maxPlayers = maxPlayers;
    return peer->Host(&d, devs, 1, nullptr, nullptr, nullptr, 0);
  }
  static dp8::Address Loopback(unsigned short port) {
    dp8::Address a;
    a.SetSP(dp8::CLSID_SP_TCPIP);
    a.hostname = "127.0.0.1";
    a.port = port;
    return a;
  }
  HRESULT Enum(unsigned short port, DWORD count = 1, const GUID& app = dp8::kVideoApplication) {
    dp8::Address host = Loopback(port), device;
    dp8::ApplicationDesc d;
    d.application = app;
    return peer->EnumHosts(&d, &host, &device, nullptr, 0, count, 0, 2000, nullptr, nullptr, dp8::DPN_SYNC);
  }
  HRESULT Join(unsigned short port, bool withPassword, const char16_t* password,
               const GUID& app = dp8::kVideoApplication) {
    dp8::Address host = Loopback(port), device;
    std::u16string p(password);
    dp8::ApplicationDesc d;
    d.application = app;
    d.flags = withPassword ? dp8::DPNSESSION_REQUIREPASSWORD : 0;
    d.password = withPassword ? p.data() : nullptr;
    return peer->Connect(&d, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, dp8::DPN_SYNC);
  }
  HRESULT Send(dp8::DPNID to, const std::string& bytes) {
    return peer->SendTo(to, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0,
                        nullptr, nullptr, dp8::DPN_SYNC);
  }

  std::vector<Event> Events() {
    std::lock_guard lock(m);
    return events;
  }
  std::vector<Event> EventsOf(DWORD id) {
    std::vector<Event> out;
    for (auto& e : Events())
      if (e.id == id) out.push_back(e);
    return out;
  }
  // Waits up to 5 s for n events of a kind.
  bool WaitFor(DWORD id, std::size_t n = 1) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] {
      std::size_t k = 0;
      for (auto& e : events) k += e.id == id;
      return k >= n;
    });
  }
  void Clear() {
    std::lock_guard lock(m);
    events.clear();
  }

  dp8::Peer* peer = nullptr;
  // Optional hook run inside the handler (on the network thread).
  std::function<void(const Event&)> hook;

 private:
  static HRESULT Handler(void* ctx, DWORD id, void* msg) {
    auto* self = static_cast<TestPeer*>(ctx);
    Event e;
    e.id = id;
    switch (id) {
      case dp8::DPN_MSGID_CREATE_PLAYER: e.player = static_cast<dp8::MsgCreatePlayer*>(msg)->player; break;
      case dp8::DPN_MSGID_DESTROY_PLAYER: e.player = static_cast<dp8::MsgDestroyPlayer*>(msg)->player; break;
      case dp8::DPN_MSGID_RECEIVE: {
        auto* r = static_cast<dp8::MsgReceive*>(msg);
        e.player = r->sender;
        e.data.assign(reinterpret_cast<char*>(r->data), r->size);
        break;
      }
      case dp8::DPN_MSGID_CONNECT_COMPLETE: e.result = static_cast<dp8::MsgConnectComplete*>(msg)->result; break;
      case dp8::DPN_MSGID_ASYNC_OP_COMPLETE: e.result = static_cast<dp8::MsgAsyncOpComplete*>(msg)->result; break;
      case dp8::DPN_MSGID_TERMINATE_SESSION: e.result = static_cast<dp8::MsgTerminateSession*>(msg)->result; break;
      case dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        auto* r = static_cast<dp8::MsgEnumHostsResponse*>(msg);
        e.text = r->desc->sessionName;
        e.latency = r->latencyMs;
        e.result = static_cast<HRESULT>(r->desc->flags);
        e.data = r->senderAddress->URL();
        break;
      }
      case dp8::DPN_MSGID_INDICATE_CONNECT:
        e.data = static_cast<dp8::MsgIndicateConnect*>(msg)->playerAddress->hostname;
        break;
      default: break;
    }
    if (self->hook) self->hook(e);
    {
      std::lock_guard lock(self->m);
      self->events.push_back(e);
    }
    self->cv.notify_all();
    return S_OK;
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<Event> events;
};

// ---- raw connections, for hostile peers ----

// A raw connection to the loopback host, from the given loopback source
// address; with a receive buffer of rcvbuf bytes (set before connecting, so
// the window the host sees follows what this side reads).
inline int RawConnect(unsigned short port, const char* from = nullptr, int rcvbuf = 0) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  if (from) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &src.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      ::close(s);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// True when the other side closes the connection within the time limit.
inline bool ClosedByPeer(int s, int ms = 3000) {
  char buf[512];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

// True while the other side keeps the connection open (what it sent is read and skipped).
inline bool StillOpen(int s) {
  char buf[512];
  for (;;) {
    const ssize_t n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Reads one frame from a raw socket: false on a closed connection or after 3 s.
inline bool ReadRawFrame(int s, std::uint8_t& kind, std::string& payload) {
  auto readAll = [s](std::string& into, std::size_t n) {
    into.assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, 3000) <= 0) return false;
      const ssize_t k = ::recv(s, into.data() + got, n - got, 0);
      if (k <= 0) return false;
      got += static_cast<std::size_t>(k);
    }
    return true;
  };
  std::string header, body;
  if (!readAll(header, 4)) return false;
  const std::uint32_t n = static_cast<std::uint8_t>(header[0]) | (static_cast<std::uint8_t>(header[1]) << 8) |
                          (static_cast<std::uint8_t>(header[2]) << 16) |
                          (static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[3])) << 24);
  if (n == 0 || n > 65536 || !readAll(body, n)) return false;
  kind = static_cast<std::uint8_t>(body[0]);
  payload = body.substr(1);
  return true;
}

// Reads a raw socket at a steady rate on a thread of its own, a slice every
// 10 ms, until it is stopped or the other side closes the connection: a
// player on a slow link that keeps reading.
class SteadyReader {
 public:
  SteadyReader(int socket, std::size_t bytesPerSecond) : socket_(socket), rate_(bytesPerSecond) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SteadyReader() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t Bytes() const { return bytes_; }
  // The other side closed or reset the connection.
  bool Closed() const { return closed_; }
  // The longest time between two slices, in milliseconds (how steady it was).
  double LongestPauseMs() const { return longestPauseMs_; }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    std::vector<char> buf(rate_ / 10 + 1);
    auto last = Clock::now();
    double budget = 0;
    while (!stop_ && !closed_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto now = Clock::now();
      const double seconds = std::chrono::duration<double>(now - last).count();
      last = now;
      longestPauseMs_ = std::max(longestPauseMs_.load(), seconds * 1e3);
      // No catching up after a pause: at most a tenth of a second's worth at once.
      budget = std::min(budget + seconds * static_cast<double>(rate_), static_cast<double>(buf.size()));
      while (budget >= 1 && !closed_) {
        const ssize_t n = ::recv(socket_, buf.data(), static_cast<std::size_t>(budget), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
        if (n <= 0) break;
        bytes_ += static_cast<std::size_t>(n);
        budget -= static_cast<double>(n);
      }
    }
  }
  const int socket_;
  const std::size_t rate_;
  std::atomic<bool> stop_{false}, closed_{false};
  std::atomic<std::size_t> bytes_{0};
  std::atomic<double> longestPauseMs_{0};
  std::thread thread_;
};

inline bool SendRaw(int s, const std::vector<std::uint8_t>& frame) {
  return ::send(s, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// A player that joins a session of the video application with its own
// bytes, from a loopback source address, proving the password when one is
// given (an open session checks none). The socket once accepted (-1
// otherwise) and the host's answer.
struct RawPlayer {
  int socket = -1;
  HRESULT rejected = S_OK;
  dp8::DPNID id = 0;
};
inline RawPlayer RawJoin(unsigned short port, const char* from, const char16_t* password = nullptr, int rcvbuf = 0) {
  RawPlayer out;
  const int s = RawConnect(port, from, rcvbuf);
  std::uint8_t kind = 0;
  std::string payload;
  if (s < 0 || !ReadRawFrame(s, kind, payload) || kind != dp8::wire::kHello ||
      payload.size() != dp8::wire::kChallengeBytes) {
    if (s >= 0) ::close(s);
    out.rejected = E_FAIL;
    return out;
  }
  dp8::wire::Proof proof{};
  if (password)
    proof = dp8::wire::MakeJoinProof(password, reinterpret_cast<const std::uint8_t*>(payload.data()),
                                     dp8::kVideoApplication);
  SendRaw(s, dp8::wire::Writer(dp8::wire::kJoin).Guid(dp8::kVideoApplication).Bytes(proof.data(), proof.size())
                 .Text(u"stranger", 261).Take());
  if (!ReadRawFrame(s, kind, payload)) {
    out.rejected = E_FAIL;
  } else if (kind == dp8::wire::kReject) {
    dp8::wire::Reader r(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    out.rejected = static_cast<HRESULT>(r.U32());
  } else if (kind == dp8::wire::kAccept) {
    dp8::wire::Reader r(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    out.socket = s;
    out.id = r.U32();  // the joiner's id comes first
    return out;
  }
  ::close(s);
  return out;
}

}  // namespace dptest
