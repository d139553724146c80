// FaceWarp on pictures in memory: known answers for shifts, refusals, alpha.
#include <gtest/gtest.h>

#include "orvalis/FaceContour.h"
#include "tools/orvalis_synth/Picture.h"

namespace orvalis {
namespace {

// A 24-bit picture where every pixel's colour encodes its position.
cv::Mat Gradient(int w, int h) {
  cv::Mat m(h, w, CV_8UC3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m.at<cv::Vec3b>(r, c) = cv::Vec3b(uchar(c), uchar(r), uchar(c * 7 + r * 3));
  return m;
}

// Six landmarks: a hexagon around (40, 30).
ContourPoints Hexagon(double dx = 0, double dy = 0) {
  ContourPoints p;
  const double xs[] = {20, 40, 60, 60, 40, 20}, ys[] = {20, 10, 20, 40, 50, 40};
  for (int i = 0; i < 6; ++i) p.xs.push_back(xs[i] + dx), p.ys.push_back(ys[i] + dy);
  return p;
}

TEST(FaceWarp, EqualPointSetsLeaveThePictureUnchanged) {
  const cv::Mat before = Gradient(80, 64);
  synth::OwnedPicture picture = synth::ToPicture(before);
  const ContourPoints p = Hexagon();
  EXPECT_EQ(FaceWarpIn(picture.view, &p, &p), 1);
  EXPECT_EQ(cv::norm(synth::ToMat(picture), before, cv::NORM_INF), 0.0);
}

TEST(FaceWarp, HalfPixelShiftMovesContentByTheMesh) {
  const int W = 80, H = 64;
  const cv::Mat before = Gradient(W, H);
  synth::OwnedPicture picture = synth::ToPicture(before);
  const ContourPoints to = Hexagon(), from = Hexagon(5.5, 5.5);
  ASSERT_EQ(FaceWarpIn(picture.view, &from, &to), 1);
  const cv::Mat after = synth::ToMat(picture);
  int moved = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      // Point (x, y) = (c, r + 1) lies inside the hexagon?
      const double x = c, y = r + 1;
      const bool inside = x >= 20 && x <= 60 && y >= 10 + std::abs(x - 40) * 0.5 &&
                          y <= 50 - std::abs(x - 40) * 0.5;
      if (inside && r + 6 < H && c + 5 < W) {
        EXPECT_EQ(after.at<cv::Vec3b>(r, c), before.at<cv::Vec3b>(r + 6, c + 5)) << c << "," << r;
        ++moved;
      } else if (!inside) {
        EXPECT_EQ(after.at<cv::Vec3b>(r, c), before.at<cv::Vec3b>(r, c)) << c << "," << r;
      }
    }
  EXPECT_GT(moved, 1000);
  // The bottom row is never written.
  EXPECT_EQ(cv::norm(after.row(H - 1), before.row(H - 1), cv::NORM_INF), 0.0);
}

TEST(FaceWarp, MarkedPixelMovesWhereTheMeshSays) {
  // One white pixel at the centre of the `from` hexagon goes to the centre of `to`.
  cv::Mat before(64, 80, CV_8UC3, cv::Scalar(20, 20, 20));
  before.at<cv::Vec3b>(29, 40) = cv::Vec3b(255, 255, 255);  // column 40, row 29 = y 30
  synth::OwnedPicture picture = synth::ToPicture(before);
  ContourPoints from = Hexagon(), to = Hexagon(-10.5, 4.5);
  ASSERT_EQ(FaceWarpIn(picture.view, &from, &to), 1);
  const cv::Mat after = synth::ToMat(picture);
  // Point (x, y) of `to` reads (x + 10.5, y - 4.5), that is column x + 10 and
  // top-down row y - 1 - 4: column 30, row 33 reads column 40, row 29.
  EXPECT_EQ(after.at<cv::Vec3b>(33, 30), cv::Vec3b(255, 255, 255));
  int white = 0;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 80; ++c) white += after.at<cv::Vec3b>(r, c) == cv::Vec3b(255, 255, 255);
  EXPECT_EQ(white, 1);  // the original place lies inside the new mesh and is overwritten
}

TEST(FaceWarp, RefusesMismatchedOrBadListsAndChangesNothing) {
  const cv::Mat before = Gradient(80, 64);
  const ContourPoints good = Hexagon();
  ContourPoints five = Hexagon(1.5, 1.5);
  five.xs.pop_back();
  five.ys.pop_back();
  ContourPoints shortYs = Hexagon(1.5, 1.5);
  shortYs.ys.pop_back();
  ContourPoints nan = Hexagon(1.5, 1.5);
  nan.xs[2] = NAN;
  const struct {
    const char* name;
    const ContourPoints* from;
    const ContourPoints* to;
  } rows[] = {{"5 against 6", &five, &good},
              {"ys shorter than xs", &shortYs, &good},
              {"NaN", &nan, &good},
              {"null list", nullptr, &good}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    synth::OwnedPicture picture = synth::ToPicture(before);
    EXPECT_EQ(FaceWarpIn(picture.view, row.from, row.to), 0);
    EXPECT_EQ(cv::norm(synth::ToMat(picture), before, cv::NORM_INF), 0.0);
  }
}

TEST(FaceWarp, PalettePicturesCopyTheirIndicesAndKeepThePadding) {
  cv::Mat indices(64, 81, CV_8UC1);  // odd width: rows are padded
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 81; ++c) indices.at<uchar>(r, c) = uchar((c + 3 * r) % 256);
  synth::OwnedPicture picture = synth::ToPicture(indices);
  const std::vector<BYTE> original = picture.bits;
  const ContourPoints to = Hexagon(), from = Hexagon(5.5, 5.5);
  ASSERT_EQ(FaceWarpIn(picture.view, &from, &to), 1);
  const cv::Mat after = synth::ToMat(picture);
  // (40, 30) lies inside: column 40, row 29 takes column 45, row 35.
  EXPECT_EQ(after.at<uchar>(29, 40), indices.at<uchar>(35, 45));
  for (int r = 0; r < 64; ++r)
    for (std::size_t pad = 81; pad < picture.view.stride; ++pad)
      EXPECT_EQ(picture.bits[r * picture.view.stride + pad], original[r * picture.view.stride + pad]);
}

}  // namespace
}  // namespace orvalis
