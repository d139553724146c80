// Storage, pixel access, copies, DIBs and selection of CxImage.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/imagekit/TestPictures.h"

using testpics::Gradient;
using testpics::Indexed;
using testpics::SamePixels;

// Rows are rounded up to a multiple of 4 bytes. At 1 bit, 9 pixels need 9 bits, so 2 bytes, padded
// to 4; at 24 bits, 5 pixels need 15 bytes, padded to 16. Depths above 8 bits have no palette.
TEST(CxImageStorage, CreateGivesPaddedBottomUpRowsAtEachDepth) {
  struct Case {
    DWORD bpp, w, eff, colours;
  } cases[] = {{1, 9, 4, 2}, {4, 9, 8, 16}, {8, 5, 8, 256}, {24, 5, 16, 0}, {32, 3, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    CxImage img;
    ASSERT_NE(img.Create(c.w, 3, c.bpp), nullptr);
    EXPECT_EQ(img.GetEffWidth(), c.eff);
    EXPECT_EQ(img.GetNumColors(), c.colours);
    EXPECT_EQ(img.GetBits(1), img.GetBits(0) + c.eff);
    // Rows run from 0 to 2 here, so asking for row 3 yields null, not a pointer past the pixels.
    EXPECT_EQ(img.GetBits(3), nullptr);
    const BITMAPINFOHEADER* h = img.GetDIB();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biHeight, 3);  // positive: bottom-up
    // The size counts the 40-byte header, 4 bytes for each palette entry and the padded rows: 40 +
    // 8 + 12 = 60 for the 1-bit case.
    EXPECT_EQ(img.GetSize(), 40 + c.colours * 4 + c.eff * 3);
  }
}

TEST(CxImageStorage, CreateRefusesEmptyAndAbsurdSizes) {
  CxImage img;
  EXPECT_EQ(img.Create(0, 10, 24), nullptr);
  EXPECT_FALSE(img.IsValid());
  EXPECT_FALSE(img.GetLastError().empty());
  // About 3 * 2^40 bytes of pixels, far more than a 32-bit size can hold, so the request has to be
  // refused and not wrapped to a small buffer.
  EXPECT_EQ(img.Create(1u << 20, 1u << 20, 24), nullptr);
}

TEST(CxImageStorage, PixelYCountsFromTheBottomRow) {
  CxImage img;
  img.Create(2, 3, 24);
  // RGBQUAD lists blue, green, red, and 24-bit rows store them in that order, so the pixel in
  // column 1 fills bytes 3 to 5 of row 0.
  img.SetPixelColor(1, 0, RGBQUAD{1, 2, 3, 0});
  const BYTE* bottom = img.GetBits(0);
  EXPECT_EQ(bottom[3], 1);
  EXPECT_EQ(bottom[4], 2);
  EXPECT_EQ(bottom[5], 3);
}

TEST(CxImageStorage, OutOfRangePixelsAreIgnoredAndReadAsBackground) {
  CxImage img = Gradient(4, 4);
  const CxImage before(img);
  img.SetPixelColor(-1, 0, RGBQUAD{9, 9, 9, 0});
  img.SetPixelColor(4, 0, RGBQUAD{9, 9, 9, 0});
  img.SetPixelColor(0, 4, RGBQUAD{9, 9, 9, 0});
  EXPECT_TRUE(SamePixels(img, before));
  img.SetBkColor(RGBQUAD{10, 20, 30, 0});
  EXPECT_EQ(img.GetPixelColor(-1, 2, false), (RGBQUAD{10, 20, 30, 0}));
}

TEST(CxImageStorage, SetPixelColorLeavesAlphaUnlessAsked) {
  CxImage img = Gradient(3, 3);
  img.AlphaCreate();
  img.AlphaSet(1, 1, 77);
  // The 200 sits in the reserved byte, which counts as alpha only when the last argument is true;
  // here the stored 77 has to survive.
  img.SetPixelColor(1, 1, RGBQUAD{1, 2, 3, 200});
  EXPECT_EQ(img.AlphaGet(1, 1), 77);
  img.SetPixelColor(1, 1, RGBQUAD{1, 2, 3, 200}, true);
  EXPECT_EQ(img.AlphaGet(1, 1), 200);
  EXPECT_EQ(img.GetPixelColor(1, 1, true), (RGBQUAD{1, 2, 3, 200}));
  EXPECT_EQ(img.GetPixelColor(1, 1, false), (RGBQUAD{1, 2, 3, 0}));
}

TEST(CxImageStorage, PalettePicturesTakeTheNearestEntry) {
  CxImage img;
  img.Create(2, 2, 8);  // grey ramp
  // On a grey ramp the nearest entry balances the three channels: 110 misses them by 10, 0 and 10,
  // and a step either way is further off in squared distance.
  img.SetPixelColor(0, 0, RGBQUAD{100, 110, 120, 0});
  EXPECT_EQ(img.GetPixelIndex(0, 0), 110);
  EXPECT_TRUE(img.IsGrayScale());
  // A single entry with unequal channels is enough to end the grey status, even though no pixel
  // was set to index 3.
  img.SetPaletteColor(3, 0, 0, 250);
  EXPECT_FALSE(img.IsGrayScale());
}

