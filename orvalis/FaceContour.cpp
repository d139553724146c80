#include "orvalis/FaceContour.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "orvalis/ContourFitter.h"
#include "orvalis/ShapeWarp.h"

namespace orvalis {

bool IsUsable(const PictureView& p) {
  if (p.width <= 0 || p.height <= 0 || p.bits == nullptr) return false;
  if (p.bpp != 1 && p.bpp != 4 && p.bpp != 8 && p.bpp != 24 && p.bpp != 32) return false;
  const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * p.bpp + 7) / 8;
  if (p.stride < rowBytes) return false;
  if (p.bpp <= 8 && (p.palette == nullptr || p.paletteSize < (1 << p.bpp))) return false;
  return true;
}

bool ComputeCropRect(const FaceBox& box, int W, int H, CropRect& out) {
  using i64 = std::int64_t;
  const i64 w = i64{box.x1} - box.x0, h = i64{box.y1} - box.y0;
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return false;
  // A box larger than the picture holds no face of it; refusing it also keeps
  // the box's size, and its position relative to the crop, inside int.
  if (w > W || h > H) return false;
  // A box must overlap the picture.
  if (box.x1 <= 0 || box.x0 >= W || box.y1 <= 0 || box.y0 >= H) return false;
  // Halves of integers are exact in double, so trunc matches the arithmetic
  // on the original integers.
  i64 left = static_cast<i64>(std::trunc(box.x0 - 0.5 * static_cast<double>(w)));
  i64 right = static_cast<i64>(std::trunc(box.x1 + 0.5 * static_cast<double>(w)));
  i64 top = static_cast<i64>(std::trunc(box.y0 - 0.5 * static_cast<double>(h)));
  i64 bottom = static_cast<i64>(std::trunc(box.y1 + 0.5 * static_cast<double>(h)));
  const i64 cw = right - left, ch = bottom - top;
  const i64 wide = static_cast<i64>(std::trunc(static_cast<double>(ch) * 1.3333333333333333));
  if (cw > wide) {
    const i64 e = (static_cast<i64>(std::trunc(0.75 * static_cast<double>(cw))) - ch) / 2;
    top -= e;
    bottom += e;
  } else {
    const i64 e = (wide - cw) / 2;
    left -= e;
    right += e;
  }
  if (left < 0) left = 0;
  if (right >= W) right = W - 1;
  if (top < 0) top = 0;
  if (bottom >= H) bottom = H - 1;
  if (right <= left || bottom <= top) return false;
  out = CropRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                 static_cast<int>(bottom)};
  return true;
}

