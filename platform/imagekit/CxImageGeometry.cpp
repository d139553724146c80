// Geometric operations of CxImage: crop, resample, mirror, flip, rotations, and
// the interpolated sampler they share. They act on the whole picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "imagekit/CxImage.h"

namespace {
// A cv::Mat over the rows of a 24-bit (or 8-bit) picture, bottom-up as stored:
// Mat row 0 is the picture's bottom row. No copy.
cv::Mat Wrap(CxImage& img) {
  // The Mat borrows the picture's buffer, so the picture must outlive it and must not be
  // re-created while it is in use. The row step is passed explicitly because stored rows can end
  // in padding. Every depth other than 24 is taken as one byte per pixel, so 1- and 4-bit pictures
  // have to be raised before they come here.
  return cv::Mat(int(img.GetHeight()), int(img.GetWidth()), img.GetBpp() == 24 ? CV_8UC3 : CV_8UC1, img.GetBits(),
                 img.GetEffWidth());
}
// The alpha plane has one byte per pixel and no row padding, so its step is the plain width.
// Callers make sure that the plane exists first.
cv::Mat WrapAlpha(CxImage& img) {
  return cv::Mat(int(img.GetHeight()), int(img.GetWidth()), CV_8UC1, img.AlphaGetPointer(), img.GetWidth());
}

// Source position of a coordinate outside 0..n-1 under an overflow method;
// -1 when the background stands for it.
long Overflow(long v, long n, int method) {
  // A coordinate inside the picture is returned as it is, whatever the method.
  if (v >= 0 && v < n) return v;
  switch (method) {
    // The remainder keeps the sign of v in C++, hence the second addition and modulo: with n = 5,
    // v = -1 gives (-1 + 5) % 5 = 4, the last pixel.
    case OM_WRAP: return ((v % n) + n) % n;
    case OM_REPEAT: return v < 0 ? 0 : n - 1;
    case OM_MIRROR: {
      // One period is the line followed by its reflection, with the edge pixel doubled. With n =
      // 4, v = 4 gives m = 4 and 7 - 4 = 3, and v = -1 gives m = 7 and so 0.
      const long period = 2 * n;
      long m = ((v % period) + period) % period;
      return m < n ? m : period - 1 - m;
    }
    default: return -1;
  }
}
}  // namespace

// Samples at a fractional position in stored coordinates (y counted from the bottom), where whole
// numbers fall on pixel centres. Each neighbour is resolved through Overflow on its own, so a
// sample at the border blends picture and background.
RGBQUAD CxImage::GetPixelColorInterpolated(float x, float y, int interpolation, int overflow,
                                           const RGBQUAD* replacement) const {
  RGBQUAD bk = replacement ? *replacement : m_bkColor;
  // Overflow has no case for OM_TRANSPARENT and returns -1 for it, so outside positions give this
  // background colour, now with alpha 0.
  if (overflow == OM_TRANSPARENT) bk.rgbReserved = 0;
  if (!IsValid()) return bk;
  const long w = long(m_width), h = long(m_height);
  auto at = [&](long px, long py) -> RGBQUAD {
    // The two axes are resolved separately; one of them being outside without a substitute is
    // enough to give the background.
    const long sx = Overflow(px, w, overflow), sy = Overflow(py, h, overflow);
    if (sx < 0 || sy < 0) return bk;
    return GetPixelColor(sx, sy, true);
  };
  // Adding a half and taking the floor rounds correctly below zero too: -0.4 goes to 0, while -0.6
  // goes to -1 and is treated as outside.
  if (interpolation == IM_NEAREST_NEIGHBOUR) return at(long(std::floor(x + 0.5f)), long(std::floor(y + 0.5f)));
  // Bilinear for every other method (the smoother kernels differ little at the
  // sampling distances the callers use).
  const float fx = std::floor(x), fy = std::floor(y);
  // These come from the floor, not from cutting off the fraction, so the weights stay in 0..1 for
  // negative positions: x = -0.25 gives x0 = -1 and ax = 0.75.
  const long x0 = long(fx), y0 = long(fy);
  const float ax = x - fx, ay = y - fy;
  // On the last column or row the +1 neighbour lies outside and follows the overflow method; at an
  // exact pixel position its weight is 0.
  const RGBQUAD c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
  auto mix = [&](BYTE a, BYTE b, BYTE c, BYTE d) {
    // Blends along x in both rows, then between the rows. With a = 10, b = 20, c = 30, d = 50, ax
    // = 0.25 and ay = 0.5, the rows give 12.5 and 35, the mix 23.75, and the result is 24.
    const float top = a + (b - a) * ax, bottom = c + (d - c) * ax;
    return BYTE(std::clamp(int(top + (bottom - top) * ay + 0.5f), 0, 255));
  };
  return RGBQUAD{mix(c00.rgbBlue, c10.rgbBlue, c01.rgbBlue, c11.rgbBlue),
                 mix(c00.rgbGreen, c10.rgbGreen, c01.rgbGreen, c11.rgbGreen),
                 mix(c00.rgbRed, c10.rgbRed, c01.rgbRed, c11.rgbRed),
                 mix(c00.rgbReserved, c10.rgbReserved, c01.rgbReserved, c11.rgbReserved)};
}

