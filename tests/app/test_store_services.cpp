// The application's hairstyle services over a real hair library.
#include "tests/app/AppTest.h"
#include "imagekit/CxImage.h"
#include "store/DbFiles.h"
#include "store/LibraryStore.h"
#include "store/Stream.h"
#include "store/SymbolInfo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a 24-bit gradient that carries the given type without being encoded. RGBQUAD starts with
// blue, so blue follows x and green follows y, each wrapping at 256: x = 300 gives 44.
CxImage Picture(DWORD w, DWORD h, int type) {
  CxImage img;
  img.Create(w, h, 24, type);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), 200, 0});
  return img;
}

std::vector<BYTE> ReadAll(CStream& s) {
  std::vector<BYTE> out(static_cast<size_t>(s.GetLength()));
  s.Read(out.data(), static_cast<int>(out.size()));
  return out;
}

// Points the application at a fresh library in a temporary folder for each test and puts the
// former pointer back afterwards. db is declared after dir, so it is destroyed before the folder
// is removed.
class StoreServices : public ::testing::Test {
protected:
  void SetUp() override {
    StartTheApp();
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.filePath("internal").toStdString();
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(base + ".mdb"));
    ASSERT_TRUE(db.Attach(base));
    saved = theApp.m_pHairLibrary;
    theApp.m_pHairLibrary = &db;
  }
  void TearDown() override { theApp.m_pHairLibrary = saved; }

  QTemporaryDir dir;
  CLibraryDb db;
  CLibraryDb* saved = nullptr;
};

// The thumbnail is 80 wide and its height is h * 80 / w, rounded down: 400 * 80 / 300 gives 106. A
// 64x64 picture is enlarged to 80x80.
TEST_F(StoreServices, MainPictureAndProportionalThumbnailLandTogether) {
  struct Case {
    DWORD w, h;
    int type;
    DWORD thumbH;
    int storedType;
  } cases[] = {
      {400, 300, CXIMAGE_TYPE_JPG, 60, CXIMAGE_TYPE_JPG},
      {300, 400, CXIMAGE_TYPE_PNG, 106, CXIMAGE_TYPE_PNG},
      {64, 64, CXIMAGE_TYPE_WMF, 80, CXIMAGE_TYPE_PNG},  // cannot be written: PNG
      {64, 32, CXIMAGE_TYPE_UNKNOWN, 40, CXIMAGE_TYPE_PNG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " type " + std::to_string(c.type));
    CxImage img = Picture(c.w, c.h, c.type);
    CLibraryStoreNameSet set(&db);
    set.Blank();
    ASSERT_TRUE(theApp.StoreHairImage(&set, &img));
    ASSERT_NE(set.GetSymbolID(), -1);

    auto small = set.GetStreamSmall();
    ASSERT_TRUE(small);
    auto bytes = ReadAll(*small);
    CxImage thumb;
    // The thumbnail is read as PNG in every case, even where the main picture is stored as JPG.
    ASSERT_TRUE(thumb.Decode(bytes.data(), bytes.size(), CXIMAGE_TYPE_PNG));
    EXPECT_EQ(thumb.GetWidth(), 80u);
    EXPECT_EQ(thumb.GetHeight(), c.thumbH);

    auto main = set.GetStream();
    ASSERT_TRUE(main);
    auto mainBytes = ReadAll(*main);
    // Guards the subtraction below, which would wrap round to a huge size if the stream were
    // shorter than the declaration.
    ASSERT_GT(mainBytes.size(), (sizeof(pel::kXmlDeclaration) - 1));
    CxImage back;
    // The picture's bytes follow an XML declaration; the - 1 leaves out the terminating null of
    // the array. The unknown type makes the decoder find the format itself, so GetType tells what
    // was really stored.
    ASSERT_TRUE(back.Decode(mainBytes.data() + (sizeof(pel::kXmlDeclaration) - 1),
                            mainBytes.size() - (sizeof(pel::kXmlDeclaration) - 1), CXIMAGE_TYPE_UNKNOWN));
    EXPECT_EQ(back.GetType(), c.storedType);
    EXPECT_EQ(back.GetWidth(), c.w);
  }
}

TEST_F(StoreServices, NothingIsStoredWithoutAPicture) {
  CLibraryStoreNameSet set(&db);
  set.Blank();
  CxImage empty;
  EXPECT_FALSE(theApp.StoreHairImage(&set, &empty));
  EXPECT_FALSE(theApp.StoreHairImage(&set, nullptr));
  // The id is still -1 after both refusals, the value that a successful store must replace in the
  // test above.
  EXPECT_EQ(set.GetSymbolID(), -1);
}

}  // namespace
