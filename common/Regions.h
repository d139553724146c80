#pragma once
// Window shapes made from pictures: the pixels that are not of a transparent
// colour, as a region of one-pixel-high runs.
#include "base/WinTypes.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <vector>

// One byte per pixel, row by row: 1 where the pixel is kept, that is where
// some channel lies outside [transparent, transparent + tolerance] (capped at 255).
std::vector<uint8_t> OpaqueMask(const QImage& image, COLORREF transparent, COLORREF tolerance = 0);

// The region of the mask's 1 pixels, placed at offset.
QRegion RegionFromMask(const std::vector<uint8_t>& mask, int width, int height, QPoint offset = {});

// The region of the image's pixels that are not transparent (see OpaqueMask).
QRegion BitmapToRegion(const QImage& image, COLORREF transparent, COLORREF tolerance = 0);

// The region with every one of its rectangles grown by dx and dy on each side.
QRegion InflateRegion(const QRegion& region, int dx, int dy);
