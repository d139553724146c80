#pragma once
// The network video's peer session: the event object that handles what
// peers send, and the one shared network of the process (a peer object of
// the peer-to-peer component, created on first use, hosting for a server).
//
// Threads: the sender's streaming thread calls SendToAllPeers and
// OnSenderFormat; the session's network thread calls the event object; the
// engines start and stop the network on the caller's thread. One mutex
// guards the shared network's fields and is never held while the peer is
// called (the peer holds its event lock while an event runs, and an event may
// send). Starting and stopping are serialised by a lock of their own that no
// event takes. StopNetwork waits for sends in progress, then detaches the
// event object through the peer, which waits for an event in progress, so no
// event and no send reaches an object after it is gone.
#include "strovik/NetFormat.h"

#include <kaldrin/Kaldrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace strovik {

// What the client's receive graph offers the event object.
class INetReceiver {
 public:
  // The bytes after the type of a media-data message (may be 0 bytes).
  virtual void Deliver(const std::uint8_t* data, int size) = 0;
  // A format a server announced (already checked as usable).
  virtual void SetFormat(const NetMediaFormat& format) = 0;

 protected:
  ~INetReceiver() = default;
};

// Answers to format requests are limited to one per sender per interval:
// every request makes a 4164-byte broadcast.
class RequestLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RequestLimiter(Clock::duration interval = std::chrono::milliseconds(500)) : interval_(interval) {}
  // True when sender may be answered at now (and records the answer).
  bool Allow(DPNID sender, Clock::time_point now);

 private:
  static constexpr std::size_t kMaxSenders = 64;  // older entries are dropped beyond this
  Clock::duration interval_;
  std::map<DPNID, Clock::time_point> last_;
};

class CNetEventSink final : public IDPlayPeerEvents {
 public:
  // onFormatRequest answers a format request (the shared network's SendFormat).
  explicit CNetEventSink(std::function<void()> onFormatRequest);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  void SetPeer(IDPlayPeer* peer);  // not referenced: the shared network owns both
  // The receiver also gets the host's format if one arrived before it was set.
  void SetReceiver(INetReceiver* receiver);
  // Video and format messages are taken only from the session's host player;
  // OnCreatePlayer sets it when the session says the new player hosts.
  void SetHostPlayer(DPNID player);
  // Video and format messages ignored because another player sent them.
  unsigned IgnoredMessages() const { return ignored_; }

  HRESULT OnCreatePlayer(DPNID player) override;
  HRESULT OnDestroyPlayer(DPNID player) override;
  HRESULT OnIndicateConnect(LPWSTR) override { return S_OK; }
  HRESULT OnIndicatedConnectAborted() override { return S_OK; }
  HRESULT OnReceive(DPNID sender, BYTE* data, DWORD size) override;
  HRESULT OnReturnBuffer(void*) override { return S_OK; }
  HRESULT OnAsyncOpComplete(DPNHANDLE, HRESULT) override { return S_OK; }
  HRESULT OnEnumHostsResponse(DPN_APPLICATION_DESC) override { return S_OK; }
  HRESULT OnEnumHostsQuery(LPWSTR) override { return S_OK; }
  HRESULT OnSendComplete(HRESULT) override { return S_OK; }
  HRESULT OnConnectComplete(HRESULT result) override;
  HRESULT OnTerminateSession(HRESULT) override { return S_OK; }

 private:
  ~CNetEventSink() = default;
  std::atomic<ULONG> refs_{1};
  std::function<void()> onFormatRequest_;
  std::mutex mutex_;  // guards the fields below
  IDPlayPeer* peer_ = nullptr;
  INetReceiver* receiver_ = nullptr;
  DPNID lastPlayer_ = 0;
  bool havePlayer_ = false;
  DPNID hostPlayer_ = 0;
  bool haveHost_ = false;
  // The latest format the host announced: a client asks for it as soon as it
  // has joined, and the answer may come before the receive graph exists.
  std::optional<NetMediaFormat> hostFormat_;
  RequestLimiter limiter_;
  std::atomic<unsigned> ignored_{0};
  bool traced_ = false;  // the trace category is ready
};

// The process-wide network. StartNetwork returns 1 when the network runs
// (at once when it already does), 0 after a failure (it is stopped again).
int StartNetwork(bool host);
void StopNetwork();  // safe when nothing is started, and against concurrent sends
bool NetworkStarted();
void SendFormat();                                   // the kept format to all peers
HRESULT SendToAllPeers(BYTE* data, int size);        // 0 when the network is not started
// Becomes the kept format; a usable format that differs from the kept one is
// also sent to all peers.
void OnSenderFormat(const NetMediaFormat& format);
NetMediaFormat KeptFormat();
// The peer (one reference for the caller) or nullptr.
IDPlayPeer* NetworkPeer();
// Hands the receiver to the event object (nullptr takes it back).
void SetNetworkReceiver(INetReceiver* receiver);

}  // namespace strovik
