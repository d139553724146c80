/*
 * Builds an AamModel from annotated pictures. Train turns the samples into frames with ToFrame,
 * averages the mean shape, finds the shape modes, picks the reference shape and its pixels,
 * samples the textures and ends with the steepest-descent images and the Hessian. Each stage reads
 * what earlier ones left behind, so their order is fixed, and a failure midway leaves the model
 * partly written. Frame preparation, warping and sampling go through CContourFitter, so training
 * sees the data that its functions produce.
 */
#include "tools/orvalis_train/Trainer.h"

#include <cblas.h>
#include <lapacke.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

#include "orvalis/ContourFitter.h"
#include "orvalis/FaceContour.h"
#include "orvalis/LandmarkScheme.h"
#include "orvalis/ShapeWarp.h"
#include "tools/orvalis_synth/SynthFace.h"

namespace orvalis::train {

namespace {

constexpr int N = kLandmarks;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Eigen decomposition of a symmetric n x n matrix (row-major, overwritten by
// the eigenvectors as columns); eigenvalues ascending.
bool SymmetricEigen(std::vector<double>& a, int n, std::vector<double>& values) {
  values.resize(n);
  // LAPACK reads just the upper triangle. The eigenvector for values[k] is a[r * n + k] over r,
  // and both outputs count only when this returns true.
  return LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'V', 'U', n, a.data(), n, values.data()) == 0;
}

// Removes from v its components along the orthonormal vectors in `basis`.
void ProjectOut(std::vector<double>& v, const std::vector<std::vector<double>>& basis) {
  const int n = static_cast<int>(v.size());
  for (const auto& b : basis) {
    const double d = cblas_ddot(n, b.data(), 1, v.data(), 1);
    cblas_daxpy(n, -d, b.data(), 1, v.data(), 1);
  }
}

// Appends v to an orthonormal basis (Gram-Schmidt, twice for accuracy);
// returns false when v is (nearly) in its span.
bool AddToBasis(std::vector<double> v, std::vector<std::vector<double>>& basis) {
  const int n = static_cast<int>(v.size());
  const double before = cblas_dnrm2(n, v.data(), 1);
  ProjectOut(v, basis);
  ProjectOut(v, basis);
  const double norm = cblas_dnrm2(n, v.data(), 1);
  // The limit is relative to the length v came in with. A zero vector fails the test, and so does
  // NaN, because the comparisons are negated. Train ignores the result: a dependent vector just
  // leaves the basis shorter.
  if (!(norm > 1e-9 * before) || !(norm > 0.0)) return false;
  cblas_dscal(n, 1.0 / norm, v.data(), 1);
  basis.push_back(std::move(v));
  return true;
}

// The pixels of the texture frame inside the mesh of `shape`: (x, y) with x in
// 1..640 and y in 1..479, in index order, with their triangle (from 0).
struct TexturePixel {
  int x, y, triangle;
  // Weights of the triangle's three corners; steepest in Train pairs w[v] with corner v of
  // kMeshTriangles.
  double w[3];
};

std::vector<TexturePixel> PixelsInside(const double* shape) {
  CTriMesh mesh;
  for (int i = 0; i < N; ++i) mesh.AddPoint({shape[i], shape[N + i]});
  for (const auto& t : kMeshTriangles) mesh.AddTriangle(t[0], t[1], t[2]);
  std::vector<TexturePixel> out;
  const int x0 = std::max(1, static_cast<int>(std::floor(*std::min_element(shape, shape + N))));
  const int x1 = std::min(kFrameWidth, static_cast<int>(std::ceil(*std::max_element(shape, shape + N))));
  const int y0 = std::max(1, static_cast<int>(std::floor(*std::min_element(shape + N, shape + 2 * N))));
  const int y1 = std::min(kFrameHeight - 1,
                          static_cast<int>(std::ceil(*std::max_element(shape + N, shape + 2 * N))));
  // x is the outer loop so that the pixels come out in rising index order, column by column; Train
  // relies on this when it cuts the surplus from the end.
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      TexturePixel p{x, y, 0, {0, 0, 0}};
      if (mesh.IsInside({double(x), double(y)}, p.triangle, p.w[0], p.w[1], p.w[2])) out.push_back(p);
    }
  return out;
}

}  // namespace

