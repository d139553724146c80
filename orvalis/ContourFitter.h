#pragma once
// Active-appearance-model fitter: places the 60 landmarks of the face model
// on a face inside a box of a grey picture, working in a 640 x 480 frame.
// Shapes are 120 doubles: x of landmarks 0..59, then y. Frame convention: the
// point (X, Y) lies on column X - 1 and row Y - 1 of the frame (from 0).
#include <opencv2/core.hpp>

#include <vector>

#include "orvalis/AamModel.h"

namespace orvalis {

// Rounds by the first decimal digit: trunc(v) + 1 when the tenths digit of
// |v| is 5 or more (away from zero), else trunc(v). 0 for NaN. Values beyond
// +-1e8 saturate there (far outside any frame).
int RoundToNearest(double v);

// A box in picture pixels: left, top, width, height (top-down).
struct FitBox {
  int x = 0, y = 0, w = 0, h = 0;
};

// Per-triangle affine map (u, v) = (c[0] + c[1] x + c[2] y, c[3] + c[4] x + c[5] y).
struct Affine {
  double c[6] = {0, 0, 0, 0, 0, 0};
};

class CContourFitter {
 public:
  // Result of the last fit: 120 doubles in the picture's pixels.
  double result[120] = {};

  // Fits `model` to the face in `box` of the 8-bit one-channel picture `grey`
  // (any size, top-down). `modelResult`, when given, receives the model
  // iterations' result (before the jaw refinement) in frame pixels. The
  // grey picture stays the caller's.
  bool Fit(const cv::Mat& grey, const FitBox& box, const AamModel& model,
           double* modelResult = nullptr);

  // The working frame of a grey picture: resized to 640 x 480 unless it has
  // that size, as doubles by rows; returns the box scaled into the frame.
  static FitBox PrepareFrame(const cv::Mat& grey, const FitBox& box, std::vector<double>& I);

  // The search in the 640 x 480 frame I (doubles by rows, row 0 at the top).
  // Does nothing without a box.
  static void Search(const std::vector<double>& I, double* modelResult, double* out,
                     const FitBox* box, const AamModel& model);

  // The start placement N((a, 0, cx, cy))(s0) with a = factor * sqrt(w * h).
  static void StartPlacement(const AamModel& model, const FitBox& box, double factor, double* out);

  // Applies the inverse of the pose q = (a, b, tx, ty) to a shape of n points.
  static void InversePose(const double* shape, int n, const double* q, double* out);
  // Applies the pose q to a shape of n points.
  static void ApplyPose(const double* shape, int n, const double* q, double* out);

  // Affine maps from each source triangle to its destination triangle; each
  // triangle is six doubles x1, y1, x2, y2, x3, y3. Returns false (maps left
  // constant at the first destination vertex) when a source triangle has no
  // area.
  static bool ComputeAffineCoefficients(const double* src, const double* dst, int count, Affine* out);

  // Positions of the texture pixels in the frame when the reference shape is
  // warped onto `shape`; uv holds (u, v) pairs.
  static void WarpTexturePixels(const double* shape, const AamModel& model, double* uv);

  // Samples the frame at the warped texture pixels. Returns false when a pixel
  // falls outside the frame.
  static bool SampleTexture(const std::vector<double>& I, const double* uv, double* texture);

  // Composes the update (dq, dp) with the current shape C into U.
  static void ComposeUpdate(const double* C, const AamModel& model, const double* dp,
                            const double* dq, double* U);

  // Unit normals of a polyline of n points given as (x, y) pairs, with
  // neighbour tables numbered from 1; output n x components, then n y
  // components. A point without a direction gets a zero normal.
  static void ComputeNormals(const double* points, int n, const int* previous, const int* next,
                             double* out);

  // The plausibility test on a fitted shape for a box of w x h.
  static bool Plausible(const double* shape, int w, int h);
};

// The pose basis N of a mean shape s0 (120 x 4 by rows): row i is
// (s0x, -s0y, 1, 0) and row 60 + i is (s0y, s0x, 0, 1).
void PoseBasis(const std::vector<double>& s0, double* basis);

// Least-squares pose of a shape: q = G^-1 N^T (U - s0) with G = N^T N.
class PoseFit {
 public:
  explicit PoseFit(const std::vector<double>& s0);
  bool ok() const { return ok_; }  // false when G cannot be inverted
  void Fit(const double* U, double* q) const;

 private:
  std::vector<double> s0_;
  double basis_[2 * kLandmarks * 4];
  double gInverse_[16];
  bool ok_ = false;
};

// Gathers triangle t's vertices of a 60-point shape as six doubles.
void TriangleVertices(const double* shape, const std::vector<std::int32_t>& triangles, double* out);

}  // namespace orvalis
