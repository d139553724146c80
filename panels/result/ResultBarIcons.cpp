/*
 * Draws the result bar's icons in code, so no image files are needed. ResultBarIcon asks for a
 * normal and a hot pixmap, and for both drawGlyph picks the painting function by command number.
 * The glyphs are given in coordinates of a 16 x 16 grid. Later shapes cover earlier ones, so the
 * order of the calls within a glyph matters.
 */
#include "panels/result/ResultBarIcons.h"

#include "framework/IconLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
const QColor kInk(40, 56, 88);
const QColor kBlue(58, 110, 200);
const QColor kGold(235, 180, 40);
const QColor kPaper(250, 250, 245);
const QColor kRed(200, 50, 50);

void folder(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  // The darker back is painted first; the front flap then covers its lower part and shares its
  // bottom edge at 13.5.
  p.setBrush(kGold.darker(110));
  p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(13.5, 5),
                           QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
  p.setBrush(kGold);
  p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(15, 7), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
}

void disk(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(4, 2, 8, 5));
  p.setBrush(QColor(60, 60, 70));
  p.drawRect(QRectF(4.5, 9.5, 7, 4.5));
  // The outline is switched off, as a 1-wide pen would swamp a shape just 2 wide.
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(9, 3, 2, 3));
}

void printer(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 1.5, 7, 5));
  p.setBrush(QColor(150, 155, 165));
  p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 10.5, 7, 4));
  p.setPen(QPen(kInk, 0.8));
  p.drawLine(QPointF(6, 12.5), QPointF(10, 12.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 170, 70));
  p.drawEllipse(QPointF(12.5, 8.5), 0.9, 0.9);
}

void preview(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 1.5, 9, 12));
  p.setPen(QPen(QColor(150, 160, 180), 0.8));
  for (double y : {4.0, 6.0, 8.0}) p.drawLine(QPointF(3, y), QPointF(8.5, y));
  p.setPen(QPen(kInk, 1.2));
  // An alpha of 220 lets the page lines shimmer through the lens, which is why the page is painted
  // first.
  p.setBrush(QColor(200, 225, 255, 220));
  p.drawEllipse(QPointF(9.5, 9.5), 3.2, 3.2);
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 12), QPointF(14.5, 14.5));
}

void bin(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(180, 190, 205));
  p.drawPolygon(QPolygonF({QPointF(3, 4.5), QPointF(13, 4.5), QPointF(12, 14.5), QPointF(4, 14.5)}));
  p.drawRect(QRectF(2, 2.5, 12, 2));
  p.drawRect(QRectF(6.5, 1, 3, 1.5));
  p.setPen(QPen(kInk, 0.8));
  // The ribs lean inwards with the tapering sides: from top to bottom x goes from 6 to 6.2, stays
  // at 8, and goes from 10 to 9.8.
  for (double x : {6.0, 8.0, 10.0}) p.drawLine(QPointF(x, 6.5), QPointF(x - (x - 8) * 0.1, 13));
  p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 8.5), QPointF(14.5, 12.5));
  p.drawLine(QPointF(14.5, 8.5), QPointF(10.5, 12.5));
}

// False tells DrawnIconPixmap that nothing was painted for this command.
bool drawGlyph(QPainter& p, int command) {
  switch (command) {
    case 852: folder(p); return true;
    case 853: disk(p); return true;
    case 854: printer(p); return true;
    case 855: preview(p); return true;
    case 872: bin(p); return true;
    default: return false;
  }
}

QPixmap draw(int command, int size, bool hot) {
  // 16.0 is the side of the glyph grid, whatever pixel size is asked for.
  return pel::DrawnIconPixmap(size, 16.0, hot, [command](QPainter& p) { return drawGlyph(p, command); });
}
}  // namespace

QIcon ResultBarIcon(int command, int size) {
  return pel::IconWithStates(draw(command, size, false), draw(command, size, true));
}
