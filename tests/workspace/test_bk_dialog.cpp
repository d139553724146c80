// The dialog with a tiled bitmap background: tiling, removing and refusing
// bitmaps, the resource bitmap and the window shape.
#include "workspace/charts/BkDialogST.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// w x h, every pixel its own colour.
QPixmap Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  // Red carries x and green carries y, so a pixel read back tells which tile pixel was drawn
  // there. This holds only while x * 2 and y * 3 fit in a byte, so up to 128 wide and 86 high; a
  // larger tile would repeat colours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
  return QPixmap::fromImage(img);
}

TEST(BkDialog, BitmapIsTiledFromTheTopLeftAndCutAtTheEdges) {
  CBkDialogST dialog;
  dialog.resize(250, 200);
  const QPixmap tile = Pattern(100, 80);
  ASSERT_EQ(dialog.SetBitmap(&tile), CBkDialogST::BKDLG_OK);
  EXPECT_EQ(dialog.GetBitmapWidth(), 100u);
  EXPECT_EQ(dialog.GetBitmapHeight(), 80u);
  const QImage shown = dialog.grab().toImage();
  const QImage source = tile.toImage();
  // Tiles start at x 0, 100, 200 and y 0, 80, 160, and the last column and row are cut to 50 and
  // 40 pixels. The corner (249, 199) must therefore show tile pixel (49, 39), and (205, 165) shows
  // (5, 5).
  const QPoint at[] = {{0, 0}, {99, 79}, {100, 0}, {150, 100}, {249, 199}, {205, 165}};
  for (const QPoint& p : at) {
    SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
    EXPECT_EQ(shown.pixel(p), source.pixel(p.x() % 100, p.y() % 80));
  }
}

TEST(BkDialog, NullRemovesAndAnEmptyBitmapIsRefused) {
  CBkDialogST dialog;
  dialog.resize(120, 90);
  const QPixmap tile = Pattern(10, 10);
  ASSERT_EQ(dialog.SetBitmap(&tile), CBkDialogST::BKDLG_OK);
  ASSERT_TRUE(dialog.HasBitmap());
  EXPECT_EQ(dialog.SetBitmap(nullptr), CBkDialogST::BKDLG_OK);
  EXPECT_FALSE(dialog.HasBitmap());
  EXPECT_EQ(dialog.GetBitmapWidth(), 0u);
  // Kept as the reference for a dialog without a bitmap; the refusals below must bring back the
  // same look.
  const QImage plain = dialog.grab().toImage();
  EXPECT_NE(plain.pixel(11, 11), tile.toImage().pixel(1, 1));

  struct Case {
    const char* what;
    QPixmap bitmap;
  };
  const Case cases[] = {{"null pixmap", QPixmap()}, {"zero width", QPixmap(0, 10)}, {"zero height", QPixmap(10, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A valid bitmap is set again before each case, so the checks show that a refused one also
    // removes its predecessor.
    ASSERT_EQ(dialog.SetBitmap(&tile), CBkDialogST::BKDLG_OK);
    EXPECT_EQ(dialog.SetBitmap(&c.bitmap), CBkDialogST::BKDLG_INVALIDBITMAP);
    EXPECT_FALSE(dialog.HasBitmap());
    EXPECT_EQ(dialog.grab().toImage().pixel(11, 11), plain.pixel(11, 11));
  }
}

TEST(BkDialog, ResourceBitmaps) {
  CBkDialogST dialog;
  EXPECT_EQ(dialog.SetBitmapResource(251), CBkDialogST::BKDLG_OK);
  EXPECT_TRUE(dialog.HasBitmap());
  EXPECT_GT(dialog.GetBitmapWidth(), 0u);
  EXPECT_EQ(dialog.SetBitmapResource(4321), CBkDialogST::BKDLG_INVALIDBITMAP);
  EXPECT_FALSE(dialog.HasBitmap());
}

TEST(BkDialog, TransparentColourShapesTheWindow) {
  CBkDialogST dialog;
  dialog.resize(40, 40);
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  // The red square covers 5 to 14 both ways, so (10, 10) stays in the window and the white (2, 2)
  // is cut away.
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) img.setPixel(x, y, qRgb(200, 0, 0));
  const QPixmap shaped = QPixmap::fromImage(img);
  ASSERT_EQ(dialog.SetBitmap(&shaped, RGB(255, 255, 255)), CBkDialogST::BKDLG_OK);
  EXPECT_TRUE(dialog.HasRegion());
  EXPECT_TRUE(dialog.mask().contains(QPoint(10, 10)));
  EXPECT_FALSE(dialog.mask().contains(QPoint(2, 2)));
  // All of it the transparent colour: no shape can be made.
  QImage blank(20, 20, QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QPixmap none = QPixmap::fromImage(blank);
  // The earlier bitmap and its shape are still in place here, so the failure has to clear both.
  EXPECT_EQ(dialog.SetBitmap(&none, RGB(255, 255, 255)), CBkDialogST::BKDLG_FAILEDREGION);
  EXPECT_FALSE(dialog.HasBitmap());
  EXPECT_FALSE(dialog.HasRegion());
  // An empty mask is how Qt reports a widget with no mask set.
  EXPECT_TRUE(dialog.mask().isEmpty());
}

}  // namespace
