// The point-edit tools and their pixel formulas.
#include "workspace/tools/PointTools.h"

#include "imagekit/CxImage.h"
#include "imagekit/FloodFill.h"
#include "imagekit/PixelLoops.h"

namespace {

inline BYTE ClampTrunc(double v) {
  const long t = long(v);  // toward zero, as the formula says; then both ends
  return BYTE(t < 0 ? 0 : (t > 255 ? 255 : t));
}

inline long RowOf(const CxImage& image, long y) { return long(image.GetHeight()) - 1 - y; }

inline bool Inside(const CxImage& image, long x, long y) {
  return image.IsValid() && x >= 0 && y >= 0 && x < long(image.GetWidth()) && y < long(image.GetHeight());
}

}  // namespace

namespace pointedit {

RGBQUAD BlendChromaYuv(RGBQUAD pixel, RGBQUAD paintYuv, double weight) {
  const RGBQUAD yuv = CxImage::RGBtoYUV(pixel);  // red: Y, green: U, blue: V
  const double keep = 1.0 - weight;
  RGBQUAD mixed = yuv;
  mixed.rgbGreen = ClampTrunc(paintYuv.rgbGreen * weight + yuv.rgbGreen * keep);
  mixed.rgbBlue = ClampTrunc(paintYuv.rgbBlue * weight + yuv.rgbBlue * keep);
  RGBQUAD out = CxImage::YUVtoRGB(mixed);
  out.rgbReserved = pixel.rgbReserved;
  return out;
}

RGBQUAD BlendChroma(RGBQUAD pixel, RGBQUAD paint, double weight) {
  return BlendChromaYuv(pixel, CxImage::RGBtoYUV(paint), weight);
}

QRect DiscBounds(long width, long height, long cx, long cy, int s) {
  if (s <= 0) return {};
  const long r = s / 2;
  const QRect disc(int(cx - r), int(cy - r), s, s);
  return disc & QRect(0, 0, int(width), int(height));
}

QRect StampSoftBrush(CxImage& image, long cx, long cy, int size, int strength, COLORREF paint) {
  if (!Inside(image, cx, cy) || size <= 0) return {};
  const long w = long(image.GetWidth()), h = long(image.GetHeight());
  const int r = size / 2;
  const double k = strength / 255.0;
  const RGBQUAD paintYuv = CxImage::RGBtoYUV(RGBQUAD{GetBValue(paint), GetGValue(paint), GetRValue(paint), 0});
  if (image.GetBpp() == 24) {
    ForEachDiscPixel(w, h, cx, cy, size, [&](long x, long y, long dx, long dy) {
      BYTE* p = image.GetBits(DWORD(h - 1 - y)) + size_t(x) * 3;
      const RGBQUAD c = BlendChromaYuv(RGBQUAD{p[0], p[1], p[2], 0}, paintYuv, DiscWeight(r, dx, dy) * k);
      p[0] = c.rgbBlue;
      p[1] = c.rgbGreen;
      p[2] = c.rgbRed;
    });
  } else {
    ForEachDiscPixel(w, h, cx, cy, size, [&](long x, long y, long dx, long dy) {
      const long row = h - 1 - y;
      const RGBQUAD c = BlendChromaYuv(image.GetPixelColor(x, row, false), paintYuv, DiscWeight(r, dx, dy) * k);
      image.SetPixelColor(x, row, c, false);
    });
  }
  return DiscBounds(w, h, cx, cy, size);
}

QRect EraseDisc(CxImage& image, long x, long y, int size) {
  if (!Inside(image, x, y)) return {};
  if (size <= 1) {
    if (!image.AlphaIsValid()) return {};
    image.AlphaSet(x, RowOf(image, y), 0);
    return QRect(int(x), int(y), 1, 1);
  }
  const long w = long(image.GetWidth()), h = long(image.GetHeight());
  const bool alpha = image.AlphaIsValid();
  const RGBQUAD white{255, 255, 255, 0};
  ForEachDiscPixel(w, h, x, y, size, [&](long px, long py, long, long) {
    const long row = h - 1 - py;
    image.SetPixelColor(px, row, white, false);
    if (alpha) image.AlphaSet(px, row, 0);
  });
  return DiscBounds(w, h, x, y, size);
}

QRect DrawPencilLine(CxImage& image, long x0, long y0, long x1, long y1, COLORREF colour) {
  if (!image.IsValid()) return {};
  if (!Inside(image, x0, y0) && Inside(image, x1, y1)) {
    // A line that comes in from outside (a stroke that started outside) is
    // walked from its end back toward its start: both coordinates move one way
    // only, so once a pixel falls outside the picture no later one is inside,
    // and the walk stops there however far away the start lies.
    const RGBQUAD c = CxImage::RGBtoRGBQUAD(colour);
    cxpixel::ForEachLinePixel(x1, y1, x0, y0, [&](long x, long y) {
      if (!Inside(image, x, y)) return false;
      image.SetPixelColor(x, RowOf(image, y), c, false);
      return true;
    });
  } else {
    image.DrawLine(x0, x1, RowOf(image, y0), RowOf(image, y1), colour);
  }
  const QRect box(QPoint(int(std::min(x0, x1)), int(std::min(y0, y1))),
                  QPoint(int(std::max(x0, x1)), int(std::max(y0, y1))));
  return box & QRect(0, 0, int(image.GetWidth()), int(image.GetHeight()));
}

QRect FillArea(CxImage& image, long x, long y, COLORREF colour) {
  if (!Inside(image, x, y)) return {};
  // The fill works on a copy of the pixel rows and writes them back in the
  // picture's own depth; the alpha channel is a separate plane it never sees.
  CFloodFill fill;
  if (fill.Fill(&image, nullptr, int(x), int(y), colour) != CFloodFill::kDone) return {};
  const RECT b = fill.GetFillBox();
  return QRect(QPoint(int(b.left), int(b.top)), QPoint(int(b.right), int(b.bottom)));
}

}  // namespace pointedit

