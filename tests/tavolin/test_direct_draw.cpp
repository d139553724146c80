// The dotted outline written straight into the painter's image: the same
// pixels as QPainter's own drawRect with a 1-pixel dotted pen, for every small
// size (the dot pattern's phase around each corner), at offsets, partly
// outside the image, under clips and translations, in both image formats.
#include "tavolin/DirectDraw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr QRgb kColour = 0xFFA4D1FF;

struct PainterSetup {
  QPoint translate;
  QRect clip;            // empty: none
  bool pathClip = false;  // a clip QPainter rasterises itself: drawn through the painter
};

QImage Background(QSize size, QImage::Format format) {
  QImage image(size, format);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, 90));
  return image;
}

QImage Draw(QImage image, const PainterSetup& setup, const std::function<void(QPainter&)>& draw, bool* direct = nullptr) {
  QPainter painter(&image);
  painter.translate(setup.translate);
  if (!setup.clip.isEmpty()) painter.setClipRect(setup.clip);
  if (setup.pathClip) {
    QPainterPath path;
    path.addEllipse(QRectF(2, 3, 40, 30));
    painter.setClipPath(path, Qt::IntersectClip);
  }
  if (direct) {
    tavolin::DirectTarget target;
    *direct = tavolin::FindDirectTarget(painter, target);
  }
  draw(painter);
  painter.end();
  return image;
}

void DrawByQt(QPainter& painter, const QRectF& rect) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen{QColor::fromRgba(kColour)};
  pen.setWidth(1);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect);
}

// The first pixel where the two differ, or "" when none does.
std::string FirstDifference(const QImage& expected, const QImage& actual) {
  if (expected == actual) return {};
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (expected.pixel(x, y) != actual.pixel(x, y))
        return "(" + std::to_string(x) + "," + std::to_string(y) + "): expected " +
               std::to_string(expected.pixel(x, y)) + ", got " + std::to_string(actual.pixel(x, y));
  return {};
}

// Both DrawDottedRect and, where the outline lies on whole pixels inside the
// image or at most one pixel beyond it, WriteDottedRect itself (so that a fallback cannot hide a wrong
// phase) set the pixels QPainter sets.
void ExpectSameAsQt(QSize imageSize, const QRectF& rect, const PainterSetup& setup, bool expectDirect) {
  const bool inside = QRectF(QPointF(-1, -1), QSizeF(imageSize) + QSizeF(2, 2))
                          .contains(QRectF(rect.topLeft() + setup.translate, rect.size() + QSizeF(1, 1))) &&
                      rect.width() >= 0 && rect.height() >= 0 && rect.toRect() == rect;
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    SCOPED_TRACE(format == QImage::Format_RGB32 ? "RGB32" : "ARGB32_Premultiplied");
    const QImage background = Background(imageSize, format);
    const QImage expected = Draw(background, setup, [&](QPainter& p) { DrawByQt(p, rect); });
    ASSERT_NE(expected, background);  // something of the outline shows
    bool direct = false;
    const QImage drawn =
        Draw(background, setup, [&](QPainter& p) { tavolin::DrawDottedRect(p, rect, kColour); }, &direct);
    EXPECT_EQ(direct, expectDirect);
    ASSERT_EQ(FirstDifference(expected, drawn), "");
    if (!direct || !inside) continue;
    const QImage written = Draw(background, setup, [&](QPainter& p) {
      tavolin::DirectTarget target;
      ASSERT_TRUE(tavolin::FindDirectTarget(p, target));
      tavolin::WriteDottedRect(target, rect.toRect().topLeft() + target.offset, int(rect.width()),
                               int(rect.height()), kColour);
    });
    ASSERT_EQ(FirstDifference(expected, written), "") << "written directly";
  }
}

std::string Label(const QRectF& r, const PainterSetup& s) {
  return "rect " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + " translate " + std::to_string(s.translate.x()) + "," +
         std::to_string(s.translate.y()) + " clip " + std::to_string(s.clip.x()) + "," + std::to_string(s.clip.y()) +
         " " + std::to_string(s.clip.width()) + "x" + std::to_string(s.clip.height()) +
         (s.pathClip ? " path clip" : "");
}

TEST(DirectDraw, DottedRectSetsQtsPixelsForEverySmallSize) {
  const QSize image(20, 19);
  const std::vector<int> sizes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
  // The last ones partly outside the image: by one pixel (as QPainter's own
  // outline), then by more (through QPainter).
  const std::vector<QPoint> at = {{0, 0}, {3, 2}, {1, 4}, {-1, -1}, {-1, 5}, {5, -1}, {-2, -1}, {-1, -3}, {8, 9}};
  const std::vector<PainterSetup> setups = {
      {},
      {QPoint(2, 1), QRect(), false},
      {QPoint(0, 0), QRect(6, 3, 4, 20), false},   // cuts the top and bottom sides
      {QPoint(-1, 3), QRect(0, 6, 30, 4), false},  // cuts the left and right sides, translated
      {QPoint(0, 0), QRect(5, 5, 3, 3), false},    // cuts every side far from its ends
  };
  for (int w : sizes)
    for (int h : sizes) {
      if (w == 0 && h == 0) continue;  // nothing drawn at all
      for (QPoint p : at)
        for (const PainterSetup& s : setups) {
          const QRectF rect(p, QSizeF(w, h));
          SCOPED_TRACE(Label(rect, s));
          // Only where some dot shows: a rectangle wholly clipped away proves nothing.
          const QImage probe = Background(image, QImage::Format_RGB32);
          if (Draw(probe, s, [&](QPainter& pt) { DrawByQt(pt, rect); }) == probe) continue;
          ExpectSameAsQt(image, rect, s, true);
        }
    }
}

TEST(DirectDraw, DottedRectSetsQtsPixelsForLargeAndClippedOutlines) {
  struct Case {
    QRectF rect;
    PainterSetup setup;
    bool direct;  // whether the painter is a direct target (the rectangle decides the rest)
  };
  const std::vector<Case> cases = {
      {{0, 0, 1099, 799}, {}, true},  // a layer as large as the image, dragged by a pixel
      {{1, 0, 1099, 799}, {}, true},
      {{0, 1, 1099, 799}, {}, true},
      {{-1, -1, 1100, 700}, {}, true},
      {{12, 7, 1000, 751}, {}, true},
      {{100, 80, 500, 400}, {QPoint(-50, -30), QRect(90, 60, 300, 250), false}, true},
      {{0, 0, 1099, 799}, {QPoint(), QRect(400, 790, 30, 10), false}, true},
      // Drawn through the painter: crossing the image's edge, fractional, a
      // clip path, a negative width.
      {{-3000, -2500, 3999, 2999}, {}, true},
      {{-39500, -29500, 39999, 29999}, {QPoint(17, 3), QRect(), false}, true},
      {{10.5, 7, 200, 150.25}, {}, true},
      {{10, 7, 200, 150}, {QPoint(), QRect(), true}, false},
      {{210, 7, -200, 150}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Label(c.rect, c.setup));
    ExpectSameAsQt(QSize(1100, 800), c.rect, c.setup, c.direct);
  }
}

}  // namespace
