// Pictures written by another program (ImageMagick's convert, when installed)
// are read by the kit, and pictures the kit writes are read by that program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/imagekit/TestPictures.h"

namespace fs = std::filesystem;

namespace {

class Interop : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    dir_ = fs::temp_directory_path() / ("imagekit_interop_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs convert on files of our temporary folder only (fixed names).
  bool Convert(const std::string& args) const {
    const std::string cmd =
        "cd '" + dir_.string() + "' && MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 convert " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  fs::path dir_;
};

struct Case {
  const char* file;     // output of convert
  const char* options;  // written before the output name
  int maxError;
};

}  // namespace

TEST_F(Interop, KitReadsWhatConvertWrites) {
  const CxImage src = testpics::Smooth(40, 24);
  ASSERT_TRUE(src.Save(Path("src.ppm"), CXIMAGE_TYPE_PNM));
  // convert writes TGA rows top first while marking them bottom first (and reads
  // its own files the same way), so TGA is checked in the other direction only.
  const Case cases[] = {
      {"bmp.bmp", "", 0},         {"gif.gif", "", 40},  // convert quantises to 256 colours
      {"jpg.jpg", "-quality 95", 10}, {"png.png", "", 0},  {"tif.tif", "-compress lzw", 0},
      {"pcx.pcx", "", 0},         {"ico.ico", "", 0},   {"jp2.jp2", "", 2},
      {"j2k.j2k", "", 2},         {"ras.ras", "", 0},   {"pnm.pnm", "", 0},
      {"pbmp.bmp", "-type Palette -colors 16", 80},     {"ppng.png", "-type Palette -colors 16", 80},
      {"ptif.tif", "-type Palette -colors 16", 80},     {"ppcx.pcx", "-type Palette -colors 200", 40},
      {"rbmp.bmp", "-define bmp:format=bmp3 -compress RLE -colors 64", 60},
  };
  // One convert writes every file, one mogrify reads each back as a reference.
  std::string write = "src.ppm", files;
  for (const Case& c : cases) {
    write += std::string(" \\( +clone ") + c.options + " -write " + c.file + " +delete \\)";
    files += std::string(" ") + c.file;
  }
  ASSERT_TRUE(Convert(write + " null:"));
  const std::string cmd = "cd '" + dir_.string() + "' && mkdir -p ref && MAGICK_THREAD_LIMIT=1 mogrify -path ref -format ppm -depth 8" + files + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string stem = fs::path(c.file).stem().string();
    std::string refName = "ref/" + stem + ".ppm";
    if (!fs::exists(Path(refName))) refName = "ref/" + stem + "-0.ppm";  // first of several images
    CxImage ref(Path(refName), CXIMAGE_TYPE_PNM);
    ASSERT_TRUE(ref.IsValid()) << ref.GetLastError();
    CxImage img(Path(c.file), CXIMAGE_TYPE_UNKNOWN);
    ASSERT_TRUE(img.IsValid()) << img.GetLastError();
    EXPECT_EQ(img.GetWidth(), 40u);
    EXPECT_EQ(img.GetHeight(), 24u);
    // 16-bit palette entries may round either way to 8 bits.
    EXPECT_LE(testpics::MaxDifference(img, ref), 1);
    EXPECT_LE(testpics::MaxDifference(img, src), c.maxError);
  }
}

TEST_F(Interop, GreyAndBlackAndWhiteFormats) {
  CxImage grey;
  grey.Create(17, 9, 8);
  for (long y = 0; y < 9; ++y)
    for (long x = 0; x < 17; ++x) grey.SetPixelIndex(x, y, BYTE(x * 15 + y));
  ASSERT_TRUE(grey.Save(Path("g.pgm"), CXIMAGE_TYPE_PNM));
  CxImage bw;
  bw.Create(19, 7, 1);
  for (long y = 0; y < 7; ++y)
    for (long x = 0; x < 19; ++x) bw.SetPixelIndex(x, y, BYTE((x + y) % 3 == 0));
  ASSERT_TRUE(bw.Save(Path("bw.png"), CXIMAGE_TYPE_PNG));
  struct G {
    const char* in;
    const char* out;
    const CxImage* expected;
  // (convert's PGX writer adds a byte to every row, so PGX is not read from it.)
  } cases[] = {{"g.pgm", "g.jpg", nullptr}, {"bw.png", "bw.wbmp", &bw},
               {"bw.png", "bw.pbm", &bw},  {"bw.png", "bw.ras", &bw},   {"g.pgm", "g.tif", &grey}};
  for (const G& c : cases) {
    SCOPED_TRACE(c.out);
    ASSERT_TRUE(Convert(std::string(c.in) + " " + c.out));
    CxImage img(Path(c.out), CXIMAGE_TYPE_UNKNOWN);
    ASSERT_TRUE(img.IsValid()) << img.GetLastError();
    if (c.expected) EXPECT_TRUE(testpics::SamePixels(img, *c.expected));
    else EXPECT_LE(testpics::MaxDifference(img, grey), 6);
  }
}

