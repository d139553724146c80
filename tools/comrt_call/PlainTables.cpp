// Member tables of the peer component's interfaces, which have no IDispatch:
// with them the caller drives those classes by name too. Methods that take an
// event object or hand out the session object are left out.
#include "tools/comrt_call/PlainTables.h"

#include <comrt/Dispatch.h>
#include <kaldrin/Kaldrin.h>

namespace comrt_call {
namespace {

using comrt::Method;

// Built on the first call as a function-local static, so later wrappers share one table. The
// numbers run from 3, the first position after the three IUnknown methods, without gaps or
// repeats.
const comrt::DispTable<IDPlayPeer>& PeerTable() {
  static const comrt::DispTable<IDPlayPeer> t(
      kaldrin::IID_IDPlayPeer, "IDPlayPeer", "",
      {Method<&IDPlayPeer::Initialize>(3, "Initialize"), Method<&IDPlayPeer::Reinitialize>(4, "Reinitialize"),
       Method<&IDPlayPeer::SetName>(5, "SetName"), Method<&IDPlayPeer::GetName>(6, "GetName"),
       Method<&IDPlayPeer::GetPlayerName>(7, "GetPlayerName"), Method<&IDPlayPeer::Host>(8, "Host"),
       Method<&IDPlayPeer::Connect>(9, "Connect"), Method<&IDPlayPeer::Close>(10, "Close"),
       Method<&IDPlayPeer::EnumHosts>(11, "EnumHosts"), Method<&IDPlayPeer::SendTo>(12, "SendTo"),
       Method<&IDPlayPeer::SendToAll>(13, "SendToAll"),
       Method<&IDPlayPeer::CancelAsyncOperation>(14, "CancelAsyncOperation")});
  return t;
}

// Same scheme as PeerTable, for the voice host side.
const comrt::DispTable<IDPlayVoiceServer>& VoiceServerTable() {
  static const comrt::DispTable<IDPlayVoiceServer> t(
      kaldrin::IID_IDPlayVoiceServer, "IDPlayVoiceServer", "",
      {Method<&IDPlayVoiceServer::Initialize>(3, "Initialize"),
       Method<&IDPlayVoiceServer::StartSession>(4, "StartSession"),
       Method<&IDPlayVoiceServer::StopSession>(5, "StopSession")});
  return t;
}

const comrt::DispTable<IDPlayVoiceClient>& VoiceClientTable() {
  static const comrt::DispTable<IDPlayVoiceClient> t(
      kaldrin::IID_IDPlayVoiceClient, "IDPlayVoiceClient", "",
      {Method<&IDPlayVoiceClient::Initialize>(3, "Initialize"), Method<&IDPlayVoiceClient::Connect>(4, "Connect"),
       Method<&IDPlayVoiceClient::Disconnect>(5, "Disconnect"),
       Method<&IDPlayVoiceClient::CheckAudioSetup>(6, "CheckAudioSetup")});
  return t;
}

template <class I>
IDispatch* Wrap(IUnknown* obj, const IID& iid, const comrt::DispTable<I>& table) {
  I* p = nullptr;
  if (FAILED(obj->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
  auto* d = new comrt::TableDispatch<I>(p, table);
  // Gives back the reference that QueryInterface added, so that this function keeps none.
  p->Release();
  return d;
}

}  // namespace

// Matches the class id against the known classes in turn. Each line must pair the interface id
// with the table of that same interface, so a new class needs both a table and a line here. The
// caller keeps its own reference to obj.
IDispatch* WrapPlainObject(const CLSID& clsid, IUnknown* obj) {
  if (clsid == kaldrin::CLSID_DPlayPeer) return Wrap(obj, kaldrin::IID_IDPlayPeer, PeerTable());
  if (clsid == kaldrin::CLSID_DPlayVoiceServer) return Wrap(obj, kaldrin::IID_IDPlayVoiceServer, VoiceServerTable());
  if (clsid == kaldrin::CLSID_DPlayVoiceClient) return Wrap(obj, kaldrin::IID_IDPlayVoiceClient, VoiceClientTable());
  return nullptr;
}

}  // namespace comrt_call
