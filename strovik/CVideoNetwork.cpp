#include "strovik/CVideoNetwork.h"

namespace strovik {

HRESULT CVideoNetwork::StartServer(int, HWND, int, int* pSuccess) {
  if (pSuccess) *pSuccess = 0;
  return E_NOTIMPL;
}
HRESULT CVideoNetwork::StartClient(LPWSTR, HWND) { return E_NOTIMPL; }
HRESULT CVideoNetwork::SetVideoRectClient(int, int, int, int) { return E_NOTIMPL; }
HRESULT CVideoNetwork::SetVideoRectServer(int, int, int, int) { return E_NOTIMPL; }
HRESULT CVideoNetwork::ClearClient() { return S_OK; }  // nothing is running yet
HRESULT CVideoNetwork::ClearServer() { return S_OK; }
HRESULT CVideoNetwork::GetVideoSizeClient(int* pWidth, int* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  // The network stream is always 352 x 288.
  *pWidth = 352;
  *pHeight = 288;
  return S_OK;
}
HRESULT CVideoNetwork::GetVideoSizeServer(int*, int*) { return E_NOTIMPL; }

}  // namespace strovik
