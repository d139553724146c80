#pragma once
// The 60-landmark scheme of our face model and its 97-triangle mesh.
//
// Numbers (from 0), "right" meaning picture right (the person's left):
//   0..3    right brow: top outer, top inner (1, the top of the face), bottom inner, bottom outer
//   4..7    left brow, in the same order
//   8..24   jaw, 17 points from the right end (8, level with the eyes) down
//           through the chin (16) to the left end (24); x8 > x24
//   25..30  right eye: outer corner 25, upper outer 26, upper inner 27,
//           inner corner 28, lower inner 29, lower outer 30
//   31..36  left eye, in the same order (outer corner 31, inner corner 34)
//   37..40  nose bridge from between the eyes (37) to the tip (40)
//   41..45  nostril line from right (41) over the base (43) to left (45)
//   46..55  outer lip: right corner 46, upper lip 47..50, left corner 51,
//           lower lip 52..55 from left to right
//   56..59  inner lip: upper right, upper left, lower left, lower right
// The fitter relies on: the jaw 8..24 with 16 in the middle, the eye centres
// as means of 26, 27, 29, 30 and of 32, 33, 35, 36, and face height y16 - y1.
//
// The mesh is the Delaunay triangulation of the mean face, fixed here. Its
// boundary has 21 points (the jaw and the top edges of the brows, 0, 1, 4, 5),
// which makes 2 * 60 - 2 - 21 = 97 triangles. Every triangle is
// counter-clockwise on screen (y down) on the mean face.
#include <cstdint>

namespace orvalis {

inline constexpr std::int32_t kMeshTriangles[97][3] = {
    {24, 36, 31}, {24, 23, 36}, {24, 7, 4}, {24, 31, 7}, {23, 45, 36}, {7, 32, 4},
    {31, 36, 32}, {23, 22, 45}, {7, 31, 32}, {21, 45, 22}, {21, 20, 51}, {36, 33, 32},
    {20, 19, 51}, {19, 52, 51}, {32, 5, 4}, {36, 35, 33}, {36, 45, 35}, {21, 51, 45},
    {35, 34, 33}, {51, 52, 50}, {19, 18, 52}, {35, 38, 34}, {51, 50, 45}, {50, 44, 45},
    {18, 17, 52}, {50, 58, 57}, {32, 33, 6}, {34, 6, 33}, {34, 37, 6}, {35, 39, 38},
    {32, 6, 5}, {6, 1, 5}, {50, 52, 58}, {52, 53, 58}, {50, 49, 44}, {50, 57, 49},
    {34, 38, 37}, {57, 56, 49}, {57, 58, 56}, {52, 17, 53}, {35, 45, 39}, {45, 40, 39},
    {45, 44, 40}, {44, 43, 40}, {44, 49, 43}, {49, 48, 43}, {49, 56, 48}, {17, 16, 53},
    {2, 6, 37}, {39, 29, 38}, {40, 41, 39}, {43, 42, 40}, {58, 59, 56}, {53, 16, 54},
    {43, 48, 42}, {48, 47, 42}, {37, 28, 2}, {58, 53, 59}, {53, 54, 59}, {54, 55, 59},
    {2, 1, 6}, {37, 38, 28}, {38, 29, 28}, {40, 42, 41}, {42, 47, 41}, {47, 56, 59},
    {54, 16, 15}, {48, 56, 47}, {28, 29, 27}, {59, 55, 47}, {54, 15, 55}, {2, 26, 1},
    {28, 27, 2}, {39, 41, 29}, {41, 30, 29}, {41, 9, 30}, {47, 55, 46}, {29, 26, 27},
    {55, 13, 46}, {55, 15, 14}, {2, 27, 26}, {29, 30, 26}, {41, 11, 10}, {41, 47, 46},
    {30, 25, 26}, {55, 14, 13}, {26, 0, 1}, {30, 8, 25}, {46, 13, 12}, {26, 25, 3},
    {25, 8, 3}, {26, 3, 0}, {3, 8, 0}, {46, 12, 11}, {41, 46, 11}, {41, 10, 9},
    {30, 9, 8},
};

}  // namespace orvalis