bool ToFrame(const Sample& s, FrameSample& out) {
  CropRect crop;
  if (s.picture.empty() || !ComputeCropRect(s.box, s.picture.cols, s.picture.rows, crop)) return false;
  const cv::Mat region = s.picture(cv::Rect(crop.left, crop.top, crop.right - crop.left,
                                            crop.bottom - crop.top));
  cv::Mat grey;
  if (region.channels() == 3)
    cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
  else
    grey = region.clone();
  const FitBox box{s.box.x0 - crop.left, s.box.y0 - crop.top, s.box.x1 - s.box.x0,
                   s.box.y1 - s.box.y0};
  const FitBox scaled = CContourFitter::PrepareFrame(grey, box, out.frame);
  out.boxX = scaled.x, out.boxY = scaled.y, out.boxW = scaled.w, out.boxH = scaled.h;
  for (int i = 0; i < N; ++i) {
    // Shift into the crop, then stretch to the frame: x = 300 in a crop that starts at 100 and is
    // 400 wide becomes 200 * 640 / 400 = 320. Width and height scale separately.
    out.points[i] = (s.points[i] - crop.left) * kFrameWidth / grey.cols;
    out.points[N + i] = (s.points[N + i] - crop.top) * kFrameHeight / grey.rows;
  }
  return true;
}

