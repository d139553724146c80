// QImage bridge: orientation, channel order, alpha and palettes.
#include <gtest/gtest.h>

#include <QPainter>

#include "imagekit/CxImageQt.h"
#include "tests/imagekit/TestPictures.h"

// These tests convert pictures between CxImage and QImage and compare single pixels or whole
// pictures. CxImage counts rows from the bottom and QImage from the top, so row y of one is row
// height - 1 - y of the other, and the expected positions are worked out that way. The shrinking
// tests compute area averages on their own, then compare an image filled in two bands with one
// made in a single call.
TEST(CxImageQt, RowsAreFlippedAndChannelsKept) {
  CxImage img = testpics::Gradient(5, 3);
  const QImage q = ToQImage(img);
  ASSERT_EQ(q.format(), QImage::Format_RGB32);
  const RGBQUAD bottomLeft = img.GetPixelColor(0, 0, false);
  // The bottom row of a picture three rows high is row 3 - 1 - 0 = 2 in the QImage.
  const QRgb p = q.pixel(0, 2);
  EXPECT_EQ(qRed(p), bottomLeft.rgbRed);
  EXPECT_EQ(qGreen(p), bottomLeft.rgbGreen);
  EXPECT_EQ(qBlue(p), bottomLeft.rgbBlue);
  CxImage back;
  ASSERT_TRUE(FromQImage(back, q));
  EXPECT_TRUE(testpics::SamePixels(back, img));
}

TEST(CxImageQt, AlphaAndTransparentIndexSurvive) {
  CxImage img = testpics::Gradient(4, 4);
  img.AlphaCreate();
  img.AlphaSet(1, 1, 40);
  const QImage q = ToQImage(img);
  EXPECT_EQ(q.format(), QImage::Format_ARGB32);
  // Row 1 from the bottom of four is row 4 - 1 - 1 = 2 from the top.
  EXPECT_EQ(qAlpha(q.pixel(1, 2)), 40);
  CxImage back;
  ASSERT_TRUE(FromQImage(back, q));
  EXPECT_TRUE(testpics::SamePixels(back, img, true));

  CxImage pal = testpics::Indexed(4, 4, 4);
  // Taking the index from the picture's own corner pixel ensures that at least this pixel is
  // transparent, whatever pattern the picture has.
  pal.SetTransIndex(pal.GetPixelIndex(0, 0));
  EXPECT_EQ(qAlpha(ToQImage(pal).pixel(0, 3)), 0);
}

TEST(CxImageQt, IndexedQImageBecomesPalettePicture) {
  QImage q(3, 2, QImage::Format_Indexed8);
  q.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  // All pixels get index 1 (blue), then the top left one gets index 0 (red). In the CxImage that
  // pixel is at (0, 1), the upper of two rows.
  q.fill(1);
  q.setPixel(0, 0, 0);
  CxImage img;
  ASSERT_TRUE(FromQImage(img, q));
  EXPECT_EQ(img.GetBpp(), 8);
  EXPECT_EQ(img.GetPixelIndex(0, 1), 0);
  // RGBQUAD lists blue first, so {0, 0, 255, 0} is red.
  EXPECT_EQ(img.GetPixelColor(0, 1, false), (RGBQUAD{0, 0, 255, 0}));
  EXPECT_FALSE(FromQImage(img, QImage()));
}

TEST(CxImageQt, DrawingStretchesIntoTheTarget) {
  CxImage img;
  img.Create(2, 1, 24);
  img.SetPixelColor(0, 0, RGBQUAD{0, 0, 255, 0});  // left red
  img.SetPixelColor(1, 0, RGBQUAD{255, 0, 0, 0});  // right blue
  QImage canvas(20, 10, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    // The painter lives in its own block so that painting has ended before the canvas is read.
    QPainter p(&canvas);
    EXPECT_TRUE(DrawCxImage(p, img, QRect(0, 0, 20, 10), false));
    EXPECT_FALSE(DrawCxImage(p, CxImage(), QRect(0, 0, 20, 10), false));
  }
  // Each source pixel covers ten columns. Columns 2 and 17 lie far from the seam at 10, where a
  // smooth stretch could blend the colours.
  EXPECT_EQ(canvas.pixel(2, 5), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(17, 5), qRgb(0, 0, 255));
}

