/*
 * Wraps one session peer behind the IDPlayPeer methods: calls become peer calls, and messages come
 * back through OnMessage, which updates the player and host lists before it tells the event
 * object. Initialize has to succeed before the methods that need a peer can work; EnumHosts then
 * fills the host list from which Connect picks by index. Separate mutexes guard the peer with its
 * description, the lists, and the sink. The first two are not held across peer calls, because
 * message handling takes them too.
 */
#include "kaldrin/DPlayPeer.h"

#include "kaldrin/Module.h"

#include <comrt/Com.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace kaldrin {
namespace {

// Copies at most n - 1 units and terminates.
template <std::size_t N>
void CopyTruncated(WCHAR (&dst)[N], const WCHAR* src) {
  // With N = 260 at most 259 units are copied, so i ends at 259 at the latest and the terminator
  // fits. A null source gives an empty string.
  std::size_t i = 0;
  if (src)
    for (; i + 1 < N && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

template <std::size_t N>
void CopyTruncated(WCHAR (&dst)[N], const std::string& utf8) {
  const std::u16string w = comrt::Utf8ToUtf16(utf8);
  CopyTruncated(dst, w.c_str());
}

// The copy comes from CoTaskMemAlloc so that a COM caller can free it with CoTaskMemFree. An empty
// text still gives a valid one-unit string; null means the allocation failed.
LPWSTR TaskCopy(const WCHAR* s) {
  const std::size_t n = comrt::WcsLen(s);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::copy(s, s + n, out);
  out[n] = 0;
  return out;
}

// The "hostname" component of an address as wide text; empty when it has none.
void HostNameOf(const dp8::Address* a, WCHAR (&out)[260]) {
  char buf[260] = {};
  // Passed in as the capacity in bytes. Because out is emptied before the query, a null address or
  // a failed lookup leaves an empty string.
  DWORD size = sizeof buf;
  out[0] = 0;
  if (a && SUCCEEDED(a->GetComponentByName("hostname", buf, &size))) CopyTruncated(out, std::string(buf));
}

}  // namespace

DPlayPeer::DPlayPeer() {
  ++g_objectCount;
  CoInitialize(nullptr);
}

// The peer goes first, while COM is still initialized here; the count drops last, so
// DllCanUnloadNow keeps answering S_FALSE during the teardown.
DPlayPeer::~DPlayPeer() {
  ReleasePeer();
  CoUninitialize();
  --g_objectCount;
}

// Detaches the pointer under the lock but closes the peer outside it: OnMessage takes peerMutex_
// through CurrentPeer, so a message delivered during Close would block on a held lock. The lists
// are cleared after Close, which also drops records added up to then.
void DPlayPeer::ReleasePeer() {
  dp8::Peer* p;
  {
    std::lock_guard lock(peerMutex_);
    p = peer_;
    peer_ = nullptr;
  }
  if (p) {
    p->Close(0);
    p->Release();
  }
  std::lock_guard lock(listsMutex_);
  players_.Clear();
  hosts_.Clear();
}

dp8::Peer* DPlayPeer::CurrentPeer() {
  std::lock_guard lock(peerMutex_);
  return peer_;
}

HRESULT DPlayPeer::Initialize(GUID application) {
  {
    std::lock_guard lock(peerMutex_);
    if (peer_) return dp8::DPNERR_ALREADYINITIALIZED;
  }
  dp8::Peer* p = nullptr;
  HRESULT hr = dp8::CreatePeer(&p);
  if (FAILED(hr)) return hr;
  // Registers this object as the context that MessageHandler casts back.
  hr = p->Initialize(this, &DPlayPeer::MessageHandler, 0);
  if (FAILED(hr)) {
    // This peer was not yet stored in peer_, so ReleasePeer would not find it and the same cleanup
    // is done by hand.
    p->Close(0);
    p->Release();
    std::lock_guard lock(listsMutex_);
    players_.Clear();
    hosts_.Clear();
    return hr;
  }
  // Published only after the peer accepted the handler, so CurrentPeer does not hand out a
  // half-initialized one. The application id kept here goes into each later Host, Connect and
  // EnumHosts description.
  std::lock_guard lock(peerMutex_);
  peer_ = p;
  desc_.application = application;
  return S_OK;
}

// Attaches the handler again to the existing peer object. On failure the peer is released and the
// lists emptied, after which Initialize can create a new one.
HRESULT DPlayPeer::Reinitialize() {
  dp8::Peer* p = CurrentPeer();
  if (!p) return E_FAIL;
  const HRESULT hr = p->Initialize(this, &DPlayPeer::MessageHandler, 0);
  if (FAILED(hr)) ReleasePeer();
  return hr;
}

HRESULT DPlayPeer::SetName(LPWSTR name) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  if (!name) return E_POINTER;
  // Kept in a member because GetName answers from this copy without asking the session; names
  // longer than 259 units are cut.
  CopyTruncated(localName_, name);
  dp8::PlayerInfo info;
  info.infoFlags = dp8::kInfoName;
  info.name = localName_;
  return p->SetPeerInfo(&info, nullptr, nullptr, dp8::DPN_SYNC);
}

HRESULT DPlayPeer::GetName(LPWSTR* name) {
  if (!CurrentPeer()) return dp8::DPNERR_UNINITIALIZED;
  if (!name) return E_POINTER;
  *name = nullptr;
  if (localName_[0] == 0) return E_FAIL;
  *name = TaskCopy(localName_);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT DPlayPeer::GetPlayerName(DPNID player, LPWSTR* name) {
  if (!CurrentPeer()) return dp8::DPNERR_UNINITIALIZED;
  if (!name) return E_POINTER;
  *name = nullptr;
  // Held during the copy too, since r.name lives inside the list. A listed player without a name
  // gives an empty string and S_OK; an unlisted id gives E_FAIL.
  std::lock_guard lock(listsMutex_);
  for (const auto& r : players_.Records()) {
    if (r.id != player) continue;
    *name = TaskCopy(r.name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  return E_FAIL;
}

HRESULT DPlayPeer::Host(LPWSTR sessionName, int port, BOOL passwordRequired, LPWSTR password) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  dp8::Address device;
  // Port 0 leaves the port out of the device address. Port 2302 gives "x-directplay:/port=2302";
  // even the longest int needs only 30 characters and a terminator.
  if (port != 0) {
    char url[64];
    std::snprintf(url, sizeof url, "x-directplay:/port=%d", port);
    if (HRESULT hr = device.BuildFromURL(url); FAILED(hr)) return hr;
  }
  if (HRESULT hr = device.SetSP(dp8::CLSID_SP_TCPIP); FAILED(hr)) return hr;
  DPN_APPLICATION_DESC d;
  d.flags = passwordRequired ? dp8::DPNSESSION_REQUIREPASSWORD : 0;
  {
    // Only the application id is taken from desc_, so flags and password stored by Connect do not
    // affect hosting.
    std::lock_guard lock(peerMutex_);
    d.application = desc_.application;
  }
  d.sessionName = sessionName;
  d.password = passwordRequired ? password : nullptr;
  const dp8::Address* devices[] = {&device};
  return p->Host(&d, devices, 1, nullptr, nullptr, nullptr, dp8::DPNHOST_OKTOQUERYFORADDRESSING);
}

// Joins the host at hostIndex in the list that EnumHosts collected. A null async makes the call
// synchronous; otherwise it returns early and the outcome arrives as a message.
HRESULT DPlayPeer::Connect(int hostIndex, BOOL passwordRequired, LPWSTR password, DPNHANDLE* async) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  dp8::Address host, device;
  {
    std::lock_guard lock(listsMutex_);
    if (hostIndex < 0 || static_cast<std::size_t>(hostIndex) >= hosts_.Count()) return E_FAIL;
    const HostRecord& r = hosts_.At(static_cast<std::size_t>(hostIndex));
    // Duplicates let the lock go before the peer call, and a later Clear of the list cannot touch
    // them.
    host = r.hostAddress.Duplicate();
    device = r.deviceAddress.Duplicate();
  }
  DPN_APPLICATION_DESC d;
  std::u16string secret;  // this call's copy, so the stored one may change meanwhile
  {
    std::lock_guard lock(peerMutex_);
    if (passwordRequired) {
      // Both stay for later calls.
      desc_.flags = dp8::DPNSESSION_REQUIREPASSWORD;
      password_ = password ? std::u16string(password) : std::u16string();
    }
    d = desc_;
    secret = password_;
  }
  // Points at the local copy, which lives until this function returns. The flag decides, so a
  // password stored by an earlier call is sent again even when passwordRequired is false now.
  d.password = (d.flags & dp8::DPNSESSION_REQUIREPASSWORD) ? secret.data() : nullptr;
  return p->Connect(&d, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, async,
                    async ? 0 : dp8::DPN_SYNC);
}

// Closes the session but keeps the peer object, so Initialize still answers
// DPNERR_ALREADYINITIALIZED afterwards; Reinitialize works on the same peer.
HRESULT DPlayPeer::Close() {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  return p->Close(0);
}

HRESULT DPlayPeer::EnumHosts(LPWSTR hostName, int port, DWORD count, DWORD retryMs, DPNHANDLE* async) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  dp8::Address device, host;
  if (HRESULT hr = device.SetSP(dp8::CLSID_SP_TCPIP); FAILED(hr)) return hr;
  const std::string name = hostName ? comrt::Utf16ToUtf8(hostName) : std::string();
  // The name goes into an address text: a ';' would add components of its own.
  if (name.find_first_of(";=") != std::string::npos) return dp8::DPNERR_ADDRESSING;
  // Name "lan-host" and port 2302 give "x-directplay:/hostname=lan-host;port=2302"; a null name
  // leaves the hostname empty.
  std::string url = "x-directplay:/hostname=" + name;
  if (port != 0) url += ";port=" + std::to_string(port);
  if (HRESULT hr = host.BuildFromURL(url.c_str()); FAILED(hr)) return hr;
  if (HRESULT hr = host.SetSP(dp8::CLSID_SP_TCPIP); FAILED(hr)) return hr;
  {
    // Emptied before the search starts so that no early response is lost. Host indexes from an
    // earlier search are invalid from here on.
    std::lock_guard lock(listsMutex_);
    hosts_.Clear();
  }
  DPN_APPLICATION_DESC d;
  {
    std::lock_guard lock(peerMutex_);
    d = desc_;
    d.password = nullptr;
  }
  return p->EnumHosts(&d, &host, &device, nullptr, 0, count, retryMs, 0, nullptr, async, async ? 0 : dp8::DPN_SYNC);
}

HRESULT DPlayPeer::SendTo(DPNID player, BYTE* data, DWORD size, DPNHANDLE* async) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  if (!data) return E_POINTER;
  if (size == 0) return E_FAIL;
  return p->SendTo(player, data, size, 0, nullptr, async,
                   dp8::DPNSEND_PRIORITY_HIGH | (async ? 0 : dp8::DPN_SYNC));
}

