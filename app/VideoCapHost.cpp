#include "app/VideoCapHost.h"

#include "framework/Prompt.h"
#include "comrt/Com.h"
#include "strovik/Strovik.h"

#include <QPainter>

CVideoCapHostView::CVideoCapHostView() = default;

CVideoCapHostView::~CVideoCapHostView() {
  if (m_pCapture) m_pCapture->Release();
}

void CVideoCapHostView::OnInitialUpdate() {
  void* p = nullptr;
  const HRESULT hr = CoCreateInstance(strovik::CLSID_VideoCapture, nullptr, CLSCTX_ALL, strovik::IID_IVideoCapture, &p);
  if (FAILED(hr) || !p) {
    pel::MessageBox("没有找到视频采集控件,请重新安装程序");
    return;
  }
  m_pCapture = static_cast<IVideoCapture*>(p);
  int have = 0;
  m_pCapture->IsHaveVideoDevice(&have);  // asked once; the answer is not kept
  CView::OnInitialUpdate();
}

void CVideoCapHostView::OnDraw(QPainter& painter) {
  painter.fillRect(rect(), Qt::black);
}
