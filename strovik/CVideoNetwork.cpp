#include "strovik/CVideoNetwork.h"

#include <QWidget>

namespace strovik {

namespace {

// Sizes the engine's video window to cx x cy at the owner's top-left corner,
// keeping whether it is shown.
void PlaceVideo(CCaptureGraph& engine, int cx, int cy) {
  QWidget* w = engine.Surface();
  if (!w) return;
  const bool visible = w->isVisible();
  w->hide();
  w->setGeometry(0, 0, cx, cy);
  w->setVisible(visible);
}

}  // namespace

CVideoNetwork::CVideoNetwork()
    : server_(std::make_unique<CNetVideoServer>()), client_(std::make_unique<CNetVideoClient>()) {}

CVideoNetwork::~CVideoNetwork() {
  server_.reset();
  client_.reset();  // client teardown
  StopNetwork();
}

HRESULT CVideoNetwork::StartServer(int iDevice, HWND hWnd, int Port, int* pSuccess) {
  const int ok = server_->Start(iDevice, hWnd, Port);
  if (pSuccess) *pSuccess = ok;
  return S_OK;
}

HRESULT CVideoNetwork::StartClient(LPWSTR HostName, HWND hWnd) {
  client_->Connect(HostName, hWnd);
  return S_OK;
}

HRESULT CVideoNetwork::SetVideoRectClient(int, int, int cx, int cy) {
  PlaceVideo(*client_, cx, cy);
  return S_OK;
}

HRESULT CVideoNetwork::SetVideoRectServer(int, int, int cx, int cy) {
  PlaceVideo(*server_, cx, cy);
  return S_OK;
}

HRESULT CVideoNetwork::ClearClient() {
  client_->Clear();
  return S_OK;
}

HRESULT CVideoNetwork::ClearServer() {
  server_->Teardown();
  return S_OK;
}

// Like every method of the interface these answer S_OK; a missing argument
// receives nothing.
HRESULT CVideoNetwork::GetVideoSizeClient(int* pWidth, int* pHeight) {
  // The network stream is always 352 x 288.
  if (pWidth) *pWidth = 352;
  if (pHeight) *pHeight = 288;
  return S_OK;
}

HRESULT CVideoNetwork::GetVideoSizeServer(int* pWidth, int* Height) {
  int w = 0, h = 0;
  if (server_->GetCaptureSize(&w, &h) == 1) {  // nothing without a running send graph
    if (pWidth) *pWidth = w;
    if (Height) *Height = h;
  }
  return S_OK;
}

}  // namespace strovik
