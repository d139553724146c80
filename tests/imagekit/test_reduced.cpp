// Small pictures read from picture files (thumbnails): every pixel is the
// whole picture's pixel under its centre, whichever way the file is read, and
// a file the kit refuses is refused here too.
#include "imagekit/ReducedLoad.h"
#include "tests/imagekit/TestPictures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// These tests write picture files into a temporary directory, read them with
// cxreduced::LoadReduced and compare the result with samples taken from the whole picture. The
// wanted size goes in as a callback, which receives the file's full size and answers with the
// small one. BMP and PNG results must match the samples exactly, while JPEG results may differ
// slightly. Damaged files are first shown to fail in CxImage::Load and must then fail here too,
// leaving an invalid picture with an error text.
void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes the value low byte first, as BMP headers store it: DWORD(-41) becomes D7 FF FF FF. The
// caller must leave four bytes from the offset on.
void PutU32(std::vector<BYTE>& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = BYTE(v >> (8 * i));
}

// The fit of the tests: a fixed small size.
cxreduced::FitSize Fixed(DWORD w, DWORD h, DWORD* seenW = nullptr, DWORD* seenH = nullptr) {
  // The sizes and pointers are captured by value, so the callback can outlive this call, but the
  // variables behind seenW and seenH must still exist when it runs.
  return [=](DWORD width, DWORD height, DWORD& ow, DWORD& oh) {
    if (seenW) *seenW = width;
    if (seenH) *seenH = height;
    ow = w;
    oh = h;
  };
}

// What the small picture must hold: the pixel under each centre.
CxImage Sampled(const CxImage& whole, DWORD w, DWORD h) {
  CxImage out;
  out.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) {
      // The centre of output pixel x is (x + 1/2) * width / w, doubled above and below to stay in
      // integers. From 53 columns to 9, x = 0 gives 53 / 18 = 2 and x = 8 gives 901 / 18 = 50. The
      // result stays below the width, also when the picture is enlarged.
      const long sx = long((2 * x + 1) * whole.GetWidth() / (2 * w));
      const long fromTop = long((2 * y + 1) * whole.GetHeight() / (2 * h));
      out.SetPixelColor(long(x), long(h - 1 - y), testpics::Screen(whole, sx, fromTop));
    }
  return out;
}

// Gives each test a directory that is removed with its contents afterwards. The process id in its
// name keeps test processes running at the same time apart.
class ReducedLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("pelmont-reduced-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // The BMP bytes of a picture (bottom-up, as the kit writes them).
  static std::vector<BYTE> Bmp(const CxImage& img) {
    std::vector<BYTE> out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(img.Encode(out, CXIMAGE_TYPE_BMP));
    return out;
  }
  std::filesystem::path dir;
};

