// QImage bridge.
#include "imagekit/CxImageQt.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Whoever links the QImage bridge also gets the EMF reader.
const bool g_qtCodecsInstalled = (InstallQtImageCodecs(), true);
}  // namespace

namespace {
// Picks the QImage format for both full and partial conversion, so ToQImageRect can tell by the
// format alone that out no longer matches. A transparent index counts only for indexed pictures.
bool HasQtAlpha(const CxImage& image) {
  const bool palAlpha = image.IsIndexed() && image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
  return image.AlphaIsValid() || palAlpha || (image.IsIndexed() && image.GetTransIndex() >= 0);
}

// The pixels of columns x0..x1-1 of rows y0..y1-1 (from the top) into out.
void CopyRows(const CxImage& image, QImage& out, int x0, int y0, int x1, int y1) {
  const int h = int(image.GetHeight());
  const bool palAlpha = image.IsIndexed() && image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
  const RGBQUAD* pal = image.GetPalette();
  const long trans = image.GetTransIndex();
  for (int ty = y0; ty < y1; ++ty) {
    // Qt row 0 is the top while kit row 0 is the bottom: with h = 10, ty = 0 reads kit row 9.
    const DWORD y = DWORD(h - 1 - ty);
    auto* d = reinterpret_cast<QRgb*>(out.scanLine(ty));
    const BYTE* a = image.AlphaGetPointer(0, long(y));
    if (image.GetBpp() == 24) {
      const BYTE* s = image.GetBits(y) + size_t(x0) * 3;
      for (int x = x0; x < x1; ++x, s += 3) d[x] = qRgba(s[2], s[1], s[0], a ? a[x] : 255);
    } else {
      for (int x = x0; x < x1; ++x) {
        const BYTE i = image.GetPixelIndex(x, long(y));
        const RGBQUAD c = pal[i];
        // The alpha channel wins over palette alpha, and without either the pixel is opaque. The
        // transparent index is applied afterwards because it forces 0 over both.
        int av = a ? a[x] : (palAlpha ? c.rgbReserved : 255);
        if (long(i) == trans) av = 0;
        d[x] = qRgba(c.rgbRed, c.rgbGreen, c.rgbBlue, av);
      }
    }
  }
}
}  // namespace