TEST_F(Interop, SeveralFramesOfGifAndTiff) {
  const CxImage frames[3] = {testpics::Indexed(12, 8, 4), testpics::Indexed(12, 8, 1), testpics::Gradient(12, 8)};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frames[i].Save(Path("f" + std::to_string(i) + ".png"), CXIMAGE_TYPE_PNG));
  ASSERT_TRUE(Convert("f0.png f1.png f2.png -colors 256 anim.gif"));
  ASSERT_TRUE(Convert("f0.png f1.png f2.png -compress lzw pages.tif"));
  for (const char* file : {"anim.gif", "pages.tif"}) {
    SCOPED_TRACE(file);
    CxImage first(Path(file), CXIMAGE_TYPE_UNKNOWN);
    ASSERT_TRUE(first.IsValid()) << first.GetLastError();
    EXPECT_EQ(first.GetNumFrames(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      CxImage img;
      img.SetFrame(i);
      ASSERT_TRUE(img.Load(Path(file), CXIMAGE_TYPE_UNKNOWN)) << img.GetLastError();
      // The third frame has more than 256 colours, which GIF approximates.
      EXPECT_LE(testpics::MaxDifference(img, frames[i]), std::string(file) == "anim.gif" && i == 2 ? 40 : 0);
    }
    CxImage beyond;
    beyond.SetFrame(3);
    EXPECT_FALSE(beyond.Load(Path(file), CXIMAGE_TYPE_UNKNOWN));
  }
}

TEST_F(Interop, ConvertReadsWhatTheKitWrites) {
  const CxImage src = testpics::Gradient(33, 17);
  struct W {
    int type;
    const char* file;
  } cases[] = {{CXIMAGE_TYPE_BMP, "k.bmp"}, {CXIMAGE_TYPE_GIF, "k.gif"}, {CXIMAGE_TYPE_PNG, "k.png"},
               {CXIMAGE_TYPE_TIF, "k.tif"}, {CXIMAGE_TYPE_TGA, "k.tga"}, {CXIMAGE_TYPE_PCX, "k.pcx"},
               {CXIMAGE_TYPE_ICO, "k.ico"}, {CXIMAGE_TYPE_RAS, "k.ras"}, {CXIMAGE_TYPE_PNM, "k.ppm"}};
  for (const W& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(src.Save(Path(c.file), c.type)) << src.GetLastError();
    // A true-colour GIF is a stack of tiles; convert flattens them.
    ASSERT_TRUE(Convert(std::string(c.file) + (c.type == CXIMAGE_TYPE_GIF ? " -coalesce -flatten" : "[0]") +
                        " -auto-orient -depth 8 back.ppm"));
    CxImage back(Path("back.ppm"), CXIMAGE_TYPE_PNM);
    ASSERT_TRUE(back.IsValid()) << back.GetLastError();
    EXPECT_TRUE(testpics::SamePixels(back, src));
  }
}

TEST_F(Interop, AlphaCrossesToOtherFormats) {
  CxImage src = testpics::Gradient(10, 6);
  src.AlphaCreate();
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 10; ++x) src.AlphaSet(x, y, BYTE(x * 25 + y));
  ASSERT_TRUE(src.Save(Path("alpha.png"), CXIMAGE_TYPE_PNG));
  for (const char* out : {"alpha.tif", "alpha32.bmp"}) {
    SCOPED_TRACE(out);
    ASSERT_TRUE(Convert(std::string("alpha.png ") + out));
    CxImage img(Path(out), CXIMAGE_TYPE_UNKNOWN);
    ASSERT_TRUE(img.IsValid()) << img.GetLastError();
    ASSERT_TRUE(img.AlphaIsValid());
    EXPECT_TRUE(testpics::SamePixels(img, src, true));
  }
}
