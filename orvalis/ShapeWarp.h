#pragma once
// Point shapes, triangle meshes and the piecewise-affine warp used to deform a
// picture from one landmark set to another.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

using Point2 = std::pair<double, double>;

// Common base of shapes, meshes and warps.
class CShapeObject {
 public:
  virtual ~CShapeObject() = default;
  virtual void Reserved1(int) {}
  virtual void Reserved2(int) {}
  virtual void Reserved3(int) {}
};

// A closed ring of n points: coordinates x0..x(n-1) then y0..y(n-1).
// LIMIT: the neighbour ring stores int16 indices; shapes have at most 32767 points.
class CFaceShape : public CShapeObject {
 public:
  struct RingEntry {
    std::uint8_t reserved0 = 0, reserved1 = 0;
    std::int16_t previous = 0, next = 0;
  };
  CFaceShape() : version_("1.0") {}
  explicit CFaceShape(int n) { SetPointCount(n); }
  CFaceShape(const CFaceShape&) = default;
  CFaceShape& operator=(const CFaceShape& other);

  void SetPointCount(int n);
  int PointCount() const { return n_; }
  int GetPoint(int i, double& x, double& y) const;
  Point2 GetPoint(int i) const { return {coords_[i], coords_[n_ + i]}; }
  int SetPoint(int i, double x, double y);
  double MinX() const;
  double MaxX() const;
  double MinY() const;
  double MaxY() const;
  void BuildPointRing();
  const std::vector<RingEntry>& Ring() const { return ring_; }
  const std::vector<double>& Coordinates() const { return coords_; }
  const std::string& Version() const { return version_; }

 private:
  int n_ = 0;
  int closed_ = 1;
  std::vector<double> coords_;
  std::vector<RingEntry> ring_;
  std::string version_;
  std::string name_;
};

// Twice the signed area in screen orientation (y down): positive for
// counter-clockwise on screen.
inline double Area2(double x1, double y1, double x2, double y2, double x3, double y3) {
  return x3 * y2 - x2 * y3 + x2 * y1 + x1 * y3 - x3 * y1 - x1 * y2;
}

class CTriangle {
 public:
  CTriangle(const std::vector<Point2>* points, int i1, int i2, int i3);
  // Inside when the point lies in the vertices' bounding box and each
  // sub-area lies in [0, area2]; then a, b, c are the barycentric weights of
  // vertices 1, 2, 3. A triangle with area2 <= 0 contains no point.
  bool IsInside(const Point2& p, double& a, double& b, double& c) const;
  void ComputeArea();
  int I1() const { return i1_; }
  int I2() const { return i2_; }
  int I3() const { return i3_; }
  double Area2() const { return area2_; }
  void Rebind(const std::vector<Point2>* points) { points_ = points; }

 private:
  const std::vector<Point2>* points_;
  int i1_, i2_, i3_;
  double area2_ = 0.0;
};

class CTriMesh : public CShapeObject {
 public:
  CTriMesh() = default;
  CTriMesh(const CTriMesh& other);
  CTriMesh& operator=(const CTriMesh& other);

  void AddPoint(const Point2& p);
  void AddTriangle(int i1, int i2, int i3);
  void SetPoints(const CFaceShape& shape);
  void Clear();
  // Tries the last hit first, then every triangle in index order.
  bool IsInside(const Point2& p, int& triangle, double& a, double& b, double& c);
  const std::vector<CTriangle>& Triangles() const { return triangles_; }
  const std::vector<Point2>& Points() const { return points_; }

 private:
  void UpdateBounds();
  std::vector<CTriangle> triangles_;
  std::vector<Point2> points_;
  int lastHit_ = 0;
  double minX_ = 0, maxX_ = -1, minY_ = 0, maxY_ = -1;  // empty
};

// Appends the shape's points to the mesh and its Delaunay triangles.
void BuildDelaunayMesh(const CFaceShape& shape, CTriMesh& mesh);

class CShapeWarp : public CShapeObject {
 public:
  virtual bool Warp(const Point2& p, Point2& out) = 0;
  virtual void SetSrcShape(const CFaceShape& shape);
  virtual void SetDestShape(const CFaceShape& shape) = 0;

 protected:
  CFaceShape src_;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

class CPiecewiseWarp : public CShapeWarp {
 public:
  explicit CPiecewiseWarp(int triangulateSource) : triangulateSource_(triangulateSource) {}
  bool Warp(const Point2& p, Point2& out) override;
  void SetSrcShape(const CFaceShape& shape) override;
  void SetDestShape(const CFaceShape& shape) override;
  const CTriMesh& Mesh() const { return mesh_; }

 private:
  CTriMesh mesh_;
  int triangulateSource_;
  std::vector<Point2> dest_;
};

}  // namespace orvalis
