#include "strovik/NetSession.h"

#include <comrt/Com.h>
#include <dplay/VideoSession.h>
#include <media/Gst.h>

#include <condition_variable>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace strovik {
namespace {

// The session's trace: GST_DEBUG=strovik-net:5 shows it.
GST_DEBUG_CATEGORY_STATIC(netvideo_debug);
#define GST_CAT_DEFAULT netvideo_debug

}  // namespace

bool RequestLimiter::Allow(DPNID sender, Clock::time_point now) {
  auto it = last_.find(sender);
  if (it != last_.end()) {
    if (now - it->second < interval_) return false;
    it->second = now;
    return true;
  }
  if (last_.size() >= kMaxSenders) {
    // Forget entries whose interval has passed; a flood of new ids cannot grow the map.
    for (auto i = last_.begin(); i != last_.end();)
      i = (now - i->second >= interval_) ? last_.erase(i) : std::next(i);
    if (last_.size() >= kMaxSenders) return false;
  }
  last_.emplace(sender, now);
  return true;
}

CNetEventSink::CNetEventSink(std::function<void()> onFormatRequest) : onFormatRequest_(std::move(onFormatRequest)) {
  static const bool traced = [] {
    if (!media::EnsureGstreamer()) return false;
    GST_DEBUG_CATEGORY_INIT(netvideo_debug, "strovik-net", 0, "network video session");
    return true;
  }();
  traced_ = traced;
}

HRESULT CNetEventSink::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
ULONG CNetEventSink::AddRef() { return ++refs_; }
ULONG CNetEventSink::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

void CNetEventSink::SetPeer(IDPlayPeer* peer) {
  std::lock_guard lock(mutex_);
  peer_ = peer;
}
void CNetEventSink::SetReceiver(INetReceiver* receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = receiver;
  // Under the lock, so that a format arriving now is neither lost nor
  // overtaken by this older one.
  if (receiver_ && hostFormat_) receiver_->SetFormat(*hostFormat_);
}

namespace {

// Whether the session says the player hosts it.
bool PlayerHosts(IDPlayPeer* peer, DPNID player) {
  IDirectPlay8Peer* session = nullptr;
  if (!peer || FAILED(peer->GetDirectPlayPeer(&session)) || !session) return false;
  DWORD size = 0;
  bool hosts = false;
  if (session->GetPeerInfo(player, nullptr, &size, 0) == dp8::DPNERR_BUFFERTOOSMALL &&
      size >= sizeof(dp8::PlayerInfo)) {
    std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1, 0);
    auto* info = reinterpret_cast<dp8::PlayerInfo*>(storage.data());
    info->size = dp8::kPlayerInfoSize;
    hosts = SUCCEEDED(session->GetPeerInfo(player, info, &size, 0)) && (info->playerFlags & dp8::kPlayerHost);
  }
  session->Release();
  return hosts;
}

}  // namespace

void CNetEventSink::SetHostPlayer(DPNID player) {
  std::lock_guard lock(mutex_);
  hostPlayer_ = player;
  haveHost_ = true;
}

HRESULT CNetEventSink::OnCreatePlayer(DPNID player) {
  IDPlayPeer* peer;
  {
    std::lock_guard lock(mutex_);
    lastPlayer_ = player;
    havePlayer_ = true;
    peer = peer_;
  }
  if (PlayerHosts(peer, player)) SetHostPlayer(player);
  return S_OK;
}

HRESULT CNetEventSink::OnDestroyPlayer(DPNID player) {
  std::lock_guard lock(mutex_);
  if (haveHost_ && hostPlayer_ == player) haveHost_ = false;
  return S_OK;
}

HRESULT CNetEventSink::OnConnectComplete(HRESULT) {
  IDPlayPeer* peer = nullptr;
  DPNID player = 0;
  {
    std::lock_guard lock(mutex_);
    if (!havePlayer_ || !peer_) return S_OK;
    peer = peer_;
    player = lastPlayer_;
  }
  auto request = FormatRequestMessage();
  peer->SendTo(player, request.data(), static_cast<DWORD>(request.size()), nullptr);
  return S_OK;
}