TEST_F(ReducedLoad, EveryPixelIsTheWholePicturesPixelUnderItsCentre) {
  const CxImage whole = testpics::Gradient(53, 41);  // odd width: padded BMP rows
  // The same picture stored top-down: the height negative and the rows reversed.
  std::vector<BYTE> topDown = Bmp(whole);
  {
    // A row of 53 pixels has 159 bytes, padded to 160. The pixel rows start at 54, after the
    // 14-byte file header and the 40-byte info header.
    const DWORD row = DWORD(DibRowBytes(53, 24)), bits = 54;
    // The rows are reversed into a second buffer, since copying within one would overwrite rows
    // still to be read.
    std::vector<BYTE> flipped(topDown);
    for (DWORD y = 0; y < 41; ++y)
      std::memcpy(&flipped[bits + y * row], &topDown[bits + (40 - y) * row], row);
    // Offset 22 holds the height. A negative one says that the top row is stored first.
    PutU32(flipped, 22, DWORD(-41));
    topDown = flipped;
  }
  CxImage alpha = whole;  // written as a 32-bit BMP
  alpha.AlphaCreate();
  alpha.AlphaSet(10, 10, 7);
  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
    const char* name;
  };
  std::vector<Case> cases;
  cases.push_back({"bmp 24 bits", Bmp(whole), "a.bmp"});
  cases.push_back({"bmp top-down", topDown, "b.bmp"});
  cases.push_back({"bmp 32 bits", Bmp(alpha), "c.bmp"});
  std::vector<BYTE> png;
  ASSERT_TRUE(whole.Encode(png, CXIMAGE_TYPE_PNG));
  cases.push_back({"png (decoded whole)", png, "d.bmp"});  // the name does not decide
  for (const Case& c : cases) {
    WriteBytes(Path(c.name), c.bytes);
    // The sizes cover shrinking, the same size, enlarging and a single pixel, which for 53 x 41 is
    // the one at column 26, row 20 from the top.
    for (const auto& size : {std::pair<DWORD, DWORD>{9, 7}, {53, 41}, {86, 60}, {1, 1}}) {
      SCOPED_TRACE(testing::Message() << c.label << " to " << size.first << "x" << size.second);
      CxImage small;
      DWORD seenW = 0, seenH = 0;
      ASSERT_TRUE(cxreduced::LoadReduced(Path(c.name), Fixed(size.first, size.second, &seenW, &seenH), small))
          << small.GetLastError();
      // The callback must be told the full size as a positive number, also for the file whose
      // stored height is -41.
      EXPECT_EQ(seenW, 53u);
      EXPECT_EQ(seenH, 41u);
      ASSERT_EQ(small.GetBpp(), 24);
      EXPECT_TRUE(testpics::SamePixels(small, Sampled(whole, size.first, size.second)));
    }
  }
}

// Bytes this process has read from files so far (/proc/self/io).
long long BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = -1;
  // The file consists of pairs of a name and a number. If it cannot be opened or has no such
  // entry, the result is -1, which the caller tests for.
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST_F(ReducedLoad, ABmpFileIsReadOnlyWhereItIsSampled) {
  const CxImage whole = testpics::Smooth(2000, 1500);
  ASSERT_TRUE(whole.Save(Path("big.bmp"), CXIMAGE_TYPE_BMP));
  const auto fileSize = static_cast<long long>(std::filesystem::file_size(Path("big.bmp")));
  // Taken after the file is saved, so that only what follows counts. The counter also includes the
  // reading of /proc/self/io itself, which the limit below leaves room for.
  const long long before = BytesRead();
  ASSERT_GE(before, 0);
  CxImage small;
  ASSERT_TRUE(cxreduced::LoadReduced(Path("big.bmp"), Fixed(86, 64), small));
  // 64 rows of at most 6000 bytes, and the headers.
  EXPECT_LT(BytesRead() - before, fileSize / 20);
  EXPECT_TRUE(testpics::SamePixels(small, Sampled(whole, 86, 64)));
}

TEST_F(ReducedLoad, PaletteAndCompressedBmpFilesAreReadByTheKit) {
  const CxImage indexed = testpics::Indexed(30, 20, 8);
  CxImage grey;
  ASSERT_TRUE(grey.Create(16, 12, 8));
  // With y below 16, x * 16 + y gives each pixel an index of its own, up to 15 * 16 + 11 = 251, so
  // a sample from the wrong place is noticed.
  for (DWORD y = 0; y < 12; ++y)
    for (DWORD x = 0; x < 16; ++x) grey.SetPixelIndex(long(x), long(y), BYTE(x * 16 + y));
  // The casts give both pointers the same type, without which the type of the braced list could
  // not be deduced.
  for (const CxImage* picture : {static_cast<const CxImage*>(&indexed), static_cast<const CxImage*>(&grey)}) {
    WriteBytes(Path("p.bmp"), Bmp(*picture));
    CxImage small;
    ASSERT_TRUE(cxreduced::LoadReduced(Path("p.bmp"), Fixed(7, 5), small));
    EXPECT_TRUE(testpics::SamePixels(small, Sampled(*picture, 7, 5)));
  }
}

