/*
 * Checks the picture functions behind the hair list and the try-on without building a page:
 * transparency, decoding, the choice of a thumbnail source, and fitting and painting a cell.
 * Pictures are encoded in memory and passed to the decoders as bytes; only the loader test stores
 * them in a fixture library and reads them back. Columns of main pictures carry a declaration
 * block before the picture, while thumbnail columns are passed as bare picture bytes.
 */
#include "tests/panels_hairlib/HairFixture.h"

#include "panels/hairlib/HairPictures.h"
#include "store/Stream.h"

#include <algorithm>

namespace {

// The block in front is filler of the right length, so decoding works only if the block is skipped
// by size and not parsed. An empty picture gives a column of the block alone, which counts as
// missing.
std::vector<std::uint8_t> WithDeclaration(const std::vector<BYTE>& picture) {
  std::vector<std::uint8_t> column(pel::kXmlDeclarationSize + picture.size(), std::uint8_t('x'));
  std::copy(picture.begin(), picture.end(), column.begin() + pel::kXmlDeclarationSize);
  return column;
}

// A pixel turns transparent only if all three channels are above 220: 221, 221, 221 does, while a
// single channel of 220 keeps it opaque.
TEST(HairPictures, NearWhiteBecomesTransparentAndOtherPixelsStayOpaque) {
  struct Case {
    QColor colour;
    BYTE alpha;
  } cases[] = {{QColor(221, 221, 221), 0},   {QColor(255, 255, 255), 0}, {QColor(220, 255, 255), 255},
               {QColor(255, 220, 255), 255}, {QColor(255, 255, 220), 255}, {QColor(10, 10, 10), 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour.name().toStdString());
    QImage q(2, 1, QImage::Format_RGB32);
    q.fill(c.colour);
    CxImage image;
    ASSERT_TRUE(FromQImage(image, q));
    pel::hair::MakeWhiteTransparent(image);
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(0, 0), c.alpha);
    if (c.alpha == 0) {
      const RGBQUAD px = image.GetPixelColor(0, 0, false);
      // The colour of a transparent pixel is set to pure white as well, so 221 becomes 255 in each
      // channel.
      EXPECT_EQ(px.rgbRed + px.rgbGreen + px.rgbBlue, 3 * 255);
    }
  }
}

// The stored type decides the decoder: 0 and 16 mean JPEG, and a PNG stored as 0 fails because the
// bytes are not examined for their real format.
TEST(HairPictures, MainPictureDecodesByTypeAndTintsLowDepthPictures) {
  testApp();
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    int type;
    bool ok;
  } cases[] = {
      {"png on white", MainBytes(PicKind::PngOnWhite), CXIMAGE_TYPE_PNG, true},
      {"jpeg, type 0 read as JPEG", MainBytes(PicKind::JpegOnWhite), 0, true},
      {"jpeg, type 16 read as JPEG", MainBytes(PicKind::JpegOnWhite), 16, true},
      {"png stored as type 0 is read as JPEG and fails", MainBytes(PicKind::PngOnWhite), 0, false},
      {"grey png", MainBytes(PicKind::Grey8Png), CXIMAGE_TYPE_PNG, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CxImage image;
    EXPECT_EQ(pel::hair::DecodeMainPicture(WithDeclaration(c.bytes), c.type, image), c.ok);
    if (!c.ok) continue;
    // The 8-bit grey picture must also come out with at least 24 bits per pixel, since a tint
    // needs colour channels.
    EXPECT_GE(image.GetBpp(), 24);
    EXPECT_EQ(image.AlphaGet(0, 0), 0) << "white corner transparent";
    // The hair (dark rectangle) stays opaque.
    EXPECT_EQ(image.AlphaGet(30, 40), 255);
  }
  // A grey picture arrives tinted towards RGB(255, 228, 196): red above blue.
  CxImage grey;
  ASSERT_TRUE(pel::hair::DecodeMainPicture(WithDeclaration(MainBytes(PicKind::Grey8Png)), 4, grey));
  const RGBQUAD px = grey.GetPixelColor(30, 40, false);
  EXPECT_GT(px.rgbRed, px.rgbBlue);
  // 39 bytes or less is a missing picture.
  CxImage none;
  EXPECT_FALSE(pel::hair::DecodeMainPicture(WithDeclaration({}), 4, none));
  EXPECT_FALSE(none.IsValid());
}

TEST(HairPictures, ExistingAlphaIsKept) {
  testApp();
  CxImage image;
  // A picture that brings its own alpha channel skips the step that makes white transparent, so
  // its white stays opaque.
  ASSERT_TRUE(pel::hair::DecodeMainPicture(WithDeclaration(MainBytes(PicKind::PngWithAlpha)), 4, image));
  ASSERT_TRUE(image.AlphaIsValid());
  // White pixels keep their alpha (255), the one marked pixel its 200.
  EXPECT_EQ(image.AlphaGet(5, 5), 255);
  EXPECT_EQ(image.AlphaGet(0, image.GetHeight() - 1), 200);  // rows run bottom-up
}