HRESULT CNetEventSink::OnReceive(DPNID sender, BYTE* data, DWORD size) {
  const NetMessage m = ClassifyNetMessage(data, size);
  switch (m.kind) {
    case NetMessage::Kind::MediaData:
    case NetMessage::Kind::Format: {
      // The receiver outlives the events: it is taken back only after the
      // network stopped, which waits for an event in progress.
      INetReceiver* receiver = nullptr;
      bool fromHost;
      {
        std::lock_guard lock(mutex_);
        receiver = receiver_;
        fromHost = haveHost_ && sender == hostPlayer_;
        if (fromHost && m.kind == NetMessage::Kind::Format) hostFormat_ = m.format;
      }
      if (!fromHost) {
        // Only the host sends the picture; another player's video or format
        // would blank or replace it.
        const unsigned n = ++ignored_;
        if (traced_)
          GST_INFO("ignored a %s message from player %u, not the host (%u so far)",
                 m.kind == NetMessage::Kind::MediaData ? "video" : "format", static_cast<unsigned>(sender), n);
        break;
      }
      if (!receiver) break;
      if (m.kind == NetMessage::Kind::MediaData)
        receiver->Deliver(m.payload, static_cast<int>(m.payloadSize));
      else
        receiver->SetFormat(m.format);
      break;
    }
    case NetMessage::Kind::FormatRequest: {
      bool answer = false;
      {
        std::lock_guard lock(mutex_);
        answer = limiter_.Allow(sender, RequestLimiter::Clock::now());
      }
      if (answer && onFormatRequest_) onFormatRequest_();
      break;
    }
    case NetMessage::Kind::Ignored:
      break;
  }
  return S_OK;
}

