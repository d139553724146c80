#pragma once
// The playback object: plays a recording's clips as one sequence. The player
// arrives with the video work; until then its methods answer E_NOTIMPL.
#include "strovik/StrovikModule.h"

namespace strovik {

class CVideoPlay : public DualObject<IVideoPlay, CVideoPlay> {
 public:
  static constexpr const IID& kIid = IID_IVideoPlay;
  static const comrt::DispTable<IVideoPlay>& Table() { return VideoPlayTable(); }

  HRESULT InitFile(unsigned char* pFile) override;
  HRESULT ChangeFile(unsigned char* pFile) override;
  HRESULT Pause() override;
  HRESULT Run() override;
  HRESULT SetPos(LONG Pos) override;
};

}  // namespace strovik
