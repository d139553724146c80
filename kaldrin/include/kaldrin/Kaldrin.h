#pragma once
// The peer-to-peer component's public surface: class ids, interface ids and
// the interfaces in slot order (after IUnknown's three). Wide strings are
// UTF-16 (WCHAR). Strings the component returns are allocated with
// CoTaskMemAlloc; the caller frees them with CoTaskMemFree.
#include <comrt/Types.h>
#include <dplay/DPlay.h>

namespace kaldrin {

inline constexpr CLSID CLSID_DPlayPeer{0x84A2E810, 0x29AF, 0x4093, {0xA2, 0xA7, 0x5C, 0x5C, 0x0F, 0x7E, 0x70, 0xF5}};
inline constexpr CLSID CLSID_DPlayVoiceServer{0x82570D31, 0xB11E, 0x4369, {0xA1, 0xD7, 0x52, 0x3B, 0xCA, 0x59, 0x08, 0xFF}};
inline constexpr CLSID CLSID_DPlayVoiceClient{0xCD8F6ED5, 0x2B74, 0x492B, {0x96, 0xE2, 0xDF, 0x95, 0xA5, 0x16, 0xE0, 0x9B}};
inline constexpr IID IID_IDPlayPeer{0xD87DE73C, 0x9A0D, 0x4CA3, {0x90, 0xFA, 0xB6, 0xFC, 0xF4, 0x4F, 0x25, 0xEF}};
inline constexpr IID IID_IDPlayVoiceServer{0x58FF611A, 0x1159, 0x4020, {0xAB, 0x43, 0x69, 0x66, 0x2A, 0xAA, 0xA0, 0xEC}};
inline constexpr IID IID_IDPlayVoiceClient{0x2EE88D5F, 0xC15C, 0x4F6B, {0x83, 0xF7, 0xC5, 0xDC, 0x85, 0x45, 0x9C, 0xBD}};

}  // namespace kaldrin

using DPNID = dp8::DPNID;
using DPNHANDLE = dp8::DPNHANDLE;
using DPN_APPLICATION_DESC = dp8::ApplicationDesc;
using IDirectPlay8Peer = dp8::Peer;

// Implemented by the user of IDPlayPeer. The component calls only the methods
// below, on the session's network thread, one at a time; the result goes back
// to the session as the message's result. SetEventSink waits for an event in
// progress (or, called from inside one, takes effect at once), so no event
// reaches an object after it was replaced. An event may call the peer's
// methods, but not Close, and must not release the last reference to it.
struct IDPlayPeerEvents : IUnknown {
  virtual HRESULT OnCreatePlayer(DPNID player) = 0;                       // 3
  virtual HRESULT OnDestroyPlayer(DPNID player) = 0;                      // 4
  virtual HRESULT OnIndicateConnect(LPWSTR hostName) = 0;                 // 5
  virtual HRESULT OnIndicatedConnectAborted() = 0;                        // 6
  virtual HRESULT OnReceive(DPNID sender, BYTE* data, DWORD size) = 0;    // 7
  virtual HRESULT OnReturnBuffer(void* buffer) = 0;                       // 8
  virtual HRESULT OnAsyncOpComplete(DPNHANDLE op, HRESULT result) = 0;    // 9
  virtual HRESULT OnEnumHostsResponse(DPN_APPLICATION_DESC desc) = 0;     // 10
  virtual HRESULT OnEnumHostsQuery(LPWSTR hostName) = 0;                  // 11
  virtual HRESULT OnSendComplete(HRESULT result) = 0;                     // 12
  virtual HRESULT OnConnectComplete(HRESULT result) = 0;                  // 13
  virtual HRESULT OnTerminateSession(HRESULT result) = 0;                 // 14
};

struct IDPlayPeer : IUnknown {
  virtual HRESULT Initialize(GUID application) = 0;                                               // 3
  virtual HRESULT Reinitialize() = 0;                                                             // 4
  virtual HRESULT SetName(LPWSTR name) = 0;                                                       // 5
  virtual HRESULT GetName(LPWSTR* name) = 0;                                                      // 6
  virtual HRESULT GetPlayerName(DPNID player, LPWSTR* name) = 0;                                  // 7
  virtual HRESULT Host(LPWSTR sessionName, int port, BOOL passwordRequired, LPWSTR password) = 0;  // 8
  virtual HRESULT Connect(int hostIndex, BOOL passwordRequired, LPWSTR password, DPNHANDLE* async) = 0;  // 9
  virtual HRESULT Close() = 0;                                                                    // 10
  virtual HRESULT EnumHosts(LPWSTR hostName, int port, DWORD count, DWORD retryMs, DPNHANDLE* async) = 0;  // 11
  virtual HRESULT SendTo(DPNID player, BYTE* data, DWORD size, DPNHANDLE* async) = 0;             // 12
  virtual HRESULT SendToAll(BYTE* data, DWORD size, DPNHANDLE* async) = 0;                        // 13
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, short flags) = 0;                        // 14
  virtual HRESULT SetEventSink(IDPlayPeerEvents* sink) = 0;                                       // 15
  virtual HRESULT GetDirectPlayPeer(IDirectPlay8Peer** peer) = 0;                                 // 16
};

struct IDPlayVoiceClient : IUnknown {
  virtual HRESULT Initialize(IUnknown* session) = 0;                       // 3
  virtual HRESULT Connect(HWND window) = 0;                                // 4
  virtual HRESULT Disconnect() = 0;                                        // 5
  virtual HRESULT CheckAudioSetup(HWND window, BOOL queryFirst) = 0;       // 6
};

struct IDPlayVoiceServer : IUnknown {
  virtual HRESULT Initialize(IUnknown* session) = 0;                       // 3
  virtual HRESULT StartSession(GUID compression) = 0;                      // 4
  virtual HRESULT StopSession() = 0;                                       // 5
};

namespace kaldrin {
// Results of the voice objects.
constexpr HRESULT DVERR_NOTINITIALIZED = MAKE_HRESULT_FROM_U32(0x80150110);
constexpr HRESULT DVERR_ALREADYINITIALIZED = MAKE_HRESULT_FROM_U32(0x80150120);
constexpr HRESULT DVERR_NOTCONNECTED = MAKE_HRESULT_FROM_U32(0x80150130);
constexpr HRESULT DVERR_NOTHOSTING = MAKE_HRESULT_FROM_U32(0x80150140);
constexpr HRESULT DVERR_HOSTING = MAKE_HRESULT_FROM_U32(0x80150150);
constexpr HRESULT DVERR_NOSESSION = MAKE_HRESULT_FROM_U32(0x80150160);  // session is not a peer of ours
constexpr HRESULT DVERR_SOUNDINITFAILURE = MAKE_HRESULT_FROM_U32(0x80150170);
// No voice session runs on the session's host (a client's Connect).
constexpr HRESULT DVERR_NOVOICESESSION = MAKE_HRESULT_FROM_U32(0x8015012E);
// A voice session is started on a peer that is not the session's host.
constexpr HRESULT DVERR_TRANSPORTNOTHOST = MAKE_HRESULT_FROM_U32(0x80150171);
// The audio set-up has not been checked yet (answer of a query-only check).
constexpr HRESULT DVERR_RUNSETUP = MAKE_HRESULT_FROM_U32(0x80150183);
}  // namespace kaldrin