// Unlike the main picture decoder, this path finds the real format from the bytes, so a JPEG
// stored with the PNG type still gives a cell.
TEST(HairPictures, ThumbnailFallsBackToTheMainPictureByItsRealType) {
  testApp();
  struct Case {
    const char* what;
    std::vector<BYTE> small;
    PicKind main;
    int type;
  } cases[] = {
      {"no thumbnail, JPEG main", {}, PicKind::JpegOnWhite, CXIMAGE_TYPE_JPG},
      {"no thumbnail, PNG main", {}, PicKind::PngOnWhite, CXIMAGE_TYPE_PNG},
      {"no thumbnail, JPEG main stored with a wrong type", {}, PicKind::JpegOnWhite, CXIMAGE_TYPE_PNG},
      {"thumbnail in PNG", Encode(HairPicture(), CXIMAGE_TYPE_PNG), PicKind::JpegOnWhite, CXIMAGE_TYPE_JPG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CxImage image;
    ASSERT_TRUE(pel::hair::DecodeThumbSource(c.small, WithDeclaration(MainBytes(c.main)), c.type, image));
    const QImage cell = pel::hair::PaintCell(image);
    EXPECT_EQ(cell.size(), QSize(112, 140));
    EXPECT_EQ(cell.pixelColor(0, 0), QColor(150, 150, 150));
    EXPECT_LT(cell.pixelColor(56, 70).red(), 150) << "the hair shows in the cell";
  }
}

// Thumbnail columns are kept as encoded bytes and decoded for drawing, while a main picture used
// in their place is kept as pixels. Either way the painted cell must equal the one made from the
// decoded source.
TEST(HairPictures, LoaderKeepsThumbnailColumnsAsBytesThatDrawLikeTheirPictures) {
  testApp();
  const QImage blue = HairPicture(QColor(20, 40, 200));
  struct Case {
    const char* what;
    bool small;
    std::vector<BYTE> smallBytes;
    bool shown, keptAsBytes;
  } cases[] = {
      {"JPEG thumbnail", true, Encode(blue, CXIMAGE_TYPE_JPG), true, true},
      {"PNG thumbnail", true, Encode(blue, CXIMAGE_TYPE_PNG), true, true},
      {"no thumbnail: the main picture, kept as pixels", false, {}, true, false},
      {"a thumbnail column that decodes as nothing", true, std::vector<BYTE>(64, 0x5a), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The main picture is left whole, so the last case shows that a thumbnail column with
    // undecodable bytes does not fall back to it.
    HairRecipe recipe{"h"};
    recipe.small = c.small;
    recipe.smallBytes = c.smallBytes;
    FixtureLibrary lib({recipe});
    const auto snapshot = lib.Db()->GetSnapshot();
    ASSERT_EQ(snapshot->size(), 1u);
    const CLibraryStoreNameSet& set = *snapshot->begin()->second;
    pel::CPictureReader reader(lib.Db()->GetFile());
    const pel::hair::CellPicture thumb = pel::hair::LoadCellPicture(reader, set);
    ASSERT_EQ(!thumb.IsNull(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(thumb.encoded != nullptr, c.keptAsBytes);
    EXPECT_EQ(thumb.box, pel::hair::FitCell(60, 80));
    const QImage pixels = pel::hair::DrawablePicture(thumb);
    ASSERT_FALSE(pixels.isNull());
    // The pixels for drawing are never larger than the box, which is 102 by 136 for a picture of
    // 60 by 80.
    EXPECT_LE(pixels.width(), thumb.box.width());
    EXPECT_LE(pixels.height(), thumb.box.height());
    // The cell drawn from what the list keeps is the cell of the decoded picture.
    CxImage decoded;
    ASSERT_TRUE(pel::hair::LoadThumbSource(reader, set, decoded));
    const QImage cell = pel::hair::PaintCell(thumb);
    EXPECT_EQ(cell, pel::hair::PaintCell(decoded));
    const QColor centre = cell.pixelColor(56, 70);
    // The stored thumbnails are blue and the main picture is redder, so the middle pixel tells
    // which of them was used.
    if (c.small)
      EXPECT_GT(centre.blue(), centre.red());
    else
      EXPECT_GT(centre.red(), centre.blue());
  }
}

// The picture is scaled to the 108 by 136 area inside the frame and centred there. For 100 by 400
// the height limits it: 136 high, 136 * 100 / 400 = 34 wide, left edge 2 + (108 - 34) / 2 = 39.
// Fractions are cut off, so 1 by 1000 gets a width of 0.
TEST(HairPictures, FitCellTable) {
  struct Case {
    int w, h;
    QRect expected;
  } cases[] = {
      {100, 400, QRect(39, 2, 34, 136)},  // tall: 136 high, centred
      {400, 100, QRect(2, 56, 108, 27)},  // wide: 108 wide, centred
      {100, 100, QRect(2, 16, 108, 108)},
      {60, 80, QRect(5, 2, 102, 136)},
      {1, 1000, QRect(56, 2, 0, 136)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(pel::hair::FitCell(c.w, c.h), c.expected);
  }
}

}  // namespace
