// Octree quantizer, DIB pixel access and scan-line flood fill.
#include <gtest/gtest.h>

#include <cstring>
#include <queue>
#include <random>
#include <set>

#include "imagekit/DibData.h"
#include "imagekit/FloodFill.h"
#include "imagekit/Quantizer.h"
#include "tests/imagekit/TestPictures.h"

namespace {
// A packed DIB of the given depth, bottom-up unless height < 0; palette of
// `colours` entries for depths up to 8; 16/32 bits with masks when given.
std::vector<BYTE> MakeDib(int width, int height, WORD bpp, int colours = 0, const DWORD* masks = nullptr) {
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bpp;
  // A negative height marks rows stored top-down, so the row count takes its absolute value while
  // the header keeps the sign.
  h.biCompression = masks ? BI_BITFIELDS : BI_RGB;
  h.biClrUsed = DWORD(colours);
  const size_t rows = size_t(DibRowBytes(DWORD(width), bpp)) * size_t(std::abs(height));
  // The layout is a 40-byte header, 12 bytes of masks if given, 4 bytes per palette entry, then
  // the rows. Everything starts at zero, so an untouched pixel has the value 0. Tests below
  // compute their offsets from this order.
  std::vector<BYTE> v(40 + (masks ? 12 : 0) + size_t(colours) * 4 + rows, 0);
  std::memcpy(v.data(), &h, 40);
  if (masks) std::memcpy(v.data() + 40, masks, 12);
  return v;
}
}  // namespace

// ---- quantizer -------------------------------------------------------------------

TEST(Quantizer, FewColoursComeOutExactly) {
  CxImage img;
  img.Create(6, 4, 24);
  const RGBQUAD colours[3] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {0, 255, 0, 0}};
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x) img.SetPixelColor(x, y, colours[(x + y) % 3]);
  CQuantizer q(16, 8);
  ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
  EXPECT_EQ(q.GetLeafCount(), 3u);
  RGBQUAD pal[16] = {};
  q.FillPalette(pal, 16);
  // Sets are compared because the order of the palette entries is not part of this promise; each
  // colour is packed as red, green, blue.
  std::set<DWORD> got, want;
  for (int i = 0; i < 3; ++i) {
    got.insert(DWORD(pal[i].rgbRed) << 16 | DWORD(pal[i].rgbGreen) << 8 | pal[i].rgbBlue);
    want.insert(DWORD(colours[i].rgbRed) << 16 | DWORD(colours[i].rgbGreen) << 8 | colours[i].rgbBlue);
  }
  EXPECT_EQ(got, want);
  // Entries after the last leaf are left as the caller prepared them.
  EXPECT_EQ(pal[3], (RGBQUAD{}));
}

TEST(Quantizer, ItsPaletteLowersTheDepthWithoutLoss) {
  CxImage img;
  img.Create(7, 5, 24);
  const RGBQUAD colours[4] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {0, 255, 0, 0}, {90, 90, 90, 0}};
  for (long y = 0; y < 5; ++y)
    for (long x = 0; x < 7; ++x) img.SetPixelColor(x, y, colours[(x * y + x) % 4]);
  const CxImage before(img);
  CQuantizer q(16, 8);
  ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
  RGBQUAD pal[16] = {};
  q.FillPalette(pal, 16);
  // Each colour is in the palette exactly, so there is no error to spread and diffusion must give
  // the same picture as plain matching.
  for (bool diffusion : {false, true}) {
    SCOPED_TRACE(diffusion);
    CxImage low(before);
    ASSERT_TRUE(low.DecreaseBpp(4, diffusion, pal, q.GetColourCount()));
    EXPECT_EQ(low.GetBpp(), 4);
    EXPECT_TRUE(testpics::SamePixels(low, before));
  }
}

TEST(Quantizer, ManyColoursFoldToTheLimit) {
  CxImage img;
  img.Create(30, 10, 24);
  // Blue steps by 8 per column and green by 25 per row, so all 300 pixels differ even with the
  // lowest bit dropped. The tree therefore has to merge to stay at 256; x * y wraps at 29 x 9 =
  // 261, which does no harm.
  for (long y = 0; y < 10; ++y)
    for (long x = 0; x < 30; ++x) img.SetPixelColor(x, y, RGBQUAD{BYTE(x * 8), BYTE(y * 25), BYTE(x * y), 0});
  CQuantizer q(256, 7);
  ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
  EXPECT_LE(q.GetLeafCount(), 256u);
  // A lower bound is needed as well, since a tree folded down to a handful of leaves would also
  // satisfy the limit.
  EXPECT_GT(q.GetLeafCount(), 16u);
}

