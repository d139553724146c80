// Filters, morphology, tone and histogram operations, dithering and warps of
// CxImage. In-place operations act inside the selection when there is one (only
// the selection's bounding box is computed); palette pictures are raised to 24
// bits first. Long loops run in row bands so that progress and escape work; a
// stopped or failed operation leaves the picture as it was.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imagekit/ColourSpaces.h"
#include "imagekit/CxImage.h"
#include "imagekit/PixelLoops.h"

namespace {
constexpr int kBands = 16;

using cxcolour::Clamp;

// Rows and columns (stored order, row 0 at the bottom) an operation computes.
struct Area {
  int x0, y0, x1, y1;  // x1, y1 exclusive
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};
}  // namespace

// Reaches the protected parts of CxImage for the operations of this file.
struct CxFilterAccess {
  static cv::Mat Wrap(CxImage& img) {
    return cv::Mat(int(img.m_height), int(img.m_width), img.m_bpp == 24 ? CV_8UC3 : CV_8UC1, img.GetBits(),
                   img.m_effWidth);
  }

  // The area to compute: the selection's box, or the whole picture.
  static Area Target(const CxImage& img) {
    RECT box;
    if (img.SelectionGetBox(box)) return Area{int(box.left), int(box.bottom + 1), int(box.right), int(box.top + 1)};
    return Area{0, 0, int(img.m_width), int(img.m_height)};
  }

  static bool Prepare(CxImage& img) {
    if (!img.IsValid()) return false;
    if (img.IsIndexed() && !img.IncreaseBpp(24)) return false;
    return true;
  }

  // Runs op(src, dst, rows) for every band of the area: src is the whole source
  // picture (neighbours outside the area are real pixels), dst the matching rows
  // of a picture of the area's size. Then writes the result back (within the
  // selection). False, the picture untouched, on escape or no memory.
  static bool Banded(CxImage& img, const std::function<void(const cv::Mat& src, const cv::Rect& roi, cv::Mat dst)>& op) {
    if (!Prepare(img)) return false;
    const Area a = Target(img);
    if (a.Width() <= 0 || a.Height() <= 0) return true;
    const bool whole = img.m_selection.empty();
    CxImage out;
    out.CopyAttributes(img);
    if (!out.CreateForOverwrite(DWORD(a.Width()), DWORD(a.Height()), 24)) return img.Fail(out.GetLastErrorText());
    const cv::Mat src = Wrap(img);
    cv::Mat dst = Wrap(out);
    for (int b = 0; b < kBands; ++b) {
      const int r0 = a.Height() * b / kBands, r1 = a.Height() * (b + 1) / kBands;
      if (r1 <= r0) continue;
      op(src, cv::Rect(a.x0, a.y0 + r0, a.Width(), r1 - r0), dst.rowRange(r0, r1));
      if (img.GetEscape()) return false;
      img.SetProgress(long((b + 1) * 100 / kBands));
    }
    out.ZeroPadding();
    if (whole) {
      std::vector<BYTE> alpha;
      alpha.swap(img.m_alpha);
      img.Transfer(out);
      img.m_alpha.swap(alpha);
      return true;
    }
    WriteBackSelected(img, out, a);
    return true;
  }

  // Copies the area's selected pixels of result (area-sized, 24 bits) into img,
  // a run of selected pixels at a time.
  static void WriteBackSelected(CxImage& img, const CxImage& result, const Area& a) {
    const BYTE* sel = img.m_selection.data();
    for (int y = 0; y < a.Height(); ++y) {
      const BYTE* s = sel + size_t(a.y0 + y) * img.m_width + a.x0;
      const BYTE* r = result.GetBits(DWORD(y));
      BYTE* d = img.GetBits(DWORD(a.y0 + y)) + 3 * a.x0;
      const size_t n = size_t(a.Width());
      for (size_t x = 0; x < n;) {
        const size_t start = cxpixel::FindSet(s, x, n);
        if (start >= n) break;
        x = cxpixel::FindClear(s, start, n);
        std::memcpy(d + 3 * start, r + 3 * start, (x - start) * 3);
      }
    }
  }

