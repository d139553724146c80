/*
 * Draws the small icons from a few shared shapes laid out on a 16 x 16 grid. LoadAppIcon hands
 * pel::DrawnIconPixmap a callback that picks the drawing by number and returns whether there was
 * one. In the disc icons the mark must come after the disc, or the disc would cover it.
 */
#include "common/AppIcons.h"

#include "framework/IconLook.h"

#include <QPainterPath>

namespace {

void Check(QPainter& p, const QColor& colour, double width) {
  QPainterPath path;
  path.moveTo(4, 8.5);
  path.lineTo(7, 11.5);
  path.lineTo(12.5, 4.5);
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Disc leaves its fill brush set on the painter; without this the open path would be filled as a
  // triangle.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The inset is the distance from each side: 4 gives diagonals between 4 and 12.
void Cross(QPainter& p, const QColor& colour, double width, double inset) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(inset, inset), QPointF(16 - inset, 16 - inset));
  p.drawLine(QPointF(16 - inset, inset), QPointF(inset, 16 - inset));
}

void Disc(QPainter& p, const QColor& fill) {
  p.setPen(QPen(fill.darker(150), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

}  // namespace

QPixmap LoadAppIcon(UINT id, int size) {
  if (size <= 0) return {};
  return pel::DrawnIconPixmap(size, 16.0, false, [id](QPainter& p) {
    switch (id) {
      case IDI_TEXT_OK: Check(p, QColor(0, 140, 40), 2.4); return true;
      case IDI_TEXT_CANCEL: Cross(p, QColor(200, 30, 30), 2.4, 4); return true;
      case IDI_CANCEL:
        Disc(p, QColor(222, 40, 40));
        Cross(p, Qt::white, 1.8, 5.5);
        return true;
      case IDI_OK:
        Disc(p, QColor(30, 170, 60));
        Check(p, Qt::white, 1.8);
        return true;
      case IDI_COLOR:
        p.setPen(QPen(QColor(20, 40, 120), 1));
        p.setBrush(QColor(40, 90, 222));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
        // Without a pen the four 4 x 4 squares meet edge to edge, with no outlines between them.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 40, 40));
        p.drawRect(QRectF(4, 4, 4, 4));
        p.setBrush(QColor(40, 200, 60));
        p.drawRect(QRectF(8, 4, 4, 4));
        p.setBrush(QColor(255, 220, 40));
        p.drawRect(QRectF(4, 8, 4, 4));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 8, 4, 4));
        return true;
      case IDI_GRAY: Disc(p, QColor(128, 128, 128)); return true;
      default: return false;
    }
  });
}