namespace {

template <class T>
void ReleaseRef(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

struct SharedNetwork {
  // Serialises starting and stopping; no event takes it. Taken before the
  // peer's event lock (through SetEventSink), never after it.
  std::mutex startStop;
  // Guards the fields below; never held while the peer or the event object
  // is called, so it is always the innermost lock.
  std::mutex mutex;
  std::condition_variable sendsDone;
  int sending = 0;  // SendToAllPeers calls in progress
  IDPlayPeer* peer = nullptr;
  IDPlayVoiceServer* voiceServer = nullptr;
  IDPlayVoiceClient* voiceClient = nullptr;
  CNetEventSink* sink = nullptr;
  bool started = false;
  NetMediaFormat kept{};  // zero until the sender reports its format
};

SharedNetwork& Net() {
  static SharedNetwork* n = new SharedNetwork;  // lives for the process; threads may outlast statics
  return *n;
}

// Detaches and releases what the network held. Detaching waits for an event
// in progress, which may need the network's lock, so that lock is not held.
void ReleaseDetached(IDPlayPeer* peer, IDPlayVoiceServer* vs, IDPlayVoiceClient* vc, CNetEventSink* sink) {
  if (peer) {
    peer->SetEventSink(nullptr);
    peer->Close();
    peer->Release();
  }
  ReleaseRef(vs);
  ReleaseRef(vc);
  if (sink) sink->Release();
}

// Stops with the start/stop lock held by the caller.
void StopLocked(SharedNetwork& n) {
  IDPlayPeer* peer;
  IDPlayVoiceServer* vs;
  IDPlayVoiceClient* vc;
  CNetEventSink* sink;
  {
    std::unique_lock lock(n.mutex);
    peer = std::exchange(n.peer, nullptr);
    vs = std::exchange(n.voiceServer, nullptr);
    vc = std::exchange(n.voiceClient, nullptr);
    sink = std::exchange(n.sink, nullptr);
    n.started = false;
    // A send in progress still uses the peer; it does not wait on anything.
    n.sendsDone.wait(lock, [&] { return n.sending == 0; });
  }
  ReleaseDetached(peer, vs, vc, sink);
}

}  // namespace

void StopNetwork() {
  SharedNetwork& n = Net();
  std::lock_guard order(n.startStop);
  StopLocked(n);
}

int StartNetwork(bool host) {
  SharedNetwork& n = Net();
  std::lock_guard order(n.startStop);
  {
    std::lock_guard lock(n.mutex);
    if (n.started) return 1;
  }
  // Made and set up without the network's lock (the peer is called), then published.
  IDPlayPeer* peer = nullptr;
  IDPlayVoiceServer* vs = nullptr;
  IDPlayVoiceClient* vc = nullptr;
  CNetEventSink* sink = nullptr;
  const auto fail = [&] {
    ReleaseDetached(peer, vs, vc, sink);
    return 0;
  };
  if (FAILED(CoCreateInstance(kaldrin::CLSID_DPlayPeer, nullptr, CLSCTX_INPROC_SERVER, kaldrin::IID_IDPlayPeer,
                              reinterpret_cast<void**>(&peer))) ||
      FAILED(CoCreateInstance(kaldrin::CLSID_DPlayVoiceServer, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              kaldrin::IID_IDPlayVoiceServer, reinterpret_cast<void**>(&vs))) ||
      FAILED(CoCreateInstance(kaldrin::CLSID_DPlayVoiceClient, nullptr, CLSCTX_INPROC_SERVER,
                              kaldrin::IID_IDPlayVoiceClient, reinterpret_cast<void**>(&vc))))
    return fail();
  if (FAILED(peer->Initialize(dp8::kVideoApplication))) return fail();
  std::u16string name(dp8::kVideoPeerName);
  peer->SetName(name.data());
  sink = new CNetEventSink([] { SendFormat(); });
  sink->SetPeer(peer);
  {
    // Published before the event object is attached, so that an event's
    // sends find the network running.
    std::lock_guard lock(n.mutex);
    n.peer = peer;
    n.voiceServer = vs;
    n.voiceClient = vc;
    n.sink = sink;
    n.started = true;
  }
  if (FAILED(peer->SetEventSink(sink))) {
    StopLocked(n);
    return 0;
  }
  if (host) {
    // The password is a setting; empty unless set, on both sides.
    std::u16string session(dp8::kVideoSessionName), password = dp8::SessionPasswordSetting();
    if (FAILED(peer->Host(session.data(), 0, TRUE, password.data()))) {
      StopLocked(n);
      return 0;
    }
  }
  return 1;
}

bool NetworkStarted() {
  std::lock_guard lock(Net().mutex);
  return Net().started;
}

HRESULT SendToAllPeers(BYTE* data, int size) {
  SharedNetwork& n = Net();
  IDPlayPeer* peer;
  {
    std::lock_guard lock(n.mutex);
    if (!n.started || !n.peer || !n.sink || !data || size < 0) return 0;
    peer = n.peer;
    ++n.sending;  // StopNetwork keeps the peer until this send is done
  }
  const HRESULT hr = peer->SendToAll(data, static_cast<DWORD>(size), nullptr);
  {
    std::lock_guard lock(n.mutex);
    --n.sending;
  }
  n.sendsDone.notify_all();
  return hr;
}

void SendFormat() {
  std::vector<std::uint8_t> message;
  {
    std::lock_guard lock(Net().mutex);
    message = FormatMessage(Net().kept);
  }
  SendToAllPeers(message.data(), static_cast<int>(message.size()));
}

void OnSenderFormat(const NetMediaFormat& format) {
  bool announce;
  {
    std::lock_guard lock(Net().mutex);
    announce = ParseNetMediaFormat(format) && std::memcmp(&Net().kept, &format, sizeof format) != 0;
    Net().kept = format;
  }
  // A client that joined before the first encoded sample was answered with
  // no format, and its next request may be refused by the limiter: a new
  // format goes to every peer once, from the sender's own thread.
  if (announce) SendFormat();
}

NetMediaFormat KeptFormat() {
  std::lock_guard lock(Net().mutex);
  return Net().kept;
}

IDPlayPeer* NetworkPeer() {
  std::lock_guard lock(Net().mutex);
  if (Net().peer) Net().peer->AddRef();
  return Net().peer;
}

void SetNetworkReceiver(INetReceiver* receiver) {
  std::lock_guard lock(Net().mutex);
  if (Net().sink) Net().sink->SetReceiver(receiver);
}

}  // namespace strovik
