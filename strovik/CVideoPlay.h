#pragma once
// The playback object: plays a recording's clips as one sequence in its own
// window. Every method returns S_OK.
#include "strovik/StrovikModule.h"

#include <memory>

namespace strovik {

class CClipPlayer;
class CVideoWindowDlg;

class CVideoPlay : public DualObject<IVideoPlay, CVideoPlay> {
 public:
  static constexpr const IID& kIid = IID_IVideoPlay;
  static const comrt::DispTable<IVideoPlay>& Table() { return VideoPlayTable(); }

  CVideoPlay();
  ~CVideoPlay();

  HRESULT InitFile(unsigned char* pFile) override;
  HRESULT ChangeFile(unsigned char* pFile) override;
  HRESULT Pause() override;
  HRESULT Run() override;
  HRESULT SetPos(LONG Pos) override;

 private:
  bool EnsurePlayer();

  std::unique_ptr<CClipPlayer> engine_;
  std::unique_ptr<CVideoWindowDlg> window_;
};

}  // namespace strovik
