#pragma once
// Helpers over the picture kit's CxImage: drawing a picture fitted into a
// frame, brightness/contrast with a colour shift, and the contour refinement
// of a picture's outline.
#include "base/WinTypes.h"

#include <vector>

class CxImage;
class QPainter;

// A place on a view where one picture is drawn.
struct tagIMAGE_FRAME {
  RECT rect{};
  CxImage* image = nullptr;  // not owned

  // Draws the picture stretched into the frame's rectangle shrunk, centred,
  // to the picture's aspect ratio (FitRectToAspect), without smoothing.
  // Returns TRUE when it drew; without a valid picture nothing is drawn.
  long DrawImageFitted(QPainter* dc) const;
};
using IMAGE_FRAME = tagIMAGE_FRAME;

// The kit's brightness and contrast change, then its colour shift; returns 1.
// A null or empty picture is left alone.
int AdjustLightAndShiftRGB(CxImage* image, int brightness, int contrast, int red, int green, int blue);

// Moves the points of a closed outline, in the picture's own coordinates (x
// from the left, y from the bottom row), onto the picture's edges; returns 1.
// Palette pictures are read through their palette. See Snake.h.
int RefineContourWithSnake(CxImage* image, std::vector<POINT>& points);