  // Calls f(pixels, count, x, y) for every run of selected pixels of each row
  // of a 24-bit picture (the area's whole rows without a selection), in place;
  // x and y are the picture position of the run's first pixel.
  template <class F>
  static bool Rows(CxImage& img, F f) {
    if (!Prepare(img)) return false;
    const Area a = Target(img);
    const BYTE* sel = img.m_selection.empty() ? nullptr : img.m_selection.data();
    for (int y = a.y0; y < a.y1; ++y) {
      BYTE* row = img.GetBits(DWORD(y));
      if (!sel) {
        f(row + 3 * a.x0, a.Width(), a.x0, y);
      } else {
        const BYTE* s = sel + size_t(y) * img.m_width;
        for (size_t x = size_t(a.x0); x < size_t(a.x1);) {
          const size_t start = cxpixel::FindSet(s, x, size_t(a.x1));
          if (start >= size_t(a.x1)) break;
          x = cxpixel::FindClear(s, start, size_t(a.x1));
          f(row + 3 * start, int(x - start), int(start), y);
        }
      }
      if (img.GetEscape()) break;
      img.SetProgress(long((y - a.y0 + 1) * 100 / std::max(a.Height(), 1)));
    }
    return true;
  }

  // Black-and-white result: without a selection the picture becomes 1 bit
  // from the bits (1 = white), rows in stored order; with one the selected
  // pixels turn black or white.
  static bool ToBlackWhite(CxImage& img, const std::vector<BYTE>& white) {
    const DWORD w = img.m_width, h = img.m_height;
    if (!img.m_selection.empty()) {
      for (DWORD y = 0; y < h; ++y) {
        BYTE* p = img.GetBits(y);
        const BYTE* s = &img.m_selection[size_t(y) * w];
        for (DWORD x = 0; x < w; ++x)
          if (s[x]) std::memset(p + 3 * x, white[size_t(y) * w + x] ? 255 : 0, 3);
      }
      return true;
    }
    CxImage out;
    out.CopyAttributes(img);
    if (!out.Create(w, h, 1)) return img.Fail(out.GetLastErrorText());
    out.SetPaletteColor(0, 0, 0, 0);
    out.SetPaletteColor(1, 255, 255, 255);
    for (DWORD y = 0; y < h; ++y) {
      BYTE* d = out.GetBits(y);
      const BYTE* wrow = &white[size_t(y) * w];
      for (DWORD x = 0; x < w; ++x)
        if (wrow[x]) d[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
    std::vector<BYTE> alpha;
    alpha.swap(img.m_alpha);
    img.Transfer(out);
    img.m_alpha.swap(alpha);
    img.m_transIndex = -1;
    return true;
  }

  // Grey levels of a 24-bit picture, stored order.
  static std::vector<float> GreyLevels(const CxImage& img) {
    std::vector<float> g(size_t(img.m_width) * img.m_height);
    for (DWORD y = 0; y < img.m_height; ++y) {
      const BYTE* p = img.GetBits(y);
      for (DWORD x = 0; x < img.m_width; ++x, p += 3)
        g[size_t(y) * img.m_width + x] = float((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
    }
    return g;
  }

  // Replaces the area with the samples of the source at the positions of the
  // maps (picture coordinates, stored order), background outside.
  static bool Remap(CxImage& img, const cv::Mat& mapx, const cv::Mat& mapy, int interpolation) {
    const RGBQUAD bk = img.m_bkColor;
    const int top = Target(img).y0;
    return Banded(img, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
      const int r0 = roi.y - top;
      cv::remap(src, dst, mapx.rowRange(r0, r0 + roi.height), mapy.rowRange(r0, r0 + roi.height), interpolation,
                cv::BORDER_CONSTANT, cv::Scalar(bk.rgbBlue, bk.rgbGreen, bk.rgbRed));
    });
  }
};

using A = CxFilterAccess;

// ---------------------------------------------------------------- convolution

bool CxImage::Filter(const long* kernel, long size, long divisor, long offset) {
  if (!kernel || size < 1 || size > 15 || size % 2 == 0) return Fail("CxImage::Filter : invalid kernel");
  if (divisor == 0) divisor = 1;
  // Kernel rows are given top row first; stored rows run bottom-up.
  cv::Mat k(static_cast<int>(size), static_cast<int>(size), CV_32F);
  for (long j = 0; j < size; ++j)
    for (long i = 0; i < size; ++i) k.at<float>(int(size - 1 - j), int(i)) = float(kernel[j * size + i]) / float(divisor);
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    cv::filter2D(src(roi), dst, -1, k, cv::Point(-1, -1), double(offset), cv::BORDER_REPLICATE);
  });
}

namespace {
// The structuring element of the morphology operations: size x size, anchored
// so that an even window reaches one pixel further left and up on screen
// (stored rows run bottom-up, so "up" is the next stored row).
cv::Mat Window(long size, cv::Point& anchor) {
  const int n = int(std::clamp(size, 1L, 15L));
  anchor = cv::Point(n / 2, (n - 1) / 2);
  return cv::Mat::ones(n, n, CV_8U);
}
}  // namespace

bool CxImage::Erode(long size) {
  cv::Point anchor;
  const cv::Mat k = Window(size, anchor);
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    cv::erode(src(roi), dst, k, anchor, 1, cv::BORDER_REPLICATE);
  });
}

