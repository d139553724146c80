// Colour spaces and the colour operations of CxImage (inside the selection).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imagekit/ColourSpaces.h"
#include "imagekit/CxImage.h"
#include "imagekit/PixelLoops.h"

using cxcolour::Clamp;

// HSL on a 0..255 scale: hue 0 red, 85 green, 170 blue; lightness is the
// mean of the largest and smallest channel, rounded (pure red has 128).
RGBQUAD CxImage::RGBtoHSL(RGBQUAD c) {
  // All channels are scaled to 0..1 first, so the hue below comes out in sixths of a turn, from 0
  // up to but not including 6.
  const float r = c.rgbRed / 255.0f, g = c.rgbGreen / 255.0f, b = c.rgbBlue / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float l = (mx + mn) / 2;
  float h = 0, s = 0;
  // For a grey, mx equals mn: hue and saturation stay 0 and the divisions by d are never reached.
  if (mx > mn) {
    const float d = mx - mn;
    s = l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
    // With red largest and blue above green the quotient is negative, and adding 6 moves it to the
    // end of the circle. Red 255, green 0, blue 128 gives -0.5 + 6 = 5.5.
    if (mx == r) h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (mx == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
  }
  int H = int(std::lround(h / 6.0f * 255.0f));
  // 255 would be a full turn, the same hue as 0. Red 255, green 0, blue 1 rounds to 255 and
  // becomes 0.
  if (H >= 255) H = 0;
  // RGBQUAD is filled in the order blue, green, red, so lightness travels in rgbBlue, saturation
  // in rgbGreen and hue in rgbRed. HSLtoRGB and Colorize rely on this layout.
  return RGBQUAD{Clamp(int(std::lround(l * 255.0f))), Clamp(int(std::lround(s * 255.0f))), Clamp(H), c.rgbReserved};
}

RGBQUAD CxImage::HSLtoRGB(RGBQUAD c) {
  const float h = c.rgbRed / 255.0f * 6.0f, s = c.rgbGreen / 255.0f, l = c.rgbBlue / 255.0f;
  // Without saturation the hue has no meaning; the lightness byte is returned as it is, free of
  // rounding.
  if (c.rgbGreen == 0) return RGBQUAD{c.rgbBlue, c.rgbBlue, c.rgbBlue, c.rgbReserved};
  // Lightness 128 counts as the lower half, so hue 0, saturation 255 and
  // lightness 128 is pure red.
  const float m2 = c.rgbBlue <= 128 ? l * (1.0f + s) : l + s - l * s;
  // m2 is the largest channel and m1 the smallest, so their mean is the lightness. For pure red, l
  // = 128/255 and s = 1 give m2 = 256/255 and m1 = 0; the slight excess is clamped to 255.
  const float m1 = 2.0f * l - m2;
  // Gives one channel from its place on the hue circle: rising over 0..1, full over 1..3, falling
  // over 3..4, lowest over the rest. The callers shift h, itself 0..6, by at most 2 either way, so
  // one correction by 6 is enough.
  auto channel = [&](float hue) {
    if (hue < 0) hue += 6.0f;
    if (hue >= 6.0f) hue -= 6.0f;
    float v;
    if (hue < 1.0f) v = m1 + (m2 - m1) * hue;
    else if (hue < 3.0f) v = m2;
    else if (hue < 4.0f) v = m1 + (m2 - m1) * (4.0f - hue);
    else v = m1;
    return Clamp(int(std::lround(v * 255.0f)));
  };
  // Red is read 2 sixths ahead of green and blue 2 behind. At hue 0 red falls at 2 (m2), green at
  // 0 and blue at 4 (both m1).
  return RGBQUAD{channel(h - 2.0f), channel(h), channel(h + 2.0f), c.rgbReserved};
}

RGBQUAD CxImage::RGBtoYUV(RGBQUAD c) { return cxcolour::RGBtoYUV(c); }
RGBQUAD CxImage::YUVtoRGB(RGBQUAD c) { return cxcolour::YUVtoRGB(c); }
RGBQUAD CxImage::RGBtoYIQ(RGBQUAD c) { return cxcolour::RGBtoYIQ(c); }
RGBQUAD CxImage::YIQtoRGB(RGBQUAD c) { return cxcolour::YIQtoRGB(c); }
RGBQUAD CxImage::RGBtoXYZ(RGBQUAD c) { return cxcolour::RGBtoXYZ(c); }
RGBQUAD CxImage::XYZtoRGB(RGBQUAD c) { return cxcolour::XYZtoRGB(c); }

// ---- per-pixel machinery --------------------------------------------------------

// Applies f (RGBQUAD -> RGBQUAD, alpha untouched) to every pixel inside the
// selection. Palette pictures without a selection change their palette;
// with a selection they are first raised to 24 bits.
template <class F>
static bool ApplyColourFunction(CxImage& img, F f) {
  if (!img.IsValid()) return false;
  if (img.IsIndexed()) {
    // One palette entry may colour pixels inside and outside a selection, so changing entries in
    // place is right only when nothing is selected.
    if (!img.SelectionIsValid()) {
      RGBQUAD* pal = img.GetPalette();
      for (DWORD i = 0; i < img.GetNumColors(); ++i) {
        // The functions passed in may return 0 in rgbReserved, which can hold the palette's alpha,
        // so the byte is put back after the call.
        const BYTE keep = pal[i].rgbReserved;
        pal[i] = f(pal[i]);
        pal[i].rgbReserved = keep;
      }
      return true;
    }
    if (!img.IncreaseBpp(24)) return false;
  }
  const DWORD w = img.GetWidth(), h = img.GetHeight();
  // Read after IncreaseBpp, which carries the selection over to the raised picture. The mask has
  // one byte per pixel, w bytes a row without padding.
  const BYTE* sel = img.SelectionGetPointer();
  for (DWORD y = 0; y < h; ++y) {
    BYTE* p = img.GetBits(y);
    const BYTE* s = sel ? sel + size_t(y) * w : nullptr;
    for (DWORD x = 0; x < w; ++x, p += 3) {
      // Any value but 0 counts as fully selected; there is no partial effect at soft edges.
      if (s && !s[x]) continue;
      const RGBQUAD r = f(RGBQUAD{p[0], p[1], p[2], 0});
      p[0] = r.rgbBlue;
      p[1] = r.rgbGreen;
      p[2] = r.rgbRed;
    }
    if (img.GetEscape()) break;
    img.SetProgress(long(y * 100 / h));
  }
  return true;
}

// Three look-up tables (blue, green, red) applied the same way.
static bool ApplyTables(CxImage& img, const BYTE* tb, const BYTE* tg, const BYTE* tr) {
  return cxpixel::ApplyTables(img, tb, tg, tr);
}

bool CxImage::Negative() {
  BYTE t[256];
  // Mirrors each value around the middle, 0 to 255 and 100 to 155, so a second call restores the
  // picture.
  for (int i = 0; i < 256; ++i) t[i] = BYTE(255 - i);
  return ApplyTables(*this, t, t, t);
}

bool CxImage::Light(long brightness, long contrast) {
  // v' = (v - 128) * (100 + contrast) / 100 + 128 + brightness, rounded, clamped.
  const float c = (100.0f + float(contrast)) / 100.0f;
  BYTE t[256];
  // Adding 0.5 before floor rounds negative values the same way as positive ones. With contrast
  // 100 and brightness 0 the factor is 2: 100 becomes 72, and 200 becomes 272, clamped to 255.
  // Contrast -100 makes every entry 128 + brightness.
  for (int i = 0; i < 256; ++i) t[i] = Clamp(int(std::floor((i - 128) * c + 128.0f + float(brightness) + 0.5f)));
  return ApplyTables(*this, t, t, t);
}

bool CxImage::ShiftRGB(long r, long g, long b) {
  BYTE tr[256], tg[256], tb[256];
  for (int i = 0; i < 256; ++i) {
    // Clamping makes the shift stop at the ends instead of wrapping: 250 shifted by 10 gives 255,
    // not 4.
    tr[i] = Clamp(int(i + r));
    tg[i] = Clamp(int(i + g));
    tb[i] = Clamp(int(i + b));
  }
  return ApplyTables(*this, tb, tg, tr);
}

// Gives each pixel the same hue and saturation but leaves it its own lightness, then mixes the
// result with the old colour. Black and white stay as they are, since at either end of the
// lightness scale m1 equals m2.
bool CxImage::Colorize(BYTE hue, BYTE sat, float blend) {
  blend = std::clamp(blend, 0.0f, 1.0f);
  // The weight runs from 0 to 256, not 255, so the shift by 8 is exact at both ends: 0 returns the
  // old colour, 256 the new one, and a blend of 0.5 gives 128.
  const int w = int(blend * 256 + 0.5f);
  return ApplyColourFunction(*this, [&](RGBQUAD c) {
    RGBQUAD hsl = RGBtoHSL(c);
    hsl.rgbRed = hue;
    hsl.rgbGreen = sat;
    const RGBQUAD n = HSLtoRGB(hsl);
    return RGBQUAD{BYTE((n.rgbBlue * w + c.rgbBlue * (256 - w)) >> 8), BYTE((n.rgbGreen * w + c.rgbGreen * (256 - w)) >> 8),
                   BYTE((n.rgbRed * w + c.rgbRed * (256 - w)) >> 8), 0};
  });
}

// Each pixel keeps its first component, held in rgbRed, and takes the other two from the given
// colour, which is converted once before the loop. Any space other than CS_YUV is handled as YIQ.
bool CxImage::TintChroma(RGBQUAD colour, int space) {
  if (space == CS_YUV) {
    const RGBQUAD t = RGBtoYUV(colour);
    return ApplyColourFunction(*this, [&](RGBQUAD c) {
      RGBQUAD y = RGBtoYUV(c);
      y.rgbGreen = t.rgbGreen;
      y.rgbBlue = t.rgbBlue;
      return YUVtoRGB(y);
    });
  }
  const RGBQUAD t = RGBtoYIQ(colour);
  return ApplyColourFunction(*this, [&](RGBQUAD c) {
    RGBQUAD y = RGBtoYIQ(c);
    y.rgbGreen = t.rgbGreen;
    y.rgbBlue = t.rgbBlue;
    return YIQtoRGB(y);
  });
}

bool CxImage::GrayScale() {
  if (!IsValid()) return false;
  auto grey = [](RGBQUAD c) {
    // The weights add up to 1000, so white stays exactly 255 and equal channels keep their value.
    const BYTE v = BYTE((299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue) / 1000);
    return RGBQUAD{v, v, v, 0};
  };
  // With a selection only the selected pixels turn grey; the depth stays.
  if (SelectionIsValid()) return ApplyColourFunction(*this, grey);
  if (IsIndexed() && IsGrayScale() && m_bpp == 8) return true;
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.Create(m_width, m_height, 8)) return Fail(out.GetLastErrorText());
  if (IsIndexed()) {
    // Grey is worked out once per palette entry; the loop then writes the grey value itself as the
    // new pixel index.
    BYTE map[256];
    for (DWORD i = 0; i < GetNumColors(); ++i) map[i] = grey(GetPaletteColor(BYTE(i))).rgbBlue;
    for (DWORD y = 0; y < m_height; ++y) {
      BYTE* d = out.GetBits(y);
      for (DWORD x = 0; x < m_width; ++x) d[x] = map[GetPixelIndex(long(x), long(y))];
    }
  } else {
    for (DWORD y = 0; y < m_height; ++y) {
      const BYTE* s = GetBits(y);
      BYTE* d = out.GetBits(y);
      for (DWORD x = 0; x < m_width; ++x, s += 3) d[x] = BYTE((299 * s[2] + 587 * s[1] + 114 * s[0]) / 1000);
    }
  }
  // The transparent index named an entry of the old palette and means nothing among the grey
  // values.
  m_transIndex = -1;
  Transfer(out);
  return true;
}

