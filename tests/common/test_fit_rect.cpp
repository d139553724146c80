/*
 * Pins down how FitRectToAspect shrinks a rectangle in place to a picture's proportions. One test
 * compares a table of exact results, including sizes that must leave the rectangle alone; the
 * other feeds in random rectangles and checks rules that hold without knowing the expected answer.
 * The random generator has a fixed seed, so a failing case comes back when the same build runs
 * again.
 */
#include "common/FreeFunctions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string str(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

struct FitCase {
  const char* label;
  RECT in;
  int w, h;
  RECT expected;
};

TEST(FitRectToAspect, TableOfCases) {
  // First row: a height of 100 at 100:200 gives a width of 100 * 100 / 200 = 50, less 4 is 46,
  // centred as 27..73. In the offset row the 200-high side becomes 100 - 4 = 96 around its centre
  // 120, so 72..168. The huge row has sides of 4000000000, more than a 32-bit int holds, so the
  // lengths need wider arithmetic.
  const FitCase cases[] = {
      {"taller picture narrows", {0, 0, 100, 100}, 100, 200, {27, 0, 73, 100}},
      {"wider picture flattens", {0, 0, 100, 100}, 200, 100, {0, 27, 100, 73}},
      {"equal ratios lose 4 pixels", {0, 0, 100, 100}, 100, 100, {0, 2, 100, 98}},
      {"offset rectangle", {10, 20, 110, 220}, 50, 50, {10, 72, 110, 168}},
      {"zero width unchanged", {10, 10, 10, 50}, 100, 100, {10, 10, 10, 50}},
      {"zero height unchanged", {10, 10, 50, 10}, 100, 100, {10, 10, 50, 10}},
      {"inverted input unchanged", {100, 0, 0, 100}, 100, 100, {100, 0, 0, 100}},
      {"picture without width", {0, 0, 100, 100}, 0, 100, {0, 0, 100, 100}},
      {"picture without height", {0, 0, 100, 100}, 100, 0, {0, 0, 100, 100}},
      {"empty picture", {0, 0, 100, 100}, 0, 0, {0, 0, 100, 100}},
      {"negative picture size", {0, 0, 100, 100}, -5, 10, {0, 0, 100, 100}},
      // The 5-pixel margin does not fit: the side collapses to its centre.
      {"3x3 rectangle", {0, 0, 3, 3}, 1, 1, {0, 1, 3, 2}},
      {"4x4 rectangle", {0, 0, 4, 4}, 1, 1, {0, 2, 4, 2}},
      {"thin strip, square picture", {0, 0, 3, 100}, 100, 100, {0, 50, 3, 50}},
      {"very wide picture", {0, 0, 100, 100}, 100000, 1, {0, 50, 100, 50}},
      {"huge rectangle", {-2000000000, -2000000000, 2000000000, 2000000000}, 100, 200,
       {-999999998, -2000000000, 999999998, 2000000000}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.label);
    RECT r = c.in;
    FitRectToAspect(&r, c.w, c.h);
    EXPECT_EQ(str(r), str(c.expected));
  }
  FitRectToAspect(nullptr, 10, 10);  // no crash
}

// Whatever the input, the result is inside the rectangle, never inverted,
// centred, and keeps the full length of the side that was not shortened.
TEST(FitRectToAspect, NeverInvertedAndCentred) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> side(0, 400), pic(0, 3000), pos(-500, 500);
  for (int i = 0; i < 20000; ++i) {
    const RECT in{pos(rng), pos(rng), 0, 0};
    RECT r{in.left, in.top, in.left + side(rng), in.top + side(rng)};
    const RECT orig = r;
    const int w = pic(rng), h = pic(rng);
    FitRectToAspect(&r, w, h);
    SCOPED_TRACE(str(orig) + " " + std::to_string(w) + "x" + std::to_string(h) + " -> " + str(r));
    ASSERT_LE(r.left, r.right);
    ASSERT_LE(r.top, r.bottom);
    ASSERT_GE(r.left, orig.left);
    ASSERT_LE(r.right, orig.right);
    ASSERT_GE(r.top, orig.top);
    ASSERT_LE(r.bottom, orig.bottom);
    ASSERT_TRUE((r.left == orig.left && r.right == orig.right) || (r.top == orig.top && r.bottom == orig.bottom));
    // Equal gaps on both sides mean the shortened side keeps the parity of the original length: in
    // the table, 3 shrinks to 1 and 4 to 0.
    ASSERT_EQ(r.left - orig.left, orig.right - r.right);
    ASSERT_EQ(r.top - orig.top, orig.bottom - r.bottom);
  }
}

}  // namespace
