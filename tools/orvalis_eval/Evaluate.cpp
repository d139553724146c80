/*
 * Measures the contour fitter on random synthetic faces whose true landmarks are known. Evaluate
 * draws each face, disturbs its lighting and box, times FitFaceContour, and compares both the
 * fitted shape and the start placement from StartShape with the truth. NormalisedError turns each
 * comparison into a fraction of the eye distance, and Median condenses the values per face into
 * the summary.
 */
#include "tools/orvalis_eval/Evaluate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "orvalis/ContourFitter.h"
#include "orvalis/FaceContour.h"
#include "tools/orvalis_synth/Picture.h"

namespace orvalis::eval {

namespace {
// Shapes are flat arrays of 2 * N doubles, with the x of landmark i at index i and its y at N + i.
constexpr int N = kLandmarks;

void EyeCentre(const double* s, int a, int b, int c, int d, double& x, double& y) {
  x = 0.25 * (s[a] + s[b] + s[c] + s[d]);
  y = 0.25 * (s[N + a] + s[N + b] + s[N + c] + s[N + d]);
}
}  // namespace

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The eye distance comes from the true shape only, so a bad fit cannot change its own scale. A
// mean error of 3 pixels with eyes 60 apart gives 0.05.
double NormalisedError(const double* p, const double* t, bool jaw) {
  double x1, y1, x2, y2;
  EyeCentre(t, 26, 27, 29, 30, x1, y1);
  EyeCentre(t, 32, 33, 35, 36, x2, y2);
  const double iod = std::hypot(x2 - x1, y2 - y1);
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < N; ++i) {
    const bool isJaw = i >= 8 && i <= 24;
    if (isJaw != jaw) continue;
    sum += std::hypot(p[i] - t[i], p[N + i] - t[N + i]);
    ++count;
  }
  return sum / count / iod;
}

bool StartShape(const AamModel& model, int W, int H, const FaceBox& box, double* out) {
  CropRect crop;
  if (!ComputeCropRect(box, W, H, crop)) return false;
  const int cw = crop.right - crop.left, ch = crop.bottom - crop.top;
  FitBox b{box.x0 - crop.left, box.y0 - crop.top, box.x1 - box.x0, box.y1 - box.y0};
  const bool resized = !(cw == kFrameWidth && ch == kFrameHeight);
  // A crop of another size has its box scaled into the fitter's frame here; the loop below scales
  // the landmarks back before adding the crop's corner.
  if (resized) {
    b.x = static_cast<int>(std::int64_t{b.x} * kFrameWidth / cw);
    b.y = static_cast<int>(std::int64_t{b.y} * kFrameHeight / ch);
    b.w = static_cast<int>(std::int64_t{b.w} * kFrameWidth / cw);
    b.h = static_cast<int>(std::int64_t{b.h} * kFrameHeight / ch);
  }
  CContourFitter::StartPlacement(model, b, 2.5, out);
  for (int i = 0; i < N; ++i) {
    out[i] = crop.left + (resized ? out[i] * cw / kFrameWidth : out[i]);
    out[N + i] = crop.top + (resized ? out[N + i] * ch / kFrameHeight : out[N + i]);
  }
  return true;
}

Summary Evaluate(const AamModel& model, unsigned seed, int count, const Perturbation& pert) {
  std::mt19937 rng(seed);
  synth::RandomOptions options;
  options.maxAngleDeg = pert.maxAngleDeg;
  Summary summary;
  std::vector<double> nme, start, jaw, ms;
  for (int f = 0; f < count; ++f) {
    synth::Face face = synth::RandomFace(rng, options);
    if (pert.gain != 1.0 || pert.bias != 0.0) face.picture.convertTo(face.picture, -1, pert.gain, pert.bias);
    FaceBox box = face.box;
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    const double cx = 0.5 * (box.x0 + box.x1) + pert.boxShift * w;
    const double cy = 0.5 * (box.y0 + box.y1) + pert.boxShift * h;
    // FaceBox takes both x values before the y values. A box from x 100 to 300 with shift 0.08 and
    // scale 1.1 gets centre 216 and half width 110, so it becomes 106 to 326.
    box = FaceBox{static_cast<std::int32_t>(std::lround(cx - 0.5 * w * pert.boxScale)),
                  static_cast<std::int32_t>(std::lround(cx + 0.5 * w * pert.boxScale)),
                  static_cast<std::int32_t>(std::lround(cy - 0.5 * h * pert.boxScale)),
                  static_cast<std::int32_t>(std::lround(cy + 0.5 * h * pert.boxScale))};
    const synth::OwnedPicture picture = synth::ToPicture(face.picture);
    ContourPoints points;
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = FitFaceContour(picture.view, box, model, points);
    const auto t1 = std::chrono::steady_clock::now();
    // A failed fit is left out of the medians and of above10, so summary.faces can hold fewer than
    // count entries.
    if (!ok) continue;
    double fitted[2 * N], startShape[2 * N];
    for (int i = 0; i < N; ++i) fitted[i] = points.xs[i], fitted[N + i] = points.ys[i];
    StartShape(model, face.picture.cols, face.picture.rows, box, startShape);
    FaceResult r;
    r.nme = NormalisedError(fitted, face.points.data(), false);
    r.jawNme = NormalisedError(fitted, face.points.data(), true);
    r.startNme = NormalisedError(startShape, face.points.data(), false);
    r.fitMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    nme.push_back(r.nme), start.push_back(r.startNme), jaw.push_back(r.jawNme), ms.push_back(r.fitMs);
    if (r.nme > 0.10) ++summary.above10;
    summary.faces.push_back(r);
  }
  summary.medianNme = Median(nme);
  summary.medianStartNme = Median(start);
  summary.medianJawNme = Median(jaw);
  summary.medianFitMs = Median(ms);
  return summary;
}

}  // namespace orvalis::eval