TEST(Quantizer, FewerThanSixteenAreWeightedGroupsOfLeaves) {
  // 4-bit picture using black x3, blue x1, red x1, white x1. Leaves in octree
  // order: black, blue, red, white; two groups: {black, blue}, {red, white}.
  CxImage img;
  img.Create(6, 1, 4);
  img.SetPaletteColor(0, 0, 0, 0);
  img.SetPaletteColor(1, 0, 0, 255);
  img.SetPaletteColor(2, 255, 0, 0);
  img.SetPaletteColor(3, 255, 255, 255);
  const BYTE idx[6] = {0, 0, 0, 1, 2, 3};
  for (long x = 0; x < 6; ++x) img.SetPixelIndex(x, 0, idx[x]);
  // The limit of 2 does not shrink the tree, which keeps its 4 leaves; FillPalette does the
  // grouping.
  CQuantizer q(2, 8);
  ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
  EXPECT_EQ(q.GetLeafCount(), 4u);
  RGBQUAD pal[16] = {};
  q.FillPalette(pal, 16);
  // Blue of the first group is (3 x 0 + 255) / 4 = 63, weighted by pixels. The second group has
  // one red and one white pixel: blue and green 255 / 2 = 127, red 255.
  EXPECT_EQ(pal[0], (RGBQUAD{63, 0, 0, 0}));
  EXPECT_EQ(pal[1], (RGBQUAD{127, 127, 255, 0}));
  EXPECT_EQ(pal[2], (RGBQUAD{}));
}

// Below 16 colours a group's entry weighs the leaves' own sums: leaf (0, 1)
// red averages 0.5, which must not become 0 before it is weighed.
TEST(Quantizer, GroupsWeighTheLeavesSumsNotTheirTruncatedAverages) {
  CxImage img;
  img.Create(3, 1, 24);
  img.SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
  img.SetPixelColor(1, 0, RGBQUAD{0, 0, 1, 0});
  img.SetPixelColor(2, 0, RGBQUAD{0, 0, 200, 0});
  // With one colour bit just the top bit of each channel separates colours, so 0 and 1 stay
  // together below 128 and 200 goes elsewhere.
  CQuantizer q(1, 1);  // leaves at level 1: {0, 1} and {200}
  ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
  EXPECT_EQ(q.GetLeafCount(), 2u);
  RGBQUAD pal[16] = {};
  q.FillPalette(pal, 16);
  EXPECT_EQ(pal[0].rgbRed, 67);  // (0 + 1 + 200) / 3, not (0 x 2 + 200) / 3
}

// Colour bits 0 stay 0: the root is the one leaf; other values outside 0..7 become 8.
TEST(Quantizer, ZeroColourBitsMakeOneLeafOfEveryColour) {
  CxImage img;
  img.Create(3, 1, 24);
  img.SetPixelColor(0, 0, RGBQUAD{30, 60, 90, 0});
  img.SetPixelColor(1, 0, RGBQUAD{0, 0, 0, 0});
  img.SetPixelColor(2, 0, RGBQUAD{60, 120, 180, 0});
  for (auto [bits, leaves] : {std::pair{0, 1u}, {-1, 3u}, {9, 3u}}) {
    SCOPED_TRACE(bits);
    CQuantizer q(16, bits);
    ASSERT_TRUE(q.BuildTree(img.GetDIB(), img.GetSize()));
    EXPECT_EQ(q.GetLeafCount(), leaves);
    RGBQUAD pal[16] = {};
    q.FillPalette(pal, 16);
    // One leaf holds the average of the three pixels: blue (30 + 0 + 60) / 3 = 30, green 180 / 3 =
    // 60, red 270 / 3 = 90.
    if (leaves == 1) {
      EXPECT_EQ(pal[0], (RGBQUAD{30, 60, 90, 0}));
    }
  }
}

TEST(Quantizer, PaletteReservedBytesAverageIntoAlpha) {
  std::vector<BYTE> dib = MakeDib(2, 1, 8, 2);
  // Both entries have the same colour and differ in the fourth byte, so the two pixels share a
  // leaf and their alpha averages to (100 + 200) / 2 = 150.
  RGBQUAD entries[2] = {{30, 20, 10, 100}, {30, 20, 10, 200}};
  std::memcpy(dib.data() + 40, entries, 8);
  // Two palette entries take bytes 40 to 47, so the pixel indices start at 48.
  dib[48] = 0;
  dib[49] = 1;
  CQuantizer q(16, 8);
  ASSERT_TRUE(q.BuildTree(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size()));
  RGBQUAD pal[16] = {};
  q.FillPalette(pal, 16);
  EXPECT_EQ(pal[0], (RGBQUAD{30, 20, 10, 150}));
}

