#pragma once
// A session event object for tests: not reference counted (it lives on the
// test's stack), every event answered S_OK; tests override what they watch.
#include <kaldrin/Kaldrin.h>

namespace videotest {

class PeerEventsBase : public IDPlayPeerEvents {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnCreatePlayer(DPNID) override { return S_OK; }
  HRESULT OnDestroyPlayer(DPNID) override { return S_OK; }
  HRESULT OnIndicateConnect(LPWSTR) override { return S_OK; }
  HRESULT OnIndicatedConnectAborted() override { return S_OK; }
  HRESULT OnReceive(DPNID, BYTE*, DWORD) override { return S_OK; }
  HRESULT OnReturnBuffer(void*) override { return S_OK; }
  HRESULT OnAsyncOpComplete(DPNHANDLE, HRESULT) override { return S_OK; }
  HRESULT OnEnumHostsResponse(DPN_APPLICATION_DESC) override { return S_OK; }
  HRESULT OnEnumHostsQuery(LPWSTR) override { return S_OK; }
  HRESULT OnSendComplete(HRESULT) override { return S_OK; }
  HRESULT OnConnectComplete(HRESULT) override { return S_OK; }
  HRESULT OnTerminateSession(HRESULT) override { return S_OK; }
};

}  // namespace videotest
