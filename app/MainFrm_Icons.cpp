// CMainFrame: the toolbar and menu images, drawn in code on a 24 x 24 grid
// and scaled to the size asked for.
#include "app/MainFrm.h"

#include "framework/IconLook.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {
// These six colours are shared by several glyphs, so a change here recolours all of them. A tint
// written as numbers inside a drawing function touches only that spot.
const QColor kInk(40, 56, 88);
const QColor kBlue(58, 110, 200);
const QColor kGreen(40, 150, 70);
const QColor kRed(210, 50, 50);
const QColor kGold(235, 180, 40);
const QColor kPaper(250, 250, 245);

// The sign picks the mark in the lens: any value but 0 draws the horizontal bar, and a value above
// 0 adds the vertical one, so 1 gives a plus, -1 a minus and 0 an empty lens. The handle starts at
// (15, 15), about 7.1 from the lens centre and so just outside the 6.5 radius; its thick round cap
// closes the gap.
void magnifier(QPainter& p, int sign) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
  p.setPen(QPen(kInk, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 15), QPointF(21, 21));
  p.setPen(QPen(kInk, 1.8));
  if (sign != 0) p.drawLine(QPointF(7, 10), QPointF(13, 10));
  if (sign > 0) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

// A U-turn arrow: its head points left (undo, rotate left) or right (mirrored).
void arrowArc(QPainter& p, bool left) {
  // The mirroring below changes the painter's transform. Without this save and the restore at the
  // end, whatever is drawn after a right-hand arrow would come out mirrored too. The pair also
  // puts back the caller's pen and brush.
  p.save();
  if (!left) {
    // Together the two calls map x to 24 - x, so the arrow tip at x = 2 lands at x = 22 and the
    // glyph stays inside the grid.
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  QPainterPath path;
  path.moveTo(7, 8);
  path.lineTo(14, 8);
  // Qt counts angles from three o'clock, counter-clockwise when positive. Starting at 90 (the top)
  // and sweeping -180 runs clockwise down the right side and ends at the bottom, (14.5, 19).
  path.arcTo(QRectF(9, 8, 11, 11), 90, -180);
  path.lineTo(8, 19);
  p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The path is open, but a brush would still fill it as if it were closed, turning the bend into
  // a solid half disc.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(8, 3), QPointF(8, 13)}));
  p.restore();
}

// The hill is placed by fractions of r, so it follows the frame's size, while the sun keeps its
// radius of 1.8. For the frame (2, 3, 16, 13) the bottom lies at y = 16, the peak at (8.4, 8.2)
// and the sun at (14, 6.9).
void picture(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(200, 225, 250));
  p.drawRect(r);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawPolygon(QPolygonF({r.bottomLeft(), r.bottomLeft() + QPointF(r.width() * 0.4, -r.height() * 0.6),
                           r.bottomLeft() + QPointF(r.width() * 0.7, -r.height() * 0.25), r.bottomRight()}));
  p.setBrush(kGold);
  p.drawEllipse(r.topRight() + QPointF(-r.width() * 0.25, r.height() * 0.3), 1.8, 1.8);
}

// A badge for "add" commands, drawn last so that it covers the picture below it. With the centre
// (18, 18) and radius 5 it spans 13 to 23 and just fits the grid.
void plus(QPainter& p, QPointF c) {
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawEllipse(c, 5, 5);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
  p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
}

// The body colours are set once for both shapes: the video camera adds a wedge at its right side,
// the still camera a viewfinder and a round lens in a lighter brush.
void camera(QPainter& p, bool video) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(90, 100, 120));
  if (video) {
    p.drawRoundedRect(QRectF(2, 7, 14, 11), 2, 2);
    p.drawPolygon(QPolygonF({QPointF(16, 10), QPointF(22, 7), QPointF(22, 18), QPointF(16, 15)}));
  } else {
    p.drawRoundedRect(QRectF(2, 7, 20, 13), 2, 2);
    p.drawRect(QRectF(8, 4, 7, 3));
    p.setBrush(QColor(160, 200, 240));
    p.drawEllipse(QPointF(12, 13.5), 4.5, 4.5);
  }
}

