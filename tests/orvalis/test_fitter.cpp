// Known answers for the fitter's pieces: rounding, crop rectangle, affine
// maps, pose, composition, normals and the plausibility test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "orvalis/ContourFitter.h"
#include "orvalis/FaceContour.h"
#include "tests/orvalis/TestSupport.h"

namespace orvalis {
namespace {

TEST(RoundToNearest, ByTheTenthsDigit) {
  const struct {
    double v;
    int expected;
  } rows[] = {{0.0, 0}, {NAN, 0}, {2.45, 2}, {2.5, 3}, {-2.45, -2}, {-2.5, -3},
              {0.49, 0}, {639.6, 640}, {-0.5, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(RoundToNearest(r.v), r.expected);
  }
  // Huge values saturate far outside any frame instead of overflowing.
  EXPECT_GT(RoundToNearest(1e12), 640);
  EXPECT_LT(RoundToNearest(-1e12), 1);
  EXPECT_GT(RoundToNearest(INFINITY), 640);
}

// The expected figures come from bringing the box to a 4 to 3 shape by growing the short side,
// doubling it about its centre, and clamping to 0 and W - 1 or H - 1. The box 100 to 300 by 100 to
// 150 is 200 x 50 and grows to 200 x 150; doubled about (200, 125) it spans 0 to 400 and -25 to
// 275, and -25 becomes 0. A grown width is cut to a whole number: 200 / 0.75 becomes 266, and 125
// + 266 = 391.
TEST(CropRect, WidenPadAndClamp) {
  const struct {
    const char* name;
    FaceBox box;
    int W, H;
    bool ok;
    CropRect expected;
  } rows[] = {
      {"wide box grows in height", {100, 300, 100, 150}, 1000, 1000, true, {0, 0, 400, 275}},
      {"tall box grows in width", {100, 150, 100, 300}, 1000, 1000, true, {0, 0, 391, 400}},
      {"square box grows in width", {400, 500, 300, 400}, 1000, 1000, true, {317, 250, 583, 450}},
      {"corner box is clamped", {900, 1000, 900, 1000}, 1000, 1000, true, {817, 850, 999, 999}},
      {"box partly outside", {-50, 50, 20, 120}, 640, 480, true, {0, 0, 133, 170}},
      {"box as large as the picture", {0, 640, 0, 480}, 640, 480, true, {0, 0, 639, 479}},
      // A box the picture cannot hold is refused, however its figures overflow int.
      {"box wider than the picture", {-1, 640, 0, 100}, 640, 480, false, {}},
      {"box taller than the picture", {0, 100, 0, 481}, 640, 480, false, {}},
      {"extreme integers", {INT_MIN, INT_MAX, 0, 100}, 640, 480, false, {}},
      {"extreme height", {0, 100, -2147483000, 2147483000}, 640, 480, false, {}},
      {"empty box", {10, 10, 10, 50}, 640, 480, false, {}},
      {"inverted box", {50, 10, 10, 50}, 640, 480, false, {}},
      {"box right of the picture", {700, 800, 10, 110}, 640, 480, false, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CropRect got{-1, -1, -1, -1};
    ASSERT_EQ(ComputeCropRect(r.box, r.W, r.H, got), r.ok);
    // For a refused box only the return value is checked, so the rectangle's content is left open.
    if (!r.ok) continue;
    EXPECT_EQ(got.left, r.expected.left);
    EXPECT_EQ(got.top, r.expected.top);
    EXPECT_EQ(got.right, r.expected.right);
    EXPECT_EQ(got.bottom, r.expected.bottom);
  }
}

TEST(Affine, MapsEverySourceVertexOntoItsDestination) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> uni(-100, 700);
  double src[6 * 20], dst[6 * 20];
  // The fixed seed makes the same 20 triangles on each run. An almost flat one would magnify
  // rounding errors beyond the 1e-8 allowed below.
  for (double& v : src) v = uni(rng);
  for (double& v : dst) v = uni(rng);
  Affine maps[20];
  ASSERT_TRUE(CContourFitter::ComputeAffineCoefficients(src, dst, 20, maps));
  for (int t = 0; t < 20; ++t)
    for (int k = 0; k < 3; ++k) {
      // Each triangle takes six numbers, x and y of its three vertices in turn. Coefficients 0 to
      // 2 give the new x and 3 to 5 the new y, with the constant term first in each group.
      const double x = src[6 * t + 2 * k], y = src[6 * t + 2 * k + 1];
      const double* c = maps[t].c;
      EXPECT_NEAR(c[0] + c[1] * x + c[2] * y, dst[6 * t + 2 * k], 1e-8);
      EXPECT_NEAR(c[3] + c[4] * x + c[5] * y, dst[6 * t + 2 * k + 1], 1e-8);
    }
  // A flat source triangle is reported and maps onto its first vertex.
  const double flat[6] = {0, 0, 1, 1, 2, 2}, to[6] = {5, 6, 7, 8, 9, 10};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CContourFitter::ComputeAffineCoefficients(flat, to, 1, maps));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error_PieceAffine_the denominator is zero"),
            std::string::npos);
  // The constant terms alone carry the first destination vertex, (5, 6).
  EXPECT_EQ(maps[0].c[0], 5.0);
  EXPECT_EQ(maps[0].c[3], 6.0);
}

TEST(Pose, InverseUndoesThePose) {
  const AamModel& m = test::FixtureModel();
  const double q[4] = {0.3, -0.45, 12.0, -7.0};  // b != 0 catches a transposed 2 x 2
  double posed[120], back[120];
  CContourFitter::ApplyPose(m.meanShape.data(), 60, q, posed);
  CContourFitter::InversePose(posed, 60, q, back);
  for (int r = 0; r < 120; ++r) EXPECT_NEAR(back[r], m.meanShape[r], 1e-12);
}

TEST(Compose, ZeroUpdateKeepsTheShape) {
  const AamModel& m = test::FixtureModel();
  double C[120];
  CContourFitter::StartPlacement(m, FitBox{200, 120, 240, 260}, 2.5, C);
  // Index 30 is the x of one landmark. Pulling it 3 pixels aside makes a shape the model does not
  // produce, so an update that rebuilt the shape from model parameters would lose the shift and
  // fail here.
  C[30] += 3.0;  // not a model shape
  const double dp[kModes] = {}, dq[kPose] = {};
  double U[120];
  CContourFitter::ComposeUpdate(C, m, dp, dq, U);
  for (int r = 0; r < 120; ++r) EXPECT_NEAR(U[r], C[r], 1e-9);
}

TEST(Normals, LineEndsAndCoincidingPoints) {
  // A horizontal line of 4 points, then the same with points 1 and 2 on top of 0.
  const int previous[4] = {1, 1, 2, 3}, next[4] = {2, 3, 4, 4};
  const double line[8] = {0, 0, 1, 0, 2, 0, 3, 0};
  double n[8];
  CContourFitter::ComputeNormals(line, 4, previous, next, n);
  for (int k = 0; k < 4; ++k) {
    // The points go in as x, y pairs, but the normals come out as all xs followed by all ys.
    EXPECT_NEAR(n[k], 0.0, 1e-12);
    EXPECT_NEAR(n[4 + k], -1.0, 1e-12);
  }
  const double piled[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  CContourFitter::ComputeNormals(piled, 4, previous, next, n);
  // All four points lie at (5, 5), so the direction between neighbours has length zero. Dividing
  // by that length would give NaN, which compares unequal to 0.0 and fails.
  for (double v : n) EXPECT_EQ(v, 0.0);  // no NaN: the points do not move
}

TEST(Plausibility, EyeTiltAndFaceArea) {
  auto shape = [](double eye2x, double eye2y, double chinY) {
    std::vector<double> s(120, 0.0);
    // The four points of an eye share one position, so the eye centre is exactly that position:
    // (100, 100) here and (eye2x, eye2y) for the other.
    for (int i : {26, 27, 29, 30}) s[i] = 100, s[60 + i] = 100;
    for (int i : {32, 33, 35, 36}) s[i] = eye2x, s[60 + i] = eye2y;
    s[8] = 250, s[24] = 50;         // width 200
    // The height runs from y = 50 down to chinY, so the face area is 200 * (chinY - 50).
    s[60 + 1] = 50, s[60 + 16] = chinY;
    return s;
  };
  // The area must lie between 0.3 and 1 times w * h, both ends included. chinY = 250 gives 200 *
  // 200 = 40000, equal to a 200 x 200 box. Against 1000 x 100, chinY = 200 gives 30000, exactly
  // 0.3, and 199 gives 29800, which is refused. Identical eye centres have no direction, and the
  // expected answer is that they pass the tilt test.
  const struct {
    const char* name;
    std::vector<double> s;
    int w, h;
    bool pass;
  } rows[] = {
      {"level eyes, area equal to the box", shape(200, 100, 250), 200, 200, true},
      {"eyes one above the other (90 degrees)", shape(100, 200, 250), 200, 200, false},
      {"identical eye centres", shape(100, 100, 250), 200, 200, true},
      {"area exactly 0.3 of the box", shape(200, 100, 200), 1000, 100, true},
      {"area below 0.3 of the box", shape(200, 100, 199), 1000, 100, false},
      {"area above the box", shape(200, 100, 250), 100, 100, false},
      {"tilt of 45 degrees", shape(200, 200, 250), 200, 200, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CContourFitter::Plausible(r.s.data(), r.w, r.h), r.pass);
  }
}

}  // namespace
}  // namespace orvalis
