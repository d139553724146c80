#include "common/Snake.h"
#include "common/SnakeDetail.h"

#include "tests/common/Outline.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using pel::snake::GreedySnake;
using pel::snake::Params;

// A 24-bit picture in the picture kit's layout (rows padded to 4 bytes).
struct Picture24 {
  int width, height, stride;
  std::vector<BYTE> bits;
  Picture24(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3), bits(size_t(stride) * size_t(h), 0) {}
  void set(int x, int y, BYTE b, BYTE g, BYTE r) {
    BYTE* p = &bits[size_t(y) * size_t(stride) + size_t(x) * 3];
    p[0] = b, p[1] = g, p[2] = r;
  }
  SnakeImageView view() const { return {bits.data(), width, height, stride, 24, nullptr, 0}; }
};

// A bright disc on dark ground.
Picture24 disc(int w, int h, double cx, double cy, double radius) {
  Picture24 p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x - cx, y - cy) <= radius) p.set(x, y, 230, 220, 210);
      else p.set(x, y, 20, 25, 30);
  return p;
}

std::vector<cv::Point> toCv(const std::vector<POINT>& pts) {
  std::vector<cv::Point> out;
  for (const POINT& p : pts) out.emplace_back(p.x, p.y);
  return out;
}

TEST(Snake, ContourConvergesOntoTheEdgeOfABrightDisc) {
  const Picture24 pic = disc(200, 160, 100, 80, 40);
  for (double start : {44.0, 48.0}) {
    SCOPED_TRACE(start);
    std::vector<POINT> pts = circle(16, 100, 80, start);
    EXPECT_EQ(RefineContourWithSnake(pic.view(), pts), 1);
    ASSERT_EQ(pts.size(), 16u);
    for (const POINT& p : pts) {
      const double r = std::hypot(p.x - 100.0, p.y - 80.0);
      EXPECT_NEAR(r, 40.0, 2.0) << p.x << "," << p.y;
    }
  }
}

// The stop rules: the default run ends after the first pass that moved at most
// one point (or after pass 50), and its result is the result of that pass.
TEST(Snake, StopsAfterAPassMovingAtMostOnePoint) {
  const Picture24 pic = disc(200, 160, 100, 80, 40);
  const cv::Mat grey = pel::snake::ToGrey(pic.view());
  const std::vector<cv::Point> start = toCv(circle(16, 100, 80, 50));

  Params unlimited;
  unlimited.epsilon = -1;
  std::vector<cv::Point> before = start;
  int expectedPasses = 0;
  std::vector<cv::Point> expected;
  for (int k = 1; k <= 50; ++k) {
    unlimited.maxPasses = k;
    std::vector<cv::Point> after = start;
    GreedySnake(grey, after, unlimited);
    int moved = 0;
    for (size_t i = 0; i < after.size(); ++i) moved += after[i] != before[i];
    if (moved <= 1 || k == 50) {
      expectedPasses = k;
      expected = after;
      break;
    }
    before = after;
  }
  ASSERT_GT(expectedPasses, 1);
  std::vector<cv::Point> pts = start;
  EXPECT_EQ(GreedySnake(grey, pts, Params{}), expectedPasses);
  EXPECT_EQ(pts, expected);
}

TEST(Snake, PassLimitEndsTheRun) {
  const Picture24 pic = disc(200, 160, 100, 80, 20);
  const cv::Mat grey = pel::snake::ToGrey(pic.view());
  std::vector<cv::Point> pts = toCv(circle(24, 100, 80, 70));
  Params p;
  p.epsilon = -1;
  p.maxPasses = 3;
  EXPECT_EQ(GreedySnake(grey, pts, p), 3);
}

// On a uniform picture the image term is 0 for every candidate: the result
// is the one without image term, whatever the grey level.
TEST(Snake, UniformPictureMovesByShapeAlone) {
  std::mt19937 rng(3);
  cv::Mat noise(120, 140, CV_8UC1);
  cv::randu(noise, 0, 256);
  const std::vector<cv::Point> start = toCv({{20, 20}, {70, 15}, {120, 25}, {110, 90}, {60, 100}, {25, 80}});
  Params noImage;
  noImage.gamma = 0;
  std::vector<cv::Point> reference = start;
  GreedySnake(noise, reference, noImage);

  for (int level : {0, 128, 255}) {
    SCOPED_TRACE(level);
    const cv::Mat flat(120, 140, CV_8UC1, cv::Scalar(level));
    std::vector<cv::Point> pts = start;
    GreedySnake(flat, pts, Params{});
    EXPECT_EQ(pts, reference);
  }
  EXPECT_NE(reference, start);
}

// Points on or beyond the picture's border search only inside the picture.
TEST(Snake, PointsStayInsideThePicture) {
  const Picture24 pic = disc(50, 40, 25, 20, 12);
  const std::vector<std::vector<POINT>> cases = {
      {{0, 0}, {49, 0}, {49, 39}, {0, 39}},
      {{-30, -5}, {100, 2}, {60, 80}, {-1, 39}, {10, 45}},
      {{0, 0}, {1, 0}, {2, 0}},
  };
  for (const auto& c : cases) {
    std::vector<POINT> pts = c;
    RefineContourWithSnake(pic.view(), pts);
    ASSERT_EQ(pts.size(), c.size());
    for (const POINT& p : pts) {
      EXPECT_GE(p.x, 0);
      EXPECT_LT(p.x, 50);
      EXPECT_GE(p.y, 0);
      EXPECT_LT(p.y, 40);
    }
  }
}

