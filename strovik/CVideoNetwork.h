#pragma once
// The network video object: live video from one machine's camera to another
// over a peer session. A server engine sends, a client engine joins and
// shows; both share the process's one network.
#include "strovik/CNetVideo.h"
#include "strovik/StrovikModule.h"

#include <memory>

namespace strovik {

class CVideoNetwork : public DualObject<IVideoNetwork, CVideoNetwork> {
 public:
  static constexpr const IID& kIid = IID_IVideoNetwork;
  static const comrt::DispTable<IVideoNetwork>& Table() { return VideoNetworkTable(); }

  CVideoNetwork();
  ~CVideoNetwork();

  HRESULT StartServer(int iDevice, HWND hWnd, int Port, int* pSuccess) override;
  HRESULT StartClient(LPWSTR HostName, HWND hWnd) override;
  HRESULT SetVideoRectClient(int x, int y, int cx, int cy) override;
  HRESULT SetVideoRectServer(int x, int y, int cx, int cy) override;
  HRESULT ClearClient() override;
  HRESULT ClearServer() override;
  HRESULT GetVideoSizeClient(int* pWidth, int* pHeight) override;
  HRESULT GetVideoSizeServer(int* pWidth, int* Height) override;

 private:
  std::unique_ptr<CNetVideoServer> server_;
  std::unique_ptr<CNetVideoClient> client_;
};

}  // namespace strovik
