#pragma once
// Internal loops shared by the kit's operations.
#include <cstdlib>

namespace cxpixel {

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