bool CxImage::Dilate(long size) {
  cv::Point anchor;
  const cv::Mat k = Window(size, anchor);
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    cv::dilate(src(roi), dst, k, anchor, 1, cv::BORDER_REPLICATE);
  });
}

bool CxImage::Edge(long size) {
  cv::Point anchor;
  const cv::Mat k = Window(size, anchor);
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    cv::morphologyEx(src(roi), dst, cv::MORPH_GRADIENT, k, anchor, 1, cv::BORDER_REPLICATE);
  });
}

bool CxImage::Contour() {
  const cv::Mat k = cv::Mat::ones(3, 3, CV_8U);
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    cv::morphologyEx(src(roi), dst, cv::MORPH_GRADIENT, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::bitwise_not(dst, dst);
  });
}

bool CxImage::Median(long size) {
  int n = int(std::clamp(size, 3L, 15L));
  if (n % 2 == 0) ++n;
  const int r = n / 2;
  return A::Banded(*this, [&](const cv::Mat& src, const cv::Rect& roi, cv::Mat dst) {
    // medianBlur does not look past its input: give it the neighbours explicitly.
    const int y0 = std::max(roi.y - r, 0), y1 = std::min(roi.y + roi.height + r, src.rows);
    const int x0 = std::max(roi.x - r, 0), x1 = std::min(roi.x + roi.width + r, src.cols);
    cv::Mat tmp;
    cv::medianBlur(src(cv::Rect(x0, y0, x1 - x0, y1 - y0)), tmp, n);
    tmp(cv::Rect(roi.x - x0, roi.y - y0, roi.width, roi.height)).copyTo(dst);
  });
}

// ---------------------------------------------------------------- tone tables

bool cxpixel::ApplyTables(CxImage& img, const BYTE* tb, const BYTE* tg, const BYTE* tr) {
  if (!img.IsValid()) return false;
  if (img.IsIndexed() && !img.SelectionIsValid()) {
    RGBQUAD* pal = img.GetPalette();
    for (DWORD i = 0; i < img.GetNumColors(); ++i) {
      pal[i].rgbBlue = tb[pal[i].rgbBlue];
      pal[i].rgbGreen = tg[pal[i].rgbGreen];
      pal[i].rgbRed = tr[pal[i].rgbRed];
    }
    return true;
  }
  if (tb == tg && tg == tr) {
    // One table for every channel: a row is a run of bytes.
    const cv::Mat lut(1, 256, CV_8U, const_cast<BYTE*>(tb));
    if (!img.SelectionIsValid() && img.GetBpp() == 24) {
      // The whole picture in bands of rows (fewer calls than one per row).
      const int h = int(img.GetHeight());
      cv::Mat all(h, int(img.GetWidth()) * 3, CV_8U, img.GetBits(), img.GetEffWidth());
      for (int b = 0; b < kBands; ++b) {
        cv::Mat band = all.rowRange(h * b / kBands, h * (b + 1) / kBands);
        cv::LUT(band, lut, band);
        if (img.GetEscape()) break;
        img.SetProgress(long((b + 1) * 100 / kBands));
      }
      return true;
    }
    return CxFilterAccess::Rows(img, [&](BYTE* p, int n, int, int) {
      cv::Mat row(1, n * 3, CV_8U, p);
      cv::LUT(row, lut, row);
    });
  }
  return CxFilterAccess::Rows(img, [&](BYTE* p, int n, int, int) {
    for (int x = 0; x < n; ++x, p += 3) {
      p[0] = tb[p[0]];
      p[1] = tg[p[1]];
      p[2] = tr[p[2]];
    }
  });
}

