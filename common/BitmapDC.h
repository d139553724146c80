#pragma once
// A picture to draw into, filled with one colour at the start, with a painter
// open on it. Close() ends the drawing and hands the picture over.
#include "base/WinTypes.h"

#include <QImage>
#include <QPainter>

#include <memory>

class QPaintDevice;

class CBitmapDC {
public:
  // compatible: a device whose resolution the picture takes (the screen's when null).
  CBitmapDC(int width, int height, const QPaintDevice* compatible = nullptr, COLORREF fill = RGB(255, 255, 255));
  ~CBitmapDC();
  CBitmapDC(const CBitmapDC&) = delete;
  CBitmapDC& operator=(const CBitmapDC&) = delete;

  // PRE: not closed.
  QPainter& painter() { return *m_painter; }
  QPainter* operator->() { return m_painter.get(); }

  // Ends the drawing and returns the picture; later calls return a null picture.
  QImage Close();

private:
  QImage m_image;
  std::unique_ptr<QPainter> m_painter;
};
