#include "tavolin/DirectDraw.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavolin {

namespace {

bool Whole(double v) { return std::abs(v) < double(1 << 24) && v == std::floor(v); }

// The painter's user clip in device pixels when it is exactly one whole-pixel
// rectangle (a fractional rectangle or a path would be rasterised by the
// engine's own rules); false otherwise.
bool UserClipRect(const QPainter& painter, QPoint offset, QRect& rect) {
  const QRegion region = painter.clipRegion();
  if (region.rectCount() > 1) return false;
  const QRect bounds = region.boundingRect();
  if (QRectF(bounds) != painter.clipBoundingRect()) return false;
  rect = bounds.translated(offset);
  return true;
}

// QPainter's dot pattern for a 1-pixel pen: one pixel on, two off, counted
// in pixels along the outline from its top-left corner (position 0) to the
// right, down, left and up back to it (position 2 * (width + height)). The
// dots are the positions 1, 4, 7, ...: the corner itself is drawn only as
// the outline's last pixel, when that position is a dot.
constexpr int kDotPeriod = 3;
constexpr int kFirstDot = 1;

// The dots of one side: pixels start + k * step for k in 0 .. length, at
// outline positions from + k, inside `area`.
void WriteSide(const QRect& area, uchar* bits, qsizetype stride, QPoint start, QPoint step, int from, int length,
               std::uint32_t pixel) {
  // The range of k whose pixel lies inside the area, along x or along y.
  int lo = 0, hi = length;
  const auto clamp = [&](int at, int dir, int min, int max) {
    if (dir == 0) {
      if (at < min || at > max) hi = -1;
    } else if (dir > 0) {
      lo = std::max(lo, min - at);
      hi = std::min(hi, max - at);
    } else {
      lo = std::max(lo, at - max);
      hi = std::min(hi, at - min);
    }
  };
  clamp(start.x(), step.x(), area.left(), area.right());
  clamp(start.y(), step.y(), area.top(), area.bottom());
  if (lo > hi) return;
  // The first dot at or after k = lo.
  const int position = std::max(from + lo, kFirstDot);
  int k = position + ((kFirstDot - position) % kDotPeriod + kDotPeriod) % kDotPeriod - from;
  for (; k <= hi; k += kDotPeriod) {
    const int x = start.x() + k * step.x(), y = start.y() + k * step.y();
    reinterpret_cast<std::uint32_t*>(bits + qsizetype(y) * stride)[x] = pixel;
  }
}

}  // namespace

bool FindDirectTarget(QPainter& painter, DirectTarget& target) {
  QPaintEngine* engine = painter.paintEngine();
  if (!painter.isActive() || !engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return false;
  // A shared image would be copied by bits(), away from the engine's buffer.
  if (image->isNull() || !image->isDetached() || image->devicePixelRatio() != 1.0) return false;
  if (!painter.device() || painter.device()->devicePixelRatioF() != 1.0) return false;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) return false;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate || !Whole(t.dx()) || !Whole(t.dy())) return false;
  const QPoint offset(int(t.dx()), int(t.dy()));
  QRegion clip(image->rect());
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) clip &= system;
  if (painter.hasClipping()) {
    QRect user;
    if (!UserClipRect(painter, offset, user)) return false;
    clip &= user;
  }
  target.image = image;
  target.offset = offset;
  target.clip = clip;
  return true;
}

void WriteDottedRect(const DirectTarget& target, QPoint topLeft, int width, int height, QRgb colour) {
  if (!target.image || width < 0 || height < 0) return;
  uchar* bits = target.image->bits();
  const qsizetype stride = target.image->bytesPerLine();
  const int w = width, h = height;
  const QPoint topRight = topLeft + QPoint(w, 0), bottomRight = topLeft + QPoint(w, h),
               bottomLeft = topLeft + QPoint(0, h);
  for (const QRect& area : target.clip) {
    WriteSide(area, bits, stride, topLeft, QPoint(1, 0), 0, w, colour);
    WriteSide(area, bits, stride, topRight, QPoint(0, 1), w, h, colour);
    WriteSide(area, bits, stride, bottomRight, QPoint(-1, 0), w + h, w, colour);
    WriteSide(area, bits, stride, bottomLeft, QPoint(0, -1), 2 * w + h, h, colour);
  }
}

void DrawDottedRect(QPainter& painter, const QRectF& rect, QRgb colour) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBackgroundMode(Qt::TransparentMode);
  QPen pen{QColor::fromRgba(colour)};
  pen.setWidth(1);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A rectangle of negative width or height is drawn from another corner.
  const QRectF& r = rect;
  DirectTarget target;
  if (qAlpha(colour) == 255 && r.width() >= 0 && r.height() >= 0 && Whole(r.left()) && Whole(r.top()) &&
      Whole(r.width()) && Whole(r.height()) && FindDirectTarget(painter, target)) {
    const QPoint topLeft = QPoint(int(r.left()), int(r.top())) + target.offset;
    const QRect outline(topLeft, QSize(int(r.width()) + 1, int(r.height()) + 1));
    // QPainter cuts a side that runs more than one pixel beyond its image,
    // and the dots after the cut follow another phase; such outlines are
    // drawn through it. (Its clip rectangle cuts the dots without moving them.)
    const QRegion system = painter.paintEngine()->systemClip();
    if (target.image->rect().adjusted(-1, -1, 1, 1).contains(outline) &&
        (system.isEmpty() || system.boundingRect().contains(outline))) {
      WriteDottedRect(target, topLeft, int(r.width()), int(r.height()), colour);
      return;
    }
  }
  painter.drawRect(rect);
}

}  // namespace tavolin
