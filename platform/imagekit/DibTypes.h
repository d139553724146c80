#pragma once
// Device-independent bitmap header, as stored in BMP files, on the clipboard
// (CF_DIB) and at the head of every CxImage's pixel block. Little-endian on disk;
// the struct has no padding (40 bytes), so it may be copied byte for byte on the
// little-endian machines we build for.
#include "base/WinTypes.h"

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: rows bottom-up
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// Bytes of one row of a DIB, padded to a multiple of 4.
constexpr std::uint64_t DibRowBytes(std::uint64_t width, unsigned bpp) {
  return ((width * bpp + 31) / 32) * 4;
}
