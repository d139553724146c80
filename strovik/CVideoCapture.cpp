#include "strovik/CVideoCapture.h"

#include "strovik/CRecordGraph.h"
#include "strovik/Notify.h"
#include "strovik/VideoDialogs.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include <sys/stat.h>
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

// A window that shows cameras has just opened: the cameras are looked up (on a
// thread of their own once there is a list), so what it shows and enables
// from the last list is current.
CVideoCapture::CVideoCapture() : recordRoot_(HostFolder() + "/video") { CurrentVideoDevices(); }

CVideoCapture::~CVideoCapture() {
  // The engine first: its graph paints into the window.
  engine_.reset();
  window_.reset();
  settings_.reset();
}

bool CVideoCapture::EnsureEngine() {
  if (!engine_) engine_ = std::make_unique<CRecordGraph>();
  if (!settings_) {
    settings_ = std::make_unique<CVideoSettingsDlg>();
    settings_->hide();
    settings_->engine = engine_.get();
  }
  return settings_ != nullptr;
}

bool CVideoCapture::EnsureEngineAndWindow() {
  if (!engine_) engine_ = std::make_unique<CRecordGraph>();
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
  else window_->show();  // no empty window after a start that failed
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
  if (!pDir) return E_FAIL;  // the interface's only failure code
  recordRoot_ = pDir;
  return S_OK;
}

HRESULT CVideoCapture::CreateNewRecord(unsigned char* pFileName) {
  std::string name = pFileName ? reinterpret_cast<const char*>(pFileName) : "";
  bool made = false;  // a stamped folder is taken by making it
  if (name.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Video_%4d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    name = buf;
    // A second recording started within the same second, by this program or
    // another, gets the next free "_2", "_3", ... folder (taken by making it,
    // below): it never takes over the first one's clip index.
    for (int n = 2; n <= 10000; ++n) {
      if (::mkdir((recordRoot_ + "/" + name).c_str(), 0777) == 0) {
        made = true;
        break;
      }
      if (errno != EEXIST) break;
      name = std::string(buf) + "_" + std::to_string(n);
    }
  }
  recordName_ = name;
  const std::string folder = recordRoot_ + "/" + name;
  indexPath_ = folder + "/zuv_index.vid";
  // A fresh index, also forgetting where the last one was saved: when this
  // save fails, later clips must not be written into the previous
  // recording's index.
  index_ = CClipIndex();
  if (indexPath_.size() >= kPlayListNameBytes) {
    // Longer than a caller's buffer can take: no folder and no index.
    if (made) ::rmdir(folder.c_str());
    ShowMessage(kMsgBadRecordFolder);
    indexPath_.clear();
    return S_OK;
  }
  // Only the last level is made; an existing folder counts as a failure.
  if (!made && ::mkdir(folder.c_str(), 0777) != 0) ShowMessage(kMsgBadRecordFolder);
  index_.Save(indexPath_);
  return S_OK;
}

HRESULT CVideoCapture::StartRecord2(LONG MilliSecond) {
  if (!EnsureEngineAndWindow()) return E_FAIL;
  if (recordName_.empty()) CreateNewRecord(nullptr);
  char clip[32];
  std::snprintf(clip, sizeof clip, "%03d.avi", index_.Count());
  index_.AddClip(static_cast<std::uint32_t>(MilliSecond), clip);
  const std::string path = recordRoot_ + "/" + recordName_ + "/" + clip;
  engine_->Teardown();
  if (engine_->BuildRecordGraph(device_, window_->Handle(), width_, height_, path) != 0) {
    // No recording: the index must not list a clip that does not exist.
    engine_->Teardown();
    index_.RemoveLastClip();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CVideoCapture::IsHaveVideoDevice(int* pHave) {
  if (!pHave) return E_FAIL;
  // Enable rules ask this many times a second: the last list, no lookup.
  *pHave = static_cast<int>(KnownVideoDevices().size());
  return S_OK;
}

HRESULT CVideoCapture::IsHaveAudioDevice(int* pHave) {
  if (!pHave) return E_FAIL;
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

HRESULT CVideoCapture::GetPlayListName(unsigned char* pName) {
  if (!pName) return E_FAIL;
  // indexPath_ is kept shorter than kPlayListNameBytes.
  std::memcpy(pName, indexPath_.c_str(), indexPath_.size() + 1);
  return S_OK;
}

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
  if (!pHeight || !pWeight) return E_FAIL;
  *pHeight = height_;
  *pWeight = width_;
  if (engine_ && engine_->HasDevice()) engine_->GetCaptureSize(pWeight, pHeight);
  return S_OK;
}

HRESULT CVideoCapture::CaptureToBmp(char* pName) {
  // A caller opens the file next: success only when it was written.
  if (pName && engine_ && engine_->SaveFrameToBmp(pName) == 1) return S_OK;
  ShowMessage(kMsgStillFailed);
  return E_FAIL;
}

HRESULT CVideoCapture::RecordToFile(unsigned char* pFile) {
  if (!pFile) return E_FAIL;
  if (!EnsureEngineAndWindow()) return E_FAIL;
  const std::string path = reinterpret_cast<const char*>(pFile);
  const int r = engine_->BuildRecordGraph(device_, target_, width_, height_, path);
  if (r != 0) {
    engine_->Teardown();
    ShowMessage(r == kRecordFileNotWritable ? kMsgFileNotWritable + path : std::string(kMsgCaptureFailed));
    return E_FAIL;
  }
  return S_OK;
}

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

// The device chosen is the one the next preview, still and recording use,
// also when it is chosen before the first of them.
HRESULT CVideoCapture::SetCapDevice(int iDevice) {
  if (iDevice < 0) {
    if (!EnsureEngine()) return S_OK;  // the device dialog belongs to the engine
    const int c = engine_->ChooseDevice();
    if (c >= 0 && c < engine_->CountVideoDevices()) device_ = c;
  } else if (iDevice < static_cast<int>(CurrentVideoDevices().size())) {
    device_ = iDevice;
  }
  return S_OK;
}

}  // namespace strovik