namespace {
bool ApplyTable(CxImage& img, const BYTE table[256]) { return cxpixel::ApplyTables(img, table, table, table); }
}  // namespace

bool CxImage::Gamma(float gamma) {
  if (!(gamma > 0.0f) || !std::isfinite(gamma)) return Fail("CxImage::Gamma : the correction must be above 0");
  if (!IsValid()) return false;
  BYTE t[256];
  const double e = 1.0 / double(gamma);
  for (int i = 0; i < 256; ++i) t[i] = Clamp(int(std::floor(255.0 * std::pow(i / 255.0, e) + 0.5)));
  return ApplyTable(*this, t);
}

bool CxImage::HistogramLog() {
  BYTE t[256];
  for (int i = 0; i < 256; ++i) t[i] = Clamp(int(std::floor(255.0 * std::log1p(double(i)) / std::log(256.0) + 0.5)));
  return ApplyTable(*this, t);
}

bool CxImage::HistogramRoot() {
  BYTE t[256];
  for (int i = 0; i < 256; ++i) t[i] = Clamp(int(std::floor(255.0 * std::sqrt(i / 255.0) + 0.5)));
  return ApplyTable(*this, t);
}

namespace {
// Histograms of the selected pixels (all without a selection) of a 24-bit picture.
struct Histograms {
  std::array<std::array<long long, 256>, 4> h{};  // blue, green, red, grey
  long long count = 0;
};
Histograms Collect(const CxImage& img) {
  Histograms hs;
  const DWORD w = img.GetWidth();
  const BYTE* sel = img.SelectionGetPointer();
  for (DWORD y = 0; y < img.GetHeight(); ++y) {
    const BYTE* p = img.GetBits(y);
    for (DWORD x = 0; x < w; ++x, p += 3) {
      if (sel && !sel[size_t(y) * w + x]) continue;
      ++hs.h[0][p[0]];
      ++hs.h[1][p[1]];
      ++hs.h[2][p[2]];
      ++hs.h[3][(299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000];
      ++hs.count;
    }
  }
  return hs;
}
// Lowest and highest level whose cumulative count passes `cut` from each end.
std::pair<int, int> Range(const std::array<long long, 256>& h, long long cut) {
  long long acc = 0;
  int lo = 0, hi = 255;
  for (int i = 0; i < 256; ++i) {
    acc += h[size_t(i)];
    if (acc > cut) {
      lo = i;
      break;
    }
  }
  acc = 0;
  for (int i = 255; i >= 0; --i) {
    acc += h[size_t(i)];
    if (acc > cut) {
      hi = i;
      break;
    }
  }
  return {lo, hi};
}
void StretchTable(BYTE t[256], int lo, int hi) {
  for (int i = 0; i < 256; ++i)
    t[i] = hi > lo ? Clamp(int(std::floor((i - lo) * 255.0 / (hi - lo) + 0.5))) : BYTE(i);
}
}  // namespace

bool CxImage::HistogramStretch(long method) {
  if (!A::Prepare(*this)) return false;
  const Histograms hs = Collect(*this);
  if (hs.count == 0) return true;
  BYTE t[3][256];
  if (method == 2) {
    for (int c = 0; c < 3; ++c) {
      const auto [lo, hi] = Range(hs.h[size_t(c)], 0);
      StretchTable(t[c], lo, hi);
    }
    return cxpixel::ApplyTables(*this, t[0], t[1], t[2]);
  }
  int lo, hi;
  if (method == 1) {
    lo = 255;
    hi = 0;
    for (int c = 0; c < 3; ++c) {
      const auto r = Range(hs.h[size_t(c)], 0);
      lo = std::min(lo, r.first);
      hi = std::max(hi, r.second);
    }
  } else {
    std::tie(lo, hi) = Range(hs.h[3], 0);
  }
  StretchTable(t[0], lo, hi);
  return ApplyTable(*this, t[0]);
}

bool CxImage::HistogramNormalize() {
  if (!A::Prepare(*this)) return false;
  const Histograms hs = Collect(*this);
  if (hs.count == 0) return true;
  const auto [lo, hi] = Range(hs.h[3], hs.count / 200);
  BYTE t[256];
  StretchTable(t, lo, hi);
  return ApplyTable(*this, t);
}

bool CxImage::HistogramEqualize() {
  if (!A::Prepare(*this)) return false;
  const Histograms hs = Collect(*this);
  if (hs.count == 0) return true;
  // Y of YUV goes through the cumulative histogram of the grey levels.
  BYTE map[256];
  long long acc = 0;
  long long first = 0;
  for (int i = 0; i < 256; ++i)
    if (hs.h[3][size_t(i)]) {
      first = hs.h[3][size_t(i)];
      break;
    }
  for (int i = 0; i < 256; ++i) {
    acc += hs.h[3][size_t(i)];
    map[i] = hs.count > first ? Clamp(int(std::floor(double(acc - first) * 255.0 / double(hs.count - first) + 0.5)))
                              : BYTE(i);
  }
  return A::Rows(*this, [&](BYTE* p, int n, int, int) {
    for (int x = 0; x < n; ++x, p += 3) {
      RGBQUAD yuv = RGBtoYUV(RGBQUAD{p[0], p[1], p[2], 0});
      yuv.rgbRed = map[yuv.rgbRed];
      const RGBQUAD c = YUVtoRGB(yuv);
      p[0] = c.rgbBlue;
      p[1] = c.rgbGreen;
      p[2] = c.rgbRed;
    }
  });
}

// ---------------------------------------------------------------- noise, jitter

bool CxImage::Noise(long level, std::uint32_t seed) {
  level = std::clamp(level, 0L, 510L);
  std::mt19937 rng(seed);
  const int half = int(level / 2);
  std::uniform_int_distribution<int> d(-half, half);
  return A::Rows(*this, [&](BYTE* p, int n, int, int) {
    for (int i = 0; i < 3 * n; ++i) p[i] = Clamp(p[i] + d(rng));
  });
}

bool CxImage::Jitter(long radius, std::uint32_t seed) {
  if (!A::Prepare(*this)) return false;
  radius = std::clamp(radius, 0L, 1000L);
  const Area a = A::Target(*this);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-int(radius), int(radius));
  cv::Mat mapx(a.Height(), a.Width(), CV_32F), mapy(a.Height(), a.Width(), CV_32F);
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      mapx.at<float>(y, x) = float(std::clamp(a.x0 + x + d(rng), 0, int(m_width) - 1));
      mapy.at<float>(y, x) = float(std::clamp(a.y0 + y + d(rng), 0, int(m_height) - 1));
    }
  return A::Remap(*this, mapx, mapy, cv::INTER_NEAREST);
}