// Raises the depth and keeps the colours, alpha and selection. A picture already at this depth or
// deeper is left alone and counts as success.
bool CxImage::IncreaseBpp(DWORD bpp) {
  if (!IsValid()) return false;
  if (bpp <= m_bpp) return true;
  if (bpp != 4 && bpp != 8 && bpp != 24) return Fail("CxImage::IncreaseBpp : unsupported depth");
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.Create(m_width, m_height, bpp)) return Fail(out.GetLastErrorText());
  if (bpp <= 8) {
    // Palette and indices are copied one to one, so each pixel keeps its index and the added
    // entries stay unused.
    out.SetPalette(GetPalette(), GetNumColors());
    for (DWORD y = 0; y < m_height; ++y)
      for (DWORD x = 0; x < m_width; ++x) out.SetPixelIndex(long(x), long(y), GetPixelIndex(long(x), long(y)));
  } else {
    const RGBQUAD* pal = GetPalette();
    for (DWORD y = 0; y < m_height; ++y) {
      BYTE* d = out.GetBits(y);
      for (DWORD x = 0; x < m_width; ++x, d += 3) {
        const RGBQUAD c = pal[GetPixelIndex(long(x), long(y))];
        d[0] = c.rgbBlue;
        d[1] = c.rgbGreen;
        d[2] = c.rgbRed;
      }
    }
    // Palette transparency becomes an alpha channel so nothing is lost.
    const bool palAlpha = m_alphaPaletteEnabled && AlphaPaletteIsValid();
    // An alpha channel the picture already has takes precedence; one is built from the palette
    // only when there is none.
    if (m_alpha.empty() && (palAlpha || m_transIndex >= 0)) {
      out.AlphaCreate();
      for (DWORD y = 0; y < m_height; ++y)
        for (DWORD x = 0; x < m_width; ++x) {
          const BYTE i = GetPixelIndex(long(x), long(y));
          BYTE a = palAlpha ? pal[i].rgbReserved : BYTE(255);
          // The transparent index wins over the palette's alpha and becomes fully clear.
          if (long(i) == m_transIndex) a = 0;
          out.m_alpha[size_t(y) * m_width + x] = a;
        }
    }
    // A 24-bit picture has no indices, so the transparent entry is remembered by its colour and
    // the index is dropped.
    if (m_transIndex >= 0 && DWORD(m_transIndex) < GetNumColors()) out.SetTransColor(pal[m_transIndex]);
    out.m_transIndex = -1;
  }
  std::vector<BYTE> alpha;
  // Alpha and selection are moved aside before Transfer replaces this picture's contents, and put
  // back after it.
  if (!m_alpha.empty()) alpha.swap(m_alpha);
  std::vector<BYTE> sel;
  sel.swap(m_selection);
  const long trans = out.m_transIndex;
  const RGBQUAD transColour = out.m_transColor;
  Transfer(out);
  // The test matters: swapping in an empty vector would throw away the alpha channel just built
  // from the palette.
  if (!alpha.empty()) m_alpha.swap(alpha);
  m_selection.swap(sel);
  m_transIndex = trans;
  m_transColor = transColour;
  return true;
}