TEST(Quantizer, RefusesOtherDepthsAndIndicesBeyondThePalette) {
  for (WORD bpp : {WORD(16), WORD(32), WORD(2)}) {
    SCOPED_TRACE(bpp);
    std::vector<BYTE> dib = MakeDib(4, 4, bpp);
    CQuantizer q(16, 8);
    EXPECT_FALSE(q.BuildTree(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size()));
    RGBQUAD pal[16] = {};
    // A refused picture leaves no leaves behind, so filling a palette afterwards is allowed and
    // writes no colour.
    q.FillPalette(pal, 16);
    EXPECT_EQ(pal[0], (RGBQUAD{}));
  }
  std::vector<BYTE> dib = MakeDib(4, 1, 8, 2);
  dib[40 + 8 + 2] = 7;  // index 7 with 2 palette entries
  CQuantizer q(16, 8);
  EXPECT_FALSE(q.BuildTree(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size()));
  // The two valid pixels before the bad index must not remain in the tree: a failure leaves it
  // empty, not half built.
  EXPECT_EQ(q.GetLeafCount(), 0u);
  EXPECT_FALSE(q.BuildTree(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size() - 1));
}

// ---- DIB pixel access -------------------------------------------------------------

TEST(DibData, RawValuesRoundTripAtEveryDepthAndTouchOnlyTheirBits) {
  for (WORD bpp : {WORD(1), WORD(2), WORD(4), WORD(8), WORD(16), WORD(24), WORD(32)}) {
    SCOPED_TRACE(bpp);
    CDibData d;
    ASSERT_TRUE(d.Attach(MakeDib(9, 3, bpp, bpp <= 8 ? (1 << bpp) : 0)));
    // DibPixel has to be wider than 32 bits, or the shift for 32-bit pixels would be undefined.
    const DibPixel maxv = (DibPixel(1) << bpp) - 1;
    // The largest value less one mixes set and clear bits, which shows misplaced bits better than
    // all ones. At 1 bit that would be 0, the same as the background, so 1 is used.
    const DibPixel v = maxv == 1 ? 1 : maxv - 1;
    ASSERT_TRUE(d.SetPixelValue(3, 1, v));
    EXPECT_EQ(d.GetPixelValue(3, 1), v);
    // The neighbours left, right and above must still be 0: at 1, 2 and 4 bits they may share a
    // byte with the written pixel or lie beside it.
    EXPECT_EQ(d.GetPixelValue(2, 1), 0);
    EXPECT_EQ(d.GetPixelValue(4, 1), 0);
    EXPECT_EQ(d.GetPixelValue(3, 0), 0);
    EXPECT_EQ(d.GetPixelValue(9, 1), kNoPixel);
    EXPECT_FALSE(d.SetPixelValue(-1, 1, v));
  }
}

TEST(DibData, FourBitOddColumnIsTheLowNibbleAndRowZeroIsTheTop) {
  std::vector<BYTE> dib = MakeDib(8, 3, 4, 16);
  CDibData d;
  ASSERT_TRUE(d.Attach(dib));
  d.SetPixelValue(3, 2, 0xA);
  // The offset is 40 bytes of header plus 16 x 4 of palette. Column 3 is odd and sits in byte 3 /
  // 2 = 1, low nibble.
  const BYTE* bottomRow = d.GetBlock().data() + 40 + 64;  // row 2 from the top is the first stored row
  EXPECT_EQ(bottomRow[1], 0x0A);
  EXPECT_EQ(bottomRow[0], 0x00);

  std::vector<BYTE> rgb = MakeDib(2, 3, 24);
  // Two 24-bit pixels take 6 bytes, padded to 8 per row. The rows are stored from the bottom, so
  // the top one of three starts after 2 x 8 bytes; its first byte is blue, the low byte of the
  // value.
  rgb[40 + 2 * 8] = 0x11;  // first byte of the last stored row: the top row
  CDibData t;
  ASSERT_TRUE(t.Attach(rgb));
  EXPECT_EQ(t.GetPixelValue(0, 0), 0x11);
}

