#pragma once
// The face model file "AAM_data.out": 16 blocks back to back, no header, all
// values little-endian int32 or IEEE double. Layout (offset: count x type):
//      0: 1 int32 reserved            4: 1 int32 reserved
//      8: 4 double reserved          40: 14 double modeLimits
//    152: 291 int32 triangles (landmark numbers from 1)
//   1316: 32883 int32 pixelIndices (column-major index in 480 rows, from 1)
// 132848: 120 double referenceShape (texture frame pixels; 60 x then 60 y)
// 133808: 120 double meanShape s0 (normalised; 60 x then 60 y)
// 134768: 1680 double shapeModes (120 x 14 by rows)
// 148208: 324 double hessian (18 x 18; a, b, tx, ty, p0..p13)
// 150800: 32883 int32 pixelTriangles (from 1)
// 282332: 32883 double meanTexture (grey 0..255)
// 545396: 591894 double steepestDescent (32883 x 18 by rows)
// 5280548 bytes in all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

inline constexpr int kLandmarks = 60;
inline constexpr int kTriangles = 97;
inline constexpr int kModes = 14;
inline constexpr int kPose = 4;
inline constexpr int kParams = kPose + kModes;  // 18
inline constexpr int kPixels = 32883;
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr std::size_t kModelFileBytes = 5280548;
inline constexpr const char* kModelFileName = "AAM_data.out";

struct AamModel {
  // Stored blocks.
  std::int32_t reserved1 = 0;
  std::int32_t reserved2 = 0;
  double reservedReals[4] = {0, 0, 0, 0};
  std::vector<double> modeLimits = std::vector<double>(kModes);
  std::vector<std::int32_t> triangles = std::vector<std::int32_t>(3 * kTriangles);
  std::vector<std::int32_t> pixelIndices = std::vector<std::int32_t>(kPixels);
  std::vector<double> referenceShape = std::vector<double>(2 * kLandmarks);
  std::vector<double> meanShape = std::vector<double>(2 * kLandmarks);
  std::vector<double> shapeModes = std::vector<double>(2 * kLandmarks * kModes);
  std::vector<double> hessian = std::vector<double>(kParams * kParams);
  std::vector<std::int32_t> pixelTriangles = std::vector<std::int32_t>(kPixels);
  std::vector<double> meanTexture = std::vector<double>(kPixels);
  std::vector<double> steepestDescent = std::vector<double>(static_cast<std::size_t>(kPixels) * kParams);

  // Derived by ValidateModel: texture pixel coordinates (x = ceil(v/480),
  // y = v mod 480) and the inverse Hessian (18 x 18 by rows).
  std::vector<double> pixelX, pixelY;
  std::vector<double> hessianInverse;
};

// Texture pixel coordinates of a pixel index v (from 1).
inline void PixelCoordinates(std::int32_t v, double& x, double& y) {
  x = static_cast<double>((v + kFrameHeight - 1) / kFrameHeight);
  y = static_cast<double>(v % kFrameHeight);
}

// Checks every count, index range and value of `model` and derives the pixel
// coordinates and the inverse Hessian. On failure returns false and says why.
bool ValidateModel(AamModel& model, std::string* error);

// Reads a model from bytes (exactly kModelFileBytes) and validates it.
bool ParseModel(const unsigned char* data, std::size_t size, AamModel& model, std::string* error);

// Opens `path` read-only, checks its size, reads and validates the model.
bool LoadModel(const std::string& path, AamModel& model, std::string* error);

// The exact file bytes of `model`.
std::vector<unsigned char> SerializeModel(const AamModel& model);

// Writes the model to `path` through a temporary file in the same folder.
bool SaveModel(const std::string& path, const AamModel& model, std::string* error);

}  // namespace orvalis
