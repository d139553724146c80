#pragma once
// Pictures made by code and colour helpers for the layer tests. The colour
// formulas are written out here independently of the image kit.
#include "imagekit/CxImage.h"

#include <algorithm>
#include <cmath>

namespace layertest {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline int Clamp255(float v) { return std::clamp(static_cast<int>(v), 0, 255); }  // truncates

struct Yiq {
  int y = 0, i = 0, q = 0;
};

// Luma and chroma as the layers define them (YIQ, I and Q offset by 128,
// truncated and clamped). In single precision: truncation makes the last bit
// matter where a value lands on a whole number (white's Q is exactly 128).
inline Yiq ToYiq(Rgb c) {
  const float r = float(c.r), g = float(c.g), b = float(c.b);
  return Yiq{Clamp255(0.2992f * r + 0.5868f * g + 0.1140f * b),
             Clamp255(0.5960f * r - 0.2742f * g - 0.3219f * b + 128),
             Clamp255(0.2109f * r - 0.5229f * g + 0.3120f * b + 128)};
}

inline Rgb FromYiq(Yiq c) {
  const float y = float(c.y), i = float(c.i) - 128.0f, q = float(c.q) - 128.0f;
  return Rgb{Clamp255(y + 0.956f * i + 0.621f * q), Clamp255(y - 0.273f * i - 0.647f * q),
             Clamp255(y - 1.104f * i + 1.701f * q)};
}

// The expected tinted colour: the pixel's luma with the tint's chroma.
inline Rgb Tinted(Rgb pixel, Rgb tint) {
  const Yiq t = ToYiq(tint);
  return FromYiq(Yiq{ToYiq(pixel).y, t.i, t.q});
}

// Top-down access (row y from the top), the way the layers and the screen
// count rows.
inline Rgb At(const CxImage& img, long x, long y) {
  const RGBQUAD q = img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false);
  return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}
inline void Put(CxImage& img, long x, long y, Rgb c) {
  img.SetPixelColor(x, long(img.GetHeight()) - 1 - y, RGBQUAD{BYTE(c.b), BYTE(c.g), BYTE(c.r), 0});
}
inline BYTE AlphaAt(const CxImage& img, long x, long y) { return img.AlphaGet(x, long(img.GetHeight()) - 1 - y); }
inline void PutAlpha(CxImage& img, long x, long y, BYTE a) { img.AlphaSet(x, long(img.GetHeight()) - 1 - y, a); }

inline bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// w x h, 24 bits, one flat colour.
inline CxImage Flat(DWORD w, DWORD h, Rgb c) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) Put(img, long(x), long(y), c);
  return img;
}

// A "hair" picture: varied colours (shading and hue), with an alpha channel
// whose left column block is fully transparent, a half-transparent band and
// the rest opaque.
inline CxImage Hair(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  img.AlphaCreate();
  for (DWORD y = 0; y < h; ++y) {
    for (DWORD x = 0; x < w; ++x) {
      Put(img, long(x), long(y), Rgb{int((x * 37 + y * 11) % 256), int((x * 5 + y * 29 + 40) % 256),
                                     int((x * 13 + y * 3 + 90) % 256)});
      PutAlpha(img, long(x), long(y), x < w / 4 ? 0 : (x < w / 2 ? 128 : 255));
    }
  }
  return img;
}

inline Rgb ToRgb(COLORREF c) { return Rgb{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

}  // namespace layertest
