/*
 * Fits the 60-point face model to a grey frame and then pulls the jaw line towards image edges.
 * Fit brings frame and box to 640 x 480, Search does the work there, and Fit scales the result
 * back. Search alternates between warping the texture pixels into the frame, turning the grey
 * differences into a parameter step, composing that step with the current shape, and projecting
 * the outcome back onto the model. Shapes are arrays of 60 x followed by 60 y, while triangle
 * corners and the jaw points given to ComputeNormals are x, y pairs. The model must have passed
 * ValidateModel, which supplies the derived fields used here.
 */
#include "orvalis/ContourFitter.h"

#include <cblas.h>
#include <lapacke.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orvalis {

namespace {

constexpr int N = kLandmarks;
constexpr double kDegreesPerRadian = 57.29564553093965;

// s0 + Phi p.
void ShapeInstance(const AamModel& m, const double* p, double* out) {
  std::copy(m.meanShape.begin(), m.meanShape.end(), out);
  cblas_dgemv(CblasRowMajor, CblasNoTrans, 2 * N, kModes, 1.0, m.shapeModes.data(), kModes, p, 1,
              1.0, out, 1);
}

// Steps 7 to 9 of an iteration: the pose and clamped shape parameters of U
// and the model shape they give.
void Project(const double* U, const AamModel& m, const PoseFit& pose, double* out) {
  double q[4], z[2 * N], p[kModes];
  // The pose is removed first, so that what is left after subtracting the mean is shape change
  // alone. Multiplying by the transposed modes gives the least-squares parameters only if the mode
  // columns are orthonormal.
  pose.Fit(U, q);
  CContourFitter::InversePose(U, N, q, z);
  for (int r = 0; r < 2 * N; ++r) z[r] -= m.meanShape[r];
  cblas_dgemv(CblasRowMajor, CblasTrans, 2 * N, kModes, 1.0, m.shapeModes.data(), kModes, z, 1, 0.0,
              p, 1);
  for (int k = 0; k < kModes; ++k) {
    // Each parameter is held within a third of its stored limit: with a limit of 6, a value of 2.7
    // becomes 2. This keeps a bad step from bending the face into a shape far from the mean.
    const double limit = m.modeLimits[k] / 3.0;
    if (p[k] > limit) p[k] = limit;
    if (p[k] <= -limit) p[k] = -limit;
  }
  double s[2 * N];
  ShapeInstance(m, p, s);
  CContourFitter::ApplyPose(s, N, q, out);
}

bool InsideFrame(const double* shape) {
  for (int i = 0; i < N; ++i) {
    const double x = shape[i], y = shape[N + i];
    // The borders count as inside. The test is negated so that a NaN coordinate counts as outside.
    if (!(x >= 0.0 && x <= kFrameWidth && y >= 0.0 && y <= kFrameHeight)) return false;
  }
  return true;
}

double Apply(const Affine& a, double x, double y, int row) {
  // Row 0 gives the new x and row 1 the new y; each row holds the constant, the x factor and the y
  // factor.
  const double* c = a.c + 3 * row;
  return c[0] + c[1] * x + c[2] * y;
}

}  // namespace

// Fills a 120 x 4 matrix by rows whose product with q is the displacement ApplyPose gives to s0.
// For a point (x, y) the x row is x, -y, 1, 0 and the y row is y, x, 0, 1. Because this is linear
// in q, the pose can be found by plain least squares.
void PoseBasis(const std::vector<double>& s0, double* basis) {
  for (int i = 0; i < N; ++i) {
    double* rx = basis + 4 * i;
    double* ry = basis + 4 * (N + i);
    rx[0] = s0[i], rx[1] = -s0[N + i], rx[2] = 1.0, rx[3] = 0.0;
    ry[0] = s0[N + i], ry[1] = s0[i], ry[2] = 0.0, ry[3] = 1.0;
  }
}

