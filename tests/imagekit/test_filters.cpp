// Filters, morphology, tone, histogram, black-and-white and warp operations:
// orientation on screen (rows are stored bottom-up), formulas on small
// pictures, the selection, refused parameters and the escape flag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "imagekit/PixelLoops.h"
#include "tests/imagekit/TestPictures.h"

using testpics::Gradient;
using testpics::SamePixels;
using testpics::Screen;

namespace {
// Sets a pixel by its row on screen, counted from the top, while SetPixelColor counts from the
// bottom: in a picture 9 rows high, row 2 is y = 6. The height is converted to long before the
// subtraction to keep the arithmetic signed.
void SetScreen(CxImage& img, long x, long row, RGBQUAD c) { img.SetPixelColor(x, long(img.GetHeight()) - 1 - row, c); }

// Makes a 24-bit picture of one colour, the ground on which the tests paint single pixels or
// steps.
CxImage Flat(DWORD w, DWORD h, RGBQUAD c) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelColor(long(x), long(y), c);
  return img;
}

// Compares the three colour channels and ignores rgbReserved.
bool SameColour(RGBQUAD a, RGBQUAD b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// A convolution kernel with size * size taps in k, row by row. A result is the weighted sum
// divided by divisor, plus offset.
struct Kernel {
  const char* name;
  long size;
  std::vector<long> k;
  long divisor, offset;
};
// Subtracts the upper-right neighbour from the lower-left one. The offset puts "no difference" at
// 127, so both signs of the slope stay visible.
const Kernel kEmboss{"emboss", 3, {0, 0, -1, 0, 0, 0, 1, 0, 0}, 0, 127};
// Here and in soften, sharpen and both gaussians the taps sum to the divisor, so a flat area keeps
// its colour. For sharpen that is 15 - 8 = 7, and for the 5 x 5 gaussian the rows give 4 + 12 + 20
// + 12 + 4 = 52. Change a tap and the divisor has to follow.
const Kernel kBlur{"blur", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0};
const Kernel kSoften{"soften", 3, {1, 1, 1, 1, 8, 1, 1, 1, 1}, 16, 0};
const Kernel kSharpen{"sharpen", 3, {-1, -1, -1, -1, 15, -1, -1, -1, -1}, 7, 0};
// The taps sum to 0 and the negative divisor turns the sign round, so a pixel brighter than its
// neighbours falls below the white of flat areas.
const Kernel kEdge{"edge", 3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, -1, 255};
const Kernel kGauss3{"gaussian 3", 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0};
const Kernel kGauss5{"gaussian 5", 5, {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}, 52, 0};
}  // namespace

