#pragma once
// Public interface of liborvalis: face landmarks and face warping.
//
// FindFaceContour fits the 60 landmarks of the face model to the face inside
// a box of a portrait; FaceWarp deforms a picture so that what lies at one
// landmark set moves to another. Landmark numbering and meaning:
// LandmarkScheme.h. The face model is the file "AAM_data.out", read from the
// process's current directory on every FindFaceContour call.
#include <cstdint>
#include <vector>

class CxImage;

// The face box in picture pixels, top-down. Field order is x0, x1, y0, y1.
struct FaceBox {
  std::int32_t x0;  // left edge
  std::int32_t x1;  // right edge
  std::int32_t y0;  // top edge
  std::int32_t y1;  // bottom edge
};

// Landmark lists: point i is (xs[i], ys[i]), top-down picture pixels.
struct ContourPoints {
  std::vector<double> xs;
  std::vector<double> ys;
};

#define ORVALIS_EXPORT __attribute__((visibility("default")))

extern "C" {
// Fits the face model inside `box` and appends the 60 landmarks to `out`
// (whatever `out` held stays in front). The picture is not changed.
// Returns 1 on success; 0 (and appends nothing) when a pointer is null, the
// box is empty or outside the picture, the picture is empty, or the model file
// is missing or invalid (the reason goes to stderr).
ORVALIS_EXPORT int FindFaceContour(CxImage* image, const FaceBox* box, ContourPoints* out);

// Moves what lies at the `from` landmarks to the `to` landmarks, in place.
// Returns 0 and leaves the picture as it was when the four lists do not all
// have one size or hold a value that is not finite; 1 otherwise.
ORVALIS_EXPORT int FaceWarp(CxImage* image, const ContourPoints* from, const ContourPoints* to);
}
