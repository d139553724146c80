// Channel splits, combines and the Fourier transform of the image kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "imagekit/CxImage.h"
#include "tests/imagekit/TestPictures.h"

namespace {

// Every pixel a different colour, across the whole cube in coarse steps.
CxImage ColourCube(DWORD w = 64, DWORD h = 64) {
  CxImage p;
  p.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      p.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 4), BYTE(y * 4), BYTE((x * 7 + y * 11) & 255), 0});
  return p;
}

CxImage Grey(DWORD w, DWORD h, const std::function<BYTE(long x, long yTop)>& level) {
  CxImage p;
  p.Create(w, h, 8);
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x) p.SetPixelIndex(x, long(h) - 1 - y, level(x, y));
  return p;
}

// The grey level at (x, y) counted from the top row.
int At(const CxImage& p, long x, long yTop) { return p.GetPixelIndex(x, long(p.GetHeight()) - 1 - yTop); }

}  // namespace

// A split and a combine in the same colour space give the picture back, within
// what the truncating 8-bit formulas lose.
TEST(Channels, SplitThenCombineGivesThePictureBack) {
  using Split = bool (CxImage::*)(CxImage*, CxImage*, CxImage*, CxImage*) const;
  struct Case {
    const char* name;
    Split split;
    long space;
    int tolerance;
  } cases[] = {
      {"RGB", &CxImage::SplitRGB, CS_RGB, 0}, {"YUV", &CxImage::SplitYUV, CS_YUV, 3},
      {"HSL", &CxImage::SplitHSL, CS_HSL, 3}, {"YIQ", &CxImage::SplitYIQ, CS_YIQ, 4},
      {"XYZ", &CxImage::SplitXYZ, CS_XYZ, 4},
  };
  // YIQ's I of saturated reds and XYZ's Z of bright blues pass 255, so those
  // cases use colours inside the range the 8-bit components can hold.
  CxImage inGamut;
  inGamut.Create(64, 64, 24);
  for (long y = 0; y < 64; ++y)
    for (long x = 0; x < 64; ++x) inGamut.SetPixelColor(x, y, RGBQUAD{BYTE(x * 3), BYTE(y * 4), BYTE(40 + x + y), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CxImage original = c.space == CS_XYZ || c.space == CS_YIQ ? inGamut : ColourCube();
    CxImage a, b, d;
    ASSERT_TRUE((original.*c.split)(&a, &b, &d, nullptr));
    for (const CxImage* part : {&a, &b, &d}) {
      EXPECT_EQ(part->GetBpp(), 8);
      EXPECT_EQ(part->GetWidth(), original.GetWidth());
      EXPECT_TRUE(part->IsGrayScale());
    }
    CxImage back;
    ASSERT_TRUE(back.Combine(&a, &b, &d, nullptr, c.space));
    EXPECT_EQ(back.GetBpp(), 24);
    EXPECT_LE(testpics::MaxDifference(back, original), c.tolerance);
  }
}

TEST(Channels, SplitComponentsHoldTheFormulas) {
  CxImage p;
  p.Create(2, 1, 24);
  p.SetPixelColor(0, 0, RGBQUAD{30, 200, 100, 0});  // blue, green, red
  p.SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});
  CxImage r, g, b;
  ASSERT_TRUE(p.SplitRGB(&r, &g, &b));
  EXPECT_EQ(r.GetPixelIndex(0, 0), 100);
  EXPECT_EQ(g.GetPixelIndex(0, 0), 200);
  EXPECT_EQ(b.GetPixelIndex(0, 0), 30);
  CxImage y, u, v;
  ASSERT_TRUE(p.SplitYUV(&y, &u, &v));
  const RGBQUAD yuv = CxImage::RGBtoYUV(RGBQUAD{30, 200, 100, 0});
  EXPECT_EQ(y.GetPixelIndex(0, 0), yuv.rgbRed);
  EXPECT_EQ(u.GetPixelIndex(0, 0), yuv.rgbGreen);
  EXPECT_EQ(v.GetPixelIndex(0, 0), yuv.rgbBlue);
  // CMYK: K is what no channel reaches; white has none of any.
  CxImage c, m, ye, k;
  ASSERT_TRUE(p.SplitCMYK(&c, &m, &ye, &k));
  EXPECT_EQ(k.GetPixelIndex(0, 0), 55);
  EXPECT_EQ(c.GetPixelIndex(0, 0), 100);  // 255 - 100 - 55
  EXPECT_EQ(m.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(ye.GetPixelIndex(0, 0), 170);
  for (const CxImage* q : {&c, &m, &ye, &k}) EXPECT_EQ(q->GetPixelIndex(1, 0), 0);
}

