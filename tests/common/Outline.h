#pragma once
// Outlines for the contour tests.
#include "base/WinTypes.h"

#include <cmath>
#include <numbers>
#include <vector>

// n points on a circle, rounded to whole pixels, in order around it.
inline std::vector<POINT> circle(int n, double cx, double cy, double radius) {
  std::vector<POINT> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back({LONG(std::lround(cx + radius * std::cos(a))), LONG(std::lround(cy + radius * std::sin(a)))});
  }
  return pts;
}
