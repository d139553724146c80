#include "common/AppBitmaps.h"

#include "common/FontFaces.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

QImage drawSplash() {
  const int w = 360, h = 280;
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(GetRValue(kSplashKeyColour), GetGValue(kSplashKeyColour), GetBValue(kSplashKeyColour)));

  QPainter p(&img);
  // The card's outline is drawn without smoothing, so the window's shape has
  // no pink fringe.
  QPainterPath card;
  card.addRoundedRect(QRectF(0, 0, w, h), 22, 22);
  QLinearGradient bg(0, 0, 0, h);
  bg.setColorAt(0.0, QColor(58, 34, 70));
  bg.setColorAt(0.65, QColor(128, 62, 96));
  bg.setColorAt(1.0, QColor(196, 120, 120));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillPath(card, bg);

  p.setRenderHint(QPainter::Antialiasing, true);
  // A soft light behind the emblem.
  QRadialGradient glow(QPointF(250, 110), 150);
  glow.setColorAt(0.0, QColor(255, 220, 200, 90));
  glow.setColorAt(1.0, QColor(255, 220, 200, 0));
  p.fillRect(QRect(0, 0, w, h), glow);

  // Emblem: flowing strands of hair, a few curves fanning out.
  for (int i = 0; i < 7; ++i) {
    QPainterPath strand;
    const double s = i * 9.0;
    strand.moveTo(196 + s * 0.4, 36 + s * 0.3);
    strand.cubicTo(300 - s, 40 + s, 230 + s * 0.5, 150 - s * 0.4, 320 - s * 0.6, 205 - s);
    p.setPen(QPen(QColor(250, 206 - i * 8, 140 + i * 6, 210), 3.0 - i * 0.25, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(strand);
  }
  // A comb beneath them.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 236, 220, 230));
  p.drawRoundedRect(QRectF(208, 200, 112, 12), 5, 5);
  for (int i = 0; i < 14; ++i) p.drawRect(QRectF(212 + i * 7.6, 211, 3.2, 16));

  // Name and line beneath it.
  QFont title;
  ApplyFontFace(title, QStringLiteral("Times New Roman"));
  title.setPixelSize(58);
  title.setItalic(true);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(255, 246, 236));
  p.drawText(QRect(24, 92, 240, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pelmont"));
  QFont sub;
  ApplyFontFace(sub, QStringLiteral("Arial"));
  sub.setPixelSize(15);
  sub.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
  p.setFont(sub);
  p.setPen(QColor(250, 214, 196));
  p.drawText(QRect(28, 160, 240, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("HAIR DESIGN STUDIO"));

  // The status band: a light strip the status text is written on in black.
  p.setBrush(QColor(246, 238, 232));
  p.drawRect(QRect(0, 250, w, 25));
  p.setBrush(QColor(214, 170, 160));
  p.drawRect(QRect(0, 249, w, 1));
  p.end();

  // Everything outside the card becomes the see-through colour again, exactly,
  // whatever smoothing did near the edge.
  QImage shape(w, h, QImage::Format_RGB32);
  shape.fill(Qt::black);
  QPainter sp(&shape);
  sp.setRenderHint(QPainter::Antialiasing, false);
  sp.fillPath(card, Qt::white);
  sp.end();
  const QRgb key = qRgb(GetRValue(kSplashKeyColour), GetGValue(kSplashKeyColour), GetBValue(kSplashKeyColour));
  for (int y = 0; y < h; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qRed(in[x]) == 0) out[x] = key;
      else if ((out[x] & 0xFFFFFF) == (key & 0xFFFFFF)) out[x] = qRgb(255, 0, 252);  // never see-through inside
    }
  }
  return img;
}

}  // namespace

QImage LoadAppBitmap(UINT id) {
  switch (id) {
    case IDB_SPLASH: return drawSplash();
    default: return {};
  }
}
