// The direct drawing of premultiplied layer pictures: the same pixels as
// QPainter::drawImage wherever it is used, and QPainter itself wherever the
// painter's state does not allow it.
#include "workspace/layers/LayerBlit.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// A premultiplied picture with transparent, opaque and partial runs, long
// and short (a short opaque or transparent run inside partial ones too).
QImage Picture(int w = 61, int h = 23) {
  QImage p(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(p.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int band = (x / 17 + y / 5) % 4;
      int a = band == 0 ? 0 : band == 1 ? (x * 37 + y * 11) % 256 : 255;
      if (band == 1 && x % 17 == 9) a = 255;  // short opaque runs inside partial ones
      if (band == 1 && x % 17 == 12) a = 0;
      row[x] = qPremultiply(qRgba((x * 29) & 255, (y * 53) & 255, (x * y) & 255, a));
    }
  }
  return p;
}

// A target with every pixel different (alpha 255 for RGB32, premultiplied otherwise).
QImage Target(QImage::Format format, int w = 70, int h = 40) {
  QImage t(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = format == QImage::Format_RGB32 ? 255 : (x * 7 + y * 3) % 256;
      t.setPixel(x, y, qPremultiply(qRgba((x * 11) & 255, (y * 17) & 255, (x + y) & 255, a)));
    }
  return t.convertToFormat(format);
}

struct Case {
  const char* label;
  QImage::Format format;
  QPoint at;
  std::function<void(QPainter&)> setUp;  // the painter's state before drawing
  bool direct;                           // drawn without QPainter's blend
};

TEST(LayerBlit, DrawsTheSamePixelsAsQPainterForEveryPainterState) {
  const auto none = [](QPainter&) {};
  const std::vector<Case> cases = {
      {"premultiplied target", QImage::Format_ARGB32_Premultiplied, {5, 3}, none, true},
      {"RGB32 target", QImage::Format_RGB32, {5, 3}, none, true},
      {"partly left of and above the target", QImage::Format_ARGB32_Premultiplied, {-20, -7}, none, true},
      {"partly right of and below the target", QImage::Format_RGB32, {40, 30}, none, true},
      {"wholly outside", QImage::Format_RGB32, {80, 0}, none, true},
      {"clip rectangle", QImage::Format_ARGB32_Premultiplied, {5, 3},
       [](QPainter& p) { p.setClipRect(QRect(12, 6, 20, 11)); }, true},
      {"whole-pixel translation", QImage::Format_RGB32, {5, 3}, [](QPainter& p) { p.translate(7, -2); }, true},
      {"translation and a clip set before it", QImage::Format_ARGB32_Premultiplied, {0, 0},
       [](QPainter& p) {
         p.setClipRect(QRect(10, 4, 30, 20));
         p.translate(3, 5);
       },
       true},
      {"window and viewport offset", QImage::Format_RGB32, {2, 2},
       [](QPainter& p) {
         p.setViewport(4, 3, 70, 40);
         p.setWindow(0, 0, 70, 40);
       },
       true},
      {"clip intersected with another", QImage::Format_RGB32, {1, 1},
       [](QPainter& p) {
         p.setClipRect(QRect(0, 0, 30, 30));
         p.setClipRect(QRect(10, 5, 40, 40), Qt::IntersectClip);
       },
       true},
      // Painters the direct drawing leaves to QPainter.
      {"scaled", QImage::Format_ARGB32_Premultiplied, {5, 3}, [](QPainter& p) { p.scale(1.5, 1.5); }, false},
      {"half-pixel translation", QImage::Format_RGB32, {5, 3}, [](QPainter& p) { p.translate(0.5, 0); }, false},
      {"opacity below 1", QImage::Format_ARGB32_Premultiplied, {5, 3}, [](QPainter& p) { p.setOpacity(0.5); },
       false},
      {"another composition mode", QImage::Format_RGB32, {5, 3},
       [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
      {"fractional clip rectangle", QImage::Format_RGB32, {5, 3},
       [](QPainter& p) { p.setClipRect(QRectF(10.5, 4.25, 20, 11)); }, false},
      {"clip of two rectangles", QImage::Format_RGB32, {5, 3},
       [](QPainter& p) { p.setClipRegion(QRegion(10, 4, 8, 8) + QRegion(30, 10, 9, 9)); }, false},
      {"non-premultiplied target", QImage::Format_ARGB32, {5, 3}, none, false},
      {"24-bit target", QImage::Format_RGB888, {5, 3}, none, false},
  };
  const QImage picture = Picture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QImage direct = Target(c.format), expected = Target(c.format);
    {
      QPainter p(&direct);
      c.setUp(p);
      layers::DirectTarget target;
      EXPECT_EQ(layers::FindDirectTarget(p, target), c.direct);
      layers::PictureRuns runs;
      layers::DrawPremultiplied(p, picture, runs, c.at);
      EXPECT_EQ(runs.IsFor(picture), c.direct);
    }
    {
      QPainter p(&expected);
      c.setUp(p);
      p.drawImage(c.at, picture);
    }
    EXPECT_EQ(direct, expected);
  }
}

// Every source alpha over every channel value of the target, on both
// target formats: QPainter's rounding to the last bit, in the vector loops
// (eight and four pixels) and the single-pixel one alike.
TEST(LayerBlit, BlendsEveryAlphaOverEveryValueAsQPainter) {
  QImage picture(256 + 7, 256, QImage::Format_ARGB32_Premultiplied);  // odd width: every loop's part
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int a = x & 255;
      picture.setPixel(x, y, qRgba(a * ((y * 7) & 255) / 255, a * (255 - y) / 255, a * y / 255, a));
    }
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    QImage direct(picture.size(), format);
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x) {
        const int a = format == QImage::Format_RGB32 ? 255 : (x * 5 + y) & 255;
        direct.setPixel(x, y, qRgba(a * y / 255, a * (x & 255) / 255, a * ((x + y) & 255) / 255, a));
      }
    QImage expected = direct.copy();
    {
      QPainter p(&direct);
      layers::PictureRuns runs;
      layers::DrawPremultiplied(p, picture, runs, QPoint(0, 0));
      ASSERT_TRUE(runs.IsFor(picture));
    }
    const QImage before = expected.copy();
    {
      QPainter p(&expected);
      p.drawImage(0, 0, picture);
    }
    EXPECT_EQ(direct, expected);
    // Spans of every length up to three groups of eight, at every start
    // within a group: the single-pixel, four-pixel and overlapping eight-pixel
    // steps, in place and from another buffer.
    for (int n = 1; n <= 24; ++n)
      for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(testing::Message() << "span of " << n << " from " << start);
        for (int y : {0, 100, 255}) {
          const int x = start + 50 * (y % 5);
          const auto* src = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + x;
          const auto* under = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y)) + x;
          const auto* want = reinterpret_cast<const std::uint32_t*>(expected.constScanLine(y)) + x;
          std::vector<std::uint32_t> inPlace(under, under + n), apart(std::size_t(n), 0);
          layers::BlendPremultipliedRow(inPlace.data(), inPlace.data(), src, n);
          layers::BlendPremultipliedRow(apart.data(), under, src, n);
          EXPECT_EQ(inPlace, std::vector<std::uint32_t>(want, want + n));
          EXPECT_EQ(apart, std::vector<std::uint32_t>(want, want + n));
        }
      }
  }
}