// Maps each pixel to the nearest entry of the given or standard palette, with optional error
// diffusion.
bool CxImage::DecreaseBpp(DWORD bpp, bool errorDiffusion, const RGBQUAD* palette, DWORD colours) {
  if (!IsValid()) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8) return Fail("CxImage::DecreaseBpp : unsupported depth");
  // The loop below reads three bytes per pixel, so palette pictures are raised first; their
  // palette transparency becomes an alpha channel that survives the reduction.
  if (IsIndexed() && !IncreaseBpp(24)) return false;
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.Create(m_width, m_height, bpp)) return Fail(out.GetLastErrorText());
  // A count of 0 means a full palette for the depth, 2, 16 or 256 entries, and the caller's array
  // must hold that many.
  if (palette) out.SetPalette(palette, colours ? colours : (1u << bpp));
  else out.SetStdPalette();
  const long w = long(m_width), h = long(m_height);
  // Floyd-Steinberg works top-down over two rows of accumulated error.
  std::vector<int> err0, err1;
  if (errorDiffusion) {
    // One spare cell at each end lets pixel x, kept in cell x + 1, pass error to both neighbours
    // without edge tests.
    err0.assign(size_t(w + 2) * 3, 0);
    err1.assign(size_t(w + 2) * 3, 0);
  }
  for (long ty = 0; ty < h; ++ty) {
    // Row 0 is the bottom row, so counting down from h - 1 starts at the top.
    const long y = h - 1 - ty;
    const BYTE* s = GetBits(DWORD(y));
    for (long x = 0; x < w; ++x) {
      int b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
      if (errorDiffusion) {
        // Errors are stored in sixteenths and divided only here: an error of 10 passed to the
        // right is stored as 70 and adds 4.
        b = std::clamp(b + err0[size_t(x + 1) * 3] / 16, 0, 255);
        g = std::clamp(g + err0[size_t(x + 1) * 3 + 1] / 16, 0, 255);
        r = std::clamp(r + err0[size_t(x + 1) * 3 + 2] / 16, 0, 255);
      }
      const BYTE idx = out.GetNearestIndex(RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0});
      out.SetPixelIndex(x, y, idx);
      if (errorDiffusion) {
        const RGBQUAD q = out.GetPaletteColor(idx);
        const int e[3] = {b - q.rgbBlue, g - q.rgbGreen, r - q.rgbRed};
        for (int k = 0; k < 3; ++k) {
          // The shares 7, 3, 5 and 1 go right, below left, below and below right; they add up to
          // 16, the divisor used on reading.
          err0[size_t(x + 2) * 3 + k] += e[k] * 7;
          err1[size_t(x) * 3 + k] += e[k] * 3;
          err1[size_t(x + 1) * 3 + k] += e[k] * 5;
          err1[size_t(x + 2) * 3 + k] += e[k];
        }
      }
    }
    if (errorDiffusion) {
      // The row below becomes the current one, and the other buffer must be cleared or old errors
      // would be counted again.
      err0.swap(err1);
      std::fill(err1.begin(), err1.end(), 0);
    }
  }
  std::vector<BYTE> alpha;
  alpha.swap(m_alpha);
  std::vector<BYTE> sel;
  sel.swap(m_selection);
  Transfer(out);
  m_alpha.swap(alpha);
  m_selection.swap(sel);
  m_transIndex = -1;
  return true;
}
