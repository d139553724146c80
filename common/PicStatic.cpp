/*
 * Shows a borrowed picture, repainting through tagIMAGE_FRAME at the widget's current size.
 */
#include "common/PicStatic.h"

#include "imagekit/CxImage.h"
#include "common/ImageFunctions.h"

#include <QPainter>

CPicStatic::CPicStatic(QWidget* parent) : QWidget(parent) {}

void CPicStatic::SetImage(CxImage* image) {
  // Only the pointer is kept and each paint reads it, so the picture must outlive its use here.
  m_pImage = image;
  update();
}

void CPicStatic::paintEvent(QPaintEvent*) {
  if (m_pImage == nullptr || !m_pImage->IsValid()) return;
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const tagIMAGE_FRAME frame{RECT{0, 0, width(), height()}, m_pImage};
  frame.DrawImageFitted(&p);
}
