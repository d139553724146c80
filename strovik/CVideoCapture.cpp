#include "strovik/CVideoCapture.h"

namespace strovik {

HRESULT CVideoCapture::StartCapture() { return E_NOTIMPL; }
HRESULT CVideoCapture::StartRecord() {
  m_mode = 10;
  return S_OK;
}
HRESULT CVideoCapture::EndRecord() { return E_NOTIMPL; }
HRESULT CVideoCapture::Stop() { return E_NOTIMPL; }
HRESULT CVideoCapture::Run() { return E_NOTIMPL; }
HRESULT CVideoCapture::AddLabel(char*, LONG) { return E_NOTIMPL; }
HRESULT CVideoCapture::DisplayControl() { return E_NOTIMPL; }
HRESULT CVideoCapture::SetRecordDir(char* pDir) {
  if (!pDir) return E_POINTER;
  m_recordDir = pDir;
  return S_OK;
}
HRESULT CVideoCapture::CreateNewRecord(unsigned char*) { return E_NOTIMPL; }
HRESULT CVideoCapture::StartRecord2(LONG) { return E_NOTIMPL; }
HRESULT CVideoCapture::IsHaveVideoDevice(int*) { return E_NOTIMPL; }
HRESULT CVideoCapture::IsHaveAudioDevice(int* pHave) {
  if (!pHave) return E_POINTER;
  *pHave = 0;  // the component records video only
  return S_OK;
}
HRESULT CVideoCapture::Clear() { return S_OK; }  // nothing is running yet
HRESULT CVideoCapture::GetPlayListName(unsigned char*) { return E_NOTIMPL; }
HRESULT CVideoCapture::StartCaptureToWindow(HWND) { return E_NOTIMPL; }
HRESULT CVideoCapture::SetVideoRect(int, int, int, int) { return E_NOTIMPL; }
HRESULT CVideoCapture::GetVideoSize(int* pHeight, int* pWeight) {
  if (!pHeight || !pWeight) return E_POINTER;
  *pHeight = m_height;
  *pWeight = m_width;
  return S_OK;
}
HRESULT CVideoCapture::CaptureToBmp(char*) { return E_NOTIMPL; }
HRESULT CVideoCapture::RecordToFile(unsigned char*) { return E_NOTIMPL; }
HRESULT CVideoCapture::SetWnd(HWND hWnd) {
  m_hWnd = hWnd;
  return S_OK;
}
HRESULT CVideoCapture::DisplayFormat() { return E_NOTIMPL; }
HRESULT CVideoCapture::SetCapDevice(int iDevice) {
  m_device = iDevice;
  return S_OK;
}

}  // namespace strovik
