// The tint of a layer: luma kept, chroma from the tint.
#include "workspace/layers/CImageObject.h"
#include "tests/workspace_layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace layertest;

namespace {

struct TintCase {
  const char* name;
  COLORREF tint;
  // Pixels of the hair picture whose result does not clip, where the luma and
  // chroma are measured again (saturated tints clip most pixels).
  int unclippedAtLeast = 100;
};

class TintTable : public ::testing::TestWithParam<TintCase> {};

TEST_P(TintTable, EveryPixelKeepsItsLumaAndTakesTheTintsChroma) {
  const TintCase c = GetParam();
  const CxImage hair = Hair(64, 16);
  CImageObject model;
  model.SetTint(c.tint);
  ASSERT_TRUE(model.SetCxImage(hair));
  const CxImage& edit = *model.GetEditCxImage();
  ASSERT_EQ(edit.GetWidth(), 64u);
  ASSERT_EQ(edit.GetHeight(), 16u);
  const Rgb tint = ToRgb(c.tint);
  const Yiq t = ToYiq(tint);
  int lumaChecked = 0;
  for (long y = 0; y < 16; ++y) {
    for (long x = 0; x < 64; ++x) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << x << "," << y);
      const Rgb in = At(hair, x, y);
      const Rgb out = At(edit, x, y);
      // Alpha is never touched.
      EXPECT_EQ(AlphaAt(edit, x, y), AlphaAt(hair, x, y));
      if (c.tint == 0) {
        EXPECT_TRUE(Near(out, in, 0));
        continue;
      }
      EXPECT_TRUE(Near(out, Tinted(in, tint), 1))
          << "got " << out.r << "," << out.g << "," << out.b;
      // Where the back conversion did not clip, the result's own luma and
      // chroma are the hair's luma and the tint's chroma.
      const Yiq unclipped{ToYiq(in).y, t.i, t.q};
      const double i = t.i - 128.0, q = t.q - 128.0;
      const double r = unclipped.y + 0.956 * i + 0.621 * q, g = unclipped.y - 0.273 * i - 0.647 * q,
                   b = unclipped.y - 1.104 * i + 1.701 * q;
      if (r >= 1 && r < 254 && g >= 1 && g < 254 && b >= 1 && b < 254) {
        const Yiq got = ToYiq(out);
        EXPECT_NEAR(got.y, ToYiq(in).y, 2);
        EXPECT_NEAR(got.i, t.i, 3);
        EXPECT_NEAR(got.q, t.q, 3);
        ++lumaChecked;
      }
    }
  }
  if (c.tint != 0) {
    EXPECT_GE(lumaChecked, c.unclippedAtLeast);
  }
}

INSTANTIATE_TEST_SUITE_P(Tints, TintTable,
                         ::testing::Values(TintCase{"black is no tint", 0}, TintCase{"white", RGB(255, 255, 255), 0},
                                           TintCase{"grey", RGB(128, 128, 128)},
                                           TintCase{"hair black", 0x4C4C4C},
                                           TintCase{"saturated red", RGB(255, 0, 0)},
                                           TintCase{"saturated green", RGB(0, 255, 0), 20},
                                           TintCase{"saturated blue", RGB(0, 0, 255), 0},
                                           TintCase{"auburn", RGB(165, 42, 42)},
                                           TintCase{"blond", RGB(230, 200, 120)}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(Tint, HairBlackTurnsAWarmPixelGreyWithItsOwnBrightness) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Flat(2, 2, Rgb{200, 150, 100})));
  model.SetTint(0x4C4C4C);
  const Rgb out = At(*model.GetEditCxImage(), 1, 1);
  EXPECT_EQ(out.r, 158);
  EXPECT_EQ(out.g, 159);
  EXPECT_EQ(out.b, 160);
}