// Chooses by the number alone, without knowing the window: 32850 gets the camera here although a
// design window uses the same number for "Remove". Each case sets the pen and brush it needs,
// since the painter keeps those of the previous shape. False means that the id has no drawing.
bool drawGlyph(QPainter& p, UINT id) {
  switch (id) {
    case ID_FILE_OPEN:
      p.setPen(QPen(QColor(150, 110, 20), 1.2));
      p.setBrush(QColor(240, 200, 90));
      p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(9, 6), QPointF(11, 8), QPointF(20, 8), QPointF(20, 19),
                               QPointF(2, 19)}));
      p.setBrush(kGold);
      p.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(23, 11), QPointF(20, 19), QPointF(2, 19)}));
      return true;
    case ID_CAPTURE: camera(p, false); return true;
    case 32850:  // capture to BMP
      camera(p, false);
      plus(p, {18, 18});
      return true;
    case ID_NEW_VIDEO_CAPTURE: camera(p, true); return true;
    case 32939:  // start capture
      // The red dot goes on after the camera because it overlaps the wedge's upper edge.
      camera(p, true);
      p.setPen(Qt::NoPen);
      p.setBrush(kRed);
      p.drawEllipse(QPointF(18, 5), 3.5, 3.5);
      return true;
    case ID_EDIT_UNDO: arrowArc(p, true); return true;
    case ID_EDIT_REDO: arrowArc(p, false); return true;
    case 32855: {  // rotate left: a page and a turning arrow
      p.setPen(QPen(kInk, 1));
      p.setBrush(kPaper);
      p.drawRect(QRectF(9, 9, 11, 12));
      arrowArc(p, true);
      return true;
    }
    case 32856:
      p.setPen(QPen(kInk, 1));
      p.setBrush(kPaper);
      // The page is the mirror image of the one for rotate left: 9 to 20 becomes 4 to 15 under x =
      // 24 - x, matching the mirrored arrow drawn over it.
      p.drawRect(QRectF(4, 9, 11, 12));
      arrowArc(p, false);
      return true;
    case 33016:  // add to hair style result
      picture(p, QRectF(2, 3, 16, 13));
      plus(p, {18, 18});
      return true;
    case 33079:  // add to history
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(180, 120, 70));
      p.drawRect(QRectF(3, 3, 14, 17));
      p.setBrush(kPaper);
      p.drawRect(QRectF(6, 5, 9, 13));
      plus(p, {18, 18});
      return true;
    case ID_FILE_SAVE_AS:
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 1.5, 1.5);
      p.setBrush(kPaper);
      p.drawRect(QRectF(6, 3, 12, 7));
      p.setBrush(QColor(200, 200, 210));
      p.drawRect(QRectF(7, 14, 10, 7));
      return true;
    case 32869: {  // move
      p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 3), QPointF(12, 21));
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(9, 5), QPointF(15, 5)}));
      p.drawPolygon(QPolygonF({QPointF(12, 23), QPointF(9, 19), QPointF(15, 19)}));
      p.drawPolygon(QPolygonF({QPointF(1, 12), QPointF(5, 9), QPointF(5, 15)}));
      p.drawPolygon(QPolygonF({QPointF(23, 12), QPointF(19, 9), QPointF(19, 15)}));
      return true;
    }
    case 32916:  // select rect
      p.setPen(QPen(kInk, 1.5, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(3, 5, 18, 14));
      return true;
    case 32871:  // select (lasso)
      p.setPen(QPen(kInk, 1.5, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(3, 4, 18, 12));
      // Back to a solid pen, so the rope's tail is not dashed like the loop.
      p.setPen(QPen(kInk, 1.5));
      p.drawLine(QPointF(8, 15), QPointF(6, 21));
      return true;
    case 33003:  // paint brush
      p.setPen(QPen(QColor(120, 80, 40), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(20, 3), QPointF(11, 13));
      p.setPen(Qt::NoPen);
      p.setBrush(kRed);
      p.drawEllipse(QRectF(4, 12, 9, 9));
      return true;
    case 33001:  // pencil
      p.setPen(QPen(kInk, 1));
      p.setBrush(kGold);
      p.drawPolygon(QPolygonF({QPointF(17, 3), QPointF(21, 7), QPointF(8, 20), QPointF(4, 16)}));
      p.setBrush(QColor(240, 210, 170));
      p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(8, 20), QPointF(2, 22)}));
      return true;
    case 33005: {  // scissors
      p.setPen(QPen(kInk, 1.8));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(6, 18), 3, 3);
      p.drawEllipse(QPointF(18, 18), 3, 3);
      p.drawLine(QPointF(8, 16), QPointF(18, 3));
      p.drawLine(QPointF(16, 16), QPointF(6, 3));
      return true;
    }
    case 32848:  // crop
      p.setPen(QPen(kInk, 2));
      // Polylines are neither closed nor filled, so the two corners stay open angles and need no
      // brush setting.
      p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 18), QPointF(22, 18)}));
      p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(18, 6), QPointF(18, 22)}));
      return true;
    case 32786: magnifier(p, 1); return true;
    case 32787: magnifier(p, -1); return true;
    case 32874: magnifier(p, 0); return true;
    case 32788: {  // 1:1
      QFont f(QStringLiteral("Liberation Sans"));
      // A pixel size counts in the painter's own units, so the text grows with the grid and does
      // not depend on the screen's resolution.
      f.setPixelSize(11);
      f.setBold(true);
      p.setFont(f);
      p.setPen(kInk);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2, 4, 20, 16));
      p.drawText(QRectF(2, 4, 20, 16), Qt::AlignCenter, QStringLiteral("1:1"));
      return true;
    }
    case 32775:  // flip (upside down)
      p.setPen(QPen(kInk, 1));
      // The filled half stands for the picture and the hollow one for its reflection. They lie
      // symmetrically about y = 12, with bases at 10 and 14.
      p.setBrush(kBlue);
      p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(20, 10), QPointF(12, 2)}));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(20, 14), QPointF(12, 22)}));
      return true;
    case 32774:  // mirror (left to right)
      p.setPen(QPen(kInk, 1));
      p.setBrush(kBlue);
      p.drawPolygon(QPolygonF({QPointF(10, 4), QPointF(10, 20), QPointF(2, 12)}));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(QPolygonF({QPointF(14, 4), QPointF(14, 20), QPointF(22, 12)}));
      return true;
    case 32809:  // lighten (sun)
      p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap));
      for (int i = 0; i < 8; ++i) {
        // Eight rays, 45 degrees apart, run from radius 7 to 10. For i = 2 the ray goes from (12,
        // 19) to (12, 22), which is downwards because y grows towards the bottom. The disc keeps
        // clear of them with its radius of 4.5.
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                   QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
      }
      p.setBrush(kGold);
      p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
      return true;
    case 32810: {  // darken (moon)
      QPainterPath moon;
      moon.addEllipse(QPointF(12, 12), 9, 9);
      QPainterPath bite;
      bite.addEllipse(QPointF(16, 9), 8, 8);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(70, 70, 110));
      // The second disc is cut out of the shape instead of being painted over it, so the
      // background shows through beside the crescent.
      p.drawPath(moon.subtracted(bite));
      return true;
    }
    case 32794:  // resample: a small and a large frame
      p.setPen(QPen(kInk, 1.2));
      // No fill, so both outlines remain visible where the frames overlap.
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2, 10, 8, 8));
      p.drawRect(QRectF(8, 3, 14, 14));
      p.setPen(QPen(kBlue, 2));
      p.drawLine(QPointF(10, 14), QPointF(17, 7));
      return true;
    case 33004:  // fill (bucket)
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(200, 200, 210));
      p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(12, 3), QPointF(19, 10), QPointF(11, 18)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(QPointF(20, 17), 2.5, 3.5);
      return true;
    case 32886: {  // text
      QFont f(QStringLiteral("Liberation Serif"));
      f.setPixelSize(20);
      f.setBold(true);
      p.setFont(f);
      p.setPen(kInk);
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("A"));
      return true;
    }
    case 33008:  // colour picker
      p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 19), QPointF(15, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(17, 7), 4, 4);
      return true;
    case 33019:  // paint colour
      p.setPen(QPen(kInk, 1));
      p.setBrush(kRed);
      p.drawRect(QRectF(3, 3, 9, 9));
      p.setBrush(kGreen);
      p.drawRect(QRectF(12, 3, 9, 9));
      p.setBrush(kBlue);
      p.drawRect(QRectF(3, 12, 9, 9));
      p.setBrush(kGold);
      p.drawRect(QRectF(12, 12, 9, 9));
      return true;
    default:
      return false;
  }
}

// The drawing function never learns about hot; the flag goes only to DrawnIconPixmap, so both
// states have the same shape. 24.0 is the side of the grid that the glyph coordinates use.
QPixmap drawIcon(UINT id, int size, bool hot) {
  return pel::DrawnIconPixmap(size, 24.0, hot, [id](QPainter& p) { return drawGlyph(p, id); });
}
}  // namespace

// public static
QIcon CMainFrame::CommandIcon(UINT id, int size) {
  // The normal picture is drawn first because it also tells whether there is anything to show.
  // When it is null the caller gets an empty icon and the hot picture is not drawn at all.
  const QPixmap normal = drawIcon(id, size, false);
  if (normal.isNull()) return {};
  return pel::IconWithStates(normal, drawIcon(id, size, true));
}
