#pragma once
// The kit's colour-space formulas, inline so that whole-picture loops (the
// channel splits and combines) run them without a call per pixel. The static
// CxImage conversions are these functions. Results are packed as the
// conversions document: the first component in rgbRed, the second in
// rgbGreen, the third in rgbBlue; truncated and clamped to 0..255.
#include "base/WinTypes.h"
#include "imagekit/DibTypes.h"

namespace cxcolour {

inline BYTE Clamp(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline BYTE ClampF(float v) { return Clamp(static_cast<int>(v)); }  // truncates

inline RGBQUAD RGBtoYUV(RGBQUAD c) {
  const int Y = static_cast<int>(0.299f * c.rgbRed + 0.587f * c.rgbGreen + 0.114f * c.rgbBlue);
  const int U = static_cast<int>((c.rgbBlue - Y) * 0.565f + 128);
  const int V = static_cast<int>((c.rgbRed - Y) * 0.713f + 128);
  return RGBQUAD{Clamp(V), Clamp(U), Clamp(Y), c.rgbReserved};
}

inline RGBQUAD YUVtoRGB(RGBQUAD c) {
  const int Y = c.rgbRed, U = c.rgbGreen - 128, V = c.rgbBlue - 128;
  const float R = Y + 1.403f * V;
  const float G = Y - 0.344f * U - 0.714f * V;
  const float B = Y + 1.770f * U;
  return RGBQUAD{ClampF(B), ClampF(G), ClampF(R), c.rgbReserved};
}

inline RGBQUAD RGBtoYIQ(RGBQUAD c) {
  const float R = c.rgbRed, G = c.rgbGreen, B = c.rgbBlue;
  const BYTE Y = ClampF(0.2992f * R + 0.5868f * G + 0.1140f * B);
  const BYTE I = ClampF(0.5960f * R - 0.2742f * G - 0.3219f * B + 128);
  const BYTE Q = ClampF(0.2109f * R - 0.5229f * G + 0.3120f * B + 128);
  return RGBQUAD{Q, I, Y, c.rgbReserved};
}

inline RGBQUAD YIQtoRGB(RGBQUAD c) {
  const float Y = c.rgbRed, I = c.rgbGreen - 128.0f, Q = c.rgbBlue - 128.0f;
  return RGBQUAD{ClampF(Y - 1.104f * I + 1.701f * Q), ClampF(Y - 0.273f * I - 0.647f * Q),
                 ClampF(Y + 0.956f * I + 0.621f * Q), c.rgbReserved};
}

inline RGBQUAD RGBtoXYZ(RGBQUAD c) {
  const float R = c.rgbRed, G = c.rgbGreen, B = c.rgbBlue;
  const BYTE X = ClampF(0.412453f * R + 0.357580f * G + 0.180423f * B);
  const BYTE Y = ClampF(0.212671f * R + 0.715160f * G + 0.072169f * B);
  const BYTE Z = ClampF(0.019334f * R + 0.119193f * G + 0.950227f * B);
  return RGBQUAD{Z, Y, X, c.rgbReserved};
}

inline RGBQUAD XYZtoRGB(RGBQUAD c) {
  const float X = c.rgbRed, Y = c.rgbGreen, Z = c.rgbBlue;
  return RGBQUAD{ClampF(0.055648f * X - 0.204043f * Y + 1.057311f * Z + 0.5f),
                 ClampF(-0.969256f * X + 1.875992f * Y + 0.041556f * Z + 0.5f),
                 ClampF(3.240479f * X - 1.537150f * Y - 0.498535f * Z + 0.5f), c.rgbReserved};
}

}  // namespace cxcolour