// In place, writes land in the picture's own rows at once (row 0 the top),
// scans read them, and writing back into the same picture changes nothing.
TEST(DibData, InPlaceWritesThroughToThePicture) {
  struct Case {
    const char* name;
    DWORD bpp;
  };
  for (const Case& c : {Case{"24 bits", 24}, Case{"8 bits", 8}, Case{"4 bits", 4}}) {
    SCOPED_TRACE(c.name);
    CxImage img;
    ASSERT_TRUE(img.Create(7, 5, c.bpp));
    CDibData d;
    ASSERT_TRUE(d.AttachInPlace(&img));
    EXPECT_FALSE(d.AttachInPlace(&img));  // attached already
    const DibPixel v = c.bpp == 24 ? 0x112233 : 3;
    // CDibData counts rows from the top and CxImage from the bottom, so row 0 here is row 4 of the
    // five in the picture checked below.
    ASSERT_TRUE(d.FillLine(1, 5, 0, v));
    // The run covers columns 1 to 5, and a scan returns the first column that differs: 6 going
    // right, 0 going left.
    EXPECT_EQ(d.ScanRightWhileEqual(1, 0, 6, v), 6);
    EXPECT_EQ(d.ScanLeftWhileEqual(5, 0, 0, v), 0);
    EXPECT_TRUE(d.CopyToBitmap(&img));
    d.Detach();
    const long top = 4;
    if (c.bpp == 24) {
      EXPECT_EQ(img.GetPixelColor(1, top, false).rgbRed, 0x11);
      EXPECT_EQ(img.GetPixelColor(5, top, false).rgbBlue, 0x33);
    } else {
      EXPECT_EQ(img.GetPixelIndex(1, top), 3);
      EXPECT_EQ(img.GetPixelIndex(5, top), 3);
    }
    EXPECT_EQ(img.GetPixelIndex(0, top), 0);
    EXPECT_EQ(img.GetPixelIndex(1, top - 1), 0);
  }
}

TEST(DibData, ThirtyTwoBitWhiteIsNeverTheErrorValue) {
  std::vector<BYTE> dib = MakeDib(2, 1, 32);
  std::memset(dib.data() + 40, 0xFF, 8);  // white with an opaque fourth byte
  CDibData d;
  ASSERT_TRUE(d.Attach(dib));
  // The value is held as a positive number in the wider type, so a pixel with all 32 bits set does
  // not collide with the -1 of kNoPixel.
  EXPECT_EQ(d.GetPixelValue(0, 0), DibPixel(0xFFFFFFFF));
  EXPECT_EQ(d.GetPixel(1, 0), RGB(255, 255, 255));
  // With masks using the top bit a value still stays apart from -1.
  const DWORD masks[3] = {0xFFE00000, 0x001FFC00, 0x000003FF};
  std::vector<BYTE> wide = MakeDib(1, 1, 32, 0, masks);
  std::memset(wide.data() + 52, 0xFF, 4);
  CDibData m;
  ASSERT_TRUE(m.Attach(wide));
  EXPECT_EQ(m.GetPixelValue(0, 0), DibPixel(0xFFFFFFFF));
  EXPECT_EQ(m.GetPixel(0, 0), RGB(255, 255, 255));
}

// A 32-bit pixel is its whole DWORD: the scans tell pixels of one colour apart
// by their fourth byte, and colours are written as raw values (fourth byte 0).
TEST(DibData, ThirtyTwoBitPixelsAreComparedAndWrittenWhole) {
  std::vector<BYTE> dib = MakeDib(6, 1, 32);
  for (int x = 0; x < 6; ++x) std::memset(dib.data() + 40 + 4 * x, 0xFF, 3);  // white
  dib[40 + 4 * 3 + 3] = 0x80;  // column 3: white with a fourth byte
  CDibData d;
  ASSERT_TRUE(d.Attach(dib));
  const DibPixel white = d.ColorToPixelValue(RGB(255, 255, 255));
  const DibPixel marked = DibPixel(0x80FFFFFF);
  EXPECT_EQ(white, DibPixel(0x00FFFFFF));
  EXPECT_EQ(d.GetPixelValue(3, 0), marked);
  EXPECT_EQ(d.GetPixel(3, 0), RGB(255, 255, 255));
  // Column 3 looks white but carries 0x80 in its fourth byte, so runs of white stop there from
  // both sides, and searching for the marked value finds it.
  EXPECT_EQ(d.ScanRightWhileEqual(0, 0, 5, white), 3);
  EXPECT_EQ(d.ScanLeftWhileEqual(5, 0, 0, white), 3);
  EXPECT_EQ(d.ScanRightUntil(0, 0, 5, marked), 3);
  EXPECT_EQ(d.ScanLeftUntil(5, 0, 0, marked), 3);
  EXPECT_EQ(d.ScanRightWhileEqual(3, 0, 5, marked), 4);

  ASSERT_TRUE(d.SetPixel(0, 0, RGB(1, 2, 3)));
  ASSERT_TRUE(d.FillLine(2, 4, 0, d.ColorToPixelValue(RGB(9, 8, 7))));
  // RGB() keeps red in the lowest byte while a pixel value keeps blue there, so the colour (1, 2,
  // 3) is stored as 0x010203.
  EXPECT_EQ(d.GetPixelValue(0, 0), DibPixel(0x00010203));
  for (int x = 2; x <= 4; ++x) EXPECT_EQ(d.GetPixelValue(x, 0), DibPixel(0x00090807)) << x;
  EXPECT_EQ(d.GetPixelValue(5, 0), white);
}