// The fast tint gives exactly what the kit's own chroma operation gives.
TEST(Tint, MatchesTheKitsChromaOperationBitForBit) {
  std::mt19937 rng(7);
  CxImage random;
  random.Create(97, 41, 24);
  for (long y = 0; y < 41; ++y)
    for (long x = 0; x < 97; ++x)
      random.SetPixelColor(x, y, RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0});
  // Greys and extremes, where truncation decides.
  for (long x = 0; x < 97; ++x) random.SetPixelColor(x, 0, RGBQUAD{BYTE(x * 255 / 96), BYTE(x * 255 / 96), BYTE(x * 255 / 96), 0});
  for (COLORREF tint : {RGB(255, 255, 255), RGB(1, 2, 3), RGB(255, 0, 0), RGB(90, 60, 30), COLORREF(0x4C4C4C)}) {
    SCOPED_TRACE(tint);
    CxImage byKit(random);
    ASSERT_TRUE(byKit.TintChroma(CxImage::RGBtoRGBQUAD(tint), CS_YIQ));
    CxImage ours;
    ASSERT_TRUE(CImageObject::PreProcess(random, ours, tint));
    CxImage inPlace(random);
    ASSERT_TRUE(CImageObject::PreProcess(inPlace, tint));
    for (long y = 0; y < 41; ++y) {
      for (long x = 0; x < 97; ++x) {
        const RGBQUAD k = byKit.GetPixelColor(x, y, false), o = ours.GetPixelColor(x, y, false),
                      p = inPlace.GetPixelColor(x, y, false);
        ASSERT_TRUE(k.rgbRed == o.rgbRed && k.rgbGreen == o.rgbGreen && k.rgbBlue == o.rgbBlue) << x << "," << y;
        ASSERT_TRUE(k.rgbRed == p.rgbRed && k.rgbGreen == p.rgbGreen && k.rgbBlue == p.rgbBlue) << x << "," << y;
      }
    }
  }
}

TEST(Tint, ChangingTheTintReplacesPaintingAndZeroRestoresTheSource) {
  const CxImage hair = Hair(16, 8);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  model.SetTint(RGB(200, 40, 40));
  Put(*model.GetEditCxImage(), 10, 3, Rgb{0, 255, 0});  // a paint stroke
  model.EditImageChanged();
  model.SetTint(RGB(40, 40, 200));
  EXPECT_TRUE(Near(At(*model.GetEditCxImage(), 10, 3), Tinted(At(hair, 10, 3), Rgb{40, 40, 200}), 1));
  model.ShowOriginal();
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 16; ++x) ASSERT_TRUE(Near(At(*model.GetEditCxImage(), x, y), At(hair, x, y), 0));
  // The source itself never carries a tint.
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 16; ++x) ASSERT_TRUE(Near(At(*model.GetCxImage(), x, y), At(hair, x, y), 0));
}

}  // namespace

namespace {

// Pictures large enough to be worked in several bands of rows at once: every
// row, band edges included, gets the same result as the kit's own operation,
// and the alpha is carried along, also when a tint is redone in place.
TEST(Tint, LargePicturesAreTintedWholeInBands) {
  const DWORD w = 1501, h = 1203;  // odd sizes: padded rows, uneven bands
  CxImage big;
  big.Create(w, h, 24);
  big.AlphaCreate();
  for (DWORD y = 0; y < h; ++y) {
    BYTE* p = big.GetBits(y);
    for (DWORD x = 0; x < w; ++x) {
      p[3 * x] = BYTE(x * 7 + y);
      p[3 * x + 1] = BYTE(x + y * 3);
      p[3 * x + 2] = BYTE(x * y);
    }
    std::memset(big.AlphaGetPointer(0, long(y)), int(y & 0xFF), w);
  }
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(big));
  for (COLORREF tint : {RGB(200, 100, 50), RGB(20, 40, 220), COLORREF(0)}) {
    SCOPED_TRACE(tint);
    model.SetTint(tint);  // the second and third reuse the edit picture
    CxImage byKit(big);
    if (tint != 0) byKit.TintChroma(CxImage::RGBtoRGBQUAD(tint), CS_YIQ);
    const CxImage& edit = *model.GetEditCxImage();
    for (DWORD y = 0; y < h; ++y) {
      ASSERT_EQ(std::memcmp(edit.GetBits(y), byKit.GetBits(y), size_t(w) * 3), 0) << "row " << y;
      ASSERT_EQ(edit.AlphaGet(long(w) - 1, long(y)), BYTE(y & 0xFF)) << "row " << y;
    }
  }
}

