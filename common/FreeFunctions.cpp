/*
 * Fits a picture's proportions into a rectangle by arithmetic alone, and reduces the outcome of an
 * atomic file copy to TRUE or FALSE, dropping the error code.
 */
#include "common/FreeFunctions.h"

#include "common/FileCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void FitRectToAspect(RECT* rect, int width, int height) {
  if (rect == nullptr || width <= 0 || height <= 0) return;
  // 64-bit sides: a rectangle spanning most of the LONG range must not overflow.
  const int64_t W = int64_t(rect->right) - rect->left;
  const int64_t H = int64_t(rect->bottom) - rect->top;
  if (W <= 0 || H <= 0) return;

  const double g = double(height) / double(width);
  if (g > double(H) / double(W)) {
    // The picture is relatively taller: narrow the rectangle.
    const int64_t n = std::clamp<int64_t>(int64_t(double(H) / g), 0, W);
    const int64_t d = std::min((W - n + 5) / 2, W / 2);
    rect->left = LONG(rect->left + d);
    rect->right = LONG(rect->right - d);
  } else {
    const int64_t n = std::clamp<int64_t>(int64_t(double(W) * g), 0, H);
    // For a 100 x 100 rectangle and a 200 x 100 picture, n is 50 and d is 27, so the height
    // becomes 46. The cap at H / 2 keeps top from passing bottom: H = 3 gives d = 1.
    const int64_t d = std::min((H - n + 5) / 2, H / 2);
    rect->top = LONG(rect->top + d);
    rect->bottom = LONG(rect->bottom - d);
  }
}

BOOL CopyFileBinary(const std::filesystem::path& source, const std::filesystem::path& destination) {
  std::error_code ec;
  return pel::CopyFileAtomically(source, destination, ec) == pel::CopyResult::Copied ? TRUE : FALSE;
}