bool Train(const std::vector<Sample>& samples, const Options& options, AamModel& m,
           std::string* error, Report* report) {
  std::vector<FrameSample> frames;
  for (const Sample& s : samples) {
    FrameSample f;
    if (ToFrame(s, f)) frames.push_back(std::move(f));
  }
  const int count = static_cast<int>(frames.size());
  // Samples that ToFrame rejects are dropped silently, so this counts the usable ones, and the
  // shape averages below divide by it.
  if (count < kModes + 2) return Fail(error, "too few usable training pictures");

  // Mean shape, calibrated so that the start placement is unbiased.
  std::fill(m.meanShape.begin(), m.meanShape.end(), 0.0);
  for (const FrameSample& f : frames) {
    // A 200 x 240 box at (220, 100) gives scale 1 + 2.5 * sqrt(48000), about 548.7, and the centre
    // (320, 244), three fifths down. The centre divisions truncate, and the 64-bit product keeps
    // the area from overflowing.
    const double scale = 1.0 + 2.5 * std::sqrt(static_cast<double>(std::int64_t{f.boxW} * f.boxH));
    const double cx = f.boxX + f.boxW / 2, cy = f.boxY + (3 * f.boxH) / 5;
    for (int i = 0; i < N; ++i) {
      m.meanShape[i] += (f.points[i] - cx) / scale / count;
      m.meanShape[N + i] += (f.points[N + i] - cy) / scale / count;
    }
  }
  for (int t = 0; t < kTriangles; ++t)
    for (int k = 0; k < 3; ++k) m.triangles[3 * t + k] = kMeshTriangles[t][k] + 1;

  // Shape modes: residuals after the pose fit, outside the span of the pose basis.
  std::vector<std::vector<double>> poseBasis;
  {
    double basis[2 * N * 4];
    PoseBasis(m.meanShape, basis);
    for (int c = 0; c < 4; ++c) {
      std::vector<double> column(2 * N);
      for (int r = 0; r < 2 * N; ++r) column[r] = basis[4 * r + c];
      AddToBasis(std::move(column), poseBasis);
    }
  }
  std::vector<double> cov(2 * N * 2 * N, 0.0);
  const PoseFit pose(m.meanShape);
  if (!pose.ok()) return Fail(error, "the mean shape is degenerate");
  for (const FrameSample& f : frames) {
    double q[4];
    pose.Fit(f.points.data(), q);
    std::vector<double> z(2 * N);
    // Undoing the fitted pose brings the landmarks into the units of the mean shape before the two
    // are compared. What still lies along the pose columns is then removed, or a mode could repeat
    // what the pose parameters do.
    CContourFitter::InversePose(f.points.data(), N, q, z.data());
    for (int r = 0; r < 2 * N; ++r) z[r] -= m.meanShape[r];
    ProjectOut(z, poseBasis);
    cblas_dger(CblasRowMajor, 2 * N, 2 * N, 1.0 / count, z.data(), 1, z.data(), 1, cov.data(), 2 * N);
  }
  std::vector<double> eigenvalues;
  if (!SymmetricEigen(cov, 2 * N, eigenvalues)) return Fail(error, "shape analysis failed");
  std::vector<double> shapeVariances;
  for (int k = 0; k < kModes; ++k) {
    const int col = 2 * N - 1 - k;  // largest first
    std::vector<double> mode(2 * N);
    for (int r = 0; r < 2 * N; ++r) mode[r] = cov[r * 2 * N + col];
    ProjectOut(mode, poseBasis);
    const double norm = cblas_dnrm2(2 * N, mode.data(), 1);
    for (int r = 0; r < 2 * N; ++r) m.shapeModes[r * kModes + k] = mode[r] / norm;
    // Rounding can push an eigenvalue slightly below zero, which would make the square root NaN.
    // The limit is nine standard deviations: variance 0.0004 gives 9 * 0.02 = 0.18.
    const double variance = std::max(eigenvalues[col], 0.0);
    m.modeLimits[k] = 9.0 * std::sqrt(variance);
    shapeVariances.push_back(variance);
  }

  // Reference shape: a similarity image of s0, centred in the texture frame,
  // scaled until the mesh holds enough pixel centres.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (int i = 0; i < N; ++i) {
    minX = std::min(minX, m.meanShape[i]), maxX = std::max(maxX, m.meanShape[i]);
    minY = std::min(minY, m.meanShape[N + i]), maxY = std::max(maxY, m.meanShape[N + i]);
  }
  auto reference = [&](double k) {
    std::vector<double> r(2 * N);
    for (int i = 0; i < N; ++i) {
      r[i] = kFrameWidth / 2.0 + k * (m.meanShape[i] - 0.5 * (minX + maxX));
      r[N + i] = kFrameHeight / 2.0 + k * (m.meanShape[N + i] - 0.5 * (minY + maxY));
    }
    return r;
  };
  // Bisection on the scale: hi keeps holding at least kPixels pixel centres, and lo starts at size
  // zero. The - 4 leaves at least two pixels free on each side.
  double lo = 0.0, hi = std::min((kFrameWidth - 4) / (maxX - minX), (kFrameHeight - 4) / (maxY - minY));
  if (PixelsInside(reference(hi).data()).size() < static_cast<std::size_t>(kPixels))
    return Fail(error, "the mesh cannot hold the texture in the frame");
  for (int step = 0; step < 40; ++step) {
    const double mid = 0.5 * (lo + hi);
    (PixelsInside(reference(mid).data()).size() >= static_cast<std::size_t>(kPixels) ? hi : lo) = mid;
  }
  // Take hi, not the last mid: hi was itself tested and holds enough pixels, so the resize below
  // can drop some but never adds empty ones.
  const double k = hi;
  const std::vector<double> R = reference(k);
  std::copy(R.begin(), R.end(), m.referenceShape.begin());
  std::vector<TexturePixel> pixels = PixelsInside(R.data());
  pixels.resize(kPixels);  // drop the surplus from the last column
  for (int j = 0; j < kPixels; ++j) {
    // Indices count from 1 down the columns: x = 2, y = 5 with a frame height of 480 gives 485.
    m.pixelIndices[j] = (pixels[j].x - 1) * kFrameHeight + pixels[j].y;
    m.pixelTriangles[j] = pixels[j].triangle + 1;
  }
  // The loader derives the pixel coordinates; the trainer needs them now.
  m.pixelX.resize(kPixels), m.pixelY.resize(kPixels);
  for (int j = 0; j < kPixels; ++j) PixelCoordinates(m.pixelIndices[j], m.pixelX[j], m.pixelY[j]);

  // Textures of the training faces, sampled as the fitter samples.
  std::vector<std::vector<double>> textures;
  std::vector<double> uv(2 * kPixels);
  for (const FrameSample& f : frames) {
    std::vector<double> t(kPixels);
    CContourFitter::WarpTexturePixels(f.points.data(), m, uv.data());
    // A face rejected here still counts in the mean shape and the modes above, but not in the
    // textures, so used can be less than count.
    if (CContourFitter::SampleTexture(f.frame, uv.data(), t.data())) textures.push_back(std::move(t));
  }
  const int used = static_cast<int>(textures.size());
  if (used < kModes + 2) return Fail(error, "too few faces lie inside their frame");
  std::fill(m.meanTexture.begin(), m.meanTexture.end(), 0.0);
  for (const auto& t : textures)
    for (int j = 0; j < kPixels; ++j) m.meanTexture[j] += t[j] / used;

  // Appearance subspace projected out of the update: 1, the mean, and the
  // leading modes of what remains.
  std::vector<std::vector<double>> appearance;
  // With the constant and the mean in the basis, a change of brightness or contrast of the mean
  // texture lies in their span and is projected out. AddToBasis strips the constant part from the
  // mean before storing it.
  AddToBasis(std::vector<double>(kPixels, 1.0), appearance);
  AddToBasis(m.meanTexture, appearance);
  {
    std::vector<std::vector<double>> residuals = textures;
    for (auto& r : residuals) ProjectOut(r, appearance);
    // This used x used matrix of dot products has the same nonzero eigenvalues as the kPixels x
    // kPixels one, and its eigenvectors are the weights that combine the residuals into modes.
    std::vector<double> gram(static_cast<std::size_t>(used) * used);
    for (int a = 0; a < used; ++a)
      for (int b = a; b < used; ++b)
        gram[a * used + b] = gram[b * used + a] =
            cblas_ddot(kPixels, residuals[a].data(), 1, residuals[b].data(), 1);
    std::vector<double> values;
    if (!SymmetricEigen(gram, used, values)) return Fail(error, "texture analysis failed");
    // With 50 faces and 12 modes, columns 49 down to 38 are taken, largest eigenvalue first.
    const int modes = std::min(options.appearanceModes, used - 1);
    for (int k2 = 0; k2 < modes; ++k2) {
      const int col = used - 1 - k2;
      std::vector<double> mode(kPixels, 0.0);
      for (int a = 0; a < used; ++a)
        cblas_daxpy(kPixels, gram[a * used + col], residuals[a].data(), 1, mode.data(), 1);
      AddToBasis(std::move(mode), appearance);
    }
  }

  // Gradient of the mean texture (scaled to 0..1) in the texture frame, plain
  // and smoothed over the texture (a masked Gaussian, so the background does
  // not bleed in).
  std::vector<int> where(static_cast<std::size_t>(kFrameWidth + 2) * (kFrameHeight + 2), -1);
  // The grid has a border of one cell, so a neighbour at x = 0 or just past the last column still
  // has an entry; -1 marks cells without a texture pixel.
  auto at = [&](int x, int y) -> int& { return where[(y + 1) * (kFrameWidth + 2) + (x + 1)]; };
  for (int j = 0; j < kPixels; ++j) at(pixels[j].x, pixels[j].y) = j;
  auto gradients = [&](const std::vector<double>& texture, std::vector<double>& gx, std::vector<double>& gy) {
    gx.assign(kPixels, 0.0), gy.assign(kPixels, 0.0);
    for (int j = 0; j < kPixels; ++j)
      for (int axis = 0; axis < 2; ++axis) {
        const int dx = axis == 0, dy = axis == 1;
        const int a = at(pixels[j].x - dx, pixels[j].y - dy), b = at(pixels[j].x + dx, pixels[j].y + dy);
        double d = 0.0;
        // Central difference inside, one-sided at the mesh edge, zero without neighbours. Values
        // 100, 110, 130 give 0.5 * 30 = 15 for the middle pixel; without the left neighbour it is
        // 20.
        if (a >= 0 && b >= 0) d = 0.5 * (texture[b] - texture[a]);
        else if (b >= 0) d = texture[b] - texture[j];
        else if (a >= 0) d = texture[j] - texture[a];
        (axis == 0 ? gx : gy)[j] = d / 255.0;
      }
  };
  std::vector<double> smoothTexture = m.meanTexture;
  if (options.gradientSigma > 0.0) {
    // The clone matters, since assigning a cv::Mat shares its pixels. Dividing the blurred value
    // by the blurred mask undoes the loss at the edge: where half the weight lies outside, an even
    // texture of 100 blurs to 50, and 50 / 0.5 is 100 again.
    cv::Mat value = cv::Mat::zeros(kFrameHeight + 2, kFrameWidth + 2, CV_64F), mask = value.clone();
    for (int j = 0; j < kPixels; ++j) {
      value.at<double>(pixels[j].y, pixels[j].x) = m.meanTexture[j];
      mask.at<double>(pixels[j].y, pixels[j].x) = 1.0;
    }
    cv::GaussianBlur(value, value, cv::Size(0, 0), options.gradientSigma);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), options.gradientSigma);
    for (int j = 0; j < kPixels; ++j)
      smoothTexture[j] = value.at<double>(pixels[j].y, pixels[j].x) / mask.at<double>(pixels[j].y, pixels[j].x);
  }
  std::vector<double> plainX, plainY, smoothX, smoothY;
  gradients(m.meanTexture, plainX, plainY);
  gradients(smoothTexture, smoothX, smoothY);
  // Jacobian of the shape in the texture frame: k [N(s0) | Phi], 120 x 18.
  std::vector<double> jac(2 * N * kParams);
  {
    double basis[2 * N * 4];
    PoseBasis(m.meanShape, basis);
    // Row i holds how the x of point i moves, row N + i its y. The factor k turns units of the
    // mean shape into pixels of the texture frame.
    for (int r = 0; r < 2 * N; ++r) {
      for (int c = 0; c < kPose; ++c) jac[r * kParams + c] = k * basis[4 * r + c];
      for (int c = 0; c < kModes; ++c) jac[r * kParams + kPose + c] = k * m.shapeModes[r * kModes + c];
    }
  }
  auto steepest = [&](const std::vector<double>& gxs, const std::vector<double>& gys) {
    std::vector<std::vector<double>> columns(kParams, std::vector<double>(kPixels, 0.0));
    for (int j = 0; j < kPixels; ++j) {
      const auto& tri = kMeshTriangles[pixels[j].triangle];
      for (int v = 0; v < 3; ++v) {
        const int i = tri[v];
        const double w = pixels[j].w[v];
        // A pixel moves by the weighted sum of its corners' moves, so the gradient times that
        // motion, summed over the three corners, tells how its value changes with parameter c.
        for (int c = 0; c < kParams; ++c)
          columns[c][j] += w * (gxs[j] * jac[i * kParams + c] + gys[j] * jac[(N + i) * kParams + c]);
      }
    }
    for (auto& column : columns) ProjectOut(column, appearance);
    return columns;
  };
  const auto smooth = steepest(smoothX, smoothY);
  const auto plain = options.mixedHessian ? steepest(plainX, plainY) : smooth;
  for (int j = 0; j < kPixels; ++j)
    for (int c = 0; c < kParams; ++c) m.steepestDescent[static_cast<std::size_t>(j) * kParams + c] = smooth[c][j];
  // Rows come from the smoothed images and columns from the plain ones, so with mixedHessian the
  // matrix need not be symmetric. Damping divides the step solved from it: 1.8 leaves about 0.56
  // of the full step.
  for (int r = 0; r < kParams; ++r)
    for (int c = 0; c < kParams; ++c)
      m.hessian[r * kParams + c] =
          options.damping * cblas_ddot(kPixels, smooth[r].data(), 1, plain[c].data(), 1);

  m.reserved1 = m.reserved2 = 0;
  std::fill(std::begin(m.reservedReals), std::end(m.reservedReals), 0.0);
  std::string why;
  if (!ValidateModel(m, &why)) return Fail(error, "trained model is invalid: " + why);
  if (report) {
    // Condition number from the singular values (the Hessian need not be symmetric).
    std::vector<double> h = m.hessian, values(kParams), superb(kParams);
    const bool svd = LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'N', 'N', kParams, kParams, h.data(), kParams,
                                    values.data(), nullptr, 1, nullptr, 1, superb.data()) == 0;
    report->samplesUsed = used;
    report->referenceScale = k;
    report->hessianCondition = svd && values.back() > 0 ? values.front() / values.back() : INFINITY;
    report->shapeVariances = shapeVariances;
  }
  return true;
}

std::vector<Sample> SyntheticSamples(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Sample> out;
  for (int i = 0; i < count; ++i) {
    // The generator carries on from face to face, so a larger count with the same seed begins with
    // the same faces as a smaller one.
    synth::Face face = synth::RandomFace(rng);
    Sample s;
    s.picture = std::move(face.picture);
    s.points = face.points;
    s.box = face.box;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace orvalis::train