// ---------------------------------------------------------------- black and white

bool CxImage::Threshold(BYTE level) {
  if (!A::Prepare(*this)) return false;
  const std::vector<float> g = A::GreyLevels(*this);
  std::vector<BYTE> white(g.size());
  for (size_t i = 0; i < g.size(); ++i) white[i] = g[i] > level ? 1 : 0;
  return A::ToBlackWhite(*this, white);
}

namespace {
struct Diffusion {
  int divisor;
  int rows;                // 1..3 rows of spread, this row first
  int taps[3][5];          // columns -2..+2; row 0 only right of the pixel
};
// Floyd-Steinberg, Burkes, Stucki, Jarvis-Judice-Ninke, Sierra.
const Diffusion kFloyd{16, 2, {{0, 0, 0, 7, 0}, {0, 3, 5, 1, 0}, {}}};
const Diffusion kBurkes{32, 2, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {}}};
const Diffusion kStucki{42, 3, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}};
const Diffusion kJarvis{48, 3, {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}};
const Diffusion kSierra{32, 3, {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}};

// Bayer threshold matrix of side n (a power of two), values 0..n*n-1.
void Bayer(int n, std::vector<int>& m) {
  m.assign(1, 0);
  for (int side = 1; side < n; side *= 2) {
    std::vector<int> next(size_t(4) * side * side);
    const int add[2][2] = {{0, 2}, {3, 1}};
    for (int y = 0; y < 2 * side; ++y)
      for (int x = 0; x < 2 * side; ++x)
        next[size_t(y) * 2 * side + x] = 4 * m[size_t(y % side) * side + size_t(x % side)] + add[y / side][x / side];
    m.swap(next);
  }
}
}  // namespace