// Every colour there is, tinted into a new picture and in place: the same
// bytes as the kit's own operation. Under the sanitizers (slow) a spread
// sample of the colours stands in for the whole sweep.
TEST(Tint, EveryColourMatchesTheKitsChromaOperation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr DWORD kSide = 256, kStep = 257;  // 65536 colours spread over the cube
#else
  constexpr DWORD kSide = 4096, kStep = 1;  // all 16.7 M colours
#endif
  CxImage all;
  all.Create(kSide, kSide, 24);
  for (DWORD y = 0; y < kSide; ++y) {
    BYTE* p = all.GetBits(y);
    for (DWORD x = 0; x < kSide; ++x) {
      const DWORD c = ((y * kSide + x) * kStep) & 0xFFFFFF;
      p[3 * x] = BYTE(c);
      p[3 * x + 1] = BYTE(c >> 8);
      p[3 * x + 2] = BYTE(c >> 16);
    }
  }
  // RGB(19, 0, 0) is one of the few tints whose conversion back is not the
  // luma plus a constant per channel (the float sums cross an integer at
  // some luma): it takes the float steps all the way.
  for (COLORREF tint : {RGB(160, 80, 40), RGB(60, 60, 170), RGB(255, 255, 255), RGB(1, 2, 3), RGB(19, 0, 0)}) {
    SCOPED_TRACE(tint);
    CxImage byKit(all);
    ASSERT_TRUE(byKit.TintChroma(CxImage::RGBtoRGBQUAD(tint), CS_YIQ));
    CxImage ours;
    ASSERT_TRUE(CImageObject::PreProcess(all, ours, tint));
    CxImage inPlace(all);
    ASSERT_TRUE(CImageObject::PreProcess(inPlace, tint));
    for (DWORD y = 0; y < kSide; ++y) {
      ASSERT_EQ(std::memcmp(ours.GetBits(y), byKit.GetBits(y), size_t(kSide) * 3), 0) << "row " << y;
      ASSERT_EQ(std::memcmp(inPlace.GetBits(y), byKit.GetBits(y), size_t(kSide) * 3), 0) << "row " << y;
    }
  }
}

// The conversion back depends on the luma and the tint alone: many tints over
// a picture whose rows go through the wide, the four-pixel and the
// single-pixel steps alike.
TEST(Tint, ManyTintsMatchTheKitsChromaOperation) {
  constexpr DWORD kW = 64, kH = 64;
  CxImage picture;
  picture.Create(kW, kH, 24);
  for (DWORD y = 0; y < kH; ++y) {
    BYTE* p = picture.GetBits(y);
    for (DWORD x = 0; x < kW; ++x) {
      const DWORD c = ((y * kW + x) * 4099u) & 0xFFFFFF;
      p[3 * x] = BYTE(c);
      p[3 * x + 1] = BYTE(c >> 8);
      p[3 * x + 2] = BYTE(c >> 16);
    }
  }
  std::mt19937 rng(41);
  CxImage ours;
  for (int i = 0; i < 1500; ++i) {
    const COLORREF tint = RGB(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF) | 1;  // never 0 (no tint)
    SCOPED_TRACE(tint);
    CxImage byKit(picture);
    ASSERT_TRUE(byKit.TintChroma(CxImage::RGBtoRGBQUAD(tint), CS_YIQ));
    ASSERT_TRUE(CImageObject::PreProcess(picture, ours, tint));
    for (DWORD y = 0; y < kH; ++y) {
      ASSERT_EQ(std::memcmp(ours.GetBits(y), byKit.GetBits(y), size_t(kW) * 3), 0) << "row " << y;
    }
  }
}

}  // namespace
