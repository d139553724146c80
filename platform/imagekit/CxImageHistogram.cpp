// CxImage::Histogram: per-level pixel counts of a picture.
#include "imagekit/CxImage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Counts = std::array<std::array<int64_t, 256>, 4>;  // red, green, blue, grey

BYTE Grey(int r, int g, int b) { return BYTE((299 * r + 587 * g + 114 * b) / 1000); }

RGBQUAD Convert(RGBQUAD rgb, long space) {
  switch (space) {
    case CS_HSL: return CxImage::RGBtoHSL(rgb);
    case CS_YUV: return CxImage::RGBtoYUV(rgb);
    case CS_YIQ: return CxImage::RGBtoYIQ(rgb);
    case CS_XYZ: return CxImage::RGBtoXYZ(rgb);
    default: return rgb;
  }
}

// 24-bit RGB: the hot loop. Two sets of 32-bit counters take alternate pixels
// (so that equal neighbours do not wait on one counter), and are added into
// the 64-bit totals before they could overflow.
void Count24(const CxImage& img, Counts& out) {
  const DWORD w = img.GetWidth(), h = img.GetHeight();
  // ASSUMPTION: a row has fewer than 2^31 pixels (the kit refuses larger pictures).
  constexpr uint64_t kFlushAt = uint64_t(1) << 31;
  std::array<std::array<uint32_t, 256>, 8> c{};  // b0 g0 r0 y0 b1 g1 r1 y1
  uint64_t pending = 0;
  auto flush = [&] {
    constexpr size_t kFrom[4] = {2, 1, 0, 3};  // red, green, blue, grey from the b g r y counters
    for (size_t k = 0; k < 4; ++k)
      for (size_t i = 0; i < 256; ++i) out[k][i] += int64_t(c[kFrom[k]][i]) + c[kFrom[k] + 4][i];
    for (auto& a : c) a.fill(0);
    pending = 0;
  };
  for (DWORD y = 0; y < h; ++y) {
    if (pending + w >= kFlushAt) flush();
    const BYTE* p = img.GetBits(y);
    DWORD x = 0;
    for (; x + 1 < w; x += 2, p += 6) {
      ++c[0][p[0]];
      ++c[1][p[1]];
      ++c[2][p[2]];
      ++c[3][Grey(p[2], p[1], p[0])];
      ++c[4][p[3]];
      ++c[5][p[4]];
      ++c[6][p[5]];
      ++c[7][Grey(p[5], p[4], p[3])];
    }
    if (x < w) {
      ++c[0][p[0]];
      ++c[1][p[1]];
      ++c[2][p[2]];
      ++c[3][Grey(p[2], p[1], p[0])];
    }
    pending += w;
  }
  flush();
}

// Palette pictures: the pixels per index, then the colours of the indexes.
void CountIndexed(const CxImage& img, Counts& out, long space) {
  std::array<int64_t, 256> perIndex{};
  const long w = long(img.GetWidth()), h = long(img.GetHeight());
  for (long y = 0; y < h; ++y) {
    if (img.GetBpp() == 8) {
      const BYTE* p = img.GetBits(DWORD(y));
      for (long x = 0; x < w; ++x) ++perIndex[p[x]];
    } else {
      for (long x = 0; x < w; ++x) ++perIndex[img.GetPixelIndex(x, y)];
    }
  }
  for (size_t i = 0; i < 256; ++i) {
    if (!perIndex[i]) continue;
    const RGBQUAD rgb = img.GetPaletteColor(BYTE(i));
    const RGBQUAD conv = Convert(rgb, space);
    out[0][conv.rgbRed] += perIndex[i];
    out[1][conv.rgbGreen] += perIndex[i];
    out[2][conv.rgbBlue] += perIndex[i];
    out[3][Grey(rgb.rgbRed, rgb.rgbGreen, rgb.rgbBlue)] += perIndex[i];
  }
}

// 24 bits in another colour space: each pixel converted.
void CountConverted(const CxImage& img, Counts& out, long space) {
  const DWORD w = img.GetWidth(), h = img.GetHeight();
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* p = img.GetBits(y);
    for (DWORD x = 0; x < w; ++x, p += 3) {
      const RGBQUAD rgb{p[0], p[1], p[2], 0};
      const RGBQUAD conv = Convert(rgb, space);
      ++out[0][conv.rgbRed];
      ++out[1][conv.rgbGreen];
      ++out[2][conv.rgbBlue];
      ++out[3][Grey(p[2], p[1], p[0])];
    }
  }
}

}  // namespace

int64_t CxImage::Histogram(int64_t* red, int64_t* green, int64_t* blue, int64_t* grey, long space) const {
  Counts counts{};
  if (IsValid()) {
    if (IsIndexed()) CountIndexed(*this, counts, space);
    else if (space == CS_RGB) Count24(*this, counts);
    else CountConverted(*this, counts, space);
  }
  int64_t* dest[4] = {red, green, blue, grey};
  int64_t top = 0;
  for (size_t k = 0; k < 4; ++k) {
    top = std::max(top, *std::max_element(counts[k].begin(), counts[k].end()));
    if (dest[k]) std::memcpy(dest[k], counts[k].data(), sizeof(counts[k]));
  }
  return top;
}