TEST(Channels, CmykSplitIsExactlyReversible) {
  const CxImage p = ColourCube();
  CxImage c, m, y, k;
  ASSERT_TRUE(p.SplitCMYK(&c, &m, &y, &k));
  for (long yy = 0; yy < 64; ++yy)
    for (long x = 0; x < 64; ++x) {
      const RGBQUAD o = p.GetPixelColor(x, yy, false);
      const int key = k.GetPixelIndex(x, yy);
      ASSERT_EQ(255 - c.GetPixelIndex(x, yy) - key, o.rgbRed);
      ASSERT_EQ(255 - m.GetPixelIndex(x, yy) - key, o.rgbGreen);
      ASSERT_EQ(255 - y.GetPixelIndex(x, yy) - key, o.rgbBlue);
    }
}

TEST(Channels, PalettePicturesSplitTheirColoursAndAlphaComesAlong) {
  CxImage p;
  p.Create(4, 2, 8);
  p.SetPaletteColor(3, 10, 20, 30);  // r, g, b
  p.SetPixelIndex(1, 1, 3);
  p.AlphaCreate();
  p.AlphaSet(1, 1, 77);
  CxImage r, g, b, a;
  ASSERT_TRUE(p.SplitRGB(&r, &g, &b, &a));
  EXPECT_EQ(r.GetPixelIndex(1, 1), 10);
  EXPECT_EQ(g.GetPixelIndex(1, 1), 20);
  EXPECT_EQ(b.GetPixelIndex(1, 1), 30);
  EXPECT_EQ(a.GetPixelIndex(1, 1), 77);
  EXPECT_EQ(a.GetPixelIndex(0, 0), 255);
  // Without an alpha channel the alpha output is opaque; null outputs are skipped.
  const CxImage opaque = ColourCube(8, 8);
  ASSERT_TRUE(opaque.SplitHSL(nullptr, nullptr, &b, &a));
  EXPECT_EQ(a.GetPixelIndex(5, 5), 255);
  // The picture itself may receive a part.
  CxImage self = ColourCube(8, 8);
  const BYTE green = self.GetPixelColor(2, 3, false).rgbGreen;
  ASSERT_TRUE(self.SplitRGB(nullptr, &self, nullptr));
  EXPECT_EQ(self.GetPixelIndex(2, 3), green);
}

// Sources of other sizes: the result has the red source's size and reads
// what another source lacks as 0.
TEST(Channels, CombineOfDifferentSizesIsBoundsChecked) {
  const CxImage red = Grey(6, 4, [](long, long) { return BYTE(200); });
  const CxImage green = Grey(3, 2, [](long, long) { return BYTE(100); });
  const CxImage blue = Grey(10, 10, [](long, long) { return BYTE(50); });
  const CxImage alpha = Grey(2, 8, [](long, long) { return BYTE(99); });
  CxImage out;
  ASSERT_TRUE(out.Combine(&red, &green, &blue, &alpha, CS_RGB));
  ASSERT_EQ(out.GetWidth(), 6u);
  ASSERT_EQ(out.GetHeight(), 4u);
  // Picture coordinates: green covers x < 3, y < 2 (the bottom rows).
  EXPECT_EQ(out.GetPixelColor(1, 1, false).rgbGreen, 100);
  EXPECT_EQ(out.GetPixelColor(4, 1, false).rgbGreen, 0);
  EXPECT_EQ(out.GetPixelColor(1, 3, false).rgbGreen, 0);
  EXPECT_EQ(out.GetPixelColor(5, 3, false).rgbRed, 200);
  EXPECT_EQ(out.GetPixelColor(5, 3, false).rgbBlue, 50);
  ASSERT_TRUE(out.AlphaIsValid());
  EXPECT_EQ(out.AlphaGet(1, 3), 99);
  EXPECT_EQ(out.AlphaGet(4, 0), 0);
  // Missing green and blue count as 0; a 24-bit source counts by its grey level.
  CxImage colour;
  colour.Create(2, 2, 24);
  colour.SetPixelColor(0, 0, RGBQUAD{0, 0, 255, 0});  // red: grey 76
  ASSERT_TRUE(out.Combine(&colour, nullptr, nullptr, nullptr, CS_RGB));
  EXPECT_EQ(out.GetPixelColor(0, 0, false).rgbRed, 76);
  EXPECT_EQ(out.GetPixelColor(0, 0, false).rgbGreen, 0);
}

TEST(Channels, CombineRefusesWhatItCannotUse) {
  CxImage out, empty;
  const CxImage g = Grey(2, 2, [](long, long) { return BYTE(1); });
  EXPECT_FALSE(out.Combine(nullptr, &g, &g));
  EXPECT_FALSE(out.Combine(&empty, &g, &g));
  EXPECT_FALSE(out.Combine(&g, &g, &g, nullptr, 7));
  EXPECT_FALSE(out.GetLastError().empty());
}

