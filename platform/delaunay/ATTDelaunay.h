#pragma once
// Delaunay triangulation of a small planar point set.
#include <cstdint>

extern "C" {
// Triangulates the n points (x[i], y[i]) and writes three point indices
// (counted from 0) per triangle into `tri`, which must have room for 2n
// triangles (6n integers). Returns the number of triangles.
//
// CONTRACT: every triangle (i1, i2, i3) has
//   area2 = x3*y2 - x2*y3 + x2*y1 + x1*y3 - x3*y1 - x1*y2 > 0,
// that is, its vertices run counter-clockwise on screen (y pointing down).
// Exact duplicates of an earlier point get no triangle; fewer than three
// distinct points, all points on one line, or a non-finite coordinate give 0.
// Points on one circle are triangulated in some valid way (no point lies
// strictly inside any triangle's circumcircle).
int ATTDelaunay(const double* x, const double* y, int n, std::int32_t* tri);
}
