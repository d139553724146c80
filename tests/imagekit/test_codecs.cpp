// Round trips through every codec, from memory and from files, and refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/imagekit/TestPictures.h"

using testpics::Gradient;
using testpics::Indexed;
using testpics::MaxDifference;
using testpics::SamePixels;

namespace {
// Encodes small generated pictures, decodes the bytes or the saved files again and compares the
// result with the source. The format table drives the parameterized tests: each row gives a type,
// a tolerance and a kind of picture, and PictureFor turns the row into a source that the format
// can hold. The plain tests after them cover what only some formats carry, such as palettes, alpha
// and quality, and then how saving treats files already in the folder. Tests that save work in
// temporary directories, and the last two let SaveDir create and remove theirs.
struct Format {
  int type;
  // Also the file extension in FileSaveAndLoad and the suffix of the generated test names, so it
  // must be unique and made of letters, digits or underscores.
  const char* name;
  int maxError;  // 0: lossless
  int keeps;     // what the format holds: 24 colour, 8 grey, 1 black and white
};
const Format kFormats[] = {
    {CXIMAGE_TYPE_BMP, "bmp", 0, 24},  {CXIMAGE_TYPE_GIF, "gif", 0, 24}, {CXIMAGE_TYPE_JPG, "jpg", 12, 24},
    {CXIMAGE_TYPE_PNG, "png", 0, 24},  {CXIMAGE_TYPE_ICO, "ico", 0, 24}, {CXIMAGE_TYPE_TIF, "tif", 0, 24},
    {CXIMAGE_TYPE_TGA, "tga", 0, 24},  {CXIMAGE_TYPE_PCX, "pcx", 0, 24}, {CXIMAGE_TYPE_WBMP, "wbmp", 0, 1},
    {CXIMAGE_TYPE_JP2, "jp2", 12, 24}, {CXIMAGE_TYPE_JPC, "jpc", 12, 24}, {CXIMAGE_TYPE_PGX, "pgx", 0, 8},
    {CXIMAGE_TYPE_PNM, "pnm", 0, 24},  {CXIMAGE_TYPE_RAS, "ras", 0, 24},
};

// A test picture of the kind the format holds.
CxImage PictureFor(const Format& f, DWORD w, DWORD h) {
  // Lossy formats are measured on the Smooth picture, so a maxError of 12 is a bound for that
  // picture and not for Gradient.
  if (f.keeps == 24) return f.maxError ? testpics::Smooth(w, h) : Gradient(w, h);
  CxImage img;
  img.Create(w, h, DWORD(f.keeps));
  // One-bit pictures become a checkerboard, as (x ^ y) & 1 is 1 where exactly one coordinate is
  // odd. Eight-bit ones hold x * 9 + y cut to a byte: x = 30, y = 0 gives 270, stored as 14.
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelIndex(long(x), long(y), BYTE(f.keeps == 1 ? (x ^ y) & 1 : x * 9 + y));
  return img;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Format. Without it a failing case would show the parameter as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }
}  // namespace

class CodecRoundTrip : public testing::TestWithParam<Format> {};

TEST_P(CodecRoundTrip, TrueColourPictureComesBack) {
  const Format f = GetParam();
  // A width of 37 leaves rows that end off a boundary: 111 bytes at 24 bits, which BMP pads to
  // 112, and five bits in the last byte at 1 bit.
  const CxImage src = PictureFor(f, 37, 21);
  std::vector<BYTE> data;
  ASSERT_TRUE(src.Encode(data, f.type)) << src.GetLastError();
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(CxImage::DetectType(data.data(), data.size()), f.type);
  CxImage back;
  ASSERT_TRUE(back.Decode(data.data(), data.size(), f.type)) << back.GetLastError();
  EXPECT_EQ(back.GetType(), f.type);
  ASSERT_EQ(back.GetWidth(), 37u);
  ASSERT_EQ(back.GetHeight(), 21u);
  EXPECT_LE(MaxDifference(back, src), f.maxError);
  // The second decode gets no type and must arrive at the same one from the bytes alone.
  CxImage detected;
  ASSERT_TRUE(detected.Decode(data.data(), data.size(), CXIMAGE_TYPE_UNKNOWN));
  EXPECT_EQ(detected.GetType(), f.type);
}

TEST_P(CodecRoundTrip, TinyPicturesWork) {
  const Format f = GetParam();
  for (DWORD side : {1u, 2u, 3u}) {
    SCOPED_TRACE(side);
    const CxImage src = PictureFor(f, side, side);
    std::vector<BYTE> data;
    ASSERT_TRUE(src.Encode(data, f.type)) << src.GetLastError();
    CxImage back(data.data(), data.size(), f.type);
    ASSERT_TRUE(back.IsValid()) << back.GetLastError();
    // Only validity and size are checked here; pixel error is measured on the larger pictures.
    EXPECT_EQ(back.GetWidth(), side);
  }
}

