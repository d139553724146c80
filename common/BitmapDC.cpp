/*
 * Opens a painter on a new filled picture; Close ends the painter before moving the picture out,
 * since an image must not be taken while being painted.
 */
#include "common/BitmapDC.h"

#include <QColor>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <utility>

CBitmapDC::CBitmapDC(int width, int height, const QPaintDevice* compatible, COLORREF fill)
    : m_image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
  if (compatible != nullptr) {
    // Dots per inch to dots per metre: 96 / 0.0254 rounds to 3780.
    m_image.setDotsPerMeterX(std::lround(compatible->logicalDpiX() / 0.0254));
    m_image.setDotsPerMeterY(std::lround(compatible->logicalDpiY() / 0.0254));
  }
  m_image.fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
  m_painter = std::make_unique<QPainter>(&m_image);
}

CBitmapDC::~CBitmapDC() { m_painter.reset(); }

QImage CBitmapDC::Close() {
  if (!m_painter) return {};
  m_painter.reset();
  return std::exchange(m_image, QImage());
}