// Prepares the inverse of the 4 x 4 normal matrix once, since it depends only on the mean shape.
// If it cannot be inverted ok_ is false and Search runs no iteration, so Fit is never reached with
// a useless inverse.
PoseFit::PoseFit(const std::vector<double>& s0) : s0_(s0) {
  PoseBasis(s0, basis_);
  cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, 4, 4, 2 * N, 1.0, basis_, 4, basis_, 4, 0.0,
              gInverse_, 4);
  lapack_int pivots[4];
  ok_ = LAPACKE_dgetrf(LAPACK_ROW_MAJOR, 4, 4, gInverse_, 4, pivots) == 0 &&
        LAPACKE_dgetri(LAPACK_ROW_MAJOR, 4, gInverse_, 4, pivots) == 0;
}

// Solves the normal equations for the displacement from s0: q = (B^T B)^-1 B^T (U - s0). For U
// equal to s0 the result is zero, which ApplyPose treats as no change.
void PoseFit::Fit(const double* U, double* q) const {
  double d[2 * N], t[4];
  for (int r = 0; r < 2 * N; ++r) d[r] = U[r] - s0_[r];
  cblas_dgemv(CblasRowMajor, CblasTrans, 2 * N, 4, 1.0, basis_, 4, d, 1, 0.0, t, 1);
  cblas_dgemv(CblasRowMajor, CblasNoTrans, 4, 4, 1.0, gInverse_, 4, t, 1, 0.0, q, 1);
}

int RoundToNearest(double v) {
  if (v == 0.0 || std::isnan(v)) return 0;
  constexpr double kLimit = 1e8;
  if (v >= kLimit) return static_cast<int>(kLimit);
  if (v <= -kLimit) return -static_cast<int>(kLimit);
  const auto whole = static_cast<std::int64_t>(v);
  if (v > 0.0) {
    const auto tenths = static_cast<std::int64_t>(10.0 * v) % 10;
    return static_cast<int>(tenths >= 5 ? whole + 1 : whole);
  }
  const auto tenths = static_cast<std::int64_t>(-10.0 * v) % 10;
  return static_cast<int>(tenths >= 5 ? whole - 1 : whole);
}

// Writes x1, y1, x2, y2, x3, y3 for each triangle, the form ComputeAffineCoefficients reads. A
// landmark shared by several triangles is repeated in each.
void TriangleVertices(const double* shape, const std::vector<std::int32_t>& triangles, double* out) {
  const std::size_t count = triangles.size() / 3;
  for (std::size_t t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k) {
      const int i = triangles[3 * t + k] - 1;
      out[6 * t + 2 * k] = shape[i];
      out[6 * t + 2 * k + 1] = shape[N + i];
    }
}

void CContourFitter::ApplyPose(const double* shape, int n, const double* q, double* out) {
  for (int i = 0; i < n; ++i) {
    const double x = shape[i], y = shape[n + i];
    // The scale is stored as its difference from 1, so q = 0 leaves the shape unchanged.
    out[i] = (1.0 + q[0]) * x - q[1] * y + q[2];
    out[n + i] = q[1] * x + (1.0 + q[0]) * y + q[3];
  }
}

// Undoes ApplyPose for the same q: the shift is taken off before the matrix is inverted. The pose
// must not be q[0] = -1 with q[1] = 0, where the determinant is zero.
void CContourFitter::InversePose(const double* shape, int n, const double* q, double* out) {
  // M = [[1+a, -b], [b, 1+a]]; M^-1 = [[1+a, b], [-b, 1+a]] / det.
  const double a = 1.0 + q[0], b = q[1];
  const double det = a * a + b * b;
  for (int i = 0; i < n; ++i) {
    const double x = shape[i] - q[2], y = shape[n + i] - q[3];
    out[i] = (a * x + b * y) / det;
    out[n + i] = (-b * x + a * y) / det;
  }
}

