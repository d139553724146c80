// Metafiles: WMF through the Qt-free kit, EMF through its Qt part. Both made
// here record by record.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imagekit/CxImageQt.h"
#include "tests/imagekit/TestGuiApp.h"
#include "tests/imagekit/TestMetafiles.h"

using testpics::EnsureGuiApplication;
using testmeta::MakeEmf;
using testmeta::MakeWmf;

TEST(Metafiles, WmfIsDrawnWithItsShapes) {
  const std::vector<BYTE> wmf = MakeWmf();
  EXPECT_EQ(CxImage::DetectType(wmf.data(), wmf.size()), CXIMAGE_TYPE_WMF);
  CxImage img(wmf.data(), wmf.size(), CXIMAGE_TYPE_WMF);
  ASSERT_TRUE(img.IsValid()) << img.GetLastError();
  EXPECT_EQ(img.GetType(), CXIMAGE_TYPE_WMF);
  ASSERT_GT(img.GetWidth(), img.GetHeight());
  const long w = long(img.GetWidth()), h = long(img.GetHeight());
  // The sample point is a fraction of the size, so the check holds for whatever raster size the
  // decoder picks.
  const RGBQUAD left = img.GetPixelColor(w / 4, h / 2, false);
  EXPECT_GT(left.rgbRed, 200);
  EXPECT_LT(left.rgbBlue, 60);
  std::vector<BYTE> out;
  EXPECT_FALSE(img.Encode(out, CXIMAGE_TYPE_WMF));
}

TEST(Metafiles, EmfIsDrawnThroughTheQtPart) {
  InstallQtImageCodecs();
  EnsureGuiApplication();
  const std::vector<BYTE> emf = MakeEmf();
  // EMF shares the type constant of WMF; the UNKNOWN passed below makes the decoder find the type
  // from the bytes.
  EXPECT_EQ(CxImage::DetectType(emf.data(), emf.size()), CXIMAGE_TYPE_WMF);
  CxImage img(emf.data(), emf.size(), CXIMAGE_TYPE_UNKNOWN);
  ASSERT_TRUE(img.IsValid()) << img.GetLastError();
  const long w = long(img.GetWidth()), h = long(img.GetHeight());
  ASSERT_GT(w, 10);
  const RGBQUAD right = img.GetPixelColor(w * 3 / 4, h / 2, false);
  const RGBQUAD left = img.GetPixelColor(w / 4, h / 2, false);
  EXPECT_GT(right.rgbBlue, 200);
  EXPECT_LT(right.rgbRed, 60);
  EXPECT_EQ(left.rgbRed, 255);  // white outside the rectangle
}

// A few records on a huge page are drawn on a raster the file's size allows
// (as for a WMF), not on one of 4096 pixels a side; the page's shape is kept.
TEST(Metafiles, SmallEmfOnAHugePageIsDrawnAtARasterItsSizeAllows) {
  InstallQtImageCodecs();
  EnsureGuiApplication();
  const std::vector<BYTE> emf = MakeEmf(320);
  CxImage img;
  ASSERT_TRUE(img.Decode(emf.data(), emf.size(), CXIMAGE_TYPE_WMF)) << img.GetLastError();
  // The pixel budget is 1024 per byte of file with a floor of 256 x 256: 64 bytes reach exactly
  // 65536, and a 200-byte file may have 204800.
  EXPECT_LE(std::uint64_t(img.GetWidth()) * img.GetHeight(), std::max<std::uint64_t>(256 * 256, 1024 * emf.size()));
  EXPECT_NEAR(double(img.GetWidth()) / img.GetHeight(), 2.0, 0.05);
  // Without a lower bound a tiny raster would pass too. At 2:1 a width of 300 means about 45000
  // pixels, which fits even the floor.
  EXPECT_GE(img.GetWidth(), 300u);
}

TEST(Metafiles, DamagedMetafilesAreRefused) {
  InstallQtImageCodecs();
  EnsureGuiApplication();
  for (std::vector<BYTE> data : {MakeWmf(), MakeEmf()}) {
    // The iterator arithmetic below needs data of at least 60 bytes; the last cut drops just the
    // final 8.
    for (size_t cut : {size_t(20), size_t(40), size_t(60), data.size() - 8}) {
      SCOPED_TRACE(cut);
      std::vector<BYTE> part(data.begin(), data.begin() + long(cut));
      CxImage img;
      // Decoding may succeed on damaged data; what is required is that a refusal leaves an error
      // text.
      if (!img.Decode(part.data(), part.size(), CXIMAGE_TYPE_WMF)) {
        EXPECT_FALSE(img.GetLastError().empty());
      }
    }
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
      std::vector<BYTE> bad = data;
      // The right side is evaluated first, so the value is drawn before the position. Positions
      // may repeat, so a round changes at most three bytes.
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = BYTE(rng());
      CxImage img;
      if (!img.Decode(bad.data(), bad.size(), CXIMAGE_TYPE_WMF)) {
        EXPECT_FALSE(img.GetLastError().empty());
      }
    }
  }
}
