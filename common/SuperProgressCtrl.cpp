/*
 * Shapes a widget like the non-white pixels of a bitmap and paints a progress fill inside that
 * shape. Create derives the glyph mask, the fill region and the window mask from the bitmap in one
 * go. The setters only store a value and ask for a repaint. Render builds the whole picture from
 * the stored state, and paintEvent copies it to the screen.
 */
#include "common/SuperProgressCtrl.h"

#include "common/Regions.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {
COLORREF toColorref(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The colour t (0..1) of the way from a to b, channel by channel.
QColor blend(COLORREF a, COLORREF b, double t) {
  // The cast truncates: halfway from 0 to 255 is 127.5 and gives 127.
  const auto mix = [t](int x, int y) { return int(x + (y - x) * t); };
  return QColor(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}
}  // namespace

// The background is read from the palette once, here; later palette changes reach the outline
// colours but not the background.
CSuperProgressCtrl::CSuperProgressCtrl(QWidget* parent)
    : QWidget(parent), m_Background(toColorref(palette().color(QPalette::Button))) {}

BOOL CSuperProgressCtrl::Create(QWidget* parent, int x, int y, const QImage& bitmap, UINT id) {
  // Rejected before any member changes, so a failed call keeps the earlier shape.
  if (bitmap.isNull()) return FALSE;
  setParent(parent);
  m_nID = id;
  m_nWidth = bitmap.width();
  m_nHeight = bitmap.height();
  // The whole bitmap: a rectangle one pixel short would cut off the last
  // column and row of glyphs.
  setGeometry(x, y, m_nWidth, m_nHeight);
  m_glyphs = OpaqueMask(bitmap, RGB(255, 255, 255), 0);
  m_hRegion = RegionFromMask(m_glyphs, m_nWidth, m_nHeight);
  // The outline lies outside the glyphs; without the extra pixel the window mask would cut it off.
  setMask(InflateRegion(m_hRegion, 1, 1));
  show();
  return TRUE;
}

// The position is stored unclamped, so StepIt can pass the maximum: 95 plus a step of 10 gives
// 105. Render limits the share instead.
int CSuperProgressCtrl::SetPos(int pos) {
  const int old = m_nPosition;
  m_nPosition = pos;
  if (old != pos) update();
  return old;
}

int CSuperProgressCtrl::SetStep(int step) { return std::exchange(m_nStep, step); }

int CSuperProgressCtrl::StepIt() { return SetPos(m_nPosition + m_nStep); }

void CSuperProgressCtrl::SetRange(int lower, int upper) {
  m_nMin = lower;
  m_nMax = upper;
  update();
}

void CSuperProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = m_nMin;
  upper = m_nMax;
}

void CSuperProgressCtrl::SetColours(COLORREF first, COLORREF second) {
  m_Colour1 = first;
  m_Colour2 = second;
  update();
}

void CSuperProgressCtrl::SetBackColour(COLORREF colour) {
  m_Background = colour;
  update();
}

void CSuperProgressCtrl::SetFillStyle(int style) {
  m_nFillStyle = style;
  update();
}

QImage CSuperProgressCtrl::Render() const {
  const int w = std::max(1, width()), h = std::max(1, height());
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(toQColor(m_Background));

  // Share of the range done, 0..1: nothing filled at the minimum, every
  // glyph filled at the maximum.
  const int span = m_nMax - m_nMin;
  // With the range 0 to 100, position 25 gives 0.25. An empty or reversed range counts as nothing
  // done.
  const double done = span > 0 ? std::clamp(double(m_nPosition - m_nMin) / span, 0.0, 1.0) : 0.0;
  {
    // The inner scope ends the painter before the outline code writes to the image's scan lines
    // directly.
    QPainter p(&img);
    p.setClipRegion(m_hRegion);
    switch (m_nFillStyle) {
      case SolidFromTop: p.fillRect(QRect(0, 0, w, int(h * done + 0.5)), toQColor(m_Colour1)); break;
      case SolidFromLeft: p.fillRect(QRect(0, 0, int(w * done + 0.5), h), toQColor(m_Colour1)); break;
      case GradientFromTop:
        // The blend is taken over the full height, not the filled part, so a row keeps its colour
        // while the bar grows. Adding 0.5 rounds to the nearest row.
        for (int y = 0; y < int(h * done + 0.5); ++y) p.fillRect(QRect(0, y, w, 1), blend(m_Colour1, m_Colour2, double(y) / h));
        break;
      default:
        for (int x = 0; x < int(w * done + 0.5); ++x) p.fillRect(QRect(x, 0, 1, h), blend(m_Colour1, m_Colour2, double(x) / w));
        break;
    }
  }

  // Engraved outline: shadow where the glyph lies below-right, light where it
  // lies above-left.
  const QRgb shadow = palette().color(QPalette::Dark).rgb();
  const QRgb light = palette().color(QPalette::Light).rgb();
  // Outside the bitmap there is no glyph. Before Create both sizes are 0, so the empty mask is
  // never indexed.
  const auto glyph = [this](int x, int y) {
    return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight && m_glyphs[size_t(y) * size_t(m_nWidth) + size_t(x)];
  };
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Glyph pixels keep their fill. A pixel with glyphs on both diagonal sides becomes shadow,
      // as that test comes first.
      if (glyph(x, y)) continue;
      if (glyph(x + 1, y + 1)) row[x] = shadow;
      else if (glyph(x - 1, y - 1)) row[x] = light;
    }
  }
  return img;
}

void CSuperProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Render());
}
