#pragma once
// The capture object: preview, stills, recordings and clip sequences of a
// capture device. The engine arrives with the video work; until then the
// methods that need it answer E_NOTIMPL.
#include "strovik/StrovikModule.h"

#include <string>

namespace strovik {

class CVideoCapture : public DualObject<IVideoCapture, CVideoCapture> {
 public:
  static constexpr const IID& kIid = IID_IVideoCapture;
  static const comrt::DispTable<IVideoCapture>& Table() { return VideoCaptureTable(); }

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

 protected:
  // Mode values: 0 preview, 10 recording requested.
  int m_mode = 0;
  HWND m_hWnd = 0;
  int m_device = 0;
  // Wanted capture size before any preview ran.
  int m_width = 1280;
  int m_height = 1024;
  std::string m_recordDir;
};

}  // namespace strovik
