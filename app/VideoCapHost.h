#pragma once
// The video-capture window's hold on the capture component: created by class
// identifier through the component runtime when the window opens, released
// when it closes. The window's own commands come with the video-capture view.
#include "framework/View.h"


struct IVideoCapture;

class CVideoCapHostView : public CView {
public:
  CVideoCapHostView();
  ~CVideoCapHostView() override;

  // Creates the capture component; on failure shows
  // "没有找到视频采集控件,请重新安装程序" and the window stays without it.
  void OnInitialUpdate() override;
  void OnDraw(QPainter& painter) override;

  // The component, or null when it could not be created.
  IVideoCapture* GetCapture() const { return m_pCapture; }

private:
  IVideoCapture* m_pCapture = nullptr;
};