HRESULT DPlayPeer::SendToAll(BYTE* data, DWORD size, DPNHANDLE* async) {
  if (!CurrentPeer()) return S_OK;  // nothing to send to
  // Ids are gathered first and sent after unlocking, because OnMessage needs listsMutex_ while a
  // send is under way. Three records give two sends.
  std::vector<DPNID> targets;
  {
    std::lock_guard lock(listsMutex_);
    // Every listed player except the first record (the local player).
    for (std::size_t i = 1; i < players_.Count(); ++i) targets.push_back(players_.At(i).id);
  }
  for (DPNID id : targets) SendTo(id, data, size, async);
  return S_OK;
}

HRESULT DPlayPeer::CancelAsyncOperation(DPNHANDLE handle, short flags) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  // Widening through LONG keeps the sign: -1 becomes 0xFFFFFFFF, not 0x0000FFFF.
  return p->CancelAsyncOperation(handle, static_cast<DWORD>(static_cast<LONG>(flags)));
}

HRESULT DPlayPeer::SetEventSink(IDPlayPeerEvents* sink) {
  // Waits for an event running on another thread. A null sink is stored as well and stops the
  // forwarding, although the result is then E_POINTER.
  std::lock_guard lock(callbackMutex_);
  sink_ = sink;
  return sink ? S_OK : E_POINTER;
}