QImage ToQImage(const CxImage& image) {
  if (!image.IsValid()) return QImage();
  const int w = int(image.GetWidth()), h = int(image.GetHeight());
  QImage out(w, h, HasQtAlpha(image) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (out.isNull()) return out;
  CopyRows(image, out, 0, 0, w, h);
  return out;
}

bool ToQImageRect(const CxImage& image, QImage& out, const QRect& area) {
  // CopyRows writes 32-bit pixels at the picture's own coordinates without checking bounds, so
  // size and format must match first. If the picture has gained or lost its transparency since out
  // was made, the format differs and the caller needs a new ToQImage.
  if (!image.IsValid() || out.size() != QSize(int(image.GetWidth()), int(image.GetHeight())) ||
      out.format() != (HasQtAlpha(image) ? QImage::Format_ARGB32 : QImage::Format_RGB32))
    return false;
  // Clipping keeps CopyRows inside both pictures. QRect::right() and bottom() name the last pixel,
  // hence the + 1 below for the exclusive ends. An area wholly outside counts as done, not as an
  // error.
  const QRect r = area & out.rect();
  if (r.isEmpty()) return true;
  CopyRows(image, out, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return true;
}

namespace {

// The source pixels that make one shrunk pixel along an axis and their
// weights (in 256ths of the whole, summing to 256): area averaging.
struct ShrinkTaps {
  std::vector<int> first;   // per output pixel, its first source pixel
  std::vector<int> count;   // how many source pixels
  std::vector<int> offset;  // where its weights start in `weight`
  std::vector<std::uint16_t> weight;
};

// Works in units of 1/out of a source pixel, so the edges are exact integers. With in = 5 and out
// = 2, output 0 covers [0, 5) and touches pixels 0 to 2 with weights 102, 102 and 52. Output 1
// covers [5, 10), starts at pixel 2 again and gets 51, 102 and 103: the shared pixel is split
// between the two.
ShrinkTaps MakeShrinkTaps(int in, int out) {
  ShrinkTaps t;
  t.first.resize(size_t(out));
  t.count.resize(size_t(out));
  t.offset.resize(size_t(out));
  // Neighbouring outputs share at most one source pixel, so there are fewer than in + out weights
  // and the vector does not have to grow.
  t.weight.reserve(size_t(in) + size_t(out) * 2);
  for (int i = 0; i < out; ++i) {
    // The output pixel covers [a, b) of the source, in source pixels x out.
    const std::int64_t a = std::int64_t(i) * in, b = std::int64_t(i + 1) * in;
    const int x0 = int(a / out), x1 = int((b + out - 1) / out);  // source pixels touched
    t.first[size_t(i)] = x0;
    t.count[size_t(i)] = x1 - x0;
    t.offset[size_t(i)] = int(t.weight.size());
    int given = 0;
    for (int x = x0; x < x1; ++x) {
      const std::int64_t lo = std::max<std::int64_t>(a, std::int64_t(x) * out);
      const std::int64_t hi = std::min<std::int64_t>(b, std::int64_t(x + 1) * out);
      // The rounded share of the 256, the last one taking what is left.
      const int w = x + 1 < x1 ? int(((hi - lo) * 256 + in / 2) / in) : 256 - given;
      t.weight.push_back(std::uint16_t(std::max(w, 0)));
      given += std::max(w, 0);
    }
  }
  return t;
}

// ShrinkPart reads three bytes per pixel and writes opaque colours, so other depths and
// transparency are refused. HasQtAlpha ignores a transparent index on 24-bit pictures, which is
// why it is tested separately.
bool ShrinkableSource(const CxImage& image) {
  return image.IsValid() && image.GetBpp() == 24 && !HasQtAlpha(image) && image.GetTransIndex() < 0;
}

// Rows [y0, y1) and columns [x0, x1) of the shrunk picture out.
void ShrinkPart(const CxImage& image, QImage& out, int x0, int y0, int x1, int y1) {
  const int w = int(image.GetWidth()), h = int(image.GetHeight());
  // The taps are made for the whole of out even when only a part is drawn. A redrawn part thus
  // gets the same weights as the full picture and leaves no seam at its edges.
  const ShrinkTaps tx = MakeShrinkTaps(w, out.width()), ty = MakeShrinkTaps(h, out.height());
  const int cols = x1 - x0;
  // Row holds one source row already shrunk sideways, and sum adds up those rows by their vertical
  // weights. Both start at column x0 and keep blue, green, red. Weights of 256 per axis bring a
  // sum to at most 255 x 65536 = 16711680, which fits 32 bits.
  std::vector<std::uint32_t> row(size_t(cols) * 3), sum(size_t(cols) * 3);
  for (int oy = y0; oy < y1; ++oy) {
    std::fill(sum.begin(), sum.end(), 0u);
    const int first = ty.first[size_t(oy)], count = ty.count[size_t(oy)];
    const std::uint16_t* wy = ty.weight.data() + ty.offset[size_t(oy)];
    for (int k = 0; k < count; ++k) {
      // A row of weight 0 adds nothing, so its sideways pass is saved.
      if (wy[k] == 0) continue;
      // Source rows from the top: kit row h - 1 - y.
      const BYTE* s = image.GetBits(DWORD(h - 1 - (first + k)));
      std::uint32_t* r = row.data();
      for (int ox = x0; ox < x1; ++ox, r += 3) {
        const int n = tx.count[size_t(ox)];
        const std::uint16_t* wx = tx.weight.data() + tx.offset[size_t(ox)];
        const BYTE* p = s + size_t(tx.first[size_t(ox)]) * 3;
        std::uint32_t b = 0, g = 0, red = 0;
        for (int j = 0; j < n; ++j, p += 3) {
          b += wx[j] * p[0];
          g += wx[j] * p[1];
          red += wx[j] * p[2];
        }
        r[0] = b;
        r[1] = g;
        r[2] = red;
      }
      const std::uint32_t v = wy[k];
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += v * row[i];
    }
    // Sum is packed from 0, so the destination pointer is moved on to column x0 instead.
    auto* d = reinterpret_cast<QRgb*>(out.scanLine(oy)) + x0;
    const std::uint32_t* q = sum.data();
    for (int i = 0; i < cols; ++i, q += 3) {
      // Weights total 256 x 256 on both axes: rounded back to 0..255.
      const auto c = [](std::uint32_t v) { return std::min(255, int((v + 32768) >> 16)); };
      d[i] = qRgb(c(q[2]), c(q[1]), c(q[0]));
    }
  }
}

}  // namespace

// Equal sizes are allowed: each output pixel then has one source pixel with weight 256 and keeps
// its colour. Enlarging is refused.
QImage ToQImageShrunk(const CxImage& image, const QSize& size) {
  if (!ShrinkableSource(image) || size.isEmpty() || size.width() > int(image.GetWidth()) ||
      size.height() > int(image.GetHeight()))
    return QImage();
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  ShrinkPart(image, out, 0, 0, size.width(), size.height());
  return out;
}

bool ToQImageShrunkRect(const CxImage& image, QImage& out, const QRect& part) {
  // The scale is taken from out's own size, so nothing about the earlier ToQImageShrunk call has
  // to be remembered.
  if (!ShrinkableSource(image) || out.format() != QImage::Format_RGB32 || out.isNull() ||
      out.width() > int(image.GetWidth()) || out.height() > int(image.GetHeight()))
    return false;
  const QRect r = part & out.rect();
  if (!r.isEmpty()) ShrinkPart(image, out, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return true;
}

// The new picture is built in a local and swapped in at the end. If memory cannot be had, image
// keeps its pixels and only receives the error text; a null source, however, empties it.
bool FromQImage(CxImage& image, const QImage& source) {
  if (source.isNull()) {
    image.Destroy();
    image.SetLastError("FromQImage : empty picture");
    return false;
  }
  const int w = source.width(), h = source.height();
  CxImage out;
  if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Grayscale8) {
    if (!out.Create(DWORD(w), DWORD(h), 8)) {
      image.SetLastError(out.GetLastError());
      return false;
    }
    if (source.format() == QImage::Format_Indexed8) {
      const QList<QRgb> table = source.colorTable();
      for (int i = 0; i < int(table.size()) && i < 256; ++i)
        out.SetPaletteColor(BYTE(i), BYTE(qRed(table[i])), BYTE(qGreen(table[i])), BYTE(qBlue(table[i])));
      // Entries beyond a short colour table are set to black, so all 256 are defined whatever
      // index a pixel holds.
      for (int i = int(table.size()); i < 256; ++i) out.SetPaletteColor(BYTE(i), RGBQUAD{});
    }
    // Rows are copied one by one because their order is reversed and the two pictures may pad
    // their rows differently; only the w pixel bytes are taken.
    for (int ty = 0; ty < h; ++ty) std::memcpy(out.GetBits(DWORD(h - 1 - ty)), source.constScanLine(ty), size_t(w));
    image.Swap(out);
    return true;
  }
  const bool alpha = source.hasAlphaChannel();
  // After conversion the loop below has a single 32-bit layout to read. ARGB32 holds colours not
  // multiplied by alpha, so they can be stored beside the alpha channel as they are.
  const QImage src = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (!out.Create(DWORD(w), DWORD(h), 24) || (alpha && !out.AlphaCreate())) {
    image.SetLastError(out.GetLastError());
    return false;
  }
  for (int ty = 0; ty < h; ++ty) {
    const DWORD y = DWORD(h - 1 - ty);
    const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(ty));
    BYTE* d = out.GetBits(y);
    BYTE* a = out.AlphaGetPointer(0, long(y));
    for (int x = 0; x < w; ++x, d += 3) {
      d[0] = BYTE(qBlue(s[x]));
      d[1] = BYTE(qGreen(s[x]));
      d[2] = BYTE(qRed(s[x]));
      if (a) a[x] = BYTE(qAlpha(s[x]));
    }
  }
  // Dots per metre times 0.0254 gives dots per inch: 3780 x 254 / 10000 = 96, fraction dropped.
  // The product is taken in 64 bits so that a large resolution cannot overflow.
  out.SetXDPI(long(std::int64_t(source.dotsPerMeterX()) * 254 / 10000));
  out.SetYDPI(long(std::int64_t(source.dotsPerMeterY()) * 254 / 10000));
  image.Swap(out);
  return true;
}

bool DrawCxImage(QPainter& painter, const CxImage& image, const QRect& target, bool smooth) {
  if (!image.IsValid() || target.isEmpty()) return false;
  // Each call converts the whole picture at full size, whatever the target's size, so frequent
  // repaints should keep a QImage instead.
  const QImage q = ToQImage(image);
  if (q.isNull()) return false;
  // Save and restore keep the changed render hint from leaking into the caller's later drawing.
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.drawImage(target, q);
  painter.restore();
  return true;
}
