#include "strovik/NetSession.h"

#include <comrt/Com.h>
#include <dplay/VideoSession.h>

#include <string>
#include <utility>
#include <vector>

namespace strovik {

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

CNetEventSink::CNetEventSink(std::function<void()> onFormatRequest) : onFormatRequest_(std::move(onFormatRequest)) {}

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
}
DPNID CNetEventSink::LastPlayer() {
  std::lock_guard lock(mutex_);
  return lastPlayer_;
}

HRESULT CNetEventSink::OnCreatePlayer(DPNID player) {
  std::lock_guard lock(mutex_);
  lastPlayer_ = player;
  havePlayer_ = true;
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
      {
        std::lock_guard lock(mutex_);
        receiver = receiver_;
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
  std::recursive_mutex mutex;  // the network's one lock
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

// Detaches and releases what the network holds. Called with the lock not held,
// since detaching waits for an event in progress, which may need the lock.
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

}  // namespace

void StopNetwork() {
  IDPlayPeer* peer;
  IDPlayVoiceServer* vs;
  IDPlayVoiceClient* vc;
  CNetEventSink* sink;
  {
    SharedNetwork& n = Net();
    std::lock_guard lock(n.mutex);
    peer = std::exchange(n.peer, nullptr);
    vs = std::exchange(n.voiceServer, nullptr);
    vc = std::exchange(n.voiceClient, nullptr);
    sink = std::exchange(n.sink, nullptr);
    n.started = false;
  }
  ReleaseDetached(peer, vs, vc, sink);
}

int StartNetwork(bool host) {
  SharedNetwork& n = Net();
  std::unique_lock lock(n.mutex);
  if (n.started) return 1;
  const auto fail = [&] {
    lock.unlock();
    StopNetwork();
    return 0;
  };
  if (FAILED(CoCreateInstance(kaldrin::CLSID_DPlayPeer, nullptr, CLSCTX_INPROC_SERVER, kaldrin::IID_IDPlayPeer,
                              reinterpret_cast<void**>(&n.peer))) ||
      FAILED(CoCreateInstance(kaldrin::CLSID_DPlayVoiceServer, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              kaldrin::IID_IDPlayVoiceServer, reinterpret_cast<void**>(&n.voiceServer))) ||
      FAILED(CoCreateInstance(kaldrin::CLSID_DPlayVoiceClient, nullptr, CLSCTX_INPROC_SERVER,
                              kaldrin::IID_IDPlayVoiceClient, reinterpret_cast<void**>(&n.voiceClient))))
    return fail();
  if (FAILED(n.peer->Initialize(dp8::kVideoApplication))) return fail();
  std::u16string name(dp8::kVideoPeerName);
  n.peer->SetName(name.data());
  n.sink = new CNetEventSink([] { SendFormat(); });
  n.sink->SetPeer(n.peer);
  if (FAILED(n.peer->SetEventSink(n.sink))) return fail();
  if (host) {
    // The password is a setting; empty unless set, on both sides.
    std::u16string session(dp8::kVideoSessionName), password = dp8::SessionPasswordSetting();
    if (FAILED(n.peer->Host(session.data(), 0, TRUE, password.data()))) return fail();
  }
  n.started = true;
  return 1;
}

bool NetworkStarted() {
  std::lock_guard lock(Net().mutex);
  return Net().started;
}

HRESULT SendToAllPeers(BYTE* data, int size) {
  SharedNetwork& n = Net();
  std::lock_guard lock(n.mutex);
  if (!n.started || !n.peer || !n.sink || !data || size < 0) return 0;
  return n.peer->SendToAll(data, static_cast<DWORD>(size), nullptr);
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
  std::lock_guard lock(Net().mutex);
  Net().kept = format;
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