// Solves u = c0 + c1 x + c2 y through the three corners by Cramer's rule, once for each output
// coordinate. For corners (0,0), (1,0), (0,1) that map to u = 10, 12, 15, D is 1 and the
// coefficients are 10, 2 and 5.
bool CContourFitter::ComputeAffineCoefficients(const double* src, const double* dst, int count,
                                               Affine* out) {
  bool ok = true;
  for (int t = 0; t < count; ++t) {
    const double* s = src + 6 * t;
    const double* d = dst + 6 * t;
    const double x1 = s[0], y1 = s[1], x2 = s[2], y2 = s[3], x3 = s[4], y3 = s[5];
    const double D = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    Affine& a = out[t];
    for (int row = 0; row < 2; ++row) {
      const double u1 = d[row], u2 = d[2 + row], u3 = d[4 + row];
      double* c = a.c + 3 * row;
      // A source triangle without area has no unique map, so it sends everything to the first
      // target corner and the call returns false. Both callers here use a model shape as the
      // source, and ValidateModel has refused those with flat triangles.
      if (D == 0.0) {
        c[0] = u1, c[1] = 0.0, c[2] = 0.0;
        continue;
      }
      c[1] = ((u2 - u1) * (y3 - y1) - (u3 - u1) * (y2 - y1)) / D;
      c[2] = ((x2 - x1) * (u3 - u1) - (x3 - x1) * (u2 - u1)) / D;
      c[0] = u1 - c[1] * x1 - c[2] * y1;
    }
    if (D == 0.0) ok = false;
  }
  if (!ok) std::fprintf(stderr, "error_PieceAffine_the denominator is zero\n");
  return ok;
}

// Finds where each texture pixel lies in the frame for the given shape. The maps run from the
// reference shape to that shape, and each pixel uses the map of the triangle stored for it. The
// result is x, y pairs counted from 1.
void CContourFitter::WarpTexturePixels(const double* shape, const AamModel& m, double* uv) {
  double src[6 * kTriangles], dst[6 * kTriangles];
  Affine maps[kTriangles];
  TriangleVertices(m.referenceShape.data(), m.triangles, src);
  TriangleVertices(shape, m.triangles, dst);
  ComputeAffineCoefficients(src, dst, kTriangles, maps);
  for (int j = 0; j < kPixels; ++j) {
    const Affine& a = maps[m.pixelTriangles[j] - 1];
    uv[2 * j] = Apply(a, m.pixelX[j], m.pixelY[j], 0);
    uv[2 * j + 1] = Apply(a, m.pixelX[j], m.pixelY[j], 1);
  }
}

// Takes the nearest frame pixel and does not interpolate. One position outside the frame fails the
// whole call, with the texture only partly filled.
bool CContourFitter::SampleTexture(const std::vector<double>& I, const double* uv, double* texture) {
  for (int j = 0; j < kPixels; ++j) {
    const double u = uv[2 * j], v = uv[2 * j + 1];
    const int ru = RoundToNearest(u), rv = RoundToNearest(v);
    if (ru > kFrameWidth || rv > kFrameHeight || ru < 1 || rv < 1) return false;
    // The rounded position minus one can still fall at -1 (u = 0.5 rounds
    // to 1, u - 1 = -0.5 rounds to -1): that counts as outside as well.
    const int col = RoundToNearest(u - 1.0), row = RoundToNearest(v - 1.0);
    if (col < 0 || col >= kFrameWidth || row < 0 || row >= kFrameHeight) return false;
    texture[j] = I[static_cast<std::size_t>(row) * kFrameWidth + col];
  }
  return true;
}

