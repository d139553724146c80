// A layer drawn by the layer editor at the host's zoom lands on the right
// window pixels, shows the photo through its transparent pixels and follows
// changes of its picture.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "tests/workspace_layers/LayerTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace layertest;

namespace {

// Draws a CChartEditor into an off-screen canvas and compares single pixels with the colours the
// layers should leave there. The tests fill a model, link a layer to it, hand the layer to the
// editor, set the zoom and then draw. The opaque white background makes uncovered pixels
// recognisable and gives transparent ones a known colour to blend with.
constexpr QRgb kBackground = 0xFFFFFFFF;

// The canvas has size * dpr device pixels, while the editor is given the size in logical units.
// The ratio is set before the painter starts, because the painter takes its scale from the canvas.
QImage DrawEditor(CChartEditor& editor, QSize size, qreal dpr = 1.0) {
  QImage canvas(size * dpr, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(dpr);
  canvas.fill(kBackground);
  QPainter painter(&canvas);
  editor.Draw(painter, QRect(QPoint(0, 0), size));
  return canvas;
}

// Reads in device pixels, so at a ratio of 2 the coordinates are twice the logical ones.
Rgb Pixel(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  return Rgb{qRed(p), qGreen(p), qBlue(p)};
}

struct ZoomCase {
  double zoom;
  qreal dpr;
  QRect expected;  // device pixels the layer covers
};

class LayerPlacement : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(LayerPlacement, CoversExactlyTheScaledRectangle) {
  const ZoomCase c = GetParam();
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Flat(20, 12, Rgb{200, 10, 10})));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetContourObject(&model, 1);
  // Follows the link so that this rectangle is the one that counts. It is 20x12 like the picture,
  // which leaves zoom and pixel ratio as the sole scaling.
  layer->SetRect(8, 4, 28, 16);
  editor.AddObject(layer);
  editor.SetOrigin(QPoint(10, 6));
  editor.SetZoom(c.zoom);
  const QImage img = DrawEditor(editor, QSize(100, 60), c.dpr);
  const QRect& e = c.expected;
  // Goes one pixel beyond the expected area on all sides, so a layer that is too large fails just
  // as one that is too small.
  for (int y = e.top() - 1; y <= e.bottom() + 1; ++y) {
    for (int x = e.left() - 1; x <= e.right() + 1; ++x) {
      SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " dpr " << c.dpr << " at " << x << "," << y);
      if (e.contains(x, y)) {
        ASSERT_TRUE(Near(Pixel(img, x, y), Rgb{200, 10, 10}, 1));
      } else {
        ASSERT_EQ(img.pixel(x, y), kBackground);
      }
    }
  }
}

// The origin (10, 6) is not zoomed. At zoom 2 the left edge is 10 + 8 * 2 = 26 and the right edge
// 10 + 28 * 2 = 66, so 65 is the last covered column. The pixel ratio scales the origin too: (10 +
// 8) * 2 = 36.
INSTANTIATE_TEST_SUITE_P(Zooms, LayerPlacement,
                         ::testing::Values(ZoomCase{0.25, 1.0, QRect(QPoint(12, 7), QPoint(16, 9))},
                                           ZoomCase{1.0, 1.0, QRect(QPoint(18, 10), QPoint(37, 21))},
                                           ZoomCase{2.0, 1.0, QRect(QPoint(26, 14), QPoint(65, 37))},
                                           ZoomCase{1.0, 2.0, QRect(QPoint(36, 20), QPoint(75, 43))}));

TEST(LayerDraw, TransparentHairShowsWhatIsBelowAndTheTintShows) {
  const CxImage hair = Hair(40, 8);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  model.SetTint(RGB(160, 90, 40));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetContourObject(&model, 1);
  editor.AddObject(layer);
  editor.SetZoom(1.0);
  const QImage img = DrawEditor(editor, QSize(50, 10));
  for (int x = 0; x < 40; ++x) {
    SCOPED_TRACE(x);
    const Rgb tinted = At(*model.GetEditCxImage(), x, 3);
    if (x < 10) {
      EXPECT_EQ(img.pixel(x, 3), kBackground);
    } else if (x >= 20) {
      EXPECT_TRUE(Near(Pixel(img, x, 3), tinted, 1));
      EXPECT_TRUE(Near(tinted, Tinted(At(hair, x, 3), Rgb{160, 90, 40}), 1));
    } else {  // half transparent over white
      // Alpha 128 over white: a channel of 100 gives (100 * 128 + 255 * 127) / 255 = 177. The
      // tolerance of 2 leaves room for rounding in premultiplying and blending.
      const Rgb half{(tinted.r * 128 + 255 * 127) / 255, (tinted.g * 128 + 255 * 127) / 255,
                     (tinted.b * 128 + 255 * 127) / 255};
      EXPECT_TRUE(Near(Pixel(img, x, 3), half, 2));
    }
  }
}

TEST(LayerDraw, FollowsPaintingAndTintChangesAndDrawsNothingWithoutALink) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Flat(10, 10, Rgb{0, 0, 0})));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetContourObject(&model, 1);
  editor.AddObject(layer);
  editor.SetZoom(1.0);
  // Drawn once before painting, so the later draws also prove that nothing from this first one is
  // shown again.
  EXPECT_TRUE(Near(Pixel(DrawEditor(editor, QSize(20, 20)), 5, 5), Rgb{0, 0, 0}, 0));

  Put(*layer->GetEditImage(), 5, 5, Rgb{0, 250, 0});
  layer->EditImageChanged();
  EXPECT_TRUE(Near(Pixel(DrawEditor(editor, QSize(20, 20)), 5, 5), Rgb{0, 250, 0}, 0));

  ASSERT_TRUE(model.SetCxImage(Flat(10, 10, Rgb{100, 100, 100})));
  // The layer has its own copy, so the model's new picture needs this link to show. It also
  // replaces the green pixel painted above.
  layer->SetContourObject(&model, 0);
  EXPECT_TRUE(Near(Pixel(DrawEditor(editor, QSize(20, 20)), 5, 5), Rgb{100, 100, 100}, 0));

  auto* unlinked = new CDiagramImage;
  unlinked->SetRect(0, 0, 20, 20);
  editor.AddObject(unlinked);
  // The point (15, 15) is inside the unlinked layer but outside the 10x10 one, so white means the
  // unlinked layer drew nothing.
  EXPECT_TRUE(Near(Pixel(DrawEditor(editor, QSize(20, 20)), 15, 15), Rgb{255, 255, 255}, 0));
}

}  // namespace
