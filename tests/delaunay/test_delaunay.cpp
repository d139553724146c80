// Properties of our Delaunay triangulation over a table of point sets, and a
// comparison with OpenCV's subdivision on points in general position.
#include "delaunay/ATTDelaunay.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// x and y run in parallel and have the same length; a point's position in them is the number that
// triangles refer to.
struct PointSet {
  std::string name;
  std::vector<double> x, y;
};

// Twice the signed area. For (0,0), (0,1), (1,0) it is 1, and swapping two corners makes it -1, so
// a check for a positive value fixes the winding as well as ruling out flat triangles.
double Area2(const PointSet& p, int i1, int i2, int i3) {
  return p.x[i3] * p.y[i2] - p.x[i2] * p.y[i3] + p.x[i2] * p.y[i1] + p.x[i1] * p.y[i3] -
         p.x[i3] * p.y[i1] - p.x[i1] * p.y[i2];
}

// Distinct points and the number of them on the convex hull's boundary
// (collinear boundary points included).
std::pair<int, int> DistinctAndHull(const PointSet& p) {
  // Sorting brings equal points together, which unique needs to drop the repeats.
  std::vector<std::pair<double, double>> pts;
  for (std::size_t i = 0; i < p.x.size(); ++i) pts.emplace_back(p.x[i], p.y[i]);
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  const int n = static_cast<int>(pts.size());
  int onHull = 0;
  for (int i = 0; i < n; ++i) {
    // A point is on the hull boundary when some line through it has no point
    // strictly on one side: check lines through it and every other point.
    bool boundary = false;
    for (int j = 0; j < n && !boundary; ++j) {
      if (j == i) continue;
      bool left = false, right = false;
      for (int k = 0; k < n; ++k) {
        // Cross product of i to j and i to k: positive when k lies left of the line, near zero
        // when it lies on it. The margin keeps rounding from putting collinear points on a side.
        const double c = (pts[j].first - pts[i].first) * (pts[k].second - pts[i].second) -
                         (pts[j].second - pts[i].second) * (pts[k].first - pts[i].first);
        if (c > 1e-9) left = true;
        if (c < -1e-9) right = true;
      }
      // One line with an empty side is enough, so the search for this point ends there.
      boundary = !(left && right);
    }
    onHull += boundary;
  }
  return {n, onHull};
}

std::vector<PointSet> Cases() {
  std::vector<PointSet> cases;
  // A fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> uni(0.0, 500.0);
  for (int seed = 0; seed < 4; ++seed) {
    PointSet p{"random60_" + std::to_string(seed), {}, {}};
    for (int i = 0; i < 60; ++i) p.x.push_back(uni(rng)), p.y.push_back(uni(rng));
    cases.push_back(p);
  }
  // The four corners of a cell lie on one circle, so either diagonal is valid. That is why the
  // test checks properties and not a fixed list of triangles.
  PointSet grid{"grid6x5", {}, {}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) grid.x.push_back(10.0 * c), grid.y.push_back(10.0 * r);
  cases.push_back(grid);
  // The last two points repeat (10,0) and (0,0), leaving four corners and the centre: 2 * 5 - 2 -
  // 4 = 4 triangles.
  PointSet dup{"duplicates", {0, 10, 0, 10, 5, 10, 0}, {0, 0, 10, 10, 5, 0, 0}};
  cases.push_back(dup);
  PointSet circle{"circle", {}, {}};
  for (int i = 0; i < 12; ++i)
    circle.x.push_back(100 + 50 * std::cos(i * M_PI / 6)), circle.y.push_back(100 + 50 * std::sin(i * M_PI / 6));
  cases.push_back(circle);
  // The first four points span no area, so a triangle becomes possible with the fifth. All five
  // are on the hull boundary: 2 * 5 - 2 - 5 = 3.
  cases.push_back({"collinear_then_off", {0, 1, 2, 3, 1.5}, {0, 0, 0, 0, 2}});
  cases.push_back({"triangle", {0, 0, 1}, {0, 1, 0}});
  return cases;
}

TEST(Delaunay, PropertiesOnPointSets) {
  for (const PointSet& p : Cases()) {
    SCOPED_TRACE(p.name);
    const int n = static_cast<int>(p.x.size());
    // There are fewer than 2n triangles with three indices each, so 6n entries are enough.
    std::vector<std::int32_t> tri(6 * n);
    const int count = ATTDelaunay(p.x.data(), p.y.data(), n, tri.data());
    const auto [distinct, hull] = DistinctAndHull(p);
    // Euler's formula for a full triangulation. The grid has 30 points, 18 of them on the
    // boundary: 60 - 2 - 18 = 40, two for each of its 20 cells.
    EXPECT_EQ(count, 2 * distinct - 2 - hull);
    for (int t = 0; t < count; ++t) {
      const int a = tri[3 * t], b = tri[3 * t + 1], c = tri[3 * t + 2];
      // Stops the test here, since a bad index would be used to read the points just below.
      ASSERT_TRUE(a >= 0 && a < n && b >= 0 && b < n && c >= 0 && c < n);
      EXPECT_GT(Area2(p, a, b, c), 0.0) << "triangle " << t;
      // Empty circle: no input point strictly inside the circumcircle.
      const double ax = p.x[a], ay = p.y[a], bx = p.x[b], by = p.y[b], cx = p.x[c], cy = p.y[c];
      // This is -2 times Area2, so a flat triangle would make the centre's divisions fail.
      const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
      const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                         (cx * cx + cy * cy) * (ay - by)) / d;
      const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                         (cx * cx + cy * cy) * (bx - ax)) / d;
      const double r = std::hypot(ax - ux, ay - uy);
      // The corners themselves are at distance r, and grid and circle points can share the same
      // circumcircle; the small margin lets them pass despite rounding.
      for (int k = 0; k < n; ++k)
        EXPECT_GE(std::hypot(p.x[k] - ux, p.y[k] - uy), r * (1 - 1e-9)) << "point " << k << " in triangle " << t;
    }
  }
}