// ---- Fourier transform

TEST(FourierTransform, ImpulseAndFlatSpectrumTurnIntoEachOther) {
  // 16 x 16: the scale 1 / 16 turns an impulse of 16 into a flat spectrum of 1.
  // The impulse is at the top left on screen; at the bottom left (the rows
  // taken bottom-up) the spectrum would not be flat.
  const CxImage impulse = Grey(16, 16, [](long x, long y) { return BYTE(x == 0 && y == 0 ? 16 : 0); });
  CxImage re, im;
  ASSERT_TRUE(impulse.FFT2(&impulse, nullptr, &re, &im, 1, true, false));
  ASSERT_EQ(re.GetWidth(), 16u);
  for (long y = 0; y < 16; ++y)
    for (long x = 0; x < 16; ++x) {
      ASSERT_EQ(At(re, x, y), 1) << x << "," << y;
      ASSERT_EQ(At(im, x, y), 0) << x << "," << y;
    }
  // And back: the inverse of the flat spectrum is the impulse at the top left.
  CxImage back, backImag;
  ASSERT_TRUE(re.FFT2(&re, &im, &back, &backImag, -1, true, false));
  for (long y = 0; y < 16; ++y)
    for (long x = 0; x < 16; ++x) ASSERT_EQ(At(back, x, y), x == 0 && y == 0 ? 16 : 0) << x << "," << y;
}

TEST(FourierTransform, MagnitudeAndPhaseOfARealSource) {
  // A flat picture: all its energy at frequency 0, with phase 0 everywhere.
  const CxImage flat = Grey(8, 8, [](long, long) { return BYTE(3); });
  CxImage mag, phase;
  ASSERT_TRUE(flat.FFT2(&flat, nullptr, &mag, &phase, 1, true, true));
  EXPECT_EQ(At(mag, 0, 0), 24);  // 3 x 64 / 8
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 8; ++x) {
      if (x || y) {
        EXPECT_EQ(At(mag, x, y), 0) << x << "," << y;
      }
      EXPECT_EQ(At(phase, x, y), 128) << x << "," << y;
    }
  // A real source's spectrum is symmetric: |F(u, v)| = |F(-u, -v)|, and the
  // phases are opposite. An imaginary picture of zeros is the same as none.
  const CxImage ramp = Grey(8, 8, [](long x, long y) { return BYTE(x * 5 + y * y); });
  const CxImage zeros = Grey(8, 8, [](long, long) { return BYTE(0); });
  CxImage m1, p1, m2, p2;
  ASSERT_TRUE(ramp.FFT2(&ramp, nullptr, &m1, &p1, 1, true, true));
  ASSERT_TRUE(ramp.FFT2(&ramp, &zeros, &m2, &p2, 1, true, true));
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 8; ++x) {
      const long u = (8 - x) % 8, v = (8 - y) % 8;
      EXPECT_EQ(At(m1, x, y), At(m1, u, v));
      // Phase pi shows as 255 (clamped) and -pi as 0: the same angle.
      const auto angle = [](int v) { return v == 255 ? 128 : v - 128; };
      const int sum = (angle(At(p1, x, y)) + angle(At(p1, u, v)) + 512) % 256;
      EXPECT_TRUE(sum <= 1 || sum >= 255) << x << "," << y;
      EXPECT_EQ(At(m1, x, y), At(m2, x, y));
      EXPECT_EQ(At(p1, x, y), At(p2, x, y));
    }
}

TEST(FourierTransform, SizesFollowTheForceFlagAndTheRealSource) {
  const CxImage odd = Grey(12, 5, [](long x, long) { return BYTE(x); });
  const CxImage small = Grey(3, 3, [](long, long) { return BYTE(9); });
  struct Case {
    const char* name;
    const CxImage* imag;
    bool force;
    DWORD w, h;
  } cases[] = {
      {"forced to powers of two", nullptr, true, 16, 8},
      {"own size", nullptr, false, 12, 5},
      {"imaginary of another size", &small, false, 12, 5},
      {"imaginary of another size, forced", &small, true, 16, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage re, im;
    ASSERT_TRUE(odd.FFT2(&odd, c.imag, &re, &im, 1, c.force, false));
    EXPECT_EQ(re.GetWidth(), c.w);
    EXPECT_EQ(re.GetHeight(), c.h);
    EXPECT_EQ(im.GetWidth(), c.w);
    EXPECT_EQ(im.GetHeight(), c.h);
  }
  CxImage out, empty;
  EXPECT_FALSE(out.FFT2(nullptr, &small, &out, nullptr));
  EXPECT_FALSE(out.FFT2(&empty, nullptr, &out, nullptr));
}
