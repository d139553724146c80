// QImage bridge: orientation, channel order, alpha and palettes.
#include <gtest/gtest.h>

#include <QPainter>

#include "imagekit/CxImageQt.h"
#include "tests/imagekit/TestPictures.h"

TEST(CxImageQt, RowsAreFlippedAndChannelsKept) {
  CxImage img = testpics::Gradient(5, 3);
  const QImage q = ToQImage(img);
  ASSERT_EQ(q.format(), QImage::Format_RGB32);
  const RGBQUAD bottomLeft = img.GetPixelColor(0, 0, false);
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
  EXPECT_EQ(qAlpha(q.pixel(1, 2)), 40);
  CxImage back;
  ASSERT_TRUE(FromQImage(back, q));
  EXPECT_TRUE(testpics::SamePixels(back, img, true));

  CxImage pal = testpics::Indexed(4, 4, 4);
  pal.SetTransIndex(pal.GetPixelIndex(0, 0));
  EXPECT_EQ(qAlpha(ToQImage(pal).pixel(0, 3)), 0);
}

TEST(CxImageQt, IndexedQImageBecomesPalettePicture) {
  QImage q(3, 2, QImage::Format_Indexed8);
  q.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  q.fill(1);
  q.setPixel(0, 0, 0);
  CxImage img;
  ASSERT_TRUE(FromQImage(img, q));
  EXPECT_EQ(img.GetBpp(), 8);
  EXPECT_EQ(img.GetPixelIndex(0, 1), 0);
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
    QPainter p(&canvas);
    EXPECT_TRUE(DrawCxImage(p, img, QRect(0, 0, 20, 10), false));
    EXPECT_FALSE(DrawCxImage(p, CxImage(), QRect(0, 0, 20, 10), false));
  }
  EXPECT_EQ(canvas.pixel(2, 5), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(17, 5), qRgb(0, 0, 255));
}
