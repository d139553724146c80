#pragma once
// A peer-to-peer session layer with the shape the peer component expects:
// a peer that hosts a session, finds hosts, connects, sends to one player or
// to all, keeps the player list, and reports everything that happens as
// numbered messages to one handler.
//
// Transport: TCP. The host listens on one port; every other peer keeps one
// connection to the host, which assigns player ids and relays sends between
// other players (a star; to the players it looks like a mesh). Enumeration is
// a short query over its own connection to the given host and port only;
// nothing is ever broadcast.
//
// Threads: every message reaches the handler on the peer's single network
// thread, one at a time, never while the peer holds its own lock, so the
// handler may call back into the peer (SendTo, GetPeerInfo...). Close waits
// for a handler that is running and for every operation in flight; after it
// returns no message arrives until the next Initialize. Close and the last
// Release belong outside the handler (Close from inside it is refused).
//
// Security: a joining peer proves the session password with an HMAC over a
// fresh challenge from the host; the password itself never crosses the wire
// and is never logged. Every length and count read from the network is checked
// against what arrived; a peer that sends anything malformed is dropped.
#include <comrt/Object.h>
#include <comrt/Types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace dp8 {

using DPNID = DWORD;
using DPNHANDLE = DWORD;

// ---- results ----
constexpr HRESULT DPNSUCCESS_PENDING = E_PENDING;
constexpr HRESULT DPNERR_BUFFERTOOSMALL = MAKE_HRESULT_FROM_U32(0x80158100);
constexpr HRESULT DPNERR_CONNECTIONLOST = MAKE_HRESULT_FROM_U32(0x80158140);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = MAKE_HRESULT_FROM_U32(0x80158030);
constexpr HRESULT DPNERR_ALREADYCONNECTED = MAKE_HRESULT_FROM_U32(0x80158020);
constexpr HRESULT DPNERR_INVALIDPARAM = MAKE_HRESULT_FROM_U32(0x80158390);
constexpr HRESULT DPNERR_INVALIDPASSWORD = MAKE_HRESULT_FROM_U32(0x80158410);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = MAKE_HRESULT_FROM_U32(0x80158300);
constexpr HRESULT DPNERR_INVALIDPLAYER = MAKE_HRESULT_FROM_U32(0x80158420);
constexpr HRESULT DPNERR_INVALIDHANDLE = MAKE_HRESULT_FROM_U32(0x80158340);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MAKE_HRESULT_FROM_U32(0x80158260);
constexpr HRESULT DPNERR_NOCONNECTION = MAKE_HRESULT_FROM_U32(0x80158480);
constexpr HRESULT DPNERR_NOTHOST = MAKE_HRESULT_FROM_U32(0x80158530);
constexpr HRESULT DPNERR_NORESPONSE = MAKE_HRESULT_FROM_U32(0x801584A0);
constexpr HRESULT DPNERR_SESSIONFULL = MAKE_HRESULT_FROM_U32(0x80158610);
constexpr HRESULT DPNERR_SENDTOOLARGE = MAKE_HRESULT_FROM_U32(0x80158600);
constexpr HRESULT DPNERR_TIMEDOUT = MAKE_HRESULT_FROM_U32(0x801585E0);
constexpr HRESULT DPNERR_UNINITIALIZED = MAKE_HRESULT_FROM_U32(0x80158640);
constexpr HRESULT DPNERR_USERCANCEL = MAKE_HRESULT_FROM_U32(0x80158650);
constexpr HRESULT DPNERR_ADDRESSING = MAKE_HRESULT_FROM_U32(0x80158040);
// A synchronous call made from inside the handler would wait on itself.
constexpr HRESULT DPNERR_WOULDDEADLOCK = MAKE_HRESULT_FROM_U32(0x80158660);

// ---- flags ----
constexpr DWORD DPN_SYNC = 0x80000000;  // SendTo, Connect, EnumHosts: wait for the result
constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x0080;
constexpr DWORD DPNHOST_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNSESSION_REQUIREPASSWORD = 0x0080;
constexpr DPNID DPNID_ALL_PLAYERS = 0;

