#pragma once
// The Shift box of the selection tool: five closed corners in picture pixels
// (y downwards). Crop and Cut take the rotated rectangle it stands for.
#include "base/WinTypes.h"

#include <vector>

struct RotatedBox {
  long x = 0;  // the top-most corner (top-down rows)
  long y = 0;
  long width = 0;   // along the edge to the next corner
  long height = 0;  // along the edge to the previous corner
  float angle = 0;  // of the width edge, radians, clockwise on screen
};

// The rotated rectangle of a box of exactly five points (the fifth closes
// it): among points 0..3 the top-most corner (smallest y, then smallest x; a
// later point wins an exact tie), width and height truncated. False for any
// other number of points.
bool RotatedBoxFromCorners(const std::vector<POINT>& corners, RotatedBox& box);