// Applies the step in the mean shape's frame and carries it over to C. The mean shape moved by dp
// and dq is mapped through the triangles that take the mean shape to C. With a zero step U comes
// out as C, apart from rounding.
void CContourFitter::ComposeUpdate(const double* C, const AamModel& m, const double* dp,
                                   const double* dq, double* U) {
  double instance[2 * N], star[2 * N];
  ShapeInstance(m, dp, instance);
  ApplyPose(instance, N, dq, star);
  double src[6 * kTriangles], dst[6 * kTriangles];
  Affine maps[kTriangles];
  TriangleVertices(m.meanShape.data(), m.triangles, src);
  TriangleVertices(C, m.triangles, dst);
  ComputeAffineCoefficients(src, dst, kTriangles, maps);
  double sumX[N] = {}, sumY[N] = {};
  int count[N] = {};
  for (int t = 0; t < kTriangles; ++t)
    for (int k = 0; k < 3; ++k) {
      const int i = m.triangles[3 * t + k] - 1;
      // Neighbouring triangles have different maps, so a moved landmark lands at a slightly
      // different place for each; the mean of them is taken.
      sumX[i] += Apply(maps[t], star[i], star[N + i], 0);
      sumY[i] += Apply(maps[t], star[i], star[N + i], 1);
      ++count[i];
    }
  for (int i = 0; i < N; ++i) {
    // A validated model puts every landmark in a triangle; keep C otherwise.
    U[i] = count[i] ? sumX[i] / count[i] : C[i];
    U[N + i] = count[i] ? sumY[i] / count[i] : C[N + i];
  }
}

// Gives each point a unit vector along the bisector of the directions to its two neighbours. The
// neighbour lists count from 1. The input is x, y pairs, but the output holds all x first and then
// all y.
void CContourFitter::ComputeNormals(const double* pts, int n, const int* previous, const int* next,
                                    double* out) {
  for (int k = 0; k < n; ++k) {
    const double x = pts[2 * k], y = pts[2 * k + 1];
    const int pi = previous[k] - 1, ni = next[k] - 1;
    double nx = pts[2 * ni] - x, ny = pts[2 * ni + 1] - y;
    double px = pts[2 * pi] - x, py = pts[2 * pi + 1] - y;
    // A missing neighbour is given as the point itself. The opposite of the other direction then
    // stands in for it, as if the line went straight on.
    if (nx == 0.0 && ny == 0.0) nx = -px, ny = -py;
    if (px == 0.0 && py == 0.0) px = -nx, py = -ny;
    const double ln = std::hypot(nx, ny), lp = std::hypot(px, py);
    out[k] = out[n + k] = 0.0;
    // A point that coincides with both neighbours has no direction: it gets
    // a zero normal and so never moves.
    if (!(ln > 0.0) || !(lp > 0.0)) continue;
    const double unx = nx / ln, uny = ny / ln;
    double mx = 0.5 * (px / lp + unx), my = 0.5 * (py / lp + uny);
    // On a straight line the two directions cancel, so the perpendicular to the next direction is
    // used. With neighbours at (-1, 0) and (1, 0) around the origin this gives (0, -1). The ends
    // of an open line always come this way.
    if (mx == 0.0 && my == 0.0) mx = uny, my = -unx;
    const double lm = std::hypot(mx, my);
    if (!(lm > 0.0)) continue;
    out[k] = mx / lm;
    out[n + k] = my / lm;
  }
}

// Accepts a shape when its width times height is between 0.3 and 1 times the box area and the line
// through the two centres is tilted by at most 30 degrees. For a 200 x 200 box the product must
// lie between 12000 and 40000.
bool CContourFitter::Plausible(const double* s, int w, int h) {
  auto centre = [&](int a, int b, int c, int d, int& cx, int& cy) {
    cx = RoundToNearest((s[d] + s[c] + s[b] + s[a]) * 0.25);
    cy = RoundToNearest((s[N + d] + s[N + c] + s[N + b] + s[N + a]) * 0.25);
  };
  int x1, y1, x2, y2;
  centre(26, 27, 29, 30, x1, y1);
  centre(32, 33, 35, 36, x2, y2);
  // The differences are signed, so a shape mirrored in one direction gives a negative area and
  // fails.
  const std::int64_t width = RoundToNearest(s[8] - s[24]);
  const std::int64_t height = RoundToNearest(s[N + 16] - s[N + 1]);
  const std::int64_t area = width * height;
  const double dy = static_cast<double>(y2 - y1), dx = static_cast<double>(x2 - x1);
  const double tilt = std::atan(std::fabs(dy / dx)) * kDegreesPerRadian;
  const double boxArea = static_cast<double>(w) * static_cast<double>(h);
  // Identical eye centres give 0/0 = NaN, which does not fail the tilt test.
  return static_cast<double>(area) <= boxArea && static_cast<double>(area) >= 0.3 * boxArea &&
         !(tilt > 30.0);
}