// The scans compare the value whole at every depth: a value with bits beyond
// the pixel's width equals no pixel, whatever its low bits.
TEST(DibData, ScansCompareTheWholeValueAtEveryDepth) {
  for (WORD bpp : {WORD(1), WORD(4), WORD(8), WORD(16), WORD(24), WORD(32)}) {
    SCOPED_TRACE(bpp);
    CDibData d;
    ASSERT_TRUE(d.Attach(MakeDib(8, 1, bpp, bpp <= 8 ? (1 << bpp) : 0)));
    ASSERT_TRUE(d.FillLine(0, 7, 0, 1));
    // At 8 bits this is 0x101, whose low byte equals the pixels' value 1. Truncating it to the
    // pixel's width would make it match by mistake.
    const DibPixel wide = (DibPixel(1) << bpp) | 1;  // 1 in the pixel's bits, and one bit more
    EXPECT_EQ(d.ScanRightWhileEqual(0, 0, 7, 1), 8);
    // A run that fails on its first pixel returns the start column itself, 0 or 7 here; a search
    // that finds nothing returns one step past its limit, 8 or -1.
    EXPECT_EQ(d.ScanRightWhileEqual(0, 0, 7, wide), 0);
    EXPECT_EQ(d.ScanLeftWhileEqual(7, 0, 0, wide), 7);
    EXPECT_EQ(d.ScanRightUntil(0, 0, 7, wide), 8);
    EXPECT_EQ(d.ScanLeftUntil(7, 0, 0, wide), -1);
  }
}

TEST(DibData, ColourValuesThroughPaletteAndMasks) {
  std::vector<BYTE> grey = MakeDib(1, 1, 8, 256);
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD c{BYTE(i), BYTE(i), BYTE(i), 0};
    std::memcpy(grey.data() + 40 + 4 * i, &c, 4);
  }
  CDibData g;
  ASSERT_TRUE(g.Attach(grey));
  // No grey entry equals this colour, so the nearest one is taken: 110 has squared distance 100 +
  // 0 + 100 = 200, against 203 for 109 and 111.
  EXPECT_EQ(g.ColorToPixelValue(RGB(100, 110, 120)), 110);
  EXPECT_EQ(g.ColorToPixelValue(kNoColour), kNoPixel);
  // The palette has 256 entries, so 300 has no colour and gets the error value instead of a read
  // past the end.
  EXPECT_EQ(g.PixelValueToColor(300), kNoColour);

  CDibData s;
  ASSERT_TRUE(s.Attach(MakeDib(1, 1, 16)));
  // Without masks 16 bits are split 5-5-5, and each channel loses its low three bits: 255 becomes
  // 31, 128 becomes 16 and 8 becomes 1.
  const DibPixel v = s.ColorToPixelValue(RGB(255, 128, 8));
  EXPECT_EQ(v, (31 << 10) | (16 << 5) | 1);
  // Going back shifts up by three without refilling the low bits, so red 31 returns as 248 and not
  // 255.
  EXPECT_EQ(s.PixelValueToColor(v), RGB(248, 128, 8));

  CDibData t;
  ASSERT_TRUE(t.Attach(MakeDib(1, 1, 24)));
  EXPECT_EQ(t.ColorToPixelValue(RGB(1, 2, 3)), 0x010203);
  EXPECT_EQ(t.PixelValueToColor(0x010203), RGB(1, 2, 3));
}

