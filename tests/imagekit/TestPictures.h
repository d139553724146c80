#pragma once
// Small pictures made by code for the image kit's tests.
#include "imagekit/CxImage.h"

namespace testpics {

// w x h, 24 bits, every pixel a different colour derived from its position.
inline CxImage Gradient(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 7 + y), BYTE(y * 13 + 5), BYTE(x * 3 + y * 5), 0});
  return img;
}

// A smooth picture (compresses well with lossy codecs).
inline CxImage Smooth(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y),
                        RGBQUAD{BYTE(x * 255 / w), BYTE(y * 255 / h), BYTE((x + y) * 127 / (w + h)), 0});
  return img;
}

// Palette picture at bpp (1, 4, 8): colourful palette, index pattern by position.
inline CxImage Indexed(DWORD w, DWORD h, DWORD bpp) {
  CxImage img;
  img.Create(w, h, bpp);
  const DWORD n = 1u << bpp;
  for (DWORD i = 0; i < n; ++i) img.SetPaletteColor(BYTE(i), BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 3));
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelIndex(long(x), long(y), BYTE((x + 3 * y) % n));
  return img;
}

// The picture encoded as type, with codec option bits (CXIMAGE_JPEG_PROGRESSIVE...)
// when given; empty when it cannot be encoded.
inline std::vector<BYTE> Encoded(const CxImage& img, int type, DWORD option = 0) {
  CxImage copy = img;
  if (option) copy.SetCodecOption(option, type);
  std::vector<BYTE> out;
  if (!copy.Encode(out, type)) out.clear();
  return out;
}

inline bool SamePixels(const CxImage& a, const CxImage& b, bool withAlpha = false) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (DWORD y = 0; y < a.GetHeight(); ++y)
    for (DWORD x = 0; x < a.GetWidth(); ++x)
      if (!(a.GetPixelColor(long(x), long(y), withAlpha) == b.GetPixelColor(long(x), long(y), withAlpha)))
        return false;
  return true;
}

inline int MaxDifference(const CxImage& a, const CxImage& b) {
  int m = 0;
  for (DWORD y = 0; y < a.GetHeight(); ++y)
    for (DWORD x = 0; x < a.GetWidth(); ++x) {
      const RGBQUAD p = a.GetPixelColor(long(x), long(y), false), q = b.GetPixelColor(long(x), long(y), false);
      m = std::max({m, std::abs(p.rgbRed - q.rgbRed), std::abs(p.rgbGreen - q.rgbGreen),
                    std::abs(p.rgbBlue - q.rgbBlue)});
    }
  return m;
}

// Colour of the pixel at screen position (column, top-down row): the kit keeps rows bottom-up.
inline RGBQUAD Screen(const CxImage& img, long x, long row) {
  return img.GetPixelColor(x, long(img.GetHeight()) - 1 - row, false);
}

}  // namespace testpics
