/*
 * Turns a picture into a window shape in two steps: a colour test marks the kept pixels in a byte
 * mask, and the mask's runs become a region's rectangles. Growing a region goes through a mask as
 * well, so rectangles that come to overlap merge by being painted over each other. No state is
 * kept between calls.
 */
#include "common/Regions.h"

#include <QRect>

#include <algorithm>
#include <utility>

std::vector<uint8_t> OpaqueMask(const QImage& image, COLORREF transparent, COLORREF tolerance) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  const int lo[3] = {GetRValue(transparent), GetGValue(transparent), GetBValue(transparent)};
  // The tolerance reaches upwards only: a channel of 250 with tolerance 10 is see-through from 250
  // to 255, while 249 keeps the pixel.
  const int hi[3] = {std::min(255, lo[0] + GetRValue(tolerance)), std::min(255, lo[1] + GetGValue(tolerance)),
                     std::min(255, lo[2] + GetBValue(tolerance))};
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* out = &mask[size_t(y) * size_t(w)];
    for (int x = 0; x < w; ++x) {
      const int c[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
      bool see_through = true;
      for (int k = 0; k < 3; ++k) see_through = see_through && c[k] >= lo[k] && c[k] <= hi[k];
      out[x] = see_through ? 0 : 1;
    }
  }
  return mask;
}

QRegion RegionFromMask(const std::vector<uint8_t>& mask, int width, int height, QPoint offset) {
  // Rows are cut into runs; neighbouring rows with the same runs make one band
  // of taller rectangles. The result is sorted by band, then by column,
  // without overlaps: the form a region keeps, so no union is needed and two
  // equal shapes compare equal.
  std::vector<QRect> rects;
  std::vector<std::pair<int, int>> band, row;  // runs as (start, length)
  int bandTop = 0;
  const auto flush = [&](int bottom) {
    for (const auto& [start, len] : band) rects.emplace_back(offset.x() + start, offset.y() + bandTop, len, bottom - bandTop);
  };
  for (int y = 0; y < height; ++y) {
    const uint8_t* bits = &mask[size_t(y) * size_t(width)];
    row.clear();
    int x = 0;
    while (x < width) {
      while (x < width && !bits[x]) ++x;
      const int start = x;
      while (x < width && bits[x]) ++x;
      if (x > start) row.emplace_back(start, x - start);
    }
    // With the run (2, 3) in rows 0 to 2 and nothing in row 3, flush(3) emits one rectangle at
    // column 2, row 0, 3 wide and 3 high.
    if (row != band || row.empty()) {
      flush(y);
      band = row;
      bandTop = y;
    }
  }
  // A band that reaches the last row has no different row after it to close it.
  flush(height);
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
  return region;
}

QRegion BitmapToRegion(const QImage& image, COLORREF transparent, COLORREF tolerance) {
  return RegionFromMask(OpaqueMask(image, transparent, tolerance), image.width(), image.height());
}

QRegion InflateRegion(const QRegion& region, int dx, int dy) {
  if (region.isEmpty()) return region;
  const QRect bounds = region.boundingRect().adjusted(-std::abs(dx), -std::abs(dy), std::abs(dx), std::abs(dy));
  const int w = bounds.width(), h = bounds.height();
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  for (const QRect& r : region) {
    const QRect g = r.adjusted(-dx, -dy, dx, dy).translated(-bounds.topLeft());
    // Negative dx or dy shrinks: a rectangle 4 wide with dx -2 has width 0 left and is dropped.
    if (g.isEmpty()) continue;
    for (int y = g.top(); y <= g.bottom(); ++y) std::fill_n(&mask[size_t(y) * size_t(w) + size_t(g.left())], g.width(), uint8_t(1));
  }
  // Mask index 0 is the corner of bounds, so passing that corner restores the region's
  // coordinates.
  return RegionFromMask(mask, w, h, bounds.topLeft());
}
