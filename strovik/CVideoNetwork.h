#pragma once
// The network video object: live video between two machines over a peer
// session. The engines arrive with the video work; until then the methods
// that need them answer E_NOTIMPL.
#include "strovik/StrovikModule.h"

namespace strovik {

class CVideoNetwork : public DualObject<IVideoNetwork, CVideoNetwork> {
 public:
  static constexpr const IID& kIid = IID_IVideoNetwork;
  static const comrt::DispTable<IVideoNetwork>& Table() { return VideoNetworkTable(); }

  HRESULT StartServer(int iDevice, HWND hWnd, int Port, int* pSuccess) override;
  HRESULT StartClient(LPWSTR HostName, HWND hWnd) override;
  HRESULT SetVideoRectClient(int x, int y, int cx, int cy) override;
  HRESULT SetVideoRectServer(int x, int y, int cx, int cy) override;
  HRESULT ClearClient() override;
  HRESULT ClearServer() override;
  HRESULT GetVideoSizeClient(int* pWidth, int* pHeight) override;
  HRESULT GetVideoSizeServer(int* pWidth, int* Height) override;
};

}  // namespace strovik