// Puts the mean shape upright at the middle of the box's width and three fifths down its height,
// with a size that follows the square root of the box area. A 160 x 160 box at (100, 80) with
// factor 2.5 gives q[0] = 400, so a scale of 401, centred on (180, 176).
void CContourFitter::StartPlacement(const AamModel& m, const FitBox& box, double factor, double* out) {
  const std::int64_t area = static_cast<std::int64_t>(box.w) * box.h;
  const double q[4] = {factor * std::sqrt(static_cast<double>(area)), 0.0,
                       static_cast<double>(box.x + box.w / 2),
                       static_cast<double>(box.y + (3 * static_cast<std::int64_t>(box.h)) / 5)};
  ApplyPose(m.meanShape.data(), N, q, out);
}

void CContourFitter::Search(const std::vector<double>& I, double* modelResult, double* out,
                            const FitBox* box, const AamModel& m) {
  // Without a box neither output is written.
  if (box == nullptr) return;
  const PoseFit pose(m.meanShape);
  double C[2 * N], U[2 * N], next[2 * N];
  StartPlacement(m, *box, 2.5, C);

  // R = H^-1 SD^T (18 x 32883), constant within the call.
  std::vector<double> R(static_cast<std::size_t>(kParams) * kPixels);
  // Doing this product once leaves one matrix-vector product per iteration for the step.
  cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kParams, kPixels, kParams, 1.0,
              m.hessianInverse.data(), kParams, m.steepestDescent.data(), kParams, 0.0, R.data(),
              kPixels);
  std::vector<double> uv(2 * static_cast<std::size_t>(kPixels)), error(kPixels);
  // These two flags decide later whether the jaw may be refined: U must have been computed, and
  // the shape must not have left the frame.
  bool frameViolation = false;
  bool composed = false;
  for (int iteration = 0; iteration < 10 && pose.ok(); ++iteration) {
    WarpTexturePixels(C, m, uv.data());
    // On leaving here C is still the shape from the previous iteration, or the start placement.
    if (!SampleTexture(I, uv.data(), error.data())) {
      frameViolation = true;
      break;
    }
    // The buffer holds the sampled greys first and their difference from the mean texture
    // afterwards.
    for (int j = 0; j < kPixels; ++j) error[j] -= m.meanTexture[j];
    double delta[kParams];
    cblas_dgemv(CblasRowMajor, CblasNoTrans, kParams, kPixels, 1.0 / 255.0, R.data(), kPixels,
                error.data(), 1, 0.0, delta, 1);
    double dq[kPose], dp[kModes];
    // The step is solved for a change of the model's own texture, so its negative is composed with
    // the current shape to move that shape instead.
    for (int k = 0; k < kPose; ++k) dq[k] = -delta[k];
    for (int k = 0; k < kModes; ++k) dp[k] = -delta[kPose + k];
    ComposeUpdate(C, m, dp, dq, U);
    composed = true;
    Project(U, m, pose, next);
    // Tests the shape this iteration started from, not the new one. The new shape is tested in the
    // next round, and the one from the last round by the jaw loop.
    if (!InsideFrame(C)) {
      frameViolation = true;
      break;
    }
    std::copy(next, next + 2 * N, C);
  }
  double A[2 * N];
  // Keeps the pure model fit before the jaw loop changes C. The landmarks outside the jaw are
  // taken from it at the end.
  std::copy(C, C + 2 * N, A);
  if (modelResult) std::copy(A, A + 2 * N, modelResult);

  // Jaw refinement on the edges inside the box.
  cv::Mat bytes(kFrameHeight, kFrameWidth, CV_8U);
  for (int r = 0; r < kFrameHeight; ++r)
    for (int c = 0; c < kFrameWidth; ++c)
      bytes.at<uchar>(r, c) = static_cast<uchar>(std::clamp(I[r * kFrameWidth + c], 0.0, 255.0));
  cv::Mat edges;
  cv::Canny(bytes, edges, 30, 140, 3, false);
  std::vector<std::uint8_t> E(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0);  // 1 at edges
  // The box edges are included and cut to the frame. The sums use 64 bits so that a large box
  // cannot overflow, and a box wholly outside gives empty loops and thus no edges.
  const int r0 = std::max(box->y, 0), r1 = std::min<std::int64_t>(std::int64_t{box->y} + box->h, kFrameHeight - 1);
  const int c0 = std::max(box->x, 0), c1 = std::min<std::int64_t>(std::int64_t{box->x} + box->w, kFrameWidth - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      E[r * kFrameWidth + c] = edges.at<uchar>(r, c) == 255 ? 1 : 0;

  // The jaw is landmarks 8 to 24, counted from 0.
  constexpr int kJaw = 17, kFirstJaw = 8;
  int previous[kJaw], following[kJaw];
  for (int k = 0; k < kJaw; ++k) {
    // Neighbour numbers count from 1. The first and last point name themselves as the missing
    // neighbour, which ComputeNormals expects.
    previous[k] = std::max(k, 1);
    following[k] = std::min(k + 2, kJaw);
  }
  for (int pass = 0; pass < 3; ++pass) {
    double J[2 * kJaw], normals[2 * kJaw];
    for (int k = 0; k < kJaw; ++k) J[2 * k] = C[kFirstJaw + k], J[2 * k + 1] = C[N + kFirstJaw + k];
    ComputeNormals(J, kJaw, previous, following, normals);
    // One row for each jaw point: 51 edge samples along its normal, with the point itself at index
    // 25.
    double samples[kJaw][51];
    bool anySelected = false;
    for (int k = 0; k < kJaw; ++k) {
      double sum = 0.0;
      for (int d = -25; d <= 25; ++d) {
        double cx = J[2 * k] + d * normals[k], cy = J[2 * k + 1] + d * normals[kJaw + k];
        if (cx > kFrameWidth) cx = kFrameWidth;
        // The negated test also turns a NaN into 1, so after both limits the row and column stay
        // inside the edge map.
        if (!(cx > 1.0)) cx = 1.0;
        if (cy > kFrameHeight) cy = kFrameHeight;
        if (!(cy > 1.0)) cy = 1.0;
        const int row = RoundToNearest(cy) - 1, col = RoundToNearest(cx) - 1;
        const double s = E[static_cast<std::size_t>(row) * kFrameWidth + col] ? 1.0 : 0.0;
        samples[k][d + 25] = s;
        sum += s;
      }
      const int number = k + 1;
      // The points move only if at least one among numbers 1 to 5 or 13 to 17 meets exactly one
      // edge sample on its normal. The middle points 6 to 12 cannot release the move, though they
      // take part in it.
      if (static_cast<int>(sum) == 1 && (number < 6 || number > 12)) anySelected = true;
    }
    double moved[2 * kJaw];
    for (int k = 0; k < kJaw; ++k) {
      int r = 0;
      double best = 0.0;
      // Looks only at the side against the normal, from the point outwards. Samples are 0 or 1 and
      // the comparison is strict, so the nearest edge is kept. A point without an edge there keeps
      // r = 0 and is merely rounded.
      if (anySelected)
        for (int i = 0; i < 25; ++i)
          if (samples[k][25 - 1 - i] > best) best = samples[k][25 - 1 - i], r = i;
      moved[2 * k] = anySelected ? RoundToNearest(J[2 * k] - r * normals[k]) : J[2 * k];
      moved[2 * k + 1] =
          anySelected ? RoundToNearest(J[2 * k + 1] - r * normals[kJaw + k]) : J[2 * k + 1];
    }
    // This must come before U and C are changed, so that a failed fit keeps its shape.
    if (!composed || frameViolation || !InsideFrame(C)) break;
    // Only the jaw part of U is replaced; the rest still comes from the last composed step.
    // Projecting the mixture turns it into a model shape again, so a single stray edge cannot pull
    // one point away by itself.
    for (int k = 0; k < kJaw; ++k) U[kFirstJaw + k] = moved[2 * k], U[N + kFirstJaw + k] = moved[2 * k + 1];
    Project(U, m, pose, next);
    std::copy(next, next + 2 * N, C);
  }
  double F[2 * N], P[2 * N];
  std::copy(C, C + 2 * N, F);
  StartPlacement(m, *box, 2.1, P);
  // If the refined shape is not plausible, the jaw comes from the mean shape placed in the box
  // with a smaller scale than the start placement. The other landmarks come from the model fit in
  // both cases.
  const double* jaw = Plausible(F, box->w, box->h) ? F : P;
  std::copy(A, A + 2 * N, out);
  for (int k = 0; k < kJaw; ++k) {
    out[kFirstJaw + k] = jaw[kFirstJaw + k];
    out[N + kFirstJaw + k] = jaw[N + kFirstJaw + k];
  }
}