// The rectangle is in screen coordinates, top row 0, with right and bottom exclusive. Depth,
// palette and transparent index are kept. The result is built in a separate picture, so a failure
// leaves both this picture and dest as they were.
bool CxImage::Crop(long left, long top, long right, long bottom, CxImage* dest) {
  if (!IsValid()) return Fail("CxImage::Crop : invalid picture");
  left = std::max(left, 0L);
  top = std::max(top, 0L);
  right = std::min(right, long(m_width));
  bottom = std::min(bottom, long(m_height));
  // Tested after the clipping, so a rectangle wholly outside the picture fails here as well: at
  // width 100, left 120 and right 150 become 120 and 100.
  if (right <= left || bottom <= top) return Fail("CxImage::Crop : empty rectangle");
  const DWORD w = DWORD(right - left), h = DWORD(bottom - top);
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.Create(w, h, m_bpp)) return Fail(out.GetLastErrorText());
  out.SetPalette(GetPalette(), GetNumColors());
  out.m_transIndex = m_transIndex;
  // Screen row r is stored row height - 1 - r. With height 100 and bottom 30, the last kept screen
  // row is 29, which is stored row 70.
  const DWORD y0 = m_height - DWORD(bottom);  // lowest kept row, bottom-up
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* s = GetBits(y0 + y);
    BYTE* d = out.GetBits(y);
    // Pixels of 24 and 8 bits start on whole bytes and can be copied as runs. At lower depths
    // several pixels share a byte and left may fall inside one, so these go index by index.
    if (m_bpp == 24) std::memcpy(d, s + size_t(left) * 3, size_t(w) * 3);
    else if (m_bpp == 8) std::memcpy(d, s + left, w);
    else
      for (DWORD x = 0; x < w; ++x) out.SetPixelIndex(long(x), long(y), GetPixelIndex(long(x) + left, long(y0 + y)));
  }
  if (!m_alpha.empty()) {
    out.AlphaCreate();
    for (DWORD y = 0; y < h; ++y)
      std::memcpy(out.AlphaGetPointer(0, long(y)), &m_alpha[size_t(y0 + y) * m_width + left], w);
  }
  if (dest) {
    dest->Swap(out);
    dest->m_lastError.clear();
  } else {
    Transfer(out);
  }
  return true;
}

// The angle is in radians and the rectangle turns about its corner (x, y), clockwise on screen for
// positive angles. The result has the full width and height at 24 bits, with background where the
// rectangle leaves the picture.
bool CxImage::CropRotatedRectangle(long x, long y, long width, long height, float angle, CxImage* dest) {
  if (!IsValid()) return Fail("CxImage::CropRotatedRectangle : invalid picture");
  if (width <= 0 || height <= 0) return Fail("CxImage::CropRotatedRectangle : empty rectangle");
  // Without a real turn the exact copy is used, which keeps the depth and palette but clips the
  // rectangle to the picture instead of filling with background.
  if (std::fabs(angle) < 1e-7f) return Crop(x, y, x + width, y + height, dest);
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.Create(DWORD(width), DWORD(height), 24)) return Fail(out.GetLastErrorText());
  if (!m_alpha.empty()) out.AlphaCreate();
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  for (long v = 0; v < height; ++v) {
    for (long u = 0; u < width; ++u) {
      // Steps of u follow the turned top edge and steps of v the turned left edge. At a quarter
      // turn (c = 0, s = 1), u = 1 leads to (x, y + 1) and v = 1 to (x - 1, y).
      const double sx = x + u * c - v * s;
      const double syDown = y + u * s + v * c;
      // The turn is worked out with rows counted downwards, while the sampler counts from the
      // bottom, so the row is flipped here; the target row is flipped in the same way when it is
      // written.
      const float sy = float(double(m_height) - 1.0 - syDown);
      const RGBQUAD q = GetPixelColorInterpolated(float(sx), sy, IM_BILINEAR, OM_BACKGROUND);
      out.SetPixelColor(u, height - 1 - v, q, true);
    }
  }
  if (dest) dest->Swap(out);
  else Transfer(out);
  return true;
}

