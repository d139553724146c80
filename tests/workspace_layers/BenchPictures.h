#pragma once
// Pictures of the layer benchmarks, made by code: a photo with every pixel
// different, and a hair picture with transparent, soft and opaque bands.
#include "imagekit/CxImage.h"

namespace benchpictures {

inline CxImage Photo(DWORD w, DWORD h) {
  CxImage photo;
  photo.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y) {
    BYTE* p = photo.GetBits(y);
    for (DWORD x = 0; x < w; ++x) {
      p[3 * x] = BYTE(x);
      p[3 * x + 1] = BYTE(y);
      p[3 * x + 2] = BYTE(x + y);
    }
  }
  return photo;
}

// Transparent around, soft edges, opaque inside, in diagonal bands.
inline CxImage Hair(DWORD w, DWORD h) {
  CxImage hair;
  hair.Create(w, h, 24);
  hair.AlphaCreate();
  BYTE* alpha = hair.AlphaGetPointer();
  for (DWORD y = 0; y < h; ++y) {
    BYTE* p = hair.GetBits(y);
    for (DWORD x = 0; x < w; ++x) {
      p[3 * x] = BYTE(x * 3 + y);
      p[3 * x + 1] = BYTE(x + y * 5);
      p[3 * x + 2] = BYTE(x * 7);
      const DWORD band = (x * 8 / w + y * 8 / h) % 4;
      alpha[size_t(y) * w + x] = band == 0 ? 0 : band == 1 ? BYTE(x * 13 + y) : 255;
    }
  }
  return hair;
}

}  // namespace benchpictures
