// Pixel operations: geometry with unique-colour pictures, colour formulas,
// alpha, mixing, lines; each with and without a selection where it matters.
#include <gtest/gtest.h>

#include "tests/imagekit/TestPictures.h"

using testpics::Gradient;
using testpics::SamePixels;
using testpics::Screen;

TEST(Geometry, RightAngleTurnsOnScreen) {
  // 3 x 2 picture; on screen:  a b c / d e f  (a top-left).
  const CxImage src = Gradient(3, 2);
  // The outer list gives the expected height and the inner one the width. Turning right must give
  // d a / e b / f c, so its first row is {0,1} (d) and then {0,0} (a).
  struct Case {
    const char* name;
    bool (CxImage::*turn)(CxImage*);
    // expected screen rows of the result, as (column, row) of the source on screen
    std::vector<std::vector<std::pair<long, long>>> rows;
  } cases[] = {
      {"right", &CxImage::RotateRight, {{{0, 1}, {0, 0}}, {{1, 1}, {1, 0}}, {{2, 1}, {2, 0}}}},
      {"left", &CxImage::RotateLeft, {{{2, 0}, {2, 1}}, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}}},
      {"half", &CxImage::Rotate180, {{{2, 1}, {1, 1}, {0, 1}}, {{2, 0}, {1, 0}, {0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img(src);
    // With a null destination the turn changes the picture itself, which is why img is inspected
    // afterwards.
    ASSERT_TRUE((img.*c.turn)(nullptr));
    // The size is asserted before the pixel loop, because the loop takes its bounds from the table
    // and not from the picture.
    ASSERT_EQ(img.GetHeight(), c.rows.size());
    ASSERT_EQ(img.GetWidth(), c.rows[0].size());
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (size_t x = 0; x < c.rows[r].size(); ++x)
        EXPECT_EQ(Screen(img, long(x), long(r)), Screen(src, c.rows[r][x].first, c.rows[r][x].second)) << r << "," << x;
  }
  CxImage four(src);
  for (int i = 0; i < 4; ++i) four.RotateRight();
  EXPECT_TRUE(SamePixels(four, src));
}

TEST(Geometry, FreeRotationIsClockwiseOnScreenAndExactAtRightAngles) {
  CxImage src = Gradient(5, 3);
  CxImage a(src), b(src);
  // A positive angle must mean the same direction as RotateRight, and at 90 degrees interpolation
  // may not blur a single pixel.
  ASSERT_TRUE(a.Rotate2(90.0f, nullptr, IM_BILINEAR, OM_BACKGROUND));
  ASSERT_TRUE(b.RotateRight());
  EXPECT_TRUE(SamePixels(a, b));
  // A mark to the right of the centre moves downwards on screen under a small
  // clockwise turn.
  CxImage img;
  // The mark is centred on (32, 20), 12 columns right of the centre (20, 20). Thirty degrees
  // clockwise lowers it by 12 x sin 30 = 6 rows to about row 26; the other direction would give
  // about 14, so a limit of 23 tells them apart.
  img.Create(41, 41, 24);
  // Places the turned picture does not cover must stay dark, or the count of bright pixels below
  // would include them.
  img.SetBkColor(RGBQUAD{0, 0, 0, 0});
  for (long x = 30; x <= 34; ++x)
    for (long y = 19; y <= 21; ++y) img.SetPixelColor(x, y, RGBQUAD{255, 255, 255, 0});
  ASSERT_TRUE(img.Rotate2(30.0f, nullptr, IM_BILINEAR, OM_BACKGROUND, nullptr, true, true));
  long sumRow = 0, count = 0;
  // The loops and the centre row of 20 presuppose that the turn kept the picture at 41 x 41.
  for (long row = 0; row < 41; ++row)
    for (long x = 0; x < 41; ++x)
      if (Screen(img, x, row).rgbRed > 128) {
        sumRow += row;
        ++count;
      }
  ASSERT_GT(count, 0);
  EXPECT_GT(double(sumRow) / double(count), 23.0);  // centre row is 20
  CxImage grown = Gradient(20, 10);
  // The turned picture needs 20 x cos 45 + 10 x sin 45 = 21.2 pixels in both directions, which
  // becomes 21.
  ASSERT_TRUE(grown.Rotate(45.0f));
  EXPECT_EQ(grown.GetWidth(), 21u);
  EXPECT_EQ(grown.GetHeight(), 21u);
}

TEST(Geometry, MirrorAndFlipKeepAlphaWithThePixel) {
  CxImage src = Gradient(4, 3);
  src.AlphaCreate();
  // AlphaCreate starts at 255 throughout, so this one pixel is recognisable by its alpha as well
  // as by its colour.
  src.AlphaSet(0, 0, 10);
  CxImage m(src), f(src);
  ASSERT_TRUE(m.Mirror());
  ASSERT_TRUE(f.Flip());
  // Mirror maps x to width - 1 - x (0 to 3) and Flip maps y to height - 1 - y (0 to 2). Passing
  // true brings alpha into the comparison.
  EXPECT_EQ(m.GetPixelColor(3, 0, true), src.GetPixelColor(0, 0, true));
  EXPECT_EQ(f.GetPixelColor(0, 2, true), src.GetPixelColor(0, 0, true));
  // Five pixels of 4 bits fill two and a half bytes, so reversing whole bytes would pull the
  // unused nibble into the row.
  CxImage pal = testpics::Indexed(5, 2, 4);
  CxImage pm(pal);
  ASSERT_TRUE(pm.Mirror());
  EXPECT_EQ(pm.GetPixelIndex(4, 1), pal.GetPixelIndex(0, 1));
}

TEST(Geometry, CropRotatedAtZeroEqualsCrop) {
  CxImage src = Gradient(10, 8);
  CxImage a, b;
  ASSERT_TRUE(src.Crop(2, 1, 7, 5, &a));
  // Crop takes right and bottom edges where this call takes a width and a height: 7 - 2 = 5 and 5
  // - 1 = 4.
  ASSERT_TRUE(src.CropRotatedRectangle(2, 1, 5, 4, 0.0f, &b));
  EXPECT_TRUE(SamePixels(a, b));
  // A quarter turn: the top edge runs downwards from the corner on screen.
  CxImage q;
  // The angle is in radians, here a quarter turn. Steps along x in the result go down the source
  // and steps along y go left, so (2, 0) comes from (6, 3) and (0, 1) from (5, 1).
  ASSERT_TRUE(src.CropRotatedRectangle(6, 1, 3, 2, 1.5707963f, &q));
  EXPECT_EQ(q.GetWidth(), 3u);
  EXPECT_EQ(Screen(q, 0, 0), Screen(src, 6, 1));
  EXPECT_EQ(Screen(q, 2, 0), Screen(src, 6, 3));
  EXPECT_EQ(Screen(q, 0, 1), Screen(src, 5, 1));
  // Equal left and right edges leave no width, and the next rectangle begins right of the 10
  // columns; both are refused.
  EXPECT_FALSE(src.Crop(5, 5, 5, 9));
  EXPECT_FALSE(src.Crop(20, 0, 30, 4));
}

TEST(Geometry, ResampleModes) {
  const CxImage src = Gradient(9, 5);
  struct Case {
    int mode;  // -1: Resample2 with this interpolation in `interp`
    int interp;
  } cases[] = {{1, 0}, {0, 0}, {-1, IM_BILINEAR}, {-1, IM_BICUBIC}, {-1, IM_LANCZOS}, {-1, IM_BSPLINE}, {-1, IM_HERMITE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.interp);
    CxImage img(src);
    ASSERT_TRUE(c.mode >= 0 ? img.Resample(17, 9, c.mode) : img.Resample2(17, 9, c.interp));
    EXPECT_EQ(img.GetWidth(), 17u);
    EXPECT_EQ(img.GetHeight(), 9u);
  }
  // Corner-aligned bilinear keeps the four corner pixels.
  CxImage b(src);
  // 17 x 9 is 2n - 1 of 9 x 5, so aligned corners give a step of (9 - 1) / (17 - 1) = 0.5 source
  // pixels and target (16, 8) falls exactly on source (8, 4).
  ASSERT_TRUE(b.Resample(17, 9, 0));
  EXPECT_EQ(b.GetPixelColor(0, 0, false), src.GetPixelColor(0, 0, false));
  EXPECT_EQ(b.GetPixelColor(16, 8, false), src.GetPixelColor(8, 4, false));
  // Nearest neighbour on a palette picture keeps depth and indices.
  CxImage pal = testpics::Indexed(4, 4, 8);
  // Indices cannot be averaged meaningfully, so each target pixel has to take over one source
  // index: column 7 of 8 takes column 3 of 4.
  ASSERT_TRUE(pal.Resample(8, 8, 1));
  EXPECT_EQ(pal.GetBpp(), 8);
  EXPECT_EQ(pal.GetPixelIndex(7, 7), testpics::Indexed(4, 4, 8).GetPixelIndex(3, 3));
  CxImage empty;
  EXPECT_FALSE(empty.Resample(4, 4));
  EXPECT_FALSE(CxImage(src).Resample2(0, 4));
}

TEST(Geometry, OwnKernelsInterpolateAndAverage) {
  const CxImage src = Gradient(12, 7);
  // At unchanged size each target falls on a source pixel, where these kernels weigh that pixel 1
  // and its neighbours 0. The B-spline smooths even there, so it has no place in this list.
  for (int interp : {IM_BICUBIC2, IM_HERMITE}) {
    SCOPED_TRACE(interp);
    CxImage same(src);
    ASSERT_TRUE(same.Resample2(12, 7, interp));
    EXPECT_TRUE(SamePixels(same, src));  // interpolating kernels keep the samples
  }
  // A flat picture stays flat under every kernel and size.
  CxImage flat;
  flat.Create(9, 9, 24);
  for (long y = 0; y < 9; ++y)
    for (long x = 0; x < 9; ++x) flat.SetPixelColor(x, y, RGBQUAD{40, 80, 120, 0});
  for (int interp : {IM_BSPLINE, IM_BICUBIC2, IM_HERMITE}) {
    SCOPED_TRACE(interp);
    CxImage f(flat);
    // Going from 9 x 9 to 14 x 5 enlarges one direction and shrinks the other in a single call.
    // The colour survives only if the weights add up to one in both.
    ASSERT_TRUE(f.Resample2(14, 5, interp));
    EXPECT_EQ(f.GetPixelColor(3, 2, false), (RGBQUAD{40, 80, 120, 0}));
  }
  // Shrinking a checkerboard by two with averaging gives grey.
  CxImage board;
  board.Create(16, 16, 8);
  for (long y = 0; y < 16; ++y)
    for (long x = 0; x < 16; ++x) board.SetPixelIndex(x, y, BYTE(((x + y) & 1) * 255));
  // Taking every second pixel would give all 0 or all 255; an average over both colours gives
  // 127.5, hence 128 within 2.
  ASSERT_TRUE(board.Resample2(8, 8, IM_HERMITE));
  EXPECT_NEAR(board.GetPixelIndex(4, 4), 128, 2);
}

TEST(Colour, LightAndShiftFormulas) {
  CxImage img;
  img.Create(1, 1, 24);
  // RGBQUAD lists blue, green, red, so this pixel is red 200, green 150, blue 100; the expected
  // values below use the same order.
  img.SetPixelColor(0, 0, RGBQUAD{100, 150, 200, 0});
  CxImage a(img);
  ASSERT_TRUE(a.Light(20, 0));
  EXPECT_EQ(a.GetPixelColor(0, 0, false), (RGBQUAD{120, 170, 220, 0}));
  CxImage b(img);
  // Blue: -28 x 1.25 + 128 = 93. Green: 22 x 1.25 + 128 = 155.5, rounded to 156. Red: 72 x 1.25 +
  // 128 = 218.
  ASSERT_TRUE(b.Light(0, 25));  // (v-128)*1.25+128
  EXPECT_EQ(b.GetPixelColor(0, 0, false), (RGBQUAD{93, 156, 218, 0}));
  CxImage c(img);
  ASSERT_TRUE(c.Light(255, 0));
  EXPECT_EQ(c.GetPixelColor(0, 0, false), (RGBQUAD{255, 255, 255, 0}));
  CxImage d(img);
  // The arguments come as red, green, blue. Red 300 is held at 255, green -50 at 0, and blue
  // becomes 105.
  ASSERT_TRUE(d.ShiftRGB(100, -200, 5));
  EXPECT_EQ(d.GetPixelColor(0, 0, false), (RGBQUAD{105, 0, 255, 0}));
  // Palette pictures shift their palette.
  CxImage pal = testpics::Indexed(2, 2, 4);
  const RGBQUAD before = pal.GetPaletteColor(3);
  ASSERT_TRUE(pal.ShiftRGB(1, 1, 1));
  EXPECT_EQ(pal.GetBpp(), 4);
  EXPECT_EQ(pal.GetPaletteColor(3).rgbBlue, std::min(255, before.rgbBlue + 1));
}

TEST(Colour, GreyScaleAndTints) {
  CxImage img;
  img.Create(1, 1, 24);
  img.SetPixelColor(0, 0, RGBQUAD{100, 150, 200, 0});
  CxImage g(img);
  ASSERT_TRUE(g.GrayScale());
  EXPECT_EQ(g.GetBpp(), 8);
  EXPECT_TRUE(g.IsGrayScale());
  // The weighted sum is 159250, which integer division turns into 159.
  EXPECT_EQ(g.GetPixelIndex(0, 0), (299 * 200 + 587 * 150 + 114 * 100) / 1000);
  // Hair tint: 0x4C4C4C on (200, 150, 100) gives (158, 159, 160).
  CxImage hair;
  hair.Create(1, 1, 24);
  hair.SetPixelColor(0, 0, RGBQUAD{100, 150, 200, 0});
  // The tint is neutral, so each channel ends within one step of the pixel's own brightness of
  // 159; the tint's brightness of 76 does not show.
  ASSERT_TRUE(hair.TintChroma(CxImage::RGBtoRGBQUAD(0x4C4C4C), CS_YIQ));
  EXPECT_EQ(hair.GetPixelColor(0, 0, false), (RGBQUAD{160, 159, 158, 0}));
  // Colorize with blend 0 changes nothing; HSL red at lightness 128 is pure red.
  CxImage z(img);
  ASSERT_TRUE(z.Colorize(40, 200, 0.0f));
  EXPECT_TRUE(SamePixels(z, img));
  // HSL travels in an RGBQUAD with lightness in the blue field, saturation in green and hue in
  // red. Hue runs over 0..255, so green at a third of the circle is 85.
  EXPECT_EQ(CxImage::HSLtoRGB(RGBQUAD{128, 255, 0, 0}), (RGBQUAD{0, 0, 255, 0}));
  EXPECT_EQ(CxImage::RGBtoHSL(RGBQUAD{0, 0, 255, 0}), (RGBQUAD{128, 255, 0, 0}));
  EXPECT_EQ(CxImage::RGBtoHSL(RGBQUAD{0, 255, 0, 0}).rgbRed, 85);
}

// (YIQ with its offset of 128 cannot hold saturated colours: its I and Q clamp.)
TEST(Colour, ConversionsRoundTripClosely) {
  // Steps of 51 reach 0 and 255 exactly, so black, white and the pure colours are among the 216
  // tried.
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51) {
        const RGBQUAD c{BYTE(b), BYTE(g), BYTE(r), 0};
        SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
        for (auto [to, from, tol] : {std::tuple{&CxImage::RGBtoHSL, &CxImage::HSLtoRGB, 4},
                                     std::tuple{&CxImage::RGBtoYUV, &CxImage::YUVtoRGB, 4}}) {
          const RGBQUAD back = from(to(c));
          // The limit of 12 applies to the sum of the three errors, so a single channel may be off
          // by more than 4.
          EXPECT_LE(std::abs(back.rgbRed - r) + std::abs(back.rgbGreen - g) + std::abs(back.rgbBlue - b), 3 * tol);
        }
      }
  EXPECT_EQ(CxImage::RGBtoYUV(RGBQUAD{0, 0, 255, 0}), (RGBQUAD{255, 85, 76, 0}));  // red: V, U, Y in B, G, R
}

TEST(Alpha, CreateInvertSetStrip) {
  CxImage img = Gradient(3, 3);
  ASSERT_TRUE(img.AlphaCreate());
  EXPECT_EQ(img.AlphaGet(1, 1), 255);
  img.AlphaSet(BYTE(100));
  img.AlphaInvert();
  EXPECT_EQ(img.AlphaGet(2, 2), 155);
  // Strip over white: 155/255 of the colour, the rest white.
  img.SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  img.SetTransColor(RGBQUAD{255, 255, 255, 0});
  // The transparent colour serves as the backdrop: black at alpha 155 over white gives 255 x (255
  // - 155) / 255 = 100.
  ASSERT_TRUE(img.AlphaStrip());
  EXPECT_FALSE(img.AlphaIsValid());
  EXPECT_EQ(img.GetPixelColor(0, 0, false), (RGBQUAD{100, 100, 100, 0}));
  // Palette alpha strips through 24 bits.
  CxImage pal = testpics::Indexed(2, 1, 1);
  // The checks below need the two pixels to have different indices, since the transparent index
  // makes every pixel using it clear.
  pal.SetTransIndex(pal.GetPixelIndex(0, 0));
  pal.IncreaseBpp(24);
  EXPECT_TRUE(pal.AlphaIsValid());
  EXPECT_EQ(pal.AlphaGet(0, 0), 0);
  EXPECT_EQ(pal.AlphaGet(1, 0), 255);
}

TEST(Alpha, FromAGreyPictureAndInsideTheSelection) {
  CxImage img = Gradient(4, 2);
  CxImage grey;
  grey.Create(4, 2, 8);
  grey.SetPixelIndex(1, 1, 77);
  // The grey picture's values become the alpha. Pixels never set count as 0, so the test also
  // relies on Create clearing the raster.
  ASSERT_TRUE(img.AlphaSet(grey));
  EXPECT_EQ(img.AlphaGet(1, 1), 77);
  EXPECT_EQ(img.AlphaGet(0, 0), 0);
  CxImage other;
  other.Create(3, 3, 8);
  EXPECT_FALSE(img.AlphaSet(other));
  img.SelectionClear();
  img.SelectionAddRect(RECT{0, 0, 2, 2});
  // Setting alpha for the whole picture respects the selection: (1, 1) lies inside it, while (3,
  // 1) keeps the 0 from the grey picture.
  img.AlphaSet(BYTE(200));
  EXPECT_EQ(img.AlphaGet(1, 1), 200);
  EXPECT_EQ(img.AlphaGet(3, 1), 0);
}

TEST(Mix, OperationsAtAnOffsetWithAlpha) {
  CxImage dst;
  dst.Create(6, 4, 24);
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x) dst.SetPixelColor(x, y, RGBQUAD{100, 100, 100, 0});
  CxImage src;
  src.Create(2, 2, 24);
  for (long y = 0; y < 2; ++y)
    for (long x = 0; x < 2; ++x) src.SetPixelColor(x, y, RGBQUAD{200, 50, 0, 0});
  // Worked for blue: adding gives 300, held at 255; subtracting gives -100, held at 0; blending
  // gives (200 + 100) / 2 = 150; screen gives 255 - 155 x 55 / 255 = 222.
  struct Case {
    int op;
    RGBQUAD expect;
  } cases[] = {{OpAdd, {255, 150, 100, 0}}, {OpSrcCopy, {200, 50, 0, 0}}, {OpDstCopy, {100, 100, 100, 0}},
               {OpSub, {0, 50, 100, 0}},    {OpSrcBlend, {150, 75, 50, 0}}, {OpMask, {100, 100, 0, 0}},
               {OpScreen, {222, 131, 100, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    CxImage d(dst);
    // The 2 x 2 source lands on columns 3..4 and rows 1..2. (4, 2) is its far corner, and (2, 1)
    // and (3, 3) are the nearest pixels beyond it.
    ASSERT_TRUE(d.Mix(src, c.op, 3, 1));
    if (c.op == OpMask) {
      EXPECT_EQ(d.GetPixelColor(3, 1, false), (RGBQUAD{100, 100, 100, 0}));  // src not black
    } else {
      EXPECT_EQ(d.GetPixelColor(4, 2, false), c.expect);
    }
    EXPECT_EQ(d.GetPixelColor(2, 1, false), (RGBQUAD{100, 100, 100, 0}));  // outside the source
    EXPECT_EQ(d.GetPixelColor(3, 3, false), (RGBQUAD{100, 100, 100, 0}));
  }
  CxImage half(src);
  half.AlphaCreate();
  half.AlphaSet(BYTE(0));
  half.AlphaSet(0, 0, 255);
  CxImage d(dst);
  // The last argument makes Mix honour the source's alpha: the opaque pixel is copied and the
  // clear one leaves the destination as it was.
  ASSERT_TRUE(d.Mix(half, OpSrcCopy, 0, 0, true));
  EXPECT_EQ(d.GetPixelColor(0, 0, false), (RGBQUAD{200, 50, 0, 0}));
  EXPECT_EQ(d.GetPixelColor(1, 0, false), (RGBQUAD{100, 100, 100, 0}));
}

TEST(Drawing, LineIncludesBothEndsAndIgnoresOutside) {
  CxImage img;
  img.Create(8, 8, 24);
  // The order is both x values, then both y values: this line runs from (1, 2) to (6, 4). It is
  // wider than high, so it has one pixel in each of 6 columns.
  img.DrawLine(1, 6, 2, 4, RGB(255, 0, 0));
  EXPECT_EQ(img.GetPixelColor(1, 2, false), (RGBQUAD{0, 0, 255, 0}));
  EXPECT_EQ(img.GetPixelColor(6, 4, false), (RGBQUAD{0, 0, 255, 0}));
  int count = 0;
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 8; ++x) count += img.GetPixelColor(x, y, false).rgbRed == 255;
  EXPECT_EQ(count, 6);
  img.DrawLine(-5, 20, 0, 0, RGB(0, 255, 0));  // clipped, no crash
  EXPECT_EQ(img.GetPixelColor(7, 0, false).rgbGreen, 255);
  CxImage single;
  single.Create(3, 3, 24);
  single.DrawLine(1, 1, 1, 1, RGB(1, 2, 3));
  EXPECT_EQ(single.GetPixelColor(1, 1, false), (RGBQUAD{3, 2, 1, 0}));
}