TEST(DibData, FillLineSwapsClampsAndRefuses) {
  for (WORD bpp : {WORD(1), WORD(4), WORD(8), WORD(24)}) {
    SCOPED_TRACE(bpp);
    CDibData d;
    ASSERT_TRUE(d.Attach(MakeDib(20, 1, bpp, bpp <= 8 ? (1 << bpp) : 0)));
    // The ends may come in either order; 10 to 2 paints columns 2 to 10, both included.
    ASSERT_TRUE(d.FillLine(10, 2, 0, 1));
    for (int x = 0; x < 20; ++x) EXPECT_EQ(d.GetPixelValue(x, 0), (x >= 2 && x <= 10) ? 1 : 0) << x;
    // A line wholly outside the 20 columns is refused, on the left as on the right, while one that
    // overlaps them is cut to 0..19 and painted.
    EXPECT_FALSE(d.FillLine(-5, -1, 0, 1));
    EXPECT_FALSE(d.FillLine(20, 25, 0, 1));
    EXPECT_TRUE(d.FillLine(-3, 30, 0, 0));
    EXPECT_EQ(d.GetPixelValue(19, 0), 0);
  }
}

TEST(DibData, ScansStopWhereTheyShouldAndGuardTheirArguments) {
  CDibData d;
  ASSERT_TRUE(d.Attach(MakeDib(10, 1, 8, 256)));
  // The run of 5s covers columns 3 to 6, so scans across it stop at 7 going right and at 2 going
  // left.
  for (int x = 3; x <= 6; ++x) d.SetPixelValue(x, 0, 5);
  EXPECT_EQ(d.ScanRightWhileEqual(3, 0, 9, 5), 7);
  EXPECT_EQ(d.ScanRightWhileEqual(3, 0, 5, 5), 6);  // limit reached: limit + 1
  EXPECT_EQ(d.ScanRightWhileEqual(2, 0, 9, 5), 2);  // own pixel differs
  EXPECT_EQ(d.ScanRightUntil(0, 0, 9, 5), 3);
  EXPECT_EQ(d.ScanLeftWhileEqual(6, 0, 0, 5), 2);
  EXPECT_EQ(d.ScanLeftUntil(9, 0, 0, 5), 6);
  // Bad arguments give the same answer as reaching the limit, one step beyond it: limit 10 gives
  // 11 and limit -1 gives -2. A caller thus cannot tell the two cases apart from the result.
  EXPECT_EQ(d.ScanRightUntil(0, 0, 10, 5), 11);  // limit not left of the width
  EXPECT_EQ(d.ScanLeftUntil(0, 0, -1, 5), -2);
  EXPECT_EQ(d.ScanRightWhileEqual(0, 3, 9, 5), 10);  // row outside
  EXPECT_EQ(d.ScanRightWhileEqual(0, 0, 9, kNoPixel), 10);
}

TEST(DibData, AttachRefusesBadBlocks) {
  CDibData d;
  EXPECT_FALSE(d.Attach({}));
  EXPECT_EQ(d.GetLastError(), DibError::InvalidHandle);
  // 39 bytes are one short of the header, which is a bad parameter, whereas an empty block counts
  // as a missing handle.
  EXPECT_FALSE(d.Attach(std::vector<BYTE>(39, 0)));
  EXPECT_EQ(d.GetLastError(), DibError::InvalidParameter);
  std::vector<BYTE> dib = MakeDib(4, 4, 24);
  dib[0] = 108;  // header size
  EXPECT_FALSE(d.Attach(dib));
  std::vector<BYTE> shortBlock = MakeDib(4, 4, 24);
  // The 4 x 4 picture needs 40 + 4 x 12 = 88 bytes; with 87 the last row would be read past the
  // end.
  shortBlock.pop_back();
  EXPECT_FALSE(d.Attach(shortBlock));
  // The refusals above must leave the object unattached and ready for use. Once attached it takes
  // no second block until Detach.
  ASSERT_TRUE(d.Attach(MakeDib(4, 4, 24)));
  EXPECT_FALSE(d.Attach(MakeDib(4, 4, 24)));
  EXPECT_EQ(d.GetLastError(), DibError::AlreadyInitialized);
  EXPECT_TRUE(d.Detach());
  EXPECT_EQ(d.GetPixelValue(0, 0), kNoPixel);
}

// ---- flood fill ------------------------------------------------------------------

