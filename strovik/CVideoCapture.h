#pragma once
// The capture object: preview of a capture device in a window, still frames,
// recordings and numbered clip sequences with their clip index.
//
// Results: E_FAIL after the message when a preview, a recording or a still
// cannot be made; S_OK otherwise. A preview or recording start that fails
// leaves no graph running: the one before it (a recording too) has ended.
#include "strovik/CClipIndex.h"
#include "strovik/StrovikModule.h"

#include <memory>
#include <string>

namespace strovik {

class CRecordGraph;
class CVideoWindowDlg;
class CVideoSettingsDlg;

// GetPlayListName's buffer must hold this many bytes: the longest index path
// and its terminator.
inline constexpr std::size_t kPlayListNameBytes = 4096;

class CVideoCapture : public DualObject<IVideoCapture, CVideoCapture> {
 public:
  static constexpr const IID& kIid = IID_IVideoCapture;
  static const comrt::DispTable<IVideoCapture>& Table() { return VideoCaptureTable(); }

  CVideoCapture();
  ~CVideoCapture();

  HRESULT StartCapture() override;
  HRESULT StartRecord() override;
  HRESULT EndRecord() override;
  HRESULT Stop() override;
  HRESULT Run() override;
  HRESULT AddLabel(char* pLabel, LONG Second) override;
  HRESULT DisplayControl() override;
  HRESULT SetRecordDir(char* pDir) override;
  HRESULT CreateNewRecord(unsigned char* pFileName) override;
  HRESULT StartRecord2(LONG MilliSecond) override;
  HRESULT IsHaveVideoDevice(int* pHave) override;
  HRESULT IsHaveAudioDevice(int* pHave) override;
  HRESULT Clear() override;
  HRESULT GetPlayListName(unsigned char* pName) override;
  HRESULT StartCaptureToWindow(HWND hWnd) override;
  HRESULT SetVideoRect(int x, int y, int cx, int cy) override;
  HRESULT GetVideoSize(int* pHeight, int* pWeight) override;
  HRESULT CaptureToBmp(char* pName) override;
  HRESULT RecordToFile(unsigned char* pFile) override;
  HRESULT SetWnd(HWND hWnd) override;
  HRESULT DisplayFormat() override;
  HRESULT SetCapDevice(int iDevice) override;

 private:
  bool EnsureEngine();
  bool EnsureEngineAndWindow();

  std::unique_ptr<CRecordGraph> engine_;
  std::unique_ptr<CVideoWindowDlg> window_;
  std::unique_ptr<CVideoSettingsDlg> settings_;
  // Mode bits: 1 preview built, 4 stopped, 8 running; 9 after a preview
  // start, 10 after StartRecord. Only bit 0 is read (by DisplayFormat).
  int mode_ = 0;
  std::string recordName_;
  std::string recordRoot_;  // host executable's folder + "/video"
  int width_ = 1280;        // wanted capture size
  int height_ = 1024;
  CClipIndex index_;
  std::string indexPath_;  // at most kMaxIndexPath bytes; empty when none
  HWND target_ = 0;
  int device_ = 0;
};

}  // namespace strovik