// ------------------------------------------------------------------ tools

BOOL CImagePointEdit::IsPointInImage(CxImage* image, int x, int y) {
  return image && Inside(*image, x, y) ? TRUE : FALSE;
}

void CImagePointEditPencil::Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int*) {
  m_dirty = QRect();
  if (!IsPointInImage(&target, int(x), int(y))) return;
  // A last point outside the picture (the stroke began outside) still starts
  // the segment: it is drawn in from the picture's edge.
  m_dirty = pointedit::DrawPencilLine(target, m_x, m_y, x, y, settings.clrPaint);
  SetLastPoint(x, y);
}

int CImagePointEditRectangle::GetCursorId() {
  if (m_nSize == 5) return IDC_TOOL_BRUSH_SMALL;
  if (m_nSize == 7) return IDC_TOOL_BRUSH_MEDIUM;
  return IDC_TOOL_BRUSH;
}

void CImagePointEditRectangle::Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int*) {
  m_dirty = QRect();
  if (!IsPointInImage(&target, int(x), int(y))) return;
  m_nSize = settings.nBrushSize;
  SetLastPoint(x, y);
  m_dirty = pointedit::StampSoftBrush(target, x, y, settings.nBrushSize, settings.nStrength, settings.clrPaint);
}

void CImagePointEditFill::Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int*) {
  m_dirty = QRect();
  if (!IsPointInImage(&target, int(x), int(y))) return;
  m_dirty = pointedit::FillArea(target, x, y, settings.clrPaint);
  SetLastPoint(x, y);
}

void CImagePointEditEraze::Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int*) {
  m_dirty = QRect();
  if (!IsPointInImage(&target, int(x), int(y))) return;
  m_nSize = settings.nCutSize;
  SetLastPoint(x, y);
  m_dirty = pointedit::EraseDisc(target, x, y, settings.nCutSize);
}

void CImagePointEditGetColor::Apply(CxImage& target, long x, long y, tagSTROKE_SETTINGS& settings, int*) {
  m_dirty = QRect();
  if (!IsPointInImage(&target, int(x), int(y))) return;
  const RGBQUAD c = target.GetPixelColor(x, RowOf(target, y), true);
  settings.clrPaint = RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}