// The only service provider: TCP/IP.
inline constexpr GUID CLSID_SP_TCPIP{0xEBFE7BA0, 0x628D, 0x11D2, {0xAE, 0x0F, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};
inline constexpr IID IID_Peer{0x5102DACF, 0x241B, 0x11D3, {0xAE, 0xA7, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};

// Port used when an address gives none; PELMONT_DPLAY_PORT overrides it.
// A host listens on every interface unless its device address names one or
// PELMONT_DPLAY_BIND gives an address (tests use 127.0.0.1).
constexpr unsigned short kDefaultPort = 6073;
unsigned short DefaultPort();
// Players in one session, the host included: the most a session takes, and
// what a description with max players 0 (no limit) gets. An explicit max
// players above it is lowered to it.
constexpr DWORD kMaxPlayers = 64;
// Longest names kept, in UTF-16 units without the terminator; longer names
// from the network are truncated.
constexpr std::size_t kMaxSessionNameUnits = 259;
constexpr std::size_t kMaxPlayerNameUnits = 261;
// Largest message one SendTo may carry.
constexpr DWORD kMaxMessageBytes = 4u << 20;

// Session description. `size` is always kApplicationDescSize (the size the
// description has always declared, kept as a constant rather than sizeof).
constexpr DWORD kApplicationDescSize = 72;
struct ApplicationDesc {
  DWORD size = kApplicationDescSize;
  DWORD flags = 0;  // DPNSESSION_REQUIREPASSWORD
  GUID instance{};
  GUID application{};
  DWORD maxPlayers = 0;  // 0: no limit of its own (kMaxPlayers)
  DWORD currentPlayers = 0;
  WCHAR* sessionName = nullptr;  // owned by whoever fills the description
  WCHAR* password = nullptr;
  void* reservedData = nullptr;
  DWORD reservedDataSize = 0;
  void* applicationReservedData = nullptr;
  DWORD applicationReservedDataSize = 0;
};

constexpr DWORD kPlayerInfoSize = 24;
struct PlayerInfo {
  DWORD size = kPlayerInfoSize;
  DWORD infoFlags = 0;
  WCHAR* name = nullptr;  // points into the same buffer
  void* data = nullptr;
  DWORD dataSize = 0;
  DWORD playerFlags = 0;  // kPlayerLocal, kPlayerHost
};
constexpr DWORD kPlayerLocal = 0x2;
constexpr DWORD kPlayerHost = 0x4;
constexpr DWORD kInfoName = 0x1;

// A network address: "x-directplay:/hostname=<name>;port=<n>" plus the
// service provider. A plain value; Duplicate is a copy.
class Address {
 public:
  HRESULT BuildFromURL(const char* url);
  HRESULT SetSP(const GUID& sp);
  const GUID& SP() const { return sp_; }
  // Copies the component as a zero-terminated string. *size is in bytes;
  // DPNERR_BUFFERTOOSMALL (with the size needed) when buffer is too small,
  // DPNERR_ADDRESSING when the address has no such component.
  HRESULT GetComponentByName(const char* name, char* buffer, DWORD* size) const;
  Address Duplicate() const { return *this; }
  std::string URL() const;

  std::string hostname;
  unsigned short port = 0;  // 0: none given

 private:
  GUID sp_{};
};

// ---- messages ----
enum : DWORD {
  DPN_MSGID_CREATE_PLAYER = 1,
  DPN_MSGID_DESTROY_PLAYER,
  DPN_MSGID_INDICATE_CONNECT,
  DPN_MSGID_INDICATED_CONNECT_ABORTED,
  DPN_MSGID_RECEIVE,
  DPN_MSGID_RETURN_BUFFER,
  DPN_MSGID_ASYNC_OP_COMPLETE,
  DPN_MSGID_ENUM_HOSTS_RESPONSE,
  DPN_MSGID_ENUM_HOSTS_QUERY,
  DPN_MSGID_SEND_COMPLETE,
  DPN_MSGID_CONNECT_COMPLETE,
  DPN_MSGID_TERMINATE_SESSION,
};

struct MsgCreatePlayer {
  DPNID player;
  void* playerContext;
};
struct MsgDestroyPlayer {
  DPNID player;
  void* playerContext;
  DWORD reason;  // 1 normal, 2 connection lost, 3 session closed
};
struct MsgIndicateConnect {
  const Address* playerAddress;  // hostname: the connecting side's IP address
  const Address* deviceAddress;
};
struct MsgIndicatedConnectAborted {
  void* playerContext;
};
// The data belongs to the peer and is valid until the handler returns.
struct MsgReceive {
  DPNID sender;
  void* playerContext;
  BYTE* data;
  DWORD size;
  DPNHANDLE bufferHandle;
};
struct MsgReturnBuffer {
  HRESULT result;
  void* buffer;
  void* userContext;
};
struct MsgAsyncOpComplete {
  DPNHANDLE handle;
  void* userContext;
  HRESULT result;
};
// The description and addresses are valid until the handler returns.
struct MsgEnumHostsResponse {
  const ApplicationDesc* desc;
  const Address* senderAddress;
  const Address* deviceAddress;
  DWORD latencyMs;
};
struct MsgEnumHostsQuery {
  const Address* senderAddress;
  const Address* deviceAddress;
};
struct MsgSendComplete {
  DPNHANDLE handle;
  void* userContext;
  HRESULT result;
  DWORD sendTimeMs;
};
struct MsgConnectComplete {
  DPNHANDLE handle;
  void* userContext;
  HRESULT result;
};
struct MsgTerminateSession {
  HRESULT result;
};

using MessageHandler = HRESULT (*)(void* context, DWORD messageId, void* message);

class PeerImpl;

// Voice frames travel beside the messages on the same session and never
// reach the message handler. Called on the network thread, never with an
// empty frame.
using VoiceReceiver = std::function<void(DPNID from, const BYTE* data, DWORD size)>;
constexpr DWORD kMaxVoiceFrameBytes = 64 * 1024;

// The voice session of a peer session, as this peer knows it. The host starts
// and stops it; every player learns of it from the host, players who join
// later too. `generation` changes whenever the voice session starts, stops or
// the peer session ends, so a voice client can tell that the voice session it
// connected to is over even when a new one has started since.
struct VoiceSessionInfo {
  bool running = false;
  GUID compression{};
  DWORD generation = 0;
};

// The peer. Reference counted like a component object (IUnknown); create it
// with CreatePeer. Its methods are virtual so that a module that receives the
// peer from another module runs the owner's code.
class Peer : public comrt::SingleInterface<Peer, IUnknown, IID_Peer> {
 public:

  virtual HRESULT Initialize(void* context, MessageHandler handler, DWORD flags);
  // Ends the session: destroy-player for every player (local last), then no
  // more messages. Waits for running handlers and operations in flight.
  virtual HRESULT Close(DWORD flags);
  // Name of the local player (only the name is used). Taken into a session
  // that starts later; not sent again to a session already joined.
  virtual HRESULT SetPeerInfo(const PlayerInfo* info, void* asyncContext, DPNHANDLE* async, DWORD flags);
  virtual HRESULT GetPeerInfo(DPNID player, PlayerInfo* buffer, DWORD* size, DWORD flags);
  virtual HRESULT Host(const ApplicationDesc* desc, const Address* const* devices, DWORD deviceCount, void* security,
               void* credentials, void* playerContext, DWORD flags);
  // Queries the one host at hostAddress `count` times (0: once), `retryMs`
  // apart; each answer is an enumerate-hosts-response message. With DPN_SYNC
  // the call returns after the last answer was handled.
  virtual HRESULT EnumHosts(const ApplicationDesc* desc, const Address* hostAddress, const Address* deviceAddress,
                    const void* userData, DWORD userDataSize, DWORD count, DWORD retryMs, DWORD timeoutMs,
                    void* userContext, DPNHANDLE* async, DWORD flags);
  virtual HRESULT Connect(const ApplicationDesc* desc, const Address* hostAddress, const Address* deviceAddress,
                  void* security, void* credentials, const void* userData, DWORD userDataSize, void* playerContext,
                  void* asyncContext, DPNHANDLE* async, DWORD flags);
  // The data is copied before the call returns. DPNID_ALL_PLAYERS sends to
  // every other player.
  virtual HRESULT SendTo(DPNID to, const BYTE* data, DWORD size, DWORD timeoutMs, void* userContext, DPNHANDLE* async,
                 DWORD flags);
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags);
  // The local player's id (0 outside a session).
  virtual DPNID LocalPlayer() const;
  // Sets (or with an empty function clears) the receiver of voice frames;
  // waits for a call in progress unless made from inside one.
  virtual HRESULT SetVoiceReceiver(VoiceReceiver receiver);
  // Sends one voice frame to a player or to DPNID_ALL_PLAYERS; like a send
  // with time-out 0, it is dropped when the queues are full.
  virtual HRESULT SendVoice(DPNID to, const BYTE* data, DWORD size);
  // The port the session listens on while hosting (0 otherwise).
  virtual unsigned short ListeningPort() const;
  // Host only: starts (DPNERR_ALREADYINITIALIZED while one runs) or stops
  // (DPNERR_NOCONNECTION when none runs) the voice session and tells every
  // player. DPNERR_NOTHOST on a player that is not the host.
  virtual HRESULT StartVoiceSession(const GUID& compression);
  virtual HRESULT StopVoiceSession();
  virtual VoiceSessionInfo VoiceSession() const;
  // Frames this peer ignored: a voice session start or stop that, while
  // hosting, it got from a player other than itself (only the host may send
  // one), and voice frames without sound, which are neither played nor relayed.
  virtual DWORD IgnoredFrames() const;
  // How often this peer gave freed heap back to the system: after closed
  // connections let go of much, never for each connection.
  virtual DWORD MemoryTrims() const;
  // Tests: how long a player whose send queue is full may take no byte
  // before it is dropped (5 s).
  virtual void SetStallTimeout(DWORD ms);

  virtual ~Peer();

 private:
  friend HRESULT CreatePeer(Peer** out);
  Peer();
  std::unique_ptr<PeerImpl> impl_;
};

HRESULT CreatePeer(Peer** out);

// The session password setting: PELMONT_VIDEO_PASSWORD, empty when unset.
std::u16string SessionPasswordSetting();

}  // namespace dp8
