// Shapes, point location in a mesh and the piecewise-affine warp.
#include <gtest/gtest.h>

#include <random>

#include "orvalis/LandmarkScheme.h"
#include "orvalis/ShapeWarp.h"
#include "tools/orvalis_synth/SynthFace.h"

namespace orvalis {
namespace {

// Two triangles sharing the edge (10,0)-(0,10): a square split on its diagonal.
CTriMesh Square() {
  CTriMesh mesh;
  for (Point2 p : {Point2{0, 0}, Point2{10, 0}, Point2{0, 10}, Point2{10, 10}}) mesh.AddPoint(p);
  mesh.AddTriangle(0, 2, 1);  // area2 > 0 on screen
  mesh.AddTriangle(1, 2, 3);
  return mesh;
}

TEST(TriMesh, TrianglesOfTheSquareHavePositiveArea) {
  const CTriMesh mesh = Square();
  for (const CTriangle& t : mesh.Triangles()) EXPECT_EQ(t.Area2(), 100.0);
}

TEST(TriMesh, PointLocation) {
  CTriMesh mesh = Square();
  int t = -1;
  double a, b, c;
  // On the shared edge with the last hit at 0: the lower triangle.
  ASSERT_TRUE(mesh.IsInside({5, 5}, t, a, b, c));
  EXPECT_EQ(t, 0);
  // Inside triangle 1 only: it becomes the last hit...
  ASSERT_TRUE(mesh.IsInside({8, 8}, t, a, b, c));
  EXPECT_EQ(t, 1);
  // ...and so wins the shared edge next time.
  ASSERT_TRUE(mesh.IsInside({5, 5}, t, a, b, c));
  EXPECT_EQ(t, 1);
  // A vertex gets the weight 1.
  ASSERT_TRUE(mesh.IsInside({10, 10}, t, a, b, c));
  EXPECT_EQ(t, 1);
  EXPECT_DOUBLE_EQ(c, 1.0);
  EXPECT_DOUBLE_EQ(a + b, 0.0);
  // Outside the bounding box, and an empty mesh.
  EXPECT_FALSE(mesh.IsInside({-0.5, 5}, t, a, b, c));
  EXPECT_FALSE(mesh.IsInside({5, 10.5}, t, a, b, c));
  CTriMesh empty;
  EXPECT_FALSE(empty.IsInside({0, 0}, t, a, b, c));
}

TEST(FaceShape, BoundsAndRing) {
  CFaceShape shape(3);
  shape.SetPoint(0, 1, 5);
  shape.SetPoint(1, -2, 7);
  shape.SetPoint(2, 4, -1);
  EXPECT_EQ(shape.MinX(), -2);
  EXPECT_EQ(shape.MaxX(), 4);
  EXPECT_EQ(shape.MinY(), -1);
  EXPECT_EQ(shape.MaxY(), 7);
  EXPECT_EQ(shape.Ring()[0].previous, 2);
  EXPECT_EQ(shape.Ring()[2].next, 0);
  EXPECT_EQ(CFaceShape().Version(), "1.0");
  EXPECT_EQ(CFaceShape(0).MinX(), 1.7e+308);
}

CFaceShape FaceOf(const std::array<double, 120>& s, double scale, double dx, double dy) {
  CFaceShape shape(60);
  for (int i = 0; i < 60; ++i) shape.SetPoint(i, dx + scale * s[i], dy + scale * s[60 + i]);
  return shape;
}

TEST(PiecewiseWarp, IdentityAndAffineImagesAreReproduced) {
  const CFaceShape src = FaceOf(synth::FaceShape({}), 100, 200, 150);
  // A global affine map of the source: every point inside maps exactly.
  CFaceShape affine(60), same = src;
  for (int i = 0; i < 60; ++i) {
    const auto [x, y] = src.GetPoint(i);
    affine.SetPoint(i, 3.0 + 1.1 * x - 0.2 * y, -7.0 + 0.3 * x + 0.9 * y);
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> ux(src.MinX(), src.MaxX()), uy(src.MinY(), src.MaxY());
  CPiecewiseWarp identity(1), warp(1);
  identity.SetSrcShape(src);
  identity.SetDestShape(same);
  warp.SetSrcShape(src);
  warp.SetDestShape(affine);
  int inside = 0;
  for (int k = 0; k < 2000; ++k) {
    const Point2 p{ux(rng), uy(rng)};
    Point2 q, r;
    const bool in = identity.Warp(p, q);
    EXPECT_EQ(in, warp.Warp(p, r));
    if (!in) continue;
    ++inside;
    EXPECT_NEAR(q.first, p.first, 1e-9);
    EXPECT_NEAR(q.second, p.second, 1e-9);
    EXPECT_NEAR(r.first, 3.0 + 1.1 * p.first - 0.2 * p.second, 1e-9);
    EXPECT_NEAR(r.second, -7.0 + 0.3 * p.first + 0.9 * p.second, 1e-9);
  }
  EXPECT_GT(inside, 1000);
}

TEST(PiecewiseWarp, FewerThanThreePointsContainNothing) {
  CFaceShape two(2);
  two.SetPoint(1, 5, 5);
  CPiecewiseWarp warp(1);
  warp.SetSrcShape(two);
  warp.SetDestShape(two);
  Point2 out;
  EXPECT_FALSE(warp.Warp({2, 2}, out));
}

TEST(LandmarkScheme, MeshCoversTheMeanFaceWithoutOverlap) {
  const auto s = synth::FaceShape({});
  std::vector<int> used(60, 0);
  double total = 0.0;
  for (const auto& t : kMeshTriangles) {
    const double a = Area2(s[t[0]], s[60 + t[0]], s[t[1]], s[60 + t[1]], s[t[2]], s[60 + t[2]]);
    EXPECT_GT(a, 0.0);
    total += a;
    for (int v : t) used[v] = 1;
  }
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(used[i]) << "landmark " << i;
  // The mesh area equals the area of the hull polygon (jaw and brow tops),
  // so the triangles do not overlap.
  const int hull[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 4, 5, 1, 0};
  double polygon = 0.0;
  for (int k = 0; k < 21; ++k) {
    const int i = hull[k], j = hull[(k + 1) % 21];
    polygon += s[i] * s[60 + j] - s[j] * s[60 + i];
  }
  EXPECT_NEAR(total, std::fabs(polygon), 1e-9);
}

}  // namespace
}  // namespace orvalis
