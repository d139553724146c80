#pragma once
// The peer object: a session peer with its player and host lists, forwarding
// the session's messages to the user's event object.
#include <comrt/Object.h>
#include <kaldrin/Kaldrin.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kaldrin {

struct PlayerRecord {
  DPNID id = 0;
  WCHAR name[262] = {};  // empty when the peer information has no name
};

struct HostRecord {
  WCHAR sessionName[260] = {};
  WCHAR hostName[260] = {};  // the responding address's "hostname" component
  GUID instance{};
  DWORD latencyMs = 0;
  DPN_APPLICATION_DESC desc;  // copy of the response; its text pointers are cleared (see sessionName)
  dp8::Address hostAddress;    // duplicates held by the record
  dp8::Address deviceAddress;
};

// Records in arrival order; the first record of the player list is the local
// player (the session creates it first).
template <class Record>
class RecordList {
 public:
  void Append(const Record& r) { records_.push_back(r); }
  void Clear() { records_.clear(); }
  std::size_t Count() const { return records_.size(); }
  const Record& At(std::size_t i) const { return records_[i]; }
  std::vector<Record>& Records() { return records_; }

 private:
  std::vector<Record> records_;
};
using PlayerList = RecordList<PlayerRecord>;
using HostList = RecordList<HostRecord>;

class DPlayPeer final : public comrt::SingleInterface<DPlayPeer, IDPlayPeer, IID_IDPlayPeer> {
 public:
  DPlayPeer();

  HRESULT Initialize(GUID application) override;
  HRESULT Reinitialize() override;
  HRESULT SetName(LPWSTR name) override;
  HRESULT GetName(LPWSTR* name) override;
  HRESULT GetPlayerName(DPNID player, LPWSTR* name) override;
  HRESULT Host(LPWSTR sessionName, int port, BOOL passwordRequired, LPWSTR password) override;
  HRESULT Connect(int hostIndex, BOOL passwordRequired, LPWSTR password, DPNHANDLE* async) override;
  HRESULT Close() override;
  HRESULT EnumHosts(LPWSTR hostName, int port, DWORD count, DWORD retryMs, DPNHANDLE* async) override;
  HRESULT SendTo(DPNID player, BYTE* data, DWORD size, DPNHANDLE* async) override;
  HRESULT SendToAll(BYTE* data, DWORD size, DPNHANDLE* async) override;
  HRESULT CancelAsyncOperation(DPNHANDLE handle, short flags) override;
  HRESULT SetEventSink(IDPlayPeerEvents* sink) override;
  HRESULT GetDirectPlayPeer(IDirectPlay8Peer** peer) override;

 private:
  friend class comrt::SingleInterface<DPlayPeer, IDPlayPeer, IID_IDPlayPeer>;
  ~DPlayPeer();
  static HRESULT MessageHandler(void* context, DWORD messageId, void* message);
  HRESULT OnMessage(DWORD messageId, void* message);
  void ReleasePeer();
  dp8::Peer* CurrentPeer();

  std::mutex peerMutex_;  // guards peer_ and the description
  dp8::Peer* peer_ = nullptr;
  DPN_APPLICATION_DESC desc_;
  std::u16string password_;  // what desc_.password points at
  WCHAR localName_[260] = {};

  // Lists are touched by the session's thread and by the methods.
  std::mutex listsMutex_;
  PlayerList players_;
  HostList hosts_;

  // Held while an event is forwarded; SetEventSink takes it, so no event
  // reaches an object after it was replaced. Recursive: the event object may
  // call SetEventSink from inside an event.
  std::recursive_mutex callbackMutex_;
  IDPlayPeerEvents* sink_ = nullptr;  // not referenced, as the interface promises
};

}  // namespace kaldrin
