// CxImage::DrawStringEx: where the text lands, its box, alignment, palettes.
#include <gtest/gtest.h>

#include <QRect>

#include "imagekit/CxImage.h"
#include "tests/imagekit/TestGuiApp.h"
#include "tests/imagekit/TestPictures.h"

using testpics::EnsureGuiApplication;

namespace {

CxImage White(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x) img.SetPixelColor(x, y, RGBQUAD{255, 255, 255, 0});
  return img;
}

// The pixel at (x, y) counted from the top row.
RGBQUAD At(const CxImage& img, long x, long y) { return img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false); }

bool IsWhite(RGBQUAD c) { return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255; }

// The bounding box of the pixels that are not white, rows from the top.
QRect Inked(const CxImage& img) {
  QRect box;
  for (long y = 0; y < long(img.GetHeight()); ++y)
    for (long x = 0; x < long(img.GetWidth()); ++x)
      if (!IsWhite(At(img, x, y))) box |= QRect(int(x), int(y), 1, 1);
  return box;
}

CxImage::tagCxTextInfo Text(const char* text) {
  CxImage::tagCxTextInfo info;
  info.text = text;
  info.height = 20;
  info.foreColor = RGB(0, 0, 0);
  info.opaque = 0;
  return info;
}

}  // namespace

TEST(DrawStringEx, TheTextStartsAtThePointCountedFromTheTop) {
  EnsureGuiApplication();
  for (QPoint at : {QPoint(5, 4), QPoint(60, 30)}) {
    SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
    CxImage img = White(160, 80);
    ASSERT_TRUE(img.DrawStringEx(at.x(), at.y(), Text("Hb")));
    const QRect ink = Inked(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), at.x() - 1);
    EXPECT_GE(ink.top(), at.y());
    EXPECT_LE(ink.bottom(), at.y() + 30);
    EXPECT_LE(ink.right(), at.x() + 40);
    EXPECT_GT(ink.height(), 8);  // the capitals' height, not a sliver
  }
  // Nothing to draw: no change.
  CxImage img = White(40, 20);
  EXPECT_FALSE(img.DrawStringEx(2, 2, Text("")));
  EXPECT_TRUE(Inked(img).isEmpty());
}

TEST(DrawStringEx, TheBoxHasTheBackgroundColourAndItsOpacity) {
  EnsureGuiApplication();
  struct Case {
    float opacity;
    int green;  // expected green of the box's corner area at (x, y)
  };
  for (Case c : {Case{1.0f, 128}, Case{0.0f, 255}}) {
    SCOPED_TRACE(c.opacity);
    CxImage img = White(160, 80);
    CxImage::tagCxTextInfo info = Text("Hb");
    info.opaque = 1;
    info.backColor = RGB(0, 128, 0);
    info.opacity = c.opacity;
    info.roundRadius = 0;
    ASSERT_TRUE(img.DrawStringEx(40, 30, info));
    // The box reaches a quarter of the height beyond the text's corner.
    EXPECT_EQ(At(img, 37, 27).rgbGreen, c.green);
    EXPECT_TRUE(IsWhite(At(img, 30, 20)));
  }
}

TEST(DrawStringEx, LinesAreAlignedWithinTheBlock) {
  EnsureGuiApplication();
  // The short first line's ink starts further right the further right it is aligned.
  int previous = -1;
  for (long align : {0L, 1L, 2L}) {
    SCOPED_TRACE(align);
    CxImage img = White(200, 80);
    CxImage::tagCxTextInfo info = Text("I\nWWWWW");
    info.align = align;
    ASSERT_TRUE(img.DrawStringEx(10, 5, info));
    CxImage firstLine(img);
    ASSERT_TRUE(firstLine.Crop(0, 0, 200, 25));
    const int left = Inked(firstLine).left();
    EXPECT_GT(left, previous + 10);
    previous = left;
  }
}

TEST(DrawStringEx, APalettePictureKeepsItsPalette) {
  EnsureGuiApplication();
  CxImage img = testpics::Indexed(80, 40, 8);
  const CxImage before(img);
  CxImage::tagCxTextInfo info = Text("Hb");
  info.foreColor = RGB(255, 0, 0);
  ASSERT_TRUE(img.DrawStringEx(5, 5, info));
  EXPECT_EQ(img.GetBpp(), 8);
  EXPECT_FALSE(testpics::SamePixels(img, before));
}
