/*
 * Paints the program's icons with QPainter calls instead of loading images. Three drawing
 * functions work in fixed grid coordinates, 32 x 32 or 16 x 16, and the public functions hand them
 * to pel::DrawnIconPixmap together with the matching grid size. A drawing function returns true
 * once it has painted and false when it has no picture for the request, as for an unknown tab.
 */
#include "app/PanelArt.h"

#include "framework/IconLook.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kInk(40, 56, 88);
const QColor kSkin(240, 200, 165);
const QColor kHair(120, 70, 35);
const QColor kHairLight(175, 110, 55);
const QColor kBlue(58, 110, 200);
const QColor kGreen(40, 150, 70);
const QColor kGold(235, 180, 40);

// On a 32 x 32 grid.
bool drawProgram(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 140, 210));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  // Shoulders and neck.
  p.setBrush(QColor(250, 250, 245));
  // Qt counts pie angles in sixteenths of a degree, so 180 * 16 draws the upper half of the
  // ellipse. Its centre lies at y = 23 + 8 = 31, on the badge's lower edge.
  p.drawPie(QRectF(5, 23, 22, 16), 0, 180 * 16);
  p.setBrush(kSkin);
  p.drawRect(QRectF(13.5, 19, 5, 6));
  // Face.
  p.drawEllipse(QRectF(10, 8, 12, 14));
  // A sweep of hair over the crown and down one side.
  QPainterPath hair;
  hair.moveTo(9, 17);
  hair.cubicTo(6, 6, 18, 1, 24, 7);
  hair.cubicTo(27, 11, 26, 19, 23.5, 24);
  hair.cubicTo(23, 18, 22, 13, 19, 11);
  hair.cubicTo(15, 13, 12, 12, 10.5, 17);
  hair.closeSubpath();
  QLinearGradient shade(QPointF(8, 4), QPointF(26, 22));
  shade.setColorAt(0, kHairLight);
  shade.setColorAt(1, kHair);
  p.setBrush(shade);
  p.setPen(QPen(kHair.darker(130), 0.8));
  p.drawPath(hair);
  // A comb across the lower left corner.
  p.save();
  // The origin moves to the comb before the turn, so the comb rotates about this point; a negative
  // angle turns counterclockwise. The last tooth (i = 5) spans x 9.5 to 10.5, inside the back,
  // which ends at 11.
  p.translate(7, 27);
  p.rotate(-35);
  p.setPen(Qt::NoPen);
  p.setBrush(kGold);
  p.drawRoundedRect(QRectF(-1, -2.5, 12, 2.5), 1, 1);
  for (int i = 0; i < 6; ++i) p.drawRect(QRectF(-0.5 + i * 2, 0, 1, 3));
  p.restore();
  return true;
}

// On a 16 x 16 grid.
bool drawTab(QPainter& p, int tab) {
  switch (tab) {
    case 0: {  // hair: three wavy strands
      // Without this, a brush left on the painter would fill the open curve.
      p.setBrush(Qt::NoBrush);
      for (int i = 0; i < 3; ++i) {
        QPainterPath strand;
        const double x = 4 + i * 4;
        strand.moveTo(x, 1.5);
        strand.cubicTo(x + 3, 5, x - 3, 9, x, 14.5);
        p.setPen(QPen(i == 1 ? kHairLight : kHair, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(strand);
      }
      return true;
    }
    case 1:  // customer: a bust
      p.setPen(QPen(kInk, 0.8));
      p.setBrush(kBlue);
      p.drawPie(QRectF(2, 9, 12, 12), 0, 180 * 16);
      p.setBrush(kSkin);
      p.drawEllipse(QRectF(5, 2, 6, 7));
      return true;
    case 2:  // picture: a framed landscape
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(200, 225, 250));
      p.drawRect(QRectF(1.5, 3.5, 13, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(6, 8), QPointF(9, 11), QPointF(11, 9), QPointF(14, 13)}));
      p.setBrush(kGold);
      p.drawEllipse(QPointF(11.5, 6), 1.4, 1.4);
      return true;
    default:
      return false;
  }
}

// On a 16 x 16 grid: a panel with a tab strip.
bool drawCaption(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(2, 2, 12, 3));
  p.setBrush(kHairLight);
  p.drawRect(QRectF(3.5, 7, 4, 3));
  p.drawRect(QRectF(8.5, 7, 4, 3));
  p.setBrush(kGreen);
  p.drawRect(QRectF(3.5, 11, 4, 2.5));
  return true;
}
}  // namespace

QPixmap ProgramIconPixmap(int size) { return pel::DrawnIconPixmap(size, 32.0, false, drawProgram); }

QIcon ProgramIcon() {
  QIcon icon;
  // Paints the picture anew at each size, so the small icons are not scaled down from a large one.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(ProgramIconPixmap(size));
  return icon;
}

QIcon ToolPanelTabIcon(int tab) {
  // The callback receives just the painter, so the lambda carries the tab number; 16.0 has to
  // match the grid drawTab uses.
  return pel::IconWithStates(pel::DrawnIconPixmap(16, 16.0, false, [tab](QPainter& p) { return drawTab(p, tab); }));
}

QIcon ToolPanelCaptionIcon() { return pel::IconWithStates(pel::DrawnIconPixmap(16, 16.0, false, drawCaption)); }