// Swaps pixels in place from both ends towards the middle; with an odd width the centre pixel
// stays. Palette pictures swap indices, so their colours are untouched.
bool CxImage::Mirror() {
  if (!IsValid()) return false;
  const long w = long(m_width);
  for (DWORD y = 0; y < m_height; ++y) {
    if (m_bpp == 24) {
      BYTE* p = GetBits(y);
      // All three bytes of a pixel move together; reversing the row as plain bytes would also
      // exchange blue and red.
      for (long a = 0, b = w - 1; a < b; ++a, --b)
        for (int k = 0; k < 3; ++k) std::swap(p[3 * a + k], p[3 * b + k]);
    } else {
      for (long a = 0, b = w - 1; a < b; ++a, --b) {
        const BYTE ia = GetPixelIndex(a, long(y)), ib = GetPixelIndex(b, long(y));
        SetPixelIndex(a, long(y), ib);
        SetPixelIndex(b, long(y), ia);
      }
    }
    if (!m_alpha.empty()) std::reverse(m_alpha.begin() + long(y) * w, m_alpha.begin() + long(y + 1) * w);
  }
  // The selection belongs to the old pixel positions and is not mirrored along, so it is dropped.
  SelectionDelete();
  return true;
}

// Exchanges whole stored rows, padding included, which works at every depth because no pixel
// changes its place within a row. With an odd height the middle row stays.
bool CxImage::Flip() {
  if (!IsValid()) return false;
  std::vector<BYTE> tmp(m_effWidth);
  for (DWORD a = 0, b = m_height - 1; a < b; ++a, --b) {
    std::memcpy(tmp.data(), GetBits(a), m_effWidth);
    std::memcpy(GetBits(a), GetBits(b), m_effWidth);
    std::memcpy(GetBits(b), tmp.data(), m_effWidth);
    if (!m_alpha.empty())
      std::swap_ranges(m_alpha.begin() + long(a) * m_width, m_alpha.begin() + long(a + 1) * m_width,
                       m_alpha.begin() + long(b) * m_width);
  }
  SelectionDelete();
  return true;
}

// Right-angle turns: on screen, RotateRight sends the top-left corner to the
// top-right. In bottom-up coordinates the new pixel (x, y) of a W x H picture
// (new size H x W) comes from the old (W-1-y, x) for a right turn and from
// (y, H-1-x) for a left turn.
static bool TurnRightAngle(CxImage& src, CxImage& out, int turn) {
  // The size is read before out is created, and src is read pixel by pixel afterwards, so src and
  // out must be different pictures. A turn of 1 is right, 3 is left, and other values give a half
  // turn.
  const long W = long(src.GetWidth()), H = long(src.GetHeight());
  const bool swapSides = turn != 2;
  if (!out.Create(DWORD(swapSides ? H : W), DWORD(swapSides ? W : H), src.GetBpp())) return false;
  out.SetPalette(src.GetPalette(), src.GetNumColors());
  if (src.AlphaIsValid()) out.AlphaCreate();
  const long nw = long(out.GetWidth()), nh = long(out.GetHeight());
  for (long y = 0; y < nh; ++y) {
    BYTE* d = out.GetBits(DWORD(y));
    BYTE* da = out.AlphaGetPointer(0, y);
    for (long x = 0; x < nw; ++x) {
      long sx, sy;
      if (turn == 1) {  // right
        // For a 3 x 2 picture the result is 2 x 3, and its pixel (0, 0), bottom left, comes from
        // the old (2, 0), bottom right.
        sx = W - 1 - y;
        sy = x;
      } else if (turn == 3) {  // left
        sx = y;
        sy = H - 1 - x;
      } else {
        sx = W - 1 - x;
        sy = H - 1 - y;
      }
      // Palette pictures move indices under the palette copied above, so a right-angle turn loses
      // no colour precision.
      if (src.GetBpp() == 24) std::memcpy(d + 3 * x, src.GetBits(DWORD(sy)) + 3 * sx, 3);
      else out.SetPixelIndex(x, y, src.GetPixelIndex(sx, sy));
      if (da) da[x] = src.AlphaGet(sx, sy);
    }
  }
  return true;
}