// The border pixels are checked as well, so taps beyond the picture must not count as black. If
// they did, the blur would turn a corner's red of 200 into 200 * 4 / 9, about 88.
TEST(Filters, ConvolutionsOnAFlatPicture) {
  const RGBQUAD c{60, 120, 200, 0};
  struct Case {
    const Kernel& kernel;
    RGBQUAD expected;
  } cases[] = {
      {kBlur, c},    {kSoften, c}, {kGauss3, c}, {kGauss5, c}, {kSharpen, c},
      // Edge: sum 0, divided by -1, plus 255; emboss: 0 plus 127 (divisor 0 counts as 1).
      {kEdge, RGBQUAD{255, 255, 255, 0}},
      {kEmboss, RGBQUAD{127, 127, 127, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.kernel.name);
    CxImage img = Flat(9, 7, c);
    ASSERT_TRUE(img.Filter(t.kernel.k.data(), t.kernel.size, t.kernel.divisor, t.kernel.offset));
    for (long y = 0; y < 7; ++y)
      for (long x = 0; x < 9; ++x) ASSERT_TRUE(SameColour(img.GetPixelColor(x, y, false), t.expected)) << x << "," << y;
  }
}

// Each of the nine pixels whose window holds the bright one gets 90 / 9 = 10; the others stay
// black.
TEST(Filters, BlurSpreadsOneBrightPixelANinthEach) {
  CxImage img = Flat(7, 7, RGBQUAD{0, 0, 0, 0});
  SetScreen(img, 3, 3, RGBQUAD{90, 90, 90, 0});
  ASSERT_TRUE(img.Filter(kBlur.k.data(), 3, 9, 0));
  for (long r = 0; r < 7; ++r)
    for (long x = 0; x < 7; ++x) {
      const bool near = std::labs(x - 3) <= 1 && std::labs(r - 3) <= 1;
      EXPECT_EQ(Screen(img, x, r).rgbRed, near ? 10 : 0) << x << "," << r;
    }
}

// The emboss kernel is not symmetric: its first row is the top row on screen.
TEST(Filters, KernelRowsRunFromTheTopOnScreen) {
  CxImage img = Flat(9, 9, RGBQUAD{0, 0, 0, 0});
  SetScreen(img, 4, 4, RGBQUAD{100, 100, 100, 0});
  ASSERT_TRUE(img.Filter(kEmboss.k.data(), 3, 0, 127));
  // +1 at the bottom-left tap: the pixel up-right of the bright one on screen sees it.
  EXPECT_EQ(Screen(img, 5, 3).rgbRed, 227);
  // -1 at the top-right tap: the pixel down-left of it.
  EXPECT_EQ(Screen(img, 3, 5).rgbRed, 27);
  // The emboss kernel's centre tap is 0, so the bright pixel does not see itself, and its
  // upper-left neighbour has no tap on it either. Both stay at the offset.
  EXPECT_EQ(Screen(img, 4, 4).rgbRed, 127);
  EXPECT_EQ(Screen(img, 3, 3).rgbRed, 127);
}

// Covers a null kernel, an even size, a zero size and one that is too large. The array has enough
// taps for size 2, so that case is refused for its size alone. Size 17 would need 289 taps, so the
// size has to be checked before the taps are read.
TEST(Filters, BadKernelsAreRefusedAndChangeNothing) {
  const CxImage src = Gradient(6, 5);
  const long k[4] = {1, 1, 1, 1};
  struct Case {
    const long* kernel;
    long size;
  } cases[] = {{nullptr, 3}, {k, 2}, {k, 0}, {k, 17}};
  for (const Case& t : cases) {
    CxImage img(src);
    EXPECT_FALSE(img.Filter(t.kernel, t.size, 1, 0));
    EXPECT_TRUE(SamePixels(img, src));
  }
}

// An even window reaches left and up: one dark pixel darkens itself and its
// right, lower and lower-right neighbours on screen.
TEST(Filters, ErodeAndDilateWindowOnScreen) {
  // In both cases the mark wins in each channel: it is darker than the ground for erode and
  // brighter for dilate. The affected pixels therefore take the mark's whole colour.
  struct Case {
    const char* name;
    bool (CxImage::*op)(long);
    RGBQUAD ground, mark;
  } cases[] = {
      {"erode", &CxImage::Erode, RGBQUAD{200, 200, 200, 0}, RGBQUAD{10, 20, 30, 0}},
      {"dilate", &CxImage::Dilate, RGBQUAD{10, 20, 30, 0}, RGBQUAD{200, 210, 220, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    CxImage img = Flat(8, 8, t.ground);
    SetScreen(img, 3, 3, t.mark);
    ASSERT_TRUE((img.*t.op)(2));
    for (long r = 0; r < 8; ++r)
      for (long x = 0; x < 8; ++x) {
        // The window of pixel (4, 4) covers columns 3 to 4 and rows 3 to 4, so it still contains
        // the mark at (3, 3); the window of (5, 5) does not.
        const bool marked = (x == 3 || x == 4) && (r == 3 || r == 4);
        EXPECT_TRUE(SameColour(Screen(img, x, r), marked ? t.mark : t.ground)) << x << "," << r;
      }
  }
}

// The speck is one value among nine, so the median stays 50. Beside the step, column 4 sees six
// values of 50 and three of 200, and column 5 the reverse, so both keep their own value.
TEST(Filters, MedianRemovesASinglePixelAndKeepsEdges) {
  CxImage img = Flat(9, 9, RGBQUAD{50, 50, 50, 0});
  for (long r = 0; r < 9; ++r)
    for (long x = 5; x < 9; ++x) SetScreen(img, x, r, RGBQUAD{200, 200, 200, 0});
  SetScreen(img, 2, 2, RGBQUAD{255, 255, 255, 0});
  // The expected picture is the input with the speck painted over. It has to be copied before
  // Median changes img.
  const CxImage clean = [&] {
    CxImage c(img);
    SetScreen(c, 2, 2, RGBQUAD{50, 50, 50, 0});
    return c;
  }();
  ASSERT_TRUE(img.Median(3));
  EXPECT_TRUE(SamePixels(img, clean));
}

TEST(Filters, ContourAndEdgeOnAStep) {
  CxImage img = Flat(6, 4, RGBQUAD{40, 40, 40, 0});
  for (long r = 0; r < 4; ++r)
    for (long x = 3; x < 6; ++x) SetScreen(img, x, r, RGBQUAD{140, 140, 140, 0});
  // Both operations change the picture in place, so each gets its own copy of the step.
  CxImage contour(img), edge(img);
  ASSERT_TRUE(contour.Contour());
  ASSERT_TRUE(edge.Edge(2));
  // Contour: 255 - (max - min) over 3 x 3; the columns beside the step see both.
  EXPECT_EQ(Screen(contour, 0, 1).rgbRed, 255);
  // The step is 140 - 40 = 100, which gives 255 - 100 = 155 on both sides.
  EXPECT_EQ(Screen(contour, 2, 1).rgbRed, 155);
  EXPECT_EQ(Screen(contour, 3, 1).rgbRed, 155);
  EXPECT_EQ(Screen(contour, 5, 1).rgbRed, 255);
  // The 2 x 2 gradient reaches left only: the first bright column shows the step.
  EXPECT_EQ(Screen(edge, 2, 1).rgbRed, 0);
  EXPECT_EQ(Screen(edge, 3, 1).rgbRed, 100);
  EXPECT_EQ(Screen(edge, 4, 1).rgbRed, 0);
}

// The expected values follow 255 * (in / 255) ^ (1 / gamma), rounded. Gamma 2 takes 64 to 127.7,
// so 128; gamma 0.5 takes 128 to 64.3, so 64. Black and white stay fixed.
TEST(Tone, GammaTable) {
  struct Case {
    float gamma;
    BYTE in, out;
  } cases[] = {{1.0f, 77, 77}, {2.0f, 64, 128}, {2.0f, 0, 0}, {2.0f, 255, 255}, {0.5f, 128, 64}};
  for (const Case& t : cases) {
    CxImage img = Flat(2, 2, RGBQUAD{t.in, t.in, t.in, 0});
    ASSERT_TRUE(img.Gamma(t.gamma));
    EXPECT_EQ(img.GetPixelColor(1, 1, false).rgbGreen, t.out) << t.gamma << " " << int(t.in);
  }
}

TEST(Tone, GammaOfZeroOrLessIsRefused) {
  const CxImage src = Gradient(5, 4);
  // NaN needs its own case because it compares false with everything, so a check for "zero or
  // less" alone would let it through. Each refusal must leave the pixels alone and set an error
  // text.
  for (float g : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    CxImage img(src);
    EXPECT_FALSE(img.Gamma(g)) << g;
    EXPECT_TRUE(SamePixels(img, src));
    EXPECT_FALSE(img.GetLastError().empty());
  }
}

// The log table is 255 * log(1 + in) / log(256): for 15 that is 255 * 4 / 8 = 127.5, rounded to
// 128. The root table is 255 * sqrt(in / 255), which takes 64 to 127.7, so 128.
TEST(Tone, LogAndRootTables) {
  struct Case {
    bool (CxImage::*op)();
    BYTE in, out;
  } cases[] = {{&CxImage::HistogramLog, 0, 0},   {&CxImage::HistogramLog, 255, 255}, {&CxImage::HistogramLog, 15, 128},
               {&CxImage::HistogramRoot, 0, 0}, {&CxImage::HistogramRoot, 64, 128}, {&CxImage::HistogramRoot, 255, 255}};
  for (const Case& t : cases) {
    CxImage img = Flat(2, 1, RGBQUAD{t.in, t.in, t.in, 0});
    ASSERT_TRUE((img.*t.op)());
    EXPECT_EQ(img.GetPixelColor(0, 0, false).rgbRed, t.out) << int(t.in);
  }
}

TEST(Histogram, StretchMethods) {
  // Blue 50..150, green 100..200, red 20..120 along x.
  CxImage img;
  // With 101 columns each channel covers its range in steps of 1, and the highest value is 200, so
  // no byte wraps.
  img.Create(101, 1, 24);
  for (long x = 0; x <= 100; ++x) img.SetPixelColor(x, 0, RGBQUAD{BYTE(50 + x), BYTE(100 + x), BYTE(20 + x), 0});
  CxImage perChannel(img), linked(img);
  // Method 2 stretches each channel from its own range, so the first pixel becomes black and the
  // last white, although the three ranges differ.
  ASSERT_TRUE(perChannel.HistogramStretch(2));
  EXPECT_TRUE(SameColour(perChannel.GetPixelColor(0, 0, false), RGBQUAD{0, 0, 0, 0}));
  EXPECT_TRUE(SameColour(perChannel.GetPixelColor(100, 0, false), RGBQUAD{255, 255, 255, 0}));
  ASSERT_TRUE(linked.HistogramStretch(1));
  // One map from 20..200 for every channel.
  EXPECT_EQ(linked.GetPixelColor(0, 0, false).rgbRed, 0);
  EXPECT_EQ(linked.GetPixelColor(100, 0, false).rgbGreen, 255);
  // Blue starts at 50, which is 30 above the common minimum of 20: 30 * 255 / 180 = 42.5, rounded
  // up to 43.
  EXPECT_EQ(linked.GetPixelColor(0, 0, false).rgbBlue, BYTE(std::floor(30 * 255.0 / 180 + 0.5)));
}

// The ramp covers only 100 to 163. Both operations must bring its ends to within 5 of black and
// white and keep the order of the greys; the values in between are left open.
TEST(Histogram, EqualizeAndNormalizeSpreadAGreyRamp) {
  CxImage img;
  img.Create(64, 1, 24);
  for (long x = 0; x < 64; ++x) img.SetPixelColor(x, 0, RGBQUAD{BYTE(100 + x), BYTE(100 + x), BYTE(100 + x), 0});
  for (bool (CxImage::*op)() : {&CxImage::HistogramEqualize, &CxImage::HistogramNormalize}) {
    CxImage out(img);
    ASSERT_TRUE((out.*op)());
    EXPECT_LE(out.GetPixelGray(0, 0), 5);
    EXPECT_GE(out.GetPixelGray(63, 0), 250);
    for (long x = 1; x < 64; ++x) EXPECT_GE(out.GetPixelGray(x, 0), out.GetPixelGray(x - 1, 0));
  }
}

// A pixel equal to the level turns black and the next grey up turns white. The result is a 1-bit
// picture.
TEST(BlackWhite, ThresholdIsStrictlyAbove) {
  CxImage img;
  img.Create(3, 1, 24);
  img.SetPixelColor(0, 0, RGBQUAD{100, 100, 100, 0});
  img.SetPixelColor(1, 0, RGBQUAD{101, 101, 101, 0});
  img.SetPixelColor(2, 0, RGBQUAD{255, 255, 255, 0});
  ASSERT_TRUE(img.Threshold(100));
  EXPECT_EQ(img.GetBpp(), 1);
  EXPECT_EQ(img.GetPixelGray(0, 0), 0);
  EXPECT_EQ(img.GetPixelGray(1, 0), 255);
  EXPECT_EQ(img.GetPixelGray(2, 0), 255);
}

// Grey 64 is 64 / 255, about 0.251 of white. The tolerance allows 216 to 296 white pixels out of
// 1024, enough room for the different patterns of methods 0 to 7.
TEST(BlackWhite, EveryDitherGivesBlackAndWhiteInProportion) {
  for (long method = 0; method <= 7; ++method) {
    SCOPED_TRACE(method);
    CxImage img = Flat(32, 32, RGBQUAD{64, 64, 64, 0});
    ASSERT_TRUE(img.Dither(method));
    ASSERT_EQ(img.GetBpp(), 1);
    long white = 0;
    for (long y = 0; y < 32; ++y)
      for (long x = 0; x < 32; ++x) {
        const BYTE g = img.GetPixelGray(x, y);
        ASSERT_TRUE(g == 0 || g == 255);
        white += g == 255;
      }
    // A quarter grey is about a quarter white.
    EXPECT_NEAR(double(white) / 1024.0, 0.25, 0.04);
  }
  CxImage img = Flat(4, 4, RGBQUAD{64, 64, 64, 0});
  // An unknown method has to be refused before the picture is converted: it is still 24-bit
  // afterwards.
  EXPECT_FALSE(img.Dither(8));
  EXPECT_EQ(img.GetBpp(), 24);
}

TEST(Palette, HuePaletteAndMean) {
  CxImage img = Flat(4, 4, RGBQUAD{10, 20, 30, 0});
  // The expected value uses integer division: 21850 / 1000 is 21, not 21.85. With the tolerance of
  // 0.01, the mean must be built from greys truncated per pixel.
  EXPECT_NEAR(img.Mean(), (299 * 30 + 587 * 20 + 114 * 10) / 1000, 0.01);
  EXPECT_FALSE(img.HuePalette(1.0f));  // true colour
  // GrayScale has to come first, since HuePalette needs a palette to write to.
  ASSERT_TRUE(img.GrayScale());
  ASSERT_TRUE(img.HuePalette(1.0f));
  // Entry 0 is red at full saturation.
  const RGBQUAD red = img.GetPaletteColor(0);
  EXPECT_GT(red.rgbRed, 200);
  EXPECT_LT(red.rgbGreen, 10);
  EXPECT_LT(red.rgbBlue, 10);
}

// The picture keeps its size, so sources beyond the right edge do not exist; the loop compares
// just the pixels where x + r is still below 8.
TEST(Warps, SkewShiftsRowsOnScreen) {
  const CxImage src = Gradient(8, 4);
  CxImage img(src);
  // Slope 1 about row 0: screen row r takes the source r pixels to the right.
  ASSERT_TRUE(img.Skew(1.0f, 0.0f, 0, 0, false));
  EXPECT_EQ(img.GetWidth(), 8u);
  EXPECT_EQ(img.GetHeight(), 4u);
  for (long r = 0; r < 4; ++r)
    for (long x = 0; x + r < 8; ++x)
      EXPECT_TRUE(SameColour(Screen(img, x, r), Screen(src, x + r, r))) << x << "," << r;
  // Columns with the y slope: column x takes the source x rows lower on screen.
  CxImage cols(src);
  ASSERT_TRUE(cols.Skew(0.0f, 0.5f, 0, 0, false));
  // Column 4 at slope 0.5 shifts by 2 rows, so screen row 1 shows source row 3.
  EXPECT_TRUE(SameColour(Screen(cols, 4, 1), Screen(src, 4, 3)));
  CxImage bad(src);
  EXPECT_FALSE(bad.Skew(NAN, 0.0f));
  EXPECT_TRUE(SamePixels(bad, src));
}

// In a 21 x 21 picture the centre is (10, 10) and the corner lies about 14.1 pixels away, beyond a
// circle that fits the picture. Both must stay as they were while the picture as a whole changes,
// so an operation that does nothing fails too.
TEST(Warps, CircleTransformsKeepTheCentreAndEdgesOutsideTheCircle) {
  for (long type = 0; type <= 3; ++type) {
    SCOPED_TRACE(type);
    const CxImage src = Gradient(21, 21);
    CxImage img(src);
    ASSERT_TRUE(img.CircleTransform(type, 0, 100));
    EXPECT_TRUE(SameColour(img.GetPixelColor(10, 10, false), src.GetPixelColor(10, 10, false)));
    EXPECT_TRUE(SameColour(img.GetPixelColor(0, 0, false), src.GetPixelColor(0, 0, false)));
    EXPECT_FALSE(SamePixels(img, src));
  }
  CxImage img = Gradient(8, 8);
  EXPECT_FALSE(img.CircleTransform(5, 0, 100));
}

// Equal seeds give equal noise and another seed gives different noise. Strength 50 moves a channel
// by at most 25 either way.
TEST(Random, NoiseAndJitterFollowTheirSeed) {
  const CxImage src = Gradient(30, 20);
  CxImage a(src), b(src), c(src);
  ASSERT_TRUE(a.Noise(50, 7));
  ASSERT_TRUE(b.Noise(50, 7));
  ASSERT_TRUE(c.Noise(50, 8));
  EXPECT_TRUE(SamePixels(a, b));
  EXPECT_FALSE(SamePixels(a, c));
  EXPECT_LE(testpics::MaxDifference(a, src), 25);
  CxImage j(src);
  ASSERT_TRUE(j.Jitter(2, 3));
  // Every pixel comes from at most two pixels away.
  for (long y = 0; y < 20; ++y)
    for (long x = 0; x < 30; ++x) {
      // Looks for the pixel's colour among the 5 x 5 source pixels around it. IsInside is tested
      // first, so near the border no position outside the picture is read.
      bool found = false;
      for (long dy = -2; dy <= 2 && !found; ++dy)
        for (long dx = -2; dx <= 2 && !found; ++dx)
          found = src.IsInside(x + dx, y + dy) &&
                  SameColour(j.GetPixelColor(x, y, false), src.GetPixelColor(x + dx, y + dy, false));
      EXPECT_TRUE(found) << x << "," << y;
    }
}

// The left half is 40 and the right half 220, with a speck of 60 at (4, 4). The speck must come
// closer to its surroundings, from 20 levels away to less than 17, while columns 9 and 10 beside
// the edge stay within 8 of their own levels.
TEST(Repair, SmoothsNoiseAndKeepsAStrongEdge) {
  CxImage img = Flat(20, 10, RGBQUAD{40, 40, 40, 0});
  for (long y = 0; y < 10; ++y)
    for (long x = 10; x < 20; ++x) img.SetPixelColor(x, y, RGBQUAD{220, 220, 220, 0});
  img.SetPixelColor(4, 4, RGBQUAD{60, 60, 60, 0});
  // Runs through the colour spaces by number, so their constants have to stay consecutive from
  // CS_RGB to CS_XYZ.
  for (long space = CS_RGB; space <= CS_XYZ; ++space) {
    SCOPED_TRACE(space);
    CxImage out(img);
    ASSERT_TRUE(out.Repair(0.25f, 10, space));
    EXPECT_LT(std::abs(int(out.GetPixelGray(4, 4)) - 40), 20 - 3);
    EXPECT_LE(std::abs(int(out.GetPixelGray(9, 4)) - 40), 8);
    EXPECT_LE(std::abs(int(out.GetPixelGray(10, 4)) - 220), 8);
  }
}

// An in-place operation with a selection gives the same pixels inside it as
// without one (neighbours outside the selection are read), and leaves the
// outside alone.
TEST(Selection, InsideAsWithoutOneOutsideUntouched) {
  using Op = std::function<bool(CxImage&)>;
  // Each operation runs once on a whole copy and once on a copy with a selection. All are expected
  // to return true; a new in-place operation can be covered by adding a row.
  const struct Case {
    const char* name;
    Op op;
  } cases[] = {
      {"blur", [](CxImage& i) { return i.Filter(kBlur.k.data(), 3, 9, 0); }},
      {"gaussian 5", [](CxImage& i) { return i.Filter(kGauss5.k.data(), 5, 52, 0); }},
      {"emboss", [](CxImage& i) { return i.Filter(kEmboss.k.data(), 3, 0, 127); }},
      {"erode", [](CxImage& i) { return i.Erode(2); }},
      {"dilate", [](CxImage& i) { return i.Dilate(2); }},
      {"edge", [](CxImage& i) { return i.Edge(2); }},
      {"median", [](CxImage& i) { return i.Median(3); }},
      {"contour", [](CxImage& i) { return i.Contour(); }},
      {"gamma", [](CxImage& i) { return i.Gamma(1.7f); }},
      {"log", [](CxImage& i) { return i.HistogramLog(); }},
      {"light", [](CxImage& i) { return i.Light(20, 10); }},
      {"threshold", [](CxImage& i) { return i.Threshold(90); }},
      {"dither", [](CxImage& i) { return i.Dither(0); }},
      {"twirl", [](CxImage& i) { return i.CircleTransform(2, 0, 100); }},
      {"jitter", [](CxImage& i) { return i.Jitter(2, 5); }},
  };
  const CxImage src = Gradient(40, 30);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    CxImage whole(src), part(src);
    ASSERT_TRUE(t.op(whole));
    part.SelectionCreate();
    part.SelectionAddRect(RECT{5, 8, 25, 20});  // columns 5..24, rows 8..19 (bottom-up)
    ASSERT_TRUE(t.op(part));
    for (long y = 0; y < 30; ++y)
      for (long x = 0; x < 40; ++x) {
        const bool inside = x >= 5 && x < 25 && y >= 8 && y < 20;
        // Only the inside of the selection is skipped for jitter; its outside is still compared
        // with the source.
        if (t.name == std::string("jitter") && inside) continue;  // other random draws
        // Colours are compared, not pixel formats, because threshold and dither turn the whole
        // picture into 1 bit while the selected copy has to keep the source colours outside.
        const RGBQUAD want = inside ? whole.GetPixelColor(x, y, false) : src.GetPixelColor(x, y, false);
        ASSERT_TRUE(SameColour(part.GetPixelColor(x, y, false), want)) << x << "," << y << " inside " << inside;
      }
  }
}

// Each operation must return false on a picture without pixels and succeed on 1, 4 and 8 bits per
// pixel.
TEST(Operations, EmptyPicturesAndPalettePictures) {
  using Op = std::function<bool(CxImage&)>;
  const Op ops[] = {
      [](CxImage& i) { return i.Filter(kBlur.k.data(), 3, 9, 0); },
      [](CxImage& i) { return i.Erode(2); },
      [](CxImage& i) { return i.Median(3); },
      [](CxImage& i) { return i.Gamma(1.5f); },
      [](CxImage& i) { return i.Noise(50); },
      [](CxImage& i) { return i.Jitter(2); },
      [](CxImage& i) { return i.Contour(); },
      [](CxImage& i) { return i.Threshold(100); },
      [](CxImage& i) { return i.Dither(3); },
      [](CxImage& i) { return i.HistogramStretch(0); },
      [](CxImage& i) { return i.HistogramEqualize(); },
      [](CxImage& i) { return i.HistogramNormalize(); },
      [](CxImage& i) { return i.Repair(0.25f, 2, CS_HSL); },
      [](CxImage& i) { return i.CircleTransform(4, 0, 1); },
      [](CxImage& i) { return i.Skew(0.1f, 0.1f); },
  };
  for (size_t n = 0; n < std::size(ops); ++n) {
    // The operations have no names here, so a failure reports the position in the list, counted
    // from 0.
    SCOPED_TRACE(n);
    CxImage empty;
    EXPECT_FALSE(ops[n](empty));
    for (DWORD bpp : {1u, 4u, 8u}) {
      // A width of 13 does not fill whole bytes at 1 or 4 bits per pixel (13 and 52 bits), so the
      // ends of rows are tested too. Each operation gets a new picture, since some of them change
      // the depth.
      CxImage pal = testpics::Indexed(13, 7, bpp);
      EXPECT_TRUE(ops[n](pal)) << bpp;
      EXPECT_TRUE(pal.IsValid());
    }
  }
}

TEST(Operations, EscapeLeavesANeighbourhoodOperationUndone) {
  const CxImage src = Gradient(50, 40);
  CxImage img(src);
  // The flag is set once before both calls, so it must still hold after Filter has stopped, or
  // Median would run.
  img.SetEscape(1);
  EXPECT_FALSE(img.Filter(kBlur.k.data(), 3, 9, 0));
  EXPECT_FALSE(img.Median(3));
  EXPECT_TRUE(SamePixels(img, src));
}

// The word-at-a-time mask scans against a plain scan, on masks of every
// alignment and length.
TEST(Selection, MaskScansAgreeWithAPlainScan) {
  // 77 bytes are nine 8-byte words and 5 bytes more, so a scan has to handle a partial word at the
  // end.
  std::vector<BYTE> mask(77);
  for (unsigned seed = 1; seed < 400; ++seed) {
    // Scatters clear bytes, roughly one in 2 to 6 depending on the seed. Set bytes take the value
    // of the seed, so the scans must accept any nonzero byte and not just 1. At seed 256 that
    // value wraps to 0 and the whole mask is clear.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = ((i * 2654435761u + seed * 40503u) >> 7) % (seed % 5 + 2) == 0 ? 0 : BYTE(seed);
    // Some seeds get a long clear or set run, so that a scan passes over several whole words
    // before it finds its answer.
    if (seed % 7 == 0) std::fill(mask.begin() + 10, mask.begin() + 60, 0);
    if (seed % 11 == 0) std::fill(mask.begin() + 3, mask.begin() + 70, 1);
    // The starts cover each alignment within a word, and lengths in steps of 7 leave every
    // possible remainder from 0 to 7. The first length is 0, an empty range.
    for (size_t from = 0; from < 20; ++from)
      for (size_t to = from; to <= mask.size(); to += 7) {
        // All three results start as the value for "not found", which is to for the backward scan
        // as well. For an empty range they stay equal to from, which is then the same as to.
        size_t set = from, clear = from, last = to;
        while (set < to && !mask[set]) ++set;
        while (clear < to && mask[clear]) ++clear;
        // Counts from to down and tests the byte below i, because an unsigned index could not go
        // below 0 to end the loop.
        for (size_t i = to; i > from; --i)
          if (mask[i - 1]) {
            last = i - 1;
            break;
          }
        ASSERT_EQ(cxpixel::FindSet(mask.data(), from, to), set) << seed << " " << from << " " << to;
        ASSERT_EQ(cxpixel::FindClear(mask.data(), from, to), clear) << seed << " " << from << " " << to;
        ASSERT_EQ(cxpixel::FindLastSet(mask.data(), from, to), last) << seed << " " << from << " " << to;
      }
  }
}

// The dialog's blend is a byte used as a percentage: beyond 100 % it is full
// colouring, below 0 none, never an overshoot.
TEST(Tone, ColorizeBlendIsClamped) {
  const CxImage src = Gradient(12, 9);
  CxImage full(src), over(src), none(src), under(src);
  ASSERT_TRUE(full.Colorize(12, 50, 1.0f));
  // 2.55 is the byte 255 read as a percentage, the largest blend such a byte can give. It must
  // equal full colouring at 1.0, and -1.0 must leave the source as it is, like 0.
  ASSERT_TRUE(over.Colorize(12, 50, 2.55f));
  ASSERT_TRUE(none.Colorize(12, 50, 0.0f));
  ASSERT_TRUE(under.Colorize(12, 50, -1.0f));
  EXPECT_TRUE(SamePixels(over, full));
  EXPECT_TRUE(SamePixels(none, src));
  EXPECT_TRUE(SamePixels(under, src));
}
