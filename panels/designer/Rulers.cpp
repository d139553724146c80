/*
 * Paints the measuring strips and the corner square, each composed in an off-screen image and then
 * copied to the widget. A new start position, unit or zoom goes through ValueChanged, which also
 * withdraws the pointer, while a new pointer position only repaints. These repaints are
 * synchronous, so each setter first returns early when nothing changed. PaintRuler gets its
 * spacing from rulers::ScaleOf and layers marks and labels, then the frame, then the pointer;
 * later layers cover earlier ones, so that order matters.
 */
#include "panels/designer/Rulers.h"

#include "ruvex/FontMap.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace rulers {

// At 96 dpi an inch is 96 pixels in 8 parts of 12, and a centimetre about 37.8 pixels in 2 parts.
// For an unknown unit the outputs stay untouched, so callers must test the result before using
// them.
bool ScaleOf(int units, int dpi, double* major, int* parts) {
  switch (units) {
    case 0: *major = 100.0; *parts = 10; return true;
    case 1: *major = dpi; *parts = 8; return true;
    case 2: *major = dpi * 0.3937007874015748; *parts = 2; return true;
    default: return false;
  }
}

}  // namespace rulers

namespace {

// GDI-style lines: from a to b, b itself not drawn. Only straight lines
// along an axis are used here.
void GdiLine(QPainter& painter, int x0, int y0, int x1, int y1) {
  // Qt draws both end points, so the far end is pulled back one pixel towards the start; a line of
  // no length draws nothing.
  if (x0 == x1) {
    if (y1 == y0) return;
    painter.drawLine(x0, y0, x1, y1 > y0 ? y1 - 1 : y1 + 1);
  } else {
    painter.drawLine(x0, y0, x1 > x0 ? x1 - 1 : x1 + 1, y1);
  }
}

// A frame with no fill on the rectangle l..r-1, t..b-1.
void FrameRect(QPainter& painter, const QRect& r, const QColor& color) {
  if (r.width() < 1 || r.height() < 1) return;
  painter.setPen(QPen(color, 0));
  painter.setBrush(Qt::NoBrush);
  // An outlined rectangle in Qt reaches one pixel past its width and height, hence the reduction
  // by 1.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
}

// The label font: "Arial", normal weight, character height thickness - 14 pixels.
QFont LabelFont(int thickness) {
  ruvex::CEntityFont f;
  f.family = QStringLiteral("Arial");
  QFont font = ruvex::MakeFont(f, std::max(1, thickness - 14));
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

CRulerBase::CRulerBase(QWidget* parent, bool horizontal) : QWidget(parent), m_horizontal(horizontal) {
  // Every pixel is drawn by paintEvent: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRulerBase::ValueChanged() {
  // The old pointer mark belongs to the previous scale. With -1 stored, even an unchanged mouse
  // coordinate passes the comparison in SetPointerPos and shows the pointer again.
  if (m_pointer != -1) m_pointer = -1;
  repaint();
}

void CRulerBase::SetStartPos(int startPos) {
  if (startPos == m_startPos) return;
  m_startPos = startPos;
  ValueChanged();
}

void CRulerBase::SetMeasurements(int units) {
  if (units == m_units) return;
  m_units = units;
  ValueChanged();
}

void CRulerBase::SetZoom(double zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  ValueChanged();
}

void CRulerBase::SetPointerPos(int pointer) {
  if (pointer == m_pointer) return;
  m_pointer = pointer;
  repaint();
}

void CRulerBase::paintEvent(QPaintEvent*) {
  // Drawn into a memory picture of the client size, then copied in one go.
  QImage buffer(size(), QImage::Format_RGB32);
  {
    QPainter mem(&buffer);
    PaintRuler(mem);
  }
  // The inner block has ended the painter on the buffer by now, so the picture is complete before
  // it is copied.
  QPainter painter(this);
  painter.drawImage(0, 0, buffer);
}

void CRulerBase::DrawMajor(QPainter& painter, int p, int label, int dpi) const {
  (void)dpi;
  const QRect client = rect();
  const int left = client.left(), top = client.top();
  const int right = client.left() + client.width(), bottom = client.top() + client.height();
  const int thickness = m_horizontal ? client.height() : client.width();
  painter.setPen(QPen(Qt::black, 0));
  painter.setFont(LabelFont(thickness));
  const QString text = QString::number(label);
  if (m_horizontal) {
    GdiLine(painter, p, top + 5, p, bottom - 5);
    // QRect built from two points includes both, hence the -1 terms. With p = 96 and thickness 24
    // the box spans 72 to 119, 48 pixels centred on the mark.
    const QRect box(QPoint(p - thickness, top + 5), QPoint(p + thickness - 1, bottom - 5 - 1));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  } else {
    GdiLine(painter, left + 3, p, left + 5, p);
    GdiLine(painter, right - 5, p, right - 3, p);
    const int h = painter.fontMetrics().height();
    const QRect box(QPoint(left + 3, p - h / 2), QPoint(right - 3 - 1, p + h / 2 - 1));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  }
}

void CRulerBase::PaintRuler(QPainter& painter) const {
  const QRect client = rect();
  const int left = client.left(), top = client.top();
  const int right = client.left() + client.width(), bottom = client.top() + client.height();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(client, Qt::white);

  const int dpi = m_horizontal ? logicalDpiX() : logicalDpiY();
  double major = 0;
  int parts = 1;
  if (rulers::ScaleOf(m_units, dpi, &major, &parts)) {
    // Rounded to whole pixels so that major marks are evenly spaced: centimetres at 96 dpi and
    // zoom 0.5 give 18.9, so the step is 19.
    const int step = static_cast<int>(m_zoom * major + 0.5);
    // A step under one pixel would never reach the far edge: no scale then.
    if (step >= 1) {
      const double part = static_cast<double>(step) / parts;
      const int farEdge = m_horizontal ? right : bottom;
      long long p = -static_cast<long long>(m_startPos);
      int label = 0;
      // Major positions a whole step before the near edge draw nothing
      // visible: skip them at once, keeping the count.
      if (p + step < 0) {
        // With a start position of 1000 and a step of 96, p is -1000 and skip is 904 / 96 = 9,
        // giving p = -136 and label 9. The loop then reaches label 11 at 56, which is 11 * 96 -
        // 1000.
        const long long skip = (-p - step) / step;
        p += skip * step;
        label += static_cast<int>(skip);
      }
      for (; p < farEdge; p += step, ++label) {
        painter.setPen(QPen(Qt::black, 0));
        for (int i = 0; i < parts; ++i) {
          // The part width stays fractional and is rounded per mark, so errors do not add up: a
          // step of 19 in 2 parts puts the middle mark at p + 10.
          const int m = static_cast<int>(std::trunc(i * part + static_cast<double>(p) + 0.5));
          if (m_horizontal)
            GdiLine(painter, m, top + 11, m, bottom - 11);
          else
            GdiLine(painter, left + 11, m, right - 11, m);
        }
        // A major mark before the near edge gets no label, but its parts are still drawn because
        // some may be visible.
        if (p >= 0) DrawMajor(painter, static_cast<int>(p), label, dpi);
      }
    }
  }

  const QPalette pal = palette();
  FrameRect(painter, client, pal.color(QPalette::Shadow));
  FrameRect(painter, client.adjusted(1, 1, -1, -1), pal.color(QPalette::Button));
  FrameRect(painter, client.adjusted(2, 2, -2, -2), pal.color(QPalette::Button));
  FrameRect(painter, client.adjusted(3, 3, -3, -3), pal.color(QPalette::Dark));

  if (m_pointer != -1) {
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    const int x = m_pointer, y = m_pointer;
    if (m_horizontal) {
      // The polyline does not close itself, so the first point is repeated. In a 24 pixel ruler
      // the tip lies at 21, inside the frame's pixels 20 to 23, so the pointer must be painted
      // after the frame.
      const QPoint pts[] = {{x - 2, bottom - 8}, {x + 2, bottom - 8}, {x, bottom - 3}, {x - 2, bottom - 8}};
      painter.drawPolyline(pts, 4);
    } else {
      const QPoint pts[] = {{right - 8, y - 2}, {right - 3, y}, {right - 8, y + 2}, {right - 8, y - 2}};
      painter.drawPolyline(pts, 4);
    }
  }
}

// ------------------------------------------------------------------ corner box

CCornerBox::CCornerBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CCornerBox::paintEvent(QPaintEvent*) {
  QImage buffer(size(), QImage::Format_RGB32);
  {
    QPainter mem(&buffer);
    mem.setRenderHint(QPainter::Antialiasing, false);
    const QPalette pal = palette();
    mem.fillRect(buffer.rect(), pal.color(QPalette::Button));
    // A raised edge inset by 2 pixels: light top and left, dark right and bottom.
    const int left = 2, top = 2, right = width() - 2, bottom = height() - 2;
    if (right - left >= 2 && bottom - top >= 2) {
      mem.setPen(QPen(pal.color(QPalette::Light), 0));
      mem.drawLine(left, bottom - 1, left, top);
      mem.drawLine(left, top, right - 1, top);
      mem.setPen(QPen(pal.color(QPalette::Dark), 0));
      // Drawn after the light lines, so the shared top right and bottom left corner pixels end up
      // dark.
      mem.drawLine(right - 1, top, right - 1, bottom - 1);
      mem.drawLine(right - 1, bottom - 1, left, bottom - 1);
    }
  }
  QPainter painter(this);
  painter.drawImage(0, 0, buffer);
}