TEST(Delaunay, DuplicatesGetNoTriangle) {
  const double x[] = {0, 10, 0, 10, 0}, y[] = {0, 0, 10, 10, 0};
  std::int32_t tri[30];
  const int count = ATTDelaunay(x, y, 5, tri);
  EXPECT_EQ(count, 2);
  // Point 4 repeats point 0, and the first of the two is the one that gets used.
  for (int i = 0; i < 3 * count; ++i) EXPECT_NE(tri[i], 4);
}

TEST(Delaunay, DegenerateInputsGiveNothing) {
  const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 2, 3};
  std::int32_t tri[24];
  EXPECT_EQ(ATTDelaunay(x, y, 4, tri), 0);  // all on one line
  EXPECT_EQ(ATTDelaunay(x, y, 2, tri), 0);
  EXPECT_EQ(ATTDelaunay(x, y, 0, tri), 0);
  // One NaN coordinate makes the whole input give nothing, even though the other points are good.
  const double nx[] = {0, 1, NAN}, ny[] = {0, 0, 1};
  EXPECT_EQ(ATTDelaunay(nx, ny, 3, tri), 0);
}

TEST(Delaunay, MatchesOpenCvSubdivisionInGeneralPosition) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(10.0, 490.0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<double> x, y;
    // Integer coordinates are exact in Subdiv2D's floats.
    for (int i = 0; i < 40; ++i) x.push_back(std::round(uni(rng))), y.push_back(std::round(uni(rng)));
    std::vector<std::int32_t> tri(6 * x.size());
    const int count = ATTDelaunay(x.data(), y.data(), static_cast<int>(x.size()), tri.data());
    // Corners are sorted within each triple, so the same triangle compares equal whatever corner
    // it starts from.
    std::set<std::array<int, 3>> ours, theirs;
    for (int t = 0; t < count; ++t) {
      std::array<int, 3> k{tri[3 * t], tri[3 * t + 1], tri[3 * t + 2]};
      std::sort(k.begin(), k.end());
      ours.insert(k);
    }
    // Subdiv2D refuses points outside its rectangle; the coordinates run from 10 to 490 and fit.
    cv::Subdiv2D subdiv(cv::Rect(0, 0, 500, 500));
    std::vector<int> idOf;  // vertex id -> input index
    for (std::size_t i = 0; i < x.size(); ++i) {
      const int id = subdiv.insert(cv::Point2f(static_cast<float>(x[i]), static_cast<float>(y[i])));
      if (id >= static_cast<int>(idOf.size())) idOf.resize(id + 1, -1);
      // A repeated point gets the id of the earlier vertex. Keeping the first index matches
      // ATTDelaunay, which leaves later repeats out.
      if (idOf[id] < 0) idOf[id] = static_cast<int>(i);
    }
    std::vector<cv::Vec6f> list;
    subdiv.getTriangleList(list);
    for (const cv::Vec6f& t : list) {
      std::array<int, 3> k{};
      bool inside = true;
      for (int v = 0; v < 3; ++v) {
        int edge = 0, vertex = 0;
        // The list holds coordinates, not ids, so each corner is looked up again. Ids that no
        // input point received stay -1 in idOf, and triangles touching such a vertex are skipped.
        subdiv.locate(cv::Point2f(t[2 * v], t[2 * v + 1]), edge, vertex);
        if (vertex < 0 || vertex >= static_cast<int>(idOf.size()) || idOf[vertex] < 0) inside = false;
        else k[v] = idOf[vertex];
      }
      if (!inside) continue;
      std::sort(k.begin(), k.end());
      theirs.insert(k);
    }
    // Subdiv2D may leave out slivers along the hull (its outer vertices lie at
    // a finite distance); every triangle it does find must be ours.
    EXPECT_TRUE(std::includes(ours.begin(), ours.end(), theirs.begin(), theirs.end()));
    // At most three slivers may be missing. Without this limit an empty result from Subdiv2D would
    // pass the check above.
    EXPECT_GE(theirs.size() + 3, ours.size());
  }
}

}  // namespace