TEST_P(CodecRoundTrip, FileSaveAndLoad) {
  const Format f = GetParam();
  // The process id keeps test programs running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("imagekit_codec_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (std::string("pic.") + f.name)).string();
  const CxImage src = PictureFor(f, 48, 32);
  ASSERT_TRUE(src.Save(path, f.type)) << src.GetLastError();
  CxImage back(path, CXIMAGE_TYPE_UNKNOWN);
  ASSERT_TRUE(back.IsValid()) << back.GetLastError();
  EXPECT_LE(MaxDifference(back, src), f.maxError);
  std::filesystem::remove_all(dir);
}

TEST_P(CodecRoundTrip, TruncatedDataGivesAnErrorNotACrash) {
  const Format f = GetParam();
  const CxImage src = PictureFor(f, 24, 16);
  std::vector<BYTE> data;
  ASSERT_TRUE(src.Encode(data, f.type));
  for (size_t cut : {size_t(1), size_t(8), size_t(20), data.size() / 3, data.size() / 2}) {
    // A cut at or past the end would be no truncation, and the iterator range below would run
    // beyond the data.
    if (cut >= data.size()) continue;
    SCOPED_TRACE(cut);
    std::vector<BYTE> part(data.begin(), data.begin() + long(cut));
    CxImage back;
    // Some truncations still yield a partial picture (e.g. JPEG fills the rest);
    // what matters is an answer without a crash, and an error text on refusal.
    if (!back.Decode(part.data(), part.size(), f.type)) {
      EXPECT_FALSE(back.GetLastError().empty());
    }
  }
}

// The generator names cases by format, as in Formats/CodecRoundTrip.TinyPicturesWork/png, instead
// of by index.
INSTANTIATE_TEST_SUITE_P(Formats, CodecRoundTrip, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

TEST(Codecs, PalettePicturesKeepDepthAndPalette) {
  struct Case {
    int type;
    DWORD bpp;
  } cases[] = {{CXIMAGE_TYPE_BMP, 1}, {CXIMAGE_TYPE_BMP, 4}, {CXIMAGE_TYPE_BMP, 8},
               {CXIMAGE_TYPE_PNG, 1}, {CXIMAGE_TYPE_PNG, 4}, {CXIMAGE_TYPE_PNG, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.bpp);
    // Thirteen pixels end inside a byte at the low depths: 13 bits leave three unused, and 52 bits
    // leave half a byte.
    const CxImage src = Indexed(13, 7, c.bpp);
    std::vector<BYTE> data;
    ASSERT_TRUE(src.Encode(data, c.type)) << src.GetLastError();
    CxImage back(data.data(), data.size(), c.type);
    ASSERT_TRUE(back.IsValid()) << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), c.bpp);
    EXPECT_TRUE(SamePixels(back, src));
  }
}

TEST(Codecs, PngKeepsAlphaAndTransparentIndex) {
  CxImage src = Gradient(9, 9);
  src.AlphaCreate();
  // The diagonal runs 0, 30 and so on up to 240, so the file has to carry partial levels and not
  // just on and off.
  for (long i = 0; i < 9; ++i) src.AlphaSet(i, i, BYTE(i * 30));
  std::vector<BYTE> data;
  ASSERT_TRUE(src.Encode(data, CXIMAGE_TYPE_PNG));
  CxImage back(data.data(), data.size(), CXIMAGE_TYPE_PNG);
  ASSERT_TRUE(back.AlphaIsValid());
  EXPECT_TRUE(SamePixels(back, src, true));

  CxImage pal = Indexed(5, 5, 8);
  pal.SetTransIndex(7);
  // The vector still holds the first PNG, so the check below relies on Encode replacing its
  // contents.
  ASSERT_TRUE(pal.Encode(data, CXIMAGE_TYPE_PNG));
  CxImage back2(data.data(), data.size(), CXIMAGE_TYPE_PNG);
  EXPECT_EQ(back2.GetTransIndex(), 7);
}

TEST(Codecs, JpegQualityChangesTheSize) {
  CxImage src = Gradient(64, 64);
  std::vector<BYTE> low, high;
  src.SetJpegQuality(20);
  ASSERT_TRUE(src.Encode(low, CXIMAGE_TYPE_JPG));
  src.SetJpegQuality(95);
  ASSERT_TRUE(src.Encode(high, CXIMAGE_TYPE_JPG));
  EXPECT_LT(low.size(), high.size());
  // A new picture reports the default of 90, so the 20 and 95 set above stayed with src.
  EXPECT_EQ(CxImage().GetJpegQuality(), 90);
}

TEST(Codecs, GreyPicturesStayGrey) {
  for (int type : {CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_PNG, CXIMAGE_TYPE_BMP}) {
    SCOPED_TRACE(type);
    CxImage src;
    src.Create(8, 8, 8);
    for (long y = 0; y < 8; ++y)
      for (long x = 0; x < 8; ++x) src.SetPixelIndex(x, y, BYTE(x * 30));
    std::vector<BYTE> data;
    ASSERT_TRUE(src.Encode(data, type));
    CxImage back(data.data(), data.size(), type);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetBpp(), 8);
    EXPECT_TRUE(back.IsGrayScale());
  }
}

