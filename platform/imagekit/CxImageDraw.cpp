// Drawing lines and mixing one picture over another.
#include <algorithm>
#include <cstdlib>

#include "imagekit/CxImage.h"
#include "imagekit/PixelLoops.h"

// Draws lines and combines another picture with this one. A line is walked pixel by pixel and each
// step goes through SetPixelColor; the COLORREF form only converts the colour and passes setAlpha
// as false. Mix works on 24-bit pixels, so it raises a palette picture first, then visits the
// overlap of both pictures inside the selection, computes each channel with MixChannel or the mask
// test, and blends the result in by the source's alpha when asked.
void CxImage::DrawLine(long x0, long x1, long y0, long y1, RGBQUAD colour, bool setAlpha) {
  if (!IsValid()) return;
  cxpixel::ForEachLinePixel(x0, y0, x1, y1, [&](long x, long y) { SetPixelColor(x, y, colour, setAlpha); });
}

void CxImage::DrawLine(long x0, long x1, long y0, long y1, COLORREF colour) {
  DrawLine(x0, x1, y0, y1, RGBtoRGBQUAD(colour), false);
}

namespace {
inline BYTE Sat(int v) { return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v)); }

BYTE MixChannel(int op, BYTE s, BYTE d) {
  switch (op) {
    case OpAdd: return Sat(s + d);
    case OpAnd: return BYTE(s & d);
    case OpXor: return BYTE(s ^ d);
    case OpOr: return BYTE(s | d);
    case OpSrcCopy: return s;
    case OpDstCopy: return d;
    case OpSub: return Sat(d - s);
    case OpSrcBlend: return BYTE((s + d) / 2);
    // Screen multiplies the inverted values, so the result is never darker than either input: 128
    // with 128 gives 255 - 63 = 192.
    case OpScreen: return BYTE(255 - (255 - s) * (255 - d) / 255);
    default: return s;
  }
}
}  // namespace

bool CxImage::Mix(const CxImage& src, int op, long offsetX, long offsetY, bool mixAlpha) {
  if (!IsValid() || !src.IsValid()) return Fail("CxImage::Mix : invalid picture");
  if (op < OpAdd || op > OpScreen) return Fail("CxImage::Mix : unknown operation");
  if (IsIndexed() && !IncreaseBpp(24)) return false;
  const long sw = long(src.GetWidth()), sh = long(src.GetHeight());
  const long x0 = std::max(0L, offsetX), y0 = std::max(0L, offsetY);
  // Only the overlap is visited. A source 50 wide at offset -10 covers x from 0 to 39 and is read
  // from its columns 10 to 49.
  const long x1 = std::min(long(m_width), offsetX + sw), y1 = std::min(long(m_height), offsetY + sh);
  for (long y = y0; y < y1; ++y) {
    BYTE* d = GetBits(DWORD(y));
    for (long x = x0; x < x1; ++x) {
      if (!SelectionIsInside(x, y)) continue;
      const RGBQUAD s = src.GetPixelColor(x - offsetX, y - offsetY, true);
      BYTE* p = d + 3 * x;
      BYTE r[3];
      if (op == OpMask) {
        // The destination shows only where the source is not black.
        const bool keep = s.rgbBlue | s.rgbGreen | s.rgbRed;
        r[0] = keep ? p[0] : 0;
        r[1] = keep ? p[1] : 0;
        r[2] = keep ? p[2] : 0;
      } else {
        r[0] = MixChannel(op, s.rgbBlue, p[0]);
        r[1] = MixChannel(op, s.rgbGreen, p[1]);
        r[2] = MixChannel(op, s.rgbRed, p[2]);
      }
      int a = 255;
      // The pixel's alpha is scaled by the source's overall alpha; without mixAlpha the result
      // replaces the pixel fully.
      if (mixAlpha) a = s.rgbReserved * src.AlphaGetMax() / 255;
      for (int k = 0; k < 3; ++k) p[k] = BYTE((r[k] * a + p[k] * (255 - a)) / 255);
      if (mixAlpha && !m_alpha.empty()) {
        BYTE& da = m_alpha[size_t(y) * m_width + x];
        // The old alpha counts only where the source lets it through, so the sum stays within 255:
        // 128 over 128 gives 128 + 63 = 191.
        da = BYTE(a + da * (255 - a) / 255);
      }
    }
  }
  return true;
}
