#include "CVideoCapture.h"

#include "CCaptureGraph.h"
#include "Notify.h"
#include "VideoDialogs.h"

#include <comrt/Com.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace strovik {
namespace {

std::string HostFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  const std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

CVideoCapture::CVideoCapture() : recordRoot_(HostFolder() + "/video") {}

CVideoCapture::~CVideoCapture() {
  // The engine first: its graph paints into the window.
  engine_.reset();
  window_.reset();
  settings_.reset();
}

bool CVideoCapture::EnsureEngine() {
  if (!engine_) engine_ = std::make_unique<CCaptureGraph>();
  if (!settings_) {
    settings_ = std::make_unique<CVideoSettingsDlg>();
    settings_->hide();
    settings_->engine = engine_.get();
  }
  return settings_ != nullptr;
}

bool CVideoCapture::EnsureEngineAndWindow() {
  if (!engine_) engine_ = std::make_unique<CCaptureGraph>();
  if (!window_) {
    window_ = std::make_unique<CVideoWindowDlg>();
    window_->hide();
    window_->engine = engine_.get();
  }
  return EnsureEngine();
}

HRESULT CVideoCapture::StartCapture() {
  if (!EnsureEngineAndWindow()) return E_FAIL;
  window_->hide();
  engine_->Teardown();
  const int r = engine_->BuildPreview(device_, window_->Handle(), width_, height_);
  if (r != 0) ShowMessage(kMsgCaptureFailed);
  window_->show();
  mode_ = 9;
  return r == 0 ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::StartRecord() {
  mode_ = 10;
  return S_OK;
}

HRESULT CVideoCapture::EndRecord() {
  if (engine_ && window_) {
    engine_->Teardown();
    engine_->BuildPreview(device_, window_->Handle(), width_, height_);
    mode_ = 9;
  }
  return S_OK;
}

HRESULT CVideoCapture::Stop() {
  if (engine_ && engine_->HasGraph()) {
    engine_->Stop();
    mode_ = (mode_ & ~8) | 4;
  }
  return S_OK;
}

HRESULT CVideoCapture::Run() {
  if (engine_ && engine_->HasGraph()) {
    engine_->Run();
    mode_ = (mode_ & ~4) | 8;
  }
  return S_OK;
}

HRESULT CVideoCapture::AddLabel(char* pLabel, LONG Second) {
  if (engine_) engine_->SetOverlayText(pLabel ? pLabel : "", Second);
  return S_OK;
}

HRESULT CVideoCapture::DisplayControl() {
  if (engine_) engine_->ShowFilterProperties();
  return S_OK;
}

HRESULT CVideoCapture::SetRecordDir(char* pDir) {
  if (!pDir) return E_POINTER;
  recordRoot_ = pDir;
  return S_OK;
}

HRESULT CVideoCapture::CreateNewRecord(unsigned char*) { return E_NOTIMPL; }
HRESULT CVideoCapture::StartRecord2(LONG) { return E_NOTIMPL; }

HRESULT CVideoCapture::IsHaveVideoDevice(int* pHave) {
  if (!pHave) return E_POINTER;
  CoInitialize(nullptr);
  *pHave = static_cast<int>(CurrentVideoDevices().size());
  CoUninitialize();
  return S_OK;
}

HRESULT CVideoCapture::IsHaveAudioDevice(int* pHave) {
  if (!pHave) return E_POINTER;
  *pHave = 0;  // the component records video only
  return S_OK;
}

HRESULT CVideoCapture::Clear() {
  if (engine_) {
    engine_->Teardown();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  engine_.reset();
  window_.reset();
  settings_.reset();
  return S_OK;
}

HRESULT CVideoCapture::GetPlayListName(unsigned char*) { return E_NOTIMPL; }

HRESULT CVideoCapture::StartCaptureToWindow(HWND hWnd) {
  target_ = hWnd;
  if (!EnsureEngine()) return E_FAIL;
  engine_->Teardown();
  const int r = engine_->BuildPreview(device_, hWnd, width_, height_);
  if (r != 0) ShowMessage(kMsgCaptureFailed);
  mode_ = 9;
  return r == 0 ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::SetVideoRect(int x, int y, int cx, int cy) {
  if (engine_) engine_->SetWindowPosition(x, y, x + cx, y + cy);
  return S_OK;
}

HRESULT CVideoCapture::GetVideoSize(int* pHeight, int* pWeight) {
  if (!pHeight || !pWeight) return E_POINTER;
  *pHeight = height_;
  *pWeight = width_;
  if (engine_ && engine_->HasDevice()) engine_->GetCaptureSize(pWeight, pHeight);
  return S_OK;
}

HRESULT CVideoCapture::CaptureToBmp(char* pName) {
  // A caller opens the file next: success only when it was written.
  if (!pName || !engine_) return E_FAIL;
  return engine_->SaveFrameToBmp(pName) == 1 ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::RecordToFile(unsigned char*) { return E_NOTIMPL; }

HRESULT CVideoCapture::SetWnd(HWND hWnd) {
  target_ = hWnd;
  return S_OK;
}

HRESULT CVideoCapture::DisplayFormat() {
  if (!engine_) return S_OK;
  engine_->ShowFormatProperties(device_, &width_, &height_);
  if (mode_ & 1) engine_->BuildPreview(device_, target_, width_, height_);
  return S_OK;
}

HRESULT CVideoCapture::SetCapDevice(int iDevice) {
  if (!engine_) return S_OK;
  const int n = engine_->CountVideoDevices();
  if (iDevice < 0) {
    const int c = engine_->ChooseDevice();
    if (c >= 0 && c < n) device_ = c;
  } else if (iDevice < n) {
    device_ = iDevice;
  }
  return S_OK;
}

}  // namespace strovik
