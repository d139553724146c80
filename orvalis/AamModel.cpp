/*
 * Moves a face model between its fixed binary layout and memory, and refuses a model whose numbers
 * would break the fitting. VisitBlocks holds the field order; parsing, loading and serialising
 * each pass it a visitor that copies one block at a time. Both ways of reading end in
 * ValidateModel, which also fills the pixel coordinates and the inverse Hessian, so a model filled
 * by hand must go through it before it is fitted. Saving writes the stored blocks only, and the
 * derived fields are computed again on the next read.
 */
#include "orvalis/AamModel.h"

#include <lapacke.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {

// Blocks are copied byte for byte between file and memory, so another byte order would give wrong
// numbers without an error.
static_assert(std::endian::native == std::endian::little,
              "the model file is little-endian; add byte swapping for this platform");

namespace {

// Walks the blocks of the file in order, for reading and for writing alike,
// so the layout is written down once.
template <typename Visitor>
void VisitBlocks(AamModel& m, Visitor&& visit) {
  // The order of these calls is the file format, so moving one breaks existing files. The counts
  // come from the constants and not from the vectors, so the vectors must still have the sizes
  // their initialisers gave them.
  visit(&m.reserved1, 1);
  visit(&m.reserved2, 1);
  visit(m.reservedReals, 4);
  visit(m.modeLimits.data(), kModes);
  visit(m.triangles.data(), 3 * kTriangles);
  visit(m.pixelIndices.data(), kPixels);
  visit(m.referenceShape.data(), 2 * kLandmarks);
  visit(m.meanShape.data(), 2 * kLandmarks);
  visit(m.shapeModes.data(), 2 * kLandmarks * kModes);
  visit(m.hessian.data(), kParams * kParams);
  visit(m.pixelTriangles.data(), kPixels);
  visit(m.meanTexture.data(), kPixels);
  visit(m.steepestDescent.data(), kPixels * kParams);
}

// Returns nothing, so callers write "return Fail(...), false". The error pointer may be null when
// the caller wants no text.
void Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool AllFinite(const std::vector<double>& v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

// Twice the signed area of triangle t of a shape laid out as 60 x then 60 y.
double TriangleArea(const std::vector<double>& shape, const std::vector<std::int32_t>& tris, int t) {
  // The file numbers landmarks from 1, the arrays start at 0.
  const int i1 = tris[3 * t] - 1, i2 = tris[3 * t + 1] - 1, i3 = tris[3 * t + 2] - 1;
  const double* x = shape.data();
  const double* y = shape.data() + kLandmarks;
  // The sign depends on the winding of the corners, so the caller compares the absolute value.
  return (x[i2] - x[i1]) * (y[i3] - y[i1]) - (x[i3] - x[i1]) * (y[i2] - y[i1]);
}

// Measures each area against the square of the largest x or y extent, so the test does not depend
// on the units of the shape. With an extent of 100, twice the area must exceed 1e-12 * 10000 =
// 1e-8.
bool NonDegenerate(const std::vector<double>& shape, const std::vector<std::int32_t>& tris) {
  double span = 0.0;
  for (int i = 0; i < kLandmarks; ++i)
    for (int j = 0; j < kLandmarks; ++j)
      span = std::max({span, std::fabs(shape[i] - shape[j]),
                       std::fabs(shape[kLandmarks + i] - shape[kLandmarks + j])});
  // With all landmarks on one point the limit itself would be zero.
  if (span <= 0.0) return false;
  for (int t = 0; t < kTriangles; ++t)
    if (!(std::fabs(TriangleArea(shape, tris, t)) > 1e-12 * span * span)) return false;
  return true;
}

}  // namespace

// The order matters: the index ranges are checked before the area tests and the pixel coordinates
// use those indices.
bool ValidateModel(AamModel& m, std::string* error) {
  const double reals[4] = {m.reservedReals[0], m.reservedReals[1], m.reservedReals[2],
                           m.reservedReals[3]};
  for (double d : reals)
    if (!std::isfinite(d)) return Fail(error, "reserved value is not a finite number"), false;
  if (!AllFinite(m.modeLimits) || !AllFinite(m.referenceShape) || !AllFinite(m.meanShape) ||
      !AllFinite(m.shapeModes) || !AllFinite(m.hessian) || !AllFinite(m.meanTexture) ||
      !AllFinite(m.steepestDescent))
    return Fail(error, "a value is not a finite number"), false;
  // Marks the landmarks that triangles use. One outside the mesh would get no contribution when
  // ContourFitter averages over triangles. The message below counts landmarks from 0, while the
  // triangle message shows the stored number, which counts from 1.
  std::vector<char> used(kLandmarks, 0);
  for (std::int32_t v : m.triangles) {
    if (v < 1 || v > kLandmarks)
      return Fail(error, "triangle index " + std::to_string(v) + " outside 1..60"), false;
    used[v - 1] = 1;
  }
  for (int i = 0; i < kLandmarks; ++i)
    if (!used[i]) return Fail(error, "landmark " + std::to_string(i) + " in no triangle"), false;
  for (std::int32_t v : m.pixelIndices)
    if (v < 1 || v > kFrameWidth * kFrameHeight)
      return Fail(error, "pixel index " + std::to_string(v) + " outside 1..307200"), false;
  for (std::int32_t v : m.pixelTriangles)
    if (v < 1 || v > kTriangles)
      return Fail(error, "pixel triangle " + std::to_string(v) + " outside 1..97"), false;
  if (!NonDegenerate(m.referenceShape, m.triangles))
    return Fail(error, "a triangle of the reference shape has no area"), false;
  if (!NonDegenerate(m.meanShape, m.triangles))
    return Fail(error, "a triangle of the mean shape has no area"), false;

  m.pixelX.resize(kPixels);
  m.pixelY.resize(kPixels);
  for (int j = 0; j < kPixels; ++j) PixelCoordinates(m.pixelIndices[j], m.pixelX[j], m.pixelY[j]);

  // Works on a copy, because LAPACK factors and inverts in place and the stored Hessian must stay
  // as it is for SerializeModel.
  m.hessianInverse = m.hessian;
  lapack_int pivots[kParams];
  lapack_int info =
      LAPACKE_dgetrf(LAPACK_ROW_MAJOR, kParams, kParams, m.hessianInverse.data(), kParams, pivots);
  // A zero pivot makes the factorisation report a positive info, and the inversion is then
  // skipped. The finite check after it catches a nearly singular matrix whose inverse overflows.
  if (info == 0)
    info = LAPACKE_dgetri(LAPACK_ROW_MAJOR, kParams, m.hessianInverse.data(), kParams, pivots);
  if (info != 0 || !AllFinite(m.hessianInverse))
    return Fail(error, "the Hessian cannot be inverted"), false;
  return true;
}

// A wrong size leaves the model untouched, but after a validation failure it already holds the
// rejected values, so callers must not use it when this returns false.
bool ParseModel(const unsigned char* data, std::size_t size, AamModel& m, std::string* error) {
  if (size != kModelFileBytes)
    return Fail(error, "model file has " + std::to_string(size) + " bytes, expected " +
                           std::to_string(kModelFileBytes)),
           false;
  std::size_t offset = 0;
  // The exact size checked above keeps each copy inside the input.
  VisitBlocks(m, [&](auto* dst, std::size_t count) {
    const std::size_t bytes = count * sizeof(*dst);
    std::memcpy(dst, data + offset, bytes);
    offset += bytes;
  });
  return ValidateModel(m, error);
}

bool LoadModel(const std::string& path, AamModel& m, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot open " + path + ": " + std::strerror(errno)), false;
  // Closes the descriptor on each return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor and not the path, so the answer is about the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(error, path + " is not a regular file"), false;
  if (static_cast<std::size_t>(st.st_size) != kModelFileBytes)
    return Fail(error, "model file has " + std::to_string(st.st_size) + " bytes, expected " +
                           std::to_string(kModelFileBytes)),
           false;
  // Each block is read straight into its field.
  bool complete = true;
  VisitBlocks(m, [&](auto* dst, std::size_t count) {
    auto* bytes = reinterpret_cast<unsigned char*>(dst);
    const std::size_t size = count * sizeof(*dst);
    std::size_t done = 0;
    // A read may deliver less than asked for, so it continues from where it stopped; an
    // interrupted one is repeated. End of file or an error clears the flag, which also makes the
    // remaining blocks skip their loops.
    while (complete && done < size) {
      const ssize_t got = ::read(fd, bytes + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) complete = false;
      else done += static_cast<std::size_t>(got);
    }
  });
  if (!complete) return Fail(error, "cannot read " + path), false;
  return ValidateModel(m, error);
}

std::vector<unsigned char> SerializeModel(const AamModel& model) {
  std::vector<unsigned char> bytes(kModelFileBytes);
  std::size_t offset = 0;
  // The cast is needed because VisitBlocks takes a mutable model for the readers' sake; this
  // visitor only reads from it.
  VisitBlocks(const_cast<AamModel&>(model), [&](auto* src, std::size_t count) {
    const std::size_t n = count * sizeof(*src);
    std::memcpy(bytes.data() + offset, src, n);
    offset += n;
  });
  return bytes;
}

// Writes a complete temporary file first and then renames it over the target, so a failed write
// leaves the previous model in place. The model is not validated here.
bool SaveModel(const std::string& path, const AamModel& model, std::string* error) {
  const std::vector<unsigned char> bytes = SerializeModel(model);
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return Fail(error, "cannot create " + temp), false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may reach the disk only on closing, so a failure there counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return Fail(error, "cannot write " + path), false;
  }
  return true;
}

}  // namespace orvalis
