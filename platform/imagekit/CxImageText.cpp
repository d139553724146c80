// CxImage::DrawStringEx: text drawn into a picture with Qt's fonts.
#include "imagekit/CxImage.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr long kMaxTextHeight = 2000;  // pixels; keeps the text block within reason

QColor FromColorRef(COLORREF c, int alpha = 255) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c), alpha); }
}  // namespace

// Draws the text into a transparent block of its own first, then mixes that block into the picture
// pixel by pixel, which works at any depth SetPixelColor handles. y counts from the top. The
// result is true even if the block falls wholly outside the picture.
bool CxImage::DrawStringEx(long x, long y, const tagCxTextInfo& info) {
  if (!IsValid() || info.text.empty()) return false;
  QFont font(QString::fromStdString(info.faceName));
  // The sign is ignored, so -24 and 24 both give a 24-pixel font. 0 becomes 1, since a pixel size
  // must be positive.
  const long height = std::clamp(std::labs(info.height), 1L, kMaxTextHeight);
  font.setPixelSize(int(height));
  font.setWeight(QFont::Weight(std::clamp(info.weight ? info.weight : 400L, 100L, 900L)));
  font.setItalic(info.italic);
  font.setUnderline(info.underline);
  font.setStrikeOut(info.strikeOut);
  const QFontMetrics metrics(font);

  QStringList lines = QString::fromStdString(info.text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
  // Starting at 1 keeps the block from having no width when the lines are all empty.
  int textWidth = 1;
  for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  const int lineHeight = metrics.height();
  const int outline = info.outline;
  // Room on each side for the box margin and outline: height 40, opaque, outline 2 gives 10 + 2 =
  // 12.
  const int pad = (info.opaque ? int(height) / 4 : 0) + outline;
  QImage block(textWidth + 2 * pad, lineHeight * int(lines.size()) + 2 * pad, QImage::Format_ARGB32);
  if (block.isNull()) return false;
  block.fill(Qt::transparent);
  {
    // The painter lives in its own scope so that it has finished with the block before the pixels
    // are read below.
    QPainter painter(&block);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const float opacity = std::clamp(info.opacity, 0.0f, 1.0f);
    if (info.opaque && opacity > 0.0f) {
      // The radius is a percentage of the text height, capped at 50: height 40 with 25 gives 10
      // pixels.
      const qreal radius = double(height) * std::min<int>(info.roundRadius, 50) / 100.0;
      painter.setPen(Qt::NoPen);
      // Opacity affects only this box; text and outline are drawn opaque.
      painter.setBrush(FromColorRef(info.backColor, int(std::lround(opacity * 255))));
      painter.drawRoundedRect(QRectF(block.rect()), radius, radius);
    }
    for (int i = 0; i < lines.size(); ++i) {
      const int advance = metrics.horizontalAdvance(lines[i]);
      const int free = textWidth - advance;
      // For a widest line of 100 and an advance of 60, centred text moves 20 right and
      // right-aligned text 40.
      const int left = pad + (info.align == 1 ? free / 2 : info.align == 2 ? free : 0);
      const QPointF baseline(left, pad + i * lineHeight + metrics.ascent());
      if (outline > 0) {
        QPainterPath path;
        path.addText(baseline, font, lines[i]);
        // A pen straddles the path, so twice the width leaves outline pixels outside the letters.
        // The fill must come second to cover the inner half.
        painter.strokePath(path, QPen(FromColorRef(info.backColor), 2.0 * outline, Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin));
        painter.fillPath(path, FromColorRef(info.foreColor));
      } else {
        painter.setFont(font);
        painter.setPen(FromColorRef(info.foreColor));
        painter.drawText(baseline, lines[i]);
      }
    }
  }

  // Blend the block over the picture: (x, y) is the text's corner, the block
  // reaches pad pixels beyond it.
  const long h = long(GetHeight());
  for (int by = 0; by < block.height(); ++by) {
    const long py = y - pad + by;  // rows from the top
    if (py < 0 || py >= h) continue;
    const QRgb* row = reinterpret_cast<const QRgb*>(block.constScanLine(by));
    for (int bx = 0; bx < block.width(); ++bx) {
      const long px = x - pad + bx;
      const int a = qAlpha(row[bx]);
      if (a == 0 || !IsInside(px, h - 1 - py)) continue;
      const RGBQUAD old = GetPixelColor(px, h - 1 - py, false);
      // Weighted average rounded to nearest: a = 128 with 255 over 0 gives 128.
      const auto mix = [a](int top, int under) { return BYTE((top * a + under * (255 - a) + 127) / 255); };
      RGBQUAD c{mix(qBlue(row[bx]), old.rgbBlue), mix(qGreen(row[bx]), old.rgbGreen), mix(qRed(row[bx]), old.rgbRed), 0};
      SetPixelColor(px, h - 1 - py, c, false);
      // Alpha is only ever raised, so text shows on transparent areas and never makes opaque ones
      // see-through.
      if (AlphaIsValid()) AlphaSet(px, h - 1 - py, std::max<BYTE>(AlphaGet(px, h - 1 - py), BYTE(a)));
    }
  }
  return true;
}