static bool TurnInto(CxImage& self, CxImage* dest, int turn, CxImage& out) {
  if (!TurnRightAngle(self, out, turn)) return false;
  // A quarter turn makes the old horizontal direction the vertical one, so 300 x 150 dpi becomes
  // 150 x 300. The caller has copied the source's attributes into out beforehand.
  if (turn != 2) {
    const long x = out.GetXDPI();
    out.SetXDPI(out.GetYDPI());
    out.SetYDPI(x);
  }
  // After the swap, out holds the former content of dest. With no dest the result stays in out for
  // the caller to take.
  if (dest) dest->Swap(out);
  return true;
}

bool CxImage::RotateRight(CxImage* dest) { return TurnBy(1, dest); }
bool CxImage::RotateLeft(CxImage* dest) { return TurnBy(3, dest); }
bool CxImage::Rotate180(CxImage* dest) { return TurnBy(2, dest); }

bool CxImage::TurnBy(int quarterTurns, CxImage* dest) {
  if (!IsValid()) return false;
  CxImage out;
  out.CopyAttributes(*this);
  // The failure was recorded in the temporary picture, so its text is passed on to this one.
  if (!TurnInto(*this, dest, quarterTurns, out)) return Fail(out.GetLastErrorText());
  if (!dest) {
    Transfer(out);
    m_xdpi = out.m_xdpi;
    m_ydpi = out.m_ydpi;
  }
  return true;
}

bool CxImage::Rotate(float angle, CxImage* dest) {
  return Rotate2(angle, dest, IM_BILINEAR, OM_BACKGROUND, nullptr, true, false);
}

