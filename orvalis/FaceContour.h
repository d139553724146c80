#pragma once
// The work behind the two exports, on a plain view of a picture's memory, so
// that it does not depend on how the caller's image class stores its pixels.
#include <opencv2/core.hpp>

#include "base/WinTypes.h"

#include <cstddef>

#include "orvalis/AamModel.h"
#include "orvalis/Orvalis.h"

namespace orvalis {

// A picture in memory: rows bottom-up (row 0 is the bottom), each `stride`
// bytes; 1, 4, 8 bits per pixel index `palette`, 24 bits are BGR, 32 bits BGRA.
struct PictureView {
  int width = 0;
  int height = 0;
  int bpp = 0;
  BYTE* bits = nullptr;
  std::size_t stride = 0;
  const RGBQUAD* palette = nullptr;
  int paletteSize = 0;
};

// Returns true when the view describes readable memory of a supported depth.
bool IsUsable(const PictureView& picture);

// The rectangle cut around a face box: columns left..right-1 and top-down
// rows top..bottom-1.
struct CropRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Widens the box by half its size on every side, pads it to 4:3 and clamps it
// to a W x H picture. Returns false for an empty or inverted box, a box wider
// or taller than the picture (no face the picture holds), a box that does not
// overlap the picture, or a rectangle with nothing left after clamping.
bool ComputeCropRect(const FaceBox& box, int W, int H, CropRect& out);

// The crop as an 8-bit grey picture, row 0 at the top. Colours go through
// the palette (a grey ramp gives its bytes back unchanged).
cv::Mat GreyCrop(const PictureView& picture, const CropRect& crop);

// Fits `model` in `box` of the picture and appends 60 points to `out`.
// Returns 1, or 0 with `out` unchanged for a box that does not fit the picture.
int FitFaceContour(const PictureView& picture, const FaceBox& box, const AamModel& model,
                   ContourPoints& out);

// FindFaceContour on a view: loads "AAM_data.out" from the current directory.
int FindFaceContourIn(const PictureView& picture, const FaceBox* box, ContourPoints* out);

// FaceWarp on a view: changes pixel values only (never an alpha plane).
int FaceWarpIn(PictureView& picture, const ContourPoints* from, const ContourPoints* to);

}  // namespace orvalis
