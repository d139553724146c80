#include "strovik/CVideoPlay.h"

namespace strovik {

HRESULT CVideoPlay::InitFile(unsigned char*) { return E_NOTIMPL; }
HRESULT CVideoPlay::ChangeFile(unsigned char*) { return S_OK; }  // does nothing by design
HRESULT CVideoPlay::Pause() { return E_NOTIMPL; }
HRESULT CVideoPlay::Run() { return E_NOTIMPL; }
HRESULT CVideoPlay::SetPos(LONG) { return E_NOTIMPL; }

}  // namespace strovik