bool CxImage::Dither(long method) {
  if (method < 0 || method > 7) return Fail("CxImage::Dither : unknown method");
  if (!A::Prepare(*this)) return false;
  const long w = long(m_width), h = long(m_height);
  const std::vector<float> g = A::GreyLevels(*this);
  std::vector<BYTE> white(g.size());
  // Screen order: top row first (stored row h-1-r).
  auto at = [&](long x, long r) { return size_t(h - 1 - r) * size_t(w) + size_t(x); };
  if (method == 1 || method == 7) {
    const int n = method == 1 ? 8 : 4;
    std::vector<int> m;
    Bayer(n, m);
    for (long r = 0; r < h; ++r)
      for (long x = 0; x < w; ++x) {
        const float t = (float(m[size_t(r % n) * n + size_t(x % n)]) + 0.5f) * 256.0f / float(n * n);
        white[at(x, r)] = g[at(x, r)] > t ? 1 : 0;
      }
    return A::ToBlackWhite(*this, white);
  }
  std::vector<float> v(g);
  if (method == 6) {
    // Stevenson-Arce: hexagonal spread over three rows, weights out of 200.
    struct Tap { int dx, dy, w; };
    const Tap taps[] = {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
                        {-2, 2, 12}, {0, 2, 26}, {2, 2, 12}, {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}};
    for (long r = 0; r < h; ++r)
      for (long x = 0; x < w; ++x) {
        const float old = v[at(x, r)];
        const float q = old > 127.5f ? 255.0f : 0.0f;
        white[at(x, r)] = q > 0 ? 1 : 0;
        const float e = old - q;
        for (const Tap& t : taps) {
          const long xx = x + t.dx, rr = r + t.dy;
          if (xx >= 0 && xx < w && rr < h) v[at(xx, rr)] += e * float(t.w) / 200.0f;
        }
      }
    return A::ToBlackWhite(*this, white);
  }
  const Diffusion* d = &kFloyd;
  if (method == 2) d = &kBurkes;
  else if (method == 3) d = &kStucki;
  else if (method == 4) d = &kJarvis;
  else if (method == 5) d = &kSierra;
  for (long r = 0; r < h; ++r) {
    for (long x = 0; x < w; ++x) {
      const float old = v[at(x, r)];
      const float q = old > 127.5f ? 255.0f : 0.0f;
      white[at(x, r)] = q > 0 ? 1 : 0;
      const float e = (old - q) / float(d->divisor);
      for (int j = 0; j < d->rows; ++j)
        for (int i = 0; i < 5; ++i) {
          const int wgt = d->taps[j][i];
          const long xx = x + i - 2, rr = r + j;
          if (wgt && xx >= 0 && xx < w && rr < h) v[at(xx, rr)] += e * float(wgt);
        }
    }
    if (GetEscape()) return false;
    SetProgress(r * 100 / h);
  }
  return A::ToBlackWhite(*this, white);
}

// ---------------------------------------------------------------- palette, mean

bool CxImage::HuePalette(float correction) {
  if (!IsIndexed()) return Fail("CxImage::HuePalette : not a palette picture");
  const DWORD n = GetNumColors();
  for (DWORD i = 0; i < n; ++i) {
    const float hue = n > 1 ? float(i) * 255.0f / float(n - 1) * correction : 0.0f;
    const int h = int(std::fmod(std::fabs(hue), 256.0f));
    RGBQUAD c = HSLtoRGB(RGBQUAD{128, 255, BYTE(h), 0});
    c.rgbReserved = GetPaletteColor(BYTE(i)).rgbReserved;
    SetPaletteColor(BYTE(i), c);
  }
  return true;
}

