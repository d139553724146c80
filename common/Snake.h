#pragma once
// Refinement of a closed outline by a greedy active contour ("snake"): each
// point moves, within a small window, towards strong edges of the picture
// while the outline stays smooth and evenly spaced. Widget-free.
#include "base/WinTypes.h"

#include <vector>

// A picture as the refinement reads it: rows as stored, point y = stored row.
// SYNC: the picture kit stores rows bottom-up, so points given in its pixel
// coordinates (y from the bottom row) line up with its rows without a flip.
struct SnakeImageView {
  const BYTE* bits = nullptr;        // first stored row
  int width = 0;
  int height = 0;
  int stride = 0;                    // bytes from one stored row to the next
  int bitsPerPixel = 24;             // 24: blue, green, red; 8: palette index or grey
  const RGBQUAD* palette = nullptr;  // 8 bits: the indices' colours; null: the bytes are grey values
  int paletteSize = 0;
};

// Moves the points of a closed outline (last joins first) onto the picture's
// edges; returns 1. Points outside the picture are first brought to its
// nearest edge pixel. With fewer than 3 points, or a picture that is not an
// 8- or 24-bit picture with consistent sizes, the points are left as they are.
// The contour is weighted alpha 3, beta 5, gamma 2 over a 9 x 9 search window,
// with at most 50 passes, stopping after a pass that moved at most one point.
int RefineContourWithSnake(const SnakeImageView& picture, std::vector<POINT>& points);
