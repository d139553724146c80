/*
 * Checks the helpers that show, recolour and trace CxImage pictures, using small synthetic images
 * whose correct result is known pixel by pixel. The drawing tests paint a one-colour picture
 * through a control or a frame and read the pixels back, so they also depend on the fitting rule
 * of FitRectToAspect. The contour test runs the same disc as true colour and as palette indices
 * and expects identical points.
 */
#include "imagekit/CxImage.h"
#include "common/ImageFunctions.h"
#include "common/PicStatic.h"

#include "tests/common/QtTestApp.h"

#include "tests/common/Outline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A 24-bit picture of one colour.
CxImage solid(DWORD w, DWORD h, BYTE r, BYTE g, BYTE b) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y) {
    BYTE* row = img.GetBits(y);
    // The bytes of a 24-bit pixel lie in the order blue, green, red.
    for (DWORD x = 0; x < w; ++x) row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = r;
  }
  return img;
}

// A bright disc on dark ground, 24 bits, and the same as palette indices
// (1: bright, 0: dark) at the given depth.
void disc(CxImage& rgb, CxImage& indexed, DWORD bpp) {
  const int w = 120, h = 100;
  rgb.Create(w, h, 24);
  indexed.Create(w, h, bpp);
  indexed.SetPaletteColor(0, 20, 25, 30);
  indexed.SetPaletteColor(1, 210, 220, 230);
  for (int y = 0; y < h; ++y) {
    BYTE* row = rgb.GetBits(DWORD(y));
    BYTE* irow = indexed.GetBits(DWORD(y));
    for (int x = 0; x < w; ++x) {
      const bool in = std::hypot(x - 60.0, y - 50.0) <= 25;
      row[x * 3] = in ? 230 : 30, row[x * 3 + 1] = in ? 220 : 25, row[x * 3 + 2] = in ? 210 : 20;
      if (bpp == 8) irow[x] = in ? 1 : 0;
      // Only set bits are written, so the dark ground relies on the rows being zero after Create.
      // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
      if (bpp == 1 && in) irow[x / 8] |= BYTE(0x80 >> (x % 8));
    }
  }
}

TEST(ImageFunctions, PictureStaticFitsThePictureOnWhite) {
  testApp();
  CxImage pic = solid(200, 100, 200, 10, 10);
  CPicStatic ctl;
  ctl.resize(100, 100);
  ctl.SetImage(&pic);
  const QImage shot = ctl.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(100, 100));
  for (int y = 0; y < 100; ++y) {
    // The 2:1 picture in a 100-pixel square is 50 high, less 4 is 46, so it fills rows 27 to 72
    // over the full width.
    const QRgb expected = (y >= 27 && y < 73) ? qRgb(200, 10, 10) : qRgb(255, 255, 255);
    for (int x : {0, 50, 99}) ASSERT_EQ(shot.pixel(x, y), expected) << x << "," << y;
  }
}

TEST(ImageFunctions, FrameDrawsTheFittedPicture) {
  testApp();
  CxImage pic = solid(100, 200, 0, 0, 250);
  QImage canvas(120, 120, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    // The block ends the painter before the canvas is read below.
    QPainter p(&canvas);
    EXPECT_EQ((tagIMAGE_FRAME{RECT{10, 10, 110, 110}, &pic}).DrawImageFitted(&p), TRUE);
    CxImage empty;
    EXPECT_EQ((tagIMAGE_FRAME{RECT{0, 0, 120, 120}, &empty}).DrawImageFitted(&p), FALSE);
    EXPECT_EQ((tagIMAGE_FRAME{RECT{0, 0, 120, 120}, nullptr}).DrawImageFitted(&p), FALSE);
  }
  // (10,10,110,110) fitted to 1:2 is (37,10,83,110).
  for (int x = 0; x < 120; ++x) {
    const bool inside = x >= 37 && x < 83;
    EXPECT_EQ(canvas.pixel(x, 60), inside ? qRgb(0, 0, 250) : qRgb(0, 0, 0)) << x;
  }
  // The right and bottom edges are exclusive: rows 10 to 109 are painted, row 110 is not.
  EXPECT_EQ(canvas.pixel(60, 9), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(60, 10), qRgb(0, 0, 250));
  EXPECT_EQ(canvas.pixel(60, 109), qRgb(0, 0, 250));
  EXPECT_EQ(canvas.pixel(60, 110), qRgb(0, 0, 0));
}

TEST(ImageFunctions, LightThenShift) {
  CxImage a = solid(8, 8, 100, 120, 140), b = a;
  EXPECT_EQ(AdjustLightAndShiftRGB(&a, 20, 10, 5, -7, 30), 1);
  b.Light(20, 10);
  b.ShiftRGB(5, -7, 30);
  ASSERT_EQ(a.GetEffWidth(), b.GetEffWidth());
  for (DWORD y = 0; y < 8; ++y) EXPECT_EQ(0, std::memcmp(a.GetBits(y), b.GetBits(y), a.GetEffWidth()));
  // A null picture returns 1 just as a successful call does, so the result does not tell the two
  // apart.
  EXPECT_EQ(AdjustLightAndShiftRGB(nullptr, 1, 1, 1, 1, 1), 1);
}

// The picture kit's pictures: 24-bit, and palette pictures read through
// their palette (the bright colour has index 1 here, not 255).
TEST(ImageFunctions, ContourRefinementOnKitPictures) {
  for (DWORD bpp : {8u, 1u}) {
    SCOPED_TRACE(bpp);
    CxImage rgb, indexed;
    disc(rgb, indexed, bpp);
    std::vector<POINT> a = circle(12, 60, 50, 31), b = a;
    EXPECT_EQ(RefineContourWithSnake(&rgb, a), 1);
    EXPECT_EQ(RefineContourWithSnake(&indexed, b), 1);
    EXPECT_EQ(a, b);
    // The points start on radius 31 and must settle within 2 pixels of the disc's edge at 25.
    // Equality alone would also hold if neither contour had moved.
    for (const POINT& p : a) EXPECT_NEAR(std::hypot(p.x - 60.0, p.y - 50.0), 25.0, 2.0);
  }
  std::vector<POINT> pts = circle(5, 10, 10, 3);
  const auto before = pts;
  EXPECT_EQ(RefineContourWithSnake(static_cast<CxImage*>(nullptr), pts), 1);
  EXPECT_EQ(pts, before);
}

}  // namespace
