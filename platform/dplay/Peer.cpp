// The peer: session state, the network thread, host and client roles.
#include <dplay/DPlay.h>

#include "dplay/Frames.h"
#include "dplay/HeapTrim.h"
#include "dplay/Wire.h"

#include <comrt/Com.h>

#include <array>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <asio.hpp>
#include <linux/sockios.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace dp8 {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Frame = std::vector<std::uint8_t>;
using wire::Proof;

// An unauthenticated connection has this long to join or enumerate.
constexpr auto kHandshakeTimeout = std::chrono::seconds(3);
constexpr auto kDefaultProbeTimeout = std::chrono::seconds(2);
constexpr std::uint32_t kMaxHandshakeReply = 64 * 1024;
constexpr std::uint32_t kMaxSessionFrame = kMaxMessageBytes + 64;
// Connections that have not joined yet, in all and from one remote address.
// When either limit is reached the oldest such connection is dropped to make
// room, so silent connections cannot keep an honest peer out.
constexpr std::size_t kMaxPendingConnections = 32;
constexpr std::size_t kMaxPendingPerAddress = 8;
// Bytes waiting to go out on one connection, and bytes handed to SendTo but
// not yet queued; beyond these, sends are dropped (their time-out is 0).
constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// Bytes waiting to go out on all connections together (a frame broadcast to
// every player counts once): players that do not read cannot make the
// process hold a queue each.
constexpr std::size_t kMaxQueuedTotal = 64u << 20;
// A frame whose header has arrived must keep arriving: it is dropped when no
// byte of it came for kFrameTimeout, or when it is not whole within
// kFrameTimeout plus its length at kMinFrameRate (a large frame on a slow link
// takes its time; 1 MiB at 1 Mbit/s takes 8 s).
constexpr auto kFrameTimeout = std::chrono::seconds(5);
constexpr std::uint64_t kMinFrameRate = 32u << 10;  // bytes a second
// A player whose send queue is full and that takes no byte for this long is
// dropped (Peer::SetStallTimeout changes it for tests).
constexpr auto kStallTimeout = std::chrono::seconds(5);
// A frame's buffer grows by at most this much beyond the bytes that arrived,
// and a buffer larger than kKeptBufferBytes is freed once its frame is handled.
constexpr std::size_t kReadChunk = 64u << 10;
constexpr std::size_t kKeptBufferBytes = 256u << 10;
constexpr DWORD kReasonNormal = 1, kReasonLost = 2, kReasonClosed = 3;

void RandomBytes(void* out, std::size_t n) {
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(n)) == 1) return;
  std::random_device rd;  // only if the system generator is unavailable
  auto* b = static_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(rd());
}

std::u16string Truncated(const WCHAR* s, std::size_t maxUnits) {
  if (!s) return {};
  std::u16string out(s, std::min(comrt::WcsLen(s), maxUnits));
  return out;
}

// A short-lived client connection run on its own io_context, used for
// enumeration probes and the join handshake. Every step has a deadline;
// Cancel may be called from any thread.
class Channel {
 public:
  Channel() : sock_(io_) {}
  void Cancel() {
    asio::post(io_, [this] {
      asio::error_code ig;
      sock_.close(ig);
    });
  }
  bool Open(const std::string& host, unsigned short port, Clock::time_point deadline) {
    asio::error_code ec;
    std::vector<tcp::endpoint> eps;
    const auto addr = asio::ip::make_address(host, ec);
    if (!ec) {
      eps.emplace_back(addr, port);
    } else {
      tcp::resolver res(io_);
      auto r = res.resolve(host, std::to_string(port), ec);
      if (ec) return false;
      for (const auto& e : r) eps.push_back(e.endpoint());
    }
    return Run([&](auto done) { asio::async_connect(sock_, eps, done); }, deadline);
  }
  bool Write(const Frame& f, Clock::time_point deadline) {
    return Run([&](auto done) { asio::async_write(sock_, asio::buffer(f), done); }, deadline);
  }
  // One frame: kind and payload. False on timeout, error, or a length of 0 or
  // above limit.
  bool ReadFrame(std::uint8_t& kind, Frame& payload, std::uint32_t limit, Clock::time_point deadline) {
    std::array<std::uint8_t, 4> hdr{};
    if (!Run([&](auto done) { asio::async_read(sock_, asio::buffer(hdr), done); }, deadline)) return false;
    std::uint32_t len = 0;
    if (!wire::ParseFrameLength(hdr.data(), hdr.size(), limit, len)) return false;
    Frame body(len);
    if (!Run([&](auto done) { asio::async_read(sock_, asio::buffer(body), done); }, deadline)) return false;
    kind = body[0];
    payload.assign(body.begin() + 1, body.end());
    return true;
  }
  tcp::socket& Socket() { return sock_; }

 private:
  template <class Start>
  bool Run(Start start, Clock::time_point deadline) {
    bool done = false;
    asio::error_code result;
    start([&](const asio::error_code& ec, auto&&...) {
      result = ec;
      done = true;
    });
    io_.restart();
    io_.run_until(deadline);
    if (!done) {
      asio::error_code ig;
      sock_.close(ig);
      io_.restart();
      io_.run();
      return false;
    }
    return !result;
  }
  asio::io_context io_;
  tcp::socket sock_;
};

// A frame waiting to go out; one broadcast frame is shared by every queue.
using OutFrame = std::shared_ptr<const Frame>;

struct Conn : std::enable_shared_from_this<Conn> {
  explicit Conn(tcp::socket s) : sock(std::move(s)), timer(sock.get_executor()), stallTimer(sock.get_executor()) {}
  tcp::socket sock;
  // Before joining: the handshake deadline; a joined player (and the client's
  // connection to its host): the deadline of the frame being read.
  asio::steady_timer timer;
  asio::steady_timer stallTimer;  // armed while the send queue is full
  std::array<std::uint8_t, 4> hdr{};
  Frame body;                     // the frame being read, as far as it arrived
  std::uint32_t bodyLength = 0;   // what its header announced
  std::uint64_t frames = 0;       // headers read, to match a deadline to its frame
  Clock::time_point frameStart;   // when the header of the frame being read arrived
  Clock::time_point lastByte;     // when the last bytes of it arrived
  std::deque<OutFrame> outq;
  std::size_t outBytes = 0;
  std::uint64_t written = 0;      // bytes the system took for sending
  std::size_t frameWritten = 0;   // of those, bytes of the frame being written
  bool stallArmed = false;
  bool writing = false;
  bool closed = false;
  bool closeAfterWrite = false;
  bool joined = false;
  bool toHost = false;  // our own connection to the host (client side)
  DPNID id = 0;
  std::array<std::uint8_t, wire::kChallengeBytes> challenge{};
  std::string remoteIp;
  std::uint64_t acceptedAt = 0;  // order of acceptance, for dropping the oldest pending
};
using ConnPtr = std::shared_ptr<Conn>;

// An enumeration or connection in progress.
struct Op {
  DPNHANDLE handle = 0;
  bool sync = false;
  std::atomic<bool> cancelled{false};
  std::mutex m;
  Channel* channel = nullptr;  // while a step runs
  std::thread thread;          // asynchronous operations only
  std::atomic<bool> finished{false};
  void Cancel() {
    cancelled = true;
    std::lock_guard lock(m);
    if (channel) channel->Cancel();
  }
};

}  // namespace