TEST_F(ReducedLoad, JpegIsDecodedScaledDownToNoLessThanTheSmallSize) {
  const CxImage whole = testpics::Smooth(800, 600);
  CxImage colour = whole, grey = whole;
  colour.SetJpegQuality(95);
  ASSERT_TRUE(grey.GrayScale());
  grey.SetJpegQuality(95);
  for (const CxImage* picture : {&colour, &grey}) {
    SCOPED_TRACE(picture == &grey ? "grey" : "colour");
    ASSERT_TRUE(picture->Save(Path("p.jpg"), CXIMAGE_TYPE_JPG));
    // The samples come from the saved file decoded in full, not from the original, so that JPEG's
    // own losses do not count as differences.
    const CxImage decoded(Path("p.jpg"), CXIMAGE_TYPE_JPG);
    // A reduction by eight would give 100 x 75, enough for 86 x 64 but too small for 120 x 90; the
    // last size leaves no room for any reduction.
    for (const auto& size : {std::pair<DWORD, DWORD>{86, 64}, {120, 90}, {800, 600}}) {
      SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
      CxImage small;
      ASSERT_TRUE(cxreduced::LoadReduced(Path("p.jpg"), Fixed(size.first, size.second), small));
      ASSERT_EQ(small.GetWidth(), size.first);
      ASSERT_EQ(small.GetHeight(), size.second);
      // A smooth picture: the scaled decode stays close to the whole one's samples.
      EXPECT_LE(testpics::MaxDifference(small, Sampled(decoded, size.first, size.second)), 6);
    }
  }
}

TEST_F(ReducedLoad, FilesTheKitRefusesAreRefused) {
  const std::vector<BYTE> good = Bmp(testpics::Gradient(40, 30));
  std::vector<BYTE> jpeg;
  ASSERT_TRUE(testpics::Smooth(200, 160).Encode(jpeg, CXIMAGE_TYPE_JPG));
  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  // The rows are 120 bytes long, so the last stored row loses 100 of them.
  cases.push_back({"bmp cut short", std::vector<BYTE>(good.begin(), good.end() - 100)});
  {
    std::vector<BYTE> b = good;
    PutU32(b, 10, DWORD(good.size() + 10));  // rows after the end of the file
    cases.push_back({"bmp rows beyond the end", b});
  }
  {
    std::vector<BYTE> b = good;
    // Offsets 18 and 22 are the width and height. At 24 bits the rows would take 10,800,000,000
    // bytes, more than 32 bits can count, against a file of 3654.
    PutU32(b, 18, 60000);  // a huge picture promised by a small file
    PutU32(b, 22, 60000);
    cases.push_back({"bmp far larger than its file", b});
  }
  {
    std::vector<BYTE> b = good;
    // A negative height is normally negated to get the number of rows, but the negative of this
    // value does not fit in a signed 32-bit integer.
    PutU32(b, 22, 0x80000000u);
    cases.push_back({"bmp height of INT_MIN", b});
  }
  {
    std::vector<BYTE> b = good;
    PutU32(b, 14, 0xFFFFFFF0u);  // header size beyond the file
    cases.push_back({"bmp header larger than the file", b});
  }
  cases.push_back({"bmp header only", std::vector<BYTE>(good.begin(), good.begin() + 54)});
  cases.push_back({"jpeg cut short", std::vector<BYTE>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)});
  cases.push_back({"empty file", {}});
  cases.push_back({"not a picture", std::vector<BYTE>(300, BYTE('x'))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening the file for writing empties it first, so a short case keeps nothing of a longer one
    // before it.
    WriteBytes(Path("bad.bmp"), c.bytes);
    CxImage whole;
    // Checks the premise of the case: if the kit could read the file, a refusal by LoadReduced
    // would prove nothing.
    ASSERT_FALSE(whole.Load(Path("bad.bmp"))) << "the kit reads it";
    CxImage small;
    EXPECT_FALSE(cxreduced::LoadReduced(Path("bad.bmp"), Fixed(20, 15), small));
    EXPECT_FALSE(small.IsValid());
    EXPECT_FALSE(small.GetLastError().empty());
  }
  CxImage small;
  // A file that does not exist must give false as well.
  EXPECT_FALSE(cxreduced::LoadReduced(Path("missing.bmp"), Fixed(20, 15), small));
}

}  // namespace
