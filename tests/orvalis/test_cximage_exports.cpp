// The two exports on the image kit's pictures, through the shared library.
#include <gtest/gtest.h>

#include "imagekit/CxImage.h"

#include <filesystem>
#include <random>

#include "orvalis/FaceContour.h"
#include "orvalis/Orvalis.h"
#include "tools/orvalis_synth/Picture.h"
#include "tools/orvalis_synth/SynthFace.h"
#include "tests/orvalis/TestSupport.h"

namespace orvalis {
namespace {

// A CxImage holding a top-down BGR picture.
CxImage FromMat(const cv::Mat& bgr) {
  CxImage image;
  image.Create(bgr.cols, bgr.rows, 24);
  for (int r = 0; r < bgr.rows; ++r)
    for (int c = 0; c < bgr.cols; ++c) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(r, c);
      // CxImage counts rows from the bottom, so the Mat's top row 0 is written to y = rows - 1.
      // RGBQUAD begins with blue, green, red, which is also OpenCV's channel order, so the three
      // bytes go over unswapped.
      image.SetPixelColor(c, bgr.rows - 1 - r, RGBQUAD{p[0], p[1], p[2], 0});
    }
  return image;
}

TEST(CxImageExports, FindFaceContourReadsTheModelFromTheCurrentFolder) {
  test::TempCurrentDir dir;
  std::mt19937 rng(8080);
  const synth::Face face = synth::RandomFace(rng);
  CxImage image = FromMat(face.picture);
  // One pair stands in the list beforehand, so a refused call must leave 1 entry and a successful
  // one 1 + 60 = 61.
  ContourPoints out{{0.5}, {0.25}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindFaceContour(&image, &face.box, &out), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.xs.size(), 1u);

  // The copy must come after the first call, which has to fail for want of the file. The second
  // call then has to look for the model again.
  std::filesystem::copy_file(ORVALIS_FIXTURE_MODEL, kModelFileName);
  ASSERT_EQ(FindFaceContour(&image, &face.box, &out), 1);
  ASSERT_EQ(out.xs.size(), 61u);
  ASSERT_EQ(out.ys.size(), 61u);
  // The same as the fit on the same pixels held in our own layout.
  ContourPoints direct;
  // This call is handed its model and reads no file. Its list starts empty, so direct[i] pairs
  // with out[1 + i].
  ASSERT_EQ(FitFaceContour(synth::ToPicture(face.picture).view, face.box, test::FixtureModel(), direct), 1);
  for (int i = 0; i < 60; ++i) {
    EXPECT_NEAR(out.xs[1 + i], direct.xs[i], 1e-6);
    EXPECT_NEAR(out.ys[1 + i], direct.ys[i], 1e-6);
  }
}

TEST(CxImageExports, FaceWarpMovesPixelsAndKeepsAlpha) {
  const int W = 80, H = 64;
  CxImage image;
  image.Create(W, H, 24);
  image.AlphaCreate();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      image.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), BYTE(x + y), 0});
      // The largest value is 79 * 3 + 63 = 300, which the remainder brings back to 44.
      image.AlphaSet(x, y, BYTE((x * 3 + y) % 256));
    }
  // FaceWarp works in place, so the source pixels have to be kept apart for the comparison.
  const CxImage before = image;
  ContourPoints to, from;
  const double xs[] = {20, 40, 60, 60, 40, 20}, ys[] = {20, 10, 20, 40, 50, 40};
  for (int i = 0; i < 6; ++i) {
    to.xs.push_back(xs[i]), to.ys.push_back(ys[i]);
    from.xs.push_back(xs[i] + 5.5), from.ys.push_back(ys[i] + 5.5);
  }
  ASSERT_EQ(FaceWarp(&image, &from, &to), 1);
  // Top-down (40, 29) lies inside: it takes top-down (45, 35). Bottom-up rows.
  const RGBQUAD got = image.GetPixelColor(40, H - 1 - 29, false);
  // Point (40, 30) is column 40, row 29. Adding 5.5 gives (45.5, 35.5), which falls in column 45,
  // row 35. In CxImage rows that is y = 64 - 1 - 35 = 28, so the expected colour is blue 45, green
  // 28, red 73. An unmoved pixel would show 40, 34, 74.
  const RGBQUAD want = before.GetPixelColor(45, H - 1 - 35, false);
  EXPECT_EQ(got.rgbBlue, want.rgbBlue);
  EXPECT_EQ(got.rgbGreen, want.rgbGreen);
  EXPECT_EQ(got.rgbRed, want.rgbRed);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(image.AlphaGet(x, y), before.AlphaGet(x, y));
  // Mismatched lists change nothing.
  const CxImage warped = image;
  // The list now holds 6 xs against 5 ys, while the other list is still complete.
  from.ys.pop_back();
  EXPECT_EQ(FaceWarp(&image, &from, &to), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(image.GetPixelColor(x, y, false).rgbBlue, warped.GetPixelColor(x, y, false).rgbBlue);
}

}  // namespace
}  // namespace orvalis