TEST(CxImageStorage, IndexAccessTouchesOnlyItsOwnBits) {
  for (DWORD bpp : {1u, 4u}) {
    SCOPED_TRACE(bpp);
    CxImage img;
    img.Create(16, 1, bpp);
    // Zeroing the row first makes the whole-byte checks below depend on the one index written, so
    // a stray bit in a neighbour would show.
    std::memset(img.GetBits(0), 0, img.GetEffWidth());
    img.SetPixelIndex(3, 0, 1);
    const BYTE* row = img.GetBits(0);
    if (bpp == 4) {
      EXPECT_EQ(row[1], 0x01);  // odd column: low nibble of byte 1
    } else {
      EXPECT_EQ(row[0], 0x10);  // bit 7 - 3
    }
    EXPECT_EQ(img.GetPixelIndex(3, 0), 1);
    EXPECT_EQ(img.GetPixelIndex(2, 0), 0);
  }
}

TEST(CxImageStorage, CopyHonoursItsFlags) {
  CxImage src = Gradient(5, 4);
  src.AlphaCreate();
  src.AlphaSet(2, 2, 9);
  src.SelectionAddRect(RECT{0, 0, 2, 2});
  src.SetJpegQuality(55);
  struct Case {
    bool pixels, selection, alpha;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixels << c.selection << c.alpha);
    CxImage dst;
    ASSERT_TRUE(dst.Copy(src, c.pixels, c.selection, c.alpha));
    EXPECT_EQ(dst.GetWidth(), 5u);
    EXPECT_EQ(dst.GetJpegQuality(), 55);
    EXPECT_EQ(SamePixels(dst, src), c.pixels);
    EXPECT_EQ(dst.SelectionIsValid(), c.selection);
    EXPECT_EQ(dst.AlphaIsValid(), c.alpha);
    if (!c.pixels) {
      // Without the pixels the copy still has the source's size and settings, but its picture is
      // black.
      EXPECT_EQ(dst.GetPixelColor(3, 3, false), (RGBQUAD{0, 0, 0, 0}));
    }
  }
  CxImage deep(src);
  deep.SetPixelColor(0, 0, RGBQUAD{1, 1, 1, 0});
  EXPECT_FALSE(src.GetPixelColor(0, 0, false) == deep.GetPixelColor(0, 0, false));
}

TEST(CxImageStorage, PackedDibRoundTripsAtEveryDepth) {
  for (DWORD bpp : {1u, 4u, 8u, 24u}) {
    SCOPED_TRACE(bpp);
    // Width 7 leaves unused bits or padding bytes at the end of each row at these depths, so a
    // mix-up of row length and width would show.
    CxImage src = bpp == 24 ? Gradient(7, 5) : Indexed(7, 5, bpp);
    const std::vector<BYTE> dib = src.CopyToDIB();
    CxImage back;
    ASSERT_TRUE(back.CreateFromDIB(dib.data(), dib.size())) << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), bpp);
    EXPECT_TRUE(SamePixels(back, src));
  }
}

TEST(CxImageStorage, DibWithAlphaBecomes32BitsAndBack) {
  CxImage src = Gradient(4, 3);
  src.AlphaCreate();
  src.AlphaSet(1, 2, 33);
  const std::vector<BYTE> dib = src.CopyToDIB();
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  EXPECT_EQ(h.biBitCount, 32);
  CxImage back;
  ASSERT_TRUE(back.CreateFromDIB(dib.data(), dib.size()));
  EXPECT_TRUE(SamePixels(back, src, true));
}

TEST(CxImageStorage, TruncatedDibIsRefused) {
  const std::vector<BYTE> dib = Gradient(6, 6).CopyToDIB();
  // The cuts leave nothing, part of the header, the 40-byte header without pixels, and all but the
  // last byte.
  for (size_t cut : {size_t(0), size_t(10), size_t(40), dib.size() - 1}) {
    SCOPED_TRACE(cut);
    CxImage back;
    EXPECT_FALSE(back.CreateFromDIB(dib.data(), cut));
    EXPECT_FALSE(back.IsValid());
  }
}

// ---- selection -----------------------------------------------------------------

TEST(CxImageSelection, WholePictureRectSelectsEveryPixel) {
  CxImage img = Gradient(6, 4);
  img.SelectionClear();
  img.SelectionAddRect(RECT{0, 0, 6, 4});
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x) EXPECT_TRUE(img.SelectionIsInside(x, y));
  RECT box;
  ASSERT_TRUE(img.SelectionGetBox(box));
  // The box comes back flipped: top is the highest selected row, 3, and bottom lies one below the
  // lowest, so -1. Right is likewise one past the last column.
  EXPECT_EQ(box, (RECT{0, 3, 6, -1}));
}