HRESULT DPlayPeer::GetDirectPlayPeer(IDirectPlay8Peer** peer) {
  dp8::Peer* p = CurrentPeer();
  if (!p) return dp8::DPNERR_UNINITIALIZED;
  if (!peer) return E_POINTER;
  // The caller receives its own reference and must release it.
  p->AddRef();
  *peer = p;
  return S_OK;
}

HRESULT DPlayPeer::MessageHandler(void* context, DWORD messageId, void* message) {
  return static_cast<DPlayPeer*>(context)->OnMessage(messageId, message);
}

HRESULT DPlayPeer::OnMessage(DWORD id, void* message) {
  // First the lists, then the event.
  switch (id) {
    case dp8::DPN_MSGID_CREATE_PLAYER: {
      auto* m = static_cast<dp8::MsgCreatePlayer*>(message);
      dp8::Peer* p = CurrentPeer();
      DWORD size = 0;
      // A call without a buffer asks for the size. If no peer is published or the query fails, no
      // record is added, but the event below is still forwarded.
      if (p && p->GetPeerInfo(m->player, nullptr, &size, 0) == dp8::DPNERR_BUFFERTOOSMALL && size >= sizeof(dp8::PlayerInfo)) {
        // 64-bit words give the structure its alignment; a size of 100 makes 100 / 8 + 1 = 13
        // words, or 104 bytes.
        std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1, 0);
        auto* info = reinterpret_cast<dp8::PlayerInfo*>(storage.data());
        info->size = dp8::kPlayerInfoSize;
        if (SUCCEEDED(p->GetPeerInfo(m->player, info, &size, 0))) {
          PlayerRecord r;
          r.id = m->player;
          CopyTruncated(r.name, info->name);
          std::lock_guard lock(listsMutex_);
          players_.Append(r);
        }
      }
      break;
    }
    case dp8::DPN_MSGID_DESTROY_PLAYER: {
      const DPNID player = static_cast<dp8::MsgDestroyPlayer*>(message)->player;
      // The record is gone before the event is sent, so GetPlayerName inside OnDestroyPlayer
      // returns E_FAIL.
      std::lock_guard lock(listsMutex_);
      auto& v = players_.Records();
      v.erase(std::remove_if(v.begin(), v.end(), [&](const PlayerRecord& r) { return r.id == player; }), v.end());
      break;
    }
    case dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE: {
      auto* m = static_cast<dp8::MsgEnumHostsResponse*>(message);
      std::lock_guard lock(listsMutex_);
      // A host may answer repeatedly; its instance id keeps it to one record, with the latency of
      // the first answer.
      const bool known = std::any_of(hosts_.Records().begin(), hosts_.Records().end(),
                                     [&](const HostRecord& r) { return r.instance == m->desc->instance; });
      if (!known) {
        HostRecord r;
        CopyTruncated(r.sessionName, m->desc->sessionName);
        HostNameOf(m->senderAddress, r.hostName);
        r.instance = m->desc->instance;
        r.latencyMs = m->latencyMs;
        r.desc = *m->desc;
        // These pointers belong to the message, so the stored copy must not keep them; the session
        // name was copied into the record above.
        r.desc.sessionName = nullptr;
        r.desc.password = nullptr;
        r.hostAddress = m->senderAddress->Duplicate();
        r.deviceAddress = m->deviceAddress ? m->deviceAddress->Duplicate() : dp8::Address();
        hosts_.Append(r);
      }
      break;
    }
    default:
      break;
  }

  // listsMutex_ is free by now, so the sink may call methods that read the lists. Its result is
  // returned to the peer.
  std::lock_guard lock(callbackMutex_);
  IDPlayPeerEvents* sink = sink_;
  if (!sink) return S_OK;
  switch (id) {
    case dp8::DPN_MSGID_CREATE_PLAYER:
      return sink->OnCreatePlayer(static_cast<dp8::MsgCreatePlayer*>(message)->player);
    case dp8::DPN_MSGID_DESTROY_PLAYER:
      return sink->OnDestroyPlayer(static_cast<dp8::MsgDestroyPlayer*>(message)->player);
    case dp8::DPN_MSGID_INDICATE_CONNECT: {
      WCHAR name[260];
      HostNameOf(static_cast<dp8::MsgIndicateConnect*>(message)->playerAddress, name);
      return sink->OnIndicateConnect(name);
    }
    case dp8::DPN_MSGID_INDICATED_CONNECT_ABORTED:
      return sink->OnIndicatedConnectAborted();
    case dp8::DPN_MSGID_RECEIVE: {
      auto* m = static_cast<dp8::MsgReceive*>(message);
      return sink->OnReceive(m->sender, m->data, m->size);
    }
    case dp8::DPN_MSGID_RETURN_BUFFER:
      return sink->OnReturnBuffer(static_cast<dp8::MsgReturnBuffer*>(message)->buffer);
    case dp8::DPN_MSGID_ASYNC_OP_COMPLETE: {
      auto* m = static_cast<dp8::MsgAsyncOpComplete*>(message);
      return sink->OnAsyncOpComplete(m->handle, m->result);
    }
    case dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE:
      return sink->OnEnumHostsResponse(*static_cast<dp8::MsgEnumHostsResponse*>(message)->desc);
    case dp8::DPN_MSGID_ENUM_HOSTS_QUERY: {
      WCHAR name[260];
      HostNameOf(static_cast<dp8::MsgEnumHostsQuery*>(message)->senderAddress, name);
      return sink->OnEnumHostsQuery(name);
    }
    case dp8::DPN_MSGID_SEND_COMPLETE:
      return sink->OnSendComplete(static_cast<dp8::MsgSendComplete*>(message)->result);
    case dp8::DPN_MSGID_CONNECT_COMPLETE:
      return sink->OnConnectComplete(static_cast<dp8::MsgConnectComplete*>(message)->result);
    case dp8::DPN_MSGID_TERMINATE_SESSION:
      return sink->OnTerminateSession(static_cast<dp8::MsgTerminateSession*>(message)->result);
    default:
      return S_OK;
  }
}

}  // namespace kaldrin
