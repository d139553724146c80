#include "workspace/layers/LayerPixels.h"

#include "imagekit/CxImageQt.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cstring>
#include <latch>
#include <thread>

namespace layers {

namespace {

// Exact x / 255 rounded to nearest for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Alpha of a picture pixel with the picture's alpha maximum applied.
struct AlphaScale {
  std::array<BYTE, 256> map{};
  bool identity = true;
  explicit AlphaScale(BYTE max) {
    identity = max == 255;
    for (unsigned a = 0; a < 256; ++a) map[a] = BYTE(a * max / 255);
  }
};

// The clipped overlap of a w x h picture at (left, top) with dest.
struct Overlap {
  int dx0 = 0, dy0 = 0, sx0 = 0, sy0 = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

Overlap Clip(const CxImage& dest, int srcW, int srcH, int left, int top) {
  Overlap o;
  const long dw = long(dest.GetWidth()), dh = long(dest.GetHeight());
  const long x0 = std::max<long>(0, left), y0 = std::max<long>(0, top);
  const long x1 = std::min<long>(dw, long(left) + srcW), y1 = std::min<long>(dh, long(top) + srcH);
  if (x1 <= x0 || y1 <= y0) return o;
  o.dx0 = int(x0);
  o.dy0 = int(y0);
  o.sx0 = int(x0 - left);
  o.sy0 = int(y0 - top);
  o.w = int(x1 - x0);
  o.h = int(y1 - y0);
  return o;
}

// The layers' own worker threads (not the global pool: a caller that runs on
// a pool thread must never wait for tasks queued behind itself).
QThreadPool& BandPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives as long as the program
    p->setMaxThreadCount(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) - 1);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// Runs f(first, last) over [0, rows) in a few bands on the pool's threads when
// the picture is large enough to pay for them (one 12-megapixel layer is
// tinted or blended several times faster). f must only touch its own rows.
// Bands no thread is free for run on the calling thread.
template <class F>
void ForRowBands(int rows, size_t bytesPerRow, F f) {
  constexpr size_t kMinBytesPerBand = size_t(2) << 20;
  const size_t total = size_t(std::max(rows, 0)) * bytesPerRow;
  QThreadPool& pool = BandPool();
  const size_t most = size_t(pool.maxThreadCount()) + 1;
  const int bands = int(std::min({most, total / kMinBytesPerBand + 1, size_t(std::max(rows, 1))}));
  if (bands <= 1) {
    f(0, rows);
    return;
  }
  const int step = (rows + bands - 1) / bands;
  std::latch done(bands - 1);
  for (int first = step; first < rows; first += step) {
    const int last = std::min(rows, first + step);
    auto band = [&f, &done, first, last] {
      f(first, last);
      done.count_down();
    };
    if (!pool.tryStart(band)) band();
  }
  f(0, std::min(rows, step));
  done.wait();
}

// The attributes a picture copy carries, for a copy into reused buffers (the
// selection is dropped, as layer pictures have none).
void TakeAttributes(const CxImage& source, CxImage& dest) {
  dest.SelectionDelete();
  dest.AlphaSetMax(source.AlphaGetMax());
  dest.SetTransIndex(source.GetTransIndex());
  dest.SetTransColor(source.GetTransColor());
  dest.SetBkColor(source.GetBkColor());
  dest.SetType(source.GetType());
  dest.SetXDPI(source.GetXDPI());
  dest.SetYDPI(source.GetYDPI());
}

}  // namespace

bool NormaliseLayerPicture(CxImage& picture) {
  if (!picture.IsValid()) return false;
  picture.SelectionDelete();
  const long trans = picture.GetTransIndex();
  if (trans >= 0 && !picture.AlphaIsValid()) {
    // The transparent index (palette pictures) or colour (true colour) becomes
    // alpha 0, every other pixel stays opaque.
    const RGBQUAD tc = picture.GetTransColor();
    if (!picture.AlphaCreate()) return false;
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    for (long y = 0; y < h; ++y) {
      for (long x = 0; x < w; ++x) {
        const bool clear = picture.IsIndexed() ? picture.GetPixelIndex(x, y) == BYTE(trans) : [&] {
          const RGBQUAD c = picture.GetPixelColor(x, y, false);
          return c.rgbRed == tc.rgbRed && c.rgbGreen == tc.rgbGreen && c.rgbBlue == tc.rgbBlue;
        }();
        if (clear) picture.AlphaSet(x, y, 0);
      }
    }
  }
  picture.SetTransIndex(-1);
  if (picture.GetBpp() != 24 && !picture.IncreaseBpp(24)) return false;
  return picture.GetBpp() == 24;
}

bool TintInto(const CxImage& source, CxImage& dest, COLORREF tint) {
  if (!source.IsValid() || source.GetBpp() != 24) return false;
  const DWORD w = source.GetWidth(), h = source.GetHeight();
  const bool inPlace = &source == &dest;  // the loop reads a pixel before writing it
  const bool reuse =
      !inPlace && dest.IsValid() && dest.GetWidth() == w && dest.GetHeight() == h && dest.GetBpp() == 24;
  if (inPlace) {
    if (tint == 0) return true;
  } else if (tint == 0) {
    if (!reuse) return dest.Copy(source, true, false, true);
  } else if (!reuse && !dest.Copy(source, false, false, true)) {
    return false;
  }
  if (reuse) {
    // Same size: keep dest's buffers, take source's alpha and attributes.
    if (source.AlphaIsValid()) {
      if (!dest.AlphaCreate()) return false;  // filled with the pixels below
    } else {
      dest.AlphaDelete();
    }
    TakeAttributes(source, dest);
  }
  const bool copyAlpha = reuse && source.AlphaIsValid();
  auto copyAlphaRows = [&](int first, int last) {
    if (copyAlpha) {
      std::memcpy(dest.AlphaGetPointer(0, first), source.AlphaGetPointer(0, first), size_t(w) * (last - first));
    }
  };
  if (tint == 0) {
    // Only a reused buffer gets here (a new one was copied whole above).
    ForRowBands(int(h), size_t(w) * 4, [&](int first, int last) {
      std::memcpy(dest.GetBits(DWORD(first)), source.GetBits(DWORD(first)),
                  size_t(source.GetEffWidth()) * (last - first));
      copyAlphaRows(first, last);
    });
    return true;
  }

  // The tint fixes I and Q, so a pixel's result depends on its Y alone: one
  // table from Y to the converted colour. Y is summed from per-channel
  // products in the kit's order, so it is the kit's Y to the last bit.
  const RGBQUAD t = CxImage::RGBtoYIQ(CxImage::RGBtoRGBQUAD(tint));
  alignas(64) float yr[256], yg[256], yb[256];
  alignas(64) BYTE out[256][4];
  for (int i = 0; i < 256; ++i) {
    const float v = float(i);
    yr[i] = 0.2992f * v;
    yg[i] = 0.5868f * v;
    yb[i] = 0.1140f * v;
    const RGBQUAD c = CxImage::YIQtoRGB(RGBQUAD{t.rgbBlue, t.rgbGreen, BYTE(i), 0});
    out[i][0] = c.rgbBlue;
    out[i][1] = c.rgbGreen;
    out[i][2] = c.rgbRed;
    out[i][3] = 0;
  }
  auto lumaOf = [&](const BYTE* s) {
    const int luma = int((yr[s[2]] + yg[s[1]]) + yb[s[0]]);
    return luma > 255 ? 255 : luma;
  };
  ForRowBands(int(h), size_t(w) * 4, [&](int first, int last) {
    copyAlphaRows(first, last);
    for (DWORD y = DWORD(first); y < DWORD(last); ++y) {
      const BYTE* s = source.GetBits(y);
      BYTE* d = dest.GetBits(y);
      DWORD x = 0;
      if (!inPlace) {
        // Four-byte stores: the fourth byte lands on the next pixel of the
        // row, which is written after it (never past the row's last pixel).
        for (; x + 1 < w; ++x, s += 3, d += 3) std::memcpy(d, out[lumaOf(s)], 4);
      }
      for (; x < w; ++x, s += 3, d += 3) {
        const BYTE* c = out[lumaOf(s)];
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
      }
    }
  });
  return true;
}

bool CopyPicture(const CxImage& source, CxImage& dest) {
  if (!source.IsValid()) return false;
  const DWORD h = source.GetHeight();
  if (&source == &dest || !dest.IsValid() || dest.GetWidth() != source.GetWidth() || dest.GetHeight() != h ||
      dest.GetBpp() != source.GetBpp() || dest.IsIndexed() || source.AlphaIsValid() != dest.AlphaIsValid()) {
    return dest.Copy(source, true, false, true);
  }
  TakeAttributes(source, dest);
  const DWORD w = source.GetWidth();
  ForRowBands(int(h), size_t(source.GetEffWidth()), [&](int first, int last) {
    std::memcpy(dest.GetBits(DWORD(first)), source.GetBits(DWORD(first)),
                size_t(source.GetEffWidth()) * (last - first));
    if (source.AlphaIsValid()) {
      std::memcpy(dest.AlphaGetPointer(0, first), source.AlphaGetPointer(0, first), size_t(w) * (last - first));
    }
  });
  return true;
}

QImage ToPremultiplied(const CxImage& picture) {
  if (!picture.IsValid()) return {};
  if (picture.GetBpp() != 24 || picture.GetTransIndex() >= 0) {
    return ToQImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const int w = int(picture.GetWidth()), h = int(picture.GetHeight());
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return {};
  const BYTE* alpha = picture.AlphaIsValid() ? picture.AlphaGetPointer() : nullptr;
  const AlphaScale scale(picture.AlphaGetMax());
  for (int y = 0; y < h; ++y) {
    const DWORD row = DWORD(h - 1 - y);
    const BYTE* s = picture.GetBits(row);
    auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
    if (!alpha) {
      for (int x = 0; x < w; ++x, s += 3) d[x] = 0xFF000000u | (QRgb(s[2]) << 16) | (QRgb(s[1]) << 8) | s[0];
      continue;
    }
    const BYTE* a = alpha + size_t(row) * w;
    for (int x = 0; x < w; ++x, s += 3) {
      const unsigned k = scale.map[a[x]];
      if (k == 255) {
        d[x] = 0xFF000000u | (QRgb(s[2]) << 16) | (QRgb(s[1]) << 8) | s[0];
      } else if (k == 0) {
        d[x] = 0;
      } else {
        d[x] = (QRgb(k) << 24) | (QRgb(Div255(s[2] * k)) << 16) | (QRgb(Div255(s[1] * k)) << 8) | Div255(s[0] * k);
      }
    }
  }
  return img;
}

void BlendOver(CxImage& dest, const CxImage& source, int left, int top) {
  if (!dest.IsValid() || dest.GetBpp() != 24 || !source.IsValid()) return;
  if (source.GetBpp() != 24 || source.GetTransIndex() >= 0) {
    BlendOver(dest, ToPremultiplied(source), left, top);
    return;
  }
  const int sw = int(source.GetWidth()), sh = int(source.GetHeight());
  const Overlap o = Clip(dest, sw, sh, left, top);
  if (o.Empty()) return;
  const int dh = int(dest.GetHeight());
  const BYTE* alpha = source.AlphaIsValid() ? source.AlphaGetPointer() : nullptr;
  const AlphaScale scale(source.AlphaGetMax());
  ForRowBands(o.h, size_t(o.w) * 3, [&](int first, int last) {
  for (int y = first; y < last; ++y) {
    const DWORD srow = DWORD(sh - 1 - (o.sy0 + y));
    const BYTE* s = source.GetBits(srow) + size_t(o.sx0) * 3;
    BYTE* d = dest.GetBits(DWORD(dh - 1 - (o.dy0 + y))) + size_t(o.dx0) * 3;
    if (!alpha && scale.identity) {
      std::memcpy(d, s, size_t(o.w) * 3);
      continue;
    }
    const BYTE* a = alpha ? alpha + size_t(srow) * sw + o.sx0 : nullptr;
    for (int x = 0; x < o.w; ++x, s += 3, d += 3) {
      const unsigned k = scale.map[a ? a[x] : 255];
      if (k == 0) continue;
      if (k == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        continue;
      }
      const unsigned ik = 255 - k;
      d[0] = BYTE(Div255(s[0] * k + d[0] * ik));
      d[1] = BYTE(Div255(s[1] * k + d[1] * ik));
      d[2] = BYTE(Div255(s[2] * k + d[2] * ik));
    }
  }
  });
}

void BlendOver(CxImage& dest, const QImage& premultiplied, int left, int top) {
  if (!dest.IsValid() || dest.GetBpp() != 24 || premultiplied.isNull()) return;
  const QImage src = premultiplied.format() == QImage::Format_ARGB32_Premultiplied
                         ? premultiplied
                         : premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Overlap o = Clip(dest, src.width(), src.height(), left, top);
  if (o.Empty()) return;
  const int dh = int(dest.GetHeight());
  for (int y = 0; y < o.h; ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(o.sy0 + y)) + o.sx0;
    BYTE* d = dest.GetBits(DWORD(dh - 1 - (o.dy0 + y))) + size_t(o.dx0) * 3;
    for (int x = 0; x < o.w; ++x, d += 3) {
      const QRgb p = s[x];
      const unsigned k = qAlpha(p);
      if (k == 0) continue;
      const unsigned ik = 255 - k;
      d[0] = BYTE(std::min(255u, qBlue(p) + Div255(d[0] * ik)));
      d[1] = BYTE(std::min(255u, qGreen(p) + Div255(d[1] * ik)));
      d[2] = BYTE(std::min(255u, qRed(p) + Div255(d[2] * ik)));
    }
  }
}

void DrawScaledPart(QPainter& painter, const QImage& picture, const QRect& pixels, const QRect& area) {
  const QRect target = area.intersected(pixels);
  if (picture.isNull() || target.isEmpty()) return;
  // The source rectangle under the target, in (fractional) picture pixels.
  const double sx = double(picture.width()) / pixels.width(), sy = double(picture.height()) / pixels.height();
  const QRectF source((double(target.left()) - pixels.left()) * sx, (double(target.top()) - pixels.top()) * sy,
                      target.width() * sx, target.height() * sy);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(target), picture, source);
  painter.restore();
}

}  // namespace layers