namespace {
// Expected result by breadth-first search (rows from the top).
std::vector<BYTE> BfsFill(const std::vector<BYTE>& grid, int w, int h, int sx, int sy, BYTE fill, int border) {
  std::vector<BYTE> out = grid;
  const BYTE seed = grid[size_t(sy * w + sx)];
  // A border of -1 means the area is whatever equals the seed; otherwise it is anything but the
  // border value. The seed itself is not tested, so a caller has to rule out a seed on the border.
  auto inArea = [&](int x, int y) { return border >= 0 ? grid[size_t(y * w + x)] != border : grid[size_t(y * w + x)] == seed; };
  // Visited cells are tracked apart from the output and membership is read from the untouched
  // input, so painted cells cannot change what belongs to the area.
  std::vector<bool> seen(grid.size(), false);
  std::queue<std::pair<int, int>> q;
  q.push({sx, sy});
  seen[size_t(sy * w + sx)] = true;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    out[size_t(y * w + x)] = fill;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      const int nx = x + dx[k], ny = y + dy[k];
      // The bounds must be tested before seen and inArea, which index the grid without a check of
      // their own.
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny * w + nx)] || !inArea(nx, ny)) continue;
      // Marking a cell when it is queued, not when it is taken out, keeps it from being queued
      // again by another neighbour.
      seen[size_t(ny * w + nx)] = true;
      q.push({nx, ny});
    }
  }
  return out;
}

// An 8-bit picture whose palette index i is grey level i, from a top-down grid.
CxImage FromGrid(const std::vector<BYTE>& grid, int w, int h) {
  CxImage img;
  img.Create(DWORD(w), DWORD(h), 8);
  // Grids run from the top and CxImage rows from the bottom, hence h - 1 - y. ToGrid applies the
  // same turn, so the two cancel out.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixelIndex(x, h - 1 - y, grid[size_t(y * w + x)]);
  return img;
}
std::vector<BYTE> ToGrid(const CxImage& img) {
  const int w = int(img.GetWidth()), h = int(img.GetHeight());
  std::vector<BYTE> g(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[size_t(y * w + x)] = img.GetPixelIndex(x, h - 1 - y);
  return g;
}
}  // namespace

TEST(FloodFill, SingleColourPictureFillsEveryPixelFromAnyPoint) {
  // Two opposite corners and an inner point make the fill start at the edges as well as between
  // them.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{7, 4}, std::pair{3, 2}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    CxImage img;
    img.Create(8, 5, 24);
    CFloodFill f;
    EXPECT_EQ(f.Fill(&img, nullptr, x, y, RGB(10, 20, 30)), 0);
    for (long yy = 0; yy < 5; ++yy)
      for (long xx = 0; xx < 8; ++xx) EXPECT_EQ(img.GetPixelColor(xx, yy, false), (RGBQUAD{30, 20, 10, 0}));
  }
}

TEST(FloodFill, FillingWithTheSeedColourChangesNothing) {
  CxImage img = testpics::Gradient(5, 5);
  const CxImage before(img);
  const RGBQUAD c = img.GetPixelColor(2, 2, false);
  CFloodFill f;
  // -1 reports that there was nothing to fill, for a seed already in the fill colour as for one
  // outside the picture; a null picture gives -3.
  EXPECT_EQ(f.Fill(&img, nullptr, 2, 2, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)), -1);
  EXPECT_TRUE(testpics::SamePixels(img, before));
  EXPECT_EQ(f.Fill(&img, nullptr, 9, 2, RGB(1, 2, 3)), -1);  // seed outside
  EXPECT_EQ(f.Fill(nullptr, nullptr, 0, 0, RGB(1, 2, 3)), -3);
}

TEST(FloodFill, AreaIsFourConnected) {
  // A diagonal wall of 1s: corners touch, the two sides stay apart.
  const int w = 6, h = 6;
  std::vector<BYTE> grid(size_t(w * h), 0);
  // The wall runs from top-left to bottom-right. An eight-connected fill would slip between its
  // cells, a four-connected one cannot.
  for (int i = 0; i < 6; ++i) grid[size_t(i * w + i)] = 1;
  CxImage img = FromGrid(grid, w, h);
  CFloodFill f;
  // The seed is given from the top, so (0, 5) is the bottom-left corner. The grey palette makes
  // RGB(9, 9, 9) come out as index 9, which the expected grid uses.
  ASSERT_EQ(f.Fill(&img, nullptr, 0, 5, RGB(9, 9, 9)), 0);
  EXPECT_EQ(ToGrid(img), BfsFill(grid, w, h, 0, 5, 9, -1));
  EXPECT_EQ(img.GetPixelIndex(5, 5), 0);  // top-right, across the wall
}