class PeerImpl {
 public:
  ~PeerImpl() {
    if (Initialized()) Close();
  }

  bool Initialized() {
    std::lock_guard lock(m_);
    return initialized_;
  }
  bool OnIo() const { return std::this_thread::get_id() == ioThreadId_.load(); }

  HRESULT Initialize(void* ctx, MessageHandler handler) {
    std::lock_guard lock(m_);
    if (initialized_) return DPNERR_ALREADYINITIALIZED;
    if (!handler) return DPNERR_INVALIDPARAM;
    ctx_ = ctx;
    handler_ = handler;
    io_ = std::make_unique<asio::io_context>();
    work_ = std::make_unique<Work>(io_->get_executor());
    std::promise<void> started;
    auto ready = started.get_future();
    ioThread_ = std::thread([this, &started] {
      ioThreadId_ = std::this_thread::get_id();
      started.set_value();
      io_->run();
    });
    ready.wait();
    initialized_ = true;
    return S_OK;
  }

  HRESULT Close() {
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      // Closing from the handler would wait for the handler itself.
      if (OnIo()) return DPNERR_WOULDDEADLOCK;
      initialized_ = false;
    }
    CancelAllOps();
    FlushOutgoing();
    RunOnIo([this] { Teardown(); });
    work_.reset();
    io_->stop();
    ioThread_.join();  // no handler runs after this
    ioThreadId_ = std::thread::id();
    io_.reset();
    trim_.Cancelled();  // its timer went with the network thread's context
    std::lock_guard lock(m_);
    role_ = Role::None;
    players_.clear();
    localId_ = hostId_ = 0;
    queuedBytes_ = 0;
    return S_OK;
  }

  HRESULT SetPeerInfo(const PlayerInfo* info) {
    if (!info) return E_POINTER;
    if (info->size != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
    std::lock_guard lock(m_);
    if (!initialized_) return DPNERR_UNINITIALIZED;
    if (info->infoFlags & kInfoName) {
      localName_ = Truncated(info->name, kMaxPlayerNameUnits);
      if (auto it = players_.find(localId_); it != players_.end()) it->second.name = localName_;
    }
    return S_OK;
  }

  HRESULT GetPeerInfo(DPNID id, PlayerInfo* buf, DWORD* size) {
    if (!size) return E_POINTER;
    std::lock_guard lock(m_);
    if (!initialized_) return DPNERR_UNINITIALIZED;
    const auto it = players_.find(id);
    if (it == players_.end()) return DPNERR_INVALIDPLAYER;
    const std::u16string& name = it->second.name;
    const DWORD needed = static_cast<DWORD>(sizeof(PlayerInfo) + (name.size() + 1) * sizeof(WCHAR));
    if (!buf || *size < needed) {
      *size = needed;
      return DPNERR_BUFFERTOOSMALL;
    }
    if (buf->size != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
    auto* text = reinterpret_cast<WCHAR*>(reinterpret_cast<std::uint8_t*>(buf) + sizeof(PlayerInfo));
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = 0;
    buf->infoFlags = kInfoName;
    buf->name = text;
    buf->data = nullptr;
    buf->dataSize = 0;
    buf->playerFlags = it->second.flags;
    *size = needed;
    return S_OK;
  }

  HRESULT Host(const ApplicationDesc* desc, const Address* device) {
    if (!desc) return E_POINTER;
    if (desc->size != kApplicationDescSize) return DPNERR_INVALIDPARAM;
    if (device && !(device->SP() == CLSID_SP_TCPIP)) return DPNERR_ADDRESSING;
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      if (role_ != Role::None || connecting_) return DPNERR_ALREADYCONNECTED;
      connecting_ = true;  // keeps a second Host or a Connect out until this one is done
      app_ = desc->application;
      sessionName_ = Truncated(desc->sessionName, kMaxSessionNameUnits);
      sessionFlags_ = desc->flags & DPNSESSION_REQUIREPASSWORD;
      password_ = (sessionFlags_ & DPNSESSION_REQUIREPASSWORD) ? Truncated(desc->password, 1024) : std::u16string();
      maxPlayers_ = desc->maxPlayers == 0 ? kMaxPlayers : std::min(desc->maxPlayers, kMaxPlayers);
      RandomBytes(&instance_, sizeof instance_);
    }
    const unsigned short port = device && device->port ? device->port : DefaultPort();
    asio::error_code ec;
    asio::ip::address bindTo = asio::ip::address_v4::any();
    HRESULT hr = S_OK;
    // The device address's host, else the PELMONT_DPLAY_BIND setting, else every interface.
    const char* setting = std::getenv("PELMONT_DPLAY_BIND");
    const std::string listenOn =
        device && !device->hostname.empty() ? device->hostname : (setting && *setting ? setting : "");
    if (!listenOn.empty()) {
      bindTo = asio::ip::make_address(listenOn, ec);
      if (ec) hr = DPNERR_ADDRESSING;
    }
    if (SUCCEEDED(hr)) StartHosting(bindTo, port, hr);
    std::lock_guard lock(m_);
    connecting_ = false;
    return hr;
  }

  void StartHosting(const asio::ip::address& bindTo, unsigned short port, HRESULT& hr) {
    asio::error_code ec;
    RunOnIo([&] {
      auto acc = std::make_unique<tcp::acceptor>(*io_);
      const tcp::endpoint ep(bindTo, port);
      acc->open(ep.protocol(), ec);
      if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
      if (!ec) acc->bind(ep, ec);
      if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
      if (ec) {
        hr = DPNERR_ADDRESSING;
        return;
      }
      acceptor_ = std::move(acc);
      listenPort_ = acceptor_->local_endpoint(ec).port();
      {
        std::lock_guard lock(m_);
        role_ = Role::Host;
        localId_ = hostId_ = 1;
        nextId_ = 2;
        players_[localId_] = {localName_, kPlayerLocal | kPlayerHost};
      }
      Accept();
      MsgCreatePlayer m{localId_, nullptr};
      Deliver(DPN_MSGID_CREATE_PLAYER, &m);
    });
  }

  unsigned short ListeningPort() {
    std::lock_guard lock(m_);
    return role_ == Role::Host ? listenPort_ : 0;
  }

  DPNID LocalPlayer() {
    std::lock_guard lock(m_);
    return localId_;
  }

  HRESULT EnumHosts(const ApplicationDesc* desc, const Address* host, const Address* device, DWORD count,
                    DWORD retryMs, DWORD timeoutMs, void* userContext, DPNHANDLE* async, DWORD flags) {
    if (!desc || !host) return E_POINTER;
    if (desc->size != kApplicationDescSize) return DPNERR_INVALIDPARAM;
    if (host->hostname.empty()) return DPNERR_ADDRESSING;
    const bool sync = (flags & DPN_SYNC) != 0;
    if (!sync && !async) return DPNERR_INVALIDPARAM;
    auto op = NewOp(sync);
    if (!op) return Initialized() ? DPNERR_WOULDDEADLOCK : DPNERR_UNINITIALIZED;
    const GUID app = desc->application;
    const Address hostAddr = *host;
    const Address deviceAddr = device ? *device : Address();
    const auto timeout = timeoutMs ? std::chrono::milliseconds(timeoutMs)
                                   : std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultProbeTimeout);
    auto body = [this, op, app, hostAddr, deviceAddr, count, retryMs, timeout, userContext] {
      HRESULT hr = S_OK;
      for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        if (i > 0 && retryMs > 0) WaitCancellable(*op, std::chrono::milliseconds(retryMs));
        if (op->cancelled) {
          hr = DPNERR_USERCANCEL;
          break;
        }
        Probe(*op, app, hostAddr, deviceAddr, timeout);
      }
      if (op->cancelled) hr = DPNERR_USERCANCEL;
      if (!op->sync) {
        const DPNHANDLE h = op->handle;
        Post([this, h, userContext, hr] {
          MsgAsyncOpComplete m{h, userContext, hr};
          Deliver(DPN_MSGID_ASYNC_OP_COMPLETE, &m);
        });
      }
      return hr;
    };
    return StartOp(op, std::move(body), async);
  }

  HRESULT Connect(const ApplicationDesc* desc, const Address* host, void* userContext, DPNHANDLE* async,
                  DWORD flags) {
    if (!desc || !host) return E_POINTER;
    if (desc->size != kApplicationDescSize) return DPNERR_INVALIDPARAM;
    if (host->hostname.empty()) return DPNERR_ADDRESSING;
    const bool sync = (flags & DPN_SYNC) != 0;
    if (!sync && !async) return DPNERR_INVALIDPARAM;
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      if (role_ != Role::None || connecting_) return DPNERR_ALREADYCONNECTED;
    }
    auto op = NewOp(sync);
    if (!op) return Initialized() ? DPNERR_WOULDDEADLOCK : DPNERR_UNINITIALIZED;
    {
      std::lock_guard lock(m_);
      connecting_ = true;
    }
    const GUID app = desc->application;
    const std::u16string password = (desc->flags & DPNSESSION_REQUIREPASSWORD)
                                        ? Truncated(desc->password, 1024)
                                        : std::u16string();
    const Address hostAddr = *host;
    auto body = [this, op, app, password, hostAddr, userContext] {
      const HRESULT hr = Join(*op, app, password, hostAddr, userContext);
      {
        std::lock_guard lock(m_);
        connecting_ = false;
      }
      return hr;
    };
    return StartOp(op, std::move(body), async);
  }

  HRESULT SendTo(DPNID to, const BYTE* data, DWORD size, void* userContext, DPNHANDLE* async, DWORD flags) {
    if (!data) return E_POINTER;
    if (size == 0) return DPNERR_INVALIDPARAM;
    if (size > kMaxMessageBytes) return DPNERR_SENDTOOLARGE;
    const bool sync = (flags & DPN_SYNC) != 0;
    if (!sync && !async) return DPNERR_INVALIDPARAM;
    DPNHANDLE handle = 0;
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      if (role_ == Role::None) return DPNERR_NOCONNECTION;
      if (to != DPNID_ALL_PLAYERS && !players_.count(to)) return DPNERR_INVALIDPLAYER;
      if (queuedBytes_ + size > kMaxQueuedBytes) return DPNERR_TIMEDOUT;
      queuedBytes_ += size;
      if (!sync) handle = nextHandle_++;
    }
    auto payload = std::make_shared<Frame>(data, data + size);
    Post([this, to, payload, handle, userContext] {
      const HRESULT hr = Route(to, *payload, false);
      {
        std::lock_guard lock(m_);
        queuedBytes_ -= payload->size();
      }
      if (handle) {
        MsgSendComplete m{handle, userContext, hr, 0};
        Deliver(DPN_MSGID_SEND_COMPLETE, &m);
      }
    });
    if (!sync) {
      *async = handle;
      return DPNSUCCESS_PENDING;
    }
    return S_OK;
  }

  HRESULT SendVoice(DPNID to, const BYTE* data, DWORD size) {
    if (!data) return E_POINTER;
    if (size == 0) return DPNERR_INVALIDPARAM;
    if (size > kMaxVoiceFrameBytes) return DPNERR_SENDTOOLARGE;
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      if (role_ == Role::None) return DPNERR_NOCONNECTION;
      if (to != DPNID_ALL_PLAYERS && !players_.count(to)) return DPNERR_INVALIDPLAYER;
      if (queuedBytes_ + size > kMaxQueuedBytes) return DPNERR_TIMEDOUT;
      queuedBytes_ += size;
    }
    auto payload = std::make_shared<Frame>(data, data + size);
    Post([this, to, payload] {
      Route(to, *payload, true);
      std::lock_guard lock(m_);
      queuedBytes_ -= payload->size();
    });
    return S_OK;
  }

  // Host only: starts or stops the voice session and tells every player.
  HRESULT ChangeVoiceSession(bool start, const GUID& compression) {
    {
      std::lock_guard lock(m_);
      if (!initialized_) return DPNERR_UNINITIALIZED;
      if (role_ == Role::None) return DPNERR_NOCONNECTION;
      if (role_ != Role::Host) return DPNERR_NOTHOST;
      if (voiceSession_.running == start) return start ? DPNERR_ALREADYINITIALIZED : DPNERR_NOCONNECTION;
      voiceSession_.running = start;
      voiceSession_.compression = start ? compression : GUID{};
      ++voiceSession_.generation;
    }
    Post([this] { Broadcast(VoiceSessionNow(), nullptr); });
    return S_OK;
  }

  VoiceSessionInfo VoiceSession() {
    std::lock_guard lock(m_);
    return voiceSession_;
  }

  DWORD IgnoredFrames() const { return ignoredFrames_.load(); }
  DWORD MemoryTrims() const { return trims_.load(); }

  void SetStallTimeout(DWORD ms) { stallMs_ = ms; }

  HRESULT SetVoiceReceiver(VoiceReceiver receiver) {
    std::lock_guard lock(voiceMutex_);
    voice_ = std::move(receiver);
    return S_OK;
  }

  HRESULT CancelAsyncOperation(DPNHANDLE handle) {
    if (!Initialized()) return DPNERR_UNINITIALIZED;
    std::lock_guard lock(opsMutex_);
    for (auto& op : ops_) {
      if (op->handle == handle && !op->finished) {
        op->Cancel();
        return S_OK;
      }
    }
    return DPNERR_INVALIDHANDLE;
  }

 private:
  using Work = asio::executor_work_guard<asio::io_context::executor_type>;
  enum class Role { None, Host, Client };
  struct Player {
    std::u16string name;
    DWORD flags = 0;
  };

  // ---- the network thread ----

  HRESULT Deliver(DWORD id, void* msg) { return handler_ ? handler_(ctx_, id, msg) : S_OK; }

  // The voice session's state as it is when the frame leaves: frames sent
  // after a quick stop and start all carry the latest state, and its number
  // tells the players that it is a new voice session.
  Frame VoiceSessionNow() {
    std::lock_guard lock(m_);
    return wire::MakeVoiceSession({voiceSession_.running, voiceSession_.generation, voiceSession_.compression});
  }

  template <class F>
  void Post(F&& f) {
    asio::post(*io_, std::forward<F>(f));
  }

  // Runs f on the network thread and waits for it (inline when already there).
  template <class F>
  void RunOnIo(F&& f) {
    if (OnIo()) {
      f();
      return;
    }
    std::promise<void> done;
    auto fut = done.get_future();
    asio::post(*io_, [&] {
      f();
      done.set_value();
    });
    fut.wait();
  }

  void Accept() {
    acceptor_->async_accept([this](const asio::error_code& ec, tcp::socket s) {
      if (!acceptor_ || !acceptor_->is_open() || ec == asio::error::operation_aborted) return;
      if (!ec) {
        OnAccepted(std::move(s));
        Accept();
        return;
      }
      // Out of descriptors or similar: try again a little later, without spinning.
      auto t = std::make_shared<asio::steady_timer>(*io_, std::chrono::milliseconds(100));
      t->async_wait([this, t](const asio::error_code& e) {
        if (!e && acceptor_ && acceptor_->is_open()) Accept();
      });
    });
  }

  // The oldest pending connection, of one remote address or (empty) of all.
  ConnPtr OldestPending(const std::string* fromIp) const {
    ConnPtr oldest;
    for (const auto& c : pending_)
      if ((!fromIp || c->remoteIp == *fromIp) && (!oldest || c->acceptedAt < oldest->acceptedAt)) oldest = c;
    return oldest;
  }

  void OnAccepted(tcp::socket s) {
    auto c = std::make_shared<Conn>(std::move(s));
    asio::error_code ec;
    const auto remote = c->sock.remote_endpoint(ec);
    c->remoteIp = ec ? std::string() : remote.address().to_string();
    c->acceptedAt = ++acceptCount_;
    std::size_t fromSameIp = 0;
    for (const auto& p : pending_) fromSameIp += p->remoteIp == c->remoteIp;
    if (fromSameIp >= kMaxPendingPerAddress) {
      if (ConnPtr old = OldestPending(&c->remoteIp)) Drop(old, kReasonLost);
    }
    if (pending_.size() >= kMaxPendingConnections) {
      if (ConnPtr old = OldestPending(nullptr)) Drop(old, kReasonLost);
    }
    RandomBytes(c->challenge.data(), c->challenge.size());
    pending_.insert(c);
    Send(c, wire::Writer(wire::kHello).Bytes(c->challenge.data(), c->challenge.size()).Take());
    c->timer.expires_after(kHandshakeTimeout);
    c->timer.async_wait([this, c](const asio::error_code& e) {
      if (!e && !c->joined && !c->closed) Drop(c, kReasonLost);
    });
    ReadHeader(c);
  }

  void ReadHeader(const ConnPtr& c) {
    asio::async_read(c->sock, asio::buffer(c->hdr), [this, c](const asio::error_code& ec, std::size_t) {
      if (c->closed) return;
      if (ec) return Drop(c, kReasonLost);
      const bool session = c->joined || c->toHost;
      const std::uint32_t limit = session ? kMaxSessionFrame : wire::kMaxPreJoinFrame;
      if (!wire::ParseFrameLength(c->hdr.data(), c->hdr.size(), limit, c->bodyLength)) return Drop(c, kReasonLost);
      c->body.clear();
      const std::uint64_t frame = ++c->frames;
      if (session) {
        // The handshake deadline covers frames before joining.
        c->frameStart = c->lastByte = Clock::now();
        WatchFrame(c, frame);
      }
      ReadBody(c);
    });
  }

  // The latest time by which the frame being read must have gone on: no byte
  // for kFrameTimeout, or not whole within kFrameTimeout plus its length at
  // kMinFrameRate, and it is too late.
  static Clock::time_point FrameDueBy(const Conn& c) {
    const auto forLength = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(c.bodyLength) / static_cast<double>(kMinFrameRate)));
    return std::min(c.lastByte + kFrameTimeout, c.frameStart + kFrameTimeout + forLength);
  }

  // Drops the connection when frame, the one being read, falls behind FrameDueBy.
  void WatchFrame(const ConnPtr& c, std::uint64_t frame) {
    c->timer.expires_at(FrameDueBy(*c));
    c->timer.async_wait([this, c, frame](const asio::error_code& e) {
      if (e || c->closed || c->frames != frame || c->body.size() >= c->bodyLength) return;
      if (Clock::now() >= FrameDueBy(*c)) return Drop(c, kReasonLost);
      WatchFrame(c, frame);  // bytes came meanwhile
    });
  }

  // Reads the rest of the frame announced: the buffer grows with the bytes
  // that arrive, never on the header's word alone.
  void ReadBody(const ConnPtr& c) {
    const std::size_t have = c->body.size();
    const std::size_t chunk = std::min<std::size_t>(kReadChunk, c->bodyLength - have);
    c->body.resize(have + chunk);
    c->sock.async_read_some(asio::buffer(c->body.data() + have, chunk),
                            [this, c, have](const asio::error_code& ec, std::size_t n) {
      if (c->closed) return;
      if (ec) return Drop(c, kReasonLost);
      c->body.resize(have + n);
      if (c->body.size() < c->bodyLength) {
        c->lastByte = Clock::now();
        return ReadBody(c);
      }
      if (c->joined || c->toHost) c->timer.cancel();
      const bool ok = OnFrame(c, c->body[0], c->body.data() + 1, c->body.size() - 1);
      if (c->body.capacity() > kKeptBufferBytes) Frame().swap(c->body);
      if (!ok) return Drop(c, kReasonLost);
      if (!c->closed && !c->closeAfterWrite) ReadHeader(c);
    });
  }

  // A queued frame counts toward the bytes held for all connections until the
  // last queue that holds it lets it go. Null when that total is reached.
  OutFrame Queued(Frame f) {
    const std::size_t n = f.size();
    if (outTotal_->load() + n > kMaxQueuedTotal) return nullptr;
    *outTotal_ += n;
    return OutFrame(new Frame(std::move(f)), [total = outTotal_, n](const Frame* p) {
      *total -= n;
      delete p;
    });
  }

  void Send(const ConnPtr& c, Frame f) {
    if (c->closed) return;
    Send(c, f.size(), [&] { return Queued(std::move(f)); });
  }

  // Queues a frame of size bytes, made by make only when it is sent. A peer
  // that does not keep up loses frames, and is dropped when it takes no byte
  // for the stall time-out.
  template <class Make>
  void Send(const ConnPtr& c, std::size_t size, Make&& make) {
    if (c->closed) return;
    OutFrame f;
    if (c->outBytes + size <= kMaxQueuedBytes) f = make();
    if (!f) {
      WatchStall(c);
      if (c->outBytes + size <= kMaxQueuedBytes) {
        // All queues together are full: those that do not move are to blame.
        for (auto& [id, m] : members_) WatchStall(m);
      }
      return;
    }
    c->outBytes += size;
    c->outq.push_back(std::move(f));
    if (!c->writing) WriteNext(c);
  }

  // Bytes the peer has taken: those the system took for sending, less those
  // it still holds unsent or unacknowledged. Completed writes say nothing of
  // the peer: the system's send buffer grows to megabytes and reports room
  // again only after much of it has gone, which a slow reader takes long for.
  static std::uint64_t TakenByPeer(Conn& c) {
    int held = 0;
    if (::ioctl(c.sock.native_handle(), SIOCOUTQ, &held) != 0 || held < 0) held = 0;
    const auto h = static_cast<std::uint64_t>(held);
    return c.written > h ? c.written - h : 0;
  }

  // Watches a connection whose queue was full until the queue has emptied:
  // a peer that takes no byte for the stall time-out meanwhile is dropped; one
  // that keeps reading, however slowly, stays (and loses frames while its
  // queue is full).
  void WatchStall(const ConnPtr& c) {
    if (c->closed || c->stallArmed || c->outq.empty()) return;
    c->stallArmed = true;
    const std::uint64_t taken = TakenByPeer(*c);
    c->stallTimer.expires_after(std::chrono::milliseconds(stallMs_.load()));
    c->stallTimer.async_wait([this, c, taken](const asio::error_code& e) {
      c->stallArmed = false;
      if (e || c->closed || c->outq.empty()) return;
      if (TakenByPeer(*c) <= taken) return Drop(c, kReasonLost);
      WatchStall(c);
    });
  }

  void WriteNext(const ConnPtr& c) {
    c->writing = true;
    c->frameWritten = 0;
    // Counts the bytes the system takes as they go, in pieces of kReadChunk.
    const auto count = [c](const asio::error_code& ec, std::size_t done) -> std::size_t {
      c->written += done - c->frameWritten;
      c->frameWritten = done;
      return ec ? 0 : kReadChunk;
    };
    asio::async_write(c->sock, asio::buffer(*c->outq.front()), count,
                      [this, c](const asio::error_code& ec, std::size_t done) {
      c->written += done - c->frameWritten;
      c->frameWritten = done;
      if (c->closed) return;
      if (ec) return Drop(c, kReasonLost);
      c->outBytes -= c->outq.front()->size();
      c->outq.pop_front();
      if (!c->outq.empty()) return WriteNext(c);
      c->writing = false;
      if (c->closeAfterWrite) Drop(c, kReasonNormal);
    });
  }

  void Broadcast(const Frame& f, const ConnPtr& except) {
    OutFrame shared;  // made once, for the first queue that takes it
    bool refused = false;
    for (auto& [id, m] : members_) {
      if (m == except) continue;
      Send(m, f.size(), [&]() -> OutFrame {
        if (!shared && !refused) {
          shared = Queued(f);
          refused = !shared;
        }
        return shared;
      });
    }
  }

  // Any malformed frame returns false and the connection is dropped.
  bool OnFrame(const ConnPtr& c, std::uint8_t kind, const std::uint8_t* p, std::size_t size) {
    if (c->toHost) return OnHostFrame(c, kind, p, size);
    if (!c->joined) {
      if (kind == wire::kEnumQuery) return OnEnumQuery(c, p, size);
      if (kind == wire::kJoin) return OnJoin(c, p, size);
      return false;
    }
    if (kind == wire::kVoiceSession) {
      // Only the host starts and stops the voice session.
      wire::VoiceSessionFrame claim;
      if (!wire::ParseVoiceSession(p, size, claim)) return false;
      ++ignoredFrames_;
      return true;
    }
    if (kind != wire::kData && kind != wire::kVoice) return false;
    const bool voice = kind == wire::kVoice;
    wire::Relay relay;
    if (!wire::ParseRelay(p, size, voice, relay)) return false;
    if (voice && relay.size == 0) {
      // A voice frame without sound: nothing to play, for anyone.
      ++ignoredFrames_;
      return true;
    }
    const DPNID to = relay.player;
    const std::uint8_t* data = relay.data;
    const std::size_t n = relay.size;
    if (to == hostId_ || to == DPNID_ALL_PLAYERS) Arrived(voice, c->id, data, n);
    if (to == DPNID_ALL_PLAYERS) {
      Broadcast(From(voice, c->id, data, n), c);
    } else if (auto it = members_.find(to); it != members_.end() && it->second != c) {
      Send(it->second, From(voice, c->id, data, n));
    }
    return true;  // a send to a player who left is dropped
  }

  // A frame relayed by the host, naming its sender.
  static Frame From(bool voice, DPNID from, const std::uint8_t* p, std::size_t n) {
    return wire::Writer(voice ? wire::kVoiceFrom : wire::kDataFrom).U32(from).Bytes(p, n).Take();
  }

  void Arrived(bool voice, DPNID from, const std::uint8_t* p, std::size_t n) {
    if (voice) DeliverVoice(from, p, n);
    else DeliverReceive(from, p, n);
  }

  void DeliverVoice(DPNID from, const std::uint8_t* p, std::size_t n) {
    std::lock_guard lock(voiceMutex_);
    if (voice_) voice_(from, p, static_cast<DWORD>(n));
  }

  void DeliverReceive(DPNID from, const std::uint8_t* p, std::size_t n) {
    MsgReceive m{from, nullptr, const_cast<BYTE*>(p), static_cast<DWORD>(n), 0};
    Deliver(DPN_MSGID_RECEIVE, &m);
  }

  bool OnEnumQuery(const ConnPtr& c, const std::uint8_t* p, std::size_t size) {
    wire::EnumQuery query;
    if (!wire::ParseEnumQuery(p, size, query)) return false;
    const GUID& app = query.application;
    const std::uint32_t nonce = query.nonce;
    c->closeAfterWrite = true;  // one answer per connection
    if (!(app == app_) && !(app == GUID_NULL)) {
      Drop(c, kReasonNormal);
      return true;
    }
    Address sender, device;
    sender.hostname = c->remoteIp;
    MsgEnumHostsQuery q{&sender, &device};
    if (FAILED(Deliver(DPN_MSGID_ENUM_HOSTS_QUERY, &q))) {
      Drop(c, kReasonNormal);
      return true;
    }
    DWORD current;
    {
      std::lock_guard lock(m_);
      current = static_cast<DWORD>(players_.size());
    }
    Send(c, wire::Writer(wire::kEnumResponse)
                .U32(nonce)
                .Guid(instance_)
                .Guid(app_)
                .U32(sessionFlags_)
                .U32(maxPlayers_)
                .U32(current)
                .Text(sessionName_, kMaxSessionNameUnits)
                .Take());
    return true;
  }

  void Reject(const ConnPtr& c, HRESULT hr) {
    c->closeAfterWrite = true;
    Send(c, wire::Writer(wire::kReject).U32(static_cast<std::uint32_t>(hr)).Take());
  }

  bool OnJoin(const ConnPtr& c, const std::uint8_t* p, std::size_t size) {
    wire::JoinRequest join;
    if (!wire::ParseJoinRequest(p, size, join)) return false;
    const GUID& app = join.application;
    const Proof& proof = join.proof;
    const std::u16string& name = join.name;
    if (!(app == app_)) {
      Reject(c, DPNERR_INVALIDAPPLICATION);
      return true;
    }
    if (sessionFlags_ & DPNSESSION_REQUIREPASSWORD) {
      const Proof expected = wire::MakeJoinProof(password_, c->challenge.data(), app_);
      if (CRYPTO_memcmp(expected.data(), proof.data(), proof.size()) != 0) {
        Reject(c, DPNERR_INVALIDPASSWORD);
        return true;
      }
    }
    std::size_t count;
    {
      std::lock_guard lock(m_);
      count = players_.size();
    }
    // A player that joined counts only toward the session's maximum, wherever
    // it comes from: stations behind one router share one address. Connections
    // that have not joined yet are bounded per address in OnAccepted.
    if (count >= maxPlayers_) {
      Reject(c, DPNERR_SESSIONFULL);
      return true;
    }
    Address player, device;
    player.hostname = c->remoteIp;
    MsgIndicateConnect ind{&player, &device};
    if (FAILED(Deliver(DPN_MSGID_INDICATE_CONNECT, &ind))) {
      Reject(c, DPNERR_HOSTREJECTEDCONNECTION);
      return true;
    }
    if (c->closed) return true;
    wire::Writer accept(wire::kAccept);
    DPNID id;
    {
      std::lock_guard lock(m_);
      id = nextId_++;
      accept.U32(id).U32(hostId_).Guid(instance_).U32(static_cast<std::uint32_t>(players_.size()));
      // Host first, then the others in joining order.
      accept.U32(hostId_).Text(players_[hostId_].name, kMaxPlayerNameUnits);
      for (const auto& [pid, p] : players_)
        if (pid != hostId_) accept.U32(pid).Text(p.name, kMaxPlayerNameUnits);
      players_[id] = {name, 0};
    }
    c->joined = true;
    c->id = id;
    c->timer.cancel();
    pending_.erase(c);
    members_[id] = c;
    Send(c, accept.Take());
    bool voiceSession;
    {
      std::lock_guard lock(m_);
      voiceSession = voiceSession_.running;
    }
    if (voiceSession) Send(c, VoiceSessionNow());  // a player who joins later learns of it too
    Broadcast(wire::Writer(wire::kPlayerJoined).U32(id).Text(name, kMaxPlayerNameUnits).Take(), c);
    MsgCreatePlayer m{id, nullptr};
    Deliver(DPN_MSGID_CREATE_PLAYER, &m);
    return true;
  }

  // Frames from the host, on a joined client.
  bool OnHostFrame(const ConnPtr&, std::uint8_t kind, const std::uint8_t* p, std::size_t size) {
    switch (kind) {
      case wire::kDataFrom:
      case wire::kVoiceFrom: {
        const bool voice = kind == wire::kVoiceFrom;
        wire::Relay relay;
        if (!wire::ParseRelay(p, size, voice, relay)) return false;
        if (voice && relay.size == 0) {
          ++ignoredFrames_;
          return true;
        }
        const DPNID from = relay.player;
        bool known;
        {
          std::lock_guard lock(m_);
          known = players_.count(from) != 0;
        }
        if (known) Arrived(voice, from, relay.data, relay.size);
        return true;
      }
      case wire::kPlayerJoined: {
        DPNID id = 0;
        std::u16string name;
        if (!wire::ParsePlayerJoined(p, size, id, name)) return false;
        {
          std::lock_guard lock(m_);
          if (players_.count(id) || players_.size() >= kMaxPlayers) return true;
          players_[id] = {name, 0};
        }
        MsgCreatePlayer m{id, nullptr};
        Deliver(DPN_MSGID_CREATE_PLAYER, &m);
        return true;
      }
      case wire::kVoiceSession: {
        wire::VoiceSessionFrame v;
        if (!wire::ParseVoiceSession(p, size, v)) return false;
        std::lock_guard lock(m_);
        // The same state again (sent both to a new player and to all) changes nothing.
        if (v.running == voiceSession_.running && v.number == hostVoiceNumber_ &&
            (!v.running || v.compression == voiceSession_.compression))
          return true;
        hostVoiceNumber_ = v.number;
        voiceSession_.running = v.running;
        voiceSession_.compression = v.running ? v.compression : GUID{};
        ++voiceSession_.generation;
        return true;
      }
      case wire::kPlayerLeft: {
        DPNID id = 0;
        if (!wire::ParsePlayerLeft(p, size, id)) return false;
        {
          std::lock_guard lock(m_);
          if (id == localId_ || id == hostId_ || players_.erase(id) == 0) return true;
        }
        MsgDestroyPlayer m{id, nullptr, kReasonNormal};
        Deliver(DPN_MSGID_DESTROY_PLAYER, &m);
        return true;
      }
      default:
        return false;
    }
  }

  void Drop(const ConnPtr& c, DWORD reason) {
    if (c->closed) return;
    CloseConn(c);
    pending_.erase(c);
    if (c->toHost) {
      members_.clear();
      EndSession(kReasonLost);
      MsgTerminateSession t{DPNERR_CONNECTIONLOST};
      Deliver(DPN_MSGID_TERMINATE_SESSION, &t);
      return;
    }
    if (!c->joined) return;
    members_.erase(c->id);
    {
      std::lock_guard lock(m_);
      players_.erase(c->id);
    }
    Broadcast(wire::Writer(wire::kPlayerLeft).U32(c->id).Take(), nullptr);
    MsgDestroyPlayer m{c->id, nullptr, reason};
    Deliver(DPN_MSGID_DESTROY_PLAYER, &m);
  }

  // Destroy-player for every player, the local one last; the session ends.
  void EndSession(DWORD reason) {
    std::vector<DPNID> ids;
    DPNID local;
    {
      std::lock_guard lock(m_);
      local = localId_;
      for (const auto& [id, p] : players_)
        if (id != local) ids.push_back(id);
      if (players_.count(local)) ids.push_back(local);
    }
    for (DPNID id : ids) {
      {
        std::lock_guard lock(m_);
        players_.erase(id);
      }
      MsgDestroyPlayer m{id, nullptr, reason};
      Deliver(DPN_MSGID_DESTROY_PLAYER, &m);
    }
    std::lock_guard lock(m_);
    role_ = Role::None;
    localId_ = hostId_ = 0;
    // The voice session ends with the peer session.
    voiceSession_.running = false;
    voiceSession_.compression = GUID{};
    ++voiceSession_.generation;
    hostVoiceNumber_ = 0;
  }

  // Gives frames already handed to SendTo up to a second to leave, so that a
  // send followed by Close is not lost.
  void FlushOutgoing() {
    for (int i = 0; i < 100; ++i) {
      bool busy = false;
      RunOnIo([&] {
        {
          std::lock_guard lock(m_);
          busy = queuedBytes_ > 0;
        }
        for (auto& [id, c] : members_) busy = busy || (!c->closed && !c->outq.empty());
      });
      if (!busy) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Closes the connection and lets go of its queue (but the frame being
  // written, which the write may still read until its handler runs); the
  // rest goes with the connection once its handlers have run.
  void CloseConn(const ConnPtr& c) {
    c->closed = true;
    asio::error_code ig;
    c->sock.close(ig);
    c->timer.cancel();
    c->stallTimer.cancel();
    // What goes with a player's connection: its frame buffer and the queued
    // frames that no other queue holds. (A connection that never joined reads
    // frames of at most a few KiB and is sent fewer.)
    std::size_t freed = 0;
    if (c->joined || c->toHost) {
      freed = c->body.capacity();
      for (const auto& f : c->outq)
        if (f.use_count() == 1) freed += f->size();
    }
    if (!c->outq.empty()) c->outq.erase(c->outq.begin() + (c->writing ? 1 : 0), c->outq.end());
    ReturnFreedMemory(freed);
  }

  // Gives freed heap pages back to the system once the handlers of the
  // connections just closed have run and let go of their buffers: without it,
  // the memory of a crowd that has left would stay with the process. Only
  // when closed connections let go of much, and not often (see TrimSchedule).
  void ReturnFreedMemory(std::size_t freed) {
    if (!io_ || freed == 0) return;
    const auto at = trim_.Freed(freed, Clock::now());
    if (!at) return;
    auto t = std::make_shared<asio::steady_timer>(*io_, *at);
    t->async_wait([this, t](const asio::error_code&) {
      ::malloc_trim(0);
      trim_.Trimmed(Clock::now());
      ++trims_;
    });
  }

  void Teardown() {
    asio::error_code ig;
    if (acceptor_) acceptor_->close(ig);
    acceptor_.reset();
    for (auto& c : pending_) CloseConn(c);
    for (auto& [id, c] : members_) CloseConn(c);
    pending_.clear();
    members_.clear();
    EndSession(kReasonClosed);
  }

  HRESULT Route(DPNID to, const Frame& payload, bool voice) {
    DPNID local;
    Role role;
    {
      std::lock_guard lock(m_);
      local = localId_;
      role = role_;
    }
    if (role == Role::None) return DPNERR_CONNECTIONLOST;
    if (to == local) {
      Arrived(voice, local, payload.data(), payload.size());
      return S_OK;
    }
    if (role == Role::Client) {
      if (members_.empty()) return DPNERR_CONNECTIONLOST;
      Send(members_.begin()->second,
           wire::Writer(voice ? wire::kVoice : wire::kData).U32(to).Bytes(payload.data(), payload.size()).Take());
      return S_OK;
    }
    const Frame f = From(voice, local, payload.data(), payload.size());
    if (to == DPNID_ALL_PLAYERS) {
      Broadcast(f, nullptr);
      return S_OK;
    }
    const auto it = members_.find(to);
    if (it == members_.end()) return DPNERR_INVALIDPLAYER;
    Send(it->second, f);
    return S_OK;
  }

  // ---- operations (enumeration, join) ----

  std::shared_ptr<Op> NewOp(bool sync) {
    if (!Initialized()) return nullptr;
    if (sync && OnIo()) return nullptr;
    auto op = std::make_shared<Op>();
    op->sync = sync;
    std::lock_guard lock(opsMutex_);
    // Reap finished asynchronous operations.
    for (auto it = ops_.begin(); it != ops_.end();) {
      if ((*it)->finished && !(*it)->sync) {
        if ((*it)->thread.joinable()) (*it)->thread.join();
        it = ops_.erase(it);
      } else {
        ++it;
      }
    }
    {
      std::lock_guard l2(m_);
      op->handle = nextHandle_++;
    }
    ops_.push_back(op);
    return op;
  }

  template <class Body>
  HRESULT StartOp(const std::shared_ptr<Op>& op, Body body, DPNHANDLE* async) {
    if (op->sync) {
      const HRESULT hr = body();
      FinishOp(op);
      return hr;
    }
    *async = op->handle;
    std::lock_guard lock(opsMutex_);
    op->thread = std::thread([this, op, body] {
      body();
      FinishOp(op);
    });
    return DPNSUCCESS_PENDING;
  }

  void FinishOp(const std::shared_ptr<Op>& op) {
    std::lock_guard lock(opsMutex_);
    op->finished = true;
    if (op->sync) ops_.erase(std::remove(ops_.begin(), ops_.end(), op), ops_.end());
    opsCv_.notify_all();
  }

  void CancelAllOps() {
    std::vector<std::shared_ptr<Op>> all;
    {
      std::lock_guard lock(opsMutex_);
      all = ops_;
    }
    for (auto& op : all) op->Cancel();
    for (auto& op : all)
      if (!op->sync && op->thread.joinable()) op->thread.join();
    std::unique_lock lock(opsMutex_);
    // Synchronous operations run on their callers' threads; wait for them.
    opsCv_.wait(lock, [&] {
      return std::none_of(ops_.begin(), ops_.end(), [](const auto& o) { return o->sync; });
    });
    ops_.clear();
  }

  void WaitCancellable(Op& op, std::chrono::milliseconds d) {
    std::unique_lock lock(opsMutex_);
    opsCv_.wait_for(lock, d, [&] { return op.cancelled.load(); });
  }

  // Runs one handshake step set on a channel registered with op, so that a
  // cancel closes it.
  struct ChannelScope {
    Op& op;
    Channel ch;
    explicit ChannelScope(Op& o) : op(o) {
      std::lock_guard lock(op.m);
      op.channel = &ch;
      if (op.cancelled) ch.Cancel();
    }
    ~ChannelScope() {
      std::lock_guard lock(op.m);
      op.channel = nullptr;
    }
  };

  // Delivers a message made on an operation's thread: waits for it when the
  // operation is synchronous, so that it is handled before the call returns.
  template <class F>
  void DeliverFromOp(const Op& op, F f) {
    if (op.sync) RunOnIo(f);
    else Post(f);
  }

  void Probe(Op& op, const GUID& app, const Address& host, const Address& device, std::chrono::milliseconds timeout) {
    ChannelScope scope(op);
    Channel& ch = scope.ch;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    const unsigned short port = host.port ? host.port : DefaultPort();
    std::uint8_t kind = 0;
    Frame payload;
    if (!ch.Open(host.hostname, port, deadline)) return;
    if (!ch.ReadFrame(kind, payload, wire::kMaxPreJoinFrame, deadline) || kind != wire::kHello) return;
    std::uint32_t nonce;
    RandomBytes(&nonce, sizeof nonce);
    if (!ch.Write(wire::Writer(wire::kEnumQuery).Guid(app).U32(nonce).Take(), deadline)) return;
    if (!ch.ReadFrame(kind, payload, wire::kMaxPreJoinFrame, deadline) || kind != wire::kEnumResponse) return;
    wire::EnumResponse response;
    if (!wire::ParseEnumResponse(payload.data(), payload.size(), response) || response.nonce != nonce) return;
    auto desc = std::make_shared<ApplicationDesc>();
    desc->instance = response.instance;
    desc->application = response.application;
    desc->flags = response.flags;
    desc->maxPlayers = response.maxPlayers;
    desc->currentPlayers = response.currentPlayers;
    auto name = std::make_shared<std::u16string>(std::move(response.sessionName));
    const auto latency = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    auto sender = std::make_shared<Address>(host.Duplicate());
    sender->port = port;
    sender->SetSP(CLSID_SP_TCPIP);
    auto dev = std::make_shared<Address>(device.Duplicate());
    DeliverFromOp(op, [this, desc, name, sender, dev, latency] {
      desc->sessionName = name->data();
      MsgEnumHostsResponse m{desc.get(), sender.get(), dev.get(), latency};
      Deliver(DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
    });
  }

  HRESULT Join(Op& op, const GUID& app, const std::u16string& password, const Address& host, void* userContext) {
    HRESULT hr = DPNERR_NOCONNECTION;
    struct Joined {
      DPNID you = 0, host = 0;
      std::vector<std::pair<DPNID, std::u16string>> others;  // host first
    } joined;
    tcp::socket::native_handle_type handle = -1;
    {
      ChannelScope scope(op);
      Channel& ch = scope.ch;
      const auto deadline = Clock::now() + kHandshakeTimeout * 2;
      const unsigned short port = host.port ? host.port : DefaultPort();
      std::uint8_t kind = 0;
      Frame payload;
      std::u16string name;
      {
        std::lock_guard lock(m_);
        name = localName_;
      }
      if (ch.Open(host.hostname, port, deadline) &&
          ch.ReadFrame(kind, payload, wire::kMaxPreJoinFrame, deadline) && kind == wire::kHello &&
          payload.size() == wire::kChallengeBytes) {
        const Proof proof = wire::MakeJoinProof(password, payload.data(), app);
        if (ch.Write(wire::Writer(wire::kJoin).Guid(app).Bytes(proof.data(), proof.size())
                         .Text(name, kMaxPlayerNameUnits).Take(),
                     deadline) &&
            ch.ReadFrame(kind, payload, kMaxHandshakeReply, deadline)) {
          if (kind == wire::kReject) {
            HRESULT code = S_OK;
            hr = wire::ParseJoinReject(payload.data(), payload.size(), code) ? code : DPNERR_HOSTREJECTEDCONNECTION;
          } else if (kind == wire::kAccept) {
            wire::JoinAccept accept;
            if (wire::ParseJoinAccept(payload.data(), payload.size(), accept)) {
              joined.you = accept.you;
              joined.host = accept.host;
              joined.others = std::move(accept.players);
              asio::error_code ec;
              handle = ch.Socket().release(ec);
              if (ec) handle = -1;
              else hr = S_OK;
            }
          }
        }
      }
      if (op.cancelled && FAILED(hr)) hr = DPNERR_USERCANCEL;
    }
    const DPNHANDLE h = op.sync ? 0 : op.handle;
    if (FAILED(hr) || handle < 0) {
      DeliverFromOp(op, [this, h, userContext, hr] {
        MsgConnectComplete m{h, userContext, hr};
        Deliver(DPN_MSGID_CONNECT_COMPLETE, &m);
      });
      return hr;
    }
    const auto native = handle;
    DeliverFromOp(op, [this, joined, native, h, userContext] {
      asio::error_code ec;
      tcp::socket s(*io_);
      s.assign(tcp::v4(), native, ec);
      auto c = std::make_shared<Conn>(std::move(s));
      c->toHost = true;
      c->joined = true;
      c->id = joined.host;
      {
        std::lock_guard lock(m_);
        role_ = Role::Client;
        localId_ = joined.you;
        hostId_ = joined.host;
        players_.clear();
        players_[localId_] = {localName_, kPlayerLocal};
        for (const auto& [id, name] : joined.others)
          players_[id] = {name, id == joined.host ? kPlayerHost : 0};
      }
      members_[joined.host] = c;
      ReadHeader(c);
      // The local player first, then the host, then the others.
      MsgCreatePlayer self{joined.you, nullptr};
      Deliver(DPN_MSGID_CREATE_PLAYER, &self);
      for (const auto& [id, name] : joined.others) {
        MsgCreatePlayer m{id, nullptr};
        Deliver(DPN_MSGID_CREATE_PLAYER, &m);
      }
      MsgConnectComplete done{h, userContext, S_OK};
      Deliver(DPN_MSGID_CONNECT_COMPLETE, &done);
    });
    return S_OK;
  }

  std::mutex m_;  // guards the fields up to players_
  bool initialized_ = false;
  bool connecting_ = false;
  Role role_ = Role::None;
  std::u16string localName_;
  GUID app_{}, instance_{};
  std::u16string sessionName_, password_;
  DWORD sessionFlags_ = 0, maxPlayers_ = kMaxPlayers;
  DPNID localId_ = 0, hostId_ = 0, nextId_ = 2;
  DPNHANDLE nextHandle_ = 1;
  std::size_t queuedBytes_ = 0;
  unsigned short listenPort_ = 0;
  VoiceSessionInfo voiceSession_;
  std::uint32_t hostVoiceNumber_ = 0;  // client: the number of the host's last voice session frame
  std::map<DPNID, Player> players_;

  // Set before the network thread starts and cleared after it ends.
  void* ctx_ = nullptr;
  MessageHandler handler_ = nullptr;
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<Work> work_;
  std::thread ioThread_;
  std::atomic<std::thread::id> ioThreadId_{};

  // Network thread only.
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::set<ConnPtr> pending_;
  std::uint64_t acceptCount_ = 0;
  TrimSchedule trim_;
  // Bytes of the frames queued on all connections; shared with the frames,
  // which give their bytes back when the last queue lets them go.
  std::shared_ptr<std::atomic<std::size_t>> outTotal_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::map<DPNID, ConnPtr> members_;
  std::atomic<DWORD> ignoredFrames_{0};
  std::atomic<DWORD> trims_{0};
  std::atomic<DWORD> stallMs_{static_cast<DWORD>(std::chrono::milliseconds(kStallTimeout).count())};

  // Held while the voice receiver runs; recursive so the receiver may replace itself.
  std::recursive_mutex voiceMutex_;
  VoiceReceiver voice_;

  std::mutex opsMutex_;
  std::condition_variable opsCv_;
  std::vector<std::shared_ptr<Op>> ops_;

  friend class Peer;
};

// ---- Peer: reference counting and argument forwarding ----

Peer::Peer() : impl_(std::make_unique<PeerImpl>()) {}
Peer::~Peer() = default;

HRESULT CreatePeer(Peer** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) Peer();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Peer::Initialize(void* context, MessageHandler handler, DWORD) { return impl_->Initialize(context, handler); }
HRESULT Peer::Close(DWORD) { return impl_->Close(); }
HRESULT Peer::SetPeerInfo(const PlayerInfo* info, void*, DPNHANDLE*, DWORD) { return impl_->SetPeerInfo(info); }
HRESULT Peer::GetPeerInfo(DPNID player, PlayerInfo* buffer, DWORD* size, DWORD) {
  return impl_->GetPeerInfo(player, buffer, size);
}
HRESULT Peer::Host(const ApplicationDesc* desc, const Address* const* devices, DWORD deviceCount, void*, void*,
                   void*, DWORD) {
  if (deviceCount > 0 && !devices) return E_POINTER;
  return impl_->Host(desc, deviceCount > 0 ? devices[0] : nullptr);
}
HRESULT Peer::EnumHosts(const ApplicationDesc* desc, const Address* hostAddress, const Address* deviceAddress,
                        const void*, DWORD, DWORD count, DWORD retryMs, DWORD timeoutMs, void* userContext,
                        DPNHANDLE* async, DWORD flags) {
  return impl_->EnumHosts(desc, hostAddress, deviceAddress, count, retryMs, timeoutMs, userContext, async, flags);
}
HRESULT Peer::Connect(const ApplicationDesc* desc, const Address* hostAddress, const Address*, void*, void*,
                      const void*, DWORD, void*, void* asyncContext, DPNHANDLE* async, DWORD flags) {
  return impl_->Connect(desc, hostAddress, asyncContext, async, flags);
}
HRESULT Peer::SendTo(DPNID to, const BYTE* data, DWORD size, DWORD, void* userContext, DPNHANDLE* async,
                     DWORD flags) {
  return impl_->SendTo(to, data, size, userContext, async, flags);
}
HRESULT Peer::CancelAsyncOperation(DPNHANDLE handle, DWORD) { return impl_->CancelAsyncOperation(handle); }
DPNID Peer::LocalPlayer() const { return impl_->LocalPlayer(); }
HRESULT Peer::SetVoiceReceiver(VoiceReceiver receiver) { return impl_->SetVoiceReceiver(std::move(receiver)); }
HRESULT Peer::SendVoice(DPNID to, const BYTE* data, DWORD size) { return impl_->SendVoice(to, data, size); }
unsigned short Peer::ListeningPort() const { return impl_->ListeningPort(); }
HRESULT Peer::StartVoiceSession(const GUID& compression) { return impl_->ChangeVoiceSession(true, compression); }
HRESULT Peer::StopVoiceSession() { return impl_->ChangeVoiceSession(false, GUID{}); }
VoiceSessionInfo Peer::VoiceSession() const { return impl_->VoiceSession(); }
DWORD Peer::IgnoredFrames() const { return impl_->IgnoredFrames(); }
DWORD Peer::MemoryTrims() const { return impl_->MemoryTrims(); }
void Peer::SetStallTimeout(DWORD ms) { impl_->SetStallTimeout(ms); }

}  // namespace dp8