TEST(Codecs, UnknownDataAndMissingFilesAreRefusedWithText) {
  const BYTE junk[] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
  CxImage img(junk, sizeof junk, CXIMAGE_TYPE_UNKNOWN);
  EXPECT_FALSE(img.IsValid());
  EXPECT_FALSE(img.GetLastError().empty());
  CxImage missing("/nonexistent/dir/pic.jpg", CXIMAGE_TYPE_JPG);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(missing.GetLastError().empty());
  // A valid picture, so the refusal comes from the type: WMF is not available for writing.
  CxImage wmf = Gradient(2, 2);
  std::vector<BYTE> out;
  EXPECT_FALSE(wmf.Encode(out, CXIMAGE_TYPE_WMF));
  EXPECT_FALSE(wmf.GetLastError().empty());
}

TEST(Codecs, FailedSaveLeavesTheOldFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("imagekit_save_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "keep.bmp").string();
  ASSERT_TRUE(Gradient(4, 4).Save(path, CXIMAGE_TYPE_BMP));
  const auto size = std::filesystem::file_size(path);
  CxImage empty;
  EXPECT_FALSE(empty.Save(path, CXIMAGE_TYPE_BMP));
  EXPECT_EQ(std::filesystem::file_size(path), size);
  // One entry means the failed save left no temporary file beside the old picture.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

namespace {
// Owns a fresh folder for one test. If it cannot be created, dir stays empty and file names would
// land in the working directory, so tests assert on dir first.
struct SaveDir {
  std::filesystem::path dir;
  SaveDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "imagekit_saves_XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~SaveDir() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  size_t Files() const {
    return size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
  }
};
}  // namespace

// Saves of the same name at once (two programs saving one picture, or a
// result and its copy) each write their own temporary file: all succeed, the
// file is one of the pictures whole, nothing else is left in the folder. The
// modes are an ordinary new file's.
TEST(Codecs, SavesAtOnceIntoOneFolderEachWriteTheirOwnTemporaryFile) {
  SaveDir d;
  ASSERT_FALSE(d.dir.empty());
  const std::string path = (d.dir / "same.png").string();
  constexpr int kWriters = 6, kEach = 15;
  std::vector<CxImage> pictures;
  // The width marks the writer: a file 66 wide must equal pictures[2]. The vector is complete
  // before any thread starts, so no reallocation happens under the readers.
  for (int w = 0; w < kWriters; ++w) pictures.push_back(Gradient(64 + w, 48));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      // Odd rounds save the PNG and even ones the JPEG, so each writer makes 7 and 8 saves, and
      // all 90 end in two files.
      for (int i = 0; i < kEach; ++i)
        if (!pictures[size_t(w)].Save(i % 2 ? path : (d.dir / "same.jpg").string(), i % 2 ? CXIMAGE_TYPE_PNG : CXIMAGE_TYPE_JPG))
          ++failures;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  CxImage back;
  ASSERT_TRUE(back.Load(path));
  EXPECT_TRUE(back.GetWidth() >= 64 && back.GetWidth() < 64 + kWriters);
  EXPECT_TRUE(SamePixels(back, pictures[back.GetWidth() - 64]));
  EXPECT_EQ(d.Files(), 2u);
  // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
  // process, hence after the joins. A mask of 022 gives an expected mode of 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0666 & ~mask));
}

// SaveNew takes the first name that does not exist and never replaces a file,
// however it got there; with every name taken it fails and leaves nothing.
TEST(Codecs, SaveNewTakesTheFirstFreeNameAndNeverReplacesAFile) {
  SaveDir d;
  ASSERT_FALSE(d.dir.empty());
  // Candidates count from 1, and the empty string after r3 says that there are no more.
  const auto name = [&](int n) { return n > 3 ? std::string() : (d.dir / ("r" + std::to_string(n) + ".bmp")).string(); };
  // A plain existence check follows the link and would report this name as free.
  std::filesystem::create_directory_symlink("/nonexistent-target", name(2));  // a dangling link counts as taken
  std::string saved;
  ASSERT_TRUE(Gradient(5, 5).SaveNew(name, CXIMAGE_TYPE_BMP, &saved));
  EXPECT_EQ(saved, name(1));
  ASSERT_TRUE(Gradient(6, 5).SaveNew(name, CXIMAGE_TYPE_JPG, &saved));
  EXPECT_EQ(saved, name(3));
  const CxImage third = Gradient(7, 5);
  // r1 and r3 are now files and r2 is the link, so the empty fourth name ends the search.
  EXPECT_FALSE(third.SaveNew(name, CXIMAGE_TYPE_BMP, &saved));
  EXPECT_EQ(third.GetLastError(), CxImage::kFileExistsError);
  CxImage first, last;
  ASSERT_TRUE(first.Load(name(1)));
  EXPECT_EQ(first.GetWidth(), 5u);
  ASSERT_TRUE(last.Load(name(3)));
  EXPECT_EQ(last.GetWidth(), 6u);
  EXPECT_TRUE(std::filesystem::is_symlink(name(2)));
  // The two saved files and the link; a leftover temporary file would make four.
  EXPECT_EQ(d.Files(), 3u);
}
