/*
 * Reduces a closed box to its top-most corner, the lengths of the two edges meeting there and the
 * angle of one of them.
 */
#include "workspace/tools/BoxSelection.h"

#include <cmath>

bool RotatedBoxFromCorners(const std::vector<POINT>& corners, RotatedBox& box) {
  if (corners.size() != 5) return false;
  int k = 0;
  for (int i = 1; i < 4; ++i) {
    const POINT& p = corners[size_t(i)];
    const POINT& best = corners[size_t(k)];
    if (p.y < best.y || (p.y == best.y && p.x <= best.x)) k = i;
  }
  const POINT& top = corners[size_t(k)];
  const POINT& prev = corners[size_t(k == 0 ? 3 : k - 1)];
  // k is at most 3, so k + 1 stays within the five points.
  const POINT& next = corners[size_t(k + 1)];  // point 4 closes the box
  const double hx = double(top.x) - prev.x, hy = double(top.y) - prev.y;
  const double wx = double(next.x) - top.x, wy = double(next.y) - top.y;
  box.x = top.x;
  box.y = top.y;
  box.height = long(std::trunc(std::sqrt(hx * hx + hy * hy)));
  box.width = long(std::trunc(std::sqrt(wx * wx + wy * wy)));
  // Example: top (10, 0) and next (13, 4) give width 5 and angle about 0.927.
  box.angle = float(std::atan2(wy, wx));
  return true;
}
