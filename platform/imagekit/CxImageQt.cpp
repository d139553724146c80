// QImage bridge.
#include "imagekit/CxImageQt.h"

#include <QPainter>

#include <cstring>

namespace {
// Whoever links the QImage bridge also gets the EMF reader.
const bool g_qtCodecsInstalled = (InstallQtImageCodecs(), true);
}  // namespace

namespace {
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
  if (!image.IsValid() || out.size() != QSize(int(image.GetWidth()), int(image.GetHeight())) ||
      out.format() != (HasQtAlpha(image) ? QImage::Format_ARGB32 : QImage::Format_RGB32))
    return false;
  const QRect r = area & out.rect();
  if (r.isEmpty()) return true;
  CopyRows(image, out, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return true;
}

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
      for (int i = int(table.size()); i < 256; ++i) out.SetPaletteColor(BYTE(i), RGBQUAD{});
    }
    for (int ty = 0; ty < h; ++ty) std::memcpy(out.GetBits(DWORD(h - 1 - ty)), source.constScanLine(ty), size_t(w));
    image.Swap(out);
    return true;
  }
  const bool alpha = source.hasAlphaChannel();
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
  out.SetXDPI(long(std::int64_t(source.dotsPerMeterX()) * 254 / 10000));
  out.SetYDPI(long(std::int64_t(source.dotsPerMeterY()) * 254 / 10000));
  image.Swap(out);
  return true;
}

bool DrawCxImage(QPainter& painter, const CxImage& image, const QRect& target, bool smooth) {
  if (!image.IsValid() || target.isEmpty()) return false;
  const QImage q = ToQImage(image);
  if (q.isNull()) return false;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.drawImage(target, q);
  painter.restore();
  return true;
}