// Angles are in degrees, clockwise on screen. Multiples of 90 are handled by exact pixel moves
// where allowed; everything else goes through one affine warp, applied with the same matrix to
// colours and alpha so that they stay aligned.
bool CxImage::Rotate2(float angle, CxImage* dest, int interpolation, int overflow, const RGBQUAD* replacement,
                      bool optimizeRightAngles, bool keepOriginalSize) {
  if (!IsValid()) return Fail("CxImage::Rotate : invalid picture");
  // fmod keeps the sign, so the result is brought into one positive turn: 450 becomes 90 and -90
  // becomes 270.
  double a = std::fmod(double(angle), 360.0);
  if (a < 0) a += 360.0;
  if (optimizeRightAngles) {
    const double r = std::round(a / 90.0);
    if (std::fabs(a - r * 90.0) < 1e-4) {
      // An angle just below 360 rounds to r = 4, which the modulo turns into 0, no rotation.
      const int q = int(r) % 4;
      if (q == 0) {
        if (dest) *dest = *this;
        return true;
      }
      // A quarter turn exchanges the sides, so with the original size requested it has to go
      // through the warp, which cuts off what does not fit. A half turn keeps the size either way.
      if (!keepOriginalSize || q == 2) {
        if (q == 1) return RotateRight(dest);
        if (q == 2) return Rotate180(dest);
        return RotateLeft(dest);
      }
    }
  }
  // Work at 24 bits; the picture is rotated about its centre. On the bottom-up
  // rows a clockwise turn on screen is an anticlockwise one in Mat coordinates,
  // which is what a positive angle means to getRotationMatrix2D.
  CxImage src(*this);
  src.SelectionDelete();
  // Mixing palette indices would give unrelated colours, so the warp needs real ones. Only the
  // copy is raised; this picture is untouched if that fails.
  if (src.IsIndexed() && !src.IncreaseBpp(24)) return Fail(src.GetLastErrorText());
  const double W = m_width, H = m_height;
  const double rad = a * CV_PI / 180.0;
  const double cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
  // The size of the box around the turned picture. For 100 x 50 at 30 degrees: 100 * 0.866 + 50 *
  // 0.5 = 111.6, so 112 wide, and 50 + 43.3 = 93.3, so 93 high.
  const int nw = keepOriginalSize ? int(W) : int(std::floor(W * cs + H * sn + 0.5));
  const int nh = keepOriginalSize ? int(H) : int(std::floor(W * sn + H * cs + 0.5));
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float((W - 1) / 2), float((H - 1) / 2)), a, 1.0);
  // Moves the centre of the old picture onto that of the new one. With W = 100 and nw = 112 the
  // shift is 6, and 49.5 becomes 55.5, which is (112 - 1) / 2.
  m.at<double>(0, 2) += (nw - W) / 2.0;
  m.at<double>(1, 2) += (nh - H) / 2.0;
  // Methods not named below stay bilinear. The flags lack WARP_INVERSE_MAP because m leads from
  // source to target and warpAffine inverts it itself.
  int flags = cv::INTER_LINEAR;
  if (interpolation == IM_NEAREST_NEIGHBOUR) flags = cv::INTER_NEAREST;
  else if (interpolation == IM_BICUBIC || interpolation == IM_BICUBIC2 || interpolation == IM_BSPLINE ||
           interpolation == IM_HERMITE)
    flags = cv::INTER_CUBIC;
  else if (interpolation == IM_LANCZOS) flags = cv::INTER_LANCZOS4;
  int border = cv::BORDER_CONSTANT;
  if (overflow == OM_WRAP) border = cv::BORDER_WRAP;
  else if (overflow == OM_REPEAT) border = cv::BORDER_REPLICATE;
  else if (overflow == OM_MIRROR) border = cv::BORDER_REFLECT;
  RGBQUAD bk = replacement ? *replacement : m_bkColor;
  const bool transparentCorners = overflow == OM_TRANSPARENT || (border == cv::BORDER_CONSTANT && !replacement && bk.rgbReserved == 0 && src.AlphaIsValid());
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.CreateForOverwrite(DWORD(nw), DWORD(nh), 24)) return Fail(out.GetLastErrorText());
  // OpenCV writes into an existing Mat only while its size and type match. Here d covers exactly
  // the buffer of out, so the warp fills the picture directly.
  cv::Mat s = Wrap(src), d = Wrap(out);
  cv::warpAffine(s, d, m, d.size(), flags, border, cv::Scalar(bk.rgbBlue, bk.rgbGreen, bk.rgbRed));
  if (src.AlphaIsValid() || overflow == OM_TRANSPARENT || transparentCorners) {
    if (!src.AlphaCreate() || !out.AlphaCreate()) return Fail("CxImage::Rotate : cannot allocate memory");
    cv::Mat sa = WrapAlpha(src), da = WrapAlpha(out);
    const int outside = overflow == OM_TRANSPARENT ? 0 : (replacement ? replacement->rgbReserved : 255);
    cv::warpAffine(sa, da, m, da.size(), flags, border, cv::Scalar(overflow == OM_TRANSPARENT ? 0 : outside));
  }
  // The result has 24 bits and no palette, so a transparent index would refer to nothing.
  out.m_transIndex = -1;
  // The Mat covers only the pixel bytes, so the padding at the row ends is cleared separately.
  out.ZeroPadding();
  if (dest) dest->Swap(out);
  else Transfer(out);
  return true;
}