TEST(FloodFill, SeedRunTouchingTheLeftEdgeStartsAtColumnZero) {
  const int w = 7, h = 3;
  std::vector<BYTE> grid(size_t(w * h), 2);
  // This odd cell ends the seed's run on the right, so in row 1 the run covers columns 0 to 4 and
  // its left end has no differing pixel to stop it.
  grid[size_t(1 * w + 5)] = 0;
  CxImage img = FromGrid(grid, w, h);
  CFloodFill f;
  ASSERT_EQ(f.Fill(&img, nullptr, 3, 1, RGB(4, 4, 4)), 0);
  EXPECT_EQ(img.GetPixelIndex(0, 1), 4);
  EXPECT_EQ(img.GetPixelIndex(5, 1), 0);
}

TEST(FloodFill, BorderModeCrossesOtherColours) {
  const int w = 8, h = 6;
  std::vector<BYTE> grid(size_t(w * h), 0);
  for (int x = 0; x < w; ++x) grid[size_t(3 * w + x)] = 5;  // border line
  // This column would wall off the corner if the area had to match the seed; with a border colour
  // the fill crosses it and stops just at the 5s in row 3.
  for (int y = 0; y < 3; ++y) grid[size_t(y * w + 2)] = 1;   // other colours inside
  grid[size_t(1 * w + 6)] = 2;
  CxImage img = FromGrid(grid, w, h);
  CFloodFill f;
  ASSERT_EQ(f.Fill(&img, nullptr, 0, 0, RGB(7, 7, 7), RGB(5, 5, 5)), 0);
  EXPECT_EQ(ToGrid(img), BfsFill(grid, w, h, 0, 0, 7, 5));
  EXPECT_EQ(f.Fill(&img, nullptr, 0, 3, RGB(7, 7, 7), RGB(5, 5, 5)), -1);  // seed on the border
}

TEST(FloodFill, MatchesBreadthFirstSearchOnRandomPictures) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    // Small sizes (3..16 by 3..14) and two to four colours give ragged areas with many short runs,
    // and the fixed generator seed repeats them in each run.
    const int w = 3 + int(rng() % 14), h = 3 + int(rng() % 12), colours = 2 + int(rng() % 3);
    std::vector<BYTE> grid(size_t(w * h));
    for (BYTE& b : grid) b = BYTE(rng() % unsigned(colours));
    const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
    const bool border = round % 3 == 2;
    // The grid holds values 0 to 3 at most, so 9 never equals the seed's colour and the fill has
    // something to do.
    const BYTE fill = 9;
    SCOPED_TRACE(testing::Message() << "round " << round << " border " << border);
    CxImage img = FromGrid(grid, w, h);
    CFloodFill f;
    // The border colour is taken from the cell below the seed, wrapping at the bottom, so it does
    // occur in the picture. It may be the seed's own colour, and then the fill must refuse.
    const int borderColour = border ? int(grid[size_t(((sy + 1) % h) * w + sx)]) : -1;
    const int r = f.Fill(&img, nullptr, sx, sy, RGB(fill, fill, fill),
                         border ? RGB(borderColour, borderColour, borderColour) : kNoColour);
    if (border && grid[size_t(sy * w + sx)] == borderColour) {
      EXPECT_EQ(r, -1);
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(ToGrid(img), BfsFill(grid, w, h, sx, sy, fill, borderColour));
  }
}

TEST(FloodFill, ClipRectangleAndMaskLimitThePaint) {
  CxImage img;
  img.Create(10, 10, 8);
  CFloodFill f;
  // All four edges of the clip belong to the painted part: 2 to 6 gives 5 x 5 pixels, unlike the
  // usual RECT, whose right and bottom lie outside.
  const RECT clip{2, 2, 6, 6};
  ASSERT_EQ(f.Fill(&img, &clip, 4, 4, RGB(1, 1, 1)), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(img.GetPixelIndex(x, 9 - y), (x >= 2 && x <= 6 && y >= 2 && y <= 6) ? 1 : 0) << x << "," << y;
  CxImage checker;
  checker.Create(8, 8, 8);
  // Each byte is one row of an 8 x 8 pattern with the highest bit leftmost: 0xAA paints columns 0,
  // 2, 4, 6 and 0x55 the odd ones, so the result is a checkerboard.
  const BYTE mask[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  CFloodFill m;
  m.SetMask(mask);
  ASSERT_EQ(m.Fill(&checker, nullptr, 0, 0, RGB(3, 3, 3)), 0);
  // The pattern's row 0 meets the picture's top row, which CxImage counts as row 7.
  EXPECT_EQ(checker.GetPixelIndex(0, 7), 3);  // top-left: bit 7 of 0xAA
  EXPECT_EQ(checker.GetPixelIndex(1, 7), 0);
}
