/*
 * Maps points from one landmark shape to another by piecewise-affine interpolation. A warp lays a
 * Delaunay mesh over the landmarks and keeps the destination points under the same indices; Warp
 * finds the triangle that holds a point and applies its barycentric weights to the destination
 * corners. Set the source shape first, because SetDestShape may write the source points into the
 * mesh. Triangles point at their mesh's point vector, so the mesh rebinds them whenever it is
 * copied or its points change.
 */
#include "orvalis/ShapeWarp.h"

#include "delaunay/ATTDelaunay.h"

#include <algorithm>

namespace orvalis {

// Copies the geometry only: version_ and name_ keep the target's own values, while the copy
// constructor takes them over.
CFaceShape& CFaceShape::operator=(const CFaceShape& other) {
  if (this != &other) {
    n_ = other.n_;
    closed_ = other.closed_;
    coords_ = other.coords_;
    BuildPointRing();
  }
  return *this;
}

void CFaceShape::SetPointCount(int n) {
  n_ = std::max(n, 0);
  coords_.assign(2 * static_cast<std::size_t>(n_), 0.0);
  BuildPointRing();
}

// No range check: i must lie in 0..n-1. With n = 3, point 1 is coords_[1] and coords_[4].
int CFaceShape::GetPoint(int i, double& x, double& y) const {
  x = coords_[i];
  y = coords_[n_ + i];
  return 0;
}

int CFaceShape::SetPoint(int i, double x, double y) {
  coords_[i] = x;
  coords_[n_ + i] = y;
  return 0;
}

// An empty shape yields 1.7e+308 here and -1.7e+308 from MaxX, so a minimum above the maximum
// means no points.
double CFaceShape::MinX() const {
  double v = 1.7e+308;
  for (int i = 0; i < n_; ++i) v = std::min(v, coords_[i]);
  return v;
}
double CFaceShape::MaxX() const {
  double v = -1.7e+308;
  for (int i = 0; i < n_; ++i) v = std::max(v, coords_[i]);
  return v;
}
double CFaceShape::MinY() const {
  double v = 1.7e+308;
  for (int i = 0; i < n_; ++i) v = std::min(v, coords_[n_ + i]);
  return v;
}
double CFaceShape::MaxY() const {
  double v = -1.7e+308;
  for (int i = 0; i < n_; ++i) v = std::max(v, coords_[n_ + i]);
  return v;
}

// With n = 3 the previous indices are 2, 0, 1 and the next ones 1, 2, 0; a single point is its own
// neighbour on both sides.
void CFaceShape::BuildPointRing() {
  ring_.assign(static_cast<std::size_t>(n_), RingEntry{});
  for (int i = 0; i < n_; ++i) {
    ring_[i].previous = static_cast<std::int16_t>(i == 0 ? n_ - 1 : i - 1);
    ring_[i].next = static_cast<std::int16_t>(i == n_ - 1 ? 0 : i + 1);
  }
}

CTriangle::CTriangle(const std::vector<Point2>* points, int i1, int i2, int i3)
    : points_(points), i1_(i1), i2_(i2), i3_(i3) {
  ComputeArea();
}

void CTriangle::ComputeArea() {
  const auto& p = *points_;
  // The qualifier is needed because the member Area2() hides the free function.
  area2_ = orvalis::Area2(p[i1_].first, p[i1_].second, p[i2_].first, p[i2_].second, p[i3_].first,
                          p[i3_].second);
}

// Each weight is the area left when the point replaces that vertex, divided by the whole. For
// (0,0), (0,4), (4,0) area2 is 16; the point (1,1) gives 8, 4, 4 and so the weights 0.5, 0.25,
// 0.25. On false a, b and c stay untouched.
bool CTriangle::IsInside(const Point2& pt, double& a, double& b, double& c) const {
  if (!(area2_ > 0.0)) return false;
  const auto& p = *points_;
  const double x1 = p[i1_].first, y1 = p[i1_].second;
  const double x2 = p[i2_].first, y2 = p[i2_].second;
  const double x3 = p[i3_].first, y3 = p[i3_].second;
  const double x = pt.first, y = pt.second;
  if (x < std::min({x1, x2, x3}) || x > std::max({x1, x2, x3}) || y < std::min({y1, y2, y3}) ||
      y > std::max({y1, y2, y3}))
    return false;
  const double sa = orvalis::Area2(x, y, x2, y2, x3, y3);
  const double sb = orvalis::Area2(x1, y1, x, y, x3, y3);
  const double sc = orvalis::Area2(x1, y1, x2, y2, x, y);
  if (sa < 0.0 || sa > area2_ || sb < 0.0 || sb > area2_ || sc < 0.0 || sc > area2_) return false;
  a = sa / area2_;
  b = sb / area2_;
  c = sc / area2_;
  return true;
}

// Goes through the assignment, since a memberwise copy would leave the triangles pointing at the
// other mesh's points.
CTriMesh::CTriMesh(const CTriMesh& other) { *this = other; }

CTriMesh& CTriMesh::operator=(const CTriMesh& other) {
  if (this != &other) {
    points_ = other.points_;
    triangles_ = other.triangles_;
    for (CTriangle& t : triangles_) t.Rebind(&points_);
    lastHit_ = other.lastHit_;
    minX_ = other.minX_, maxX_ = other.maxX_, minY_ = other.minY_, maxY_ = other.maxY_;
  }
  return *this;
}

void CTriMesh::AddPoint(const Point2& p) {
  points_.push_back(p);
  for (CTriangle& t : triangles_) t.Rebind(&points_);  // the vector may have moved
}

// The three points must be in the mesh already, because the triangle computes its area at once.
void CTriMesh::AddTriangle(int i1, int i2, int i3) {
  triangles_.emplace_back(&points_, i1, i2, i3);
  UpdateBounds();
}

// Moves the points but keeps the triangles' indices, so the shape needs a point for every index in
// use. A triangle that flips over gets a negative area and then contains nothing.
void CTriMesh::SetPoints(const CFaceShape& shape) {
  points_.clear();
  for (int i = 0; i < shape.PointCount(); ++i) points_.push_back(shape.GetPoint(i));
  for (CTriangle& t : triangles_) {
    t.Rebind(&points_);
    t.ComputeArea();
  }
  UpdateBounds();
}

void CTriMesh::Clear() {
  triangles_.clear();
  points_.clear();
  lastHit_ = 0;
  UpdateBounds();
}

// Bounding box of the points used by triangles: a point outside it lies in no
// triangle, which spares the scan for pixels away from the face.
void CTriMesh::UpdateBounds() {
  minX_ = minY_ = 1.7e+308;
  maxX_ = maxY_ = -1.7e+308;
  for (const CTriangle& t : triangles_)
    for (int i : {t.I1(), t.I2(), t.I3()}) {
      minX_ = std::min(minX_, points_[i].first);
      maxX_ = std::max(maxX_, points_[i].first);
      minY_ = std::min(minY_, points_[i].second);
      maxY_ = std::max(maxY_, points_[i].second);
    }
}

// Not const, because a hit is remembered: neighbouring queries tend to fall into the same
// triangle. On a shared edge the last hit wins, otherwise the lowest index.
bool CTriMesh::IsInside(const Point2& p, int& triangle, double& a, double& b, double& c) {
  if (triangles_.empty()) return false;
  if (p.first < minX_ || p.first > maxX_ || p.second < minY_ || p.second > maxY_) return false;
  const int count = static_cast<int>(triangles_.size());
  if (lastHit_ < count && triangles_[lastHit_].IsInside(p, a, b, c)) {
    triangle = lastHit_;
    return true;
  }
  for (int t = 0; t < count; ++t) {
    if (t == lastHit_) continue;
    if (triangles_[t].IsInside(p, a, b, c)) {
      lastHit_ = triangle = t;
      return true;
    }
  }
  return false;
}

void BuildDelaunayMesh(const CFaceShape& shape, CTriMesh& mesh) {
  const int n = shape.PointCount();
  std::vector<double> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    shape.GetPoint(i, xs[i], ys[i]);
    mesh.AddPoint({xs[i], ys[i]});
  }
  // Room for 2n triangles of three indices; a planar triangulation of n points has fewer.
  std::vector<std::int32_t> buffer(6 * static_cast<std::size_t>(std::max(n, 1)));
  const int count = ATTDelaunay(xs.data(), ys.data(), n, buffer.data());
  // ATTDelaunay numbers the new points from 0. If 4 points join a mesh of 10, base is 10 and its
  // index 2 becomes 12.
  const int base = static_cast<int>(mesh.Points().size()) - n;
  for (int t = 0; t < count; ++t)
    mesh.AddTriangle(base + buffer[3 * t], base + buffer[3 * t + 1], base + buffer[3 * t + 2]);
}