float CxImage::Mean() const {
  if (!IsValid()) return 0.0f;
  double sum = 0;
  long long count = 0;
  const BYTE* sel = SelectionGetPointer();
  for (DWORD y = 0; y < m_height; ++y)
    for (DWORD x = 0; x < m_width; ++x) {
      if (sel && !sel[size_t(y) * m_width + x]) continue;
      sum += GetPixelGray(long(x), long(y));
      ++count;
    }
  return count ? float(sum / double(count)) : 0.0f;
}

// ---------------------------------------------------------------- repair

bool CxImage::Repair(float radius, long iterations, long colourSpace) {
  if (!std::isfinite(radius)) return Fail("CxImage::Repair : invalid radius");
  if (!A::Prepare(*this)) return false;
  const float step = std::clamp(radius, 0.0f, 0.25f);
  iterations = std::clamp(iterations, 1L, 50L);
  RGBQUAD (*to)(RGBQUAD) = nullptr;
  RGBQUAD (*from)(RGBQUAD) = nullptr;
  switch (colourSpace) {
    case CS_HSL: to = RGBtoHSL; from = HSLtoRGB; break;
    case CS_YUV: to = RGBtoYUV; from = YUVtoRGB; break;
    case CS_YIQ: to = RGBtoYIQ; from = YIQtoRGB; break;
    case CS_XYZ: to = RGBtoXYZ; from = XYZtoRGB; break;
    default: break;
  }
  const Area a = A::Target(*this);
  const int w = a.Width(), h = a.Height();
  if (w <= 0 || h <= 0) return true;
  std::vector<float> plane[3];
  for (auto& p : plane) p.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const BYTE* p = GetBits(DWORD(a.y0 + y)) + 3 * a.x0;
    for (int x = 0; x < w; ++x, p += 3) {
      RGBQUAD c{p[0], p[1], p[2], 0};
      if (to) c = to(c);
      plane[0][size_t(y) * w + x] = c.rgbBlue;
      plane[1][size_t(y) * w + x] = c.rgbGreen;
      plane[2][size_t(y) * w + x] = c.rgbRed;
    }
  }
  // Perona-Malik diffusion: the flow between neighbours falls off with their
  // difference, so edges stay while flat areas smooth.
  const float k2 = 20.0f * 20.0f;
  std::vector<float> next(size_t(w) * h);
  for (long it = 0; it < iterations; ++it) {
    for (auto& p : plane) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const float c = p[size_t(y) * w + x];
          float flow = 0;
          const int nx[4] = {x > 0 ? x - 1 : x, x < w - 1 ? x + 1 : x, x, x};
          const int ny[4] = {y, y, y > 0 ? y - 1 : y, y < h - 1 ? y + 1 : y};
          for (int k = 0; k < 4; ++k) {
            const float d = p[size_t(ny[k]) * w + nx[k]] - c;
            flow += d / (1.0f + d * d / k2);
          }
          next[size_t(y) * w + x] = c + step * flow;
        }
      p.swap(next);
    }
    if (GetEscape()) return false;
    SetProgress((it + 1) * 100 / iterations);
  }
  return A::Rows(*this, [&](BYTE* p, int n, int x0, int y) {
    const size_t row = size_t(y - a.y0) * w + size_t(x0 - a.x0);
    for (int x = 0; x < n; ++x, p += 3) {
      RGBQUAD c{Clamp(int(plane[0][row + x] + 0.5f)), Clamp(int(plane[1][row + x] + 0.5f)),
                Clamp(int(plane[2][row + x] + 0.5f)), 0};
      if (from) c = from(c);
      p[0] = c.rgbBlue;
      p[1] = c.rgbGreen;
      p[2] = c.rgbRed;
    }
  });
}

// ---------------------------------------------------------------- warps

