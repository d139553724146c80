// Pictures saved from rows made on request (CxRowSource): the file holds what
// saving the whole picture gives, each row is made once, in the order the
// file is written, and a row that cannot be made fails the save.
#include "imagekit/RowSource.h"
#include "tests/imagekit/TestPictures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<char> Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a picture, each made into the caller's buffer when asked for
// (never a pointer into the picture), with the order of the requests kept.
class MadeRows : public CxRowSource {
 public:
  MadeRows(const CxImage& picture, const CxImage& options) : m_picture(picture), m_options(options) {}
  DWORD GetWidth() const override { return m_picture.GetWidth(); }
  DWORD GetHeight() const override { return m_picture.GetHeight(); }
  const CxImage& GetAttributes() const override { return m_options; }
  const BYTE* GetRow(DWORD y, BYTE* buffer) const override {
    asked.push_back(y);
    if (long(y) == failAt) return nullptr;
    std::memcpy(buffer, m_picture.GetBits(y), size_t(GetWidth()) * 3);
    return buffer;
  }
  mutable std::vector<DWORD> asked;
  long failAt = -1;

 private:
  const CxImage& m_picture;
  const CxImage& m_options;
};

class RowSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("pelmont-rows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // An odd width: the rows of a BMP file are padded.
    picture = testpics::Gradient(37, 23);
    for (CxImage* p : {&picture, &options}) {
      p->SetJpegQuality(77);
      p->SetXDPI(150);
      p->SetYDPI(300);
      p->SetCodecOption(CXIMAGE_JPEG_PROGRESSIVE, CXIMAGE_TYPE_JPG);
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  CxImage picture;
  CxImage options;  // no pixels: only the save options
};

TEST_F(RowSaving, TheFileIsTheWholePicturesAndEachRowIsMadeOnceInFileOrder) {
  struct Case {
    const char* label;
    int type;
    bool topFirst;  // the file holds the top row first
    bool sameBytes;  // else the same pixels (a format that may write other bytes)
  };
  const Case cases[] = {
      {"bmp", CXIMAGE_TYPE_BMP, false, true},
      {"jpg", CXIMAGE_TYPE_JPG, true, true},
      {"png", CXIMAGE_TYPE_PNG, false, false},
      {"tif", CXIMAGE_TYPE_TIF, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MadeRows rows(picture, options);
    const std::string fromRows = Path("rows"), whole = Path("whole");
    ASSERT_TRUE(rows.Save(fromRows, c.type)) << options.GetLastError();
    ASSERT_TRUE(picture.Save(whole, c.type));
    ASSERT_EQ(rows.asked.size(), picture.GetHeight());
    for (DWORD i = 0; i < picture.GetHeight(); ++i)
      ASSERT_EQ(rows.asked[i], c.topFirst ? picture.GetHeight() - 1 - i : i) << i;
    if (c.sameBytes) {
      EXPECT_EQ(Bytes(fromRows), Bytes(whole));
    } else {
      CxImage a(fromRows, c.type), b(whole, c.type);
      ASSERT_TRUE(a.IsValid() && b.IsValid());
      EXPECT_TRUE(testpics::SamePixels(a, b));
      EXPECT_EQ(a.GetXDPI(), 150);
    }
  }
}

TEST_F(RowSaving, ATrueColourBmpWrittenRowByRowHasTheEncodedBytes) {
  // Save of a plain 24-bit picture writes its rows straight into the file.
  std::vector<BYTE> encoded;
  ASSERT_TRUE(picture.Encode(encoded, CXIMAGE_TYPE_BMP));
  ASSERT_TRUE(picture.Save(Path("p.bmp"), CXIMAGE_TYPE_BMP));
  const std::vector<char> file = Bytes(Path("p.bmp"));
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.end()), encoded);
}

TEST_F(RowSaving, ARowThatCannotBeMadeFailsTheSaveAndKeepsTheOldFile) {
  for (int type : {CXIMAGE_TYPE_BMP, CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_PNG}) {
    SCOPED_TRACE(type);
    const std::string target = Path("kept");
    { std::ofstream(target, std::ios::binary) << "old"; }
    MadeRows rows(picture, options);
    rows.failAt = 5;
    options.SetLastError({});
    EXPECT_FALSE(rows.Save(target, type));
    EXPECT_FALSE(options.GetLastError().empty());
    EXPECT_EQ(Bytes(target), (std::vector<char>{'o', 'l', 'd'}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  }
}

TEST_F(RowSaving, APictureOfItsOwnRowsIsSavedAsItIs) {
  // A palette picture keeps its palette through the rows of itself.
  const CxImage indexed = testpics::Indexed(19, 7, 8);
  ASSERT_TRUE(CxImageRows(indexed).Save(Path("i.bmp"), CXIMAGE_TYPE_BMP));
  CxImage back(Path("i.bmp"), CXIMAGE_TYPE_BMP);
  EXPECT_EQ(back.GetBpp(), 8);
  EXPECT_TRUE(testpics::SamePixels(back, indexed));
  // Its rows as true colour, for writers that ask for rows.
  std::vector<BYTE> buffer(CxImageRows(indexed).RowBufferBytes());
  const BYTE* row = CxImageRows(indexed).GetRow(3, buffer.data());
  const RGBQUAD c = indexed.GetPixelColor(4, 3, false);
  EXPECT_EQ(row[12], c.rgbBlue);
  EXPECT_EQ(row[13], c.rgbGreen);
  EXPECT_EQ(row[14], c.rgbRed);
}

}  // namespace
