// The paint tools' cursors: simple line art on a transparent 32 x 32 picture,
// with a white halo under every dark line so they show on dark photos too.
#include "workspace/tools/ToolCursors.h"

#include "common/Resource.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <initializer_list>

namespace toolcursor {

namespace {

constexpr int kSize = 32;

QColor Paint(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Draws path filled with fill and outlined in black over a white halo.
void Shape(QPainter& p, const QPainterPath& path, const QColor& fill) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setBrush(fill);
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// A closed polygon through the points.
QPainterPath Poly(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  path.closeSubpath();
  return path;
}

void Pencil(QPainter& p, const QColor& body) {
  // From the tip at the bottom left up to the top right.
  const QPainterPath path = Poly({{1, 30}, {4, 21}, {22, 3}, {28, 9}, {10, 27}});
  Shape(p, path, body);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(4, 21), QPointF(10, 27));
  p.drawLine(QPointF(19, 6), QPointF(25, 12));
}

void Brush(QPainter& p, const QColor& body, int diameter) {
  QPainterPath path;
  const double r = diameter / 2.0;
  path.addEllipse(QPointF(15.5, 15.5), r, r);
  Shape(p, path, body);
  // The centre cross marks the hot spot.
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(15.5, 12), QPointF(15.5, 19));
  p.drawLine(QPointF(12, 15.5), QPointF(19, 15.5));
}

void Bucket(QPainter& p) {
  const QPainterPath pail = Poly({{8, 12}, {18, 4}, {28, 16}, {18, 26}});
  Shape(p, pail, QColor(200, 200, 210));
  // The paint pouring out, ending at the hot spot.
  QPainterPath drop;
  drop.moveTo(8, 12);
  drop.cubicTo(3, 15, 2, 22, 2, 28);
  drop.lineTo(5, 28);
  drop.cubicTo(5, 22, 7, 17, 10, 14);
  drop.closeSubpath();
  Shape(p, drop, QColor(40, 110, 220));
}

void Dropper(QPainter& p) {
  const QPainterPath body = Poly({{1, 30}, {3, 24}, {17, 10}, {21, 14}, {7, 28}});
  Shape(p, body, QColor(235, 235, 235));
  QPainterPath bulb;
  bulb.addEllipse(QPointF(24, 7), 5, 5);
  Shape(p, bulb, QColor(60, 60, 60));
}

void Eraser(QPainter& p) {
  const QPainterPath block = Poly({{4, 22}, {18, 8}, {28, 18}, {14, 30}});
  Shape(p, block, QColor(250, 250, 250));
  const QPainterPath band = Poly({{4, 22}, {9, 17}, {19, 27}, {14, 30}});
  Shape(p, band, QColor(230, 80, 90));
}

}  // namespace

QImage CursorImage(int id, COLORREF paint) {
  QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (id) {
    case IDC_TOOL_PENCIL: Pencil(p, Paint(paint)); break;
    case IDC_TOOL_BRUSH_SMALL: Brush(p, Paint(paint), 10); break;
    case IDC_TOOL_BRUSH_MEDIUM: Brush(p, Paint(paint), 16); break;
    case IDC_TOOL_BRUSH: Brush(p, Paint(paint), 24); break;
    case IDC_TOOL_FILL: Bucket(p); break;
    case IDC_TOOL_PICKER: Dropper(p); break;
    case IDC_TOOL_ERASER: Eraser(p); break;
    default: p.end(); return QImage();
  }
  return img;
}

QPoint CursorHotSpot(int id) {
  switch (id) {
    case IDC_TOOL_PENCIL:
    case IDC_TOOL_PICKER: return {1, 30};
    case IDC_TOOL_FILL: return {3, 29};
    case IDC_TOOL_ERASER: return {9, 25};
    default: return {15, 15};
  }
}

QCursor MakeToolCursor(int id, COLORREF paint) {
  const QImage img = CursorImage(id, paint);
  if (img.isNull()) return QCursor(Qt::ArrowCursor);
  const QPoint hot = CursorHotSpot(id);
  return QCursor(QPixmap::fromImage(img), hot.x(), hot.y());
}

}  // namespace toolcursor