// Mode 1 takes the nearest pixel through Resample2 and keeps palette pictures as they are; every
// other mode interpolates and gives 24 bits.
bool CxImage::Resample(long newWidth, long newHeight, int mode, CxImage* dest) {
  if (!IsValid()) return Fail("CxImage::Resample : invalid picture");
  if (newWidth <= 0 || newHeight <= 0) return Fail("CxImage::Resample : invalid size");
  if (mode == 1) return Resample2(newWidth, newHeight, IM_NEAREST_NEIGHBOUR, OM_REPEAT, dest, true);
  // Bilinear with corner-aligned samples: the first and last source pixels map
  // onto the first and last new ones.
  CxImage src(*this);
  src.SelectionDelete();
  if (src.IsIndexed() && !src.IncreaseBpp(24)) return Fail(src.GetLastErrorText());
  const long W = long(m_width), H = long(m_height);
  // From 5 to 9 pixels the step is 4 / 8 = 0.5, so new pixel 8 samples source pixel 4. A single
  // new pixel would divide by zero; it takes step 0 and samples the first source pixel.
  const float kx = newWidth > 1 ? float(W - 1) / float(newWidth - 1) : 0.0f;
  const float ky = newHeight > 1 ? float(H - 1) / float(newHeight - 1) : 0.0f;
  cv::Mat mapx(int(newHeight), int(newWidth), CV_32FC1), mapy(int(newHeight), int(newWidth), CV_32FC1);
  for (long y = 0; y < newHeight; ++y) {
    float* mx = mapx.ptr<float>(int(y));
    float* my = mapy.ptr<float>(int(y));
    for (long x = 0; x < newWidth; ++x) {
      // Stored rows need no flip here, because first meets first and last meets last whichever end
      // the rows are counted from.
      mx[x] = x * kx;
      my[x] = y * ky;
    }
  }
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.CreateForOverwrite(DWORD(newWidth), DWORD(newHeight), 24)) return Fail(out.GetLastErrorText());
  cv::Mat d = Wrap(out);
  cv::remap(Wrap(src), d, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  if (src.AlphaIsValid()) {
    out.AlphaCreate();
    cv::Mat da = WrapAlpha(out);
    cv::remap(WrapAlpha(src), da, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  out.m_transIndex = -1;
  out.ZeroPadding();
  if (dest) dest->Swap(out);
  else Transfer(out);
  return true;
}

namespace {
// Kernels of the separable resampler, by distance in source pixels.
float BSpline(float x) {
  // Cubic B-spline, reaching 2 pixels. Its value is 4/6 at 0 and 1/6 at 1, so neighbours count
  // even at an exact pixel position, and the picture is softened even without a change of size.
  x = std::fabs(x);
  if (x < 1) return (4 - 6 * x * x + 3 * x * x * x) / 6;
  if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
  return 0;
}
float CatmullRom(float x) {  // bicubic with a = -0.5
  // The weight is 1 at 0 and 0 at every other whole distance, so exact positions keep their value.
  // Between 1 and 2 it is negative (-0.0625 at 1.5), so results can leave 0..255 and need
  // clamping.
  x = std::fabs(x);
  const float a = -0.5f;
  if (x <= 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
  if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
  return 0;
}
float Hermite(float x) {
  // Smooth step between two neighbours, reaching 1 pixel: distances 0.25 and 0.75 weigh 0.84375
  // and 0.15625, which add up to 1.
  x = std::fabs(x);
  return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
}

// For each output position along one axis: the first source index and the
// normalised weights of the source pixels from there (edges repeat). When
// shrinking with averaging the kernel widens so every source pixel counts.
struct Taps {
  // first[i] to first[i] + count[i] - 1 stays inside the source, so the resampler needs no bounds
  // checks.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] entries per output, at offset[i]
  // Position in weights where the entries of output i begin; the counts vary near the edges.
  std::vector<size_t> offset;
};
Taps MakeTaps(int srcN, int dstN, float (*kernel)(float), float support, bool averaging) {
  const float scale = float(dstN) / float(srcN);
  // From 100 to 25 pixels the scale is 0.25 and the kernel is stretched 4 times, so a support of 2
  // reaches 8 source pixels to each side. Without averaging the kernel keeps its width and source
  // pixels can be skipped.
  const float widen = (scale < 1 && averaging) ? 1 / scale : 1;
  const float reach = support * widen;
  Taps t;
  t.first.resize(size_t(dstN));
  t.count.resize(size_t(dstN));
  t.offset.resize(size_t(dstN));
  std::vector<float> local;
  for (int i = 0; i < dstN; ++i) {
    // Aligns pixel centres, not corners: from 4 to 2 pixels, output 0 lies at 0.5 / 0.5 - 0.5 =
    // 0.5, midway between source pixels 0 and 1.
    const float centre = (i + 0.5f) / scale - 0.5f;
    const int lo = int(std::ceil(centre - reach)), hi = int(std::floor(centre + reach));
    const int a = std::clamp(lo, 0, srcN - 1), b = std::clamp(hi, 0, srcN - 1);
    local.assign(size_t(b - a + 1), 0.0f);
    float sum = 0;
    // Runs over the unclipped range; weights that fall outside are added to the edge pixel. With
    // lo = -2, the weights of -2, -1 and 0 all gather in the entry of pixel 0.
    for (int j = lo; j <= hi; ++j) {
      const float w = kernel((float(j) - centre) / widen);
      local[size_t(std::clamp(j, 0, srcN - 1) - a)] += w;
      sum += w;
    }
    // Guards the division below: if the weights cancel out, the source pixel nearest to the centre
    // is taken alone.
    if (std::fabs(sum) < 1e-6f) {
      local.assign(size_t(b - a + 1), 0.0f);
      local[size_t(std::clamp(int(std::lround(centre)), a, b) - a)] = 1;
      sum = 1;
    }
    t.first[size_t(i)] = a;
    t.count[size_t(i)] = b - a + 1;
    t.offset[size_t(i)] = t.weights.size();
    // Dividing by the sum keeps flat areas at their level, above all for a widened kernel, whose
    // raw weights add up to much more than 1.
    for (float w : local) t.weights.push_back(w / sum);
  }
  return t;
}

// Resamples a plane of `channels` bytes per pixel (rows of stride bytes).
void ResamplePlane(const BYTE* src, size_t srcStride, int sw, int sh, BYTE* dst, size_t dstStride, int dw, int dh,
                   int channels, const Taps& tx, const Taps& ty) {
  // Rows are resampled first, into dw x sh floats, then columns. The middle result is neither
  // rounded nor clamped, so rounding happens once and overshoot can still cancel out in the second
  // pass.
  std::vector<float> mid(size_t(dw) * size_t(sh) * size_t(channels));
  for (int y = 0; y < sh; ++y) {
    const BYTE* s = src + srcStride * size_t(y);
    float* m = &mid[size_t(y) * size_t(dw) * size_t(channels)];
    for (int x = 0; x < dw; ++x) {
      const float* w = &tx.weights[tx.offset[size_t(x)]];
      const int f = tx.first[size_t(x)], n = tx.count[size_t(x)];
      for (int c = 0; c < channels; ++c) {
        float acc = 0;
        for (int k = 0; k < n; ++k) acc += w[k] * s[size_t(f + k) * size_t(channels) + size_t(c)];
        m[size_t(x) * size_t(channels) + size_t(c)] = acc;
      }
    }
  }
  for (int y = 0; y < dh; ++y) {
    BYTE* d = dst + dstStride * size_t(y);
    const float* w = &ty.weights[ty.offset[size_t(y)]];
    const int f = ty.first[size_t(y)], n = ty.count[size_t(y)];
    // Channels need no separate loop here: each one is its own column of mid, and the vertical
    // weights are the same for all.
    for (int x = 0; x < dw * channels; ++x) {
      float acc = 0;
      for (int k = 0; k < n; ++k) acc += w[k] * mid[size_t(f + k) * size_t(dw) * size_t(channels) + size_t(x)];
      // Kernels with negative weights overshoot at sharp edges; without the clamp such values
      // would wrap round in a byte.
      d[x] = BYTE(std::clamp(int(std::lround(acc)), 0, 255));
    }
  }
}
}  // namespace

// Takes one of three ways: nearest on a palette picture copies indices, three of the methods use
// the kernels above, and the rest goes to cv::resize. This picture stays unchanged until the
// finished result is taken over at the end.
bool CxImage::Resample2(long newWidth, long newHeight, int interpolation, int overflow, CxImage* dest,
                        bool disableAveraging) {
  (void)overflow;  // resizing samples inside the picture; edges repeat
  if (!IsValid()) return Fail("CxImage::Resample : invalid picture");
  if (newWidth <= 0 || newHeight <= 0) return Fail("CxImage::Resample : invalid size");
  // Widened before multiplying, as long can have 32 bits and the product could overflow. The limit
  // is 268435456 pixels, so 16384 x 16384 just passes.
  if (std::uint64_t(newWidth) * std::uint64_t(newHeight) > (std::uint64_t(1) << 28))
    return Fail("CxImage::Resample : picture too large");
  // Both sides must get smaller for area averaging in OpenCV; 200 x 100 to 100 x 100 does not
  // count. The own kernels decide per axis in MakeTaps instead.
  const bool shrinking = newWidth < long(m_width) && newHeight < long(m_height);
  int flags = cv::INTER_LINEAR;
  switch (interpolation) {
    case IM_NEAREST_NEIGHBOUR: flags = cv::INTER_NEAREST; break;
    case IM_BILINEAR: flags = cv::INTER_LINEAR; break;
    case IM_LANCZOS: flags = cv::INTER_LANCZOS4; break;
    default: flags = cv::INTER_CUBIC; break;  // bicubic (B-spline, second bicubic, Hermite: own kernels)
  }
  // Shrinking averages every source pixel (area resampling) unless disabled.
  if (shrinking && !disableAveraging && flags != cv::INTER_NEAREST) flags = cv::INTER_AREA;
  CxImage out;
  out.CopyAttributes(*this);
  if (flags == cv::INTER_NEAREST && IsIndexed()) {
    // Indices are kept: no new colours appear.
    if (!out.Create(DWORD(newWidth), DWORD(newHeight), m_bpp)) return Fail(out.GetLastErrorText());
    out.SetPalette(GetPalette(), GetNumColors());
    out.m_transIndex = m_transIndex;
    for (long y = 0; y < newHeight; ++y) {
      // Whole-number scaling that cannot reach m_height: from 10 to 4 rows the sources are 0, 2, 5
      // and 7.
      const long sy = long(std::uint64_t(y) * m_height / std::uint64_t(newHeight));
      for (long x = 0; x < newWidth; ++x)
        out.SetPixelIndex(x, y, GetPixelIndex(long(std::uint64_t(x) * m_width / std::uint64_t(newWidth)), sy));
    }
    if (!m_alpha.empty()) {
      out.AlphaCreate();
      for (long y = 0; y < newHeight; ++y)
        for (long x = 0; x < newWidth; ++x)
          out.AlphaSet(x, y,
                       AlphaGet(long(std::uint64_t(x) * m_width / std::uint64_t(newWidth)),
                                long(std::uint64_t(y) * m_height / std::uint64_t(newHeight))));
    }
  } else {
    // Pictures of 24 bits and 8-bit greyscale ones are read directly without a copy; other palette
    // pictures are first raised to 24 bits in widened.
    const CxImage* srcp = this;
    CxImage widened;
    if (IsIndexed() && !(m_bpp == 8 && IsGrayScale())) {
      widened.Copy(*this, true, false, true);
      if (!widened.IncreaseBpp(24)) return Fail(widened.GetLastErrorText());
      srcp = &widened;
    }
    // Wrap takes a non-const picture, hence the cast; src is only read below.
    CxImage& src = const_cast<CxImage&>(*srcp);
    if (!out.CreateForOverwrite(DWORD(newWidth), DWORD(newHeight), src.GetBpp())) return Fail(out.GetLastErrorText());
    if (src.GetBpp() == 8) out.SetGrayPalette();
    if (src.AlphaIsValid()) out.AlphaCreate();
    float (*kernel)(float) = interpolation == IM_BSPLINE ? BSpline : interpolation == IM_BICUBIC2 ? CatmullRom
                             : interpolation == IM_HERMITE ? Hermite : nullptr;
    if (kernel) {
      // Our own separable resampler for the kernels OpenCV does not offer.
      const float support = kernel == Hermite ? 1.0f : 2.0f;
      const int sw = int(m_width), sh = int(m_height), dw = int(newWidth), dh = int(newHeight);
      // The taps depend only on the two lengths of an axis, so one set per axis serves both the
      // colours and the alpha plane.
      const Taps tx = MakeTaps(sw, dw, kernel, support, !disableAveraging);
      const Taps ty = MakeTaps(sh, dh, kernel, support, !disableAveraging);
      ResamplePlane(src.GetBits(), src.GetEffWidth(), sw, sh, out.GetBits(), out.GetEffWidth(), dw, dh,
                    src.GetBpp() == 24 ? 3 : 1, tx, ty);
      if (src.AlphaIsValid())
        ResamplePlane(src.AlphaGetPointer(), size_t(sw), sw, sh, out.AlphaGetPointer(), size_t(dw), dw, dh, 1, tx, ty);
    } else {
      cv::Mat d = Wrap(out);
      cv::resize(Wrap(src), d, d.size(), 0, 0, flags);
      if (src.AlphaIsValid()) {
        cv::Mat da = WrapAlpha(out);
        cv::resize(WrapAlpha(src), da, da.size(), 0, 0, flags);
      }
    }
    // Applies to the resampled result only; the branch that copies indices keeps its transparent
    // index.
    out.m_transIndex = -1;
    out.ZeroPadding();
  }
  if (dest) dest->Swap(out);
  else Transfer(out);
  return true;
}