TEST(Snake, UnusableInputLeavesThePoints) {
  const Picture24 pic = disc(50, 40, 25, 20, 12);
  const std::vector<POINT> two = {{-5, -5}, {100, 100}};
  std::vector<POINT> pts = two;
  EXPECT_EQ(RefineContourWithSnake(pic.view(), pts), 1);
  EXPECT_EQ(pts, two);

  const std::vector<POINT> square = {{5, 5}, {30, 5}, {30, 30}, {5, 30}};
  SnakeImageView bad[] = {
      {nullptr, 50, 40, pic.stride, 24, nullptr, 0},
      {pic.bits.data(), 50, 40, pic.stride, 32, nullptr, 0},
      {pic.bits.data(), 50, 40, 100, 24, nullptr, 0},  // rows shorter than the width
      {pic.bits.data(), 0, 40, pic.stride, 24, nullptr, 0},
  };
  for (const SnakeImageView& v : bad) {
    pts = square;
    EXPECT_EQ(RefineContourWithSnake(v, pts), 1);
    EXPECT_EQ(pts, square);
  }
}

// The tiles computed on demand agree with a gradient of the whole picture,
// seams and picture border included; only the touched tiles are computed.
TEST(Snake, LazyGradientMatchesWholePicture) {
  cv::Mat grey(29, 37, CV_8UC1);
  cv::randu(grey, 0, 256);
  cv::Mat gx, gy;
  cv::Sobel(grey, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(grey, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);

  pel::snake::LazyGradient lazy(grey);
  lazy.prepare(cv::Rect(9, 9, 3, 3));
  EXPECT_EQ(lazy.tilesComputed(), 1);
  lazy.prepare(cv::Rect(-5, -5, 100, 100));
  EXPECT_EQ(lazy.tilesComputed(), 5 * 4);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) {
      const int ex = gx.at<short>(y, x), ey = gy.at<short>(y, x);
      ASSERT_EQ(lazy.at(x, y), float(ex * ex + ey * ey)) << x << "," << y;
    }
}

TEST(Snake, GreyConversion) {
  Picture24 pic(3, 2);  // stride 12: 3 bytes of padding per row
  pic.set(0, 0, 0, 0, 255);
  pic.set(1, 0, 0, 255, 0);
  pic.set(2, 0, 255, 0, 0);
  pic.set(0, 1, 255, 255, 255);
  pic.set(1, 1, 10, 200, 90);
  cv::Mat grey = pel::snake::ToGrey(pic.view());
  ASSERT_EQ(grey.size(), cv::Size(3, 2));
  EXPECT_EQ(grey.at<uchar>(0, 0), 76);   // 0.299 * 255
  EXPECT_EQ(grey.at<uchar>(0, 1), 150);  // 0.587 * 255
  EXPECT_EQ(grey.at<uchar>(0, 2), 29);   // 0.114 * 255
  EXPECT_EQ(grey.at<uchar>(1, 0), 255);
  EXPECT_EQ(grey.at<uchar>(1, 2), 0);

  // The same colours as palette entries give the same grey values; bytes
  // without a palette are grey values already.
  const RGBQUAD palette[] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}, {10, 200, 90, 0}};
  const BYTE indices[] = {0, 1, 2, 0, /**/ 3, 4, 7, 0};  // 7: past the palette
  SnakeImageView pal{indices, 3, 2, 4, 8, palette, 5};
  cv::Mat fromPalette = pel::snake::ToGrey(pal);
  EXPECT_EQ(fromPalette.at<uchar>(0, 0), 76);
  EXPECT_EQ(fromPalette.at<uchar>(0, 1), 150);
  EXPECT_EQ(fromPalette.at<uchar>(0, 2), 29);
  EXPECT_EQ(fromPalette.at<uchar>(1, 0), 255);
  EXPECT_EQ(fromPalette.at<uchar>(1, 1), grey.at<uchar>(1, 1));
  EXPECT_EQ(fromPalette.at<uchar>(1, 2), 0);
  pal.palette = nullptr;
  cv::Mat raw = pel::snake::ToGrey(pal);
  EXPECT_EQ(raw.at<uchar>(1, 1), 4);
}

// A palette picture whose indices do not run from dark to light is refined by
// its colours, as the same picture in 24 bits.
TEST(Snake, PalettePictureRefinesByItsColours) {
  const Picture24 pic = disc(120, 100, 60, 50, 25);
  std::vector<BYTE> idx(size_t(120) * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) idx[size_t(y) * 120 + size_t(x)] = pic.bits[size_t(y) * size_t(pic.stride) + size_t(x) * 3] > 100 ? 0 : 1;
  const RGBQUAD palette[] = {{230, 220, 210, 0}, {20, 25, 30, 0}};  // 0 bright, 1 dark
  std::vector<POINT> a = circle(12, 60, 50, 31), b = a;
  RefineContourWithSnake(pic.view(), a);
  RefineContourWithSnake({idx.data(), 120, 100, 120, 8, palette, 2}, b);
  EXPECT_EQ(a, b);
}

}  // namespace
