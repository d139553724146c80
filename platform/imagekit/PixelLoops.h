#pragma once
// Internal loops shared by the kit's operations.
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <type_traits>

#include "base/WinTypes.h"

class CxImage;

namespace cxpixel {

// The first index in [from, to) whose byte is (FindSet) or is not (FindClear)
// non-zero; to when there is none. Eight bytes at a time where it can.
inline size_t FindSet(const BYTE* p, size_t from, size_t to) {
  while (from < to && (from & 7)) {
    if (p[from]) return from;
    ++from;
  }
  for (; from + 8 <= to; from += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + from, 8);
    if (w) break;
  }
  while (from < to && !p[from]) ++from;
  return from;
}
inline size_t FindClear(const BYTE* p, size_t from, size_t to) {
  while (from < to && (from & 7)) {
    if (!p[from]) return from;
    ++from;
  }
  for (; from + 8 <= to; from += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + from, 8);
    // A word without a zero byte (the usual bit trick).
    if (((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0) break;
  }
  while (from < to && p[from]) ++from;
  return from;
}
// The last index in [from, to) whose byte is non-zero; to when there is none.
inline size_t FindLastSet(const BYTE* p, size_t from, size_t to) {
  size_t i = to;
  while (i > from && (i & 7)) {
    if (p[i - 1]) return i - 1;
    --i;
  }
  for (; i >= from + 8; i -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i - 8, 8);
    if (w) break;
  }
  while (i > from) {
    if (p[i - 1]) return i - 1;
    --i;
  }
  return to;
}

// Maps the blue, green and red values of every pixel inside the selection
// through the three tables; palette pictures without a selection map their
// palette, with one they are raised to 24 bits first. Polls escape per row.
bool ApplyTables(CxImage& img, const BYTE* tb, const BYTE* tg, const BYTE* tr);

// Calls f(x, y) for every pixel of the Bresenham line from (x0, y0) to (x1, y1),
// both ends included, in order from the first point. When f returns a bool,
// false ends the walk there.
template <class F>
void ForEachLinePixel(long x0, long y0, long x1, long y1, F f) {
  const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    if constexpr (std::is_same_v<decltype(f(x0, y0)), bool>) {
      if (!f(x0, y0)) break;
    } else {
      f(x0, y0);
    }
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
