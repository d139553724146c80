// Channel splits and combines, and the two-dimensional Fourier transform.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imagekit/ColourSpaces.h"
#include "imagekit/CxImage.h"

// The protected pieces these whole-picture operations need.
struct CxChannelAccess {
  // An 8-bit grey picture whose pixels the caller overwrites entirely.
  static bool NewGrey(CxImage& out, DWORD w, DWORD h) {
    if (!out.CreateForOverwrite(w, h, 8)) return false;
    out.ZeroPadding();
    return true;
  }
  static bool NewTrueColour(CxImage& out, DWORD w, DWORD h) {
    if (!out.CreateForOverwrite(w, h, 24)) return false;
    out.ZeroPadding();
    return true;
  }
  static bool Fail(const CxImage& p, const char* text) { return p.Fail(text); }
};

namespace {

// The grey level of each palette entry, (299 R + 587 G + 114 B) / 1000.
std::array<BYTE, 256> PaletteGreys(const CxImage& p) {
  std::array<BYTE, 256> t{};
  for (DWORD i = 0; i < p.GetNumColors() && i < 256; ++i) {
    const RGBQUAD c = p.GetPaletteColor(BYTE(i));
    t[i] = BYTE((299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue) / 1000);
  }
  return t;
}

// Row y (picture coordinates) of src's grey levels into row[0..width): pixels
// src lacks (outside its width or height, or no src at all) are 0.
// ASSUMPTION: greys holds PaletteGreys(*src) for 8-bit sources.
void GreyRow(const CxImage* src, const std::array<BYTE, 256>& greys, DWORD y, DWORD width, BYTE* row) {
  std::memset(row, 0, width);
  if (!src || !src->IsValid() || y >= src->GetHeight()) return;
  const DWORD n = std::min(width, src->GetWidth());
  const BYTE* p = src->GetBits(y);
  if (src->GetBpp() == 8) {
    for (DWORD x = 0; x < n; ++x) row[x] = greys[p[x]];
  } else if (src->GetBpp() == 24) {
    for (DWORD x = 0; x < n; ++x, p += 3) row[x] = BYTE((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
  } else {
    for (DWORD x = 0; x < n; ++x) row[x] = src->GetPixelGray(long(x), long(y));
  }
}

// The split: convert maps (blue, green, red) to the components, written to
// `count` new grey pictures; alpha (optional) gets the alpha channel.
template <int count, class F>
bool SplitPicture(const CxImage& src, std::array<CxImage*, count> outs, CxImage* alpha, F convert) {
  if (!src.IsValid()) return CxChannelAccess::Fail(src, "CxImage::Split : invalid picture");
  const CxImage* s = &src;
  CxImage wide;
  if (src.IsIndexed()) {
    // Palette pictures split their colours.
    if (!wide.Copy(src, true, false, false) || !wide.IncreaseBpp(24))
      return CxChannelAccess::Fail(src, "CxImage::Split : cannot allocate memory");
    s = &wide;
  }
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  // New pictures first, handed out only when all exist (an output may be the source).
  std::array<CxImage, count> made;
  for (CxImage& m : made)
    if (!CxChannelAccess::NewGrey(m, w, h)) return CxChannelAccess::Fail(src, m.GetLastErrorText());
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* p = s->GetBits(y);
    std::array<BYTE*, count> d;
    for (int k = 0; k < count; ++k) d[k] = made[k].GetBits(y);
    for (DWORD x = 0; x < w; ++x, p += 3) {
      BYTE v[count];
      convert(p[0], p[1], p[2], v);
      for (int k = 0; k < count; ++k) d[k][x] = v[k];
    }
  }
  CxImage alphaPicture;
  if (alpha) {
    if (src.AlphaIsValid()) {
      if (!src.AlphaSplit(alphaPicture)) return CxChannelAccess::Fail(src, src.GetLastErrorText());
    } else {
      if (!alphaPicture.Create(w, h, 8)) return CxChannelAccess::Fail(src, alphaPicture.GetLastErrorText());
      alphaPicture.Clear(255);
    }
  }
  for (int k = 0; k < count; ++k)
    if (outs[k]) outs[k]->Swap(made[k]);
  if (alpha) alpha->Swap(alphaPicture);
  return true;
}

// A conversion of the colour-space functions' packing (first component in
// red, second in green, third in blue) into the split's order.
// (A type per conversion, so that each split's loop calls it inline.)
template <RGBQUAD (*toSpace)(RGBQUAD)>
struct ThreeComponents {
  void operator()(BYTE b, BYTE g, BYTE r, BYTE* v) const {
    const RGBQUAD c = toSpace(RGBQUAD{b, g, r, 0});
    v[0] = c.rgbRed;
    v[1] = c.rgbGreen;
    v[2] = c.rgbBlue;
  }
};

RGBQUAD HslOf(RGBQUAD c) { return CxImage::RGBtoHSL(c); }
RGBQUAD HslBack(RGBQUAD c) { return CxImage::HSLtoRGB(c); }
RGBQUAD Same(RGBQUAD c) { return c; }

}  // namespace

bool CxImage::SplitRGB(CxImage* r, CxImage* g, CxImage* b, CxImage* a) const {
  return SplitPicture<3>(*this, {r, g, b}, a, [](BYTE bl, BYTE gr, BYTE re, BYTE* v) {
    v[0] = re;
    v[1] = gr;
    v[2] = bl;
  });
}

bool CxImage::SplitYUV(CxImage* y, CxImage* u, CxImage* v, CxImage* a) const {
  return SplitPicture<3>(*this, {y, u, v}, a, ThreeComponents<cxcolour::RGBtoYUV>{});
}

bool CxImage::SplitHSL(CxImage* h, CxImage* s, CxImage* l, CxImage* a) const {
  return SplitPicture<3>(*this, {h, s, l}, a, ThreeComponents<HslOf>{});
}

bool CxImage::SplitYIQ(CxImage* y, CxImage* i, CxImage* q, CxImage* a) const {
  return SplitPicture<3>(*this, {y, i, q}, a, ThreeComponents<cxcolour::RGBtoYIQ>{});
}

bool CxImage::SplitXYZ(CxImage* x, CxImage* y, CxImage* z, CxImage* a) const {
  return SplitPicture<3>(*this, {x, y, z}, a, ThreeComponents<cxcolour::RGBtoXYZ>{});
}

bool CxImage::SplitCMYK(CxImage* c, CxImage* m, CxImage* y, CxImage* k) const {
  return SplitPicture<4>(*this, {c, m, y, k}, nullptr, [](BYTE bl, BYTE gr, BYTE re, BYTE* v) {
    const BYTE key = BYTE(255 - std::max({re, gr, bl}));
    v[0] = BYTE(255 - re - key);
    v[1] = BYTE(255 - gr - key);
    v[2] = BYTE(255 - bl - key);
    v[3] = key;
  });
}

bool CxImage::Combine(const CxImage* r, const CxImage* g, const CxImage* b, const CxImage* a, long colourSpace) {
  if (!r || !r->IsValid()) return Fail("CxImage::Combine : invalid picture");
  RGBQUAD (*back)(RGBQUAD) = nullptr;
  switch (colourSpace) {
    case CS_RGB: back = Same; break;
    case CS_HSL: back = HslBack; break;
    case CS_YUV: back = cxcolour::YUVtoRGB; break;
    case CS_YIQ: back = cxcolour::YIQtoRGB; break;
    case CS_XYZ: back = cxcolour::XYZtoRGB; break;
    default: return Fail("CxImage::Combine : unknown colour space");
  }
  const DWORD w = r->GetWidth(), h = r->GetHeight();
  CxImage out;
  if (!CxChannelAccess::NewTrueColour(out, w, h)) return Fail(out.GetLastErrorText());
  const bool withAlpha = a && a->IsValid();
  if (withAlpha && !out.AlphaCreate()) return Fail("CxImage::Combine : cannot allocate memory");
  const CxImage* sources[4] = {r, g, b, withAlpha ? a : nullptr};
  std::array<BYTE, 256> greys[4];
  for (int k = 0; k < 4; ++k)
    if (sources[k] && sources[k]->IsValid()) greys[k] = PaletteGreys(*sources[k]);
  std::vector<BYTE> rows[4];
  for (auto& row : rows) row.resize(w);
  for (DWORD y = 0; y < h; ++y) {
    for (int k = 0; k < 4; ++k) GreyRow(sources[k], greys[k], y, w, rows[k].data());
    BYTE* d = out.GetBits(y);
    for (DWORD x = 0; x < w; ++x, d += 3) {
      const RGBQUAD c = back(RGBQUAD{rows[2][x], rows[1][x], rows[0][x], 0});
      d[0] = c.rgbBlue;
      d[1] = c.rgbGreen;
      d[2] = c.rgbRed;
    }
    if (withAlpha) std::memcpy(out.AlphaGetPointer(0, long(y)), rows[3].data(), w);
  }
  Swap(out);
  return true;
}

// ---- Fourier transform ------------------------------------------------------------

namespace {

DWORD NextPowerOfTwo(DWORD v) {
  DWORD p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// The grey levels of src as floats in screen order (row 0 the top row).
cv::Mat GreyPlane(const CxImage& src) {
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  cv::Mat plane(int(h), int(w), CV_32F);
  const std::array<BYTE, 256> greys = PaletteGreys(src);
  // A grey-ramp 8-bit picture holds its grey levels: no look-up needed.
  bool ramp = src.GetBpp() == 8;
  for (int i = 0; ramp && i < 256; ++i) ramp = greys[size_t(i)] == i;
  std::vector<BYTE> row(w);
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* p = src.GetBits(y);
    if (!ramp) {
      GreyRow(&src, greys, y, w, row.data());
      p = row.data();
    }
    float* d = plane.ptr<float>(int(h - 1 - y));
    for (DWORD x = 0; x < w; ++x) d[x] = float(p[x]);
  }
  return plane;
}

bool AllZero(const CxImage& p) {
  const std::array<BYTE, 256> greys = PaletteGreys(p);
  std::vector<BYTE> row(p.GetWidth());
  for (DWORD y = 0; y < p.GetHeight(); ++y) {
    GreyRow(&p, greys, y, p.GetWidth(), row.data());
    if (std::any_of(row.begin(), row.end(), [](BYTE v) { return v != 0; })) return false;
  }
  return true;
}

// A new grey picture from the complex spectrum (screen order), each pixel
// value(real, imaginary), swapped into dst; nothing for a null dst.
template <class F>
bool SpectrumToPicture(const cv::Mat& spectrum, CxImage* dst, const CxImage& reporter, F value) {
  if (!dst) return true;
  CxImage out;
  if (!CxChannelAccess::NewGrey(out, DWORD(spectrum.cols), DWORD(spectrum.rows)))
    return CxChannelAccess::Fail(reporter, out.GetLastErrorText());
  for (int r = 0; r < spectrum.rows; ++r) {
    const float* s = spectrum.ptr<float>(r);
    BYTE* d = out.GetBits(DWORD(spectrum.rows - 1 - r));
    for (int x = 0; x < spectrum.cols; ++x) d[x] = value(s[2 * x], s[2 * x + 1]);
  }
  dst->Swap(out);
  return true;
}

}  // namespace

bool CxImage::FFT2(const CxImage* srcReal, const CxImage* srcImag, CxImage* dstReal, CxImage* dstImag,
                   long direction, bool forceFFT, bool magnitude) const {
  if (!srcReal || !srcReal->IsValid()) return Fail("CxImage::FFT2 : invalid picture");
  const DWORD w = srcReal->GetWidth(), h = srcReal->GetHeight();
  try {
    cv::Mat re = GreyPlane(*srcReal), im;
    if (srcImag && srcImag->IsValid() && !AllZero(*srcImag)) {
      if (srcImag->GetWidth() == w && srcImag->GetHeight() == h) {
        im = GreyPlane(*srcImag);
      } else {
        // The imaginary parts follow the real parts' size.
        cv::resize(GreyPlane(*srcImag), im, cv::Size(int(w), int(h)), 0, 0, cv::INTER_LINEAR);
      }
    }
    if (forceFFT) {
      const cv::Size pow2(int(NextPowerOfTwo(w)), int(NextPowerOfTwo(h)));
      if (double(pow2.width) * double(pow2.height) > double(1u << 28)) return Fail("CxImage::FFT2 : picture too large");
      if (pow2 != re.size()) {
        cv::resize(cv::Mat(re), re, pow2, 0, 0, cv::INTER_LINEAR);
        if (!im.empty()) cv::resize(cv::Mat(im), im, pow2, 0, 0, cv::INTER_LINEAR);
      }
    }
    const bool inverse = direction == -1;
    cv::Mat spectrum;
    if (im.empty() && !inverse) {
      // Real input: the faster real transform, with the full complex result.
      cv::dft(re, spectrum, cv::DFT_COMPLEX_OUTPUT);
    } else {
      if (im.empty()) im = cv::Mat::zeros(re.size(), CV_32F);
      cv::Mat planes[2] = {re, im}, complex;
      cv::merge(planes, 2, complex);
      cv::dft(complex, spectrum, inverse ? cv::DFT_INVERSE : 0);
    }
    const float scale = float(1.0 / std::sqrt(double(re.rows) * double(re.cols)));
    if (!magnitude) {
      return SpectrumToPicture(spectrum, dstReal, *this, [scale](float a, float) { return cv::saturate_cast<BYTE>(a * scale); }) &&
             SpectrumToPicture(spectrum, dstImag, *this, [scale](float, float b) { return cv::saturate_cast<BYTE>(b * scale); });
    }
    // Rounding noise of the transform has no meaningful direction: where the
    // magnitude is below a millionth of the largest, the phase counts as 0.
    float largest = 0;
    for (int r = 0; r < spectrum.rows; ++r) {
      const float* s = spectrum.ptr<float>(r);
      for (int x = 0; x < 2 * spectrum.cols; x += 2) largest = std::max(largest, s[x] * s[x] + s[x + 1] * s[x + 1]);
    }
    const float noise = largest * 1e-12f;  // squared magnitudes
    return SpectrumToPicture(spectrum, dstReal, *this,
                             [scale](float a, float b) { return cv::saturate_cast<BYTE>(std::sqrt(a * a + b * b) * scale); }) &&
           SpectrumToPicture(spectrum, dstImag, *this, [noise](float a, float b) {
             if (a * a + b * b <= noise) return BYTE(128);
             // fastAtan2 gives 0..360 degrees (within about 0.3); past 180 the angle is negative.
             const float degrees = cv::fastAtan2(b, a);
             return cv::saturate_cast<BYTE>(128.0f + (degrees > 180.0f ? degrees - 360.0f : degrees) * (128.0f / 180.0f));
           });
  } catch (const cv::Exception& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    return Fail("CxImage::FFT2 : cannot allocate memory");
  }
}