namespace {

// Palette index of pixel x in a row of 1, 4 or 8 bits per pixel.
int PaletteIndex(const BYTE* row, int x, int bpp) {
  if (bpp == 8) return row[x];
  if (bpp == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 0x01;
}

void SetPaletteIndex(BYTE* row, int x, int bpp, int index) {
  if (bpp == 8) {
    row[x] = static_cast<BYTE>(index);
  } else if (bpp == 4) {
    const int shift = x % 2 ? 0 : 4;
    row[x / 2] = static_cast<BYTE>((row[x / 2] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
  } else {
    const int shift = 7 - x % 8;
    row[x / 8] = static_cast<BYTE>((row[x / 8] & ~(1 << shift)) | ((index & 1) << shift));
  }
}

// Top-down row r of the picture.
const BYTE* RowTopDown(const PictureView& p, int r) {
  return p.bits + static_cast<std::size_t>(p.height - 1 - r) * p.stride;
}

}  // namespace

cv::Mat GreyCrop(const PictureView& p, const CropRect& crop) {
  const int w = crop.right - crop.left, h = crop.bottom - crop.top;
  cv::Mat bgr(h, w, CV_8UC3);
  for (int r = 0; r < h; ++r) {
    const BYTE* src = RowTopDown(p, crop.top + r);
    cv::Vec3b* dst = bgr.ptr<cv::Vec3b>(r);
    for (int c = 0; c < w; ++c) {
      const int x = crop.left + c;
      if (p.bpp >= 24) {
        const BYTE* px = src + static_cast<std::size_t>(x) * (p.bpp / 8);
        dst[c] = cv::Vec3b(px[0], px[1], px[2]);
      } else {
        const RGBQUAD& q = p.palette[PaletteIndex(src, x, p.bpp)];
        dst[c] = cv::Vec3b(q.rgbBlue, q.rgbGreen, q.rgbRed);
      }
    }
  }
  // The luma conversion gives g back exactly for (g, g, g), so a grey-ramp
  // palette is fitted on its bytes as they stand.
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

int FitFaceContour(const PictureView& picture, const FaceBox& box, const AamModel& model,
                   ContourPoints& out) {
  if (!IsUsable(picture)) return 0;
  CropRect crop;
  if (!ComputeCropRect(box, picture.width, picture.height, crop)) return 0;
  const cv::Mat grey = GreyCrop(picture, crop);
  // In 64 bits: ComputeCropRect has refused any box whose figures here would not fit an int.
  using i64 = std::int64_t;
  const FitBox relative{static_cast<int>(i64{box.x0} - crop.left), static_cast<int>(i64{box.y0} - crop.top),
                        static_cast<int>(i64{box.x1} - box.x0), static_cast<int>(i64{box.y1} - box.y0)};
  CContourFitter fitter;
  if (!fitter.Fit(grey, relative, model)) return 0;
  out.xs.reserve(out.xs.size() + kLandmarks);
  out.ys.reserve(out.ys.size() + kLandmarks);
  for (int i = 0; i < kLandmarks; ++i) {
    out.xs.push_back(crop.left + fitter.result[i]);
    out.ys.push_back(crop.top + fitter.result[kLandmarks + i]);
  }
  return 1;
}

int FindFaceContourIn(const PictureView& picture, const FaceBox* box, ContourPoints* out) {
  if (box == nullptr || out == nullptr || !IsUsable(picture)) return 0;
  CropRect crop;
  if (!ComputeCropRect(*box, picture.width, picture.height, crop)) return 0;
  AamModel model;
  std::string why;
  if (!LoadModel(kModelFileName, model, &why)) {
    std::fprintf(stderr, "error_fread_AAM_data.out read error!\n%s\n", why.c_str());
    return 0;
  }
  return FitFaceContour(picture, *box, model, *out);
}

namespace {

bool SameSizeFinite(const ContourPoints& from, const ContourPoints& to) {
  const std::size_t n = from.xs.size();
  if (from.ys.size() != n || to.xs.size() != n || to.ys.size() != n) return false;
  for (const std::vector<double>* v : {&from.xs, &from.ys, &to.xs, &to.ys})
    for (double d : *v)
      if (!std::isfinite(d)) return false;
  return true;
}

CFaceShape ShapeOf(const ContourPoints& points) {
  CFaceShape shape(static_cast<int>(points.xs.size()));
  for (std::size_t i = 0; i < points.xs.size(); ++i)
    shape.SetPoint(static_cast<int>(i), points.xs[i], points.ys[i]);
  return shape;
}

}  // namespace

int FaceWarpIn(PictureView& picture, const ContourPoints* from, const ContourPoints* to) {
  if (from == nullptr || to == nullptr || !SameSizeFinite(*from, *to)) return 0;
  if (from->xs.size() > 32767) return 0;  // beyond what a shape ring holds
  if (!IsUsable(picture)) return 0;
  // Equal point sets map every pixel onto itself.
  if (from->xs == to->xs && from->ys == to->ys) return 1;
  const int W = picture.width, H = picture.height;
  const std::vector<BYTE> copy(picture.bits, picture.bits + picture.stride * H);
  CPiecewiseWarp warp(1);
  warp.SetSrcShape(ShapeOf(*to));
  warp.SetDestShape(ShapeOf(*from));
  const int bytesPerPixel = picture.bpp / 8;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      Point2 uv;
      if (!warp.Warp({static_cast<double>(x), static_cast<double>(y)}, uv)) continue;
      const double u = uv.first, v = uv.second;
      if (!(u > 0.0 && u < W && v > 0.0 && v < H)) continue;
      const int targetRow = H - y;  // bottom-up; y = 0 is the row above the picture
      if (targetRow < 0 || targetRow >= H) continue;
      const int srcX = static_cast<int>(u);
      const int srcRow = static_cast<int>(H - v);
      if (srcX < 0 || srcX >= W || srcRow < 0 || srcRow >= H) continue;
      BYTE* dstRow = picture.bits + static_cast<std::size_t>(targetRow) * picture.stride;
      const BYTE* srcRowBits = copy.data() + static_cast<std::size_t>(srcRow) * picture.stride;
      if (picture.bpp >= 24) {
        // Colour only: a 32-bit pixel keeps its own alpha byte.
        std::memcpy(dstRow + static_cast<std::size_t>(x) * bytesPerPixel,
                    srcRowBits + static_cast<std::size_t>(srcX) * bytesPerPixel, 3);
      } else {
        // Copying the palette index gives the same colour the nearest-entry
        // lookup would.
        SetPaletteIndex(dstRow, x, picture.bpp, PaletteIndex(srcRowBits, srcX, picture.bpp));
      }
    }
  return 1;
}

}  // namespace orvalis