TEST(CxImageSelection, FlippedTrackerRectangleCropsExactly) {
  // A window rectangle (1,1)-(4,3) on a 6x5 picture: top-down rows 1..2,
  // columns 1..3. The view passes (left, H-top-1, right, H-bottom-1).
  const long H = 5;
  CxImage img = Gradient(6, H);
  img.SelectionClear();
  // With H = 5 this is {1, 3, 4, 1}. Top is above bottom, so rows 3 and 2 are selected and row 1
  // is left out.
  img.SelectionAddRect(RECT{1, H - 1 - 1, 4, H - 3 - 1});
  RECT box;
  ASSERT_TRUE(img.SelectionGetBox(box));
  CxImage cropped;
  // The same subtraction turns the box back into top-down rows: Crop(1, 1, 4, 3), which is 3
  // columns by 2 rows.
  ASSERT_TRUE(img.Crop(box.left, H - box.top - 1, box.right, H - box.bottom - 1, &cropped));
  ASSERT_EQ(cropped.GetWidth(), 3u);
  ASSERT_EQ(cropped.GetHeight(), 2u);
  // Top-down row 1 is bottom-up row 3; cropped top row is its bottom-up row 1.
  EXPECT_EQ(cropped.GetPixelColor(0, 1, false), img.GetPixelColor(1, 3, false));
  EXPECT_EQ(cropped.GetPixelColor(2, 0, false), img.GetPixelColor(3, 2, false));
}

TEST(CxImageSelection, PolygonHasOutlineAndEvenOddInterior) {
  CxImage img;
  img.Create(10, 10, 24);
  const POINT square[] = {{2, 2}, {7, 2}, {7, 7}, {2, 7}};
  ASSERT_TRUE(img.SelectionAddPolygon(square, 4));
  for (long y = 0; y < 10; ++y)
    for (long x = 0; x < 10; ++x) {
      // Unlike a rectangle's right edge, the polygon's outline belongs to the selection, so column
      // 7 and row 7 count as inside.
      const bool inside = x >= 2 && x <= 7 && y >= 2 && y <= 7;
      EXPECT_EQ(img.SelectionIsInside(x, y), inside) << x << "," << y;
    }
  CxImage tri;
  tri.Create(10, 10, 24);
  const POINT t[] = {{0, 0}, {9, 0}, {0, 9}};
  tri.SelectionAddPolygon(t, 3);
  EXPECT_TRUE(tri.SelectionIsInside(2, 2));
  // The long side runs along x + y = 9; (8,8) is within the triangle's bounding box but beyond
  // that side.
  EXPECT_FALSE(tri.SelectionIsInside(8, 8));
}

TEST(CxImageSelection, ColourOperationsActOnlyInsideTheSelection) {
  CxImage img = Gradient(6, 6);
  const CxImage before(img);
  img.SelectionClear();
  img.SelectionAddRect(RECT{0, 0, 3, 6});
  ASSERT_TRUE(img.Negative());
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 6; ++x) {
      const RGBQUAD o = before.GetPixelColor(x, y, false), n = img.GetPixelColor(x, y, false);
      if (x < 3) {
        EXPECT_EQ(n.rgbRed, 255 - o.rgbRed);
      } else {
        EXPECT_EQ(n, o);
      }
    }
}

namespace {
// Reaches the "compute on a copy, then keep it only inside the selection" step
// that filters use.
struct SelectionProbe : CxImage {
  using CxImage::ApplyWithinSelection;
};
}  // namespace

TEST(CxImageSelection, ComputedResultIsKeptOnlyInsideTheSelection) {
  SelectionProbe img;
  // The cast picks CxImage's own assignment, since the probe's implicit one takes another probe
  // and not a plain picture.
  static_cast<CxImage&>(img) = Gradient(5, 4);
  img.AlphaCreate();
  img.SelectionClear();
  img.SelectionAddRect(RECT{1, 0, 3, 4});
  // Taken after the alpha and the selection are set, so the comparison below covers the alpha
  // outside the selection too.
  const CxImage before(img);
  CxImage result(img);
  result.Clear(0);
  result.AlphaSet(BYTE(9));
  img.ApplyWithinSelection(result);
  EXPECT_TRUE(img.SelectionIsValid());
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 3;
      // Columns 1 and 2 take the result's black and alpha 9; columns 0, 3 and 4 must keep both
      // their colour and their old alpha.
      EXPECT_EQ(img.GetPixelColor(x, y, true),
                inside ? (RGBQUAD{0, 0, 0, 9}) : before.GetPixelColor(x, y, true)) << x << "," << y;
    }
}