void CShapeWarp::SetSrcShape(const CFaceShape& shape) {
  src_ = shape;
  minX_ = shape.MinX();
  maxX_ = shape.MaxX();
  minY_ = shape.MinY();
  maxY_ = shape.MaxY();
}

void CPiecewiseWarp::SetSrcShape(const CFaceShape& shape) {
  CShapeWarp::SetSrcShape(shape);
  mesh_.Clear();
  if (triangulateSource_) BuildDelaunayMesh(shape, mesh_);
}

void CPiecewiseWarp::SetDestShape(const CFaceShape& shape) {
  dest_.clear();
  for (int i = 0; i < shape.PointCount(); ++i) dest_.push_back(shape.GetPoint(i));
  // In this mode the destination shape decides which points form triangles. SetPoints then moves
  // them to the source positions, since Warp looks points up in source coordinates; until then the
  // mesh is empty and Warp returns false.
  if (!triangulateSource_) {
    mesh_.Clear();
    BuildDelaunayMesh(shape, mesh_);
    mesh_.SetPoints(src_);
  }
}

bool CPiecewiseWarp::Warp(const Point2& p, Point2& out) {
  int t = 0;
  double a = 0, b = 0, c = 0;
  if (!mesh_.IsInside(p, t, a, b, c)) return false;
  const CTriangle& tri = mesh_.Triangles()[t];
  const std::size_t n = dest_.size();
  // Guards against a destination that is not set yet or has fewer points than the source.
  if (static_cast<std::size_t>(std::max({tri.I1(), tri.I2(), tri.I3()})) >= n) return false;
  out.first = a * dest_[tri.I1()].first + b * dest_[tri.I2()].first + c * dest_[tri.I3()].first;
  out.second = a * dest_[tri.I1()].second + b * dest_[tri.I2()].second + c * dest_[tri.I3()].second;
  return true;
}

}  // namespace orvalis