// The runs: every pixel in exactly one run of its row, short transparent or
// opaque runs counted as partial; made again for a changed picture.
TEST(LayerBlit, RunsCoverEachRowAndFollowThePicture) {
  QImage picture = Picture();
  layers::PictureRuns runs;
  runs.Prepare(picture);
  ASSERT_TRUE(runs.IsFor(picture));
  for (int y = 0; y < picture.height(); ++y) {
    SCOPED_TRACE(y);
    int x = 0;
    for (const auto* r = runs.RowBegin(y); r != runs.RowEnd(y); ++r) {
      ASSERT_EQ(r->x, x);
      ASSERT_GT(r->length, 0);
      for (int i = r->x; i < r->x + r->length; ++i) {
        const QRgb p = picture.pixel(i, y);
        if (r->kind == layers::PictureRuns::kTransparent) {
          EXPECT_EQ(p, 0u);
        } else if (r->kind == layers::PictureRuns::kOpaque) {
          EXPECT_EQ(qAlpha(p), 255);
        }
      }
      x += r->length;
    }
    EXPECT_EQ(x, picture.width());
  }
  picture.setPixel(0, 0, 0x80402010);
  EXPECT_FALSE(runs.IsFor(picture));
  EXPECT_FALSE(runs.IsFor(QImage()));
}

// The one-pass drawing of an opaque picture with a layer over it: what
// drawing the one and then the other gives, inside the area and the clip,
// with the target left as it was outside.
TEST(LayerBlit, ComposesUnderAndPictureInOnePassAsTwoDrawings) {
  struct Compose {
    const char* label;
    QPoint underAt, at;
    QRect area, clip;  // clip: none when empty
  };
  const std::vector<Compose> cases = {
      {"whole target", {0, 0}, {5, 3}, {0, 0, 70, 40}, {}},
      {"under and picture placed apart, part of the target", {2, 1}, {-9, 20}, {4, 2, 50, 30}, {}},
      {"picture beside the area", {0, 0}, {60, 35}, {0, 0, 40, 30}, {}},
      {"with a clip", {0, 0}, {8, 2}, {0, 0, 70, 40}, {10, 5, 33, 17}},
  };
  const QImage picture = Picture();
  QImage under = Target(QImage::Format_RGB32, 68, 39);
  under.invertPixels();
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (const Compose& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (format == QImage::Format_RGB32 ? ", RGB32" : ", premultiplied"));
      QImage direct = Target(format), expected = Target(format);
      {
        QPainter p(&direct);
        if (!c.clip.isEmpty()) p.setClipRect(c.clip);
        layers::DirectTarget target;
        ASSERT_TRUE(layers::FindDirectTarget(p, target));
        layers::PictureRuns runs;
        runs.Prepare(picture);
        layers::ComposeOver(target, QRegion(c.area), under, c.underAt, picture, runs, c.at);
      }
      {
        QPainter p(&expected);
        p.setClipRect(c.clip.isEmpty() ? c.area : c.area & c.clip);
        p.drawImage(c.underAt, under);
        p.drawImage(c.at, picture);
      }
      EXPECT_EQ(direct, expected);
    }
}

}  // namespace