FitBox CContourFitter::PrepareFrame(const cv::Mat& grey, const FitBox& box, std::vector<double>& I) {
  const int W = grey.cols, H = grey.rows;
  cv::Mat frame = grey;
  FitBox scaled = box;
  if (!(W == kFrameWidth && H == kFrameHeight)) {
    cv::resize(grey, frame, cv::Size(kFrameWidth, kFrameHeight), 0, 0, cv::INTER_LINEAR_EXACT);
    scaled.x = static_cast<int>(std::int64_t{box.x} * kFrameWidth / W);
    scaled.y = static_cast<int>(std::int64_t{box.y} * kFrameHeight / H);
    scaled.w = static_cast<int>(std::int64_t{box.w} * kFrameWidth / W);
    scaled.h = static_cast<int>(std::int64_t{box.h} * kFrameHeight / H);
  }
  I.resize(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
  for (int r = 0; r < kFrameHeight; ++r) {
    const uchar* row = frame.ptr<uchar>(r);
    for (int c = 0; c < kFrameWidth; ++c) I[r * kFrameWidth + c] = row[c];
  }
  return scaled;
}

// Accepts only a non-empty 8-bit single-channel frame, and otherwise returns false with the
// previous result left in place. True means that the search ran, not that it found a face.
bool CContourFitter::Fit(const cv::Mat& grey, const FitBox& box, const AamModel& model,
                         double* modelResult) {
  if (grey.empty() || grey.type() != CV_8UC1) return false;
  const int W = grey.cols, H = grey.rows;
  std::vector<double> I;
  const FitBox scaled = PrepareFrame(grey, box, I);
  Search(I, modelResult, result, &scaled, model);
  // Only result is scaled back to the size of the given frame; modelResult stays in 640 x 480
  // coordinates.
  if (!(W == kFrameWidth && H == kFrameHeight))
    for (int i = 0; i < N; ++i) {
      result[i] = result[i] * W / kFrameWidth;
      result[N + i] = result[N + i] * H / kFrameHeight;
    }
  return true;
}

}  // namespace orvalis