bool CxImage::CircleTransform(long type, long rmax, float coefficient) {
  if (type < 0 || type > 4) return Fail("CxImage::CircleTransform : unknown type");
  if (!std::isfinite(coefficient)) return Fail("CxImage::CircleTransform : invalid coefficient");
  if (!A::Prepare(*this)) return false;
  const Area a = A::Target(*this);
  const double cx = (double(m_width) - 1) / 2, cy = (double(m_height) - 1) / 2;
  const double R = rmax > 0 ? double(rmax) : std::min(m_width, m_height) / 2.0;
  const double s = std::clamp(double(coefficient) / 100.0, -10.0, 10.0);
  cv::Mat mapx(a.Height(), a.Width(), CV_32F), mapy(a.Height(), a.Width(), CV_32F);
  for (int j = 0; j < a.Height(); ++j)
    for (int i = 0; i < a.Width(); ++i) {
      const double x = a.x0 + i, y = a.y0 + j;
      double sx = x, sy = y;
      const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
      if (type == 4) {
        // Reeded glass: every 16-pixel strip shows its content shifted.
        sx = x + double(coefficient) * (std::fmod(x, 16.0) - 8.0);
      } else if (d < R && R > 0) {
        const double r = d / R;
        if (type == 0 || type == 1) {
          const double e = type == 0 ? 1.0 + s : 1.0 / (1.0 + std::max(s, -0.9));
          const double f = r > 0 ? std::pow(r, e) / r : 0.0;
          sx = cx + dx * f;
          sy = cy + dy * f;
        } else if (type == 2) {
          // Clockwise on screen is anticlockwise in stored rows.
          const double t = s * CV_PI * (1 - r) * (1 - r);
          sx = cx + dx * std::cos(t) - dy * std::sin(t);
          sy = cy + dx * std::sin(t) + dy * std::cos(t);
        } else {
          const double k = std::clamp(s, 0.0, 1.0);
          const double bent = R * (2.0 / CV_PI) * std::asin(std::clamp(dx / R, -1.0, 1.0));
          sx = cx + dx * (1 - k) + bent * k;
        }
      }
      mapx.at<float>(j, i) = float(sx);
      mapy.at<float>(j, i) = float(sy);
    }
  return A::Remap(*this, mapx, mapy, cv::INTER_LINEAR);
}

bool CxImage::Skew(float slopeX, float slopeY, long pivotX, long pivotY, bool interpolate) {
  if (!std::isfinite(slopeX) || !std::isfinite(slopeY) || std::fabs(slopeX) > 1e4f || std::fabs(slopeY) > 1e4f)
    return Fail("CxImage::Skew : invalid slope");
  if (!IsValid()) return false;
  if (IsIndexed() && !IncreaseBpp(24)) return false;
  // Screen (x, row) <- (x + sx (row - py), row + sy (x - px)); stored row m = H-1-row.
  const double H = m_height;
  cv::Mat m = (cv::Mat_<double>(2, 3) << 1, -slopeX, slopeX * (H - 1 - double(pivotY)), -slopeY, 1,
               double(slopeY) * double(pivotX));
  CxImage src(*this);
  src.SelectionDelete();
  CxImage out;
  out.CopyAttributes(*this);
  if (!out.CreateForOverwrite(m_width, m_height, 24)) return Fail(out.GetLastErrorText());
  cv::Mat d = A::Wrap(out);
  const RGBQUAD bk = m_bkColor;
  const int flags = (interpolate ? cv::INTER_LINEAR : cv::INTER_NEAREST) | cv::WARP_INVERSE_MAP;
  cv::warpAffine(A::Wrap(src), d, m, d.size(), flags, cv::BORDER_CONSTANT,
                 cv::Scalar(bk.rgbBlue, bk.rgbGreen, bk.rgbRed));
  if (src.AlphaIsValid()) {
    out.AlphaCreate();
    cv::Mat sa(int(m_height), int(m_width), CV_8U, src.AlphaGetPointer(), m_width);
    cv::Mat da(int(m_height), int(m_width), CV_8U, out.AlphaGetPointer(), m_width);
    cv::warpAffine(sa, da, m, da.size(), flags, cv::BORDER_CONSTANT, cv::Scalar(0));
  }
  out.ZeroPadding();
  Transfer(out);
  return true;
}