// The shrunk display form: each pixel the average of the area it covers, rows
// from the top; a part made again equals the whole made at once.
TEST(CxImageQt, ShrinkingAveragesTheCoveredAreaAndAPartMatchesTheWhole) {
  // 6 x 4, shrunk to 3 x 2: each output pixel averages a 2 x 2 block.
  CxImage img;
  ASSERT_TRUE(img.Create(6, 4, 24));
  // Here y counts from the top, hence 3 - y in the call. Blue depends on the column, green on the
  // row and red on both, so swapped axes or channels show up.
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x)
      img.SetPixelColor(x, 3 - y, RGBQUAD{BYTE(10 * x), BYTE(40 * y), BYTE(x * 30 + y * 20), 0});
  const QImage q = ToQImageShrunk(img, QSize(3, 2));
  ASSERT_EQ(q.size(), QSize(3, 2));
  ASSERT_EQ(q.format(), QImage::Format_RGB32);
  for (int oy = 0; oy < 2; ++oy)
    for (int ox = 0; ox < 3; ++ox) {
      SCOPED_TRACE(ox * 10 + oy);
      // For ox = 1, oy = 0 the block is columns 2 and 3 of rows 0 and 1: blue sums to 100, green
      // to 80 and red to 340, giving averages of 25, 20 and 85.
      int b = 0, g = 0, r = 0;
      for (int y = 2 * oy; y < 2 * oy + 2; ++y)
        for (int x = 2 * ox; x < 2 * ox + 2; ++x) {
          b += 10 * x;
          g += 40 * y;
          r += x * 30 + y * 20;
        }
      const QRgb p = q.pixel(ox, oy);
      EXPECT_NEAR(qBlue(p), b / 4.0, 0.5);
      EXPECT_NEAR(qGreen(p), g / 4.0, 0.5);
      EXPECT_NEAR(qRed(p), r / 4.0, 0.5);
    }
  // An uneven shrink keeps a flat colour exactly, and a part equals the whole.
  const CxImage big = testpics::Gradient(97, 61);
  const QImage whole = ToQImageShrunk(big, QSize(40, 25));
  QImage part(whole.size(), QImage::Format_RGB32);
  // Gives every pixel a known start value, so one that neither band writes shows up in the
  // comparison.
  part.fill(0);
  // The bands meet at output row 13, which is 13 * 61 / 25 = 31.72 in source rows. Both bands
  // therefore need a share of source row 31.
  ASSERT_TRUE(ToQImageShrunkRect(big, part, QRect(0, 0, 40, 13)));
  ASSERT_TRUE(ToQImageShrunkRect(big, part, QRect(0, 13, 40, 12)));
  EXPECT_EQ(part, whole);
  CxImage flat;
  ASSERT_TRUE(flat.Create(97, 61, 24));
  for (long y = 0; y < 61; ++y)
    for (long x = 0; x < 97; ++x) flat.SetPixelColor(x, y, RGBQUAD{7, 130, 250, 0});
  const QImage f = ToQImageShrunk(flat, QSize(40, 25));
  for (const QPoint at : {QPoint(0, 0), QPoint(39, 24), QPoint(17, 11)}) EXPECT_EQ(f.pixel(at), qRgb(250, 130, 7));
  // Not for pictures with alpha, nor to a larger size.
  CxImage withAlpha = testpics::Gradient(8, 8);
  withAlpha.AlphaCreate();
  EXPECT_TRUE(ToQImageShrunk(withAlpha, QSize(4, 4)).isNull());
  // One side too large is enough: 98 exceeds the width of 97, though 10 is well below the height.
  EXPECT_TRUE(ToQImageShrunk(big, QSize(98, 10)).isNull());
}
