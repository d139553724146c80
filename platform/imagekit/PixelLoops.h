#pragma once
// Internal loops shared by the kit's operations.
#include <cstdlib>

#include "WinTypes.h"

class CxImage;

namespace cxpixel {

// Maps the blue, green and red values of every pixel inside the selection
// through the three tables; palette pictures without a selection map their
// palette, with one they are raised to 24 bits first. Polls escape per row.
bool ApplyTables(CxImage& img, const BYTE* tb, const BYTE* tg, const BYTE* tr);

// Calls f(x, y) for every pixel of the Bresenham line from (x0, y0) to (x1, y1),
// both ends included, in order from the first point.
template <class F>
void ForEachLinePixel(long x0, long y0, long x1, long y1, F f) {
  const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    f(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    const long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace cxpixel
